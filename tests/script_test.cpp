// End-to-end: script files through -f and `bash`, with labels and goto.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <span>
#include <string>
#include <vector>

#include "pty.hpp"
#include "support.hpp"

namespace {

// A test installation whose working folder holds every script of tests/fixtures/scripts.
struct script_installation : test::installation {
    script_installation() {
        test::fs::copy(DUET_FIXTURES_DIR "/scripts", work, test::fs::copy_options::recursive);
    }
};

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

const std::string nested_too_deep = "duet: self.sh: not run: scripts are nested 256 deep\n";

struct script_case {
    std::vector<std::string> args;
    std::string out;
};

// Each run prints exactly its output after the title and ends with status 0.
void expect_outputs(const test::installation& inst, std::span<const script_case> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        auto r = inst.run(c.args);
        EXPECT_EQ(r.out, test::title() + c.out);
        EXPECT_EQ(r.status, 0);
    }
}

TEST(script, runs_fixtures_with_exact_output) {
    const script_case cases[] = {
        // A forward jump finds nothing in a fresh shell; the second run jumps to the number 2.
        {{"-f", "forward_twice.sh"}, "a\nb\nb\n"},
        // The goto word list is the whole line: the second word is top&&echo.
        {{"-f", "goto_joined.sh"}, "x\ny\n"},
        // A goto after "&&" never jumps.
        {{"-f", "goto_not_first.sh"}, "a\nb\n"},
        // The line reached by a jump is not tested for goto again.
        {{"-f", "no_chain_twice.sh"}, "one\ntwo\nthree\ntwo\nthree\n"},
        // "&&:x" labels its line, segments before it included; "&& :x" is no label.
        {{"-f", "label_forms.sh"}, "skipped\na\nb\na\nb\nskipped\na\nb\nskipped\na\nb\n"},
        // Of :a&&:b only b is recorded.
        {{"-f", "two_labels_twice.sh"}, "not-a\nnot-b\nend\nnot-a\nend\n"},
        // Quoted, wrong-case, missing, unknown and none labels never jump; an indented
        // label line and an indented goto line both count.
        {{"-f", "goto_forms.sh"}, "one\ntwo\none\ntwo\nlanded\nafter\n"},
        // An inner run records a label that the outer run jumps to; blank lines are counted.
        {{"-f", "outer.sh"}, "inner\nfour\nfive\n"},
        // A label recorded past the end of this script ends its run, and only its run.
        {{"-c", "bash past_end.sh&&echo after"}, "long\nbefore\nafter\n"},
        // A pending label is recorded at the first line the next run runs (here, after a jump).
        {{"-c", "bash set_q.sh&&:p&&bash record.sh&&bash probe.sh"}, "r2\no2\n"},
        {{"-c", "bash set_q.sh&&:p&&:none&&bash record.sh&&bash probe.sh"}, "r2\no1\no2\n"},
        {{"-c", "bash set_q.sh&&:p&&bash own.sh&&bash probe.sh"}, "r2\no1\no2\n"},
        {{"-c", "bash my script.sh"}, "spaced\n"},
        {{"-c", "bash \"my script.sh\""}, "spaced\n"},
        {{"-c", "bash a.sh && echo done"}, "first\nlast\ndone\n"},
        {{"-c", "bash&&bash \"\"&&echo nothing"}, "nothing\n"},
        // A script that runs itself stops at the limit; every outer run goes on.
        {{"-f", "self.sh"}, nested_too_deep + repeat("back\n", 256)},
        {{"-c", "bash self.sh&&echo after"}, nested_too_deep + repeat("back\n", 256) + "after\n"},
    };
    script_installation inst;
    expect_outputs(inst, cases);
}

TEST(script, checks_the_path_before_running) {
    script_installation inst;
    inst.write_work("LOUD.SH", "echo loud\n");
    inst.write_work(".sh", "echo dot\n");
    inst.write_work("notes.txt", "echo notes\n");
    test::fs::create_directory(inst.work / "folder.sh");
    const script_case cases[] = {
        {{"-f", "notes.txt"}, "This file type is not supported.\n"},
        {{"-f", "missing.txt"}, "This file type is not supported.\n"},
        {{"-f", "LOUD.SH"}, "This file type is not supported.\n"},
        {{"-f", ".sh"}, "This file type is not supported.\n"},
        {{"-f", "missing.sh"}, "missing.sh: no such script file.\n"},
        {{"-c", "bash missing.sh && echo on"}, "missing.sh: no such script file.\non\n"},
        {{"-f", "folder.sh"}, "duet: folder.sh: is a folder, not a script file\n"},
    };
    expect_outputs(inst, cases);
}

TEST(script, unreadable_file_gets_one_line_and_does_not_run) {
    script_installation inst;
    inst.write_work("locked.sh", "echo secret\n");
    test::fs::permissions(inst.work / "locked.sh", test::fs::perms::none);
    if (access((inst.work / "locked.sh").c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads files without read permission";
    auto r = inst.run({"-c", "bash locked.sh&&echo on"});
    EXPECT_EQ(r.out, test::title() + "duet: locked.sh: Permission denied\non\n");
}

TEST(script, keeps_bytes_and_splits_at_every_line_break) {
    script_installation inst;
    const struct {
        std::string script, out;
    } cases[] = {
        // A byte-order mark glues itself to the first word: that line goes to /bin/sh.
        {"\xEF\xBB\xBF"
         "echo first\necho second\n",
         "second\n"},
        {"echo caf\xE9 \xFF\xFE \xC2\n", "caf\xE9 \xFF\xFE \xC2\n"},
        {"echo a\x0B"
         "echo b\x0C"
         "echo c\x1C"
         "echo d\xC2\x85"
         "echo e\xE2\x80\xA8"
         "echo f\r\necho g\recho h",
         "a\nb\nc\nd\ne\nf\ng\nh\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        inst.write_work("bytes.sh", c.script);
        EXPECT_EQ(inst.run({"-f", "bytes.sh"}).out, test::title() + c.out);
    }
}

// Runs the shell with its output on a pipe, reads `lines` lines and closes the pipe; the
// shell then ends at its next write.
std::string first_lines(const test::installation& inst, const std::string& script, int lines) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    std::string exe = (inst.dir / "duet").string();
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (chdir(inst.work.c_str()) != 0) _exit(126);
        execl(exe.c_str(), exe.c_str(), "-f", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char c;
    while (lines > 0 && read(fds[0], &c, 1) == 1) {
        out += c;
        if (c == '\n') --lines;
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

TEST(script, label_and_backward_goto_loop_until_stopped) {
    script_installation inst;
    EXPECT_EQ(first_lines(inst, "loop.sh", 5), test::title() + repeat("hi\n", 5));
}

TEST(script, interrupt_at_the_terminal_ends_a_goto_loop) {
    script_installation inst;
    test::pty_shell sh(inst);
    sh.expect("PROMPT> ");
    sh.send("bash loop.sh && echo not reached\n");
    std::string out = sh.expect("hi\n");
    sh.send("\x03");
    out += sh.expect("PROMPT> ");
    const std::string end = "\n\nPROMPT> ";
    ASSERT_GT(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
    // The terminal drops what it still held at the Ctrl+C, so only the end is exact.
    EXPECT_EQ(out.find("not reached"), std::string::npos);
    sh.send("echo still here\n");
    EXPECT_EQ(sh.expect("PROMPT> "), "still here\n\nPROMPT> ");
}

}  // namespace
