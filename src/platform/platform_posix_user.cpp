// The user's own folder on POSIX systems: where it is, and whether it may be used.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.hpp"

namespace {

// A group that holds this user alone and is named after them, as many systems give each user:
// its write bit lets no one else in.
bool private_group(gid_t gid, uid_t me) {
    const struct passwd* pw = getpwuid(me);
    if (!pw || pw->pw_gid != gid) return false;
    std::string name = pw->pw_name;
    const struct group* gr = getgrgid(gid);
    if (!gr || name != gr->gr_name) return false;
    char** members = gr->gr_mem;
    return !members[0] || (name == members[0] && !members[1]);
}

// Whether another user could change what `st` describes: it belongs to someone else (root
// aside, who could change it anyway), or everyone, or a group shared with others, may write.
bool writable_by_others(const struct stat& st) {
    uid_t me = geteuid();
    if (st.st_uid != me && st.st_uid != 0) return true;
    if (st.st_mode & S_IWOTH) return true;
    return (st.st_mode & S_IWGRP) && !private_group(st.st_gid, me);
}

}  // namespace

namespace platform {

std::string user_dir() {
    // Only absolute folders count, as the XDG base directories are defined.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/duet";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/duet";
    return "";
}

bool look_at_own(const std::string& path, bool folder, std::string& fault) {
    fault.clear();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        fault = std::strerror(errno);
    } else if (folder != S_ISDIR(st.st_mode) || (!folder && !S_ISREG(st.st_mode))) {
        fault = folder ? not_folder : not_regular;
    } else if (writable_by_others(st)) {
        fault = loose;
    } else if (folder && access(path.c_str(), R_OK | X_OK) != 0) {
        fault = std::strerror(errno);
    }
    return true;
}

}  // namespace platform
