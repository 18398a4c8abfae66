// Script files: running them line by line, the `bash` built-in and label segments.
#pragma once

#include <string>

#include "shell_state.hpp"
#include "text_rules.hpp"

// Checks a script path and runs the script line by line.
void run_script(shell_state& s, const std::string& path);

// Runs a start-up script's text: its leading white space gone, each line through `cmd_load`.
// A plain loop, not a script run: a label line only leaves its label pending, and goto does
// nothing.
void run_startup_script(shell_state& s, std::string text);

// `bash FILE`: runs a script.
void builtin_bash(shell_state& s, const segment& seg);

// A segment that begins with ":": records its first word as the label of the running line.
void builtin_label(shell_state& s, const segment& seg);
