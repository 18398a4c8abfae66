// The POSIX platform layer's files and folders: reading, replacing, listing, the working folder,
// and the files every shell of the user shares (the history) under an advisory lock (flock).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "text/input_text.hpp"

namespace {

// The file at the end of a chain of symbolic links, which need not exist yet; the path itself
// when it is no link. An installation whose config.json is a link into /etc gets the file there
// replaced and keeps its link. Only links of this user or of the system are followed: a link
// that someone else planted in a folder they share must not lead the system administrator's write
// to a file of theirs choosing. False with the reason in `err`.
bool link_target(std::string& path, std::string& err) {
    std::vector<char> buf(4096);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (st.st_uid != 0 && st.st_uid != geteuid()) {
            err = platform::not_owned;
            return false;
        }
        ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return true;
        std::string to(buf.data(), static_cast<std::size_t>(n));
        auto slash = path.rfind('/');
        path =
            to.front() == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    err = std::strerror(ELOOP);
    return false;
}

// Why an open file is not to be used as one: a folder, or no regular file (a FIFO or a device,
// which could hold the shell or never end); nullptr when it is one. `st` gets its status.
const char* refusal(int fd, struct stat& st) {
    if (fstat(fd, &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return platform::not_regular;
    return nullptr;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// What the new file gets from the one it replaces: its mode and group, and its owner where the
// system administrator writes a user's file. A new file gets `mode`.
bool take_over(int fd, const std::string& path, mode_t mode) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return fchmod(fd, mode) == 0;
    uid_t owner = geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1);
    if (fchown(fd, owner, st.st_gid) != 0 && geteuid() == 0) return false;
    return fchmod(fd, mode == 0600 ? 0600 : st.st_mode & 0777) == 0;
}

// How long a step waits for another shell's lock before it goes on without it: a shell holds it
// for one write, or for the rewrite of a few MiB.
constexpr long lock_wait_ms = 2000;

bool owned(const struct stat& st) {
    return st.st_uid == geteuid();
}

// Opens the folder `dir`, making what is missing of it when asked (each new folder its owner's
// alone), without following a link below the home folder: a link there may be another user's,
// who could point it at a folder of theirs or of the system's, and the administrator with that
// user's HOME would then write to it or change its mode. Each folder on the way must belong to
// this user or to the system, and `dir` itself to this user; it is made its owner's alone.
// Returns its descriptor, or -1 with the reason in `err`, which stays empty when it is missing
// and not to be made.
int open_own_folder(const std::string& dir, bool make, std::string& err) {
    const char* home = std::getenv("HOME");
    std::string base = "/";
    if (home && home[0] == '/') {
        std::string h = home;
        while (h.size() > 1 && h.back() == '/') h.pop_back();
        if (dir.size() > h.size() && dir.compare(0, h.size(), h) == 0 && dir[h.size()] == '/')
            base = h;
    }
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    auto fail = [&](const char* why) {
        if (why) err = why;
        if (fd >= 0) close(fd);
        return -1;
    };
    if (fd < 0) return fail(errno == ENOENT ? nullptr : std::strerror(errno));
    std::size_t at = base == "/" ? 0 : base.size();
    while (at < dir.size()) {
        std::size_t end = dir.find('/', at);
        if (end == std::string::npos) end = dir.size();
        std::string name = dir.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
        if (st.st_uid != 0 && !owned(st)) return fail(platform::not_owned);
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = openat(fd, name.c_str(), flags);
        if (next < 0 && errno == ENOENT && make &&
            (mkdirat(fd, name.c_str(), 0700) == 0 || errno == EEXIST))
            next = openat(fd, name.c_str(), flags);
        if (next < 0) {
            int why = errno;
            if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return fail(platform::not_followed);
            return fail(why == ENOENT && !make ? nullptr : std::strerror(why));
        }
        close(fd);
        fd = next;
    }
    if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (!owned(st)) return fail(platform::not_owned);
    if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) return fail(std::strerror(errno));
    return fd;
}

// Takes the lock, waiting in short steps. A file system without locks gets none and goes on as
// the only shell would.
bool take_lock(int fd, bool write) {
    const int op = (write ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (long waited = 0;; waited += 5) {
        if (flock(fd, op) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return true;
        if (waited >= lock_wait_ms) return false;
        struct timespec step = {0, 5 * 1000000L};
        nanosleep(&step, nullptr);
    }
}

}  // namespace

namespace platform {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int open_regular(const std::string& path, std::string& err, long long* size) {
    // Opening a FIFO for reading would wait for a writer: the open must not block, and only a
    // regular file is kept, so neither a FIFO nor a device such as /dev/zero can hold the shell.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        err = std::strerror(errno);
        return -1;
    }
    struct stat st;
    const char* refused = refusal(fd, st);
    if (!refused && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        refused = std::strerror(errno);
    if (refused) {
        err = refused;
        close(fd);
        return -1;
    }
    if (size) *size = st.st_size;
    return fd;
}

void close_file(int fd) {
    if (fd >= 0) close(fd);
}

bool read_file(const std::string& path, std::string& text, std::string& err) {
    long long size = 0;
    int fd = open_regular(path, err, &size);
    if (fd < 0) return false;
    text.clear();
    if (static_cast<std::uintmax_t>(size) > max_text) {
        err = too_large;
        close(fd);
        return false;
    }
    text.reserve(static_cast<std::size_t>(size));
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            err = std::strerror(errno);
            close(fd);
            return false;
        }
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > max_text) {  // it grew while being read
            err = too_large;
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

bool replace_file(const std::string& link, std::string_view text, std::string& err,
                  bool private_file) {
    std::string path = link;
    if (!link_target(path, err)) return false;
    std::size_t slash = path.rfind('/');
    // mkostemp creates the file new (O_EXCL, so no link planted at its name is followed) under a
    // name no one can guess, beside the file, so the rename stays on one file system.
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                       "." + path.substr(slash + 1) + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        err = std::strerror(errno);
        return false;
    }
    bool ok = take_over(fd, path, private_file ? 0600 : 0644) && write_all(fd, text) &&
              (fsync(fd) == 0 || errno == EINVAL);
    if (!ok) err = std::strerror(errno);
    if (close(fd) != 0 && ok) {
        ok = false;
        err = std::strerror(errno);
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = std::strerror(errno);
    }
    if (!ok) unlink(temp.c_str());
    return ok;
}

bool write_temporary(std::string_view text, std::string_view suffix, std::string& path,
                     std::string& err) {
    const char* folder = std::getenv("TMPDIR");
    path = folder && folder[0] == '/' ? folder : "/tmp";
    std::string name = path + "/duet-line-XXXXXX" + std::string(suffix);
    // mkstemps makes the file new (O_EXCL) with the mode 0600 under a name no one can guess.
    int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        err = std::strerror(errno);
        return false;
    }
    bool ok = write_all(fd, text);
    if (!ok) err = std::strerror(errno);
    if (close(fd) != 0 && ok) {
        ok = false;
        err = std::strerror(errno);
    }
    if (!ok) {
        unlink(name.c_str());
        return false;
    }
    path = std::move(name);
    return true;
}

bool remove_file(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

bool current_dir(std::string& dir) {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return false;
        buf.resize(buf.size() * 2);
    }
    dir = buf.data();
    return true;
}

bool change_dir(const std::string& path, std::string& err) {
    if (chdir(path.c_str()) == 0) return true;
    err = std::strerror(errno);
    return false;
}

std::string root_dir() {
    return "/";
}

bool list_dir(const std::string& path, bool kinds, const entry_fn& each, std::string& err) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        err = std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        const struct dirent* e = readdir(dir);
        if (!e) {
            ok = errno == 0;
            if (!ok) err = std::strerror(errno);
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        bool folder = false;
        if (kinds) {
            folder = e->d_type == DT_DIR;
            struct stat st;
            // Some file systems leave the type to a separate look-up.
            if (e->d_type == DT_UNKNOWN && fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                folder = S_ISDIR(st.st_mode);
        }
        if (!each(name, folder)) break;
    }
    closedir(dir);
    return ok;
}

void shared_file::close_handle() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    if (folder_ >= 0) close(static_cast<int>(folder_));
    handle_ = folder_ = -1;
    locked_ = false;
}

