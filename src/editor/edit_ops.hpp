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

// One step of undo: the bytes [at, at + removed.size()) of the line became `inserted`, and the
// cursor moved from `cursor_before` to `cursor_after`. Kept as the change alone, so a step costs
// what it changed, not the whole line.
struct line_change {
    std::size_t at = 0;
    std::string removed, inserted;
    std::size_t cursor_before = 0, cursor_after = 0;
};

// Undo and redo of the line, newest last.
struct undo_list {
    std::vector<line_change> undo, redo;
    std::size_t bytes = 0;  // held by both lists; the oldest steps go beyond `undo_most_bytes`
};
inline constexpr std::size_t undo_most_bytes = std::size_t{16} << 20;

// Keeps the step from `before` to `now`, unless the text did not change; a new step drops what
// could be redone. True when it was kept.
bool keep_step(undo_list& u, const edit_buffer& before, const edit_buffer& now);
// Keeps a change made in place; with `join` it goes on the newest step where it continues it
// (letters typed after it, Backspace at its end or before it, Delete at it).
void keep_change(undo_list& u, line_change c, bool join);
// Takes the newest step off the list and returns the line as it was before it, so that a run of
// keys can be kept as one step again once it has gone on.
edit_buffer reopen_step(undo_list& u, const edit_buffer& now);
// Goes one step back (or forward again); false when there is none.
bool undo_step(undo_list& u, edit_buffer& b);
bool redo_step(undo_list& u, edit_buffer& b);

// Where the last word of `line` begins and ends, read as words are by blanks outside quotes
// ('...' and "..."), blanks after it left out; both are the line's size when it has no word.
std::pair<std::size_t, std::size_t> last_word(std::string_view line);
