// What the line editor sends the terminal: only the cells that changed, the user's colours kept,
// plain drawing for terminals that cannot move the cursor, the terminal's modes as commands leave
// them, a search that finds nothing, names and history shown escaped, and pastes taken whole.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "pty.hpp"
#include "support.hpp"

namespace {

const std::string reading = "\x1b[?2004h";  // the editor starts to read a line
const std::string paste_begin = "\x1b[200~", paste_end = "\x1b[201~";

test::pty_options editing(const std::string& term = "xterm") {
    test::pty_options opts;
    opts.echo = true;
    opts.env["TERM"] = term;
    return opts;
}

void leave(test::pty_shell& sh) {
    sh.send(
        "\x15"
        "exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}

// Each key and exactly the bytes it makes the shell write, one key at a time.
void expect_keys(test::pty_shell& sh,
                 const std::vector<std::pair<std::string, std::string>>& keys) {
    for (const auto& [key, bytes] : keys) {
        sh.send(key);
        EXPECT_EQ(sh.expect(bytes), bytes) << ::testing::PrintToString(key);
    }
}

TEST(editor_drawing, keys_write_only_what_changed) {
    test::installation inst;
    test::pty_options opts = editing();
    // One small folder on PATH: its listing answers well within the first key's wait even under
    // the sanitizers, so "ech" is known to be nothing when it is drawn.
    opts.env["PATH"] = inst.work.string();
    test::pty_shell sh(inst, opts);
    sh.expect(reading);
    sh.send("ech");
    sh.expect("h\x1b[0m");  // red: nothing of that name
    expect_keys(sh, {
                        {"o", "\b\b\b\x1b[36mecho\x1b[0m"},  // a built-in: recoloured whole
                        {" ", " "},                          // typed at the end: the character
                        {"a", "a"},
                        {"\x1b[D", "\b"},      // Left
                        {"\x1b[C", "\x1b[C"},  // Right
                        {"\x7f", "\b\x1b[K"},  // Backspace at the end
                        {"\x01", "\x1b[5D"},   // Home
                        {"\x05", "\x1b[5C"},   // End
                    });
    leave(sh);
}

TEST(editor_drawing, the_users_colours_come_back_after_a_coloured_word) {
    test::installation inst;
    test::pty_shell sh(inst, editing());
    sh.expect(reading);
    sh.send("color 1e\r");
    sh.expect(reading);
    sh.send("echo hi");
    std::string typed = sh.expect("hi");
    // After the coloured command word: a reset, then the colours `color` set, never the
    // terminal's defaults.
    EXPECT_NE(typed.find("echo\x1b[0m\x1b[44m\x1b[33m"), std::string::npos) << typed;
    sh.send("\r");
    std::string ran = sh.expect(reading);
    std::size_t output = ran.find("hi\n");
    ASSERT_NE(output, std::string::npos) << ran;
    EXPECT_EQ(ran.rfind("\x1b[0m", output), ran.rfind("\x1b[0m\x1b[44m\x1b[33m", output)) << ran;
    leave(sh);
}

// TERM=dumb: the prompt once per line, typed characters echoed as they are, edits in the middle
// with backspaces, and Enter, Ctrl+C and Ctrl+D writing nothing of their own but the line break.
TEST(editor_drawing, plain_terminals_echo_and_write_the_prompt_once) {
    test::installation inst;
    test::pty_shell sh(inst, editing("dumb"));
    EXPECT_TRUE(sh.expect("PROMPT> ").ends_with("\nPROMPT> "));
    sh.send("echo ab");
    EXPECT_EQ(sh.expect("echo ab"), "echo ab");
    expect_keys(sh, {{"\x1b[D", "\b"}, {"X", "Xb\b"}, {"\x7f", "\bb \b\b"}, {"\r", "\r\n"}});
    EXPECT_EQ(sh.expect("PROMPT> "), "ab\n\nPROMPT> ");
    sh.send("abc");
    sh.expect("abc");
    sh.send("\x03");
    EXPECT_EQ(sh.expect("PROMPT> "), "\n\nPROMPT> ");
    sh.send("\x04");
    EXPECT_EQ(sh.expect("PROMPT> "), "\n\nPROMPT> ");
    sh.send(
        "\x12"
        "ab");  // Ctrl+R shows in the row what it looks for and what it found
    sh.expect("search: ab: echo ab");
    sh.send("\x07");
    leave(sh);
}

TEST(editor_drawing, plain_terminals_scroll_a_long_line_sideways) {
    test::installation inst;
    test::pty_options opts = editing("dumb");
    opts.columns = 40;
    test::pty_shell sh(inst, opts);
    sh.expect("PROMPT> ");
    std::string line = "echo";
    for (int n = 0; n < 20; ++n) line += " w" + std::to_string(n);
    std::string out;
    for (char c : line) {
        sh.send(std::string(1, c));
        out += sh.expect(std::string(1, c));
    }
    sh.send("\x01");  // Home: the start again, and a mark where the rest is hidden
    out += sh.expect(">");
    sh.send("\r");
    out += sh.expect("w19\n");
    // One row all along: no carriage return before Enter's, no line break, and the marks of
    // hidden text.
    EXPECT_EQ(out.find('\r'), out.find("\r\n")) << out;
    EXPECT_NE(out.find('<'), std::string::npos) << out;
    EXPECT_NE(out.find('>'), std::string::npos) << out;
    leave(sh);
}

TEST(editor_drawing, a_command_keeps_the_modes_it_set_unless_a_signal_killed_it) {
    test::installation inst;
    test::pty_shell sh(inst, editing());
    sh.expect(reading);
    sh.send("stty intr ^K\r");
    sh.expect(reading);
    sh.send("printf '%s\\n' MODES-$(stty -a | grep -o 'intr = [^;]*' | tr -d ' ')\r");
    sh.expect("MODES-intr=^K");
    sh.expect(reading);
    // Killed in the middle of its own modes: those of the prompt before come back.
    sh.send("sh -c 'stty -echo intr ^T; kill -9 $$'\r");
    sh.expect(reading);
    sh.send("printf '%s\\n' MODES-$(stty -a | grep -o 'intr = [^;]*' | tr -d ' ')\r");
    sh.expect("MODES-intr=^K");
    sh.expect(reading);
    leave(sh);
}

// In the user's language: the texts come from the pack, English where it has none.
TEST(editor_drawing, a_search_that_finds_nothing_says_so) {
    for (auto [lang, search, failed] :
         {std::tuple{"C.UTF-8", "search: fir", "failed search: firq"},
          std::tuple{"ru_RU.UTF-8", "\xd0\xbf\xd0\xbe\xd0\xb8\xd1\x81\xd0\xba: fir",
                     "\xd0\xbd\xd0\xb5\xd1\x83\xd0\xb4\xd0\xb0\xd1\x87\xd0\xbd\xd1\x8b\xd0\xb9 "
                     "\xd0\xbf\xd0\xbe\xd0\xb8\xd1\x81\xd0\xba: firq"}}) {
        test::installation inst;
        test::pty_options opts = editing();
        opts.env["LANG"] = lang;
        test::pty_shell sh(inst, opts);
        sh.expect(reading);
        sh.send("echo first\r");
        sh.expect(reading);
        sh.send(
            "ec\x12"
            "fir");
        sh.expect(search);
        sh.send("q");
        sh.expect(failed);
        sh.send("\x07");  // Ctrl+G: the line as it was
        sh.send("ho back\r");
        sh.expect("\nback\n");
        leave(sh);
    }
}

TEST(editor_drawing, names_and_history_are_shown_with_controls_escaped) {
    test::installation inst;
    test::fs::path state = inst.work.parent_path() / "state";
    test::write_file(state / "duet/history",
                     "echo a\x1b]0;owned\a \xc2\x9b"
                     "2J \x9b\n");
    inst.write_work("xa\x1b[2Jone", "");
    inst.write_work("xb\x1b]52;c;aGk=\atwo", "");
    test::pty_options opts = editing();
    opts.env["XDG_STATE_HOME"] = state.string();
    test::pty_shell sh(inst, opts);
    sh.expect(reading);
    sh.send("cat x\t\t");
    std::string listed = sh.expect("two");
    listed += sh.expect("PROMPT> ");
    EXPECT_NE(listed.find("xa\\033[2Jone"), std::string::npos) << listed;
    EXPECT_NE(listed.find("xb\\033]52;c;aGk=\\atwo"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("\x1b[2J"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("\x1b]52"), std::string::npos) << listed;
    sh.send(
        "\x15"
        "ech");  // the suggestion, then Up, then Ctrl+R
    std::string suggested = sh.expect("2J \\x9b");
    sh.send("\x15");
    sh.expect("\x1b[K");
    sh.send("\x1b[A");
    std::string up = sh.expect("2J \\x9b");
    sh.send("\x15");
    sh.expect("\x1b[K");
    sh.send("\x12owned");
    std::string found = sh.expect("2J \\x9b");
    for (const std::string& shown : {suggested, up, found}) {
        EXPECT_NE(shown.find("a^[]0;owned^G \\xc2\\x9b2J \\x9b"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\x1b]0;"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos) << shown;
    }
    sh.send("\x07");
    leave(sh);
}

TEST(editor_drawing, a_large_paste_is_drawn_once_and_ctrl_c_ends_one_that_never_ends) {
    test::installation inst;
    test::pty_shell sh(inst, editing());
    sh.expect(reading);
    std::string big = "echo " + std::string(1 << 20, 'p');
    sh.send(paste_begin + big + paste_end + "Z");
    std::string drawn = sh.expect("Z");
    // The rows shown around the cursor, not a mebibyte.
    EXPECT_LT(drawn.size(), 16u * 1024) << drawn.size();
    sh.send("\x15");
    // A paste whose end mark never comes: Ctrl+C ends it, and nothing of it runs.
    sh.send(paste_begin + "touch PASTED\n");
    sh.send("\x03");
    sh.expect(reading);
    sh.send("echo after\r");
    sh.expect("\nafter\n");
    EXPECT_FALSE(test::fs::exists(inst.work / "PASTED"));
    leave(sh);
}

}  // namespace
