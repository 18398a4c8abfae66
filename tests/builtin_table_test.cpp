// The table of built-in words against the files that list them for people and for the fuzzer.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "builtins/builtins.hpp"
#include "support.hpp"
#include "text_rules.hpp"

namespace {

std::set<std::string> table_words() {
    std::set<std::string> words;
    for (const builtin& b : builtin_table()) words.emplace(b.word);
    return words;
}

// The words help.txt explains: the first column of each indented line ("cd, chdir [FOLDER]"
// gives cd and chdir).
std::set<std::string> help_words() {
    std::set<std::string> words;
    std::istringstream in(test::read_file(test::fs::path(DUET_INSTALL_DIR) / "cmd/help.txt"));
    for (std::string line; std::getline(in, line);) {
        if (!starts_with(line, "  ")) continue;
        std::string_view column = trim(std::string_view(line).substr(0, line.find("   ", 2)));
        for (std::size_t start = 0;;) {
            std::size_t comma = column.find(", ", start);
            words.emplace(make_segment(column.substr(start, comma - start)).word);
            if (comma == std::string_view::npos) break;
            start = comma + 2;
        }
    }
    return words;
}

// The quoted entries of the fuzzer's dictionary.
std::set<std::string> dictionary_words() {
    std::set<std::string> words;
    std::istringstream in(test::read_file(test::fs::path(DUET_SOURCE_DIR) / "fuzz/duet.dict"));
    for (std::string line; std::getline(in, line);)
        if (line.size() > 2 && line.front() == '"' && line.back() == '"')
            words.insert(line.substr(1, line.size() - 2));
    return words;
}

TEST(builtin_table, every_word_is_found_and_listed_for_help_and_the_fuzzer) {
    std::set<std::string> help = help_words(), dictionary = dictionary_words();
    ASSERT_FALSE(table_words().empty());
    for (const std::string& word : table_words()) {
        EXPECT_NE(find_builtin(word), nullptr) << word;
        EXPECT_TRUE(help.count(word)) << word << " is missing from install/cmd/help.txt";
        EXPECT_TRUE(dictionary.count(word)) << word << " is missing from fuzz/duet.dict";
    }
}

// help.txt offers nothing that is no built-in word, besides the two forms the runner answers.
TEST(builtin_table, help_lists_no_word_the_shell_lacks) {
    std::set<std::string> words = table_words();
    for (const std::string& word : help_words()) {
        if (starts_with(word, ":") || starts_with(word, "./")) continue;
        EXPECT_TRUE(words.count(word)) << word << " in help.txt is no built-in word";
    }
}

}  // namespace
