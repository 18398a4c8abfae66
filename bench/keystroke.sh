#!/usr/bin/env bash
# CPU time of one keystroke at the prompt: a 10,000-entry history, a PATH of 3,000 programs and a
# 200-character line of several segments. duet and bash --norc -i (same history and PATH) run
# side by side, each on a pseudo-terminal; the line is typed into both, then 400 keys (a letter,
# then Backspace, by turns) are sent to one and the other in turn, each once the shell has
# finished drawing the last, so both see the machine as it is at that moment. A key's cost is the
# shell's own CPU time across it (/proc/PID/schedstat) and the figure is the median over the 400:
# the kernel of a virtual machine may count a pause of the whole virtual CPU as the CPU time of
# the task it stopped (no steal time is shown), and the few keys it lands on would otherwise
# decide the mean. The mean is printed on standard error beside it.
# Prints one row: work, duet µs, dash (-), bash µs, ratio (duet / bash), target (300 µs), holds.
set -euo pipefail
cd "$(dirname "$0")/.."
duet=$(realpath "${DUET:-build/stage/duet}")
for tool in bash python3; do
    command -v "$tool" >/dev/null || { echo "keystroke.sh: $tool is missing" >&2; exit 1; }
done

fixtures=$(mktemp -d /tmp/duet-bench-keystroke.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT

python3 - "$fixtures" "$duet" <<'EOF'
import os, random, statistics, sys
import pexpect

sys.path.insert(0, "bench")
from pty_settle import settle

folder, duet = sys.argv[1:]
bin_dir = os.path.join(folder, "bin")
os.makedirs(bin_dir)
for n in range(3000):
    path = os.path.join(bin_dir, f"tool-{n:04d}")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(path, 0o755)

line = ("echo \"a first part\" && ls -l /tmp && tool-0001 --flag value && cd 'some folder' && "
        "printf '%s\\n' one two && grep -v pattern && tool-2999 a b c")
line += " x" * ((200 - len(line)) // 2)
line = line.ljust(200, "y")
assert len(line) == 200

random.seed(7)
words = ["git status", "git commit -m", "ls -l", "cd ..", "make -j2", "tool-0042 --help", "echo",
         "grep -rn", "vim notes.txt", "cat /etc/hosts", "printf '%s\\n'", "echo \"a first part\""]
history = [f"{random.choice(words)} {n}" for n in range(10000)]
state = os.path.join(folder, "state")
os.makedirs(os.path.join(state, "duet"))
with open(os.path.join(state, "duet", "history"), "w") as f:
    f.write("\n".join(history) + "\n")
with open(os.path.join(folder, "bash_history"), "w") as f:
    f.write("\n".join(history) + "\n")

def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])

def start(command, prompt):
    env = {"PATH": bin_dir + ":/usr/bin:/bin", "HOME": folder, "TERM": "xterm", "LANG": "C.UTF-8",
           "XDG_STATE_HOME": state, "HISTFILE": os.path.join(folder, "bash_history"),
           "HISTSIZE": "10000", "PS1": "$ "}
    shell = pexpect.spawn(command[0], command[1:], cwd=folder, env=env, timeout=60,
                          dimensions=(24, 80))
    shell.expect(prompt)
    for c in line:
        shell.send(c)
        settle(shell)
    return shell

shells = [start([duet], r"[$#>] "), start(["bash", "--norc", "--noprofile", "-i"], r"\$ ")]
costs = [[], []]
for n in range(400):
    for k in (0, 1) if n // 2 % 2 == 0 else (1, 0):  # neither goes first at every key of a kind
        was = cpu_ns(shells[k].pid)
        shells[k].send("z" if n % 2 == 0 else "\x7f")
        settle(shells[k])
        costs[k].append(cpu_ns(shells[k].pid) - was)
for shell in shells:
    shell.send("\x15exit\r")
    shell.expect(pexpect.EOF)
    shell.close()

duet_us, bash_us = (statistics.median(c) / 1000 for c in costs)
duet_mean, bash_mean = (sum(c) / len(c) / 1000 for c in costs)
print(f"keystroke.sh: mean CPU a key {duet_mean:.1f} µs (duet), {bash_mean:.1f} µs (bash)",
      file=sys.stderr)
ratio = duet_us / bash_us
holds = "yes" if duet_us < 300 else "no"
print(f"one keystroke, 200-char line, 10,000 history, 3,000 on PATH (CPU µs)\t{duet_us:.1f}\t-\t"
      f"{bash_us:.1f}\t{ratio:.2f}\t300 µs\t{holds}")
EOF
