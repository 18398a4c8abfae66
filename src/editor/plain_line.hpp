// Drawing on a terminal that cannot move the cursor (TERM=dumb, Emacs, expect-like tools, a
// console without escape sequences): the prompt once, typed characters echoed as they are,
// edits in the middle rewritten with backspaces, and a line wider than the row scrolled sideways
// in that one row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editor/line_render.hpp"

struct plain_line {
    bool fresh = true;              // the prompt is still to be written
    std::vector<shown_char> shown;  // what the row shows after the prompt
    std::size_t at = 0;             // glyphs of `shown` before the terminal's cursor
    std::size_t offset = 0;         // the first glyph of the text that is shown
};

// Marks where text is hidden at the start or the end of a scrolled row.
inline constexpr std::string_view hidden_before = "<", hidden_after = ">";

// The bytes that bring the row from what `p` shows to `text` with the cursor at byte `cursor`.
std::string draw_plain(plain_line& p, std::string_view prompt, std::string_view text,
                       std::size_t cursor, int columns);
