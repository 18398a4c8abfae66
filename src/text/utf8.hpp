// UTF-8 helpers shared by every floor of the shell, the line editor and the platform layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The character at `pos`; an invalid, overlong or truncated sequence reads as U+FFFD of one byte.
char32_t utf8_decode(std::string_view text, std::size_t pos, std::size_t& len);

// The text with C0 controls, DEL and C1 controls shown as escapes (\n, \033, \x9b), so a file
// name cannot move the cursor, clear the screen or set the title when it is shown at a terminal.
std::string escape_controls(std::string_view text);

// Where the first byte that is no part of a valid UTF-8 character stands (overlong forms,
// surrogates and code points past U+10FFFF included), std::string_view::npos when there is none.
std::size_t utf8_invalid_at(std::string_view text);

// Number of UTF-8 characters; an invalid byte counts as one.
std::size_t utf8_length(std::string_view text);

// Bytes of the UTF-8 character that begins with `lead` (1 for a byte that cannot begin one:
// a continuation byte, or 0xF5 and above).
std::size_t utf8_size(unsigned char lead);

// The UTF-8 character that begins with `lead`, its other bytes read one at a time through
// `next(char&)`, which returns false when no byte comes. A byte that cannot continue the
// character ends it and is kept with it, so nothing read is lost.
template <typename Next>
std::string read_utf8_char(char lead, Next next) {
    std::string ch(1, lead);
    for (std::size_t k = 1, size = utf8_size(static_cast<unsigned char>(lead)); k < size; ++k) {
        char c;
        if (!next(c)) break;
        ch += c;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) break;
    }
    return ch;
}
// Bytes of the character at `pos`, counted as `utf8_length` counts them.
std::size_t utf8_char_size(std::string_view text, std::size_t pos);

bool starts_with(std::string_view text, std::string_view prefix);

// ASCII capitals made small, every other byte kept.
std::string ascii_lower(std::string_view text);
