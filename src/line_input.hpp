// Reading one input line at the interactive prompt.
#pragma once

#include <string>
#include <string_view>

#include "shell_state.hpp"

// How reading one line ended.
enum class read_status {
    line,          // a line was read (without its line break)
    interrupted,   // Ctrl+C while waiting or editing
    end_of_input,  // Ctrl+D at a terminal: counted like an interrupt
    closed,        // input is gone for good (a pipe or file at its end, a hang-up, a read error)
    too_long,      // a line longer than max_text, read to its end and dropped
};

// Line editing at a terminal (libedit, loaded at first use). `available` is false when it cannot
// be loaded; the caller then reads plain lines.
read_status edit_line(shell_state& s, const std::string& prompt, std::string& line,
                      bool& available);

// The prompt with every terminal control sequence set between two `mark` characters, so that
// the editor counts no columns for them.
std::string mark_invisible(std::string_view prompt, char mark);
