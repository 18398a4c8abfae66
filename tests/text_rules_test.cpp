// Unit tests for the shared text rules: white space, lines, words, extensions and segments.
#include "text_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lines = std::vector<std::string_view>;

// The UTF-8 bytes of one code point.
std::string utf8(char32_t c) {
    // Covers code points up to U+FFFF, which is all the tables below need. U+0085 takes the middle
    // branch: 0xC0 | 2 gives C2 and 0x80 | 5 gives 85.
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(white_space, is_exactly_the_twenty_nine_characters) {
    const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,
                              0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002,
                              0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                              0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    static_assert(std::size(white) == 29);
    for (char32_t c : white) {
        std::string text = utf8(c);
        // Starts at 0, which is no character's length, so the second check holds only if white_at
        // stores the full byte count: 1 for a tab, 3 for U+3000.
        std::size_t len = 0;
        EXPECT_TRUE(white_at(text, 0, &len)) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(len, text.size()) << std::hex << static_cast<unsigned>(c);
    }
    // Neighbours of the set, and look-alikes that are not in it.
    const char32_t not_white[] = {0x00,   0x08,   0x0E,   0x1B,   0x21,   0x84,   0x86,   0x9F,
                                  0xA1,   0x167F, 0x1681, 0x1FFF, 0x200B, 0x200C, 0x2027, 0x202A,
                                  0x202E, 0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0x180E};
    for (char32_t c : not_white) {
        std::string text = utf8(c);
        // Starts at 7 so that the check for 0 shows white_at clearing the length on failure too.
        std::size_t len = 7;
        EXPECT_FALSE(white_at(text, 0, &len)) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(len, 0u);
    }
}

TEST(white_space, invalid_utf8_is_never_white) {
    const std::string cases[] = {
        "\xC2",          // NEL cut short
        "\xE2\x80",      // LS cut short
        "\x85",          // a lone continuation byte (the second byte of NEL)
        "\xC0\xA0",      // an overlong blank
        "\xE0\x80\xA0",  // another overlong blank
        "\xE0\x82\x85",  // an overlong NEL
        "\xED\xA0\x80",  // a surrogate
        "\xFF",
    };
    // Merely joining the payload bits would turn C0 A0 into U+0020 and E0 82 85 into U+0085, so
    // these rows demand strict decoding.
    for (const std::string& text : cases) EXPECT_FALSE(white_at(text, 0)) << text;
}

TEST(white_space, trims_multi_byte_white_space_and_keeps_invalid_bytes) {
    struct row {
        std::string in, left, both;
    };
    const std::string nbsp = "\xC2\xA0", ideo = "\xE3\x80\x80", nel = "\xC2\x85";
    const row rows[] = {
        {"", "", ""},
        {" \t\n", "", ""},
        {nbsp + ideo + "a b" + nel + " ", "a b" + nel + " ", "a b"},
        {"\x1F"
         "x\x1C",
         "x\x1C", "x"},
        {"\xC2"
         "a\xC2",
         "\xC2"
         "a\xC2",
         "\xC2"
         "a\xC2"},
        {" \xE2\x80", "\xE2\x80", "\xE2\x80"},
        {"\xEF\xBB\xBF x", "\xEF\xBB\xBF x", "\xEF\xBB\xBF x"},  // a byte-order mark is no white
        {"a\xE2\x80\x8B", "a\xE2\x80\x8B", "a\xE2\x80\x8B"},     // nor is a zero-width space
        // At the end: a white character after an invalid byte goes, one followed by a stray
        // continuation byte stays, and so does a lone continuation byte of a white one.
        {"a\xF0\xE2\x80\xA8", "a\xF0\xE2\x80\xA8", "a\xF0"},
        {"a\xE2\x80\xA8\xA8", "a\xE2\x80\xA8\xA8", "a\xE2\x80\xA8\xA8"},
        {"a\x85 ", "a\x85 ", "a\x85"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(trim_left(r.in), r.left) << r.in;
        // The last byte alone cannot decide: A8 ends a white U+2028 in E2 80 A8, but in E2 80 A8
        // A8 the final A8 belongs to no character, so trimming stops there.
        EXPECT_EQ(trim(r.in), r.both) << r.in;
    }
}

TEST(white_space, splits_words_at_runs_of_any_white_space) {
    EXPECT_EQ(split_words(""), lines{});
    EXPECT_EQ(split_words(" \xE3\x80\x80 "), lines{});
    EXPECT_EQ(split_words("  ls\xC2\xA0\t-l\xE2\x80\xA8x  "), (lines{"ls", "-l", "x"}));
    // The literal is broken after \xC2 because b is a hex digit and would be read as part of the
    // escape. C2 before b is not white, so both bytes stay in one word.
    EXPECT_EQ(split_words("a\xC2"
                          "b \xFF"),
              (lines{"a\xC2"
                     "b",
                     "\xFF"}));
    EXPECT_EQ(split_words("\xE2\x80\x8B"
                          "a"),
              (lines{"\xE2\x80\x8B"
                     "a"}));
}

TEST(line_rule, splits_at_every_break_and_drops_one_final_break) {
    struct row {
        std::string in;
        lines out;
    };
    // A break ends a line rather than separating two, so "a\n" is one line, "a\n\n" is two and
    // empty text has none. CR LF is one break but LF CR is two, hence the empty line in "a\n\rb".
    const row rows[] = {
        {"", {}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\vb\fc", {"a", "b", "c"}},
        {"a\x1C"
         "b\x1D"
         "c\x1E"
         "d",
         {"a", "b", "c", "d"}},
        {"a\x1F"
         "b",
         {"a\x1F"
          "b"}},  // US separates words, not lines
        {"a\xC2\x85"
         "b",
         {"a", "b"}},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         {"a", "b"}},
        {"a\xC2"
         "b\xE2\x80"
         "c",
         {"a\xC2"
          "b\xE2\x80"
          "c"}},
    };
    for (const row& r : rows) EXPECT_EQ(split_lines(r.in), r.out) << r.in;
}

TEST(line_rule, reading_turns_cr_lf_and_lone_cr_into_lf) {
    // After c come LF, CR and CR LF: three breaks in four bytes, so three LF in the result.
    // Replacing each CR without looking at the byte after it would give four.
    std::string text = "a\r\nb\rc\n\r\r\nd";
    normalize_line_breaks(text);
    EXPECT_EQ(text, "a\nb\nc\n\n\nd");
}

TEST(extension_rule, takes_the_last_dot_of_the_last_name) {
    struct row {
        std::string_view path, ext;
        // By default only the slash separates names, so dir.d\x is a single name with the
        // extension .d\x. When true, the backslash separates as well and the last name is x,
        // without an extension.
        bool windows = false;
    };
    // Dots at the start of a name begin no extension, so ..wav has none while ..foo.sh has .sh.
    // Trailing separators and a last part of "." are skipped, but ".." counts as the last name, so
    // x.sh/.. gives nothing.
    const row rows[] = {
        {"x.sh", ".sh"},
        {"a.b.mp3", ".mp3"},
        {"..foo.sh", ".sh"},
        {"x.", "."},
        {"x..", "."},
        {"x", ""},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"...", ""},
        {".wav", ""},
        {"..wav", ""},
        {"X.SH", ".SH"},
        {"x.sh/", ".sh"},
        {"x.sh//", ".sh"},
        {"x.sh/.", ".sh"},
        {"x.sh/./", ".sh"},
        {"x.sh/..", ""},
        {"/", ""},
        {"dir.d/x", ""},
        {"dir/x.wav", ".wav"},
        {"dir.d\\x", ".d\\x"},
        {"dir.d\\x", "", true},
        {"a\\x.sh\\", ".sh", true},
        {"a\\x.sh\\.\\", ".sh", true},
    };
    for (const row& r : rows) EXPECT_EQ(extension(r.path, r.windows), r.ext) << r.path;
}

TEST(segments, split_at_every_pair_of_ampersands) {
    struct row {
        std::string_view line;
        lines out;
    };
    // Pairs are taken from the left: three ampersands are a break and a literal &, four are two
    // breaks around an empty segment. Quotes do not protect a pair. White space is dropped only at
    // the start of the whole line, so " echo b" keeps its blank. An empty line still gives one
    // segment, unlike split_lines.
    const row rows[] = {
        {"", {""}},
        {"echo a", {"echo a"}},
        {"echo a&&echo b", {"echo a", "echo b"}},
        {"echo a && echo b", {"echo a ", " echo b"}},
        {"a&&&b", {"a", "&b"}},
        {"a&&&&b", {"a", "", "b"}},
        {"a&b", {"a&b"}},
        {"a&&", {"a", ""}},
        {"&&a", {"", "a"}},
        {" \t&&a", {"", "a"}},
        {"\xC2\xA0 echo \"x&&y\"", {"echo \"x", "y\""}},
        {"a&& \t", {"a", " \t"}},
    };
    for (const row& r : rows) EXPECT_EQ(split_segments(r.line), r.out) << r.line;
}

TEST(segments, word_and_rest) {
    struct row {
        std::string_view text, word, rest;
    };
    const row rows[] = {
        {"ls", "ls", ""},
        {"ls -l ", "ls", " -l "},
        {" cd\xC2\xA0x", "cd", "\xC2\xA0x"},
        {"  ./run a", "./run", " a"},
        {"", "", ""},
        {"   ", "", ""},
        {"echo\t\"a  b\"", "echo", "\t\"a  b\""},
    };
    for (const row& r : rows) {
        // The word skips leading white space; the rest begins with the white space that ended the
        // word and keeps its own end untrimmed, so no byte after the word is lost.
        segment s = make_segment(r.text);
        EXPECT_EQ(s.text, r.text);
        EXPECT_EQ(s.word, r.word) << r.text;
        EXPECT_EQ(s.rest, r.rest) << r.text;
    }
}

TEST(segments, plain_argument_deletes_every_quote_then_trims) {
    struct row {
        std::string_view rest, plain;
    };
    // The order shows in the row with blanks inside the quotes: deleting the quotes first exposes
    // those blanks to the trim and leaves x, while trimming first would keep them. Quotes need not
    // pair up.
    const row rows[] = {
        {"", ""},           {" docs ", "docs"}, {" \"my docs\"", "my docs"},    {" 'it''s'", "its"},
        {" \"a' b", "a b"}, {" \" x \" ", "x"}, {"\xE3\x80\x80x\xC2\xA0", "x"}, {" \"\"", ""},
    };
    for (const row& r : rows) EXPECT_EQ(plain_argument(r.rest), r.plain) << r.rest;
}

TEST(substitution, replaces_every_hit_once_left_to_right) {
    // The search goes on after the text just put in. That is why "aaaa" ends as "aa" and not "a",
    // and why a replacement that contains the searched text cannot loop. An empty search text
    // changes nothing.
    struct {
        std::string text, from, to, want;
    } rows[] = {
        {"a%X%b%X%", "%X%", "12", "a12b12"},
        {"%X%%X%", "%X%", "", ""},
        {"aaaa", "aa", "a", "aa"},                   // hits do not overlap
        {"$path$", "$path$", "$path$x", "$path$x"},  // what comes in is not replaced again
        {"none here", "%X%", "y", "none here"},
        {"abc", "", "y", "abc"},
    };
    for (const auto& row : rows) {
        std::string text = row.text;
        replace_all(text, row.from, row.to);
        EXPECT_EQ(text, row.want) << row.text;
    }
}

TEST(escaping, shows_every_control_character_and_only_those) {
    // Controls with a letter escape use it, other seven-bit ones get three octal digits (1B is
    // \033), and C1 bytes get hex. C2 9B is a C1 character and is shown as two bytes, while C5 9B
    // is a letter and stays, so bytes must be judged within their character.
    struct {
        std::string name, shown;
    } rows[] = {
        {"plain name.txt", "plain name.txt"},
        {"caf\xc3\xa9 \xe2\x80\x94 \xc5\x9b", "caf\xc3\xa9 \xe2\x80\x94 \xc5\x9b"},  // 9B inside ś
        {"t\x1b]2;pwned\a", "t\\033]2;pwned\\a"},
        {"c\x1b[2J", "c\\033[2J"},
        {"two\nlines\r\t\b\v\f", "two\\nlines\\r\\t\\b\\v\\f"},
        {std::string("nul\0x", 5) + "\x01\x1f", "nul\\000x\\001\\037"},
        {"del\x7f", "del\\177"},
        {"raw\x9b\x80", "raw\\x9b\\x80"},                  // stray C1 bytes
        {"c1\xc2\x9b\xc2\x85", "c1\\xc2\\x9b\\xc2\\x85"},  // C1 characters
        {"\xff\xc2\xa0 keeps", "\xff\xc2\xa0 keeps"},      // other invalid bytes and NBSP stay
    };
    for (const auto& row : rows) EXPECT_EQ(escape_controls(row.name), row.shown) << row.shown;
}

TEST(input_line, loses_nul_bytes_and_is_dropped_past_the_cap) {
    std::string line;
    bool dropped = false;
    // The lengths are explicit because a string_view made from a bare literal would stop at the
    // first NUL. One line may arrive in several pieces.
    add_input(line, std::string_view("ec\0ho", 5), dropped);
    add_input(line, std::string_view("\0\0 a", 4), dropped);
    EXPECT_EQ(line, "echo a");
    EXPECT_FALSE(dropped);
    // Endless NUL bytes never make the line grow.
    const std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 100; ++i) add_input(line, zeros, dropped);
    EXPECT_EQ(line, "echo a");
    // A line of exactly the cap is kept; one byte more drops it, and the rest of it is ignored.
    add_input(line, std::string(max_text - line.size(), 'x'), dropped);
    EXPECT_EQ(line.size(), max_text);
    EXPECT_FALSE(dropped);
    // The flag carries over between calls: once it is set, later pieces are ignored, so the tail
    // of an overlong line is not taken for a line of its own.
    add_input(line, "y", dropped);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(line, "");
    add_input(line, "more", dropped);
    EXPECT_EQ(line, "");
}

