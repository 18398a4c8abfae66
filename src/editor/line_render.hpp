// Laying out the line being edited: where each character of the prompt and the line lands on a
// terminal of a given width, in what colour, as rows of glyphs for the screen model to draw.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A stretch of the line drawn in a colour: bytes [begin, end) and the SGR sequence for them.
// The sequence is not copied: it must live as long as the editor (a caller's colours are
// constants), so a key's spans are made and compared without a copy of each.
struct colour_span {
    std::size_t begin = 0, end = 0;
    std::string_view sgr;
};

// What is drawn besides the typed text.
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
    std::string_view colours;  // the colours in effect before the prompt (what `color` set)
};

struct cell {
    int row = 0, col = 0;
};

// What one or two cells show: a whole character (a grapheme cluster), a blank, or the escaped
// form of a control character or a byte that is not UTF-8. Its bytes are kept with those of the
// others in one text, at [at, at + size).
struct glyph {
    std::uint32_t at = 0;
    std::uint16_t size = 0;
    std::uint8_t width = 1;
    std::uint16_t style = 0;  // index in `layout::styles`
};

// A character as a plain row shows it, with the columns it takes.
struct shown_char {
    std::string text;
    int width = 1;
};

struct screen_row {
    static constexpr std::uint32_t no_line = UINT32_MAX;
    std::vector<glyph> glyphs;
    int width = 0;       // columns used
    bool wraps = false;  // the text goes on in the next row, as the terminal wraps it
    // The byte of the line its first glyph starts at, when that glyph is of the line.
    std::uint32_t line_at = no_line;
};

// The prompt and the line laid out: the rows of glyphs from `first` on (as many as were asked
// for), how many rows the whole takes and where the cursor goes.
struct layout {
    // The colours of the glyphs, each the SGR sequences that set it after a reset; [0] is the
    // colour the prompt leaves, which the line's uncoloured text keeps.
    std::vector<std::string> styles;
    std::string text;  // the bytes of the glyphs
    std::vector<screen_row> rows;
    int first = 0;
    int total = 0;
    // Text that fills a row exactly puts the cursor on the next one; with `below`, the cursor is
    // at its end.
    cell cursor;
    cell prompt_end;  // where the prompt ends, in rows of the whole
    // The prompt's bytes as a drawing writes them: blanks go before a wide character that does
    // not fit the end of a row, where the terminal would leave the row as it was.
    std::string prompt_bytes;
    int columns = 80;
};

// Lays out `view`, keeping the glyphs of rows [first, first + count) only, so a long line costs
// no more to draw than the rows shown.
layout lay_out(const line_view& view, int first = 0, int count = INT_MAX);

// The rows of `view` from `row` on, which starts with the line's byte `from`, as a layout of the
// same prompt with `styles` laid them out: the rows above are as they were, so only the rest is
// laid out (and kept, from `row` on). The styles it had keep their places.
layout lay_out_from(const line_view& view, std::vector<std::string> styles, int row,
                    std::size_t from);

// The glyphs of text as the editor shows it, without colours or wrapping: characters whole, tabs
// as one blank, control characters as ^X, C1 controls and bytes that are not UTF-8 as \x9b.
std::vector<shown_char> plain_glyphs(std::string_view text);

// Text with the controls and stray bytes that a terminal would act on written as escapes
// (\033, \x9b), for names and lines shown outside the edited line.
std::string shown_safely(std::string_view text);
