// What the line editor needs from a POSIX system: where the terminal is, its modes, its signals
// and size.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/platform.hpp"
#include "platform/platform_posix_start.hpp"

namespace {

// The modes found when the editor started on the last line; every child and the end get them.
termios found;
bool have_found = false;
bool editing = false;

// What undoes the editor's own terminal modes (bracketed paste), written on the way out.
char leave_bytes[64];
std::size_t leave_size = 0;

volatile std::sig_atomic_t resize_flag = 0;
volatile std::sig_atomic_t resume_flag = 0;

// The signals that only raise a flag for the key loop. In editor mode they stay blocked but in
// the wait for a key, so a key costs no change of the mask; `outside` is the mask to wait with.
sigset_t key_signals, outside;

// Blocks the key signals, the mask before kept in `old`.
void block_key_signals(sigset_t& old) {
    sigemptyset(&key_signals);
    for (int sig : {SIGINT, SIGWINCH, SIGCONT}) sigaddset(&key_signals, sig);
    sigprocmask(SIG_BLOCK, &key_signals, &old);
}

// The window's size while editing, read again after each SIGWINCH rather than at every key.
volatile std::sig_atomic_t size_known = 0;
bool size_watched = false;  // SIGWINCH is caught (it is not when the shell was started ignoring it)
int known_columns = 80, known_rows = 24;

// Only async-signal-safe calls from here: tcsetattr and write.
void give_back_terminal() {
    tcsetattr(0, TCSANOW, &found);
    if (leave_size > 0 && write(2, leave_bytes, leave_size) < 0) {
    }
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// A signal that ends the process: the terminal as found, then the end the signal would have
// brought.
void on_end(int sig) {
    give_back_terminal();
    signal(sig, SIG_DFL);
    unblock(sig);
    raise(sig);
}

// A stop sent from outside: the terminal as found while stopped; SIGCONT brings the editor back.
void on_stop(int sig) {
    int saved = errno;
    give_back_terminal();
    signal(sig, SIG_DFL);
    unblock(sig);
    raise(sig);  // stops here until continued
    signal(sig, on_stop);
    resume_flag = 1;
    errno = saved;
}

void on_resize(int) {
    resize_flag = 1;
    size_known = 0;
}

void on_continue(int) {
    resume_flag = 1;
}

// What each signal does while the editor has the terminal. Every one whose default ends the
// process gives the terminal back first (SIGINT is a key, SIGQUIT is ignored, SIGKILL cannot be
// caught); nothing else is caught.
struct held_signal {
    int sig;
    void (*handler)(int);
};
const held_signal held_signals[] = {
    {SIGTERM, on_end},     {SIGHUP, on_end},       {SIGALRM, on_end},   {SIGUSR1, on_end},
    {SIGUSR2, on_end},     {SIGPIPE, on_end},      {SIGXCPU, on_end},   {SIGXFSZ, on_end},
    {SIGVTALRM, on_end},   {SIGPROF, on_end},      {SIGSYS, on_end},    {SIGTRAP, on_end},
    {SIGABRT, on_end},     {SIGBUS, on_end},       {SIGFPE, on_end},    {SIGILL, on_end},
    {SIGSEGV, on_end},
#ifdef __linux__  // elsewhere SIGIO is ignored by default, and the others do not exist
    {SIGIO, on_end},       {SIGPWR, on_end},       {SIGSTKFLT, on_end},
#endif
#ifdef SIGEMT
    {SIGEMT, on_end},
#endif
    {SIGWINCH, on_resize}, {SIGCONT, on_continue}, {SIGTSTP, on_stop},  {SIGQUIT, SIG_IGN},
};
constexpr int held_count = sizeof held_signals / sizeof held_signals[0];
struct sigaction before[held_count];

void set_handler(int sig, void (*handler)(int), struct sigaction* old) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, old);
}

termios raw_modes() {
    termios raw = found;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// The first of the standard streams that knows the size; `part` picks columns or rows.
int ask_size(unsigned short winsize::*part, int otherwise) {
    winsize size{};
    for (int fd : {2, 0, 1})
        if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.*part > 0) return size.*part;
    return otherwise;
}

