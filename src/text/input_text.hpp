// Raw input text: what every command line loses before anything reads it, and the most taken.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Deletes every NUL byte, as every command line loses them before anything reads it.
void remove_nul(std::string& text);

// The most the shell takes of one file or one input line (64 MiB); endless input such as
// /dev/zero cannot make it grow past that.
constexpr std::size_t max_text = std::size_t{64} << 20;

// Adds bytes read for an input line, less their NUL bytes. A line that grows past `max_text` is
// emptied and marked `dropped`, and the rest of it is ignored as it is read.
void add_input(std::string& line, std::string_view bytes, bool& dropped);
