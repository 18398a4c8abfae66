// What Tab offers by the command word, what it inserts and lists, and the list's columns.
#include "completion.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

// A working folder with folders, scripts, sounds, other files and names holding quotes.
struct completion_fixture {
    test::installation inst;
    shell_state s;
    std::optional<test::working_in> here;
    completion_fixture() {
        for (const char* name : {"docs/a.txt", "data dir/x", "run.sh", "run.txt", "song.wav",
                                 "song.mp3", "song.ogg", "SONG.WAV", "it's.sh", "it is/x"})
            inst.write_work(name, "");
        s.main = inst.dir.string();
        s.data.extensions_file = "sh";
        here.emplace(inst.work, "/nowhere");
    }
};

TEST(completion, offers_what_the_command_word_takes) {
    completion_fixture fx;
    using v = std::vector<std::string>;
    struct {
        std::string before;
        v matches;
    } rows[] = {
        {"cd ", {"data dir/", "docs/", "it is/"}},
        {"chdir d", {"data dir/", "docs/"}},
        {"ls da", {"data dir/"}},
        {"dir data d", {"data dir/"}},  // the whole rest is one path
        {"tree \"data d", {"data dir/"}},
        {"bash ", {"data dir/", "docs/", "it is/", "it's.sh", "run.sh"}},
        {"bash r", {"run.sh"}},
        {"playsound so", {"song.mp3", "song.wav"}},
        {"x && playsound2 s", {"song.mp3", "song.wav"}},
        {"cat so", {"song.mp3", "song.ogg", "song.wav"}},
        {"echo r", {"run.sh", "run.txt"}},
        {"color ", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "a", "b", "c", "d", "e", "f"}},
        {"color E", {"e"}},
        {"color 9", {}},
        {"color 0a", {}},
        {"lang ", {}},
        {"pwd r", {}},
        {"stopsound ", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(completion_matches(fx.s, word_before_cursor(row.before)), row.matches)
            << row.before;
}

TEST(completion, inserts_what_can_be_typed_and_lists_the_rest) {
    completion_fixture fx;
    fx.inst.write_work("don't", "");
    fx.inst.write_work("wasn't", "");
    struct {
        std::string before;
        std::size_t start;
        std::string text;
        std::vector<std::string> listed;
        bool quote_names;
    } rows[] = {
        {"bash r", 5, "run.sh ", {}, false},
        {"cd data", 3, "\"data dir/\"", {}, false},
        {"cd ", 3, "", {"data dir/", "docs/", "it is/"}, false},
        {"playsound s", 10, "song.", {}, false},
        {"playsound song.", 10, "", {"song.mp3", "song.wav"}, false},
        {"cat don", 4, "", {"don't"}, true},
        {"cat do", 4, "", {"docs/", "don't"}, true},
        {"cat wa", 4, "wasn", {}, false},  // the common part stops before the quote
        {"cat i", 4, "it", {}, false},
        {"cat it", 4, "", {"it is/", "it's.sh"}, true},
        {"color ",
         6,
         "",
         {"0 black", "1 blue", "2 green", "3 cyan", "4 red", "5 magenta", "6 yellow", "7 white",
          "8 grey", "a green", "b cyan", "c red", "d magenta", "e yellow", "f white"},
         false},
        {"color a", 6, "a ", {}, false},
        {"lang x", 5, "", {}, false},
    };
    for (const auto& row : rows) {
        completion c = complete(fx.s, row.before);
        EXPECT_EQ(c.start, row.start) << row.before;
        EXPECT_EQ(c.text, row.text) << row.before;
        EXPECT_EQ(c.listed, row.listed) << row.before;
        EXPECT_EQ(!c.note.empty(), row.quote_names) << row.before;
    }
}

TEST(completion, lists_names_in_columns_down_then_across) {
    std::vector<std::string> names = {"a", "bb", "ccc", "d", "\xc3\xa9t\xc3\xa9", "f", "g"};
    struct {
        std::size_t width;
        std::vector<std::string> rows;
    } rows[] = {
        {80, {"a    bb   ccc  d    \xc3\xa9t\xc3\xa9  f    g"}},
        {15, {"a    d    g", "bb   \xc3\xa9t\xc3\xa9", "ccc  f"}},
        {3, {"a", "bb", "ccc", "d", "\xc3\xa9t\xc3\xa9", "f", "g"}},  // narrower than a name
    };
    for (const auto& row : rows) EXPECT_EQ(column_rows(names, row.width), row.rows) << row.width;
    EXPECT_TRUE(column_rows({}, 80).empty());
}

}  // namespace
