// The line editor's parts on their own: keys from terminal bytes, display widths, where the
// line lands on the screen and the text operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/char_width.hpp"
#include "editor/edit_ops.hpp"
#include "editor/grapheme.hpp"
#include "editor/keys.hpp"
#include "editor/line_render.hpp"
#include "editor/plain_line.hpp"
#include "editor/screen.hpp"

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
        {"> ", "\xc2\x9bz", 3, 20, 0, 11},            // a C1 control as its bytes, \xc2\x9b
        {"> ", "\x9bz", 2, 20, 0, 7},                 // and a byte that is not UTF-8
        // A cursor inside a character, where a joiner typed before an emoji made one of two:
        // after it, never back at the start of the prompt.
        {"> ",
         "a\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"
         "b",
         8, 10, 0, 5},
        {"> ", "\xe1\x84\x80\xe1\x85\xa1", 3, 4, 1, 0},  // Hangul jamo that joined up
    };
    for (const auto& row : rows) {
        line_view v;
        v.prompt = row.prompt;
        v.line = row.line;
        v.cursor = row.cursor;
        v.columns = row.columns;
        cell c = lay_out(v).cursor;
        EXPECT_EQ(c.row, row.row) << row.line << " at " << row.cursor;
        EXPECT_EQ(c.col, row.col) << row.line << " at " << row.cursor;
    }
}

// What the terminal is sent, key after key, as the line changes under the screen model.
TEST(screen, writes_only_what_changed) {
    line_decoration d;
    line_view v;
    v.prompt = "> ";
    v.columns = 10;
    v.decoration = &d;
    screen s;
    struct step {
        std::string line;
        std::size_t cursor;
        std::vector<colour_span> colours;
        std::string suggestion, bytes;
    } steps[] = {
        {"ab", 2, {}, "", "\r> ab\x1b[J"},
        {"abc", 3, {}, "", "c"},                                           // typed at the end
        {"abc", 2, {}, "", "\b"},                                          // Left
        {"abc", 2, {{0, 3, "\x1b[32m"}}, "", "\b\b\x1b[32mabc\b\x1b[0m"},  // recoloured
        {"abc", 3, {}, "de", "\b\babc\x1b[90mde\b\b\x1b[0m"},              // a suggestion after
        {"abcd", 4, {}, "e", "d"},            // typed as suggested: the rest stays as it is
        {"abcdefghi", 9, {}, "", "efghi"},    // on to the next row, which the terminal wraps to
        {"abcdefgh", 8, {}, "", "\r\x1b[J"},  // a row less
        {"ab", 2, {}, "", "\x1b[A\x1b[4C\x1b[K"},
    };
    for (const step& st : steps) {
        v.line = st.line;
        v.cursor = st.cursor;
        d.colours = st.colours;
        d.suggestion = st.suggestion;
        d.suggestion_sgr = "\x1b[90m";
        EXPECT_EQ(draw_screen(s, v, 24), st.bytes) << st.line << " at " << st.cursor;
        EXPECT_EQ(screen_fault(s, 24), "") << st.line << " at " << st.cursor;
    }
}

// The model's own check finds a cursor off the window, a row too many and a row too wide.
TEST(screen, check_finds_a_model_that_disagrees_with_the_window) {
    line_view v;
    v.prompt = "> ";
    v.line = "abcdefghijkl";  // two rows on a window 10 wide
    v.cursor = 3;
    v.columns = 10;
    screen drawn;
    draw_screen(drawn, v, 3);
    ASSERT_EQ(screen_fault(drawn, 3), "");
    const struct {
        void (*spoil)(screen&);
        std::string_view fault;
    } rows[] = {
        {[](screen& s) { s.row = s.area; }, "the cursor's row is off the window"},
        {[](screen& s) { s.col = s.columns; }, "the cursor's column is off the window"},
        {[](screen& s) { s.col = -1; }, "the cursor's column is off the window"},
        {[](screen& s) { s.area = 4; }, "more rows than the window"},
        {[](screen& s) { s.rows.resize(4); }, "more rows than the window"},
        {[](screen& s) { s.rows[1].width += 1; }, "a row's width is not that of its glyphs"},
        {[](screen& s) {
             s.rows[1].glyphs.push_back(s.rows[1].glyphs[0]);
             s.rows[1].glyphs.back().width = 9;
             s.rows[1].width += 9;
         },
         "a row wider than the window"},
        {[](screen& s) { s.rows[0].glyphs[0].at = static_cast<std::uint32_t>(s.text.size()); },
         "a glyph outside the drawing"},
    };
    for (const auto& row : rows) {
        screen s = drawn;
        row.spoil(s);
        EXPECT_EQ(screen_fault(s, 3), row.fault);
    }
}

