// Test support: the shell on a pseudo-terminal, driven like a person at the keyboard.
#include "pty.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#include <utmp.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test {

namespace {

// Only a safety net against a hung shell; a healthy run never comes near it.
constexpr auto safety_timeout = std::chrono::seconds(10);

// Runs only in the forked child, so a failure leaves through _exit: the copy of the test process
// must not run its exit handlers or flush its buffers. An empty path leaves the descriptor on the
// terminal.
void redirect(const std::string& path, int fd, int flags) {
    if (path.empty()) return;
    int file = open(path.c_str(), flags, 0600);
    if (file < 0 || dup2(file, fd) < 0) _exit(125);
    close(file);
}

// Whether a process runs no child, does not ignore SIGINT and has a handler for it exactly when
// `caught` (Linux's /proc view of it).
bool sigint_disposition_is(pid_t pid, bool caught) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // Signal n is bit n - 1 of these masks; SIGINT is 2, so a mask ending in 2 (hex) has it set.
    unsigned long long ignored = 0, caught_set = 0, bit = 1ull << (SIGINT - 1);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
        if (line.rfind("SigCgt:", 0) == 0) caught_set = std::stoull(line.substr(7), nullptr, 16);
    }
    // While a child started directly runs, the shell notes SIGINT with a handler of its own.
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    std::string child;
    // The children file lists process ids separated by blanks, so reading one word succeeds only
    // when there is a child.
    return !(ignored & bit) && ((caught_set & bit) != 0) == caught && !(children >> child);
}

// A process of a program named `name` in the session of `leader`, or 0 (Linux's /proc view of
// it).
pid_t in_session(pid_t leader, const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        // The name may itself hold blanks and parentheses, so it runs from the first "(" to the
        // last ")": "42 (a) b) S 1 42 42" gives "a) b", and the fields are counted from there.
        auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long parent = 0, group = 0, session = 0;
        rest >> state >> parent >> group >> session;
        // Linux keeps just the first 15 bytes of a program's name here, so a longer `name` finds
        // nothing.
        if (session == leader && stat.substr(open + 1, close - open - 1) == name)
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
    }
    return 0;
}

// The output of a command line run by /bin/sh, without its last line break.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

std::string pty_shell::modes() const {
    return output_of("stty -g < " + slave_name_);
}

