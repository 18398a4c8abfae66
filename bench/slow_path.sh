#!/usr/bin/env bash
# Wall time of the first key at each prompt when a folder on PATH takes 5 s to list, as on a dead
# network mount (tests/preload/slow_folder.cpp, preloaded, makes the folder that slow). Each shell
# runs on a pseudo-terminal; at each of 5 prompts one letter is typed and the clock runs until the
# shell has drawn it, then the line is run. bash --norc -i with the same PATH is shown for scale.
# Prints one row: work, duet ms, dash (-), bash ms (medians), ratio (duet / bash), target, holds.
set -euo pipefail
cd "$(dirname "$0")/.."
duet=$(realpath "${DUET:-build/stage/duet}")
for tool in c++ bash python3; do
    command -v "$tool" >/dev/null || { echo "slow_path.sh: $tool is missing" >&2; exit 1; }
done

fixtures=$(mktemp -d /tmp/duet-bench-slow-path.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT
c++ -O2 -shared -fPIC -o "$fixtures/slow_folder.so" tests/preload/slow_folder.cpp -ldl

python3 - "$fixtures" "$duet" <<'EOF'
import os, statistics, sys, time
import pexpect

sys.path.insert(0, "bench")
from pty_settle import settle

folder, duet = sys.argv[1:]
slow = os.path.join(folder, "slow")
os.makedirs(slow)
with open(os.path.join(slow, "slow-tool"), "w") as f:
    f.write("#!/bin/sh\n")
os.chmod(os.path.join(slow, "slow-tool"), 0o755)

def first_keys_ms(command, prompt, drawn):
    env = {"PATH": slow + ":/usr/bin:/bin", "HOME": folder, "TERM": "xterm", "LANG": "C.UTF-8",
           "XDG_STATE_HOME": folder, "PS1": "$ ", "LD_PRELOAD": os.path.join(folder, "slow_folder.so"),
           "DUET_SLOW_FOLDER": slow, "DUET_SLOW_MS": "5000"}
    shell = pexpect.spawn(command[0], command[1:], cwd=folder, env=env, timeout=60,
                          dimensions=(24, 80))
    shell.delaybeforesend = None
    shell.expect(prompt)
    times = []
    for n in range(5):
        settle(shell)
        start = time.monotonic()
        shell.send("t")
        shell.expect(drawn)
        times.append((time.monotonic() - start) * 1000)
        shell.send("rue\r")
        shell.expect(prompt)
    shell.send("exit\r")
    shell.expect(pexpect.EOF)
    shell.close()
    return statistics.median(times)

# Both write the letter itself once it is drawn (duet with its colour around it).
duet_ms = first_keys_ms([duet], r"[$#>] ", "t")
bash_ms = first_keys_ms(["bash", "--norc", "--noprofile", "-i"], r"\$ ", "t")
holds = "yes" if duet_ms < 100 else "no"
print(f"first key at a prompt, a 5 s folder on PATH (wall ms)\t{duet_ms:.1f}\t-\t{bash_ms:.1f}\t"
      f"{duet_ms / bash_ms:.2f}\t100 ms\t{holds}")
EOF
