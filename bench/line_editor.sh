#!/usr/bin/env bash
# The line editor against bash --norc -i (readline): instructions from start to the first prompt
# and `exit` on a pseudo-terminal under callgrind, with no history and with a 10,000-line
# history file for each shell; and the CPU time of one keystroke on a 2,000-character line
# (the shell's own run time from /proc/PID/schedstat over 200 keystrokes, each a full redraw).
# Prints one row per work: work, duet, dash, bash, ratio (duet / bash), target, holds.
set -euo pipefail
cd "$(dirname "$0")/.."
duet=$(realpath "${DUET:-build/stage/duet}")
for tool in valgrind dash bash /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "line_editor.sh: $tool is missing" >&2; exit 1; }
done

fixtures=$(mktemp -d /tmp/duet-bench-editing.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT

# instructions HISTORY COMMAND...: callgrind's total for one run at a fresh terminal; with
# HISTORY 1 both shells find a 10,000-line history file.
instructions() {
    /usr/bin/python3 - "$fixtures" "$@" <<'PY'
import os, re, shutil, sys
import pexpect
folder, history, *command = sys.argv[1:]
home = os.path.join(folder, "home")
shutil.rmtree(home, ignore_errors=True)
os.makedirs(os.path.join(home, ".local/state/duet"))
if history == "1":
    lines = "".join("echo line %d of the history\n" % n for n in range(10000))
    for name in (".local/state/duet/history", ".bash_history"):
        open(os.path.join(home, name), "w").write(lines)
out = os.path.join(folder, "callgrind.out")
env = {"PATH": os.environ["PATH"], "HOME": home, "TERM": "xterm", "LANG": "C"}
shell = pexpect.spawn("valgrind", ["--tool=callgrind", "--callgrind-out-file=" + out] + command,
                      cwd=folder, env=env, timeout=120, dimensions=(24, 80))
shell.expect(rb"[$#>] ")
shell.send(b"exit\r")
shell.expect(pexpect.EOF)
shell.close()
print(re.search(r"^totals: (\d+)", open(out).read(), re.M).group(1))
os.remove(out)
PY
}

row() {  # row WORK TARGET HISTORY
    local work=$1 target=$2 history=$3 duet_n dash_n bash_n
    duet_n=$(instructions "$history" "$duet")
    dash_n=$(instructions "$history" dash -i)
    bash_n=$(instructions "$history" bash --norc --noprofile -i)
    /usr/bin/python3 -c '
import sys
work, target, duet, dash, bash = sys.argv[1], float(sys.argv[2]), *map(int, sys.argv[3:])
ratio = duet / bash
holds = "yes" if ratio <= target else "no"
print(f"{work}\t{duet}\t{dash}\t{bash}\t{ratio:.2f}\t{target} x bash\t{holds}")
' "$work" "$target" "$duet_n" "$dash_n" "$bash_n"
}

row "start to first prompt and exit, no history, instructions" 0.6 0
row "start to first prompt and exit, 10,000-line history, instructions" 0.8 1

/usr/bin/python3 - "$duet" "$fixtures" <<'PY'
import os, sys, time
import pexpect
duet, folder = sys.argv[1:]
env = {"PATH": os.environ["PATH"], "HOME": folder, "TERM": "xterm", "LANG": "C"}
shell = pexpect.spawn(duet, cwd=folder, env=env, timeout=30, dimensions=(24, 80))
shell.expect(rb"> ")

def cpu_ns():
    return int(open("/proc/%d/schedstat" % shell.pid).read().split()[0])

def settle():  # waits until the shell has drawn everything
    while True:
        try:
            shell.read_nonblocking(1 << 20, timeout=0.2)
        except pexpect.TIMEOUT:
            return

shell.send("echo " + "x" * 1995)
settle()
keys = ["\x1b[D"] * 100 + ["y"] * 100  # Left to the middle, then typing there
before = cpu_ns()
for key in keys:
    shell.send(key)
    settle()
per_key = (cpu_ns() - before) / len(keys) / 1000
shell.sendcontrol("c")
shell.send("exit\r")
shell.expect(pexpect.EOF)
print(f"one keystroke on a 2,000-character line, CPU microseconds\t{per_key:.1f}\t-\t-\t-\t200\t{'yes' if per_key < 200 else 'no'}")
PY
