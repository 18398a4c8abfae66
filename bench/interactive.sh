#!/usr/bin/env bash
# Wall time from start to the first prompt at a terminal, line editing on (duet's own editor,
# readline for bash), against dash -i and bash --norc -i with a fixed prompt. A small C driver
# (first_prompt.c) starts each shell on a fresh pseudo-terminal, stops the clock when the prompt
# has arrived and then tells the shell `exit`; runs alternate between the shells so that load on
# a shared machine falls on all of them alike.
# Prints one row: work, duet ms, dash ms, bash ms (medians), ratio (duet / bash), target, holds.
set -euo pipefail
cd "$(dirname "$0")/.."
duet=$(realpath "${DUET:-build/stage/duet}")
runs=${RUNS:-51}
for tool in cc dash bash; do
    command -v "$tool" >/dev/null || { echo "interactive.sh: $tool is missing" >&2; exit 1; }
done

fixtures=$(mktemp -d /tmp/duet-bench-interactive.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT
cc -O2 -o "$fixtures/first_prompt" bench/first_prompt.c -lutil

cd "$fixtures"
read -r duet_ms dash_ms bash_ms < <(env -i PATH="$PATH" HOME="$fixtures" TERM=xterm LANG=C PS1='$ ' \
    ./first_prompt "$runs" "$duet" "dash -i" "bash --norc --noprofile -i")
awk -v d="$duet_ms" -v a="$dash_ms" -v b="$bash_ms" 'BEGIN {
    r = d / b
    printf "start to first prompt, line editing (wall ms)\t%s\t%s\t%s\t%.2f\t2.0\t%s\n", d, a, b, r,
        (r <= 2.0 ? "yes" : "no")
}'
