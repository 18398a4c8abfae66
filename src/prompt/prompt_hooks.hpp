// The shell's side of the line editor: colours by what would run, completion by command word,
// the history's rules and complaints, and the editor's texts.
#pragma once

#include <string>

#include "platform/platform.hpp"
#include "shell_state.hpp"

// Shows the prompt and reads one line with the editor; `editing` turns false when the terminal
// cannot be edited on, and the caller then reads a plain line.
read_status edit_prompt_line(shell_state& s, const std::string& prompt, std::string& line,
                             bool& editing);

// An interrupt abandons the lines of a paste that have not run yet.
void drop_pasted_lines(shell_state& s);
