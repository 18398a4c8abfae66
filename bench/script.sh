#!/usr/bin/env bash
# Script files against dash (and bash): 10,000 echo lines, 100,000 rounds of a label/goto loop,
# 200 external commands (a plain command such as /bin/true is started directly, as dash does).
# Prints one row per work: work, duet ms, dash ms, bash ms, ratio (duet / dash, whole runs,
# start-up included), target, holds. Times are hyperfine medians (the machine may be shared).
#
# The goto loop: duet has no arithmetic, and a line writes the same label number every time it
# runs, so a loop's rounds can differ only while it still records labels for the first time:
# counting 100,000 rounds would take 100,000 labels, that is pre-generated lines. The loop is
# therefore endless in every shell (`:top`, echo, `none`, `goto top` against `while :; do echo;
# :; done`) and `head -n 100000` counts the rounds and stops it: the shell ends at its next write
# after head has gone. duet writes its output in 64 KiB blocks, so it runs up to about 1,100
# rounds past the 100,000 before it notices; that is charged to duet.
set -euo pipefail
cd "$(dirname "$0")/.."
duet=$(realpath "${DUET:-build/stage/duet}")
for tool in hyperfine dash bash python3; do
    command -v "$tool" >/dev/null || { echo "script.sh: $tool is missing" >&2; exit 1; }
done

fixtures=$(mktemp -d /tmp/duet-bench-script.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT
cd "$fixtures"

for i in $(seq 10000); do echo "echo line $i of a script that only prints"; done >echo.sh
round="echo one round of the endless loop, counted and stopped by head"
printf ':top\n%s\nnone\ngoto top\n' "$round" >loop.sh
printf 'while :; do\n%s\n:\ndone\n' "$round" >loop.dash
for i in $(seq 200); do echo /bin/true; done >true.sh

# row WORK TARGET RUNS DUET_COMMAND DASH_COMMAND [BASH_COMMAND] (commands run through sh when
# they hold a pipe, directly otherwise)
row() {
    local work=$1 target=$2 runs=$3 json="$fixtures/result.json"
    shift 3
    local shell_opt=(-N)
    [[ "$*" == *"|"* ]] && shell_opt=(--shell sh)
    LC_ALL=C hyperfine "${shell_opt[@]}" --warmup 3 --min-runs "$runs" --style none --output null \
        --export-json "$json" "$@" >/dev/null
    python3 - "$work" "$target" "$json" <<'EOF'
import json, sys
work, target, path = sys.argv[1], float(sys.argv[2]), sys.argv[3]
times = [r["median"] * 1000 for r in json.load(open(path))["results"]]
duet, dash = times[0], times[1]
bash = f"{times[2]:.2f}" if len(times) > 2 else "-"
ratio = duet / dash
print(f"{work}\t{duet:.2f}\t{dash:.2f}\t{bash}\t{ratio:.2f}\t{target}\t{'yes' if ratio <= target else 'no'}")
EOF
}

row "10,000 echo lines" 1.0 15 "$duet -f echo.sh" "dash echo.sh" "bash echo.sh"
row "goto loop, 100,000 rounds" 1.0 10 \
    "'$duet' -f loop.sh | head -n 100000" "dash loop.dash | head -n 100000" \
    "bash loop.dash | head -n 100000"
row "200 external /bin/true" 1.3 10 "$duet -f true.sh" "dash true.sh"