bool shared_file::open(const std::string& path, bool write, std::string& err) {
    close_handle();
    err.clear();
    path_ = path;
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        err = std::strerror(EINVAL);
        return false;
    }
    name_ = path.substr(slash + 1);
    int dir = open_own_folder(slash == 0 ? "/" : path.substr(0, slash), write, err);
    if (dir < 0) return false;
    folder_ = dir;
    // O_NONBLOCK: a FIFO at the path must not hold the shell until someone opens its other end;
    // O_NOFOLLOW: a link in its place is not the file.
    const int flags = (write ? O_RDWR | O_APPEND | O_CREAT : O_RDONLY) | O_NONBLOCK | O_NOCTTY |
                      O_CLOEXEC | O_NOFOLLOW;
    struct stat st;
    for (int tries = 0; tries < 10; ++tries) {
        int fd = ::openat(dir, name_.c_str(), flags, 0600);
        if (fd < 0) {
            if (errno == ENXIO)  // a FIFO that no one reads
                err = not_regular;
            else if (errno == ELOOP)
                err = not_followed;
            else if (errno != ENOENT || write)
                err = std::strerror(errno);
            close_handle();
            return false;
        }
        handle_ = fd;
        const char* refused = refusal(fd, st);
        if (!refused && !owned(st)) refused = not_owned;
        if (refused) {
            err = refused;
            close_handle();
            return false;
        }
        if ((st.st_mode & 077) != 0) fchmod(fd, 0600);
        locked_ = take_lock(fd, write);
        // A shell that rewrote the file meanwhile has put a new one in its place, and the lock
        // that counts is that one's.
        struct stat now;
        if (!locked_ || (fstatat(dir, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                         now.st_dev == st.st_dev && now.st_ino == st.st_ino))
            return true;
        close(fd);
        handle_ = -1;
    }
    close_handle();
    err = std::strerror(EAGAIN);
    return false;
}

