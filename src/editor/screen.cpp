// The screen model's drawing: rows compared glyph by glyph, and the cheapest moves between the
// cells that changed. Rows the line fills to the end are written on, so the terminal knows they
// wrap and re-wraps them when the window's width changes.
#include "editor/screen.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr std::string_view reset = "\x1b[0m";

struct painter {
    screen& s;
    const layout& lay;
    std::string out;

    int last_col() const { return s.columns - 1; }

    void set_style(const std::string& to) {
        if (s.style == to) return;
        if (to.starts_with(s.style))
            out.append(to, s.style.size());
        else
            out.append(reset).append(to);
        s.style = to;
    }
    void csi(int n, char final) {
        out += "\x1b[";
        if (n != 1) out += std::to_string(n);
        out += final;
    }
    // Moves to (r, c); rows below the ones the terminal has are made with line breaks.
    void move_to(int r, int c) {
        if (s.pending) {
            s.pending = false;
            s.col = last_col();
            if (c == 0 && r == s.row + 1 && r < s.area) {
                out += "\r\n";  // no ESC[B: from the end of a row, a wrap may still be due
                s.row = r;
                s.col = 0;
                return;
            }
        }
        if (r >= s.area) {
            if (s.row < s.area - 1) csi(s.area - 1 - s.row, 'B');
            set_style(lay.styles[0]);
            for (; s.area <= r; ++s.area) out += "\r\n";
            s.row = r;
            s.col = 0;
        } else if (r < s.row) {
            csi(s.row - r, 'A');
        } else if (r > s.row) {
            csi(r - s.row, 'B');
        }
        s.row = r;
        if (c == s.col) return;
        if (c == 0) {
            out += '\r';
        } else if (c < s.col) {
            if (s.col - c <= 3)
                out.append(static_cast<std::size_t>(s.col - c), '\b');
            else
                csi(s.col - c, 'D');
        } else {
            csi(c - s.col, 'C');
        }
        s.col = c;
    }
    // Writes a glyph at (r, c); one that goes on from the end of the row above follows the
    // terminal's own wrap.
    void put(int r, int c, const glyph& g) {
        bool wraps_on = s.pending && c == 0 && r == s.row + 1;
        if (!wraps_on && !(s.row == r && s.col == c && !s.pending)) move_to(r, c);
        if (wraps_on) {
            s.pending = false;
            s.row = r;
            s.col = 0;
            s.area = std::max(s.area, r + 1);
        }
        set_style(lay.styles[g.style]);
        out.append(lay.text, g.at, g.size);
        s.col += g.width;
        if (s.col >= s.columns) {
            s.col = s.columns;
            s.pending = true;
        }
    }
    void put_row(int r, const screen_row& row, std::size_t from, std::size_t to, int col) {
        for (std::size_t k = from; k < to; ++k) {
            put(r, col, row.glyphs[k]);
            col += row.glyphs[k].width;
        }
    }
    void clear_to_end_of_row() {
        set_style(lay.styles[0]);
        out += "\x1b[K";
    }
    // The cursor at a cell: a row that does not exist yet after a full one is made by wrapping
    // a blank onto it, so the terminal knows the line goes on there.
    void place_cursor(int r, int c) {
        if (r >= s.area && r == s.row + 1 && s.pending && c == 0) {
            set_style(lay.styles[0]);
            out += " \b";
            s.pending = false;
            s.row = r;
            s.col = 0;
            s.area = r + 1;
            return;
        }
        move_to(r, c);
    }
};

// Compares the glyphs of the old and the new drawing; `old_style` maps each new style to the
// old one that reads the same, or -1.
struct glyph_match {
    const char* was_text;
    const char* now_text;
    const int* old_style;

    bool same(const glyph& a, const glyph& b) const {
        if (a.width != b.width || a.size != b.size || old_style[b.style] != a.style) return false;
        const char* x = was_text + a.at;
        const char* y = now_text + b.at;
        return a.size == 1 ? *x == *y : std::memcmp(x, y, a.size) == 0;
    }
    // How many glyphs the two rows start with alike, and the columns they take.
    std::size_t common_start(const screen_row& was, const screen_row& now, int& col) const {
        const glyph* a = was.glyphs.data();
        const glyph* b = now.glyphs.data();
        std::size_t n = std::min(was.glyphs.size(), now.glyphs.size());
        std::size_t i = 0;
        int c = 0;
        while (i < n && same(a[i], b[i])) c += b[i++].width;
        col = c;
        return i;
    }
};

