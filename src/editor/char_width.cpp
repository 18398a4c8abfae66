// Display widths and grapheme break classes from the tables that the build generates from
// Debian's Unicode data files (tools/char_width_table.py), so every platform measures text the
// same way.
#include "editor/char_width.hpp"

#include <algorithm>
#include <iterator>

#include "editor/grapheme.hpp"
#include "text/utf8.hpp"

namespace {

struct value_range {
    char32_t first, last;
    int value;
};

#include "char_width_table.inc"

template <std::size_t n>
int look_up(const value_range (&table)[n], char32_t c, int otherwise) {
    auto it = std::upper_bound(std::begin(table), std::end(table), c,
                               [](char32_t v, const value_range& r) { return v < r.first; });
    if (it == std::begin(table)) return otherwise;
    --it;
    return c <= it->last ? it->value : otherwise;
}

}  // namespace

int char_width(char32_t c) {
    if (c < 0x300) return 1;  // nothing below the combining marks is wide or zero
    return look_up(width_table, c, 1);
}

break_class grapheme_class(char32_t c) {
    if (c < 0x7F) {
        if (c == '\r') return break_class::cr;
        if (c == '\n') return break_class::lf;
        return c < 0x20 ? break_class::control : break_class::other;
    }
    return static_cast<break_class>(look_up(break_table, c, 0));
}

std::size_t control_sequence_size(std::string_view p, std::size_t i) {
    std::size_t end = i + 2;
    if (end > p.size()) return p.size() - i;
    if (p[i + 1] == '[') {  // CSI: parameters up to a final byte
        while (end < p.size() && !(p[end] >= 0x40 && p[end] <= 0x7E)) ++end;
        return std::min(p.size(), end + 1) - i;
    }
    if (p[i + 1] == ']') {  // OSC: up to BEL or ESC backslash
        while (end < p.size() && p[end] != '\a' && p.compare(end, 2, "\x1b\\") != 0) ++end;
        if (end == p.size()) return end - i;
        return std::min(p.size(), end + (p[end] == '\a' ? 1 : 2)) - i;
    }
    return end - i;
}

std::size_t text_width(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\x1b') {
            i += control_sequence_size(text, i);
            continue;
        }
        std::size_t len = 1;
        char32_t c = utf8_decode(text, i, len);
        if (c >= 0x20 && c != 0x7F) columns += static_cast<std::size_t>(char_width(c));
        i += len;
    }
    return columns;
}
