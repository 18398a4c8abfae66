// The line editor of the interactive prompt, the same on POSIX terminals and the Windows console.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "history.hpp"
#include "line_render.hpp"
#include "platform.hpp"
#include "resolution.hpp"
#include "shell_state.hpp"

// Shows the prompt and reads one line with editing, history and completion. `available` is false
// when the terminal cannot be edited on (standard error elsewhere, echo off, modes that cannot
// be read); the caller then reads a plain line. Lines pasted together come back one per call,
// each shown after the prompt as if typed.
read_status edit_line(shell_state& s, const std::string& prompt, std::string& line,
                      bool& available);

// An interrupt abandons the lines of a paste that have not run yet.
void drop_pasted_lines(shell_state& s);

// The hook for suggestions and colouring as typed: called before every draw of the line, with
// the line, the cursor's byte offset and the prompt's own look-ups of the file system, it returns
// colours for stretches of the line and, when `suggestions` are wanted, one to show after it
// (Right or End at the end of the line takes the suggestion, a word motion one word of it).
// Defined in line_decoration.cpp.
line_decoration decorate_line(shell_state& s, lookup_cache& lookups, std::string_view line,
                              std::size_t cursor, bool suggestions);

// The history of entered lines, newest last, shared with other shells through the history file.
history& shell_history(shell_state& s);