TEST(screen, keeps_the_users_colours_after_a_coloured_word) {
    line_decoration d;
    d.colours = {{0, 2, "\x1b[36m"}};
    line_view v;
    v.prompt = "> ";
    v.line = "ls x";
    v.cursor = 4;
    v.decoration = &d;
    v.colours = "\x1b[44m\x1b[33m";  // what `color 1e` set
    screen s;
    EXPECT_EQ(draw_screen(s, v, 24), "\r> \x1b[36mls\x1b[0m\x1b[44m\x1b[33m x\x1b[J");
    v.prompt = "\x1b[0m> ";  // a prompt that resets them leaves the defaults
    screen t;
    EXPECT_EQ(draw_screen(t, v, 24), "\r\x1b[0m> \x1b[36mls\x1b[0m x\x1b[J");
}

// A line taller than the window: the rows around the cursor, and no row scrolled away twice.
TEST(screen, shows_a_tall_line_around_the_cursor) {
    line_view v;
    v.prompt = "> ";
    v.columns = 10;
    screen s;
    std::string line;
    std::string all;
    for (int n = 0; n < 35; ++n) {  // four rows on a window of three
        line += static_cast<char>('a' + n % 26);
        v.line = line;
        v.cursor = line.size();
        all += draw_screen(s, v, 3);
        ASSERT_EQ(screen_fault(s, 3), "") << line;
    }
    EXPECT_EQ(s.first, 1);
    v.cursor = 0;  // Home: the first rows drawn again in place, nothing scrolled
    std::string home = draw_screen(s, v, 3);
    EXPECT_EQ(s.first, 0);
    EXPECT_EQ(home.find("\r\n"), std::string::npos) << home;
    EXPECT_NE(home.find("> abcdefgh"), std::string::npos) << home;
    v.cursor = line.size();  // End: drawn again, as the first row is in the scrollback already
    std::string end = draw_screen(s, v, 3);
    EXPECT_EQ(end.find("\r\n"), std::string::npos) << end;
    EXPECT_EQ(s.first, 1);
    // A taller window shows the row in the scrollback again, re-wrapped with the rest: the way
    // back to the top counts it.
    EXPECT_EQ(screen_resized(s, 10, 5), "\x1b[3A\r");
}

// A window of one cell: the cursor after each key waits on a row of its own, and the row before
// it goes into the scrollback.
TEST(screen, scrolls_a_window_of_one_cell) {
    line_view v;
    v.prompt = "";
    v.columns = 1;
    screen s;
    for (std::string line; line.size() < 4; line += 'a') {
        v.line = line;
        v.cursor = line.size();
        draw_screen(s, v, 1);
        ASSERT_EQ(screen_fault(s, 1), "") << line;
    }
}

// After a resize the editor goes back up the rows the terminal re-wrapped the drawing into: an
// escaped control is one column a character to the terminal, a wide character moves whole.
TEST(screen, a_resize_goes_back_to_the_top_of_the_rewrapped_drawing) {
    struct row {
        const char* line;
        int columns;
        const char* back;
    };
    const row rows[] = {
        {"\xc2\x9b"
         "a pwd a",
         3, "\x1b[5A\r"},              // "> \xc2\x9ba pwd a": 17 characters, 6 rows
        {"\x01\x02", 3, "\x1b[2A\r"},  // "> ^A^B": 6 characters, the cursor on a 3rd row
        {"\xe4\xbd\xa0\xe5\xa5\xbd", 3, "\x1b[2A\r"},  // "> ", then 你 and 好 a row each
        {"abc", 40, "\r"},
    };
    for (const row& r : rows) {
        line_view v;
        v.prompt = "> ";
        v.line = r.line;
        v.cursor = v.line.size();
        v.columns = 20;
        screen s;
        draw_screen(s, v, 24);
        EXPECT_EQ(screen_resized(s, r.columns, 24), r.back) << r.line << " at " << r.columns;
    }
}

