#!/usr/bin/env bash
# Start-up cost of `duet -c 'echo a'` beside dash and bash: instructions, wall time and peak RSS.
# Prints one tab-separated row per measure: work, duet, dash, bash, ratio, target, holds.
#
# Beside them, the floor: a bare C++ `main` linked as duet is (libstdc++ and libgcc inside, the C
# library shared), whose instructions are the dynamic loader's and the C library's alone. Set
# DUET_BEFORE to another build's staged duet (an older commit, say) to measure it in the same run.
set -euo pipefail

duet_src=$(realpath "${DUET:-build/stage/duet}")
runs=${RUNS:-300}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A private copy of the installation: a language pack may rewrite its config.json.
cp -r "$(dirname "$duet_src")" "$tmp/install"
duet="$tmp/install/$(basename "$duet_src")"
if [ -n "${DUET_BEFORE:-}" ]; then
    cp -r "$(dirname "$(realpath "$DUET_BEFORE")")" "$tmp/before"
    before="$tmp/before/$(basename "$DUET_BEFORE")"
fi
g++ -O2 -static-libstdc++ -static-libgcc -no-pie -o "$tmp/bare" -x c++ - <<<'int main() { return 0; }'
cd "$tmp"

shells=("$duet -c 'echo a'" "dash -c 'echo a'" "bash --norc -c 'echo a'")

instructions() {  # total instructions of one run, from callgrind; $2: env's arguments before it
    eval "env ${2:-} valgrind --tool=callgrind --callgrind-out-file=$tmp/cg.out $1" 2>&1 \
        >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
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

ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
at_most() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "yes" : "no") }'; }

# The user name is the login name from the environment (a login session sets it) or, without
# LOGNAME, USER, LNAME and USERNAME, the user database's: one row each.
named="LOGNAME=${LOGNAME:-$(id -un)}"
unnamed="-u LOGNAME -u USER -u LNAME -u USERNAME"
ir=()
for s in "${shells[@]}"; do ir+=("$(instructions "$s" "$named")"); done
ratio=$(ratio_of "${ir[0]}" "${ir[1]}")
row "echo a: instructions" "${ir[@]}" "${ratio}x" "<= 1.25x dash" "$(at_most "$ratio" 1.25)"
anon=()
for s in "${shells[@]}"; do anon+=("$(instructions "$s" "$unnamed")"); done
ratio=$(ratio_of "${anon[0]}" "${anon[1]}")
row "echo a, no login name in the environment: instructions" "${anon[@]}" "${ratio}x" \
    "<= 1.25x dash" "$(at_most "$ratio" 1.25)"

floor=$(instructions "$tmp/bare")
row "bare C++ main (the loader's floor): instructions" "$floor" "${ir[1]}" "-" \
    "$(ratio_of "$floor" "${ir[1]}")x" "-" "-"
if [ -n "${before:-}" ]; then
    old=$(instructions "$before -c 'echo a'" "$named")
    row "echo a, DUET_BEFORE: instructions" "$old" "${ir[1]}" "${ir[2]}" \
        "$(ratio_of "$old" "${ir[1]}")x" "-" "-"
fi

hyperfine -N --warmup 30 --runs "$runs" --export-csv "$tmp/wall.csv" "${shells[@]}" >/dev/null 2>&1
mapfile -t ms < <(awk -F, 'NR > 1 { printf "%.3f\n", $2 * 1000 }' "$tmp/wall.csv")
ratio=$(ratio_of "${ms[0]}" "${ms[1]}")
row "echo a: wall ms (mean)" "${ms[@]}" "${ratio}x" "<= 1.3x dash" "$(at_most "$ratio" 1.3)"

rss=()
for s in "${shells[@]}"; do rss+=("$(peak_rss "$s")"); done
extra=$((rss[0] - rss[1]))
holds=$( ((extra <= 1024)) && echo yes || echo no)
row "echo a: peak RSS KiB" "${rss[@]}" "+${extra} KiB" "<= dash + 1024 KiB" "$holds"
