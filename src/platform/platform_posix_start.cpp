// Starting and ending processes on POSIX systems: a program started directly as /bin/sh would
// start it, /bin/sh itself, and the end of the shell.
#include "platform/platform_posix_start.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.hpp"

extern char** environ;

namespace {

// The keyboard signal (SIGINT or SIGQUIT) that came while a program started directly ran.
volatile std::sig_atomic_t child_signal = 0;
bool killed = false;  // the last child's end came from a signal

// The signals a child gets at their defaults unless the shell found them ignored: the keyboard's,
// which the shell catches or ignores while it waits, and the stops of job control.
constexpr int child_signals[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};

// Whether the shell is interactive (it then ignores SIGQUIT itself), and which of
// `child_signals` it found ignored as it became so.
bool interactive = false;
sigset_t found_ignored;

bool ignored_now(int sig) {
    struct sigaction now;
    return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Whether a child gets `sig` at its default: what the shell was started ignoring stays ignored
// (nohup's SIGHUP), except that programs started at an interactive prompt get the stops of job
// control back as bash gives them (tmux starts a pane's shell with SIGTTIN and SIGTTOU ignored).
bool child_default(int sig) {
    if (!interactive) return !ignored_now(sig);
    bool stop = sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
    return stop || !sigismember(&found_ignored, sig);
}

void on_child_signal(int sig) {
    // SIGQUIT would have ended /bin/sh at once; SIGINT only once its program had ended.
    if (sig == SIGQUIT || !child_signal) child_signal = sig;
}

// The raw status /bin/sh would have ended with after waiting for a program: a keyboard signal
// it received ends it with that signal; a program killed by a signal is named on standard error
// (SIGINT and SIGPIPE excepted) and gives 128 + its number.
int shell_status(int status, int keyboard_signal) {
    if (status == -1) return -1;
    bool killed = WIFSIGNALED(status);
    if (keyboard_signal == SIGQUIT)
        return SIGQUIT | (killed && WTERMSIG(status) == SIGQUIT ? status & 0x80 : 0);
    if (keyboard_signal == SIGINT) return SIGINT;
    if (!killed) return status;
    int sig = WTERMSIG(status);
    if (sig != SIGINT && sig != SIGPIPE) {
        std::string name = std::string(strsignal(sig)).substr(0, 32);
        if (WCOREDUMP(status)) name += " (core dumped)";
        std::fputs((name + "\n").c_str(), stderr);
    }
    return (128 + sig) << 8;
}

// Starts a program and waits for it with the signal handling of `system`: the shell never sees
// SIGINT or SIGQUIT and holds SIGCHLD meanwhile; the child starts clean, with the default actions
// of `child_signals` (as `child_default` says) and an empty mask. `status` gets the raw status, of
// /bin/sh itself when `as_shell`, otherwise the one /bin/sh would have ended with after this
// program. Returns 0, or the system's reason why the program could not start (E2BIG for a command
// too long).
int spawn_and_wait(const std::string& program, char* const* argv, char* const* envp, bool as_shell,
                   int& status) {
    sigset_t hold, old_mask, defaults, none;
    sigemptyset(&defaults);
    for (int sig : child_signals)
        if (child_default(sig)) sigaddset(&defaults, sig);
    // Noted, not ignored, so that the status can tell what /bin/sh would have seen; one that the
    // child is to find ignored is ignored here, since a caught signal reaches a child at its
    // default.
    struct sigaction catcher, ignore, intr, quit;
    std::memset(&catcher, 0, sizeof catcher);
    sigemptyset(&catcher.sa_mask);
    ignore = catcher;
    catcher.sa_handler = on_child_signal;
    ignore.sa_handler = SIG_IGN;
    child_signal = 0;
    sigaction(SIGINT, sigismember(&defaults, SIGINT) ? &catcher : &ignore, &intr);
    sigaction(SIGQUIT, sigismember(&defaults, SIGQUIT) ? &catcher : &ignore, &quit);
    sigemptyset(&hold);
    sigaddset(&hold, SIGCHLD);
    sigprocmask(SIG_BLOCK, &hold, &old_mask);
    sigemptyset(&none);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    int failure = posix_spawn(&pid, program.c_str(), nullptr, &attr, argv, envp);
    posix_spawnattr_destroy(&attr);
    if (failure == 0) {
        int raw = -1;
        while (waitpid(pid, &raw, 0) != pid && errno == EINTR) {
        }
        status = as_shell ? raw : shell_status(raw, child_signal);
        // /bin/sh tells of a command a signal killed with the status 128 + the signal.
        killed = WIFSIGNALED(raw) ||
                 (WIFEXITED(raw) && WEXITSTATUS(raw) > 128 && WEXITSTATUS(raw) <= 128 + 64);
    }
    sigaction(SIGINT, &intr, nullptr);
    sigaction(SIGQUIT, &quit, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    return failure;
}

}  // namespace

namespace platform {

bool start_program(const std::string& program, char* const* argv, char* const* envp, int& status) {
    return spawn_and_wait(program, argv, envp, false, status) == 0;
}

bool last_child_killed() {
    return killed;
}

int start_shell(const std::string& command) {
    // After "--" the text is the command whatever it begins with: a line "-x" or "+o vi" is a
    // command /bin/sh looks for, never its own options.
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("--"),
                    const_cast<char*>(command.c_str()), nullptr};
    int status = 0;
    int failure = spawn_and_wait("/bin/sh", argv, environ, true, status);
    if (failure == 0) return status;
    if (failure == E2BIG) write_fault(too_long_command);
    return 127 << 8;  // what `system` answers when /bin/sh cannot start
}

void become_interactive() {
    if (interactive) return;
    sigemptyset(&found_ignored);
    for (int sig : child_signals)
        if (ignored_now(sig)) sigaddset(&found_ignored, sig);
    interactive = true;
    signal(SIGQUIT, SIG_IGN);
}

void exit_now(int status) {
    std::_Exit(finish_shell_output(status));
}

}  // namespace platform
