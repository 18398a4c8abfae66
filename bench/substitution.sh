#!/usr/bin/env bash
# Variable replacement in linear time: an echo line of 1,000,000 %RANDOM% against one of 100,000
# (run as a script; output to /dev/null). Ten times the hits should cost about ten times as much
# or less (start-up is shared); replacing in place, which moves the rest of the line at every hit,
# made it about 200 times. bash's ${s//%RANDOM%/...} needs over a minute for 100,000, so no
# shell runs beside it. Prints one row: work, duet ms for 1,000,000, duet ms for 100,000 (in the
# dash column), bash "-", ratio, target, holds. Times are hyperfine medians.
set -euo pipefail
cd "$(dirname "$0")/.."
duet=$(realpath "${DUET:-build/stage/duet}")
for tool in hyperfine python3; do
    command -v "$tool" >/dev/null || { echo "substitution.sh: $tool is missing" >&2; exit 1; }
done

fixtures=$(mktemp -d /tmp/duet-bench-substitution.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT
cd "$fixtures"
python3 - <<'PY'
for count, name in ((1_000_000, "million.sh"), (100_000, "hundred.sh")):
    with open(name, "w") as f:
        f.write("echo " + "%RANDOM%" * count + "\n")
PY

json="$fixtures/result.json"
LC_ALL=C hyperfine -N --warmup 2 --min-runs 15 --style none --output null \
    --export-json "$json" "$duet -f million.sh" "$duet -f hundred.sh" >/dev/null
python3 - "$json" <<'PY'
import json, sys
big, small = (r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"])
ratio = big / small
print(f"echo of 1,000,000 %RANDOM% (vs 100,000)\t{big:.2f}\t{small:.2f}\t-\t{ratio:.2f}\t10.0\t{'yes' if ratio <= 10.0 else 'no'}")
PY
