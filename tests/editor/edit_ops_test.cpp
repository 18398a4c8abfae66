// The line's undo and redo, and the last word of a line as Alt+. takes it.
#include "editor/edit_ops.hpp"

#include <gtest/gtest.h>

#include <string>

#include "editor/keys.hpp"

namespace {

// Makes one step: the line becomes `text` with the cursor at its end.
void step(undo_list& u, edit_buffer& b, const std::string& text) {
    edit_buffer before = b;
    b = {text, text.size()};
    keep_step(u, before, b);
}

TEST(undo, goes_back_step_by_step_to_the_empty_line_and_no_further) {
    undo_list u;
    edit_buffer b;
    step(u, b, "ls");
    step(u, b, "ls -l");
    b.cursor = 1;
    step(u, b, "ls -la");
    for (std::string want : {"ls -l", "ls", ""}) {
        ASSERT_TRUE(undo_step(u, b));
        EXPECT_EQ(b.text, want);
    }
    EXPECT_FALSE(undo_step(u, b));
    EXPECT_EQ(b.text, "");
    for (std::string want : {"ls", "ls -l", "ls -la"}) {
        ASSERT_TRUE(redo_step(u, b));
        EXPECT_EQ(b.text, want);
    }
    EXPECT_FALSE(redo_step(u, b));
    // The cursor comes back with the text.
    undo_step(u, b);
    redo_step(u, b);
    EXPECT_EQ(b.cursor, 6u);
    undo_step(u, b);
    EXPECT_EQ(b.cursor, 1u);  // where it stood before that step
}

TEST(undo, a_new_edit_drops_the_redo_and_an_unchanged_line_is_no_step) {
    undo_list u;
    edit_buffer b;
    step(u, b, "a");
    step(u, b, "ab");
    undo_step(u, b);
    step(u, b, "ac");
    EXPECT_FALSE(redo_step(u, b));
    EXPECT_EQ(b.text, "ac");
    edit_buffer same = b;
    EXPECT_FALSE(keep_step(u, same, b));
    undo_step(u, b);
    EXPECT_EQ(b.text, "a");
}

// Changes kept as keys make them: letters typed on, Backspaces and Deletes go on one step; a
// step reopened and kept again is still one.
TEST(undo, runs_of_changes_join_into_one_step) {
    undo_list u;
    edit_buffer b{"echo ", 5};
    for (char c : std::string("abc")) {
        line_change ch{b.cursor, "", std::string(1, c), b.cursor, b.cursor + 1};
        b.text.insert(b.cursor++, 1, c);
        keep_change(u, ch, true);
    }
    EXPECT_EQ(u.undo.size(), 1u);
    b.cursor = 7;  // Backspace twice from between "b" and "c"
    for (int n = 0; n < 2; ++n) {
        line_change ch{b.cursor - 1, b.text.substr(b.cursor - 1, 1), "", b.cursor, b.cursor - 1};
        b.text.erase(--b.cursor, 1);
        keep_change(u, ch, n > 0);
    }
    EXPECT_EQ(b.text, "echo c");
    EXPECT_EQ(u.undo.size(), 2u);
    // Up through the history: the step is reopened and kept again as one.
    edit_buffer before = b;
    step(u, b, "ls");
    before = reopen_step(u, b);
    EXPECT_EQ(before.text, "echo c");
    b = {"ls -l", 5};
    keep_step(u, before, b);
    for (std::string want : {"echo c", "echo abc", "echo "}) {
        ASSERT_TRUE(undo_step(u, b));
        EXPECT_EQ(b.text, want);
    }
    EXPECT_FALSE(undo_step(u, b));
    EXPECT_EQ(u.bytes, 0u + 2 + 3 + 6 + 5);  // all of it now waits to be redone
}

// Backspace over letters just typed takes them out of their step; a run that came to nothing is
// no step at all.
TEST(undo, letters_typed_and_rubbed_out_are_one_step) {
    undo_list u;
    edit_buffer b{"ls", 2};
    auto type = [&](char c, bool join) {
        keep_change(u, {b.cursor, "", std::string(1, c), b.cursor, b.cursor + 1}, join);
        b.text.insert(b.cursor++, 1, c);
    };
    auto rub_out = [&] {
        keep_change(u, {b.cursor - 1, b.text.substr(b.cursor - 1, 1), "", b.cursor, b.cursor - 1},
                    true);
        b.text.erase(--b.cursor, 1);
    };
    type(' ', false);
    type('-', true);
    type('x', true);
    rub_out();
    type('l', true);
    rub_out();
    rub_out();
    rub_out();
    rub_out();  // the "s" that stood before the run
    type('S', true);
    EXPECT_EQ(b.text, "lS");
    ASSERT_EQ(u.undo.size(), 1u);
    ASSERT_TRUE(undo_step(u, b));
    EXPECT_EQ(b.text, "ls");
    // Typed and rubbed out again: nothing to undo.
    b = {"ls", 2};
    u = undo_list{};
    type('x', false);
    rub_out();
    EXPECT_FALSE(undo_step(u, b));
    EXPECT_EQ(b.text, "ls");
}

TEST(undo, a_session_of_huge_steps_forgets_its_oldest_ones) {
    undo_list u;
    edit_buffer b;
    for (char c : std::string("abcdefgh")) step(u, b, std::string(undo_most_bytes / 8, c));
    EXPECT_LE(u.bytes, undo_most_bytes);
    int steps = 0;
    while (undo_step(u, b)) ++steps;
    EXPECT_GT(steps, 0);
    EXPECT_LT(steps, 8);
    EXPECT_EQ(b.text.back(), static_cast<char>('h' - steps));
}

TEST(last_word, is_read_by_blanks_outside_quotes) {
    struct {
        std::string line, word;
    } rows[] = {
        {"cp a b", "b"},
        {"cp a b  ", "b"},
        {"cat 'my file'", "'my file'"},
        {"cat \"a b\"c", "\"a b\"c"},
        {"ls", "ls"},
        {"echo 'unclosed quote", "'unclosed quote"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& row : rows) {
        auto [start, end] = last_word(row.line);
        EXPECT_LE(start, end) << row.line;
        EXPECT_EQ(row.line.substr(start, end - start), row.word) << row.line;
    }
}

TEST(keys, the_editing_habits_decode_from_terminal_bytes) {
    struct {
        std::string bytes;
        key_name name;
    } rows[] = {
        {"\x1f", key_name::undo},
        {"\x1b/", key_name::redo},
        {"\x1b.", key_name::last_word},
        {"\x1b"
         "e",
         key_name::edit_externally},
        {"\x18", key_name::prefix_x},
        {"\x1b[Z", key_name::back_tab},
    };
    for (const auto& row : rows) {
        key k;
        EXPECT_EQ(decode_key(row.bytes, true, k), row.bytes.size()) << row.bytes;
        EXPECT_EQ(k.name, row.name) << row.bytes;
    }
}

}  // namespace
