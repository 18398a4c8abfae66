// End-to-end: the color built-in, its slots and its help.
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

struct color_case {
    const char* line;
    const char* out;  // after the start-up title
};

// A two-digit code gives the background first, then the text colour. One digit changes only the
// text, over black if no background was set: "color a" gives 40 then 32. In "color 9a && color b"
// the background therefore stays "error" while the text goes from 32 to 36.
TEST(color, writes_the_slots_or_complains) {
    // Some literals are split before "a" because a hex escape takes every hex digit that follows
    // it.
    const color_case cases[] = {
        {"color a", "\x1b[40m\x1b[32m"},
        {"color A", "\x1b[40m\x1b[32m"},
        {"color   a  ", "\x1b[40m\x1b[32m"},
        {"color 0f", "\x1b[40m\x1b[37m"},
        {"color", ""},
        {"color 123", "error\n"},
        {"color \"a\"", "error\n"},
        {"color 9a", "error\x1b[32m"},
        {"color a9", "\x1b[42merror"},
        {"color 9a && color b", "error\x1b[32merror\x1b[36m"},
        {"color \xc3\x89"
         "a",
         "error\x1b[32m"},  // É is one character
        {"color \xc4\xb0"
         "a",
         "error\n"},  // İ becomes two characters in lower case
        {"color 9a && color 0a && color 1", "error\x1b[32m\x1b[40m\x1b[32m\x1b[40m\x1b[34m"},
        {"color 123 && color a9 && echo %ERRORLEVEL%", "error\n\x1b[42merror1\n"},
        // Every code as text colour, then as background.
        {"color 0&&color 1&&color 2&&color 3&&color 4&&color 5&&color 6&&color 7&&color 8",
         "\x1b[40m\x1b[30m\x1b[40m\x1b[34m\x1b[40m\x1b[32m\x1b[40m\x1b[36m\x1b[40m\x1b[31m"
         "\x1b[40m\x1b[35m\x1b[40m\x1b[33m\x1b[40m\x1b[37m\x1b[40m\x1b[90m"},
        {"color b&&color c&&color d&&color e&&color f",
         "\x1b[40m\x1b[36m\x1b[40m\x1b[31m\x1b[40m\x1b[35m\x1b[40m\x1b[33m\x1b[40m\x1b[37m"},
        {"color 00&&color 11&&color 22&&color 33&&color 44&&color 55&&color 66&&color 77&&color 88",
         "\x1b[40m\x1b[30m\x1b[44m\x1b[34m\x1b[42m\x1b[32m\x1b[46m\x1b[36m\x1b[41m\x1b[31m"
         "\x1b[45m\x1b[35m\x1b[43m\x1b[33m\x1b[47m\x1b[37m\x1b[100m\x1b[90m"},
        {"color AB&&color cD&&color Ef", "\x1b[42m\x1b[36m\x1b[41m\x1b[35m\x1b[43m\x1b[37m"},
    };
    test::installation inst;
    for (const auto& c : cases) {
        // Slots do not carry over between calls: "color" expects no output even after rows that
        // set colours. Steps that must share slots are joined with && in one line.
        auto r = inst.c(c.line);
        EXPECT_EQ(r.out, test::title() + c.out) << c.line;
    }
}

TEST(color, shows_its_help_for_codes_that_name_no_colour) {
    test::installation inst;
    for (int i = 1; i <= 20; ++i)
        test::set_message(inst, "color" + std::to_string(i), "c" + std::to_string(i));
    const std::string help =
        "c1\n\nc2\n\nc3\n\nc4\nc5\nc6\n\nc7\nc8\nc9\nc10\nc11\nc12\nc13\nc14\n\nc15\nc16\nc17\n\n"
        "c18\nc19\n\nc20\n";
    // The out fields are empty because the loop adds the shared help text. Lower-casing İ yields
    // two characters, so it passes the length check as a two-digit code.
    const color_case cases[] = {
        {"color 9", ""},
        {"color 99", ""},
        {"color \xc3\xa9\xc3\xa9", ""},  // two characters in four bytes
        {"color \xc4\xb0", ""},
    };
    for (const auto& c : cases) {
        auto r = inst.c(c.line);
        EXPECT_EQ(r.out, test::title() + help) << c.line;
    }
    // The slots keep the invalid marker after the help.
    EXPECT_EQ(inst.c("color 9 && color 1").out, test::title() + help + "\x1b[40m\x1b[34m");
    // Two bad digits mark both slots, so "color a" repairs only the text. After the single 9
    // above, the background was still black.
    EXPECT_EQ(inst.c("color 99 && color a").out, test::title() + help + "error\x1b[32m");
}

}  // namespace
