"""Shared by the benchmarks that drive a shell on a pseudo-terminal with pexpect."""
import select

import pexpect


def settle(shell):
    """Reads what the shell draws until it has been quiet for 30 ms."""
    while True:
        ready, _, _ = select.select([shell.child_fd], [], [], 0.03)
        if not ready:
            return
        try:
            shell.read_nonblocking(65536, 0)
        except (pexpect.TIMEOUT, pexpect.EOF):
            return
