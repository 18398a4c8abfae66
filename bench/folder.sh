#!/usr/bin/env bash
# Folder words against the programs users compare them with: ls of 100,000 entries against
# `ls -U -1`, tree of a 50,000-file hierarchy against the tree program; output to /dev/null.
# Prints one row per work: work, duet ms, reference ms (in the dash column), bash "-", ratio,
# target, holds. Times are medians, which shrug off other load on a shared machine better.
set -euo pipefail
cd "$(dirname "$0")/.."
duet=$(realpath "${DUET:-build/stage/duet}")
for tool in hyperfine tree python3; do
    command -v "$tool" >/dev/null || { echo "folder.sh: $tool is missing" >&2; exit 1; }
done

fixtures=$(mktemp -d /tmp/duet-bench-folder.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT
python3 - "$fixtures" <<'EOF'
import os, sys
root = sys.argv[1]
flat = os.path.join(root, "flat")
os.mkdir(flat)
for i in range(100_000):
    open(os.path.join(flat, f"entry{i:06d}.txt"), "w").close()
# 50 folders of 20 folders of 50 files: 50,000 files and 1,050 folders.
for a in range(50):
    for b in range(20):
        d = os.path.join(root, "deep", f"part{a:02d}", f"group{b:02d}")
        os.makedirs(d)
        for c in range(50):
            open(os.path.join(d, f"file{c:02d}.dat"), "w").close()
EOF

# row WORK DUET_COMMAND REFERENCE_COMMAND
row() {
    local json="$fixtures/result.json"
    LC_ALL=C hyperfine -N --warmup 3 --min-runs 20 --style none --output null \
        --export-json "$json" "$2" "$3" >/dev/null
    python3 - "$1" "$json" <<'EOF'
import json, sys
work, path = sys.argv[1], sys.argv[2]
duet, ref = (r["median"] * 1000 for r in json.load(open(path))["results"])
ratio = duet / ref
print(f"{work}\t{duet:.2f}\t{ref:.2f}\t-\t{ratio:.2f}\t1.0\t{'yes' if ratio <= 1.0 else 'no'}")
EOF
}

cd "$fixtures"
row "ls of 100,000 entries (vs ls -U -1)" "$duet -c 'ls flat'" "ls -U -1 flat"
row "tree of 50,000 files (vs tree)" "$duet -c 'tree deep'" "tree deep"
