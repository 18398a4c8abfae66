// The command-line options: -f, -c, -h and --version.
#pragma once

#include <string>
#include <vector>

#include "shell_state.hpp"

struct options {
    std::string file = "none";
    std::string command = "none";
};

// Parses the options with help texts from `c`. Returns -1 to go on, or the exit status: 0 with
// the help or the version in `text`, for standard output; 2 with the usage line and the
// complaint in `text`, for standard error (no line break at its end). `args` are all the
// process's arguments, the program's name first.
int parse_options(const config& c, const std::vector<std::string>& args, options& out,
                  std::string& text);
// The same, read as on Windows ("/c LINE", and the whole usage in the complaint about "/?") or
// not, whatever the system.
int parse_options(const config& c, const std::vector<std::string>& args, options& out,
                  std::string& text, bool windows);
