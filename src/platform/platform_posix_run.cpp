// The platform's system command interpreter on POSIX systems: /bin/sh, or a plain command started
// directly exactly as /bin/sh (dash) would start it, without the shell in between.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plain_command.hpp"
#include "platform/platform.hpp"
#include "platform/platform_posix_start.hpp"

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
    return platform::start_program(program, argv.data(), envp.data(), status);
}

}  // namespace

namespace platform {

int run_system(const std::string& command) {
    flush_shell_output();
    std::fflush(stderr);
    int status;
    if (start_plain_command(command, status)) return status;
    return start_shell(command);
}

}  // namespace platform