void know_size() {
    if (!editing || !size_watched) {
        known_columns = ask_size(&winsize::ws_col, 80);
        known_rows = ask_size(&winsize::ws_row, 24);
        return;
    }
    if (size_known) return;
    size_known = 1;  // first: a SIGWINCH that comes while asking has it asked again
    known_columns = ask_size(&winsize::ws_col, 80);
    known_rows = ask_size(&winsize::ws_row, 24);
}

}  // namespace

namespace platform {

void settle_terminal_modes() {
    // What a command left counts, unless a signal killed it in the middle of its own modes.
    if (have_found && last_child_killed()) tcsetattr(0, TCSANOW, &found);
}

bool editor_mode(bool on, std::string_view leave) {
    if (on == editing) return true;
    if (on) {
        if (tcgetattr(0, &found) != 0) return false;
        have_found = true;
        leave_size = std::min(leave.size(), sizeof leave_bytes);
        std::memcpy(leave_bytes, leave.data(), leave_size);
        termios raw = raw_modes();
        if (tcsetattr(0, TCSANOW, &raw) != 0) return false;
        for (int k = 0; k < held_count; ++k) {
            int sig = held_signals[k].sig;
            sigaction(sig, nullptr, &before[k]);
            // What the shell was started ignoring stays ignored.
            if (before[k].sa_handler != SIG_IGN) set_handler(sig, held_signals[k].handler, nullptr);
            if (sig == SIGWINCH) size_watched = before[k].sa_handler != SIG_IGN;
        }
        resize_flag = 0;
        resume_flag = 0;
        size_known = 0;
        block_key_signals(outside);
        editing = true;
        return true;
    }
    // Signals are put back first, so none finds the terminal half given back.
    for (int k = 0; k < held_count; ++k) sigaction(held_signals[k].sig, &before[k], nullptr);
    editing = false;
    sigprocmask(SIG_SETMASK, &outside, nullptr);
    give_back_terminal();
    return true;
}

terminal_event read_keys(std::string& keys, int timeout_ms, std::size_t most) {
    // The signals stay blocked from the look at their flags until pselect waits.
    sigset_t old = outside;
    bool held = editing;
    if (!held) block_key_signals(old);
    terminal_event got;
    for (;;) {
        if (interrupted()) {
            got = terminal_event::interrupt;
            break;
        }
        if (resume_flag) {
            resume_flag = 0;
            resize_flag = 0;
            termios raw = raw_modes();
            tcsetattr(0, TCSANOW, &raw);
            got = terminal_event::resumed;
            break;
        }
        if (resize_flag) {
            resize_flag = 0;
            got = terminal_event::resize;
            break;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(0, &fds);
        timespec wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        int ready = pselect(1, &fds, nullptr, nullptr, timeout_ms < 0 ? nullptr : &wait, &old);
        if (ready == 0) {
            got = terminal_event::timeout;
            break;
        }
        if (ready < 0 && errno == EINTR) continue;
        std::size_t had = keys.size();
        keys.resize(had + std::max<std::size_t>(most, 1));
        ssize_t n = ready < 0 ? -1 : read(0, keys.data() + had, keys.size() - had);
        keys.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n > 0) {
            got = terminal_event::input;
            break;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        got = terminal_event::closed;  // end of input, or EIO once the terminal is gone
        break;
    }
    if (!held) sigprocmask(SIG_SETMASK, &old, nullptr);
    return got;
}

bool stdout_is_terminal() {
    return isatty(1) == 1;
}
bool stderr_is_terminal() {
    return isatty(2) == 1;
}
bool terminal_echoes() {
    termios t;
    return tcgetattr(0, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

bool terminal_moves_cursor() {
    const char* term = std::getenv("TERM");
    std::string_view t = term ? term : "";
    return !t.empty() && t != "dumb" && t != "unknown";
}

bool input_pending() {
    // Asked after every key. A select that waits for nothing runs the kernel code the wait for
    // the key has just run, still warm; asking for the count of bytes waiting (FIONREAD) goes
    // down a path nothing else a key does touches, and cost several microseconds a key more.
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(0, &fds);
    timespec now{0, 0};
    return pselect(1, &fds, nullptr, nullptr, &now, nullptr) == 1;
}

int terminal_columns() {
    know_size();
    return known_columns;
}

int terminal_rows() {
    know_size();
    return known_rows;
}

void write_terminal(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(2, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace platform
