#!/usr/bin/env bash
# CPU time the shell spends on a 10 MiB bracketed paste (one line, and 100-character lines) on
# a pseudo-terminal, from the paste's first byte until it is drawn with a key typed after it,
# and the bytes that drawing takes (/proc/PID/schedstat).
# Prints one row per paste: work, duet, dash (-), bash (-), ratio (-), target, holds.
set -euo pipefail
cd "$(dirname "$0")/.."
duet=$(realpath "${DUET:-build/stage/duet}")
fixtures=$(mktemp -d /tmp/duet-bench-paste.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT

python3 - "$fixtures" "$duet" <<'PY'
import select, sys, time
import pexpect

folder, duet = sys.argv[1:]
env = {"PATH": "/usr/bin:/bin", "HOME": folder, "TERM": "xterm", "LANG": "C.UTF-8",
       "XDG_STATE_HOME": folder}
shell = pexpect.spawn(duet, env=env, cwd=folder, timeout=120, dimensions=(24, 100))
shell.expect(r"[$#>] ")

def cpu_ns():
    with open(f"/proc/{shell.pid}/schedstat") as f:
        return int(f.read().split()[0])

def settle(quiet):
    got = 0
    while True:
        ready, _, _ = select.select([shell.child_fd], [], [], quiet)
        if not ready:
            return got
        try:
            got += len(shell.read_nonblocking(1 << 20, 0))
        except (pexpect.TIMEOUT, pexpect.EOF):
            return got

settle(0.1)
pastes = [("one line", "echo " + "p" * (10 << 20)),
          ("100-character lines", ("echo " + "q" * 94 + "\n") * ((10 << 20) // 100))]
for name, text in pastes:
    start = cpu_ns()
    shell.send("\x1b[200~" + text + "\x1b[201~Z")  # Z: a key typed after it, drawn with it
    shell.expect("Z")
    drawn = len(shell.before) + 1 + settle(0.3)
    seconds = (cpu_ns() - start) / 1e9
    print(f"a 10 MiB paste of {name}: CPU seconds (drawn in {drawn} bytes)\t{seconds:.2f}\t-\t-\t-\t"
          f"1 s\t{'yes' if seconds < 1 else 'no'}")
    shell.send("\x15")
    settle(0.3)
shell.send("exit\r")
shell.expect(pexpect.EOF)
PY
