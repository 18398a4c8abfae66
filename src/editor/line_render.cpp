// Laying out the edited line: a walk over the prompt and the line that places each glyph as a
// terminal with automatic margins places it.
#include "editor/line_render.hpp"

#include <algorithm>

#include "editor/char_width.hpp"
#include "editor/grapheme.hpp"
#include "text/utf8.hpp"

namespace {

constexpr std::string_view hex = "0123456789abcdef";

// The escape for bytes a terminal must not get raw: one \xNN per byte.
std::string hex_escape(std::string_view bytes) {
    std::string out;
    for (char b : bytes) {
        auto u = static_cast<unsigned char>(b);
        out += "\\x";
        out += hex[u >> 4];
        out += hex[u & 15];
    }
    return out;
}

bool printable_ascii(unsigned char b) {
    return b >= 0x20 && b < 0x7F;
}

// The end of the printable ASCII from `i` on whose characters are each a glyph one column wide:
// the last one before a byte of a wider character may start a cluster with it, so it is left out.
std::size_t ascii_run_end(std::string_view t, std::size_t i) {
    std::size_t j = i;
    while (j < t.size() && printable_ascii(static_cast<unsigned char>(t[j]))) ++j;
    if (j < t.size() && j > i && static_cast<unsigned char>(t[j]) >= 0x80) --j;
    return j;
}

// From byte `from` of `t`, a glyph's first: calls `ascii(begin, end)` for each run of printable
// ASCII characters that are glyphs of their own, one column each, and `each(text, width, begin,
// end)` for every other glyph of `t`, or `line_break(begin)` at a line break; tabs are left to
// `tab(begin)`, as their width depends on the column.
template <typename Ascii, typename Each, typename Break, typename Tab>
void for_glyphs(std::string_view t, std::size_t from, Ascii ascii, Each each, Break line_break,
                Tab tab) {
    for (std::size_t i = from; i < t.size();) {
        auto b = static_cast<unsigned char>(t[i]);
        // Printable ASCII before ASCII is a character of its own: no cluster to look for.
        if (std::size_t end = ascii_run_end(t, i); end > i) {
            ascii(i, end);
            i = end;
            continue;
        }
        std::size_t len = 1;
        char32_t c = utf8_decode(t, i, len);
        if (c == '\n') {
            line_break(i);
        } else if (c == '\t') {
            tab(i);
        } else if (c < 0x20 || c == 0x7F) {
            char shown[3] = {'^', static_cast<char>(c == 0x7F ? '?' : c + 0x40), 0};
            each(std::string_view(shown, 2), 2, i, i + 1);
        } else if ((c >= 0x80 && c <= 0x9F) || (len == 1 && b >= 0x80)) {
            std::string shown = hex_escape(t.substr(i, len));
            each(std::string_view(shown), static_cast<int>(shown.size()), i, i + len);
        } else {
            std::size_t end = next_grapheme(t, i);
            // A character of no width that leads a cluster (a prepended mark such as U+06DD) is
            // put by a terminal on whatever stands before it, not on what follows: it is a glyph
            // of its own, shown on a blank.
            if (end > i + len && char_width(c) == 0) end = i + len;
            // A cluster never swallows an escaped character that a mark follows.
            for (std::size_t k = i + len; k < end;) {
                std::size_t l2 = 1;
                char32_t d = utf8_decode(t, k, l2);
                if ((d >= 0x80 && d <= 0x9F) ||
                    (l2 == 1 && static_cast<unsigned char>(t[k]) >= 0x80)) {
                    end = k;
                    break;
                }
                k += l2;
            }
            int w = grapheme_width(t, i, end);
            if (w > 0) {
                each(t.substr(i, end - i), w, i, end);
            } else {
                // A mark with no character of its own before it is shown on a blank: a terminal
                // would put it on whatever stands before it on the screen.
                std::string on_blank(1, ' ');
                on_blank.append(t.substr(i, end - i));
                each(std::string_view(on_blank), 1, i, end);
            }
            len = end - i;
        }
        i += len;
    }
}

// The style after an SGR sequence: one that starts with a reset stands for itself, any other adds
// to what was set.
std::string after_sgr(std::string style, std::string_view seq) {
    std::string_view params = seq.substr(2, seq.size() - 3);
    if (params.empty() || params == "0") return "";
    if (params[0] == ';' || params.starts_with("0;")) return std::string(seq);
    return style.append(seq);
}

struct walker {
    walker(layout& into, int first, int count) : out(into), first_row(first), rows_kept(count) {
        out.first = first;
        enter_row();
    }
    layout& out;
    int first_row, rows_kept;
    screen_row* current = nullptr;
    int row = 0, col = 0;
    bool want_cursor = false;
    std::uint16_t style = 0;
    bool in_line = false;        // the glyphs come from the line
    std::size_t glyph_from = 0;  // the byte of the line the glyph placed next starts at

