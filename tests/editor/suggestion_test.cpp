// Suggestions from history: which entry is suggested.
#include "editor/suggestion.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(suggestion, offers_the_rest_of_the_newest_longer_entry_that_begins_as_typed) {
    history_list entries;
    entries.add_lines("git commit -m old\ngit status\nls -l\ngit commit -m new\ngit\ncd  docs\n");
    struct {
        std::string typed, rest;
    } rows[] = {
        {"git c", "ommit -m new"},
        {"git s", "tatus"},
        {"git", " commit -m new"},  // the equal entry is skipped, not taken as "nothing more"
        {"git commit -m new", ""},
        {"ls -l", ""},
        {"", ""},
        {"Git", ""},
        {"cd ", " docs"},
        {"rm", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(suggest(entries, row.typed), row.rest) << row.typed;
    EXPECT_EQ(suggest(history_list(), "git"), "");
    // An entry the shell will not have offered gives way to the next older one.
    auto not_new = [](std::string_view entry) { return !entry.ends_with("new"); };
    EXPECT_EQ(suggest(entries, "git c", not_new), "ommit -m old");
    EXPECT_EQ(suggest(entries, "git commit -m o", not_new), "ld");
    EXPECT_EQ(suggest(entries, "git commit -m n", not_new), "");
}

// Keys typed and taken back, the history changing between them: what the last searches found
// narrows the next search, and never changes what it finds.
TEST(suggestion, the_last_searches_give_what_a_whole_search_gives) {
    history_list entries;
    entries.add_lines("git commit -m old\ngit status\ngit commit -m new\ngit\ngrep -rn x\n");
    auto not_new = [](std::string_view entry) { return !entry.ends_with("new"); };
    suggestion_memo memo;
    std::string typed[] = {"g",     "gi",     "git",   "git ", "git s",           "git ",
                           "git c", "git co", "git c", "gr",   "git commit -m x", "git commit -m",
                           "",      "git c"};
    for (auto offered : {std::function<bool(std::string_view)>(), std::function(not_new)}) {
        for (const std::string& t : typed)
            EXPECT_EQ(suggest(entries, t, offered, memo), suggest(entries, t, offered)) << t;
        entries.add("git cherry-pick");  // newer than any found: the searches start over
        EXPECT_EQ(suggest(entries, "git c", offered, memo), "herry-pick");
        entries.add("git commit -m newer");
    }
    // At the cap an entry added drops the oldest: as many entries, another newest.
    std::string lines;
    for (std::size_t n = 0; n < history_cap; ++n) lines += "echo " + std::to_string(n) + "\n";
    history_list full;
    full.add_lines(lines);
    EXPECT_EQ(suggest(full, "echo 1", {}, memo), "999");
    full.add("echo 12345");
    EXPECT_EQ(suggest(full, "echo 1", {}, memo), "2345");
}

}  // namespace
