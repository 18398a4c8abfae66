// Suggestions from history: which entry is suggested, and what one word of it is.
#include "suggestion.hpp"

#include <gtest/gtest.h>

namespace {

TEST(suggestion, offers_the_rest_of_the_newest_longer_entry_that_begins_as_typed) {
    const std::vector<std::string> entries = {"git commit -m old", "git status", "ls -l",
                                              "git commit -m new", "git",        "cd  docs"};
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
    EXPECT_EQ(suggest({}, "git"), "");
}

TEST(suggestion, one_word_is_the_blanks_before_it_and_the_word) {
    struct {
        std::string suggestion, word;
    } rows[] = {
        {" commit -m x", " commit"},
        {"ommit -m x", "ommit"},
        {"  \t two", "  \t two"},
        {"\xc3\xa9t\xc3\xa9 x", "\xc3\xa9t\xc3\xa9"},
        {"a\xc2\xa0"
         "b",
         "a"},  // no-break space ends a word
        {"", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(first_word(row.suggestion), row.word) << row.suggestion;
}

}  // namespace
