// Grapheme cluster boundaries after the extended rules of Unicode's text segmentation.
#include "editor/grapheme.hpp"

#include "editor/char_width.hpp"
#include "text/utf8.hpp"

namespace {

bool hangul_joins(break_class a, break_class b) {
    using enum break_class;
    if (a == l) return b == l || b == v || b == lv || b == lvt;
    if (a == lv || a == v) return b == v || b == t;
    if (a == lvt || a == t) return b == t;
    return false;
}

// Walks a cluster forward and says where it ends.
struct cluster_walk {
    break_class last = break_class::control;
    bool pictographic_run = false;  // an emoji, then marks and a joiner: the next emoji joins
    int regional = 0;               // regional indicators in a row

    // Whether a character of class `c` goes on the cluster that `last` ended.
    bool joins(break_class c) const {
        using enum break_class;
        if (last == cr) return c == lf;
        if (last == lf || last == control || c == cr || c == lf || c == control) return false;
        if (hangul_joins(last, c)) return true;
        if (c == extend || c == zwj || c == spacing_mark || last == prepend) return true;
        if (last == zwj && c == pictographic) return pictographic_run;
        if (last == regional_indicator && c == regional_indicator) return regional % 2 == 1;
        return false;
    }
    void take(break_class c) {
        using enum break_class;
        if (c == pictographic)
            pictographic_run = true;
        else if (c != extend && c != zwj)
            pictographic_run = false;
        if (last == zwj && c != pictographic) pictographic_run = false;
        regional = c == regional_indicator ? regional + 1 : 0;
        last = c;
    }
};

break_class class_at(std::string_view text, std::size_t at, std::size_t& len) {
    len = 1;
    return grapheme_class(utf8_decode(text, at, len));
}

}  // namespace

std::size_t next_grapheme(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    cluster_walk w;
    std::size_t len = 1;
    w.take(class_at(text, at, len));
    at += len;
    while (at < text.size()) {
        break_class c = class_at(text, at, len);
        if (!w.joins(c)) break;
        w.take(c);
        at += len;
    }
    return at;
}

std::size_t prev_grapheme(std::string_view text, std::size_t at) {
    if (at == 0) return 0;
    // Back to a character that always starts a cluster (not a mark, joiner, jamo, line feed or
    // emoji that could join on), then forward by clusters. A run of flags goes back to its first.
    std::size_t start = at;
    for (;;) {
        std::size_t p = start - 1;
        while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80 && start - p < 4) --p;
        if (utf8_char_size(text, p) != start - p) p = start - 1;
        start = p;
        if (start == 0) break;
        std::size_t len = 1;
        break_class c = class_at(text, start, len);
        if (start < at &&
            (c == break_class::other || c == break_class::control || c == break_class::cr))
            break;
    }
    std::size_t found = start;
    for (std::size_t p = start; p < at;) {
        found = p;
        p = next_grapheme(text, p);
    }
    return found;
}

int grapheme_width(std::string_view text, std::size_t from, std::size_t to) {
    int width = 0;
    bool joined = false;
    for (std::size_t i = from; i < to;) {
        std::size_t len = 1;
        char32_t c = utf8_decode(text, i, len);
        if (!joined) width += char_width(c);
        joined = c == 0x200D;
        i += len;
    }
    return width;
}