// The prompt's own bytes, then the rest of the rows: a full drawing from the top.
void paint_all(painter& p, const line_view& view) {
    screen& s = p.s;
    const layout& lay = p.lay;
    std::size_t r0 = 0, g0 = 0;
    if (lay.first == 0) {
        p.out += view.prompt;
        s.style = lay.styles[0];
        s.row = lay.prompt_end.row;
        s.col = lay.prompt_end.col;
        s.area = std::max(s.area, s.row + 1);
        if (s.col >= s.columns) {
            s.col = s.columns;
            s.pending = true;
        }
        // The glyphs the prompt's bytes drew are passed over.
        r0 = static_cast<std::size_t>(lay.prompt_end.row);
        if (r0 < lay.rows.size()) {
            int col = 0;
            while (g0 < lay.rows[r0].glyphs.size() && col < lay.prompt_end.col)
                col += lay.rows[r0].glyphs[g0++].width;
        }
    }
    // Each row is cleared after its glyphs, and what is below after the last: the terminal may
    // show an old drawing there after a resize.
    for (std::size_t r = r0; r < lay.rows.size(); ++r) {
        const screen_row& row = lay.rows[r];
        std::size_t from = r == r0 ? g0 : 0;
        int col = 0;
        for (std::size_t k = 0; k < from; ++k) col += row.glyphs[k].width;
        if (from == row.glyphs.size()) p.move_to(static_cast<int>(r), col);
        p.put_row(static_cast<int>(r), row, from, row.glyphs.size(), col);
        if (!s.pending && r + 1 < lay.rows.size()) p.clear_to_end_of_row();
    }
    // Never from the top left corner, which some terminals (tmux) take for a clear screen and
    // copy into the scrollback.
    if (s.pending) return;
    p.set_style(lay.styles[0]);
    p.out += s.row > 0 || s.col > 0 ? "\x1b[J" : "\x1b[K";
}

// Each row against what the terminal shows: the glyphs from the first that differs to the last
// that does, and a clear where the row got shorter. The layout's rows are the screen's from
// `top` on; those above it are as shown.
void paint_changes(painter& p, std::size_t top = 0) {
    screen& s = p.s;
    const layout& lay = p.lay;
    static const screen_row empty;
    std::vector<int> old_style(lay.styles.size(), -1);
    for (std::size_t k = 0; k < lay.styles.size(); ++k)
        for (std::size_t j = 0; j < s.styles.size(); ++j)
            if (s.styles[j] == lay.styles[k]) old_style[k] = static_cast<int>(j);
    const glyph_match match{s.text.data(), lay.text.data(), old_style.data()};
    std::size_t n = top + lay.rows.size();
    for (std::size_t r = top; r < n; ++r) {
        const screen_row& now = lay.rows[r - top];
        const screen_row& was = r < s.rows.size() ? s.rows[r] : empty;
        int col = 0;
        std::size_t i = match.common_start(was, now, col);
        if (i == now.glyphs.size() && i == was.glyphs.size()) continue;
        std::size_t end = now.glyphs.size();
        if (now.width == was.width) {
            std::size_t a = was.glyphs.size(), b = end;
            while (a > i && b > i && match.same(was.glyphs[a - 1], now.glyphs[b - 1])) --a, --b;
            end = b;
        }
        p.put_row(static_cast<int>(r), now, i, end, col);
        if (now.width < was.width && now.width < s.columns) {
            int at = now.width;
            if (i == now.glyphs.size()) p.move_to(static_cast<int>(r), at);
            p.clear_to_end_of_row();
        }
    }
    if (s.rows.size() > n && n > 0) {
        bool any = false;
        for (std::size_t r = n; r < s.rows.size(); ++r) any = any || !s.rows[r].glyphs.empty();
        if (any) {
            p.move_to(static_cast<int>(n), 0);
            p.set_style(lay.styles[0]);
            p.out += "\x1b[J";
        }
    }
}

