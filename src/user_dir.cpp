// The user's own folder: where their prompt, start-up script and plug-ins are found.
#include "user_dir.hpp"

#include <algorithm>
#include <vector>

#include "output.hpp"
#include "platform/platform.hpp"
#include "resolution.hpp"
#include "text_file.hpp"
#include "text_rules.hpp"

namespace {

// A name as shown: escaped at a terminal, so that it cannot act on it.
std::string shown(std::string_view name) {
    return platform::stdout_is_terminal() ? escape_controls(name) : std::string(name);
}

}  // namespace

void find_user_dir(shell_state& s) {
    std::string top;
    std::string dir = platform::user_dir(top);
    if (dir.empty()) return;
    s.user_dir = dir;
    s.user_top = top;
    if (!user_path_usable(s, dir, true)) {
        s.user_dir.clear();
        return;
    }
    if (user_path_usable(s, dir + "/cmd", true)) s.user_cmd = dir + "/cmd";
}

bool read_prompt_template(const shell_state& s, std::string& text, std::string& err) {
    if (!s.user_dir.empty()) {
        std::string own = s.user_dir + "/zsh.rc";
        if (user_path_usable(s, own, false)) {
            if (read_text(own, text, err)) return true;
            print_fault(err);
        }
    }
    return read_text(s.prompt_load, text, err);
}

bool read_user_startup(const shell_state& s, std::string& text) {
    if (s.user_dir.empty()) return false;
    std::string path = s.user_dir + "/bashrc.sh", err;
    if (!user_path_usable(s, path, false)) return false;
    if (read_text(path, text, err)) return true;
    print_fault(err);
    return false;
}

void print_user_plugins(const shell_state& s) {
    if (s.user_cmd.empty()) return;
    std::vector<std::string> names = plugin_names(s, s.user_cmd);
    // Those that a built-in word or the installation's plug-in of the same name takes never run.
    auto hidden = [&s](const std::string& name) {
        command_kind kind = resolve_command(s, make_segment(name));
        return kind != command_kind::user_plugin && kind != command_kind::user_python;
    };
    names.erase(std::remove_if(names.begin(), names.end(), hidden), names.end());
    if (names.empty()) return;
    std::sort(names.begin(), names.end());
    print_line(shown(s.user_cmd) + ":");
    for (const std::string& name : names) print_line("  " + shown(name));
}
