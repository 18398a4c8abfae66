// The text operations of the line editor: moving by characters and words, cutting and swapping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct edit_buffer {
    std::string text;
    std::size_t cursor = 0;  // byte offset, always at the start of a character
};

// The next and previous character boundaries: a character is a whole grapheme cluster (a letter
// with its accents, a flag, a joined emoji, a Hangul syllable), so it moves and goes as one.
std::size_t next_char(std::string_view text, std::size_t at);
std::size_t prev_char(std::string_view text, std::size_t at);

// Word motions as in Emacs: letters, digits and every non-ASCII character make words.
std::size_t next_word_end(std::string_view text, std::size_t at);
std::size_t prev_word_start(std::string_view text, std::size_t at);
// Back over blanks, then over everything up to the previous blank (Ctrl+W).
std::size_t prev_blank_word_start(std::string_view text, std::size_t at);

void insert_text(edit_buffer& b, std::string_view text);
// Removes [from, to) and leaves the cursor at `from`; returns what was removed.
std::string erase_range(edit_buffer& b, std::size_t from, std::size_t to);
// Swaps the characters around the cursor (the last two at the end of the line) and moves on.
void transpose_chars(edit_buffer& b);
