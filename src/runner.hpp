// Running command lines: splitting into segments, dispatch and the prompt.
#pragma once

#include <string>
#include <string_view>

#include "resolution.hpp"
#include "shell_state.hpp"

// Runs one command line, segment by segment.
void cmd_load(shell_state& s, std::string_view line);

// Runs one segment: a built-in, a label, a "./" program, a plug-in, a program file or the system's.
void command(shell_state& s, std::string_view text);

// The text the system's command interpreter gets for a plug-in, a program file or a segment of
// its own (the kinds past the built-in form).
std::string external_command(const shell_state& s, const segment& seg, command_kind kind);

// Rebuilds `prompt` from the template; on failure the last prompt stays and `err` says why.
bool render_prompt(shell_state& s, std::string& err);

// The prompt as it stands after the last segment, rendered now if a segment ran since.
const std::string& current_prompt(shell_state& s);