// The model after a step, in builds that check it.
void checked(const screen& s, int height) {
#ifdef DUET_SCREEN_CHECKS
    std::string_view fault = screen_fault(s, height);
    if (fault.empty()) return;
    std::fprintf(stderr, "screen model: %.*s\n", static_cast<int>(fault.size()), fault.data());
    std::abort();
#else
    (void)s;
    (void)height;
#endif
}

// The byte from which the line or its colours differ from what `s` was laid out from (the end
// of the line at most: what follows it is laid out each time).
std::size_t first_change(const screen& s, const line_view& view) {
    std::string_view was = s.line, now = view.line;
    std::size_t n = std::min(was.size(), now.size()), d = 0;
    constexpr std::size_t block = 64;  // compared whole first, then byte by byte
    while (d + block <= n && std::memcmp(was.data() + d, now.data() + d, block) == 0) d += block;
    while (d < n && was[d] == now[d]) ++d;
    static const std::vector<colour_span> none;
    const std::vector<colour_span>& spans = view.decoration ? view.decoration->colours : none;
    for (std::size_t k = 0; k < spans.size() || k < s.spans.size(); ++k) {
        if (k == spans.size() || k == s.spans.size())
            return std::min(d, k < spans.size() ? spans[k].begin : s.spans[k].begin);
        const colour_span &a = s.spans[k], &b = spans[k];
        if (a.begin != b.begin || a.sgr != b.sgr) return std::min({d, a.begin, b.begin});
        if (a.end != b.end) return std::min({d, a.end, b.end});  // a word grown or cut
    }
    return d;
}

// The first row that can differ when `view` is drawn over what `s` shows, where the rows above
// it stay as they are; 0 when it must be laid out whole. A row is kept when the glyph that
// starts the next one lies before the change: that glyph decides whether the row ends in blanks.
// The cursor must lie at or after the row's start, for the walk to find it.
std::size_t rows_kept(const screen& s, const line_view& view, int height) {
    int columns = view.columns > 0 ? view.columns : 80;
    if (s.fresh || !s.whole || s.first != 0 || s.columns != columns || s.prompt != view.prompt ||
        s.colours != view.colours || s.rows.size() < 2 ||
        s.rows.size() > static_cast<std::size_t>(height))
        return 0;
    std::size_t d = std::min(first_change(s, view), view.line.size());
    for (std::size_t r = s.rows.size() - 1; r-- > 0;) {
        std::uint32_t at = s.rows[r].line_at, next = s.rows[r + 1].line_at;
        if (at == screen_row::no_line || next == screen_row::no_line) continue;
        if (next < d && at <= view.cursor) return r;
    }
    return 0;
}

// What the rows from `top` on show now takes the place of what they showed.
void keep_drawn(screen& s, layout& lay, std::size_t top) {
    std::size_t cut = s.text.size();
    for (std::size_t r = top; r < s.rows.size(); ++r)
        if (!s.rows[r].glyphs.empty()) {
            cut = s.rows[r].glyphs.front().at;
            break;
        }
    s.text.resize(cut);
    for (screen_row& row : lay.rows)
        for (glyph& g : row.glyphs) g.at += static_cast<std::uint32_t>(cut);
    s.text += lay.text;
    s.rows.resize(top);
    std::move(lay.rows.begin(), lay.rows.end(), std::back_inserter(s.rows));
    s.styles = std::move(lay.styles);
}

// What the next draw compares with to find the rows that stay.
void remember_source(screen& s, const line_view& view, bool whole) {
    s.line.assign(view.line);
    if (view.decoration)
        s.spans = view.decoration->colours;
    else
        s.spans.clear();
    s.prompt.assign(view.prompt);
    s.colours.assign(view.colours);
    s.whole = whole;
}

}  // namespace

std::string_view screen_fault(const screen& s, int height) {
    if (s.fresh) return "";
    height = std::max(height, 1);
    if (s.columns < 1) return "no columns";
    if (s.area < 1 || s.area > height) return "more rows than the window";
    if (static_cast<int>(s.rows.size()) > height) return "more rows than the window";
    if (s.row < 0 || s.row >= s.area) return "the cursor's row is off the window";
    if (s.col < 0 || s.col > s.columns || (s.col == s.columns && !s.pending))
        return "the cursor's column is off the window";
    for (const screen_row& r : s.rows) {
        int width = 0;
        for (const glyph& g : r.glyphs) {
            if (g.at + g.size > s.text.size() || g.style >= s.styles.size())
                return "a glyph outside the drawing";
            width += g.width;
        }
        if (width != r.width) return "a row's width is not that of its glyphs";
        if (width > s.columns) return "a row wider than the window";
    }
    return "";
}

