#!/usr/bin/env bash
# A history file of 1.2 GB: the time from start until the first typed key is drawn (wall ms,
# median of three) and the peak resident memory (KiB), for duet and for bash --norc -i given the
# same file as HISTFILE. The file's lines are real ones; duet must read only its newest part, and
# draws the key with a suggestion from it; bash reads the whole file at start.
# Prints two rows: work, duet, dash (-), bash, ratio (duet / bash), target, holds.
set -euo pipefail
cd "$(dirname "$0")/.."
duet=$(realpath "${DUET:-build/stage/duet}")
for tool in bash python3; do
    command -v "$tool" >/dev/null || { echo "history.sh: $tool is missing" >&2; exit 1; }
done

fixtures=$(mktemp -d /tmp/duet-bench-history.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT

python3 - "$fixtures" "$duet" <<'PY'
import os, signal, statistics, sys, time
import pexpect

folder, duet = sys.argv[1:]
state = os.path.join(folder, "state")
os.makedirs(os.path.join(state, "duet"))
history = os.path.join(state, "duet", "history")
block = "".join("git commit -m 'change number %d of the history'\n" % n for n in range(20000))
block = block.encode()
with open(history, "wb") as f:
    for _ in range((1200 << 20) // len(block)):
        f.write(block)
size_mb = os.path.getsize(history) / (1 << 20)

def peak_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0

def first_key(command, prompt, drawn):
    env = {"PATH": "/usr/bin:/bin", "HOME": folder, "TERM": "xterm", "LANG": "C.UTF-8",
           "XDG_STATE_HOME": state, "HISTFILE": history, "HISTSIZE": "10000",
           "HISTFILESIZE": "-1", "PS1": "$ "}
    start = time.monotonic()
    shell = pexpect.spawn(command[0], command[1:], cwd=folder, env=env, timeout=600,
                          dimensions=(24, 80))
    shell.expect(prompt)
    shell.send("g")
    shell.expect(drawn)
    took = (time.monotonic() - start) * 1000
    peak = peak_kib(shell.pid)
    os.kill(shell.pid, signal.SIGKILL)  # no line entered, so the file stays as it is for the next run
    shell.wait()
    shell.close()
    return took, peak

rows = {}
for name, command, prompt, drawn in (
        ("duet", [duet], r"[$#>] ", "it commit -m"),
        ("bash", ["bash", "--norc", "--noprofile", "-i"], r"\$ ", "g")):
    runs = [first_key(command, prompt, drawn) for _ in range(3)]
    rows[name] = (statistics.median(r[0] for r in runs), max(r[1] for r in runs))
(d_ms, d_kib), (b_ms, b_kib) = rows["duet"], rows["bash"]
print(f"start to first key drawn, {size_mb:.0f} MB history (wall ms)\t{d_ms:.1f}\t-\t{b_ms:.1f}\t"
      f"{d_ms / b_ms:.2f}\t100 ms\t{'yes' if d_ms <= 100 else 'no'}")
print(f"peak RSS with a {size_mb:.0f} MB history (KiB)\t{d_kib}\t-\t{b_kib}\t{d_kib / b_kib:.2f}\t"
      f"64 MiB\t{'yes' if d_kib <= 65536 else 'no'}")
PY
