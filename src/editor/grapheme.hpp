// Grapheme clusters: what a reader takes for one character (a letter with its accents, a flag,
// an emoji joined from several, a Hangul syllable from its jamo), moved over and deleted whole.
#pragma once

#include <cstddef>
#include <string_view>

// The grapheme break classes of the Unicode data, in the order the generated table numbers them.
enum class break_class : unsigned char {
    other,
    cr,
    lf,
    control,
    extend,
    zwj,
    regional_indicator,
    prepend,
    spacing_mark,
    l,
    v,
    t,
    lv,
    lvt,
    pictographic,
};
break_class grapheme_class(char32_t c);

// The end of the cluster that starts at `at`.
std::size_t next_grapheme(std::string_view text, std::size_t at);
// The start of the cluster that ends at `at`.
std::size_t prev_grapheme(std::string_view text, std::size_t at);
// Columns of the cluster [from, to): its characters' widths, where a character joined on by a
// zero-width joiner takes none, as terminals draw an emoji sequence in the room of its first.
int grapheme_width(std::string_view text, std::size_t from, std::size_t to);
