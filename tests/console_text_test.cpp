// Unit tests for console_text: output cut for a console that takes text, SGR as attributes.
#include "platform/console_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kind = console_piece::kind;

// What the console would get for `chunks` written one after another: the pieces, each written
// as "T(text)", "C(params)" or "W(title)", and whatever is still waiting at the end.
std::string console_gets(const std::vector<std::string>& chunks, bool sequences,
                         std::string* waiting = nullptr) {
    std::string out, rest;
    for (const std::string& chunk : chunks) {
        std::string data = rest + chunk;
        std::vector<console_piece> pieces;
        std::size_t used = split_console_output(data, sequences, pieces);
        for (const console_piece& p : pieces) {
            const char* tag = p.what == kind::text ? "T(" : p.what == kind::colors ? "C(" : "W(";
            out += tag + std::string(p.text) + ")";
        }
        rest = data.substr(used);
    }
    if (waiting) *waiting = rest;
    return out;
}

bool whole_characters(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if ((c & 0xC0) == 0x80 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST(console_text, a_character_cut_between_two_writes_goes_out_whole) {
    const std::string text = "пр ⊞ 😀\x1b[31mé\x1b[0m";  // 2-, 3- and 4-byte characters
    for (bool sequences : {false, true}) {
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            std::string data = text.substr(0, cut), written, waiting;
            std::vector<console_piece> pieces;
            std::size_t used = split_console_output(data, sequences, pieces);
            for (const console_piece& p : pieces) {
                ASSERT_TRUE(p.what != kind::text || whole_characters(p.text)) << cut;
                if (p.what == kind::text) written += p.text;
            }
            std::string second = data.substr(used) + text.substr(cut);
            pieces.clear();
            EXPECT_EQ(split_console_output(second, sequences, pieces), second.size()) << cut;
            for (const console_piece& p : pieces)
                if (p.what == kind::text) written += p.text;
            std::string plain = sequences ? "пр ⊞ 😀é" : text;
            EXPECT_EQ(written, plain) << "cut at " << cut << (sequences ? " translated" : "");
        }
    }
}

TEST(console_text, escape_sequences_become_console_calls_or_vanish) {
    struct row {
        std::vector<std::string> chunks;
        std::string out, waiting;
    };
    const row rows[] = {
        {{"a\x1b[31mb\x1b[0m\n"}, "T(a)C(31)T(b)C(0)T(\n)", ""},
        {{"\x1b[40m\x1b[32m"}, "C(40)C(32)", ""},
        {{"\x1b]2;x ⊞\a"}, "W(x ⊞)", ""},
        {{"\x1b]0;t\x1b\\z"}, "W(t)T(z)", ""},
        {{"\x1b]2;\a"}, "W()", ""},
        // Sequences the console cannot act on leave nothing on the screen.
        {{"a\x1b[2Jb\x1b[?25h\x1b]8;;x\ac\x1b(Bd"}, "T(a)T(b)T(c)T(d)", ""},
        // A byte that cannot belong to a sequence ends it and shows.
        {{"\x1b[3\x01z"}, "T(\x01z)", ""},
        // Cut anywhere, a sequence waits for the rest.
        {{"x\x1b", "[3", "1mé"}, "T(x)C(31)T(é)", ""},
        {{"\x1b]2;ab", "c\xd0", "\xb4\a!"}, "W(abcд)T(!)", ""},
        {{"ok\x1b[3"}, "T(ok)", "\x1b[3"},
        {{"\x1b[0"}, "", "\x1b[0"},
    };
    for (const row& r : rows) {
        std::string waiting;
        EXPECT_EQ(console_gets(r.chunks, true, &waiting), r.out) << r.chunks[0];
        EXPECT_EQ(waiting, r.waiting) << r.chunks[0];
    }
    // A console that shows sequences itself gets them as they are.
    EXPECT_EQ(console_gets({"a\x1b[31mb\x1b]2;t\a"}, false), "T(a\x1b[31mb\x1b]2;t\a)");
    // A sequence that never ends is given up, not held for ever.
    std::string endless = "\x1b]2;" + std::string(5000, 'a');
    std::string waiting;
    std::string out = console_gets({endless}, true, &waiting);
    EXPECT_EQ(out.find("W("), std::string::npos);
    EXPECT_EQ(waiting, "");
}

TEST(console_text, sgr_parameters_set_console_attributes) {
    struct row {
        unsigned short before;
        const char* params;
        unsigned short after;
    };
    const unsigned short found = 0x1E;  // yellow on blue as the console had it
    const row rows[] = {
        // The text colours `color` writes: black, red, green, yellow, blue, magenta, cyan, white.
        {0x07, "30", 0x00},
        {0x07, "31", 0x04},
        {0x07, "32", 0x02},
        {0x07, "33", 0x06},
        {0x07, "34", 0x01},
        {0x07, "35", 0x05},
        {0x07, "36", 0x03},
        {0x07, "37", 0x07},
        {0x07, "90", 0x08},
        {0x0F, "31", 0x04},  // a plain colour after a bright one is plain
        {0x07, "40", 0x07},
        {0x07, "42", 0x27},
        {0x07, "46", 0x37},
        {0x07, "100", 0x87},
        {0x07, "36;44", 0x13},
        {0x47, "0", found},
        {0x47, "", found},
        {0x47, "39", 0x4E},
        {0x47, "49", 0x17},
        {0x04, "1", 0x0C},
        {0x0C, "22", 0x04},
        {0x07, "38;5;196;32", 0x02},
        {0x07, "48;2;1;2;3;31", 0x04},
        {0x07, "4", 0x07},
        {0x07, "99999999999;31", 0x04},
    };
    for (const row& r : rows) EXPECT_EQ(apply_sgr(r.before, r.params, found), r.after) << r.params;
}

TEST(console_text, key_sequences_end_where_the_terminal_ends_them) {
    struct row {
        const wchar_t* keys;
        std::size_t length;
    };
    const row rows[] = {
        {L"\x1b", 0},      {L"\x1b[", 0},  {L"\x1b[1", 0},  {L"\x1b[1~", 4},
        {L"\x1b[4~", 4},   {L"\x1b[A", 3}, {L"\x1bO", 0},   {L"\x1bOH", 3},
        {L"\x1b[1;5C", 6}, {L"\x1bx", 2},  {L"\x1b[1x", 4}, {L"\x1b[1\x01", 3},
    };
    for (const row& r : rows) EXPECT_EQ(key_sequence_length(r.keys), r.length) << r.length;
}

}  // namespace
