#!/usr/bin/python3
"""Programs that start and drive a shell, run against duet as their users run them: expect and
pexpect at a plain terminal and at one that moves the cursor, Emacs's M-x shell in batch, vim's
:! and :r !, tmux with duet as its default shell (and its jumps from prompt to prompt), and ssh
through a private sshd on 127.0.0.1 with duet as a throw-away account's login shell.

    tests/clients.py STAGE          (STAGE: a built installation, such as build/stage)

Prints one row per client: what it does with duet, and "works" or how it fails. A row that
should work and does not, or a known failure that changed, makes the exit status 1. Set
DUET_CLIENTS_TMUX to a tmux of 3.4 or later for the prompt jumps when the system's is older.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import pexpect

PROMPT = "PROMPT> "
ANSI = re.compile(r"\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b\[[0-?]*[ -/]*[@-~]|\x1b[@-Z\\-_]")


def plain(text):
    """The text a person reads: control sequences taken out, line ends as LF."""
    return ANSI.sub("", text).replace("\r\n", "\n")


class Fail(Exception):
    pass


def need(condition, why):
    if not condition:
        raise Fail(why)


class Setup:
    def __init__(self, stage, top):
        self.top = top
        self.inst = os.path.join(top, "inst")
        shutil.copytree(stage, self.inst, symlinks=True)
        with open(os.path.join(self.inst, "cmd", "zsh.rc"), "w") as f:
            f.write(PROMPT)
        self.duet = os.path.join(self.inst, "duet")
        self.home = os.path.join(top, "home")
        os.makedirs(self.home)

    def env(self, term, **more):
        e = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": self.home, "LANG": "C.UTF-8",
             "LOGNAME": "tester", "USER": "tester"}
        if term:
            e["TERM"] = term
        e.update(more)
        return e


def run(args, timeout=30, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)


# expect and pexpect: the prompt, a line echoed once and its output, the next prompt, exit.

def check_session(transcript, term):
    text = plain(transcript)
    need("\nhello\n" in text, "no output of the line: %r" % text[-200:])
    before = text[:text.index("\nhello\n")]
    echoes = before.count("echo hello")
    need(echoes == 1, "the line echoed %d times before its output: %r" % (echoes, before[-200:]))
    after = text[text.index("\nhello\n"):]
    need(PROMPT in after, "no prompt after the output: %r" % after[-200:])
    if term == "dumb":
        need("\x1b" not in transcript.replace("\x1b]2;duet\x07", ""),
             "control sequences at a plain terminal: %r" % transcript)


def pexpect_row(s, term):
    child = pexpect.spawn(s.duet, [], env=s.env(term), cwd=s.home, encoding="utf-8",
                          timeout=10, dimensions=(24, 80))
    out = ""
    try:
        child.expect_exact(PROMPT)
        out += child.before + child.after
        child.sendline("echo hello")
        child.expect_exact("hello\r\n")
        out += child.before + child.after
        child.expect_exact(PROMPT)
        out += child.before + child.after
        child.sendline("exit")
        child.expect(pexpect.EOF)
        out += child.before
    except pexpect.TIMEOUT:
        raise Fail("timed out; got %r" % (out + str(child.before))[-300:])
    child.close()
    check_session(out, term)
    need(child.exitstatus == 0, "exit status %s" % child.exitstatus)
    return "echo once, output, prompt, exit 0"


EXPECT_SCRIPT = r"""
set timeout 10
log_user 1
spawn -noecho $env(DUET)
proc step {what pattern} {
    expect {
        -ex $pattern {}
        timeout {puts "\nTIMEOUT $what"; exit 1}
        eof {puts "\nEOF $what"; exit 1}
    }
}
step prompt "PROMPT> "
send "echo hello\r"
step output "hello\r\n"
step prompt "PROMPT> "
send "exit\r"
expect eof
puts "\nSTATUS [lindex [wait] 3]"
"""


def expect_row(s, term):
    script = os.path.join(s.top, "session.exp")
    with open(script, "w") as f:
        f.write(EXPECT_SCRIPT)
    r = run(["expect", "-f", script], env=s.env(term, DUET=s.duet), cwd=s.home)
    need("TIMEOUT" not in r.stdout and "EOF " not in r.stdout, r.stdout[-300:])
    check_session(r.stdout, term)
    need("\nSTATUS 0" in r.stdout, "exit: %r" % r.stdout[-100:])
    return "echo once, output, prompt, exit 0"


# Emacs: M-x shell in batch, with and without explicit-duet-args.

EMACS_SCRIPT = r"""
(require 'shell)
(setq explicit-shell-file-name (getenv "DUET"))
SETTING
(defun wait-for (buf pattern)
  (let ((deadline (+ (float-time) 10)))
    (while (and (< (float-time) deadline)
                (not (with-current-buffer buf
                       (save-excursion (goto-char (point-min)) (re-search-forward pattern nil t)))))
      (accept-process-output nil 0.05))))
(let* ((buf (shell))
       (proc (get-buffer-process buf)))
  (wait-for buf "PROMPT> \\|exited")
  (when (process-live-p proc)
    (with-current-buffer buf
      (goto-char (point-max))
      (insert "echo hello")
      (comint-send-input))
    (wait-for buf "^hello\n\\(.\\|\n\\)*PROMPT> ")
    (comint-send-string proc "exit\n"))
  (let ((deadline (+ (float-time) 10)))
    (while (and (process-live-p proc) (< (float-time) deadline))
      (accept-process-output nil 0.05)))
  (princ (with-current-buffer buf (buffer-string)))
  (princ (format "\nSTATUS %s %s\n" (process-status proc) (process-exit-status proc))))
"""


def emacs_row(s, args_nil):
    setting = "(setq explicit-duet-args nil)" if args_nil else ""
    script = os.path.join(s.top, "shell.el")
    with open(script, "w") as f:
        f.write(EMACS_SCRIPT.replace("SETTING", setting))
    r = run(["emacs", "-Q", "--batch", "-l", script], env=s.env("dumb", DUET=s.duet), cwd=s.home)
    out = r.stdout + r.stderr
    if not args_nil:
        # Emacs starts a shell it does not know as `SHELL -i`, which duet refuses.
        need("STATUS exit 2" in out and "-i" in out, "expected the refusal of -i: %r" % out[-300:])
        return "fails as documented: `duet -i` is refused, status 2"
    text = plain(out)
    need(re.search(r"PROMPT> echo hello\nhello\n\nPROMPT> ", text) is not None,
         "no prompt, line, output and prompt: %r" % text[-300:])
    need("STATUS exit 0" in out, "end: %r" % out[-100:])
    return "prompt, output, prompt, exit 0"


# vim: :! shows a command's output, :r ! reads it into the buffer.

def vim_row(s, command, read):
    out_file = os.path.join(s.top, "vim-out.txt")
    if os.path.exists(out_file):
        os.remove(out_file)
    ex = ["set shell=" + s.duet]
    ex += ["r !" + command, "w! " + out_file] if read else ["!" + command]
    args = ["vim", "-N", "-u", "NONE", "-i", "NONE", "-es"]
    for c in ex + ["qa!"]:
        args += ["-c", c]
    r = run(args, env=s.env("dumb"), cwd=s.home)
    if read:
        need(os.path.exists(out_file), "no buffer written: %r" % (r.stdout + r.stderr))
        with open(out_file) as f:
            return f.read()
    return r.stdout


def vim_shell_row(s):
    shown = plain(vim_row(s, "echo hello && printf 'from sh\\n'", False))
    need("hello\n" in shown and "from sh\n" in shown, "shown: %r" % shown)
    return "output shown (status always 0)"


def vim_read_row(s):
    text = vim_row(s, "printf 'read in\\n'", True)
    need("read in\n" in text, "buffer: %r" % text)
    need("\x1b]2;" not in text, "the title went into the buffer: %r" % text)
    return "a program's output read in"


def vim_read_builtin_row(s):
    # vim writes `(echo hi) >FILE 2>&1`: "(echo" is no built-in word, so /bin/sh answers it.
    text = vim_row(s, "echo hi", True)
    need("hi\n" in text, "buffer: %r" % text)
    return "read in (vim's parentheses send it to /bin/sh)"


# tmux: duet as the default shell of a pane; children get SIGTTIN and SIGTTOU back; the marks
# let copy mode jump from prompt to prompt where tmux knows them (3.4 and later).

class Tmux:
    def __init__(self, s, binary, name):
        self.base = [binary, "-L", name, "-f", os.path.join(s.top, "tmux.conf")]
        with open(os.path.join(s.top, "tmux.conf"), "w") as f:
            f.write("set -g default-shell %s\nset -g history-limit 1000\n" % s.duet)
        env = s.env("xterm")
        self.call(["new-session", "-d", "-x", "80", "-y", "30"], env=env, cwd=s.home)

    def call(self, args, **kw):
        return run(self.base + args, **kw).stdout

    def screen(self):
        return self.call(["capture-pane", "-p"])

    def await_text(self, pattern):
        deadline = time.time() + 10
        while time.time() < deadline:
            shown = self.screen()
            if re.search(pattern, shown):
                return shown
            time.sleep(0.05)
        raise Fail("no %r on the screen:\n%s" % (pattern, self.screen()))

    def enter(self, line):
        self.call(["send-keys", "-l", line])
        self.call(["send-keys", "Enter"])

    def close(self):
        run(self.base + ["kill-server"])


def tmux_version(binary):
    try:
        m = re.search(r"(\d+)\.(\d+)", run([binary, "-V"]).stdout)
    except OSError:
        return (0, 0)
    return (int(m.group(1)), int(m.group(2))) if m else (0, 0)


def tmux_row(s):
    t = Tmux(s, "tmux", "duet-clients-%d" % os.getpid())
    try:
        t.await_text(r"PROMPT>")
        t.enter("echo hello")
        t.await_text(r"\nhello\n")
        t.enter("/bin/grep SigIgn /proc/self/status")
        shown = t.await_text(r"SigIgn:\s+[0-9a-f]+")
        ignored = int(re.search(r"SigIgn:\s+([0-9a-f]+)", shown).group(1), 16)
        stops = (1 << (signal.SIGTTIN - 1)) | (1 << (signal.SIGTTOU - 1))
        need(ignored & stops == 0, "a child got SIGTTIN or SIGTTOU ignored: %x" % ignored)
        need("133;" not in shown and "file://" not in shown, "marks shown: %r" % shown)
    finally:
        t.close()
    return "prompt, output; children get SIGTTIN/SIGTTOU back"


def tmux_jump_row(s):
    binary = os.environ.get("DUET_CLIENTS_TMUX") or "tmux"
    version = tmux_version(binary)
    if version < (3, 4):
        raise Fail("no tmux of 3.4 or later to jump with (tmux %d.%d)" % version)
    t = Tmux(s, binary, "duet-jumps-%d" % os.getpid())
    try:
        t.await_text(r"PROMPT>")
        for n in (1, 2, 3):
            t.enter("printf 'out%d\\nmore\\n'" % n)
            t.await_text(r"out%d\nmore\n\nPROMPT>" % n)
        t.call(["copy-mode"])
        rows = t.screen().split("\n")

        def at():
            y = int(t.call(["display", "-p", "#{copy_cursor_y}"]).strip())
            return rows[y]

        seen = []
        for _ in range(3):
            t.call(["send-keys", "-X", "previous-prompt"])
            seen.append(at())
        t.call(["send-keys", "-X", "next-prompt"])
        seen.append(at())
        want = ["PROMPT> printf 'out3\\nmore\\n'", "PROMPT> printf 'out2\\nmore\\n'",
                "PROMPT> printf 'out1\\nmore\\n'", "PROMPT> printf 'out2\\nmore\\n'"]
        need([r.rstrip() for r in seen] == want, "jumped to %r" % seen)
        # With -o the jump lands on the output of that prompt's command, after the mark of Enter.
        t.call(["send-keys", "-X", "next-prompt", "-o"])
        need(at().startswith("out2"), "output jump to %r" % at())
    finally:
        t.close()
    return "previous-prompt/next-prompt land on each prompt, -o on the output (tmux %d.%d)" % version


# ssh: a private sshd on 127.0.0.1, a throw-away account whose login shell is duet.

class Sshd:
    USER = "duetclient"

    def __init__(self, s):
        self.s = s
        self.dir = os.path.join(s.top, "ssh")
        os.makedirs(self.dir)
        self.home = os.path.join(s.top, "sshhome")
        os.makedirs(self.home)
        self.proc = None
        self.user_made = False
        key = os.path.join(self.dir, "host_key")
        self.user_key = os.path.join(self.dir, "user_key")
        for path in (key, self.user_key):
            run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path])
        shutil.copy(self.user_key + ".pub", os.path.join(self.dir, "authorized_keys"))
        # The account's own copy of the installation, which start-up may rewrite.
        inst = os.path.join(s.top, "sshinst")
        shutil.copytree(s.inst, inst, symlinks=True)
        run(["userdel", self.USER])  # left by a run that was killed
        run(["useradd", "-M", "-d", self.home, "-s", os.path.join(inst, "duet"), self.USER],
            check=True)
        self.user_made = True
        run(["usermod", "-p", "*", self.USER], check=True)
        os.chmod(s.top, 0o755)
        run(["chown", "-R", self.USER, self.home, inst], check=True)
        with socket.socket() as sock:
            sock.bind(("127.0.0.1", 0))
            self.port = sock.getsockname()[1]
        config = os.path.join(self.dir, "sshd_config")
        with open(config, "w") as f:
            f.write("\n".join([
                "ListenAddress 127.0.0.1", "Port %d" % self.port, "HostKey " + key,
                "AuthorizedKeysFile " + os.path.join(self.dir, "authorized_keys"),
                "PasswordAuthentication no", "KbdInteractiveAuthentication no", "UsePAM no",
                "StrictModes no", "PidFile " + os.path.join(self.dir, "pid"),
                "AllowUsers " + self.USER, "Subsystem sftp /usr/lib/openssh/sftp-server",
                "LogLevel ERROR", ""]))
        os.makedirs("/run/sshd", exist_ok=True)
        self.proc = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", config],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline:
            with socket.socket() as sock:
                if sock.connect_ex(("127.0.0.1", self.port)) == 0:
                    return
            time.sleep(0.05)
        raise Fail("sshd did not start")

    def ssh_options(self):
        return ["-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                "-o", "BatchMode=yes", "-o", "LogLevel=ERROR", "-i", self.user_key]

    def ssh(self, *more):
        return ["ssh"] + self.ssh_options() + ["-p", str(self.port)] + list(more) + \
               [self.USER + "@127.0.0.1"]

    def close(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        if self.user_made:
            run(["userdel", self.USER])


def ssh_command_row(sh):
    r = run(sh.ssh() + ["echo hello"], env=sh.s.env("xterm"))
    need(r.stdout == "\x1b]2;duet\x07hello\n", "got %r %r" % (r.stdout, r.stderr))
    return "runs, its output after the title sequence"


def ssh_login_row(sh):
    child = pexpect.spawn(sh.ssh("-tt")[0], sh.ssh("-tt")[1:], env=sh.s.env("xterm"),
                          encoding="utf-8", timeout=15, dimensions=(24, 80))
    try:
        child.expect_exact(PROMPT)
        child.sendline("echo hello")
        child.expect_exact("hello\r\n")
        child.expect_exact(PROMPT)
        child.sendline("exit")
        child.expect(pexpect.EOF)
    except pexpect.TIMEOUT:
        raise Fail("timed out: %r" % str(child.before)[-300:])
    child.close()
    need(child.exitstatus == 0, "exit status %s" % child.exitstatus)
    return "prompt, output, prompt, exit 0"


def ssh_scp_row(sh):
    src = os.path.join(sh.s.top, "payload.txt")
    with open(src, "w") as f:
        f.write("payload\n")
    target = sh.USER + "@127.0.0.1:payload.txt"
    opts = sh.ssh_options() + ["-P", str(sh.port)]
    r = run(["scp"] + opts + [src, target], env=sh.s.env("xterm"))
    need(r.returncode != 0 and "Received message too long 459092539" in r.stderr,
         "scp: %d %r" % (r.returncode, r.stderr))
    try:
        r = run(["scp", "-O"] + opts + [src, target], env=sh.s.env("xterm"), timeout=5)
        raise Fail("scp -O ended: %d %r" % (r.returncode, r.stderr))
    except subprocess.TimeoutExpired:
        pass
    return ("fails as documented: scp `Received message too long 459092539`, "
            "scp -O upload hangs (the title sequence)")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    stage = os.path.abspath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="duet-clients-")
    rows = []
    failed = 0

    def row(client, job, *args):
        nonlocal failed
        started = time.time()
        try:
            said, ok = job(*args), True
        except (Fail, subprocess.SubprocessError, OSError, pexpect.ExceptionPexpect) as e:
            said, ok = "FAILS: %s" % e, False
        failed += not ok
        rows.append((client, said))
        print("%-34s %-5s %5.1fs  %s" % (client, "ok" if ok else "FAIL", time.time() - started,
                                          said), flush=True)

    try:
        s = Setup(stage, top)
        for term in ("dumb", "xterm"):
            row("pexpect, TERM=%s" % term, pexpect_row, s, term)
            row("expect, TERM=%s" % term, expect_row, s, term)
        row("Emacs M-x shell, explicit-duet-args nil", emacs_row, s, True)
        row("Emacs M-x shell, default arguments", emacs_row, s, False)
        row("vim :!", vim_shell_row, s)
        row("vim :r ! (a program)", vim_read_row, s)
        row("vim :r ! (a built-in word)", vim_read_builtin_row, s)
        row("tmux default-shell", tmux_row, s)
        row("tmux copy mode prompt jumps", tmux_jump_row, s)
        if os.geteuid() != 0 or not os.path.exists("/usr/sbin/sshd"):
            print("ssh: not run (needs root, for a throw-away account, and sshd)")
        else:
            sh = None
            try:
                sh = Sshd(s)
                row("ssh with a command", ssh_command_row, sh)
                row("ssh login (a terminal)", ssh_login_row, sh)
                row("scp, scp -O", ssh_scp_row, sh)
            except (Fail, subprocess.SubprocessError, OSError) as e:
                failed += 1
                rows.append(("private sshd", str(e)))
                print("%-34s FAIL  %s" % ("private sshd", e))
            finally:
                if sh:
                    sh.close()
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("%d passed, %d failed" % (len(rows) - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
