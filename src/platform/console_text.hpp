// Output for a console that takes text, not bytes: whole characters only, and on a console that
// does not interpret escape sequences, the shell's colour and title sequences as console calls.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// One piece of console output: text to write, SGR parameters to apply, or a window title.
struct console_piece {
    enum class kind { text, colors, title };
    kind what;
    std::string_view text;
};

// Cuts `data` into pieces. With `sequences`, escape sequences are taken out: SGR sequences and
// title sequences become pieces of their own and every other one is dropped. Returns the bytes
// used; the rest (a character or sequence the next output completes) waits for it.
std::size_t split_console_output(std::string_view data, bool sequences,
                                 std::vector<console_piece>& pieces);

// The console attributes (foreground in bits 0-3, background in bits 4-7: blue, green, red,
// intensity) after the SGR parameters `params`; a reset gives back `found`, the console's own.
unsigned short apply_sgr(unsigned short attributes, std::string_view params, unsigned short found);

// The length of the escape sequence that a key of a Unix terminal sent (ESC [ ... final byte,
// ESC O x, or ESC and one character for Alt with it), given the characters read from its ESC on;
// 0 while it is still unfinished.
std::size_t key_sequence_length(std::wstring_view keys);
