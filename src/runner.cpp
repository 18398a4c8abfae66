// Splitting command lines into segments, dispatching each, and keeping the prompt up to date.
#include "runner.hpp"

#include <algorithm>
#include <chrono>

#include "builtins/builtins.hpp"
#include "output.hpp"
#include "platform/platform.hpp"
#include "resolution.hpp"
#include "text_rules.hpp"
#include "user_dir.hpp"

namespace {

// In a script run one Ctrl+C ends only the child program and the run goes on, so a loop of
// children could never be stopped; a second one within a second of the first reaches the shell.
void note_child_interrupt(shell_state& s) {
    auto now = std::chrono::steady_clock::now();
    if (s.child_interrupted && now - s.child_interrupt_at <= std::chrono::seconds(1)) {
        s.child_interrupted = false;
        platform::interrupt_shell();
        return;
    }
    s.child_interrupted = true;
    s.child_interrupt_at = now;
}

void run_external(shell_state& s, const std::string& text) {
    int status = platform::run_system(text);
    s.log = std::to_string(status);
    s.line_child_ran = true;
    s.line_child_status = status;
    if (s.script_depth > 0 && platform::ended_by_interrupt(status)) note_child_interrupt(s);
}

// The word unchanged when the command interpreter reads it as it stands (letters, digits and the
// signs of ordinary file names), otherwise quoted as one word.
std::string literal_word(std::string_view word) {
    std::string_view signs = platform::windows() ? "\\/._-+:@" : "/._-+,:@";
    auto plain = [signs](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               static_cast<unsigned char>(c) >= 0x80 || signs.find(c) != std::string_view::npos;
    };
    bool as_is = !word.empty() && std::all_of(word.begin(), word.end(), plain);
    return as_is ? std::string(word) : platform::quote_word(word);
}

// Plug-ins from the installation's cmd folder or the user's, program files and, last, the
// system's command interpreter.
void run_resolved(shell_state& s, const segment& seg, command_kind kind) {
    run_external(s, external_command(s, seg, kind));
    bool python = kind == command_kind::python_plugin || kind == command_kind::user_python;
    if (python && s.log == "1") print_red_line(s.data.message.python_error);
}

// "./program": the rest of the segment starts from the current folder.
void run_dot_slash(shell_state& s, const segment& seg) {
    std::string_view program = trim(seg.text.substr(2));
    if (program.empty()) return;
    run_external(s, std::string(platform::program_prefix()) + std::string(program));
}

}  // namespace

std::string external_command(const shell_state& s, const segment& seg, command_kind kind) {
    std::string word(seg.word);
    std::string rest_l(trim_left(seg.rest));
    switch (kind) {
        case command_kind::plugin_file:
        case command_kind::user_plugin: {
            bool user = kind == command_kind::user_plugin;
            return platform::quote_word(plugin_path(s, word, user)) + " " + rest_l;
        }
        case command_kind::python_plugin:
        case command_kind::user_python: {
            bool user = kind == command_kind::user_python;
            return s.data.execution + " " + platform::quote_word(python_path(s, word, user)) + " " +
                   rest_l;
        }
        case command_kind::program_file: {
            // The file just tested must be what starts, whatever characters its name holds: an
            // absolute path is quoted whole on POSIX, a relative word starts from the current
            // folder and is quoted when the interpreter would act on any of its characters.
            std::string program =
                platform::is_absolute(word) && !platform::windows()
                    ? platform::quote_word(word)
                    : std::string(platform::program_prefix()) + literal_word(word);
            // No blank after a bare program: cmd.exe, given the text in quotes, may take
            // "name.bat " for the name of the file.
            std::string_view rest_t = trim(seg.rest);
            return rest_t.empty() ? program : program + " " + std::string(rest_t);
        }
        default:
            return std::string(seg.text);
    }
}

void cmd_load(shell_state& s, std::string_view line) {
    each_segment(line, [&s](std::string_view text) {
        command(s, text);
        s.prompt_stale = true;
        return !platform::interrupted();
    });
}

void command(shell_state& s, std::string_view text) {
    segment seg = make_segment(text);
    command_kind kind = resolve_command(s, seg);
    if (kind == command_kind::blank) return;
    resume_output();
    switch (kind) {
        case command_kind::dot_slash:
            return run_dot_slash(s, seg);
        case command_kind::label:
            return label_handler()(s, seg);
        case command_kind::builtin:
            return find_builtin(seg.word)(s, seg);
        default:
            return run_resolved(s, seg, kind);
    }
}

bool render_prompt(shell_state& s, std::string& err) {
    std::string prompt, path;
    if (!read_prompt_template(s, prompt, err)) return false;
    // A folder removed under the shell leaves the last prompt in place, silently; a shell that
    // starts in one shows an empty path.
    if (!platform::current_dir(path) && !s.prompt.empty()) return false;
    s.last_dir = path;
    // The prompt goes to standard error when both standard input and output are terminals.
    bool shown_at_terminal = platform::stdin_is_terminal() && platform::stdout_is_terminal()
                                 ? platform::stderr_is_terminal()
                                 : platform::stdout_is_terminal();
    replace_all(path, "C:", "");
    replace_all(path, "\\", "/");
    if (shown_at_terminal) path = escape_controls(path);
    replace_all(prompt, "$path$", path);
    replace_all(prompt, "$user$", s.data.username + s.data.logo + s.os_name);
    s.prompt = std::move(prompt);
    s.prompt_stale = false;
    return true;
}

const std::string& current_prompt(shell_state& s) {
    if (s.prompt_stale) {
        std::string err;
        if (!render_prompt(s, err)) {
            s.prompt_stale = false;
            if (!err.empty()) print_fault(err);
        }
    }
    return s.prompt;
}
