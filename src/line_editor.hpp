// Line editing at the interactive prompt.
#pragma once

#include <string>

#include "platform.hpp"
#include "shell_state.hpp"

// Line editing at a terminal (libedit, loaded at first use). `available` is false when it cannot
// be loaded; the caller then reads plain lines.
read_status edit_line(shell_state& s, const std::string& prompt, std::string& line,
                      bool& available);
