#!/usr/bin/env bash
# Start-up to the first prompt at a terminal, with line editing (libedit loaded at that prompt)
# and with plain reading (a terminal whose echo is off), against dash -i and bash --norc -i (which
# edits with its own readline). Each shell runs on a pseudo-terminal under callgrind, shows its
# prompt, and is then told `exit`; the figure is the instructions of the whole run.
# Prints one row per work: work, duet, dash, bash (instructions), ratio (duet / bash), target,
# holds. Targets: with editing, at most 1.3 times bash, which starts a line editor too (readline,
# linked, where duet loads libedit and its terminal libraries with dlopen, about 0.5 million
# instructions of symbol lookups alone); with plain reading, no more than bash.
set -euo pipefail
cd "$(dirname "$0")/.."
duet=$(realpath "${DUET:-build/stage/duet}")
for tool in valgrind dash bash python3; do
    command -v "$tool" >/dev/null || { echo "line_editor.sh: $tool is missing" >&2; exit 1; }
done

fixtures=$(mktemp -d /tmp/duet-bench-editing.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT

# instructions ECHO COMMAND...: callgrind's total for one run at a fresh terminal.
instructions() {
    python3 - "$fixtures" "$@" <<'EOF'
import os, re, sys, termios
import pexpect
folder, echo, *command = sys.argv[1:]
out = os.path.join(folder, "callgrind.out")
env = {"PATH": os.environ["PATH"], "HOME": folder, "TERM": "xterm", "LANG": "C"}
def no_echo():
    if echo == "0":
        mode = termios.tcgetattr(0)
        mode[3] &= ~termios.ECHO
        termios.tcsetattr(0, termios.TCSANOW, mode)
shell = pexpect.spawn("valgrind", ["--tool=callgrind", "--callgrind-out-file=" + out] + command,
                      cwd=folder, env=env, timeout=120, preexec_fn=no_echo, dimensions=(24, 80))
shell.expect(rb"[$#>] $")
shell.send(b"exit\r")
shell.expect(pexpect.EOF)
shell.close()
total = re.search(r"^totals: (\d+)", open(out).read(), re.M)
print(total.group(1))
os.remove(out)
EOF
}

row() {  # row WORK TARGET ECHO
    local work=$1 target=$2 echo=$3 duet_n dash_n bash_n
    duet_n=$(instructions "$echo" "$duet")
    dash_n=$(instructions "$echo" dash -i)
    bash_n=$(instructions "$echo" bash --norc --noprofile -i)
    python3 -c '
import sys
work, target, duet, dash, bash = sys.argv[1], float(sys.argv[2]), *map(int, sys.argv[3:])
ratio = duet / bash
holds = "yes" if ratio <= target else "no"
print(f"{work}\t{duet}\t{dash}\t{bash}\t{ratio:.2f}\t{target}\t{holds}")
' "$work" "$target" "$duet_n" "$dash_n" "$bash_n"
}

row "start to first prompt, line editing (libedit loaded)" 1.3 1
row "start to first prompt, plain reading (terminal echo off)" 1.0 0
