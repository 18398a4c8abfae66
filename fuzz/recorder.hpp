// What the fuzz builds' platform keeps in place of starting and ending processes.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

// Thrown by platform::exit_now, so that `exit` returns to the fuzz target instead of ending it.
struct exit_request {
    int status;
};

// Stand-ins for starting a process: the text for /bin/sh, or a program with its arguments as the
// shell starts a plain command itself. Both give a made-up status.
int record_command(const std::string& command);
int record_program(const std::string& program, char* const* argv);

// What was handed over since the last clear (the first few thousand; a goto loop may hand over
// many more): command texts, and programs as their words joined by blanks.
std::vector<std::string>& recorded_commands();

}  // namespace fuzz
