// Marking the terminal control sequences in a prompt for the line editor.
#pragma once

#include <string>
#include <string_view>

// The prompt with every terminal control sequence set between two `mark` characters, so that
// the editor counts no columns for them.
std::string mark_invisible(std::string_view prompt, char mark);
