// Shared set-up of the fuzz targets: a sandbox installation and working folder, a loaded shell,
// and a time limit per input that arrives as a keyboard interrupt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell_state.hpp"

namespace fuzz {

// A temporary folder holding a copy of install/ and a working folder with the script fixtures;
// both names hold a blank, a quote, "$" and what the prompt replaces. Removed at exit.
struct sandbox {
    std::string root, main, work;
};
const sandbox& the_sandbox();

// A shell loaded from the sandbox installation, as start-up leaves it before the run mode.
const shell_state& loaded_shell();

// Runs one input: from the working folder, with standard input at its end and standard output
// discarded, and with a keyboard interrupt after a fraction of a second so that goto loops and
// walks of big folders end the way a user would end them. `exit` ends only `body`.
void run_input(const std::function<void()>& body);

std::string_view text_of(const std::uint8_t* data, std::size_t size);

void write_file(const std::string& path, std::string_view text);
std::string read_file(const std::string& path);

// Stops the fuzzer with a message when a property of the shell does not hold.
void check(bool holds, const char* what);

}  // namespace fuzz
