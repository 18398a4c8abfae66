#!/usr/bin/env bash
# CPU time of one keystroke at the prompt: a 10,000-entry history, a PATH of 3,000 programs and a
# 200-character line of several segments. Each shell runs on a pseudo-terminal; the line is typed,
# then 400 keys (a letter, then Backspace, by turns) are sent one at a time, each once the shell
# has finished drawing the last. The figure is the process's own CPU time over those keys
# (/proc/PID/schedstat) divided by their number, so the first key's look-ups are not in it.
# bash --norc -i with the same history and PATH is shown beside it for scale.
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
import os, random, sys, time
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

def per_key_us(command, env_extra, prompt):
    env = {"PATH": bin_dir + ":/usr/bin:/bin", "HOME": folder, "TERM": "xterm", "LANG": "C.UTF-8",
           "XDG_STATE_HOME": state, "HISTFILE": os.path.join(folder, "bash_history"),
           "HISTSIZE": "10000", "PS1": "$ "}
    env.update(env_extra)
    shell = pexpect.spawn(command[0], command[1:], cwd=folder, env=env, timeout=60,
                          dimensions=(24, 80))
    shell.expect(prompt)
    for c in line:
        shell.send(c)
        settle(shell)
    keys = 400
    start = cpu_ns(shell.pid)
    for n in range(keys):
        shell.send("z" if n % 2 == 0 else "\x7f")
        settle(shell)
    used = cpu_ns(shell.pid) - start
    shell.send("\x15exit\r")
    shell.expect(pexpect.EOF)
    shell.close()
    return used / keys / 1000

duet_us = per_key_us([duet], {}, r"[$#>] ")
bash_us = per_key_us(["bash", "--norc", "--noprofile", "-i"], {}, r"\$ ")
ratio = duet_us / bash_us
holds = "yes" if duet_us < 300 else "no"
print(f"one keystroke, 200-char line, 10,000 history, 3,000 on PATH (CPU µs)\t{duet_us:.1f}\t-\t"
      f"{bash_us:.1f}\t{ratio:.2f}\t300 µs\t{holds}")
EOF
