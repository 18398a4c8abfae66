// What a terminal shows of the typed lines when it cannot move the cursor (TERM=dumb, expect,
// pexpect) or when its own echo is off: each line once, before its output, however its keys came.
#include <gtest/gtest.h>

#include <string>

#include "pty.hpp"
#include "support.hpp"

namespace {

test::pty_options terminal(const std::string& term, bool echo) {
    test::pty_options opts;
    opts.echo = echo;
    opts.env["TERM"] = term;
    return opts;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Keys sent in one write with their Enter, as expect's `send "echo hi\r"` and a paste send them.
TEST(plain_echo, every_line_shows_once_before_its_output_however_its_keys_come) {
    struct row {
        const char* what;
        std::string keys;
        std::string last;   // the last line's output
        std::string shown;  // the whole output from the first prompt on
    };
    const row rows[] = {
        {"one line and its Enter in one write", "echo hi\r", "\nhi\n",
         "PROMPT> echo hi\r\nhi\n\nPROMPT> "},
        {"three lines in one write", "echo a\recho b\recho c\r", "\nc\n",
         "PROMPT> echo a\r\na\n\nPROMPT> echo b\r\nb\n\nPROMPT> echo c\r\nc\n\nPROMPT> "},
        {"an edit before the Enter", "echo hx\x7fi\r", "\nhi\n",
         "PROMPT> echo hi\r\nhi\n\nPROMPT> "},
    };
    for (const row& r : rows) {
        test::installation inst;
        test::pty_shell sh(inst, terminal("dumb", true));
        sh.expect("PROMPT> ");
        sh.send(r.keys);
        std::string out = "PROMPT> " + sh.expect(r.last);
        out += sh.expect("PROMPT> ");
        EXPECT_EQ(out, r.shown) << r.what;
        sh.send("exit\r");
        std::string rest;
        EXPECT_EQ(sh.finish(rest), 0) << r.what;
    }
}

// Keys typed one at a time, each seen before the next, show once too.
TEST(plain_echo, keys_typed_one_by_one_show_once) {
    test::installation inst;
    test::pty_shell sh(inst, terminal("dumb", true));
    sh.expect("PROMPT> ");
    for (char c : std::string("echo hi")) {
        sh.send(std::string(1, c));
        sh.expect(std::string(1, c));
    }
    sh.send("\r");
    EXPECT_EQ(sh.expect("PROMPT> "), "\r\nhi\n\nPROMPT> ");
    sh.send("exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}

// With the terminal's own echo off the shell echoes nothing: Emacs's shell mode shows what it
// sent itself. A terminal that draws gets the line break Enter did not show, so the output
// starts on a row of its own; a plain one (Emacs) shows that too.
TEST(plain_echo, a_terminal_whose_echo_is_off_gets_no_echo) {
    for (const char* term : {"dumb", "xterm"}) {
        test::installation inst;
        test::pty_shell sh(inst, terminal(term, false));
        sh.expect("PROMPT> ");
        sh.send("echo a\recho b\r");
        std::string out = sh.expect("b\n");
        out += sh.expect("PROMPT> ");
        std::string row = std::string(term) == "dumb" ? "" : "\n";
        EXPECT_EQ(out, row + "a\n\nPROMPT> " + row + "b\n\nPROMPT> ") << term;
        EXPECT_EQ(count(out, "echo"), 0u) << term;
        sh.send("exit\r");
        std::string rest;
        EXPECT_EQ(sh.finish(rest), 0) << term;
    }
}

}  // namespace