pty_shell::pty_shell(const installation& inst, const pty_options& opts) : marks_(opts.marks) {
    int slave = -1;
    // A new pseudo-terminal would otherwise report a size of 0 by 0.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(opts.columns);
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    // Set before the shell starts, so nothing the test types is echoed unless asked for.
    termios t;
    tcgetattr(slave, &t);
    if (!opts.echo) t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ONLCR would turn each "\n" written into "\r\n", and expected texts would no longer match.
    t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(slave, TCSANOW, &t);
    slave_name_ = ttyname(slave);
    // Comes after the settings above, so `stty` can override them, and before the snapshot below,
    // so modes_at_start() includes it.
    if (!opts.stty.empty()) output_of("stty " + opts.stty + " < " + slave_name_);
    start_modes_ = modes();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(master_);
        // Makes the child a session leader with the slave as its controlling terminal and as
        // descriptors 0 to 2. Ctrl+C and in_session() depend on that, and the redirections must
        // follow it or they would be overwritten.
        if (login_tty(slave) != 0) _exit(125);
        redirect(opts.stdin_file, 0, O_RDONLY);
        redirect(opts.stderr_file, 2, O_WRONLY | O_CREAT | O_TRUNC);
        // Ignored signals and the blocked mask survive exec, which is how the program started
        // below gets them.
        if (opts.ignore_hangup) signal(SIGHUP, SIG_IGN);
        for (int sig : opts.ignored) signal(sig, SIG_IGN);
        sigset_t block;
        sigemptyset(&block);
        for (int sig : opts.blocked) sigaddset(&block, sig);
        sigprocmask(SIG_BLOCK, &block, nullptr);
        if (opts.memory_limit > 0 && memory_limited()) {
            const struct rlimit limit = {opts.memory_limit, opts.memory_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (!opts.program.empty()) {
            std::vector<char*> argv;
            for (const std::string& a : opts.program) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // Set before execvp, which searches the PATH of this changed environment.
            for (const auto& [k, v] : opts.env) setenv(k.c_str(), v.c_str(), 1);
            if (chdir(inst.work.c_str()) != 0) _exit(125);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        inst.exec(opts.args, opts.env);
    }
    // While the parent held the slave open, reading the master would not report the end after the
    // shell has gone.
    close(slave);
}

pty_shell::~pty_shell() {
    // finish() sets pid_ to -1 once the shell is reaped, so a process id the system may have
    // reused is not killed here.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

void pty_shell::send(std::string_view bytes) const {
    while (!bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

pty_shell::got pty_shell::read_more(int timeout_ms) {
    if (master_ < 0) return got::end;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return got::nothing;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) {  // EIO once every holder of the terminal has closed it
        // A mark begun but not completed can't be finished any more, so its bytes count as
        // ordinary output.
        seen_ += unsorted_;
        unsorted_.clear();
        return got::end;
    }
    if (marks_) {
        seen_.append(buf, static_cast<std::size_t>(n));
        return got::output;
    }
    // Joined to what the last read held back, so a mark split between two reads is still
    // recognised whole.
    unsorted_.append(buf, static_cast<std::size_t>(n));
    std::string_view rest = unsorted_;
    while (!rest.empty()) {
        std::size_t esc = rest.find('\x1b');
        seen_ += rest.substr(0, esc);
        if (esc == std::string_view::npos) {
            rest = {};
            break;
        }
        rest.remove_prefix(esc);
        bool mark = false, partial = false;
        for (std::string_view start : {"\x1b]133;", "\x1b]7;"}) {
            mark = mark || rest.starts_with(start);
            // "\x1b]1" may still become a mark and is held back; "\x1b[" can't, so its escape byte
            // passes through as output.
            partial = partial || (rest.size() < start.size() && start.starts_with(rest));
        }
        // A mark ends at its BEL: "a\x1b]7;x\ab" leaves "ab". The 0 for other sequences keeps them
        // from looking like an unfinished mark.
        std::size_t end = mark ? rest.find('\a') : 0;
        if (partial || end == std::string_view::npos) break;  // the rest comes with the next read
        if (mark) {
            rest.remove_prefix(end + 1);
        } else {
            seen_ += rest[0];
            rest.remove_prefix(1);
        }
    }
    unsorted_ = std::string(rest);
    return got::output;
}

// Searches from mark_, and a match moves mark_ just past it. With "hi\n\nPROMPT> x" and "PROMPT>
// ", the match is at 4, mark_ becomes 12 and "x" is left for the next call. On failure mark_ stays
// and the unmatched output is returned.
std::string pty_shell::expect(std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + safety_timeout;
    std::size_t at;
    while ((at = seen_.find(text, mark_)) == std::string::npos) {
        if (read_more(100) == got::end || std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no " << ::testing::PrintToString(std::string(text))
                          << " in the output; after the last match it is "
                          << ::testing::PrintToString(seen_.substr(mark_));
            return seen_.substr(mark_);
        }
    }
    std::string out = seen_.substr(mark_, at + text.size() - mark_);
    mark_ = at + text.size();
    return out;
}

void pty_shell::await_interrupt_handler(bool installed) const {
    auto deadline = std::chrono::steady_clock::now() + safety_timeout;
    while (!sigint_disposition_is(pid_, installed)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "SIGINT never got the expected handling";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void pty_shell::await_program(const std::string& name) const {
    auto deadline = std::chrono::steady_clock::now() + safety_timeout;
    while (!in_session(pid_, name)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << name << " never started";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

pid_t pty_shell::program_pid(const std::string& name) const {
    return in_session(pid_, name);
}

void pty_shell::hang_up() {
    // Once the last master descriptor closes, the kernel sends SIGHUP to the session leader. The
    // -1 makes read_more() report the end and keeps the destructor from closing again.
    close(master_);
    master_ = -1;
}

int pty_shell::finish(std::string& rest) {
    auto deadline = std::chrono::steady_clock::now() + safety_timeout;
    int wstatus = 0;
    for (;;) {
        // Output is read while waiting, as a shell blocked on a full terminal could not exit. At
        // the end read_more() returns at once, so the sleep prevents a busy loop.
        if (read_more(10) == got::end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (waitpid(pid_, &wstatus, WNOHANG) == pid_) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the shell did not end";
            // pid_ is kept here, so the destructor still kills and reaps the shell.
            return -1;
        }
    }
    pid_ = -1;
    // Output written just before the exit may still be in the terminal; a zero timeout takes what
    // is there without waiting.
    while (read_more(0) == got::output) {
    }
    rest = seen_.substr(mark_);
    mark_ = seen_.size();
    // A shell killed by SIGKILL (9) gives 137.
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::string type_steps(pty_shell& sh, const std::vector<key_step>& steps) {
    std::string out;
    for (const key_step& s : steps) {
        sh.send(s.keys);
        out += sh.expect(s.until);
    }
    // Ctrl+U drops anything left on the line, so `exit` stands alone; "\r" is the byte the Enter
    // key sends.
    sh.send(
        "\x15"
        "exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
    return out + rest;
}

}  // namespace test
