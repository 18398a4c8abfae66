// Script files: run_script, the `bash` built-in and label segments.
#include "script.hpp"

#include <string>
#include <vector>

#include "output.hpp"
#include "platform/platform.hpp"
#include "runner.hpp"
#include "text_file.hpp"
#include "text_rules.hpp"

namespace {

// Deep enough for any real script; a script that runs itself stops here instead of the stack.
constexpr int max_script_depth = 256;

constexpr std::size_t no_jump = std::string_view::npos;

// The line a goto line jumps to, or `no_jump`. The words come from the whole line, so "&&" and
// quotes are part of them.
std::size_t jump_target(const shell_state& s, std::string_view line) {
    segment first = make_segment(line);
    if (first.word != "goto") return no_jump;
    std::string_view label = make_segment(first.rest).word;
    if (label.empty() || s.move_data.empty()) return no_jump;
    auto it = s.move_data.find(std::string(label));
    return it == s.move_data.end() ? no_jump : it->second;
}

void run_lines(shell_state& s, const std::vector<std::string_view>& lines) {
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::size_t target = jump_target(s, lines[n]);
        if (target != no_jump) {
            // A label recorded by a longer script may lie past our end: the run is over.
            if (target >= lines.size()) return;
            n = target;
        }
        cmd_load(s, lines[n]);
        // "none" is the value for "nothing pending", so a label named none is never recorded.
        if (s.move != "none") {
            s.move_data[s.move] = n;
            s.move = "none";
        }
        if (platform::interrupted()) return;
    }
}

// One line saying why the script at `path` does not run, in the form read errors take.
void refuse(const std::string& path, std::string_view reason) {
    print_line(fault_line(path, reason));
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
    if (platform::is_directory(path)) {
        refuse(path, "is a folder, not a script file");
        return;
    }
    if (s.script_depth >= max_script_depth) {
        refuse(path, "not run: scripts are nested " + std::to_string(max_script_depth) + " deep");
        return;
    }
    std::string text, err;
    if (!read_text(path, text, err)) {
        print_line(err);
        return;
    }
    remove_nul(text);
    ++s.script_depth;
    run_lines(s, split_lines(text));
    --s.script_depth;
}

void run_startup_script(shell_state& s, std::string text) {
    remove_nul(text);
    for (std::string_view line : split_lines(trim_left(text))) cmd_load(s, line);
}

void builtin_bash(shell_state& s, const segment& seg) {
    std::string path = plain_argument(seg.rest);
    if (!path.empty()) run_script(s, path);
}

void builtin_label(shell_state& s, const segment& seg) {
    std::string text = without_quotes(seg.text.substr(1));
    std::string_view word = make_segment(text).word;
    if (!word.empty()) s.move = std::string(word);
}
