// The line editor's parts on their own: keys from terminal bytes, display widths, where the
// line lands on the screen and the text operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/char_width.hpp"
#include "editor/edit_ops.hpp"
#include "editor/keys.hpp"
#include "editor/line_render.hpp"

namespace {

TEST(keys, decode_the_forms_terminals_send) {
    struct {
        std::string bytes;
        key_name name;
        std::size_t used;
    } rows[] = {
        {"a", key_name::text, 1},
        {"\xc3\xa9x", key_name::text, 2},
        {"\xf0\x9f\x98\x80", key_name::text, 4},
        {"\r", key_name::enter, 1},
        {"\x7f", key_name::backspace, 1},
        {"\x08", key_name::backspace, 1},
        {"\x1b[D", key_name::left, 3},
        {"\x1bOD", key_name::left, 3},
        {"\x1b[1;5D", key_name::word_left, 6},  // xterm Ctrl+Left
        {"\x1b[1;3C", key_name::word_right, 6},
        {"\x1bOd", key_name::word_left, 3},  // rxvt Ctrl+Left
        {"\x1b[H", key_name::home, 3},
        {"\x1bOH", key_name::home, 3},
        {"\x1b[1~", key_name::home, 4},  // the Linux console, and the Windows console's pause
        {"\x1b[7~", key_name::home, 4},  // rxvt
        {"\x1b[F", key_name::end, 3},
        {"\x1b[4~", key_name::end, 4},
        {"\x1b[8~", key_name::end, 4},
        {"\x1b[3~", key_name::del, 4},
        {"\x1b[200~", key_name::paste_begin, 6},
        {"\x1b"
         "b",
         key_name::word_left, 2},
        {"\x1b"
         "d",
         key_name::kill_word_right, 2},
        {"\x1b\x7f", key_name::kill_word_left, 2},
        {"\x1b[15~", key_name::ignored, 5},  // F5: taken whole, does nothing
        {"\x1a", key_name::ignored, 1},      // Ctrl+Z
        {"\x1c", key_name::ignored, 1},      // Ctrl+\ .
        {"\x03", key_name::interrupt, 1},
        {"\x12", key_name::search, 1},
        {"\xff", key_name::ignored, 1},  // no UTF-8: dropped
    };
    for (const auto& row : rows) {
        key k;
        EXPECT_EQ(decode_key(row.bytes, false, k), row.used) << ::testing::PrintToString(row.bytes);
        EXPECT_EQ(k.name, row.name) << ::testing::PrintToString(row.bytes);
    }
    key k;
    EXPECT_EQ(decode_key("\xc3", false, k), 0u);  // the rest of the character is on its way
    EXPECT_EQ(decode_key("\x1b", false, k), 0u);
    EXPECT_EQ(decode_key("\x1b[1;", false, k), 0u);
    EXPECT_EQ(decode_key("\x1b", true, k), 1u);  // nothing followed: the Escape key
    EXPECT_EQ(k.name, key_name::escape);
    EXPECT_EQ(decode_key("\xc3\xa9", false, k), 2u);
    EXPECT_EQ(k.text, "\xc3\xa9");
}

TEST(char_width, comes_from_the_unicode_tables) {
    struct {
        char32_t c;
        int width;
    } rows[] = {
        {U'a', 1},      {U'\u00e9', 1}, {U'\u4f60', 2},     {U'\uff21', 2},  // fullwidth A
        {U'\u0301', 0}, {U'\u200b', 0}, {U'\U0001F600', 2}, {U'\U0001F427', 2},
        {U'\u1160', 0},  // a Hangul vowel joins the syllable before it
        {U'\uFE0F', 0}, {U'\u00ad', 1}, {U'\u2500', 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(char_width(row.c), row.width) << static_cast<unsigned>(row.c);
    EXPECT_EQ(text_width("\x1b[32mgo\x1b[0m> "), 4u);
    EXPECT_EQ(text_width("\x1b]2;title\a$ "), 2u);
    EXPECT_EQ(text_width("\x1b]2;title\x1b\\$"), 1u);
    EXPECT_EQ(text_width("\xf0\x9f\x90\xa7 \xe4\xbd\xa0"
                         "e\xcc\x81"),
              6u);
}

TEST(line_render, places_the_cursor_across_wrapped_rows) {
    struct {
        std::string prompt, line;
        std::size_t cursor;
        int columns, row, col;
    } rows[] = {
        {"> ", "abc", 3, 10, 0, 5},
        {"> ", "abcdefgh", 8, 10, 1, 0},  // a full row: the cursor waits on the next
        {"> ", "abcdefghij", 3, 10, 0, 5},
        {"> ", "abcdefghij", 10, 10, 1, 2},
        {"\x1b[31m>\x1b[0m ", "abc", 1, 10, 0, 3},    // colours take no room
        {"> ", "abcdefg\xe4\xbd\xa0", 10, 10, 1, 2},  // a wide character at the edge wraps whole
        {"> ", "abcdefg\xe4\xbd\xa0", 7, 10, 1, 0},   // the cursor goes with it
        {"> ", "a\tb", 2, 20, 0, 8},                  // a tab reaches the next stop
        {"> ", "one\ntwo", 7, 20, 1, 3},              // a pasted line break starts a row
        {"> ", "\x01z", 2, 20, 0, 5},                 // a control character shows as ^A
    };
    for (const auto& row : rows) {
        line_view v;
        v.prompt = row.prompt;
        v.line = row.line;
        v.cursor = row.cursor;
        v.columns = row.columns;
        cell c = cursor_cell(v);
        EXPECT_EQ(c.row, row.row) << row.line << " at " << row.cursor;
        EXPECT_EQ(c.col, row.col) << row.line << " at " << row.cursor;
    }
}

TEST(line_render, redraws_from_the_prompt_row_and_returns_to_the_cursor) {
    line_view v;
    v.prompt = "> ";
    v.line = "abcdefghijkl";
    v.cursor = 1;
    v.columns = 10;
    drawn state;
    EXPECT_EQ(redraw(v, state), "\r\x1b[J> abcdefghijkl\x1b[1A\r\x1b[3C");
    EXPECT_EQ(state.cursor_row, 0);
    v.cursor = 12;
    EXPECT_EQ(redraw(v, state), "\r\x1b[J> abcdefghijkl\r\x1b[4C");
    EXPECT_EQ(state.cursor_row, 1);
    v.line = "ab";  // from the second row: up first, then clear what was below
    v.cursor = 2;
    EXPECT_EQ(redraw(v, state), "\x1b[1A\r\x1b[J> ab\r\x1b[4C");
    line_decoration d;
    d.colours = {{0, 1, "\x1b[32m"}};
    d.suggestion = "cd";
    d.suggestion_sgr = "\x1b[90m";
    v.decoration = &d;
    EXPECT_EQ(redraw(v, state), "\r\x1b[J> \x1b[32ma\x1b[0mb\x1b[90mcd\x1b[0m\r\x1b[4C");
    v.below = "search: x";
    v.decoration = nullptr;
    EXPECT_EQ(redraw(v, state), "\r\x1b[J> ab\r\nsearch: x\r\x1b[9C");
    EXPECT_EQ(state.cursor_row, 1);
}

TEST(line_render, plain_terminals_get_no_cursor_movement) {
    line_view v;
    v.prompt = "> ";
    v.line = "abc";
    v.cursor = 3;
    drawn state;
    EXPECT_EQ(redraw_plain(v, state), "\r> abc");
    v.line = "a";
    v.cursor = 1;
    EXPECT_EQ(redraw_plain(v, state), "\r> a  \r> a");
    v.line = "ab";
    v.cursor = 1;
    EXPECT_EQ(redraw_plain(v, state), "\r> ab\r> a");
}

TEST(edit_ops, move_and_cut_by_whole_characters_and_words) {
    std::string t =
        "a\xe4\xbd\xa0"
        "e\xcc\x81"
        "\xf0\x9f\x98\x80"
        "b";  // a 你 é(e+accent) 😀 b
    std::vector<std::size_t> stops{0, 1, 4, 7, 11, 12};
    for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
        EXPECT_EQ(next_char(t, stops[k]), stops[k + 1]);
        EXPECT_EQ(prev_char(t, stops[k + 1]), stops[k]);
    }
    std::string words = "ls  ./my-dir/sub  x";
    EXPECT_EQ(next_word_end(words, 0), 2u);
    EXPECT_EQ(next_word_end(words, 2), 8u);
    EXPECT_EQ(prev_word_start(words, 16), 13u);
    EXPECT_EQ(prev_blank_word_start(words, 17), 4u);
    EXPECT_EQ(prev_blank_word_start(words, 4), 0u);

    edit_buffer b{"ab\xe4\xbd\xa0", 5};
    transpose_chars(b);  // at the end: the last two
    EXPECT_EQ(b.text,
              "a\xe4\xbd\xa0"
              "b");
    b.cursor = 1;
    transpose_chars(b);
    EXPECT_EQ(b.text,
              "\xe4\xbd\xa0"
              "ab");
    EXPECT_EQ(b.cursor, 4u);
    EXPECT_EQ(erase_range(b, 0, 3), "\xe4\xbd\xa0");
    EXPECT_EQ(b.cursor, 0u);
}

}  // namespace
