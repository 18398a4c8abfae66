// Colouring the line as it is typed: each command word by what would run, separators, quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/line_render.hpp"
#include "prompt/lookup.hpp"
#include "shell_state.hpp"

// The colour of a suggestion drawn after the cursor.
extern const std::string_view suggestion_colour;

// The colours of the segments of the line coloured last, counted from each segment's start: a
// key changes one segment, so the others are taken from here rather than resolved again, and in
// the one it changed the command words are kept when the key came after the text that tells
// them. A segment whose colours waited on a listing not made in time is not taken, so the next
// key asks again.
struct segment_colours {
    struct segment {
        std::string text;
        std::vector<colour_span> spans;  // all of the segment's colours
        std::vector<colour_span> words;  // its command words' alone
        std::size_t words_read = 0;      // how much of `text` the words depend on
        bool by_sh = false;              // read by the POSIX shell: its quoting rules
        bool sure = false;
    };
    std::vector<segment> last;
};

// The spans of a line, in order and not overlapping; text outside them keeps the default colour.
// With `kept`, segments coloured before at this prompt (with the same `cache`) are taken from it.
std::vector<colour_span> colour_line(const shell_state& s, lookup_cache& cache,
                                     std::string_view line, segment_colours* kept = nullptr);