// The prompt's own bytes leave the end of a row as it was where a wide character goes on to the
// next: blanks are written there, as the layout has them.
TEST(screen, a_wide_prompt_character_that_wraps_leaves_blanks_behind) {
    line_view v;
    v.prompt = "\x1b[32mab\xe4\xbd\xa0\x1b[0m ";
    v.line = "x";
    v.cursor = 1;
    v.columns = 3;
    screen s;
    EXPECT_EQ(draw_screen(s, v, 24), "\r\x1b[32mab \xe4\xbd\xa0\x1b[0m x\x1b[J");
    v.columns = 8;  // one row: the bytes as they are
    screen t;
    EXPECT_EQ(draw_screen(t, v, 24), "\r\x1b[32mab\xe4\xbd\xa0\x1b[0m x\x1b[J");
}

// What a row shows, colours by their sequences, to compare drawings whose style tables differ.
std::string shown_rows(const screen& s) {
    std::string out;
    for (const screen_row& row : s.rows) {
        for (const glyph& g : row.glyphs)
            out += s.styles[g.style] + "|" + s.text.substr(g.at, g.size) + "|" +
                   std::to_string(g.width) + " ";
        out += row.wraps ? "~\n" : "\n";
    }
    return out;
}

// A line changed near its end is laid out again from the row of the change only: the terminal
// must get the same bytes, and the model the same rows, as when the whole is laid out afresh.
TEST(screen, a_line_laid_out_from_the_changed_row_draws_as_a_whole_layout) {
    const std::string cjk = "\xe4\xbd\xa0", mark = "\xcc\x81";
    std::string base = "ls abcdefghijklmnopqrstuvwxyz";  // four rows of ten with the prompt
    struct step {
        std::string line;
        std::size_t cursor;
        std::vector<colour_span> colours;
        std::string suggestion;
    } steps[] = {
        {base, base.size(), {{0, 2, "\x1b[36m"}}, ""},
        {base + "0", base.size() + 1, {{0, 2, "\x1b[36m"}}, ""},
        {base + "0 '", base.size() + 3, {{0, 2, "\x1b[36m"}, {30, 31, "\x1b[33m"}}, ""},
        {base + "0 'q", base.size() + 4, {{0, 2, "\x1b[36m"}, {30, 32, "\x1b[33m"}}, "rs"},
        {base + "0 'q", base.size() + 4, {{0, 2, "\x1b[36m"}, {30, 32, "\x1b[33m"}}, ""},
        {base + "0", base.size() + 1, {{0, 2, "\x1b[35m"}}, ""},  // the command word recoloured
        {base + "0", 12, {{0, 2, "\x1b[35m"}}, ""},               // the cursor rows up
        {base + "0", 0, {{0, 2, "\x1b[35m"}}, ""},
        {base + "0", base.size() + 1, {}, ""},
        // A wide character that does not fit leaves a blank at the row's end, until it goes.
        {base.substr(0, 25) + cjk, 28, {}, ""},
        {base.substr(0, 25) + cjk + "x", 29, {}, ""},
        {base.substr(0, 25), 25, {}, ""},
        // A mark joins the character before it, which starts a row here.
        {base.substr(0, 26), 26, {}, ""},
        {base.substr(0, 26) + mark, 28, {}, ""},
        {base.substr(0, 26) + "\t" + "y", 28, {}, ""},
        {base.substr(0, 20) + "\nzz", 23, {}, ""},
        {base.substr(0, 20) + "\nzz\n", 24, {}, ""},
        {base.substr(0, 20), 20, {}, ""},
        // Colours that change rows above the cursor's, the line as it was.
        {base + base, 58, {{20, 40, "\x1b[33m"}}, ""},
        {base + base, 58, {{20, 22, "\x1b[33m"}}, ""},
        {base + base, 58, {{20, 40, "\x1b[33m"}}, ""},
        {base + base, 58, {{20, 40, "\x1b[33m"}, {41, 42, "\x1b[36m"}}, ""},
        {base + base, 58, {{20, 40, "\x1b[33m"}}, ""},
    };
    line_decoration d, e;
    line_view v;
    v.prompt = "> ";
    v.columns = 10;
    screen s, whole;
    for (const step& st : steps) {
        d.colours = st.colours;
        d.suggestion = st.suggestion;
        d.suggestion_sgr = "\x1b[90m";
        v.line = st.line;
        v.cursor = st.cursor;
        v.decoration = &d;
        std::string bytes = draw_screen(s, v, 24);
        whole.whole = false;  // forgets what its rows came from: laid out whole
        EXPECT_EQ(bytes, draw_screen(whole, v, 24)) << st.line << " at " << st.cursor;
        EXPECT_EQ(shown_rows(s), shown_rows(whole)) << st.line << " at " << st.cursor;
        EXPECT_EQ(s.row, whole.row);
        EXPECT_EQ(s.col, whole.col);
    }
}

