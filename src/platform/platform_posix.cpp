// The platform layer for Linux, macOS and other POSIX systems.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "platform/platform.hpp"
#include "text/input_text.hpp"
#include "text/utf8.hpp"

extern char** environ;

namespace {

// The one flag a signal handler may set.
volatile std::sig_atomic_t interrupt_flag = 0;

void on_interrupt(int) {
    interrupt_flag = 1;
}

// Waits until standard input has something to read; false when an interrupt comes first.
// SIGINT stays blocked from the check of the flag until pselect waits, so an interrupt typed
// just before the wait is never lost.
bool wait_for_input() {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &old);
    bool ready = true;
    for (;;) {
        if (interrupt_flag) {
            ready = false;
            break;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(0, &fds);
        // Any failure but an interrupt is left to the read that follows to report.
        if (pselect(1, &fds, nullptr, nullptr, nullptr, &old) >= 0 || errno != EINTR) break;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return ready;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The system's name and release, asked once.
const struct utsname& system_info() {
    static struct utsname u = [] {
        struct utsname info {};
        if (uname(&info) != 0) info = {};
        return info;
    }();
    return u;
}

// The signal that arrived while `pause` had the terminal, handed on once it is restored.
volatile std::sig_atomic_t key_signal = 0;

void on_key_signal(int sig) {
    key_signal = sig;
}

// One byte from the terminal; false at end of input, on an error or when a signal came.
bool read_byte(unsigned char& c) {
    for (;;) {
        // Waiting in short steps also sees a signal that another thread (the sound's) received.
        struct pollfd p = {0, POLLIN, 0};
        if (key_signal) return false;
        int ready = poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        ssize_t n = read(0, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR && !key_signal) continue;
        return false;
    }
}

// Whether more input arrives within a few milliseconds: the rest of an escape sequence comes at
// once, while a lone Escape key stands alone.
bool more_input() {
    struct pollfd p = {0, POLLIN, 0};
    return poll(&p, 1, 50) == 1;
}

// The bytes of one key press: a whole UTF-8 character, or "" for a key that sends an escape
// sequence (arrows, function keys), which is consumed whole.
std::string read_terminal_key() {
    unsigned char c;
    if (!read_byte(c)) return "";
    std::string key(1, static_cast<char>(c));
    if (c == 0x1b) {
        if (!more_input() || !read_byte(c)) return key;
        if (c == '[') {  // parameters and intermediates up to the final byte
            while (more_input() && read_byte(c) && !(c >= 0x40 && c <= 0x7e)) {
            }
        } else if (c == 'O' && more_input()) {
            read_byte(c);
        }
        return "";
    }
    return read_utf8_char(key[0], [](char& next) {
        unsigned char b;
        if (!more_input() || !read_byte(b)) return false;
        next = static_cast<char>(b);
        return true;
    });
}

}  // namespace

namespace platform {

bool windows() {
    return false;
}

std::string system_name() {
    return system_info().sysname;
}

std::string system_release() {
    return system_info().release;
}

std::string locale_name() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        std::string value = env(name);
        if (!value.empty()) return value;
    }
    return "";
}

bool environment(const char* name, std::string& value) {
    const char* found = std::getenv(name);
    if (!found) return false;
    value = found;
    return true;
}

std::string login_name() {
    for (const char* name : {"LOGNAME", "USER", "LNAME", "USERNAME"}) {
        std::string value = env(name);
        if (!value.empty()) return value;
    }
    struct passwd* pw = getpwuid(getuid());
    return pw && pw->pw_name ? pw->pw_name : "";
}

std::vector<std::string> arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

std::string executable_dir() {
    std::string path;
#if defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buf(size + 1);
    if (_NSGetExecutablePath(buf.data(), &size) != 0) return "";
    char* real = realpath(buf.data(), nullptr);
    if (!real) return "";
    path = real;
    std::free(real);
#else
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return "";
    path.assign(buf.data(), static_cast<std::size_t>(n));
#endif
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
}

std::string quote_word(std::string_view word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string_view program_prefix() {
    return "./";
}
std::string_view clear_command() {
    return "clear";
}
std::string_view line_break() {
    return "\n";
}
bool is_absolute(std::string_view path) {
    return !path.empty() && path[0] == '/';
}

bool stdin_is_terminal() {
    return isatty(0) == 1;
}

void console_setup() {}

bool write_output(int fd, std::string_view bytes) {
    if (fd == 2) std::fflush(stderr);  // what a library left in stdio's buffer comes first
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string read_key() {
    struct termios saved;
    if (tcgetattr(0, &saved) != 0) {
        flush_shell_output();
        return read_terminal_key();
    }
    // Signals that would end the shell are held off until the terminal is itself again.
    key_signal = 0;
    const int signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
    struct sigaction old[4];
    for (int k = 0; k < 4; ++k) {
        sigaction(signals[k], nullptr, &old[k]);
        if (old[k].sa_handler == SIG_IGN) continue;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_key_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(signals[k], &sa, nullptr);
    }
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    bool changed = tcsetattr(0, TCSANOW, &raw) == 0;
    // The message shows only once the terminal is ready for the key.
    flush_shell_output();
    std::string key = read_terminal_key();
    if (changed) tcsetattr(0, TCSANOW, &saved);
    for (int k = 0; k < 4; ++k) sigaction(signals[k], &old[k], nullptr);
    if (key_signal) raise(key_signal);
    return key;
}

bool read_byte(char& c) {
    for (;;) {
        if (!wait_for_input()) return false;  // also an interrupt that came just before
        ssize_t n = read(0, &c, 1);
        if (n == 1) return true;
        if (n == 0 || errno != EINTR || interrupt_flag) return false;
    }
}

read_status read_line(std::string& line) {
    line.clear();
    // A file is read in blocks and its offset put back after the line; a pipe or terminal a byte
    // at a time. Either way a child started by this line finds the rest of the input unread.
    bool seekable = lseek(0, 0, SEEK_CUR) != -1;
    char buf[4096];
    bool dropped = false;  // the line outgrew its cap
    if (!wait_for_input()) return read_status::interrupted;
    for (;;) {
        ssize_t n = read(0, buf, seekable ? sizeof buf : 1);
        if (n < 0) {
            if (errno != EINTR && errno != EAGAIN)
                return read_status::closed;  // EIO: terminal gone
            if (!wait_for_input()) return read_status::interrupted;
            continue;
        }
        if (n == 0) {
            if (dropped) return read_status::too_long;
            if (!line.empty()) return read_status::line;  // a last line without its line break
            // Ctrl+D at a terminal; a terminal that hung up is no terminal any more.
            return isatty(0) ? read_status::end_of_input : read_status::closed;
        }
        auto* end = static_cast<char*>(std::memchr(buf, '\n', static_cast<std::size_t>(n)));
        if (!end) {
            add_input(line, {buf, static_cast<std::size_t>(n)}, dropped);
            if (interrupt_flag) return read_status::interrupted;  // before a read that may block
            continue;
        }
        add_input(line, {buf, static_cast<std::size_t>(end - buf)}, dropped);
        if (seekable) lseek(0, (end + 1) - (buf + n), SEEK_CUR);
        if (dropped) return read_status::too_long;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return read_status::line;
    }
}

void catch_interrupts(bool on) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on ? on_interrupt : SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocking read returns with EINTR
    sigaction(SIGINT, &sa, nullptr);
}

bool interrupted() {
    return interrupt_flag != 0;
}
void clear_interrupt() {
    interrupt_flag = 0;
}

bool terminal_takes_marks() {
    const char* term = std::getenv("TERM");
    return !(term && std::string_view(term).starts_with("linux"));
}

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

int exit_code(int status) {
    if (status == -1) return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

bool ended_by_interrupt(int status) {
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
}

void interrupt_shell() {
    raise(SIGINT);  // the shell's catcher sets its flag; without one the process ends
}

void hold_interrupts(bool on) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(on ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

bool start_thread(std::function<void()> job) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    bool started = true;
    try {
        std::thread(std::move(job)).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started;
}

std::vector<std::string> environment_names() {
    std::vector<std::string> names;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        names.emplace_back(entry.substr(0, entry.find('=')));
    }
    return names;
}

int mute_stderr() {
    std::fflush(stderr);
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
    return saved;
}

void restore_stderr(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
}

void* open_library(const std::string& name, std::string& err) {
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        err = reason ? reason : name + ": cannot be loaded";
    }
    return library;
}

void* library_symbol(void* library, const char* name) {
    return dlsym(library, name);
}

#if defined(__APPLE__)
std::string sdl_library() {
    return "libSDL2-2.0.0.dylib";
}
std::string sndfile_library() {
    return "libsndfile.1.dylib";
}
std::string mpg123_library() {
    return "libmpg123.0.dylib";
}
#else
std::string sdl_library() {
    return "libSDL2-2.0.so.0";
}
std::string sndfile_library() {
    return "libsndfile.so.1";
}
std::string mpg123_library() {
    return "libmpg123.so.0";
}
#endif

}  // namespace platform
