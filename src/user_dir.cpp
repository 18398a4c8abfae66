// The user's own folder: where their prompt, start-up script and plug-ins are found.
#include "user_dir.hpp"

#include <algorithm>
#include <vector>

#include "completion.hpp"
#include "output.hpp"
#include "platform/platform.hpp"
#include "resolution.hpp"
#include "script.hpp"
#include "text_file.hpp"
#include "text_rules.hpp"

namespace {

// Whether `path` in the user's folder is there and may be used; a path that is there but may
// not (or a folder above it, or what a link leads to) gets its line, unless it is not to `say`.
// Asked at every use, so a folder that others could change since start-up is not used either.
bool usable(const shell_state& s, const std::string& path, bool folder, bool say = true) {
    std::string at, fault;
    if (!platform::look_at_own(path, folder, {s.user_dir, s.user_top}, at, fault)) return false;
    if (fault.empty()) return true;
    if (say) print_fault(fault_line(at, fault));
    return false;
}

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
    if (!usable(s, dir, true)) {
        s.user_dir.clear();
        return;
    }
    if (usable(s, dir + "/cmd", true)) s.user_cmd = dir + "/cmd";
}

bool user_plugin_usable(const shell_state& s, const std::string& path, bool say) {
    return usable(s, path, false, say);
}

bool read_prompt_template(const shell_state& s, std::string& text, std::string& err) {
    if (!s.user_dir.empty()) {
        std::string own = s.user_dir + "/zsh.rc";
        if (usable(s, own, false)) {
            if (read_text(own, text, err)) return true;
            print_fault(err);
        }
    }
    return read_text(s.prompt_load, text, err);
}

void run_user_startup(shell_state& s) {
    if (s.user_dir.empty()) return;
    std::string path = s.user_dir + "/bashrc.sh";
    if (!usable(s, path, false)) return;
    std::string text, err;
    if (read_text(path, text, err))
        run_startup_script(s, std::move(text));
    else
        print_fault(err);
}

void print_user_plugins(const shell_state& s) {
    if (s.user_cmd.empty()) return;
    std::vector<std::string> names;
    add_plugin_names(s, s.user_cmd, "", names);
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
