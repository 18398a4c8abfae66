// The interpreters' own words, which list /bin/sh is read by, and the POSIX shell's word split.
#include "prompt/interpreter.hpp"

#include <gtest/gtest.h>

namespace {

// Checks two helpers through tables: which words an interpreter answers itself, with
// interpreter_of naming it from its path and own_word looking the word up, and how sh_tokens cuts
// a line into words and operators. A program that is not recognised by its whole name gets the
// posix list, which in the table holds only words that dash and bash answer as well.
TEST(interpreter, knows_which_words_each_interpreter_answers_itself) {
    EXPECT_EQ(interpreter_of("/usr/bin/dash"), interpreter::dash);
    EXPECT_EQ(interpreter_of("/usr/bin/bash"), interpreter::bash);
    EXPECT_EQ(interpreter_of("/bin/busybox"), interpreter::posix);  // unsure: every shell's words
    EXPECT_EQ(interpreter_of("/usr/bin/dashboard"), interpreter::posix);
    struct {
        std::string word;
        // "then" and "fi" are false throughout, as neither can begin a command. "[" is true for
        // dash and bash but not for the cautious posix list.
        bool posix, dash, bash, cmd;
    } rows[] = {
        {"while", true, true, true, false},     {"{", true, true, true, false},
        {"!", true, true, true, false},         {"[", false, true, true, false},
        {"local", false, true, true, false},    {"source", false, false, true, false},
        {"declare", false, false, true, false}, {"[[", false, false, true, false},
        {"then", false, false, false, false},   {"fi", false, false, false, false},
        {"cd", true, true, true, true},         {"dir", false, false, false, true},
        {"COPY", false, false, false, true},    {"ls", false, false, false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(own_word(interpreter::posix, row.word), row.posix) << row.word;
        EXPECT_EQ(own_word(interpreter::dash, row.word), row.dash) << row.word;
        EXPECT_EQ(own_word(interpreter::bash, row.word), row.bash) << row.word;
        EXPECT_EQ(own_word(interpreter::cmd, row.word), row.cmd) << row.word;
    }
}

TEST(interpreter, splits_words_as_the_posix_shell_does) {
    // Each word's value, or "|" and the operator's text for an operator; "(open)" after a word
    // whose quote is still open.
    struct {
        std::string text;
        // Inside double quotes a backslash goes only before characters such as the quote and $, so
        // c\d keeps its own. A backslash at the very end is dropped outside quotes, as in "end",
        // but kept in a double quote still open.
        std::vector<std::string> tokens;
    } rows[] = {
        {"a  b\tc", {"a", "b", "c"}},
        {"'a b' \"c d\" e\\ f", {"a b", "c d", "e f"}},
        {"\"a\\\"b\\$c\\d\"", {"a\"b$c\\d"}},
        {"'it'\\''s'", {"it's"}},
        {"a;b|c&&d>e", {"a", "|;", "b", "||", "c", "|&&", "d", "|>", "e"}},
        {"x 'open", {"x", "open(open)"}},
        {"x \"open \\", {"x", "open \\(open)"}},
        {"end\\", {"end"}},
        {"a\xc2\xa0"
         "b",
         {"a\xc2\xa0"
          "b"}},  // only blanks and tabs separate
        {"", {}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> got;
        // begin and end are offsets in the text, end exclusive, so the && of the fifth row reads
        // back as "|&&". value has the quotes already taken off.
        for (const sh_token& t : sh_tokens(row.text))
            got.push_back(t.op ? "|" + row.text.substr(t.begin, t.end - t.begin)
                               : t.value + (t.open ? "(open)" : ""));
        EXPECT_EQ(got, row.tokens) << row.text;
    }
}

}  // namespace
