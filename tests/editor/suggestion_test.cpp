// Suggestions from history: which entry is suggested.
#include "editor/suggestion.hpp"

#include <gtest/gtest.h>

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

}  // namespace
