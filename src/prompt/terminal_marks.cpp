// The marks of prompts, commands and the folder, for terminals that follow them.
#include "prompt/terminal_marks.hpp"

#include "platform/platform.hpp"

namespace {

constexpr std::string_view osc = "\x1b]", bel = "\a";

std::string semantic(std::string_view what) {
    return std::string(osc) + "133;" + std::string(what) + std::string(bel);
}

// Where the shell is: a file URL (OSC 7) or, on Windows, the folder as Windows Terminal takes it
// (OSC 9;9, ended by ESC backslash).
std::string folder_mark() {
    std::string dir;
    if (!platform::current_dir(dir)) return "";
    if (platform::windows()) return std::string(osc) + "9;9;" + dir + "\x1b\\";
    return std::string(osc) + "7;" + file_url(platform::host_name(), dir) + std::string(bel);
}

}  // namespace

std::string file_url(std::string_view host, std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    auto add = [&url](std::string_view text, bool slash) {
        for (char c : text) {
            auto b = static_cast<unsigned char>(c);
            bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                         (b >= '0' && b <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                         (slash && c == '/');
            if (plain) {
                url += c;
            } else {
                url += '%';
                url += hex[b >> 4];
                url += hex[b & 15];
            }
        }
    };
    add(host, false);
    if (!path.starts_with('/')) url += '/';
    add(path, true);
    return url;
}

prompt_marks marks_for_prompt() {
    prompt_marks m;
    if (!platform::terminal_takes_marks()) return m;
    m.prompt = semantic("A") + folder_mark();
    m.typing = semantic("B");
    m.entered = semantic("C");
    return m;
}

std::string command_end_mark(const shell_state& s) {
    int code = s.line_child_ran ? platform::exit_code(s.line_child_status) : -1;
    return semantic(code < 0 ? "D" : "D;" + std::to_string(code));
}
