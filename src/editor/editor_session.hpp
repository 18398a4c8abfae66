// The line editor's inside, shared by its units: the editor's record, and one line's session
// (the line, what is drawn, history browsing and search).
#pragma once

#include <deque>
#include <string>

#include "editor/edit_ops.hpp"
#include "editor/keys.hpp"
#include "editor/line_editor.hpp"
#include "editor/plain_line.hpp"
#include "editor/screen.hpp"
#include "editor/suggestion.hpp"

struct line_editor {
    history hist;
    std::deque<std::string> queued;  // lines of a paste still to run, one per prompt
    std::string kill;                // the text Ctrl+Y puts back
    std::string pending;             // bytes read that make no whole key yet
    bool plain = false;              // a terminal that cannot move the cursor
    bool marked = false;             // the line last read went out with its `entered` mark
};

enum class outcome { go_on, done, interrupted, end_of_input, closed };

// What one step of undo holds: a run of keys of one kind, or one key alone.
enum class step_kind { none, typing, deleting, browsing, last_word, walking, single };

// Tab through a list of matches: the matches as the last Tab listed them, the word as typed and
// the choice on the line in its place.
struct list_walk {
    bool listed = false;  // the last Tab listed `c`; the next one starts the walk
    bool active = false;
    completion c;
    std::string typed;
    std::size_t end = 0;                                // where the choice on the line ends
    std::size_t chosen = static_cast<std::size_t>(-1);  // index in `c.listed`
    int shown_rows = 0;  // rows of the list right above the prompt, to mark in place; 0: none
};

struct session {
    session(line_editor& editor, const editor_hooks& given) : e(editor), hooks(given) {}
    line_editor& e;
    const editor_hooks& hooks;
    std::string prompt;  // the prompt's last row; the rows above it are written once
    std::string prompt_above;
    edit_buffer b;
    screen shown;    // what the terminal shows, on one that moves the cursor
    plain_line row;  // what it shows, on one that does not
    line_decoration decoration;
    suggestion_memo searched;  // the last searches for the suggestion
    // Up and Down: the entry shown (entries.size() for the line as typed), the line as typed,
    // and what browsing last put in the line; editing it starts a fresh search.
    bool browsing = false;
    std::size_t pos = 0;
    std::string typed, browsed;
    // Ctrl+R: what is looked for, the entry found, whether the last look found nothing, and the
    // line to go back to.
    bool searching = false;
    std::string query;
    std::size_t found = 0;
    bool failed = false;
    edit_buffer before_search;
    std::string last_tab;  // line and cursor right after the last Tab, to see a second one
    list_walk walk;
    undo_list edits;                  // this line's undo and redo
    step_kind run = step_kind::none;  // the kind of the step the last key made or went on
    key_name last_key = key_name::ignored;
    bool after_ctrl_x = false;
    // Alt+.: the history entry whose last word is in the line, and where that word stands.
    std::size_t word_entry = 0;
    std::size_t word_start = 0, word_end = 0;
    bool word_shown = false;
    bool pasting = false;
    std::size_t paste_scanned = 0;  // bytes of the paste looked through for its end mark
    bool suggestions = false;       // suggestions are drawn (a terminal that shows them, stdout)
    bool search_shown = false;      // a plain row shows the search in place of the line
};

// How long the rest of an escape sequence may take before ESC counts as the Escape key.
inline constexpr int escape_wait_ms = 50;

// Draws the prompt and the line; a `final` draw leaves the cursor at the end and no suggestion.
void draw(session& x, bool final = false);
// What the drawing forgets after something else was written below it: the next draw starts on a
// fresh row.
void forget_drawing(session& x);

// Up, and Down when `older` is false: the next entry that begins with the line as typed.
void browse(session& x, bool older);
void start_search(session& x);
// Alt+.: the last word of the newest history line; `again` (Alt+. just before) puts the one of
// the line before that in its place.
void insert_last_word(session& x, bool again);
// A key while Ctrl+R searches; false when the search is over and the key does its usual work.
bool search_key(session& x, const key& k, outcome& o);
// The row under the line while searching: what is looked for, and whether it was found.
std::string search_row(const session& x);

// Tab: completes the word before the cursor, or on a second Tab lists the matches; a third
// walks them.
void complete_word(session& x);
// Shift+Tab: the choice before in a walk, or the last one when a list was just shown.
void walk_back(session& x);
// A key while Tab walks a list; false when the walk is over and the key does its usual work.
bool walk_key(session& x, const key& k);
// Whether a key is one of the walk's own (Tab, Shift+Tab, Escape, Ctrl+G).
bool walk_goes_on(const key& k);
// After a resize the list above the prompt is no longer where the walk would mark it.
void forget_list(session& x);