TEST(utf8, lead_bytes_announce_the_length_of_a_character) {
    struct {
        unsigned char first, last;
        std::size_t size;
    } rows[] = {
        {0x00, 0x7F, 1}, {0x80, 0xBF, 1}, {0xC0, 0xDF, 2},
        {0xE0, 0xEF, 3}, {0xF0, 0xF4, 4}, {0xF5, 0xFF, 1},  // no character begins with 0xF5..0xFF
    };
    // The counter is wider than a byte because an unsigned char would wrap from 0xFF to 0 and the
    // last row would never end. The rows leave no gaps, so all 256 values are tried.
    for (const auto& row : rows)
        for (unsigned b = row.first; b <= row.last; ++b) EXPECT_EQ(utf8_size(b), row.size) << b;
    EXPECT_EQ(utf8_length("\xf5\x80\x80\x80"), 4u);
    EXPECT_EQ(utf8_char_size("\xf4\x8f\xbf\xbf", 0), 4u);
}

TEST(utf8, the_first_invalid_byte_is_found) {
    const std::string ascii = "plain ascii, longer than a word";
    struct {
        std::string text;
        std::size_t at;
    } rows[] = {
        {"", std::string_view::npos},
        {ascii, std::string_view::npos},
        {ascii + "\xd0\xbf\xf0\x9f\x90\xa7\xef\xbf\xbd" + ascii, std::string_view::npos},
        {ascii + "\xff", ascii.size()},
        {"ab\xc3", 2},                           // cut short at the end
        {"ab\xc3(", 2},                          // a byte that cannot continue it
        {"\xc0\xaf", 0},                         // overlong
        {"x\xed\xb0\x80", 1},                    // a surrogate
        {"\xf4\x90\x80\x80", 0},                 // past U+10FFFF
        {ascii + "\x80" + ascii, ascii.size()},  // found inside a run of plain words
    };
    // The offset is where the broken character starts, not the byte that breaks it: "ab\xc3("
    // gives 2, although the parenthesis is at 3. Valid or empty text gives npos.
    for (const auto& row : rows) EXPECT_EQ(utf8_invalid_at(row.text), row.at) << row.text;
}

