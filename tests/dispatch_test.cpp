// End-to-end: command lines through -c, from segments to plug-ins, program files and statuses.
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using test::fs::path;

using test::write_program;

// A plug-in that shows each argument it got in brackets.
const char* const show_args =
    "#!/bin/sh\nprintf '%s' \"$#\"\nfor a in \"$@\"; do printf ' [%s]' \"$a\"; done\necho\n";

// A failing segment does not stop the line, so "&&" only separates here: "ECHO a" fails, yet "b"
// is still printed and the process exits with 0. Pairs are taken from the left without regard to
// quotes. "echo a&&&&echo b" gives "echo a", an empty segment and "echo b", while the quoted row
// is cut into `echo "x` and `echo y"`, and neither stray quote reaches the output.
TEST(dispatch, segments_at_every_pair_of_ampersands) {
    struct row {
        std::string line, out;
    };
    const row rows[] = {
        {"echo a&&echo b", "a\nb\n"},
        {"echo a && echo b", "a\nb\n"},
        {"  \t echo a", "a\n"},
        {"echo a&&", "a\n"},
        {"&&echo a", "a\n"},
        {"echo a&&&echo b", "a\n"},  // the system's shell refuses "&echo b"
        {"echo a&&&&echo b", "a\nb\n"},
        {"echo \"x&&echo y\"", "x\ny\n"},
        {"echo a &&   && echo b", "a\nb\n"},
        {"ECHO a && echo b", "b\n"},  // built-in words match with case; ECHO is no command here
        {"", ""},
        {"   ", ""},
    };
    for (const row& r : rows) {
        test::installation inst;
        auto res = inst.c(r.line);
        EXPECT_EQ(res.out, test::title() + r.out) << r.line;
        EXPECT_EQ(res.status, 0) << r.line;
    }
}

// The built-in echo writes from this process and printf from a child, both into one captured
// stream. Text still buffered here when a child starts would come out after the child's, so "a"
// must be flushed before "b" is printed, and "c" before "d".
TEST(dispatch, our_output_comes_before_a_later_child_output) {
    test::installation inst;
    EXPECT_EQ(inst.c("echo a && printf b && echo c && printf d").out, test::title() + "a\nbc\nd");
}

TEST(dispatch, plugin_gets_the_rest_through_the_system_shell) {
    test::installation inst;
    write_program(inst.dir / "cmd/args.sh", show_args);
    struct row {
        std::string line, out;
    };
    // The leading number is the plug-in's own "$#", so a row fails if words are split differently
    // even when the text looks alike. Blanks, quotes, "$((1+2))" and backquotes have to reach the
    // shell unexpanded for these counts to hold.
    const row rows[] = {
        {"args", "0\n"},
        {"args   a  b ", "2 [a] [b]\n"},
        {"args \"a  b\" 'c d' e\\ f", "3 [a  b] [c d] [e f]\n"},
        {"args $((1+2)) `echo q`", "2 [3] [q]\n"},
        {"echo x && args a&&args b", "x\n1 [a]\n1 [b]\n"},
        {"hello there", "Hello from a plug-in! [there]\n"},
    };
    for (const row& r : rows) {
        auto res = inst.c(r.line);
        EXPECT_EQ(res.out, test::title() + r.out) << r.line;
    }
}

TEST(dispatch, python_plugin_and_its_error) {
    test::installation inst;
    EXPECT_EQ(inst.c("upper hello  world").out, test::title() + "HELLO WORLD\n");
    // On POSIX a raw status of 1 is a child killed by SIGHUP; exiting with 1 gives 256. The
    // plug-in hangs up the shell that runs it (or itself, when that shell exec'd it).
    inst.write("cmd/hup/index.py",
               "import os, signal\n"
               "parent = open('/proc/%d/comm' % os.getppid()).read().strip()\n"
               "os.kill(os.getpid() if parent == 'duet' else os.getppid(), signal.SIGHUP)\n");
    // Exit code 1 arrives as 1 * 256 = 256, which differs from the raw 1 of the hang-up, so this
    // plug-in must not bring up the red message.
    inst.write("cmd/one/index.py", "import sys\nsys.exit(1)\n");
    std::string red = "\x1b[31mThe Python plug-in failed.\x1b[0m\n";
    EXPECT_EQ(inst.c("hup && echo %ERRORLEVEL%").out, test::title() + red + "1\n");
    EXPECT_EQ(inst.c("one && echo %ERRORLEVEL%").out, test::title() + "256\n");
    EXPECT_EQ(inst.c("upper && echo %ERRORLEVEL%").out, test::title() + "256\n");
}

