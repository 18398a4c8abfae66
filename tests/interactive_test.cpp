// End-to-end: the interactive loop at a real terminal and on piped input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "pty.hpp"
#include "support.hpp"

namespace {

// Starts the shell on a pseudo-terminal or with redirected input, types at it and compares the
// output exactly. A test alternates send and expect: expect returns what was printed since the
// last match, up to and including the awaited text, so a reply is consumed before the next line
// goes out. finish then gives the exit status and the output still left. The terminal does not
// echo here, which is why typed lines are absent from the expected texts.
const std::string prompt = "PROMPT> ";

TEST(interactive, runs_lines_each_followed_by_one_empty_line) {
    test::installation inst;
    test::pty_shell sh(inst);
    EXPECT_EQ(sh.expect(prompt), test::title() + "\n" + prompt);
    struct {
        std::string line, output;
    } rows[] = {
        {"echo hi", "hi\n\n"},
        {"", "\n"},
        {"   ", "\n"},
        {"echo a && echo b", "a\nb\n\n"},
        {"printf 'child\\n'", "child\n\n"},
        {"echo par\x04tial", "partial\n\n"},  // Ctrl+D inside a line only hands over what is typed
    };
    for (const auto& row : rows) {
        sh.send(row.line + "\n");
        EXPECT_EQ(sh.expect(prompt), row.output + prompt) << row.line;
    }
}

TEST(interactive, exit_ends_with_status_0_and_prints_nothing_more) {
    // A new shell for each line, since every one of them ends the process. The 3 in "exit 3" does
    // not reach the status, and the "echo x" behind && never runs.
    for (std::string line : {"exit", "exit 3", "exit && echo x"}) {
        test::installation inst;
        test::pty_shell sh(inst);
        sh.expect(prompt);
        sh.send(line + "\n");
        std::string rest;
        EXPECT_EQ(sh.finish(rest), 0) << line;
        EXPECT_EQ(rest, "") << line;
    }
}

TEST(interactive, prompt_goes_to_stderr_only_when_stdin_and_stdout_are_terminals) {
    test::installation inst;
    std::string err = (inst.work / "err").string();
    test::pty_options opts;
    opts.stderr_file = err;
    test::pty_shell sh(inst, opts);
    sh.send("echo hi\n");
    // Waits for the output itself, since the prompt goes to the file and does not show at the
    // terminal.
    EXPECT_EQ(sh.expect("hi\n\n"), test::title() + "\n" + "hi\n\n");
    sh.send("exit\n");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
    EXPECT_EQ(rest, "");
    // Two prompts: one before "echo hi" and one before "exit".
    EXPECT_EQ(test::read_file(err), prompt + prompt);
}

TEST(interactive, interrupts_and_ends_of_input_are_counted_until_the_secret) {
    test::installation inst;
    std::string secret = test::message(inst, "secret");
    test::pty_shell sh(inst);
    sh.expect(prompt);
    // Odd n sends Ctrl+C and even n Ctrl+D, so both feed one count: 86 still prints only the empty
    // lines, 87 is the first to add the secret and 88 prints it again.
    for (int n = 1; n <= 88; ++n) {
        sh.send(n % 2 ? "\x03" : "\x04");
        std::string said = n >= 87 ? secret + "\n" : "";
        ASSERT_EQ(sh.expect(prompt), said + "\n\n" + prompt) << "interrupt " << n;
    }
    sh.send("echo still here\n");
    EXPECT_EQ(sh.expect(prompt), "still here\n\n" + prompt);
}

TEST(interactive, interrupt_during_a_child_ends_only_the_child) {
    test::installation inst;
    inst.write_work("survives", "#!/bin/sh\ntrap 'exit 3' INT\nsleep 5\n");
    test::fs::permissions(inst.work / "survives", test::fs::perms::owner_all);
    test::pty_shell sh(inst);
    sh.expect(prompt);
    // A plain command is started directly, one with quotes through /bin/sh: the same either way.
    // The raw status tells that SIGINT came, even to a child that caught it; the line went on
    // with its next segment.
    struct {
        std::string direct, shell, key;
    } rows[] = {
        {"sleep 5", "'sleep' 5", "\x03"},
        {"./survives", "'./survives'", "\x03"},
        {"sleep 5", "'sleep' 5", "\x1c"},  // SIGQUIT, with a core dump or not
    };
    for (const auto& row : rows) {
        std::string after[2];
        for (int k = 0; k < 2; ++k) {
            sh.send((k ? row.shell : row.direct) + " && echo after %ERRORLEVEL%\n");
            // The key must not come before the child runs, or it would interrupt the shell and not
            // the program. For ./survives this is the sleep its script starts.
            sh.await_program("sleep");
            sh.send(row.key);
            after[k] = sh.expect(prompt);
        }
        EXPECT_EQ(after[0], after[1]) << row.direct;
        // SIGINT is 2, so the raw status is 2 even where the trap exits with 3. SIGQUIT gets no
        // fixed text: its raw status 3 becomes 131 when a core is dumped.
        if (row.key == "\x03") {
            EXPECT_EQ(after[0], "after 2\n\n" + prompt) << row.direct;
        }
    }
}

TEST(interactive, interrupt_during_the_shells_own_work_abandons_the_line) {
    test::installation inst;
    // The shell runs this script itself: after the printf, the label and goto spin without a
    // child, so the interrupt can meet only the shell.
    inst.write_work("loop.sh", "printf 'looping\\n'\n:top\ngoto top\n");
    test::pty_shell sh(inst);
    sh.expect(prompt);
    sh.send("bash loop.sh && echo later\n");
    sh.expect("looping\n");
    sh.await_interrupt_handler();  // the printf child is gone and the loop spins
    sh.send("\x03");
    EXPECT_EQ(sh.expect(prompt), "\n\n" + prompt);
    sh.send("echo ok\n");
    EXPECT_EQ(sh.expect(prompt), "ok\n\n" + prompt);
}

TEST(interactive, interrupt_outside_the_loop_ends_the_process) {
    if (test::wrapped()) GTEST_SKIP() << "under a checker the signal handlers seen are its own";
    struct {
        std::vector<std::string> args;
        std::string startup;
    } rows[] = {
        {{"-c", "bash loop.sh"}, ""},
        {{"-f", "loop.sh"}, ""},
        {{}, "bash loop.sh\n"},
    };
    for (const auto& row : rows) {
        test::installation inst;
        inst.write_work("loop.sh", "printf 'looping\\n'\n:top\ngoto top\n");
        // A looping start-up script would hold up the other rows too, hence an installation for
        // each; rows without one get an empty file.
        inst.write("cmd/bashrc.sh", row.startup);
        test::pty_options opts;
        opts.args = row.args;
        test::pty_shell sh(inst, opts);
        sh.expect("looping\n");
        sh.await_interrupt_handler(false);
        sh.send("\x03");
        std::string rest;
        // 128 + 2 = 130, the usual code for a process ended by SIGINT.
        EXPECT_EQ(sh.finish(rest), 128 + SIGINT)
            << ::testing::PrintToString(row.args) << row.startup;
    }
}

TEST(interactive, shows_the_prompt_as_the_last_segment_left_it) {
    test::installation inst;
    // The plug-in writes into its own folder, cmd/, so running it changes the zsh.rc that the next
    // prompt is made from.
    inst.write("cmd/newprompt.sh", "#!/bin/sh\nprintf 'NEW> ' > \"$(dirname \"$0\")/zsh.rc\"\n");
    chmod((inst.dir / "cmd/newprompt.sh").c_str(), 0755);
    test::pty_shell sh(inst);
    sh.expect(prompt);
    sh.send("newprompt\n");
    EXPECT_EQ(sh.expect("NEW> "), "\nNEW> ");
    // The loop itself never renders: only a segment run through the line does.
    inst.write("cmd/zsh.rc", "OTHER> ");
    sh.send("\x03");
    EXPECT_EQ(sh.expect("NEW> "), "\n\nNEW> ");
    // An empty line runs no segment and keeps NEW>, while the line of two blanks below does run
    // one and brings in OTHER>.
    sh.send("\n");
    EXPECT_EQ(sh.expect("NEW> "), "\nNEW> ");
    sh.send("  \n");
    EXPECT_EQ(sh.expect("OTHER> "), "\nOTHER> ");
}

TEST(interactive, a_terminal_that_goes_away_ends_the_shell_with_status_0) {
    test::installation inst;
    test::pty_options opts;
    // With SIGHUP ignored the signal cannot end the shell, so status 0 must come from how it takes
    // the loss of its terminal.
    opts.ignore_hangup = true;
    test::pty_shell sh(inst, opts);
    sh.expect(prompt);
    sh.hang_up();
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}

// Input that is not a terminal: the prompt on standard output, every line run, and at the end of
// the input the shell ends with status 0. A child reading standard input gets the next line.
const std::string piped_input =
    "echo a\n\n   \nprintf '%s|\\n' x\r\nread x; echo got $x\nfrom child\necho b";
// Six lines are run and read takes "from child", which makes seven prompts with the one at the end
// of the input. "x|" shows that the carriage return before the newline is dropped, and "echo b"
// runs without a final newline. Built from prompt at start-up, so it has to stay below it.
const std::string piped_output = test::title() + "\n" + prompt + "a\n\n" + prompt + "\n" + prompt +
                                 "\n" + prompt + "x|\n\n" + prompt + "got from child\n\n" + prompt +
                                 "b\n\n" + prompt;

TEST(interactive, input_from_a_file_runs_to_its_end) {
    test::installation inst;
    auto r = inst.run({}, {}, piped_input);
    EXPECT_EQ(r.out, piped_output);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(interactive, input_from_a_pipe_runs_to_its_end) {
    test::installation inst;
    std::string fifo = (inst.work / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test::pty_options opts;
    opts.stdin_file = fifo;
    test::pty_shell sh(inst, opts);
    int fd = open(fifo.c_str(), O_WRONLY);  // waits until the shell has opened it
    ASSERT_GE(fd, 0);
    // What was read from a pipe cannot be put back, so "got from child" comes out only if the
    // shell takes no more than its own line.
    ASSERT_EQ(write(fd, piped_input.data(), piped_input.size()),
              static_cast<ssize_t>(piped_input.size()));
    close(fd);
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
    EXPECT_EQ(rest, piped_output);
}

TEST(interactive, input_from_dev_null_shows_one_prompt_and_ends) {
    test::installation inst;
    test::pty_options opts;
    opts.stdin_file = "/dev/null";
    test::pty_shell sh(inst, opts);
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
    EXPECT_EQ(rest, test::title() + "\n" + prompt);
}

}  // namespace
