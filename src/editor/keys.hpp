// The keys of the line editor, decoded from the bytes a terminal sends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class key_name {
    text,  // a character to insert (its UTF-8 bytes in `key::text`)
    enter,
    tab,
    back_tab,  // Shift+Tab
    backspace,
    del,  // Delete
    left,
    right,
    up,
    down,
    home,
    end,
    word_left,        // Alt+B, Ctrl+Left
    word_right,       // Alt+F, Ctrl+Right
    kill_word_left,   // Alt+Backspace
    kill_word_right,  // Alt+D
    kill_blank_word,  // Ctrl+W: back to the previous blank
    kill_to_end,      // Ctrl+K
    kill_to_start,    // Ctrl+U
    yank,             // Ctrl+Y
    transpose,        // Ctrl+T
    clear_screen,     // Ctrl+L
    interrupt,        // Ctrl+C
    end_of_input,     // Ctrl+D: end of input on an empty line, else Delete
    search,           // Ctrl+R
    undo,             // Ctrl+_ (Ctrl+/ on most terminals)
    redo,             // Alt+/
    last_word,        // Alt+.: the last word of an earlier line
    edit_externally,  // Alt+E, and Ctrl+E after Ctrl+X: the line in the user's editor
    prefix_x,         // Ctrl+X, which gives the next key another meaning
    give_up,          // Ctrl+G
    escape,           // Escape alone
    paste_begin,      // the terminal's marks around pasted text
    paste_end,
    ignored,  // keys the prompt does nothing with (Ctrl+Z, Ctrl+\, unknown sequences)
};

struct key {
    key_name name = key_name::ignored;
    std::string text;
};

// Decodes the first key in `bytes` and returns the bytes it took, or 0 when they are the start of
// a key still arriving. With `complete` nothing more is coming, so a lone ESC is Escape and a
// cut-off sequence is dropped.
std::size_t decode_key(std::string_view bytes, bool complete, key& out);

// The end of pasted text: what the terminal sends after it.
inline constexpr std::string_view paste_end_mark = "\x1b[201~";
