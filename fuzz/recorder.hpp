// What the fuzz builds' platform keeps in place of starting and ending processes.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

// Thrown by platform::exit_now, so that `exit` returns to the fuzz target instead of ending it.
struct exit_request {
    int status;
};

// The command texts handed to the system's interpreter since the last clear (the first few
// thousand of them; a goto loop may hand over many more).
std::vector<std::string>& recorded_commands();

}  // namespace fuzz
