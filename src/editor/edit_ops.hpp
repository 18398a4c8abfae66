// The text operations of the line editor: moving by characters and words, cutting and swapping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Undo and redo of the line: how it was before each step, newest last.
struct undo_list {
    std::vector<edit_buffer> undo, redo;
    std::size_t bytes = 0;  // held by both lists; the oldest steps go beyond `most_bytes`
};
inline constexpr std::size_t undo_most_bytes = std::size_t{16} << 20;

// Keeps `before` as the step to go back to from `now`, unless the text did not change; a new
// step drops what could be redone. True when it was kept.
bool keep_step(undo_list& u, edit_buffer before, const edit_buffer& now);
// Goes one step back (or forward again); false when there is none.
bool undo_step(undo_list& u, edit_buffer& b);
bool redo_step(undo_list& u, edit_buffer& b);
// Forgets the newest step when it reads like `now` (a step that came to nothing).
void drop_empty_step(undo_list& u, const edit_buffer& now);

// Where the last word of `line` begins and ends, read as words are by blanks outside quotes
// ('...' and "..."), blanks after it left out; both are the line's size when it has no word.
std::pair<std::size_t, std::size_t> last_word(std::string_view line);
