// The screen model: what the terminal shows of the prompt and the edited line, kept between
// draws so each draw writes only the cells that changed and the moves to reach them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/line_render.hpp"

struct screen {
    bool fresh = true;  // nothing drawn yet: the cursor is at the start of the prompt's row
    std::vector<screen_row> rows;     // the rows shown, from the top of what the editor drew
    std::vector<std::string> styles;  // the colours of their glyphs
    std::string text;                 // the bytes of their glyphs
    int first = 0;                    // the row of the layout shown at the top
    int scrolled = 0;                 // rows of the layout already pushed into the scrollback
    int area = 1;                     // rows the terminal has for the editor, blank ones too
    int columns = 80;
    int row = 0, col = 0;       // the terminal's cursor, in rows from the top
    bool pending = false;       // at the end of a full row, where the next glyph wraps
    bool pending_wide = false;  // after a glyph two columns wide there
    std::string style;          // the colours the terminal is set to
    // What the rows were laid out from, so a line changed near its end is laid out again from
    // the row of the change on: the line, its colours, the prompt and the colours before it, and
    // whether every row of it is in `rows`.
    std::string line;
    std::vector<colour_span> spans;
    std::string prompt, colours;
    bool whole = false;
};

// Told of each view drawn and whether the drawing started afresh, where tests and the fuzz
// target check a terminal's screen against it; unset in the shell.
inline void (*screen_watch)(const line_view& view, bool fresh) = nullptr;

// The bytes that bring the terminal from what `s` shows to `view` on a window `height` rows
// tall, and `s` up to date. A line taller than the window shows the rows around the cursor.
std::string draw_screen(screen& s, const line_view& view, int height);

// After the window became `columns` wide: the terminal has re-wrapped the rows, so the bytes
// that go back to the top of the drawing there; the next draw starts afresh.
std::string screen_resized(screen& s, int columns, int height);

// Leaves the drawing: the colours after the prompt set again and the cursor after the last row,
// ready for what comes next on a fresh row.
std::string leave_screen(screen& s);

// What is wrong with the model of a window `height` rows tall, or "" when it holds: the cursor
// off the window, more rows than the window has, or a row wider than it. Builds with
// DUET_SCREEN_CHECKS stop at once on a fault after each step.
std::string_view screen_fault(const screen& s, int height);
