#!/usr/bin/env bash
# Bytes the terminal is sent per key, duet beside fish and bash (readline) on a 100-column
# pseudo-terminal with no history: the median over the keys typed at the end of a 45-character
# line and of a 2,000-character line, and over Left and Right keys in the middle of the long
# one; with the CPU time per key on the long line (/proc/PID/schedstat over the typed keys).
# The long line's first part comes as one bracketed paste; each key is sent once the shell has
# been quiet for 30 ms. Prints one row per work: work, duet, fish, bash, ratio (duet / fish or
# bash), target, holds; the third column is fish here, not dash.
set -euo pipefail
cd "$(dirname "$0")/.."
duet=$(realpath "${DUET:-build/stage/duet}")
for tool in fish bash python3; do
    command -v "$tool" >/dev/null || { echo "bytes_per_key.sh: $tool is missing" >&2; exit 1; }
done

fixtures=$(mktemp -d /tmp/duet-bench-bytes.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT

python3 - "$fixtures" "$duet" <<'PY'
import os, select, statistics, sys
import pexpect

folder, duet = sys.argv[1:]
words = "the quick brown fox jumps over a lazy dog and runs far away "
short = ("echo " + words * 2)[:45]
long_line = ("echo " + words * 40)[:2000]

def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])

def settle(shell):
    """What the shell writes until it has been quiet for 30 ms."""
    got = b""
    while True:
        ready, _, _ = select.select([shell.child_fd], [], [], 0.03)
        if not ready:
            return got
        try:
            got += shell.read_nonblocking(65536, 0)
        except (pexpect.TIMEOUT, pexpect.EOF):
            return got

def measure(command, prompt):
    home = os.path.join(folder, os.path.basename(command[0]))
    os.makedirs(home, exist_ok=True)
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "TERM": "xterm", "LANG": "C.UTF-8",
           "XDG_STATE_HOME": home, "XDG_CONFIG_HOME": home, "XDG_DATA_HOME": home,
           "HISTFILE": os.path.join(home, "history"), "PS1": "$ ", "fish_greeting": ""}
    shell = pexpect.spawn(command[0], command[1:], cwd=home, env=env, timeout=60,
                          dimensions=(24, 100))
    shell.expect(prompt)
    settle(shell)
    def keys(sequence):
        counts = []
        for k in sequence:
            shell.send(k)
            counts.append(len(settle(shell)))
        return statistics.median(counts)
    rows = {"short": keys(short)}
    shell.send("\x15")
    settle(shell)
    shell.send("\x1b[200~" + long_line[:1960] + "\x1b[201~")
    settle(shell)
    start = cpu_ns(shell.pid)
    rows["long"] = keys(long_line[1960:])
    rows["cpu"] = (cpu_ns(shell.pid) - start) / 40 / 1000
    rows["left"] = keys(["\x1b[D"] * 20)
    rows["right"] = keys(["\x1b[C"] * 10)
    shell.send("\x03")
    settle(shell)
    shell.send("exit\r")
    shell.expect(pexpect.EOF)
    shell.close()
    return rows

d = measure([duet], r"[$#>] ")
f = measure(["fish", "--no-config"], r"[#>] ")
b = measure(["bash", "--norc", "--noprofile", "-i"], r"[$#] ")

def row(work, key, target, holds):
    ratio = d[key] / f[key] if f[key] else float("inf")
    print(f"{work}\t{d[key]:g}\t{f[key]:g}\t{b[key]:g}\t{ratio:.2f}\t{target}\t"
          f"{'yes' if holds else 'no'}")

row("bytes per key typed at the end of a 45-character line (median)", "short", "<= fish",
    d["short"] <= f["short"])
row("bytes per key typed at the end of a 2,000-character line (median)", "long",
    "<= 2 x duet's short line", d["long"] <= 2 * d["short"])
row("bytes per Left in a 2,000-character line (median)", "left", "<= 16", d["left"] <= 16)
row("bytes per Right in a 2,000-character line (median)", "right", "<= 16", d["right"] <= 16)
print(f"CPU per key typed on a 2,000-character line (µs)\t{d['cpu']:.1f}\t{f['cpu']:.1f}\t"
      f"{b['cpu']:.1f}\t{d['cpu'] / b['cpu']:.2f} (duet / bash)\t<= bash\t"
      f"{'yes' if d['cpu'] <= b['cpu'] else 'no'}")
PY
