// The POSIX platform layer's files and folders: reading, replacing, listing, the working folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "text/input_text.hpp"

namespace {

// The file at the end of a chain of symbolic links, which need not exist yet; the path itself
// when it is no link, "" for a chain that never ends. An installation whose config.json is a
// link into /etc gets the file there replaced and keeps its link.
std::string link_target(std::string path) {
    std::vector<char> buf(4096);
    for (int hops = 0; hops < 40; ++hops) {
        ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return path;
        std::string to(buf.data(), static_cast<std::size_t>(n));
        auto slash = path.rfind('/');
        path =
            to.front() == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    return "";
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
    const char* refused = nullptr;
    if (fstat(fd, &st) != 0)
        refused = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        refused = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        refused = not_regular;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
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
    std::string path = link_target(link);
    if (path.empty()) {
        err = std::strerror(ELOOP);
        return false;
    }
    std::string temp = path + ".tmp" + std::to_string(getpid());
    int fd =
        open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, private_file ? 0600 : 0644);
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

}  // namespace platform
