// How many terminal columns text takes: the width table generated from the Unicode data files.
#pragma once

#include <string_view>

// Columns a character takes: 2 for East Asian wide characters and emoji, 0 for combining marks
// and format characters, 1 otherwise. Control characters are 1 here; the editor shows them
// itself.
int char_width(char32_t c);

// Columns of UTF-8 text; terminal control sequences (CSI, OSC and other ESC sequences) and
// control characters count nothing, so a coloured prompt measures what shows.
std::size_t text_width(std::string_view text);

// Bytes from `i` (an ESC) to the end of its control sequence.
std::size_t control_sequence_size(std::string_view text, std::size_t i);
