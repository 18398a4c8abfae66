// The fuzz builds' stand-in for src/platform_posix_start.cpp: what would start a process is
// recorded instead, and an exit returns to the fuzz target.
#include "platform/platform.hpp"
#include "platform/platform_posix_start.hpp"
#include "recorder.hpp"

namespace fuzz {

std::vector<std::string>& recorded_commands() {
    static std::vector<std::string> texts;
    return texts;
}

int record_command(const std::string& command) {
    auto& texts = recorded_commands();
    if (texts.size() < 4096) texts.push_back(command);
    // Results the shell tells apart: success, the raw 1 of a failed Python plug-in, an exit
    // code, a command the POSIX shell cannot find, and no child at all.
    constexpr int results[] = {0, 1, 256, 32512, -1};
    return results[command.size() % 5];
}

int record_program(const std::string& program, char* const* argv) {
    std::string text = program;
    for (char* const* word = argv + 1; *word; ++word) text += std::string(" ") + *word;
    return record_command(text);
}

}  // namespace fuzz

namespace platform {

bool start_program(const std::string& program, char* const* argv, char* const*, int& status) {
    status = fuzz::record_program(program, argv);
    return true;
}

bool last_child_killed() {
    return false;  // nothing runs here
}

int start_shell(const std::string& command) {
    return fuzz::record_command(command);
}

void exit_now(int status) {
    flush_shell_output();
    throw fuzz::exit_request{status};
}

}  // namespace platform
