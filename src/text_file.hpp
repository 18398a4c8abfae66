// Reading the installation's and the user's text files.
#pragma once

#include <string>

// Reads a text file whole with CR LF and lone CR turned into LF; `err` is the fault line that
// names the file and the reason.
bool read_text(const std::string& path, std::string& text, std::string& err);
