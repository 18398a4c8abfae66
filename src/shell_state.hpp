// The one state record that lives for the whole process.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <random>
#include <string>
#include <unordered_map>

#include "sound/audio.hpp"

// The message table; every text the shell prints comes from here or from the installation's files.
struct messages {
    std::string wrong_arg, wrong_file, wrong_file2, sound_error, sound_help, sound_help2, cd_error,
        ls_error, tree, lang, what, grep, secret2, pause, error, python_error, secret;
    std::array<std::string, 20> color;  // color1 .. color20
    // The line editor's own texts, which a pack may leave out: English then.
    std::string search = "search: ", more = "--more--", failed_search = "failed ",
                quote_note = "(a name with a quote character cannot be typed: quotes are removed)",
                control_note =
                    "(a name with a line break or another control character is not "
                    "inserted)",
                split_note = "(a name with && cannot be typed: the line is split there)",
                unreadable_note = "(a name that would not be read back as it is is not inserted)";
};

// The configuration table, as read from config.json, plus the two values start-up adds.
struct config {
    std::string title, help_file, help_command, extensions_file, execution;
    messages message;
    std::string logo, username;
};

// The line editor and the history, set up the first time the prompt reads from a terminal.
struct line_editor;

struct shell_state {
    std::string main;      // installation directory
    std::string user_dir;  // the user's own folder, "" when there is none that may be used
    std::string user_cmd;  // its plug-in folder, likewise
    std::string user_top;  // the highest folder above it that must be the user's too
    config data;
    std::string os_name;
    std::string prompt_load;
    std::string prompt;
    std::string last_dir;  // the working folder as last seen, for `pwd` once it has been removed
    bool prompt_stale = false;  // a segment ran since `prompt` was rendered
    std::string log = "1";      // last status
    // The raw status of the last child program a line from the prompt started, which `log`
    // does not always hold (`pause` puts its key there), for the terminal's mark of the end of
    // the line's commands.
    bool line_child_ran = false;
    int line_child_status = 0;
    std::string move = "none";                               // pending label
    std::unordered_map<std::string, std::size_t> move_data;  // label table
    std::string fore = "\x1b[37m";
    std::string back = "\x1b[40m";
    sound_handle sound = 0;
    bool sound_mode = false;
    long angry_mater = 0;  // interrupts and ends of input caught at the prompt
    int script_depth = 0;  // nesting of running scripts
    // When a child program of a script run last ended through Ctrl+C.
    bool child_interrupted = false;
    std::chrono::steady_clock::time_point child_interrupt_at;
    std::minstd_rand random;  // for %RANDOM%, seeded at the first echo
    bool random_seeded = false;
    line_editor* editor = nullptr;  // lives until the process ends
};
