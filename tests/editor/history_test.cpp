// The history's entries: what a history file's lines become, and the caps that bound them.
#include "editor/history.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> all(const history_list& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
    return out;
}

TEST(history, file_lines_become_entries_without_blanks_repeats_or_long_lines) {
    const std::string too_long(history_line_cap + 1, 'x');
    const struct {
        std::string text;
        std::vector<std::string> entries;
    } rows[] = {
        {"ls\npwd\n", {"old", "ls", "pwd"}},
        {"old\n\nls\nls\r\npwd\nls\n", {"old", "ls", "pwd", "ls"}},  // a repeat of what was there
        {"a\r\n\r\n\n", {"old", "a"}},
        {"echo " + too_long + "\nls\n", {"old", "ls"}},
        {std::string(history_line_cap, 'y') + "\n", {"old", std::string(history_line_cap, 'y')}},
        {"last without a break", {"old", "last without a break"}},
        // A file torn by a crash: runs of NUL bytes, and carriage returns before the break.
        {std::string("\0\0\0pwd\nx\r\r\na\0b\r\0\n\0\0\n", 20), {"old", "pwd", "x", "ab"}},
    };
    for (const auto& row : rows) {
        history_list list;
        list.add("old");
        list.add_lines(row.text);
        EXPECT_EQ(all(list), row.entries) << row.text.substr(0, 40);
    }
    history_list list;
    list.add_lines("first\nsecond\n");  // into an empty list, whose buffer it becomes
    for (const std::string& line : std::vector<std::string>{
             "second", "", too_long, "third", "third", "two\nlines", std::string("fo\0urth\r", 8)})
        list.add(line);
    EXPECT_EQ(all(list), (std::vector<std::string>{"first", "second", "third", "fourth"}));
}

TEST(history, keeps_the_newest_within_both_caps) {
    std::string many;
    for (std::size_t n = 0; n < history_cap + 5; ++n) many += "line " + std::to_string(n) + "\n";
    history_list by_count;
    by_count.add_lines(many);
    ASSERT_EQ(by_count.size(), history_cap);
    EXPECT_EQ(by_count[0], "line 5");
    EXPECT_EQ(by_count.back(), "line " + std::to_string(history_cap + 4));
    // A text of many times the cap in lines, taken at once, keeps its newest.
    std::string longer;
    for (std::size_t n = 0; n < 3 * history_cap + 7; ++n) longer += std::to_string(n) + "\n";
    history_list at_once;
    at_once.add_lines(longer);
    ASSERT_EQ(at_once.size(), history_cap);
    EXPECT_EQ(at_once[0], std::to_string(2 * history_cap + 7));
    EXPECT_EQ(at_once.back(), std::to_string(3 * history_cap + 6));

    // 5,000 lines of 1 KiB: only the newest 4 MiB of them.
    history_list by_bytes;
    for (int n = 0; n < 5000; ++n) {
        std::string line = std::to_string(n) + ":";
        by_bytes.add(line + std::string(1024 - line.size(), 'b'));
    }
    ASSERT_EQ(by_bytes.size(), history_bytes / 1024);
    EXPECT_TRUE(by_bytes[0].starts_with(std::to_string(5000 - history_bytes / 1024) + ":"));
    EXPECT_TRUE(by_bytes.back().starts_with("4999:"));

    // Entries added one at a time long past the cap stay whole and in order while the buffer
    // is renewed beneath them.
    history_list rolling;
    rolling.add_lines(many);
    for (std::size_t n = 0; n < 3 * history_cap; ++n) rolling.add("new " + std::to_string(n));
    ASSERT_EQ(rolling.size(), history_cap);
    for (std::size_t i = 0; i < rolling.size(); ++i)
        ASSERT_EQ(rolling[i], "new " + std::to_string(2 * history_cap + i));
}

// An entered line goes into the file as the file gives it back when read: NUL bytes and
// carriage returns at its end dropped, and a line the file would split in two not written.
TEST(history, an_entered_line_is_written_as_the_file_gives_it_back) {
    namespace fs = std::filesystem;
    fs::path dir =
        fs::temp_directory_path() / ("duet-history-test-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    history h;
    h.opened = true;
    h.path = (dir / "history").string();
    for (const std::string& line :
         {std::string("ls\r"), std::string("e\0cho\0", 6), std::string("two\nlines")})
        history_add(h, line);
    std::stringstream file;
    file << std::ifstream(h.path, std::ios::binary).rdbuf();
    EXPECT_EQ(file.str(), "ls\necho\n");
    EXPECT_EQ(all(h.entries), (std::vector<std::string>{"ls", "echo"}));
    history other;  // another shell, reading the file afresh
    other.opened = true;
    other.path = h.path;
    EXPECT_EQ(all(history_entries(other)), (std::vector<std::string>{"ls", "echo"}));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
