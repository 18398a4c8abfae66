// The user's own folder on POSIX systems: where it is, and whether it may be used. As ssh does
// with ~/.ssh, everything that leads to a file run as this user must be changeable by this user
// (or root) alone: the file, each folder above it up to the home folder, and whatever a link on
// the way leads to.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.hpp"

namespace {

// A group that no account but this user's has, listed or as its primary group: its write bit
// lets no one else in. A group whose members cannot be known is taken as shared.
bool private_group(gid_t gid, uid_t me) {
    const struct passwd* pw = getpwuid(me);
    if (!pw || pw->pw_gid != gid) return false;
    std::string name = pw->pw_name;
    const struct group* gr = getgrgid(gid);
    if (!gr) return false;
    for (char** member = gr->gr_mem; *member; ++member)
        if (name != *member) return false;
    bool alone = true;
    setpwent();
    while (const struct passwd* other = getpwent())
        if (other->pw_gid == gid && other->pw_uid != me) {
            alone = false;
            break;
        }
    endpwent();
    return alone;
}

// Whether another user could change what `st` describes: it belongs to someone else (root
// aside, who could change it anyway), or everyone, or a group shared with others, may write. A
// folder with the sticky bit (`sticky_ok`, for those above the user's folder) lets no one
// replace what another put in it, so its write bits count for nothing.
bool writable_by_others(const struct stat& st, bool sticky_ok) {
    uid_t me = geteuid();
    if (st.st_uid != me && st.st_uid != 0) return true;
    if (sticky_ok && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) return false;
    if (st.st_mode & S_IWOTH) return true;
    return (st.st_mode & S_IWGRP) && !private_group(st.st_gid, me);
}

std::string parent_of(const std::string& path) {
    std::size_t slash = path.find_last_not_of('/');
    slash = slash == std::string::npos ? 0 : path.rfind('/', slash);
    if (slash == std::string::npos) return ".";
    std::size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

// Looks at `path` itself (stat, or lstat for a link) and says in `at` and `fault` why it may
// not be used; true when it may.
bool sound(const std::string& path, const struct stat& st, bool sticky_ok, std::string& at,
           std::string& fault) {
    if (!writable_by_others(st, sticky_ok)) return true;
    at = path;
    fault = platform::loose;
    return false;
}

// The canonical `path` and every folder above it up to "/": what a link leads to.
bool sound_target(const std::string& path, bool sticky_ok, std::string& at, std::string& fault) {
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) {
        at = path;
        fault = std::strerror(errno);
        return false;
    }
    for (std::string p = buf;; p = parent_of(p)) {
        struct stat st;
        if (stat(p.c_str(), &st) != 0) {
            at = p;
            fault = std::strerror(errno);
            return false;
        }
        if (!sound(p, st, sticky_ok, at, fault)) return false;
        if (p == "/") return true;
        sticky_ok = true;
    }
}

// `path` and each folder above it up to `top`: strict up to the user's folder `own`, sticky
// folders excepted above it; a link on the way is followed and what it leads to looked at too.
bool sound_chain(const std::string& path, const std::string& own, const std::string& top,
                 std::string& at, std::string& fault) {
    bool sticky_ok = false;
    for (std::string p = path;; p = parent_of(p)) {
        struct stat st;
        bool last = p == top || p == "/" || p == ".";
        // The top is taken as it is found, through a link if it is one (/home may be).
        if ((last ? stat(p.c_str(), &st) : lstat(p.c_str(), &st)) != 0) {
            at = p;
            fault = std::strerror(errno);
            return false;
        }
        // A link's own mode means nothing; its owner could point it elsewhere.
        if (S_ISLNK(st.st_mode)) {
            if (st.st_uid != geteuid() && st.st_uid != 0) {
                at = p;
                fault = platform::loose;
                return false;
            }
            if (!sound_target(p, sticky_ok, at, fault)) return false;
        } else if (!sound(p, st, sticky_ok, at, fault)) {
            return false;
        }
        if (last) return true;
        if (p == own) sticky_ok = true;
    }
}

}  // namespace

namespace platform {

std::string user_dir(std::string& top) {
    // Only absolute folders count, as the XDG base directories are defined.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Strings built apart and moved in: g++ 12 at -O2 takes an assignment from a char pointer
    // here for an overlapping copy (-Wrestrict).
    std::string found;
    if (config && config[0] == '/') {
        found = "/";
        top = std::move(found);
        return std::string(config) + "/duet";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        found = std::string(home);
        while (found.size() > 1 && found.back() == '/') found.pop_back();
        top = std::move(found);
        return std::string(home) + "/.config/duet";
    }
    return "";
}

bool look_at_own(const std::string& path, bool folder, const own_place& place, std::string& at,
                 std::string& fault) {
    fault.clear();
    at = path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        fault = std::strerror(errno);
    } else if (folder != S_ISDIR(st.st_mode) || (!folder && !S_ISREG(st.st_mode))) {
        fault = folder ? not_folder : not_regular;
    } else if (!sound_chain(path, place.dir, place.top, at, fault)) {
        return true;
    } else if (folder && access(path.c_str(), R_OK | X_OK) != 0) {
        fault = std::strerror(errno);
    }
    return true;
}

}  // namespace platform