std::string draw_screen(screen& s, const line_view& view, int height) {
    height = std::max(height, 1);
    // A change at the end of a line that fits the window: laid out from the row of the change.
    if (std::size_t top = rows_kept(s, view, height)) {
        layout lay = lay_out_from(view, s.styles, static_cast<int>(top), s.rows[top].line_at);
        if (lay.total <= height) {
            painter p{s, lay, {}};
            paint_changes(p, top);
            p.place_cursor(lay.cursor.row, lay.cursor.col);
            p.set_style(lay.styles[0]);
            keep_drawn(s, lay, top);
            remember_source(s, view, true);
            checked(s, height);
            return std::move(p.out);
        }
    }
    // Most lines fit the window: laid out once. A taller one is laid out again for the rows
    // around the cursor.
    int first = s.fresh ? 0 : s.first;
    layout lay = lay_out(view, first, height);
    if (lay.total <= height && first != 0) lay = lay_out(view, first = 0, height);
    if (lay.total > height) {
        int want = s.fresh ? lay.total - height : first;
        want = std::clamp(want, lay.cursor.row - height + 1, lay.cursor.row);
        want = std::clamp(want, 0, lay.total - height);
        if (want != first) lay = lay_out(view, first = want, height);
    }
    painter p{s, lay, {}};
    if (s.fresh || s.columns != lay.columns) {
        s = screen{};
        s.columns = lay.columns;
        s.scrolled = 0;
        s.style = std::string(view.colours);
        p.out.push_back('\r');
        paint_all(p, view);
    } else if (first != s.first) {
        if (first == s.first + 1 && s.first == s.scrolled && s.area >= height) {
            // One row more at the bottom: the top row goes into the scrollback, once.
            p.move_to(s.area - 1, 0);
            p.set_style(lay.styles[0]);
            p.out += "\r\n";
            // (A window whose one row held only the cursor has no row of glyphs to drop.)
            if (!s.rows.empty()) s.rows.erase(s.rows.begin());
            s.rows.emplace_back();
            ++s.scrolled;
            s.col = 0;
            paint_changes(p);
        } else {
            // Further: every row shown is drawn again in place, and nothing scrolls.
            paint_changes(p);
        }
    } else {
        paint_changes(p);
    }
    p.place_cursor(lay.cursor.row - first, lay.cursor.col);
    p.set_style(lay.styles[0]);
    s.fresh = false;
    s.first = first;
    remember_source(s, view, first == 0 && lay.total <= height);
    s.rows = std::move(lay.rows);
    s.styles = std::move(lay.styles);
    s.text = std::move(lay.text);
    checked(s, height);
    return std::move(p.out);
}

std::string screen_resized(screen& s, int columns, int height) {
    if (s.fresh) return "";
    // Where the terminal put the cursor when it re-wrapped the rows at the new width.
    int row = 0, in_line = 0;
    for (int r = 0; r < s.row && r < static_cast<int>(s.rows.size()); ++r) {
        in_line += s.rows[static_cast<std::size_t>(r)].width;
        if (!s.rows[static_cast<std::size_t>(r)].wraps) {
            row += std::max(1, (in_line + columns - 1) / columns);
            in_line = 0;
        }
    }
    row += (in_line + std::min(s.col, s.columns - 1)) / std::max(columns, 1);
    row = std::min(row, std::max(height, 1) - 1);
    s.fresh = true;
    std::string out;
    if (row > 0) out = "\x1b[" + std::to_string(row) + "A";
    return out + "\r";
}

std::string leave_screen(screen& s) {
    std::string out;
    if (!s.styles.empty() && s.style != s.styles[0]) out += std::string(reset) + s.styles[0];
    int last = static_cast<int>(s.rows.size()) - 1;
    if (s.row < last) out += "\x1b[" + std::to_string(last - s.row) + "B";
    s.fresh = true;
    return out;
}
