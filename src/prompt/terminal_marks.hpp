// What the shell tells terminals that follow its prompts and commands: OSC 133 around the prompt,
// the typed line and the command's output, and the folder it is in (OSC 7 as a file URL, or
// OSC 9;9 for Windows Terminal), so they can jump from prompt to prompt, select a command's
// output and open a new tab in the same folder.
#pragma once

#include <string>
#include <string_view>

#include "editor/line_editor.hpp"
#include "shell_state.hpp"

// A file URL for a path on a host, every byte but letters, digits, "-._~" and "/" written as
// "%XX", so that blanks, "%", "#", "?", control characters and UTF-8 all come back unchanged.
std::string file_url(std::string_view host, std::string_view path);

// The marks of the next prompt, with the current folder; none where the terminal would show
// them.
prompt_marks marks_for_prompt();

// The end of a line's commands, with the exit code of the line's last child program (none when
// it started no child).
std::string command_end_mark(const shell_state& s);
