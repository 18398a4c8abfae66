#!/usr/bin/env bash
# Start-up cost of `duet -c 'echo a'` beside dash and bash: instructions, wall time and peak RSS.
# Prints one tab-separated row per measure: work, duet, dash, bash, ratio, target, holds.
set -euo pipefail

duet_src=$(realpath "${DUET:-build/stage/duet}")
runs=${RUNS:-300}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A private copy of the installation: a language pack may rewrite its config.json.
cp -r "$(dirname "$duet_src")" "$tmp/install"
duet="$tmp/install/$(basename "$duet_src")"
cd "$tmp"

shells=("$duet -c 'echo a'" "dash -c 'echo a'" "bash --norc -c 'echo a'")

instructions() {  # total instructions of one run, from callgrind
    eval "valgrind --tool=callgrind --callgrind-out-file=$tmp/cg.out $1" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

peak_rss() {  # the largest maximum resident set size of ten runs, in KiB
    local max=0 kib
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        kib=$(eval "/usr/bin/time -f %M $1" 2>&1 >/dev/null | tail -n 1)
        ((kib > max)) && max=$kib
    done
    echo "$max"
}

row() {  # work duet dash bash ratio target holds
    local IFS=$'\t'
    echo "$*"
}

ir=()
for s in "${shells[@]}"; do ir+=("$(instructions "$s")"); done
ratio=$(awk -v a="${ir[0]}" -v b="${ir[1]}" 'BEGIN { printf "%.2f", a / b }')
holds=$(awk -v r="$ratio" 'BEGIN { print (r <= 2.0 ? "yes" : "no") }')
row "echo a: instructions" "${ir[@]}" "${ratio}x" "<= 2.0x dash" "$holds"

hyperfine -N --warmup 30 --runs "$runs" --export-csv "$tmp/wall.csv" "${shells[@]}" >/dev/null 2>&1
mapfile -t ms < <(awk -F, 'NR > 1 { printf "%.3f\n", $2 * 1000 }' "$tmp/wall.csv")
ratio=$(awk -v a="${ms[0]}" -v b="${ms[1]}" 'BEGIN { printf "%.2f", a / b }')
holds=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.3 ? "yes" : "no") }')
row "echo a: wall ms (mean)" "${ms[@]}" "${ratio}x" "<= 1.3x dash" "$holds"

rss=()
for s in "${shells[@]}"; do rss+=("$(peak_rss "$s")"); done
extra=$((rss[0] - rss[1]))
holds=$( ((extra <= 1024)) && echo yes || echo no)
row "echo a: peak RSS KiB" "${rss[@]}" "+${extra} KiB" "<= dash + 1024 KiB" "$holds"