    int columns() const { return out.columns; }
    screen_row* kept(int r) {
        if (r < first_row || r - first_row >= rows_kept) return nullptr;
        auto at = static_cast<std::size_t>(r - first_row);
        if (out.rows.size() <= at) out.rows.resize(at + 1);
        return &out.rows[at];
    }
    std::uint16_t style_of(const std::string& sgr) {
        for (std::size_t k = 0; k < out.styles.size(); ++k)
            if (out.styles[k] == sgr) return static_cast<std::uint16_t>(k);
        out.styles.push_back(sgr);
        return static_cast<std::uint16_t>(out.styles.size() - 1);
    }
    // A cursor after a full row stands on the next one, which the row then wraps into.
    void take_cursor() {
        if (!want_cursor) return;
        out.cursor = col >= columns() ? cell{row + 1, 0} : cell{row, col};
        if (col >= columns() && current) current->wraps = true;
        want_cursor = false;
    }
    void next_row(bool wraps) {
        if (current) current->wraps = wraps;
        ++row;
        col = 0;
        enter_row();
    }
    // The row the glyphs go to now, when it is one that is kept.
    void enter_row() {
        current = kept(row);
        if (current && current->glyphs.capacity() == 0)
            current->glyphs.reserve(static_cast<std::size_t>(columns()));
    }
    // A glyph `w` columns wide. One that does not fit wraps whole to the next row, after blanks
    // over what is left of this one; one wider than a row is cut to fit.
    void put(std::string_view text, int w, std::uint16_t s) {
        if (w > columns()) {  // a glyph wider than a row: question marks across it
            static const std::string cut(1 << 10, '?');
            w = std::min(columns(), static_cast<int>(cut.size()));
            text = std::string_view(cut).substr(0, static_cast<std::size_t>(w));
        }
        if (w > 0 && col + w > columns()) {
            while (col < columns()) add(" ", 1, 0);
            next_row(true);
        }
        take_cursor();
        add(text, w, s);
    }
    void add(std::string_view text, int w, std::uint16_t s) {
        if (screen_row* r = current) {
            if (in_line && r->glyphs.empty()) r->line_at = static_cast<std::uint32_t>(glyph_from);
            auto at = static_cast<std::uint32_t>(out.text.size());
            if (text.size() == 1)
                out.text.push_back(text[0]);
            else
                out.text.append(text.data(), text.size());
            r->glyphs.push_back(
                {at, static_cast<std::uint16_t>(text.size()), static_cast<std::uint8_t>(w), s});
            r->width = col + w;
        }
        col += w;
    }
    void line_break() {
        if (want_cursor) {
            out.cursor = {row, col >= columns() ? columns() - 1 : col};
            want_cursor = false;
        }
        next_row(false);
    }
    // A row that is full wraps before the next glyph; what follows starts on the next row.
    void wrap_if_full() {
        if (col >= columns()) next_row(true);
    }
    // Characters one column wide in one colour, bytes [begin, end) of `t`, placed a row's worth
    // at a time.
    void ascii(std::string_view t, std::size_t begin, std::size_t end, std::uint16_t s) {
        std::string_view chars = t.substr(begin, end - begin);
        while (!chars.empty()) {
            wrap_if_full();
            take_cursor();
            std::size_t n = std::min(chars.size(), static_cast<std::size_t>(columns() - col));
            if (screen_row* r = current) {
                if (in_line && r->glyphs.empty())
                    r->line_at = static_cast<std::uint32_t>(end - chars.size());
                auto at = static_cast<std::uint32_t>(out.text.size());
                out.text.append(chars.data(), n);
                std::size_t had = r->glyphs.size();
                r->glyphs.resize(had + n);
                glyph* g = r->glyphs.data() + had;
                for (std::size_t k = 0; k < n; ++k)
                    g[k] = {static_cast<std::uint32_t>(at + k), 1, 1, s};
                r->width = col + static_cast<int>(n);
            }
            col += static_cast<int>(n);
            chars.remove_prefix(n);
        }
    }
    // `at(begin, plain, until)` gives the colour of the glyph at `begin` and lowers `until` to
    // where that colour or the cursor may change.
    template <typename At>
    void text(std::string_view t, std::size_t from, std::uint16_t plain, At at) {
        std::size_t until = 0;
        for_glyphs(
            t, from,
            [&](std::size_t begin, std::size_t end) {
                while (begin < end) {
                    until = end;
                    std::uint16_t s = at(begin, plain, until);
                    ascii(t, begin, until, s);
                    begin = until;
                }
            },
            [&](std::string_view shown, int w, std::size_t begin, std::size_t) {
                std::uint16_t s = at(begin, plain, until);
                wrap_if_full();
                put(shown, w, s);
            },
            [&](std::size_t begin) {
                at(begin, plain, until);
                line_break();
            },
            [&](std::size_t begin) {
                std::uint16_t s = at(begin, plain, until);
                wrap_if_full();
                take_cursor();
                do add(" ", 1, s);
                while (col % 8 != 0 && col < columns());
            });
        at(t.size(), plain, until);
    }
    // The prompt: its SGR sequences set the colours of what follows; its other control
    // sequences take no room and are not kept (the prompt's own bytes are written whole). With
    // `bytes`, those bytes go there as a drawing writes them, blanks included.
    void prompt(std::string_view p, std::string_view colours, std::string* bytes = nullptr) {
        std::string current(colours);
        style = style_of(current);
        for (std::size_t i = 0; i < p.size();) {
            auto b = static_cast<unsigned char>(p[i]);
            if (b == 0x1b) {
                std::size_t n = control_sequence_size(p, i);
                std::string_view seq = p.substr(i, n);
                if (n >= 3 && seq[1] == '[' && seq.back() == 'm') {
                    current = after_sgr(current, seq);
                    style = style_of(current);
                }
                if (bytes) bytes->append(seq);
                i += n;
                continue;
            }
            if (b < 0x20) {
                if (bytes) bytes->push_back(p[i]);
                ++i;
                continue;
            }
            std::size_t len = 1;
            char32_t c = utf8_decode(p, i, len);
            int w = char_width(c);
            wrap_if_full();
            if (bytes && w > 0 && w <= columns() && col + w > columns())
                bytes->append(static_cast<std::size_t>(columns() - col), ' ');
            put(p.substr(i, len), w, style);
            if (bytes) bytes->append(p, i, len);
            i += len;
        }
    }
};

// The line from its byte `from` on, then the suggestion and the row below; `plain` is the style
// of the line's uncoloured text.
void walk_line(walker& w, const line_view& v, std::uint16_t plain, std::size_t from) {
    layout& out = w.out;
    const line_decoration* d = v.decoration;
    // The spans that end before `from` are passed over at once, and each style is found when
    // its span is reached: a key at the end of a long line lays out its last row alone.
    std::size_t next_span = 0, styled = SIZE_MAX;
    std::uint16_t span_style = plain;
    if (d)
        next_span = static_cast<std::size_t>(
            std::partition_point(d->colours.begin(), d->colours.end(),
                                 [&](const colour_span& c) { return c.end <= from; }) -
            d->colours.begin());
    w.in_line = true;
    // A cursor inside a character (text typed before a combining mark or a joiner became one
    // with it) shows after it.
    bool cursor_seen = false;
    w.text(v.line, from, plain, [&](std::size_t i, std::uint16_t base, std::size_t& until) {
        w.glyph_from = i;
        if (!cursor_seen && i >= v.cursor) w.want_cursor = cursor_seen = true;
        if (i < v.cursor) until = std::min(until, v.cursor);
        if (!d) return base;
        while (next_span < d->colours.size() && d->colours[next_span].end <= i) ++next_span;
        if (next_span == d->colours.size()) return base;
        const colour_span& span = d->colours[next_span];
        if (span.begin > i) {
            until = std::min(until, span.begin);
            return base;
        }
        until = std::min(until, span.end);
        if (styled != next_span) {
            styled = next_span;
            std::string sgr = out.styles[plain];  // one string made, not two
            sgr += span.sgr;
            span_style = w.style_of(sgr);
        }
        return span_style;
    });
    w.in_line = false;
    auto same_style = [](std::size_t, std::uint16_t s, std::size_t&) { return s; };
    if (d && !d->suggestion.empty() && v.cursor == v.line.size()) {
        w.wrap_if_full();
        w.take_cursor();
        std::uint16_t grey = w.style_of(out.styles[plain] + d->suggestion_sgr);
        w.text(d->suggestion, 0, grey, same_style);
    }
    w.take_cursor();
    if (!v.below.empty()) {
        w.line_break();
        w.text(v.below, 0, plain, same_style);
        w.want_cursor = true;
        w.take_cursor();
    }
    out.total = std::max(w.row + 1, out.cursor.row + 1);
}

}  // namespace

