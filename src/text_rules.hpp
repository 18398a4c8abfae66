// Text rules shared by the whole shell: white space, lines, words, segments, extensions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/input_text.hpp"
#include "text/utf8.hpp"

// One of the 29 white-space characters; `len` receives the bytes it takes (0 when not white).
bool white_at(std::string_view text, std::size_t pos, std::size_t* len = nullptr);

std::string_view trim_left(std::string_view text);
std::string_view trim_right(std::string_view text);
std::string_view trim(std::string_view text);
// Whether the text begins or ends with white space, which trimming would take away.
bool white_at_edge(std::string_view text);

// Words separated by runs of white space.
std::vector<std::string_view> split_words(std::string_view text);

// Lines split at LF, CR LF, CR, VT, FF, FS, GS, RS, NEL, LS and PS; a final break adds no line.
std::vector<std::string_view> split_lines(std::string_view text);

// Every CR LF and lone CR becomes LF, as every file is read.
void normalize_line_breaks(std::string& text);

// The extension of a path's last component ("" when it has none); `windows` adds "\" as separator.
std::string_view extension(std::string_view path, bool windows);

// Segments of a command line, split at every "&&" after its leading white space is removed.
std::vector<std::string_view> split_segments(std::string_view line);

// Hands `each` the segments of a line one by one, as split_segments finds them, until it returns
// false; the line that runs needs no list of them.
template <typename Fn>
void each_segment(std::string_view line, Fn each) {
    line = trim_left(line);
    for (std::size_t start = 0;;) {
        std::size_t pos = line.find("&&", start);
        if (pos == std::string_view::npos) {
            each(line.substr(start));
            return;
        }
        if (!each(line.substr(start, pos - start))) return;
        start = pos + 2;
    }
}

// The command word of a segment and the rest that follows it (starting with the white space).
struct segment {
    std::string_view text;
    std::string_view word;
    std::string_view rest;
};
segment make_segment(std::string_view text);

// The rest with every quote character deleted, then trimmed.
std::string plain_argument(std::string_view rest);

// Deletes every ' and ".
std::string without_quotes(std::string_view text);

// Replaces every `from` in one pass, so a text with a million hits costs no more than its length.
void replace_all(std::string& text, std::string_view from, std::string_view to);