// Each name exists in two places and the output tells which one won: a built-in over a plug-in, a
// .sh plug-in over a Python one of the same name, and either kind over a system command.
TEST(dispatch, shadowing_order) {
    test::installation inst;
    write_program(inst.dir / "cmd/echo.sh", "echo plug-in echo\n");
    write_program(inst.dir / "cmd/both.sh", "echo file\n");
    inst.write("cmd/both/index.py", "print('python')\n");
    inst.write("cmd/printf/index.py", "print('python printf')\n");
    write_program(inst.dir / "cmd/uname.sh", "echo plug-in uname\n");
    inst.write("cmd/hello/index.py", "print('python hello')\n");
    auto res = inst.c("echo built-in && both && printf x && uname && hello");
    EXPECT_EQ(res.out, test::title() +
                           "built-in\nfile\npython printf\nplug-in uname\nHello from a plug-in!\n");
}

TEST(dispatch, program_files_and_the_dot_slash_form) {
    test::installation inst;
    write_program(inst.work / "run", "#!/bin/sh\necho local run \"$@\"\n");
    write_program(inst.work / "tool.sh", show_args);
    // The quote and the dollar sign in this name would open a string and expand a variable if the
    // path went to the shell unquoted. The row passes only if the name is taken literally.
    write_program(inst.work / "odd'$x.sh", "#!/bin/sh\necho odd \"$@\"\n");
    std::string abs = (inst.work / "tool.sh").string();
    std::string odd = (inst.work / "odd'$x.sh").string();
    struct row {
        std::string line, out;
    };
    const row rows[] = {
        {"tool.sh a  b ", "2 [a] [b]\n"},
        {"tool.sh", "0\n"},
        {abs + " 'x y'", "1 [x y]\n"},
        {odd + " z", "odd z\n"},
        {"./run  a ", "local run a\n"},
        {"./ run", "local run\n"},
        {"./", ""},
        // After "&&" the blank keeps it out of the "./" form: ./hello names the plug-in.
        {"none &&  ./hello", "Hello from a plug-in!\n"},
        {"none && ./run", "local run\n"},
        {"none.sh && echo %ERRORLEVEL%", "32512\n"},  // no such file: the system's shell says so
    };
    for (const row& r : rows) {
        auto res = inst.c(r.line);
        EXPECT_EQ(res.out, test::title() + r.out) << r.line;
    }
}

TEST(dispatch, last_status_comes_from_the_last_system_call) {
    test::installation inst;
    struct row {
        std::string line, out;
    };
    // The first row shows the value before any system call, which is 1. After that the raw wait
    // status appears, the exit code times 256: 3 gives 768, 127 (not found) gives 32512 and 126
    // (found but not executable) gives 32256. Built-ins, empty segments and a bare "./" leave the
    // value alone, so the 256 from "false" survives them.
    const row rows[] = {
        {"echo %ERRORLEVEL%", "1\n"},
        {"true && echo %ERRORLEVEL%", "0\n"},
        {"false && echo %ERRORLEVEL%", "256\n"},
        {"sh -c 'exit 3' && echo %ERRORLEVEL%", "768\n"},
        {"no-such-command-here 2>/dev/null && echo %ERRORLEVEL%", "32512\n"},
        {"./no-such-program 2>/dev/null && echo %ERRORLEVEL%", "32512\n"},
        {"false && none && goto x &&./&& && echo %ERRORLEVEL%", "256\n"},
        {"none && ./ && echo %ERRORLEVEL%", "32256\n"},  // " ./ " is a system command
        {"false && echo && echo %ERRORLEVEL%", "\n256\n"},
    };
    for (const row& r : rows) {
        auto res = inst.c(r.line);
        EXPECT_EQ(res.out, test::title() + r.out) << r.line;
        EXPECT_EQ(res.status, 0) << r.line;
    }
}

TEST(dispatch, exit_ends_at_once_with_status_zero) {
    test::installation inst;
    struct row {
        std::string line, out;
    };
    // The argument of "exit 3" is ignored, and output written before the exit, by echo or by a
    // child, must still appear.
    const row rows[] = {
        {"exit && echo x", ""},
        {"exit 3", ""},
        {"echo a && exit && echo b", "a\n"},
        {"printf a && exit", "a"},
    };
    for (const row& r : rows) {
        auto res = inst.c(r.line);
        EXPECT_EQ(res.out, test::title() + r.out) << r.line;
        EXPECT_EQ(res.status, 0) << r.line;
    }
}

}  // namespace