TEST(utf8, reads_one_character_a_byte_at_a_time) {
    struct {
        std::string input, character, left;
    } rows[] = {
        {"ab", "a", "b"},
        {"\xc3\xa9x", "\xc3\xa9", "x"},
        {"\xf0\x9f\x90\xa7!", "\xf0\x9f\x90\xa7", "!"},
        {"\xe2\x82", "\xe2\x82", ""},  // input ends inside the character
        {"\xc3x", "\xc3x", ""},        // a byte that cannot continue it is kept and ends it
        {"\xf5\x80", "\xf5", "\x80"},  // 0xF5 stands alone
        {"\x80\x80", "\x80", "\x80"},
    };
    for (const auto& row : rows) {
        // The first byte is handed over directly, so the reader supplies bytes from index 1 on.
        std::size_t pos = 1;
        // Returning false at the end of input lets read_utf8_char give back the part it has. As
        // pos is captured by reference, it then tells how much was taken: for F0 9F 90 A7 three
        // calls, with "!" left over.
        auto next = [&](char& c) {
            if (pos == row.input.size()) return false;
            c = row.input[pos++];
            return true;
        };
        EXPECT_EQ(read_utf8_char(row.input[0], next), row.character) << row.input;
        EXPECT_EQ(row.input.substr(pos), row.left) << row.input;
    }
}

}  // namespace
