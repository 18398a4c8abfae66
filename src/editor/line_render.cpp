// Drawing the edited line: a walk over the prompt and the line that writes each character and
// keeps the row and column it lands on, as a terminal with automatic margins places it.
#include "editor/line_render.hpp"

#include "editor/char_width.hpp"
#include "text/utf8.hpp"

namespace {

constexpr std::string_view reset = "\x1b[0m";

struct walker {
    explicit walker(int width) : columns(width) {}
    int columns;
    int row = 0, col = 0;
    std::string out;
    bool want_cursor = false;
    cell cursor;

    // A character `w` columns wide. One that does not fit wraps whole to the next row, after
    // blanks over what is left of this one.
    void glyph(std::string_view bytes, int w) {
        if (w > 0 && col + w > columns) {
            if (col < columns) out.append(static_cast<std::size_t>(columns - col), ' ');
            ++row;
            col = 0;
        }
        take_cursor();
        out += bytes;
        col += w;
    }
    void take_cursor() {
        if (!want_cursor) return;
        cursor = col >= columns ? cell{row + 1, 0} : cell{row, col};
        want_cursor = false;
    }
    void line_break() {
        if (want_cursor) {
            cursor = {row, col >= columns ? columns - 1 : col};
            want_cursor = false;
        }
        out += "\r\n";
        ++row;
        col = 0;
    }
    // UTF-8 text as the user sees it: tabs as blanks to the next stop, other control
    // characters as ^X, line breaks starting a new row. `at` is called with each byte offset.
    template <typename At>
    void text(std::string_view t, At at) {
        for (std::size_t i = 0; i < t.size();) {
            at(i);
            std::size_t len = 1;
            char32_t c = utf8_decode(t, i, len);
            if (c == '\n') {
                line_break();
            } else if (c == '\t') {
                do glyph(" ", 1);
                while (col % 8 != 0 && col < columns);
            } else if (c < 0x20 || c == 0x7F) {
                char shown[3] = {'^', static_cast<char>(c == 0x7F ? '?' : c + 0x40), 0};
                glyph(shown, 2);
            } else {
                glyph(t.substr(i, len), char_width(c));
            }
            i += len;
        }
        at(t.size());
    }
    // The prompt: its control sequences are written as they are and take no room.
    void prompt(std::string_view p) {
        for (std::size_t i = 0; i < p.size();) {
            if (p[i] == '\x1b' || static_cast<unsigned char>(p[i]) < 0x20) {
                std::size_t n = p[i] == '\x1b' ? control_sequence_size(p, i) : 1;
                out += p.substr(i, n);
                i += n;
                continue;
            }
            std::size_t len = 1;
            char32_t c = utf8_decode(p, i, len);
            glyph(p.substr(i, len), char_width(c));
            i += len;
        }
    }
};

// Draws the prompt and the line with its colours and suggestion; the cursor cell is noted.
walker walk(const line_view& v) {
    walker w(v.columns > 0 ? v.columns : 80);
    w.prompt(v.prompt);
    const line_decoration* d = v.decoration;
    std::size_t next_span = 0;
    bool open = false;
    w.text(v.line, [&](std::size_t i) {
        if (i == v.cursor) w.want_cursor = true;
        if (!d) return;
        if (open && i >= d->colours[next_span - 1].end) {
            w.out += reset;
            open = false;
        }
        if (!open && next_span < d->colours.size() && d->colours[next_span].begin == i) {
            w.out += d->colours[next_span++].sgr;
            open = true;
        }
    });
    if (open) w.out += reset;
    if (d && !d->suggestion.empty() && v.cursor == v.line.size()) {
        w.take_cursor();
        w.out += d->suggestion_sgr;
        w.text(d->suggestion, [](std::size_t) {});
        w.out += reset;
    }
    w.take_cursor();
    return w;
}

}  // namespace

cell cursor_cell(const line_view& view) {
    return walk(view).cursor;
}

std::string redraw(const line_view& view, drawn& state) {
    std::string out;
    if (state.cursor_row > 0) out += "\x1b[" + std::to_string(state.cursor_row) + "A";
    out += "\r\x1b[J";
    walker w = walk(view);
    cell target = w.cursor;
    if (!view.below.empty()) {
        w.line_break();
        w.text(view.below, [](std::size_t) {});
        target = {w.row, w.col};
    }
    // A row filled to its last column leaves the terminal's cursor waiting to wrap; a line
    // break puts it where the next character would go.
    if (w.col >= w.columns) w.line_break();
    out += w.out;
    if (w.row > target.row) out += "\x1b[" + std::to_string(w.row - target.row) + "A";
    out += '\r';
    if (target.col > 0) out += "\x1b[" + std::to_string(target.col) + "C";
    state.cursor_row = target.row;
    return out;
}

std::string redraw_plain(const line_view& view, drawn& state) {
    line_view flat = view;
    flat.columns = 1 << 20;  // no wrapping: the terminal goes on where it will
    flat.decoration = nullptr;
    walker all = walk(flat);
    std::string out(1, '\r');
    out += all.out;
    auto width = static_cast<std::size_t>(all.col);
    if (state.width > width) out.append(state.width - width, ' ');
    if (state.width > width || view.cursor < view.line.size()) {
        flat.line = view.line.substr(0, view.cursor);
        out += '\r';
        out += walk(flat).out;
    }
    state.width = width;
    return out;
}
