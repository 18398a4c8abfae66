// Drawing the line being edited: where each character lands on a terminal of a given width, and
// the bytes that redraw the prompt and the line from the prompt's row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A stretch of the line drawn in a colour: bytes [begin, end) and the SGR sequence for them.
struct colour_span {
    std::size_t begin = 0, end = 0;
    std::string sgr;
};

// What is drawn besides the typed text; see decorate_line in line_editor.hpp.
struct line_decoration {
    std::vector<colour_span> colours;  // sorted, not overlapping
    std::string suggestion;            // shown after the line while the cursor is at its end
    std::string suggestion_sgr;        // the colour it is shown in
};

struct line_view {
    std::string_view prompt;  // the prompt's last row, control sequences included
    std::string_view line;
    std::size_t cursor = 0;  // byte offset in `line`
    const line_decoration* decoration = nullptr;
    std::string_view below;  // a row shown under the line (the history search), or ""
    int columns = 80;
};

// What the terminal shows after a draw, kept for the next one.
struct drawn {
    int cursor_row = 0;     // rows from the prompt's row down to the terminal's cursor
    std::size_t width = 0;  // columns drawn, for terminals that cannot move the cursor
};

// Row and column of the cursor for `view` on a terminal `view.columns` wide, counted from the
// start of the prompt's row; text that fills a row exactly puts the cursor on the next one.
struct cell {
    int row = 0, col = 0;
};
cell cursor_cell(const line_view& view);

// The bytes that move from the cursor of the last draw to the prompt's row, clear below it, and
// draw the prompt, the line (wrapped, wide characters kept whole) and `below`, leaving the cursor
// at `view.cursor` (or at the end of `below` when there is one).
std::string redraw(const line_view& view, drawn& state);

// The same for a terminal that cannot move the cursor (TERM=dumb): carriage return, the text,
// blanks over what is left of the last draw, and the text again up to the cursor.
std::string redraw_plain(const line_view& view, drawn& state);
