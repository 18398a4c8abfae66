// A folder on a hung network mount, as tests and benchmarks need one: loaded into the shell with
// LD_PRELOAD, it makes opening the folder named by DUET_SLOW_FOLDER as a folder wait, until the
// file named by DUET_SLOW_RELEASE exists, or for DUET_SLOW_MS milliseconds. Looking up a single
// path in it stays quick, as it does on such mounts while the folder's listing is cached.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool slow(const char* path) {
    const char* folder = std::getenv("DUET_SLOW_FOLDER");
    if (!folder || !path) return false;
    std::size_t n = std::strlen(folder);
    return std::strncmp(path, folder, n) == 0 &&
           (path[n] == 0 || (path[n] == '/' && path[n + 1] == 0));
}

void wait_as_the_mount_does() {
    if (const char* release = std::getenv("DUET_SLOW_RELEASE")) {
        while (access(release, F_OK) != 0) usleep(10000);
    } else if (const char* ms = std::getenv("DUET_SLOW_MS")) {
        usleep(static_cast<useconds_t>(std::atol(ms)) * 1000);
    }
}

}  // namespace

extern "C" DIR* opendir(const char* name) {
    static auto real = reinterpret_cast<DIR* (*)(const char*)>(dlsym(RTLD_NEXT, "opendir"));
    if (slow(name)) wait_as_the_mount_does();
    return real(name);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    static auto real =
        reinterpret_cast<int (*)(int, const char*, int, ...)>(dlsym(RTLD_NEXT, "openat"));
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if ((flags & O_DIRECTORY) && slow(path)) wait_as_the_mount_does();
    return real(dir, path, flags, mode);
}
