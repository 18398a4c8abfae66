// The command-line options: -f, -c, -h and --version.
#pragma once

#include <string>
#include <vector>

#include "shell_state.hpp"

struct options {
    std::string file = "none";
    std::string command = "none";
};

// Parses the options with help texts from `c`. Returns -1 to go on, or the exit status: 0 after
// the help or the version was printed, 2 after a rejected argument was reported on standard error.
// `args` are all the process's arguments, the program's name first.
int parse_options(const config& c, std::vector<std::string> args, options& out);