std::uint64_t shared_file::id() const {
    struct stat st;
    if (handle_ < 0 || fstat(static_cast<int>(handle_), &st) != 0) return 0;
    return (static_cast<std::uint64_t>(st.st_dev) << 40) ^ static_cast<std::uint64_t>(st.st_ino);
}

long long shared_file::size() const {
    struct stat st;
    if (handle_ < 0 || fstat(static_cast<int>(handle_), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

bool shared_file::read(std::size_t offset, char* into, std::size_t most, std::size_t& got,
                       std::string& err) {
    got = 0;
    while (got < most) {
        ssize_t n = pread(static_cast<int>(handle_), into + got, most - got,
                          static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool shared_file::append(std::string_view text, std::string& err) {
    const int fd = static_cast<int>(handle_);
    long long before = size();
    std::size_t written = 0;
    int why = ENOSPC;  // a write that takes nothing and says nothing: no room left
    while (written < text.size()) {
        ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = errno;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    if (written == text.size()) return true;
    err = std::strerror(why);
    // The part that was written is taken back, unless another shell (one that found the lock
    // taken for long) may have written after it.
    bool take_back = written > 0 && before >= 0 &&
                     (locked_ || size() == before + static_cast<long long>(written));
    if (take_back && ftruncate(fd, static_cast<off_t>(before)) != 0) err = std::strerror(errno);
    return false;
}

bool shared_file::rewrite(std::string_view text, std::string& err) {
    // A new file beside the old one, in the folder already opened, under a name created new
    // (O_EXCL with O_NOFOLLOW: nothing planted at it is followed or overwritten), then renamed
    // over it.
    const int dir = static_cast<int>(folder_);
    std::string temp;
    int fd = -1;
    for (unsigned tries = 0; fd < 0 && tries < 100; ++tries) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        temp = "." + name_ + "." + std::to_string(getpid()) + "." +
               std::to_string(static_cast<unsigned long>(now.tv_nsec) + tries);
        fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        err = std::strerror(errno);
        return false;
    }
    bool ok = fchmod(fd, 0600) == 0 && write_all(fd, text) && (fsync(fd) == 0 || errno == EINVAL);
    if (!ok) err = std::strerror(errno);
    if (close(fd) != 0 && ok) {
        ok = false;
        err = std::strerror(errno);
    }
    if (ok && renameat(dir, temp.c_str(), dir, name_.c_str()) != 0) {
        ok = false;
        err = std::strerror(errno);
    }
    if (!ok) {
        unlinkat(dir, temp.c_str(), 0);
        return false;
    }
    // The step goes on with the new file; the old one's lock ends with it.
    close(static_cast<int>(handle_));
    handle_ = openat(dir, name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    return true;
}

std::string history_path() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/duet/history";
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.local/state/duet/history";
    return "";
}

}  // namespace platform
