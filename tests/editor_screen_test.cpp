// The edited line on a real terminal's screen (tmux): wrapped rows, wide characters, and a
// window resized while a line is typed, read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support.hpp"

namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string sh_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A tmux server of the test's own, with the shell in its one window.
struct screen {
    std::string tmux = "tmux -L duet-test-" + std::to_string(getpid()) + " ";
    screen(const test::installation& inst, int columns, int height = 12) {
        std::string shell = "cd " + sh_quote(inst.work.string()) +
                            " && exec env HOME=" + sh_quote(inst.work.string()) +
                            " LANG=C.UTF-8 TERM=screen " + sh_quote((inst.dir / "duet").string());
        run(tmux + "new-session -d -x " + std::to_string(columns) + " -y " +
            std::to_string(height) + " " + sh_quote(shell));
    }
    ~screen() { run(tmux + "kill-server 2>/dev/null"); }
    void keys(const std::string& text) { run(tmux + "send-keys -l " + sh_quote(text)); }
    void key(const std::string& name) { run(tmux + "send-keys " + name); }
    void resize(int columns) { run(tmux + "resize-window -x " + std::to_string(columns)); }
    std::string rows() { return run(tmux + "capture-pane -p"); }
    // The scrollback and the screen together.
    std::string history() { return run(tmux + "capture-pane -p -S -"); }
    int cursor_row() { return std::stoi("0" + run(tmux + "display -p '#{cursor_y}'")); }
    // Waits until the screen shows `text` (a safety timeout only) and returns the screen; with
    // `joined`, rows the line wraps over are read as one.
    std::string await(const std::string& text, bool joined = false) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string shown;
        auto read = [&] { return joined ? run(tmux + "capture-pane -p -J") : rows(); };
        while ((shown = read()).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "no " << text << " on the screen:\n" << shown;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return shown;
    }
};

// How a terminal `columns` wide lays out text of one-column characters and CJK characters
// (three UTF-8 bytes, two columns); a wide character that does not fit goes to the next row.
std::string laid_out(const std::string& text, int columns) {
    std::string out, row;
    int col = 0;
    for (std::size_t i = 0; i < text.size();) {
        bool wide = static_cast<unsigned char>(text[i]) >= 0xE0;
        std::size_t len = wide ? 3 : 1;
        int w = wide ? 2 : 1;
        if (col + w > columns) {
            out += row + "\n";
            row.clear();
            col = 0;
        }
        row += text.substr(i, len);
        col += w;
        i += len;
    }
    return out + row + "\n";
}

TEST(editor_screen, a_wrapped_line_with_wide_characters_survives_resizes) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is missing";
    test::installation inst;
    screen sc(inst, 40);
    sc.await("PROMPT>");
    std::string line =
        "echo one-two-three-four-\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b"
        "\xe4\xba\x94\xe5\x85\xad\xe4\xb8\x83\xe5\x85\xab-five-six-seven-eight";
    sc.keys(line);
    sc.await("eight");
    std::string typed = "PROMPT> " + line;
    EXPECT_EQ(sc.rows(), "\n" + laid_out(typed, 40) + std::string(12 - 1 - 2, '\n'));
    for (int columns : {29, 31, 52}) {
        sc.resize(columns);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string shown = sc.rows();
        // The line shows once, wrapped at the new width, and nothing of an old drawing stays.
        EXPECT_NE(shown.find(laid_out(typed, columns)), std::string::npos)
            << columns << " columns:\n"
            << shown;
        EXPECT_EQ(shown.find("PROMPT>"), shown.rfind("PROMPT>")) << shown;
    }
    sc.key("Left");  // editing goes on in the middle, on the right row
    sc.keys("!");
    sc.key("Enter");
    sc.await("seven-eigh!t\n");
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A line taller than the window shows the rows around the cursor, and typing, Home and End put
// no copies of its rows into the scrollback.
TEST(editor_screen, a_line_taller_than_the_window_keeps_the_cursor_on_screen) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is missing";
    test::installation inst;
    screen sc(inst, 40, 8);
    sc.await("PROMPT>");
    std::string line = "echo";
    for (int n = 100; n < 180; ++n) line += " t" + std::to_string(n);  // 11 rows
    for (std::size_t at = 0; at < line.size(); at += 40) {
        sc.keys(line.substr(at, 40));
        std::string typed = line.substr(0, std::min(line.size(), at + 40));
        sc.await(typed.substr(typed.find_last_not_of(' ') - 3, 4), true);
    }
    EXPECT_EQ(sc.cursor_row(), 7);
    sc.key("Home");
    std::string top = sc.await("PROMPT> echo t100");
    EXPECT_EQ(top.find("PROMPT> echo t100"), 0u) << top;
    EXPECT_EQ(sc.cursor_row(), 0);
    sc.key("End");
    sc.await("t179", true);
    sc.key("Home");
    sc.await("PROMPT> echo t100");
    sc.key("End");
    std::string end = sc.await("t179", true);
    EXPECT_EQ(sc.cursor_row(), 7) << end;
    std::string all = sc.history();
    for (int n = 100; n < 180; ++n)
        EXPECT_LE(count(all, " t" + std::to_string(n) + " "), 1) << n << " in\n" << all;
    sc.key("Enter");
    sc.await("t178 t179\n", true);
}

