// Script files: run_script, the `bash` built-in and label segments.
#include <string>

#include "builtins/builtins.hpp"
#include "config.hpp"
#include "output.hpp"
#include "platform.hpp"
#include "runner.hpp"
#include "text_rules.hpp"

namespace {

// Deep enough for any real script; a script that runs itself stops here instead of the stack.
constexpr int max_script_depth = 256;

// The line a goto line jumps to, or `npos` when it does not jump.
std::size_t jump_target(const shell_state& s, std::string_view line) {
    segment first = make_segment(line);
    if (first.word != "goto") return std::string_view::npos;
    std::string_view label = make_segment(first.rest).word;
    if (label.empty()) return std::string_view::npos;
    auto it = s.move_data.find(std::string(label));
    return it == s.move_data.end() ? std::string_view::npos : it->second;
}

void run_lines(shell_state& s, const std::vector<std::string_view>& lines) {
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::size_t target = jump_target(s, lines[n]);
        if (target != std::string_view::npos) {
            // A label recorded by a longer script may lie past our end: the run is over.
            if (target >= lines.size()) return;
            n = target;
        }
        cmd_load(s, lines[n]);
        if (s.move != "none") {
            s.move_data[s.move] = n;
            s.move = "none";
        }
        if (platform::interrupted()) return;
    }
}

}  // namespace

void run_script(shell_state& s, const std::string& path) {
    if (extension(path, platform::windows()) != ".sh") {
        print_line(s.data.message.wrong_file);
        return;
    }
    if (!platform::exists(path)) {
        print_after(path, s.data.message.wrong_file2);
        return;
    }
    std::string text, err;
    if (platform::is_directory(path)) {
        print_line("duet: " + path + ": is a folder, not a script");
        return;
    }
    if (!read_text(path, text, err)) {
        print_line(err);
        return;
    }
    if (s.script_depth >= max_script_depth) {
        print_line("duet: " + path + ": scripts nested more than " +
                   std::to_string(max_script_depth) + " deep");
        return;
    }
    ++s.script_depth;
    run_lines(s, split_lines(text));
    --s.script_depth;
}

void builtin_bash(shell_state& s, const segment& seg) {
    std::string path = plain_argument(seg.rest);
    if (!path.empty()) run_script(s, path);
}

void builtin_label(shell_state& s, const segment& seg) {
    std::string text = without_quotes(seg.text.substr(1));
    std::string_view word = make_segment(trim(text)).word;
    if (!word.empty()) s.move = std::string(word);
}
