// The entry: start-up, the run modes and the interactive loop.
#include <exception>
#include <new>
#include <string>

#include "config.hpp"
#include "options.hpp"
#include "output.hpp"
#include "platform/platform.hpp"
#include "prompt/prompt_hooks.hpp"
#include "prompt/terminal_marks.hpp"
#include "runner.hpp"
#include "script.hpp"
#include "shell_state.hpp"
#include "text_file.hpp"
#include "text_rules.hpp"
#include "user_dir.hpp"

namespace {

// A broken installation ends here: one line naming the file and the fault.
[[noreturn]] void fail(const std::string& err) {
    print_fault(err);
    platform::exit_now(1);
}

// Ctrl+C or Ctrl+D at the prompt: counted, answered, and the last rendered prompt shown again.
void answer_interrupt(shell_state& s) {
    platform::clear_interrupt();
    drop_pasted_lines(s);
    if (platform::windows()) print_red_line("^C");
    if (++s.angry_mater >= 87) print_line(s.data.message.secret);
    print(platform::windows() ? "\n" : "\n\n");
}

// Shows the prompt and reads one line: edited while `editing` (at a terminal that allows it),
// plainly otherwise.
read_status read_input(shell_state& s, bool at_terminal, bool& editing, std::string& line) {
    const std::string& prompt = current_prompt(s);
    if (editing) {
        read_status got = edit_prompt_line(s, prompt, line, editing);
        if (editing) return got;
    }
    print_prompt(prompt, at_terminal);
    read_status got = platform::read_line(line);
    // With the terminal's echo off nothing showed the Enter, so the output would start on the
    // prompt's row; a plain terminal (Emacs) shows the line and its break itself.
    if (got == read_status::line && at_terminal && !platform::terminal_echoes() &&
        platform::terminal_moves_cursor())
        print("\n");
    return got;
}

// Runs the user's lines until `exit` or until input is gone for good; the shell's only catcher
// of keyboard interrupts and ends of input.
void interactive_loop(shell_state& s) {
    bool at_terminal = platform::stdin_is_terminal() && platform::stdout_is_terminal();
    bool editing = at_terminal;
    platform::catch_interrupts(true);
    print_line("");
    std::string line;
    for (;;) {
        // A standard output that is gone (closed, or its terminal hung up) ends the shell; one
        // that only failed (a full disk) is tried again by the next command.
        if (output_closed()) platform::exit_now(1);
        read_status got = read_input(s, at_terminal, editing, line);
        if (got == read_status::closed) return;
        resume_output(true);
        if (got == read_status::too_long) {
            print_fault("duet: standard input: line longer than 64 MiB, not run");
            print_line("");
            continue;
        }
        bool read_whole = got == read_status::line && !platform::interrupted();
        remove_nul(line);
        s.line_child_ran = false;
        if (read_whole && !line.empty()) cmd_load(s, line);
        // A terminal that was told where the line's commands began is told where they end; `exit`
        // never comes back here, and prints nothing more.
        if (got == read_status::line && s.editor && line_marked(*s.editor))
            print(command_end_mark(s));
        if (read_whole && !platform::interrupted())
            print_line("");
        else
            answer_interrupt(s);
    }
}

// Start-up, then one run mode.
[[noreturn]] void run(int argc, char** argv) {
    buffer_output();
    platform::console_setup();
    shell_state s;
    s.main = platform::executable_dir();
    if (s.main.empty() || !platform::is_directory(s.main)) {
        print_red_line("An unexpected error has occurred.");
        platform::exit_now(0);
    }
    std::string err;
    if (!load_config(s, err)) fail(err);
    if (!load_user_name(s, err)) fail(err);

    options opts;
    std::string said;
    int status = parse_options(s.data, platform::arguments(argc, argv), opts, said);
    if (status == 0) print(said);
    if (status == 2) print_fault(said);
    if (status >= 0) platform::exit_now(status);

    send_title(s.data.title);
    bool has_command = opts.command != "none";
    bool has_file = opts.file != "none";
    if (!has_command && !has_file) platform::become_interactive();
    s.os_name = platform::system_name() + platform::system_release();

    std::string startup;
    if (!read_text(s.main + "/cmd/bashrc.sh", startup, err)) fail(err);
    s.prompt_load = s.main + "/cmd/zsh.rc";
    find_user_dir(s);
    if (!render_prompt(s, err)) fail(err);
    run_startup_script(s, std::move(startup));
    if (std::string own; read_user_startup(s, own)) run_startup_script(s, std::move(own));

    if (!has_command && !has_file) {
        interactive_loop(s);
    } else if (has_command && has_file) {
        print_line(s.data.message.wrong_arg);
    } else if (has_command) {
        cmd_load(s, opts.command);
    } else {
        run_script(s, opts.file);
    }
    platform::exit_now(0);
}

}  // namespace

// Nothing is meant to throw; memory running out (or any other failure) ends the shell with one
// line and status 1, never with an abort, and gives the terminal back if the line editor had it.
int main(int argc, char** argv) {
    const char* what = "out of memory";
    try {
        run(argc, argv);
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        what = e.what();
    }
    platform::editor_mode(false);
    print_fault(std::string("duet: ") + what);
    platform::exit_now(1);
}