// Widening re-wraps the rows where the terminal reflows them: the prompt and the line show once,
// with no row of an old drawing left; narrowing again the same.
TEST(editor_screen, widening_and_narrowing_leave_no_stale_rows) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is missing";
    test::installation inst;
    screen sc(inst, 30);
    sc.await("PROMPT>");
    sc.keys("echo before");
    sc.key("Enter");
    sc.await("before\n\nPROMPT>");
    std::string line = "echo aaaa-bbbb-cccc-dddd-eeee-ffff-gggg-hhhh-iiii-jjjj-kkkk-llll-mmmm";
    sc.keys(line);
    sc.await("mmmm");
    std::string typed = "PROMPT> " + line;
    for (int columns : {100, 30, 60}) {
        sc.resize(columns);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string shown = sc.rows();
        std::size_t at = shown.rfind("PROMPT> echo aaaa");
        ASSERT_NE(at, std::string::npos) << shown;
        // From the prompt down: the line wrapped at the new width, then empty rows only.
        std::string below = shown.substr(at);
        EXPECT_EQ(below.substr(0, laid_out(typed, columns).size()), laid_out(typed, columns))
            << columns << " columns:\n"
            << shown;
        EXPECT_EQ(below.find_first_not_of('\n', laid_out(typed, columns).size()), std::string::npos)
            << columns << " columns:\n"
            << shown;
        EXPECT_EQ(count(shown, "PROMPT> echo aaaa"), 1) << shown;
    }
    sc.key("Enter");
    sc.await("mmmm\n");
}

// Tab through a listed set of names marks each choice in the list where it stands, above the
// line, and writes no second copy of the list; a list taller than the window shows the part that
// holds the choice, and the line stays on the screen below it.
TEST(editor_screen, a_walk_marks_its_choice_in_the_list_in_place) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is missing";
    test::installation inst;
    for (const char* name : {"walk-a", "walk-b", "walk-c"}) inst.write_work(name, "");
    // Twenty more, one to a row: taller than the window.
    for (int n = 10; n < 30; ++n)
        inst.write_work("tall-name-" + std::to_string(n) + "-xxxxxxxxxx", "");
    screen sc(inst, 40);
    sc.await("PROMPT>");
    sc.keys("cat walk-\t\t");
    sc.await("walk-a  walk-b  walk-c");
    for (const char* choice : {"walk-a", "walk-b", "walk-c", "walk-a"}) {
        sc.keys("\t");
        std::string shown = sc.await(std::string("PROMPT> cat ") + choice + "\n");
        EXPECT_EQ(count(shown, "walk-a  walk-b  walk-c"), 1) << shown;
        EXPECT_EQ(count(shown, "PROMPT> cat walk-\n"), 1) << shown;
    }
    sc.key("C-g");
    sc.keys("X");
    std::string back = sc.await("PROMPT> cat walk-X");
    EXPECT_EQ(count(back, "walk-a  walk-b  walk-c"), 1) << back;
    sc.key("C-u");
    sc.keys("cat tall\t\t");
    sc.await("--more--");
    sc.keys("q");
    sc.keys("\t");
    sc.key("BTab");
    sc.key("BTab");
    std::string part = sc.await("PROMPT> cat tall-name-28-xxxxxxxxxx\n");
    EXPECT_NE(part.find("tall-name-29-xxxxxxxxxx"), std::string::npos) << part;
    EXPECT_EQ(sc.cursor_row(), count(part.substr(0, part.find("PROMPT> cat tall-name-28")), "\n"))
        << part;
    sc.key("C-u");
}

// The rows the issue replayed in tmux, each with the screen it must end on: a redraw that ends
// with a glyph in the last column where the cursor belongs, a resize to exactly the line's
// width under output that must stay, and a prompt exactly as wide as the window.
TEST(editor_screen, the_last_column_and_exact_widths_show_the_line_as_typed) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is missing";
    {
        test::installation inst;
        test::write_file(inst.dir / "cmd/zsh.rc", "P>");
        screen sc(inst, 10, 6);
        sc.await("P>");
        sc.keys("abcdefh");
        sc.await("abcdefh");
        sc.key("Left");
        sc.keys("g");
        sc.await("abcdefgh");
        sc.keys("X");
        std::string shown = sc.await("\nh\n");
        EXPECT_EQ(shown, "\nP>abcdefgX\nh\n\n\n\n");
    }
    {
        test::installation inst;
        test::write_file(inst.dir / "cmd/zsh.rc", "P>");
        screen sc(inst, 40);
        sc.await("P>");
        sc.keys("printf KEEP");
        sc.key("Enter");
        sc.await("KEEP");
        sc.keys("echo 123456789012345678901234");
        sc.await("1234\n");
        for (int columns : {31, 40, 31, 30}) {
            sc.resize(columns);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::string shown = sc.rows();
            EXPECT_NE(shown.find("KEEP"), std::string::npos) << columns << ":\n" << shown;
            EXPECT_EQ(count(shown, "echo 1234"), 1) << columns << ":\n" << shown;
            std::string typed = "P>echo 123456789012345678901234";
            std::size_t at = shown.find("P>echo");
            ASSERT_NE(at, std::string::npos) << shown;
            EXPECT_EQ(shown.substr(at, laid_out(typed, columns).size()), laid_out(typed, columns))
                << columns << ":\n"
                << shown;
            EXPECT_EQ(shown.find_first_not_of('\n', at + laid_out(typed, columns).size()),
                      std::string::npos)
                << columns << ":\n"
                << shown;
        }
        sc.key("Enter");
        sc.await("1234\n");
    }
    {
        test::installation inst;
        test::write_file(inst.dir / "cmd/zsh.rc", "PROMPT>>");
        screen sc(inst, 8, 6);
        std::string shown = sc.await("PROMPT>>");
        EXPECT_EQ(shown, "\nPROMPT>>\n\n\n\n\n") << shown;
        sc.keys("ab");
        shown = sc.await("ab");
        EXPECT_EQ(shown, "\nPROMPT>>\nab\n\n\n\n") << shown;
        sc.key("BSpace");
        sc.key("BSpace");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(sc.rows(), "\nPROMPT>>\n\n\n\n\n");
    }
}

}  // namespace
