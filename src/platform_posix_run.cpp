// The platform's system command interpreter on POSIX systems: /bin/sh, or a plain command started
// directly exactly as /bin/sh (dash) would start it, without the shell in between.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output.hpp"
#include "plain_command.hpp"
#include "platform.hpp"
#ifdef DUET_RECORD_SYSTEM
#include "recorder.hpp"
#endif

extern char** environ;

namespace {

// Whether /bin/sh is dash, whose way of starting a plain command the shell copies.
bool shell_is_dash() {
    static const bool dash = [] {
        char* real = realpath("/bin/sh", nullptr);
        bool is_dash = real && std::string_view(real).ends_with("/dash");
        std::free(real);
        return is_dash;
    }();
    return dash;
}

// The file the shell would execute for a command word, found as dash finds it: a word with a
// slash names it, any other is looked for along PATH. False when the shell itself must decide
// (nothing found, a file that cannot be executed, PATH unset or holding dash's "%" marks).
bool find_program(const std::string& word, std::string& path) {
    struct stat st;
    if (word.find('/') != std::string::npos) {
        path = word;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               access(path.c_str(), X_OK) == 0;
    }
    const char* search = std::getenv("PATH");
    if (!search || std::strchr(search, '%')) return false;
    for (std::string_view rest = search;;) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        path = dir.empty() ? word : std::string(dir) + "/" + word;
        if (stat(path.c_str(), &st) == 0)
            return S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
        if ((errno != ENOENT && errno != ENOTDIR) || colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

// The PWD that dash exports: the inherited one while it names the current folder, else the
// folder's real path.
bool shell_pwd(std::string& entry) {
    std::string dir;
    const char* inherited = std::getenv("PWD");
    struct stat a, b;
    if (inherited && inherited[0] == '/' && stat(inherited, &a) == 0 && stat(".", &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        dir = inherited;
    else if (!platform::current_dir(dir))
        return false;
    entry = "PWD=" + dir;
    return true;
}

// Fuzz builds record what would start a process instead of starting it
// (fuzz/platform_record.cpp).
#ifndef DUET_RECORD_SYSTEM
// The keyboard signal (SIGINT or SIGQUIT) that came while a program started directly ran.
volatile std::sig_atomic_t child_signal = 0;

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
// SIGINT or SIGQUIT and holds SIGCHLD meanwhile; the child gets their default actions (unless
// they were ignored) and the original mask. `status` is the program's raw status when it is
// /bin/sh itself (`as_shell`), otherwise the status /bin/sh would have given for it. Returns 0,
// or the system's reason why the program could not start.
int spawn_and_wait(const std::string& program, char* const* argv, char* const* envp, bool as_shell,
                   int& status) {
    struct sigaction catcher, intr, quit;
    std::memset(&catcher, 0, sizeof catcher);
    catcher.sa_handler = on_child_signal;
    sigemptyset(&catcher.sa_mask);
    // Noted, not ignored, so that the status can tell what /bin/sh would have seen; an ignored
    // signal stays ignored, as the child inherits it and /bin/sh would have.
    sigaction(SIGINT, nullptr, &intr);
    sigaction(SIGQUIT, nullptr, &quit);
    child_signal = 0;
    if (intr.sa_handler != SIG_IGN) sigaction(SIGINT, &catcher, nullptr);
    if (quit.sa_handler != SIG_IGN) sigaction(SIGQUIT, &catcher, nullptr);
    sigset_t hold, old_mask, defaults;
    sigemptyset(&hold);
    sigaddset(&hold, SIGCHLD);
    sigprocmask(SIG_BLOCK, &hold, &old_mask);
    sigemptyset(&defaults);
    if (intr.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (quit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigmask(&attr, &old_mask);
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
    }
    sigaction(SIGINT, &intr, nullptr);
    sigaction(SIGQUIT, &quit, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    return failure;
}

// The text run by /bin/sh as `system` runs it, and with its status when /bin/sh cannot start
// (that of a command not found); a text too long for the system is also said on standard error.
int shell_system(const std::string& command) {
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>(command.c_str()), nullptr};
    int status = 0;
    int failure = spawn_and_wait("/bin/sh", argv, environ, true, status);
    if (failure == 0) return status;
    if (failure == E2BIG) print_fault(platform::too_long_command);
    return 127 << 8;
}
#else
int spawn_and_wait(const std::string& program, char* const* argv, char* const*, bool, int& status) {
    status = fuzz::record_program(program, argv);
    return 0;
}

int shell_system(const std::string& command) {
    return fuzz::record_command(command);
}
#endif

// Starts a plain command as /bin/sh (dash) would, without the shell in between: the same
// program, arguments, environment, signal handling and raw status. False, with nothing
// started, when the text needs the shell after all; a file the system cannot execute itself
// (a script without "#!", say) is the shell's too.
bool start_plain_command(const std::string& command, int& status) {
    std::vector<std::string> words;
    std::string program, pwd;
    std::vector<std::string_view> env, ordered;
    if (!shell_is_dash() || !plain_command(command, words) || !find_program(words[0], program) ||
        !shell_pwd(pwd))
        return false;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    if (!shell_environment(env, pwd, ordered)) return false;
    // Every view spans a whole NUL-terminated entry.
    std::vector<char*> envp, argv;
    for (std::string_view text : ordered) envp.push_back(const_cast<char*>(text.data()));
    envp.push_back(nullptr);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return spawn_and_wait(program, argv.data(), envp.data(), false, status) == 0;
}

}  // namespace

namespace platform {

int run_system(const std::string& command) {
    flush_output();
    std::fflush(stderr);
    int status;
    if (start_plain_command(command, status)) return status;
    return shell_system(command);
}

}  // namespace platform