TEST(plain_line, echoes_keys_and_rewrites_edits_with_backspaces) {
    plain_line p;
    struct {
        std::string text;
        std::size_t cursor;
        std::string bytes;
    } steps[] = {
        {"ab", 2, "> ab"},                                  // the prompt once, with the line
        {"abc", 3, "c"},                                    // typed: echoed as it is
        {"abc", 1, "\b\b"},                                 // Left twice
        {"aXbc", 2, "Xbc\b\b"}, {"abc", 1, "\bbc \b\b\b"},  // a character deleted in the middle
        {"abc", 3, "bc"},                                   // End: the glyphs passed over
    };
    for (const auto& st : steps)
        EXPECT_EQ(draw_plain(p, "> ", st.text, st.cursor, 80), st.bytes) << st.text;
}

TEST(plain_line, scrolls_a_wide_line_sideways_in_one_row) {
    plain_line p;
    std::string line;
    std::string out;
    for (int n = 0; n < 30; ++n) {
        line += static_cast<char>('a' + n % 26);
        out += draw_plain(p, "> ", line, line.size(), 20);
    }
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(out.find('\n'), std::string::npos);
    ASSERT_FALSE(p.shown.empty());
    EXPECT_EQ(p.shown.front().text, "<");  // text hidden before the window
    int width = 0;
    for (const shown_char& c : p.shown) width += c.width;
    EXPECT_LE(width, 20 - 1 - 2);
    draw_plain(p, "> ", line, 0, 20);  // Home: the start shows, the rest is marked hidden
    EXPECT_EQ(p.shown.front().text, "a");
    EXPECT_EQ(p.shown.back().text, ">");
}

// Glyphs four columns wide (\x9b) on the narrowest row: wherever the cursor goes, its glyph is
// in the window and the row fits.
TEST(plain_line, keeps_the_cursor_in_the_window_beside_wide_glyphs) {
    const std::string lines[] = {
        "QQQQQQQQQQ\xc2\x9bQQQQQQQQQQ",
        "abc\xc2\x9b\xc2\x9b\xe4\xbd\xa0\x01\xc2\x9bxyz\xc2\x9b",
        std::string(40, 'Q') + "\xc2\x9b\xc2\x9b\xc2\x9b",
    };
    for (const std::string& line : lines) {
        for (int columns : {1, 9, 12}) {
            plain_line p;
            std::vector<std::size_t> cursors;
            for (std::size_t c = line.size() + 1; c-- > 0;) cursors.push_back(c);  // Left...
            for (std::size_t c = 0; c <= line.size(); ++c) cursors.push_back(c);   // ...and Right
            for (std::size_t c : cursors) {
                if (c < line.size() && (line[c] & 0xC0) == 0x80) continue;  // inside a character
                draw_plain(p, "> ", line, c, columns);
                int width = 0;
                for (const shown_char& g : p.shown) width += g.width;
                ASSERT_LE(p.at, p.shown.size()) << line << " at " << c << ", " << columns;
                ASSERT_LE(width, std::max(8, columns - 3)) << line << " at " << c;
            }
        }
    }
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
    // Clusters of several characters move as one: two flags, a family joined with ZWJ, a thumb
    // with its skin tone, a heart with its emoji selector, a syllable of three Hangul jamo.
    struct {
        std::string text;
        std::vector<std::size_t> stops;
        int width;
    } clusters[] = {
        {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", {0, 8, 16}, 2},
        {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7x",
         {0, 18, 19},
         2},
        {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbdx", {0, 8, 9}, 4},
        {"\xe2\x9d\xa4\xef\xb8\x8fx", {0, 6, 7}, 1},
        {"\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8x", {0, 9, 10}, 2},
        {"a\r\nb", {0, 1, 3, 4}, 1},
    };
    for (const auto& c : clusters) {
        for (std::size_t k = 0; k + 1 < c.stops.size(); ++k) {
            EXPECT_EQ(next_char(c.text, c.stops[k]), c.stops[k + 1]) << c.text << " " << k;
            EXPECT_EQ(prev_char(c.text, c.stops[k + 1]), c.stops[k]) << c.text << " " << k;
        }
        EXPECT_EQ(grapheme_width(c.text, 0, c.stops[1]), c.width) << c.text;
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
