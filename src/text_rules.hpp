// Text rules shared by the whole shell: white space, lines, words, segments, extensions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One of the 29 white-space characters; `len` receives the bytes it takes (0 when not white).
bool white_at(std::string_view text, std::size_t pos, std::size_t* len = nullptr);

std::string_view trim_left(std::string_view text);
std::string_view trim_right(std::string_view text);
std::string_view trim(std::string_view text);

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

// The character at `pos`; an invalid, overlong or truncated sequence reads as U+FFFD of one byte.
char32_t utf8_decode(std::string_view text, std::size_t pos, std::size_t& len);

// Deletes every NUL byte, as every command line loses them before anything reads it.
void remove_nul(std::string& text);

// The most the shell takes of one file or one input line (64 MiB); endless input such as
// /dev/zero cannot make it grow past that.
constexpr std::size_t max_text = std::size_t{64} << 20;

// Adds bytes read for an input line, less their NUL bytes. A line that grows past `max_text` is
// emptied and marked `dropped`, and the rest of it is ignored as it is read.
void add_input(std::string& line, std::string_view bytes, bool& dropped);

// The text with C0 controls, DEL and C1 controls shown as escapes (\n, \033, \x9b), so a file
// name cannot move the cursor, clear the screen or set the title when it is shown at a terminal.
std::string escape_controls(std::string_view text);

// Number of UTF-8 characters; an invalid byte counts as one.
std::size_t utf8_length(std::string_view text);

// Bytes of the UTF-8 character that begins with `lead` (1 for a byte that cannot begin one:
// a continuation byte, or 0xF5 and above).
std::size_t utf8_size(unsigned char lead);

// The UTF-8 character that begins with `lead`, its other bytes read one at a time through
// `next(char&)`, which returns false when no byte comes. A byte that cannot continue the
// character ends it and is kept with it, so nothing read is lost.
template <typename Next>
std::string read_utf8_char(char lead, Next next) {
    std::string ch(1, lead);
    for (std::size_t k = 1, size = utf8_size(static_cast<unsigned char>(lead)); k < size; ++k) {
        char c;
        if (!next(c)) break;
        ch += c;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) break;
    }
    return ch;
}
// Bytes of the character at `pos`, counted as `utf8_length` counts them.
std::size_t utf8_char_size(std::string_view text, std::size_t pos);

bool starts_with(std::string_view text, std::string_view prefix);
