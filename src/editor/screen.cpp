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
    int top = 0;          // the screen's row of the layout's first row
    int cursor_row = -1;  // the screen's row the cursor goes to

    int last_col() const { return s.columns - 1; }
    const screen_row* layout_row(int r) const {
        auto i = static_cast<std::size_t>(r - top);
        return r >= top && i < lay.rows.size() ? &lay.rows[i] : nullptr;
    }
    // Whether row `r` goes on in the next one: the terminal must wrap it itself, so that it
    // re-wraps the two as one when the window's width changes.
    bool goes_on(int r) const {
        const screen_row* row = layout_row(r);
        return row && row->wraps && (layout_row(r + 1) || r + 1 == cursor_row);
    }
    // Ends a pending wrap by the terminal's own: the next row's first glyph, or a blank where it
    // has none, goes on after the full row.
    void wrap_on() {
        int r = s.row + 1;
        const screen_row* next = layout_row(r);
        s.pending = false;
        s.row = r;
        s.area = std::max(s.area, r + 1);
        if (next && !next->glyphs.empty()) {
            const glyph& g = next->glyphs.front();
            set_style(lay.styles[g.style]);
            out.append(lay.text, g.at, g.size);
            s.col = g.width;
        } else {
            set_style(lay.styles[0]);
            out += ' ';
            s.col = 1;
        }
        wait_if_full(next && !next->glyphs.empty() && next->glyphs.front().width > 1);
    }
    // After a glyph that reaches the last column the terminal waits to wrap. Where its cursor
    // is then after a wide glyph differs between terminals (on its first or its second column).
    void wait_if_full(bool wide) {
        if (s.col < s.columns) return;
        s.col = s.columns;
        s.pending = true;
        s.pending_wide = wide;
    }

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
    // Moves to (r, c); rows below the ones the terminal has are made with line breaks, and a
    // row after a full one that goes on in it is reached by the terminal's own wrap.
    void move_to(int r, int c) {
        while (s.pending && goes_on(s.row)) {
            wrap_on();
            if (s.row == r && s.col == c) return;
        }
        if (s.pending) {
            s.pending = false;
            s.col = last_col();
            if (c == 0 && r == s.row + 1 && r < s.area) {
                out += "\r\n";  // no ESC[B: from the end of a row, a wrap may still be due
                s.row = r;
                s.col = 0;
                return;
            }
            if (s.pending_wide) {  // moves count from the row's start
                out += '\r';
                s.col = 0;
            } else if (r == s.row && c == s.col) {
                // On the last column itself: a move there and back ends the wait, or the next
                // glyph typed would land on the next row.
                out += "\b\x1b[C";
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
        bool wraps_on = s.pending && c == 0 && r == s.row + 1 && goes_on(s.row);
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
        wait_if_full(g.width > 1);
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
    // The glyphs of a full row that ends in a line break, from glyph `from` at `col` on: the
    // terminal may still take the row for one that wraps, from what it showed before, and join
    // it with the next when it re-wraps them. Erasing the row's end drops that; so the last glyph
    // is written after an erase.
    void end_row_unwrapped(int r, const screen_row& row, std::size_t from, int col) {
        std::size_t last = row.glyphs.size() - 1;
        int at = row.width - row.glyphs[last].width;
        put_row(r, row, from, last, col);
        move_to(r, at);
        clear_to_end_of_row();
        put(r, at, row.glyphs[last]);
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

// The prompt's own bytes, then the rest of the rows: a full drawing from the top. Each row is
// cleared after its glyphs, and what is below once the cursor stands in the last row: the
// terminal may show an old drawing there after a resize. False when the last glyph filled the
// last column first, so nothing below could be cleared without losing it.
bool paint_all(painter& p) {
    screen& s = p.s;
    const layout& lay = p.lay;
    std::size_t r0 = 0, g0 = 0;
    // In a window too narrow for a wide character the prompt is drawn from its glyphs, where
    // such a character is cut to fit, and not from its own bytes.
    if (lay.first == 0 && lay.columns < 2) {
        s.row = s.col = 0;
    } else if (lay.first == 0) {
        p.out += lay.prompt_bytes;
        s.style = lay.styles[0];
        s.row = lay.prompt_end.row;
        s.col = lay.prompt_end.col;
        s.area = std::max(s.area, s.row + 1);
        p.wait_if_full(true);  // its last character may be wide
        // The glyphs the prompt's bytes drew are passed over.
        r0 = static_cast<std::size_t>(lay.prompt_end.row);
        if (r0 < lay.rows.size()) {
            int col = 0;
            while (g0 < lay.rows[r0].glyphs.size() && col < lay.prompt_end.col)
                col += lay.rows[r0].glyphs[g0++].width;
        }
    }
    bool cleared = false;
    // Never from the top left corner, which some terminals (tmux) take for a clear screen and
    // copy into the scrollback; nor from a pending wrap, which would erase the last column.
    auto clear_below = [&] {
        if (cleared || s.pending || (s.row == 0 && s.col == 0)) return;
        p.set_style(lay.styles[0]);
        p.out += "\x1b[J";
        cleared = true;
    };
    std::size_t last = lay.rows.empty() ? 0 : lay.rows.size() - 1;
    for (std::size_t r = r0; r < lay.rows.size(); ++r) {
        const screen_row& row = lay.rows[r];
        std::size_t from = r == r0 ? g0 : 0;
        int col = 0;
        for (std::size_t k = 0; k < from; ++k) col += row.glyphs[k].width;
        if (from == row.glyphs.size() && col < s.columns) p.move_to(static_cast<int>(r), col);
        if (r < last) {
            if (!row.wraps && row.width == s.columns && from < row.glyphs.size()) {
                p.end_row_unwrapped(static_cast<int>(r), row, from, col);
                continue;
            }
            p.put_row(static_cast<int>(r), row, from, row.glyphs.size(), col);
            if (!s.pending) p.clear_to_end_of_row();
            continue;
        }
        for (std::size_t k = from; k < row.glyphs.size(); ++k) {
            if (k + 1 == row.glyphs.size() && col + row.glyphs[k].width >= s.columns)
                clear_below();  // before the glyph that leaves the terminal waiting to wrap
            p.put(static_cast<int>(r), col, row.glyphs[k]);
            col += row.glyphs[k].width;
        }
    }
    clear_below();
    if (!cleared && !s.pending) {
        p.set_style(lay.styles[0]);
        p.out += "\x1b[K";
        cleared = true;
    }
    return cleared;
}

// Each row against what the terminal shows: the glyphs from the first that differs to the last
// that does, and a clear where the row got shorter. The layout's rows are the screen's from
// `top` on; those above it are as shown.
void paint_changes(painter& p, std::size_t top = 0) {
    screen& s = p.s;
    const layout& lay = p.lay;
    static const screen_row empty;
    // Styles mostly keep their places from one draw to the next: each is looked for there first.
    std::vector<int> old_style(lay.styles.size(), -1);
    for (std::size_t k = 0; k < lay.styles.size(); ++k) {
        if (k < s.styles.size() && s.styles[k] == lay.styles[k]) {
            old_style[k] = static_cast<int>(k);
            continue;
        }
        for (std::size_t j = 0; j < s.styles.size(); ++j)
            if (s.styles[j] == lay.styles[k]) old_style[k] = static_cast<int>(j);
    }
    const glyph_match match{s.text.data(), lay.text.data(), old_style.data()};
    std::size_t n = top + lay.rows.size();
    for (std::size_t r = top; r < n; ++r) {
        const screen_row& now = lay.rows[r - top];
        const screen_row& was = r < s.rows.size() ? s.rows[r] : empty;
        int col = 0;
        std::size_t i = match.common_start(was, now, col);
        // A row that now goes on in the next must end in the terminal's own wrap: its last glyph
        // is written again, and the move after it wraps.
        bool wraps_now = now.wraps && !was.wraps && !now.glyphs.empty();
        // A full row that wrapped and now ends in a line break: the terminal's wrap is dropped.
        bool unwraps = was.wraps && !now.wraps && now.width == s.columns && !now.glyphs.empty();
        if (i == now.glyphs.size() && i == was.glyphs.size() && !wraps_now && !unwraps) continue;
        if (unwraps) {
            if (i == now.glyphs.size()) col -= now.glyphs[--i].width;
            p.end_row_unwrapped(static_cast<int>(r), now, i, col);
            continue;
        }
        std::size_t end = now.glyphs.size();
        if (wraps_now) {
            if (i == end) col -= now.glyphs[--i].width;
        } else if (now.width == was.width) {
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

// Whether the glyph at byte `at` of the line is one printable ASCII character that ends before
// byte `d`: nothing typed after it can join it.
bool ascii_before(std::string_view line, std::size_t at, std::size_t d) {
    auto printable = [&](std::size_t i) {
        auto b = static_cast<unsigned char>(line[i]);
        return b >= 0x20 && b < 0x7F;
    };
    return at + 1 < d && printable(at) && printable(at + 1);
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
        if (next >= d || at > view.cursor) continue;
        // The next row stays too when its first glyph is whole before the change.
        if (next <= view.cursor && ascii_before(view.line, next, d)) return r + 1;
        return r;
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
    if (screen_watch) screen_watch(view, s.fresh);
    height = std::max(height, 1);
    // A change at the end of a line that fits the window: laid out from the row of the change.
    if (std::size_t top = rows_kept(s, view, height)) {
        layout lay = lay_out_from(view, s.styles, static_cast<int>(top), s.rows[top].line_at);
        if (lay.total <= height) {
            painter p{s, lay, {}, static_cast<int>(top), lay.cursor.row};
            paint_changes(p, top);
            p.move_to(lay.cursor.row, lay.cursor.col);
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
    // Every row of a taller line's slice is compared, the cursor's too where it has no glyphs.
    if (lay.total > height)
        lay.rows.resize(std::max(lay.rows.size(), static_cast<std::size_t>(height)));
    painter p{s, lay, {}, 0, lay.cursor.row - first};
    if (s.fresh || s.columns != lay.columns) {
        s = screen{};
        s.columns = lay.columns;
        s.scrolled = 0;
        s.style = std::string(view.colours);
        p.out.push_back('\r');
        // A last glyph in the last column: what is below is cleared from a row made after it,
        // where the window has room for one.
        int last = static_cast<int>(lay.rows.size());
        if (!paint_all(p) && (lay.total < height || lay.cursor.row - first == last)) {
            p.move_to(last, 0);
            p.out += "\x1b[J";
        }
    } else if (first != s.first) {
        if (first == s.first + 1 && s.first == s.scrolled && s.area >= height) {
            // One row more at the bottom: the top row goes into the scrollback, once. (The
            // layout's rows are those after the scroll, so a wait to wrap ends without one.)
            if (s.pending) {
                p.out += '\r';
                s.pending = false;
                s.col = 0;
            }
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
    p.move_to(lay.cursor.row - first, lay.cursor.col);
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
    columns = std::max(columns, 1);
    // Where the terminal put the cursor when it re-wrapped the rows at the new width: each line
    // (rows joined where they wrap) placed again character by character, a wide one that no
    // longer fits the end of a row moved to the next; the cursor goes with the character under
    // it. An escaped control (^X, \x9b) or a glyph cut to question marks is several characters
    // one column wide to the terminal, which it wraps one by one.
    int row = 0, col = 0;
    // The glyphs of `shown` up to column `cursor` of it (all of them for -1) placed again;
    // true when the cursor was reached.
    auto place = [&](const screen_row& shown, const std::string& text, int cursor) {
        int at = 0;  // the character's column in the old row
        for (const glyph& g : shown.glyphs) {
            bool narrow_chars = g.width > 1 && g.size == g.width &&
                                std::all_of(text.begin() + g.at, text.begin() + g.at + g.size,
                                            [](char c) { return (c & 0x80) == 0; });
            int w = narrow_chars ? 1 : std::min<int>(g.width, columns);
            for (int k = 0; k < (narrow_chars ? g.width : 1); ++k) {
                if (col + w > columns) ++row, col = 0;
                if (cursor >= 0 && at >= cursor) return true;
                col += w;
                at += narrow_chars ? 1 : g.width;
            }
        }
        if (cursor < 0) {
            if (!shown.wraps) ++row, col = 0;
            return false;
        }
        col += std::max(0, std::min(cursor, s.columns - 1) - at);
        row += col / columns;
        return true;
    };
    // The rows of a tall line that went into the scrollback are re-wrapped with the rest, and a
    // taller window shows them again: laid out once more from what the drawing was made of.
    if (s.scrolled > 0) {
        line_view was;
        was.prompt = s.prompt;
        was.line = s.line;
        was.cursor = s.line.size();
        was.columns = s.columns;
        was.colours = s.colours;
        layout above = lay_out(was, 0, s.scrolled);
        for (const screen_row& r : above.rows) place(r, above.text, -1);
    }
    static const screen_row empty;
    for (int r = 0;; ++r) {
        const screen_row& shown = r < static_cast<int>(s.rows.size()) ? s.rows[r] : empty;
        if (place(shown, s.text, r == s.row ? s.col : -1)) break;
    }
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