layout lay_out(const line_view& v, int first, int count) {
    layout out;
    out.columns = v.columns > 0 ? v.columns : 80;
    std::size_t cells =
        static_cast<std::size_t>(std::min(count, 1 << 12)) * static_cast<std::size_t>(out.columns);
    out.text.reserve(std::min(cells, v.prompt.size() + v.line.size() + v.below.size()) + 64);
    walker w(out, first, count);
    // Style 0 is the colour after the prompt, so the prompt is walked once to find it.
    {
        layout probe;
        probe.columns = out.columns;
        walker p(probe, 0, 0);
        p.prompt(v.prompt, v.colours);
        out.styles.push_back(probe.styles[p.style]);
    }
    w.prompt(v.prompt, v.colours, &out.prompt_bytes);
    out.prompt_end = {w.row, w.col};
    walk_line(w, v, w.style_of(out.styles[w.style]), 0);
    if (out.rows.size() > static_cast<std::size_t>(count))
        out.rows.resize(static_cast<std::size_t>(count));
    return out;
}

layout lay_out_from(const line_view& v, std::vector<std::string> styles, int row,
                    std::size_t from) {
    layout out;
    out.columns = v.columns > 0 ? v.columns : 80;
    out.styles = std::move(styles);
    walker w(out, row, INT_MAX);
    w.row = row;
    w.enter_row();
    walk_line(w, v, 0, from);
    return out;
}

std::vector<shown_char> plain_glyphs(std::string_view text) {
    std::vector<shown_char> out;
    auto each = [&](std::string_view shown, int w, std::size_t, std::size_t) {
        out.push_back({std::string(shown), w});
    };
    for_glyphs(
        text, 0,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) out.push_back({std::string(1, text[i]), 1});
        },
        each,
        [&](std::size_t) {
            out.push_back({"^J", 2});
        },
        [&](std::size_t) {
            out.push_back({" ", 1});
        });
    return out;
}

std::string shown_safely(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        char32_t c = utf8_decode(text, i, len);
        auto b = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (len == 1 && b >= 0x80))
            out += escape_controls(text.substr(i, len)) == text.substr(i, len)
                       ? hex_escape(text.substr(i, len))
                       : escape_controls(text.substr(i, len));
        else
            out.append(text, i, len);
        i += len;
    }
    return out;
}
