// The platform layer for Linux, macOS and other POSIX systems.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "output.hpp"
#include "platform.hpp"

namespace {

// The one flag a signal handler may set.
volatile std::sig_atomic_t interrupt_flag = 0;

// Setting the flag is all it does, since little else is allowed inside a signal handler; the flag
// stays set until clear_interrupt.
void on_interrupt(int) {
    interrupt_flag = 1;
}

// An unset variable and an empty one both give "", so the loops below pass over either.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The system's name and release, asked once.
const struct utsname& system_info() {
    // If uname fails the struct is zeroed, so both name and release read as empty strings.
    static struct utsname u = [] {
        struct utsname info {};
        if (uname(&info) != 0) info = {};
        return info;
    }();
    return u;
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

// The order is the one POSIX gives: LC_ALL overrides LC_CTYPE, which overrides LANG. With LC_ALL
// empty and only LANG=C set, the result is "C".
std::string locale_name() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        std::string value = env(name);
        if (!value.empty()) return value;
    }
    return "";
}

std::string login_name() {
    for (const char* name : {"LOGNAME", "USER", "LNAME", "USERNAME"}) {
        std::string value = env(name);
        if (!value.empty()) return value;
    }
    // The password database is asked only when no variable names the user; a user id without an
    // entry gives "".
    struct passwd* pw = getpwuid(getuid());
    return pw && pw->pw_name ? pw->pw_name : "";
}

std::string executable_dir() {
    std::string path;
#if defined(__APPLE__)
    uint32_t size = 0;
    // With a size of 0 this call fails but stores the size it needs, which the second call then
    // uses.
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
    // readlink neither ends the text with a NUL nor reports a cut one, so a completely filled
    // buffer is taken as cut and refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return "";
    path.assign(buf.data(), static_cast<std::size_t>(n));
#endif
    auto slash = path.rfind('/');
    // "/usr/bin/duet" gives "/usr/bin"; "/duet" has its slash at 0 and gives "/", not an empty
    // string.
    return slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool read_file(const std::string& path, std::string& text, std::string& err) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = std::strerror(errno);
        return false;
    }
    text.clear();
    struct stat st;
    // Opening a folder for reading succeeds, so it has to be turned away here with its own error.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        err = std::strerror(EISDIR);
        return false;
    }
    if (st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // The reason is taken before close, which may change errno; text keeps what was read
            // so far.
            err = std::strerror(errno);
            close(fd);
            return false;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

// Writes a temporary file next to the target and renames it over, so a reader finds either the old
// text or the new, never half of one. Being in the same folder keeps the rename within one file
// system, and the process id keeps two processes from sharing a temporary file.
bool replace_file(const std::string& path, std::string_view text, std::string& err) {
    std::string temp = path + ".tmp" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        err = std::strerror(errno);
        return false;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // EINVAL means the file does not support syncing, which is no reason to give up the write.
    if (ok && fsync(fd) != 0 && errno != EINVAL) ok = false;
    if (close(fd) != 0) ok = false;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        err = std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool current_dir(std::string& dir) {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        // ERANGE means the buffer is too small, so it doubles, 4096 to 8192 and on; any other
        // error leaves dir as it was.
        if (errno != ERANGE) return false;
        buf.resize(buf.size() * 2);
    }
    dir = buf.data();
    return true;
}

bool change_dir(const std::string& path) {
    return chdir(path.c_str()) == 0;
}

std::string root_dir() {
    return "/";
}

// Buffered output goes out first, or the command's own would appear ahead of it. The result is the
// raw wait status, not the exit code: exit 2 comes back as 512.
int run_system(const std::string& command) {
    flush_output();
    std::fflush(stderr);
    return std::system(command.c_str());
}

std::string quote_word(std::string_view word) {
    std::string out = "'";
    for (char c : word) {
        // Nothing can be escaped within single quotes, so a quote closes them, adds an escaped one
        // and reopens: it's becomes 'it'\''s'.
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
bool stdout_is_terminal() {
    return isatty(1) == 1;
}

void console_setup() {}

// Gives one byte, not one character, so a multibyte UTF-8 character takes several calls. End of
// input, an error and an interrupt all give "".
std::string read_key() {
    flush_output();
    char c;
    ssize_t n;
    // A signal other than a caught SIGINT leaves the flag clear, and the read starts again.
    do n = read(0, &c, 1);
    while (n < 0 && errno == EINTR && !interrupt_flag);
    return n == 1 ? std::string(1, c) : std::string();
}

// Turning it off restores the default action, which ends the process, rather than an earlier
// handler; the flag is left as it is.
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

void exit_now(int status) {
    flush_output();
    // _Exit runs no destructors or atexit handlers, so the output has to be flushed before it.
    std::_Exit(status);
}

}  // namespace platform
