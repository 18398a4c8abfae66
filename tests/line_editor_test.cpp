// Line editing at the prompt: keys, history and completion through a terminal, and prompt
// marking on its own.
#include "editor/line_editor.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "prompt/completion.hpp"
#include "pty.hpp"
#include "support.hpp"

namespace {

const std::string prompt = "PROMPT> ";
const std::string reading(test::editor_reading);

// What the shell printed, with the terminal's carriage returns taken out.
std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

int count_lines(const std::string& out, const std::string& line) {
    int n = 0;
    for (auto at = out.find("\n" + line + "\n"); at != std::string::npos;
         at = out.find("\n" + line + "\n", at + 1))
        ++n;
    return n;
}

void make_executable(const test::fs::path& path, const std::string& text) {
    test::write_file(path, text);
    chmod(path.c_str(), 0755);
}

// An installation with plug-ins and programs to complete, and files in the working folder.
struct editing_fixture {
    test::installation inst;
    test::fs::path bin = inst.work.parent_path() / "bin";
    editing_fixture() {
        make_executable(bin / "zz-first", "#!/bin/sh\nprintf '%s%s\\n' FIRST RAN\n");
        make_executable(bin / "zz-second", "#!/bin/sh\nprintf '%s%s\\n' SECOND RAN\n");
        make_executable(inst.dir / "cmd/zzplug.sh", "#!/bin/sh\nprintf '%s%s\\n' PLUG RAN\n");
        inst.write("cmd/zzpython/index.py", "print('PY' + 'RAN')\n");
        inst.write_work("my dir/inner file", "inside\n");
    }
    test::pty_options options(std::map<std::string, std::string> env = {}) const {
        test::pty_options opts;
        opts.echo = true;
        opts.env = std::move(env);
        opts.env["TERM"] = "xterm";
        opts.env["PATH"] = bin.string() + ":/usr/bin:/bin";
        return opts;
    }
};

using step = test::key_step;

// Keys typed in steps at a fresh shell; the whole session's output comes back.
std::string session(const editing_fixture& fx, const std::vector<step>& steps) {
    test::pty_shell sh(fx.inst, fx.options());
    std::string out = sh.expect(prompt);
    return without_cr(out + test::type_steps(sh, steps));
}

TEST(line_editor, keys_history_and_completion_at_the_terminal) {
    struct {
        const char* what;
        std::vector<step> steps;
        std::map<std::string, int> printed;  // lines and how often each must be printed
    } rows[] = {
        {"Tab completes a built-in word", {{"ech\tst%ERRORLEVEL%\r"}}, {{"st1", 1}}},
        {"Tab completes a path with blanks inside quotes, folder by folder",
         {{"cat my\t\t\r"}},
         {{"inside", 1}}},
        {"Tab completes plug-ins and programs on PATH",
         {{"zzpl\t\r"}, {"zzpy\t\r"}, {"zz-f\t\r"}},
         {{"PLUGRAN", 1}, {"PYRAN", 1}, {"FIRSTRAN", 1}}},
        {"several matches: the common prefix, then the list on a second Tab",
         {{"zz-\t\t", "zz-first   zz-second"}, {"s\t\r"}},
         {{"SECONDRAN", 1}, {"FIRSTRAN", 0}}},
        {"Up then Enter runs the previous line again",
         {{"printf '%s%s\\n' UP RUN\r"}, {"\x1b[A\r"}},
         {{"UPRUN", 2}}},
        {"Up on a typed start finds the last line beginning with it",
         {{"printf '%s%s\\n' AA BB\r"},
          {"printf '%s%s\\n' CC DD\r"},
          {"printf '%s%s\\n' A\x1b[A\r"}},
         {{"AABB", 2}, {"CCDD", 1}}},
        {"Up twice and Down once",
         {{"printf '%s%s\\n' ON E\r"}, {"printf '%s%s\\n' TW O\r"}, {"\x1b[A\x1b[A\x1b[B\r"}},
         {{"ONE", 1}, {"TWO", 2}}},
        {"Left arrow edits in the middle of a line",
         {{"printf '%s%s\\n' LE FT\x1b[D\x1b[D\x1b[DX\r"}},
         {{"LEXFT", 1}, {"LEFT", 0}}},
        {"Home, End and Delete, as two kinds of terminal send them",
         {{"rintf '%s%s\\n' HO MEz\x1b[Hp\x1b[F\x1b[D\x1b[3~\r"},
          {"rintf '%s%s\\n' EN DSz\x1b[1~p\x1b[4~\x1b[D\x1b[3~\r"}},
         {{"HOME", 1}, {"ENDS", 1}}},
        {"word motions, kills and the yank",
         {{"printf '%s%s\\n' WO RD\x1b[1;5DX\r"},
          {"printf '%s%s\\n' AB CD\x17"
           "EF \x19\r"},
          {"junk\x15printf '%s%s\\n' KI LL\r"}},
         {{"WOXRD", 1}, {"ABEF", 1}, {"KILL", 1}}},
        {"Ctrl+R finds an earlier line",
         {{"printf '%s%s\\n' RE VERSE\r"}, {"printf '%s%s\\n' OT HER\r"}, {"\x12RE V\r"}},
         {{"REVERSE", 2}, {"OTHER", 1}}},
        {"Ctrl+D inside a line deletes the character under the cursor",
         {{"printf '%s%s\\n' DE XL\x1b[D\x1b[D\x04\r"}},
         {{"DEL", 1}}},
    };
    editing_fixture fx;
    for (const auto& row : rows) {
        std::string out = session(fx, row.steps);
        for (const auto& [line, times] : row.printed)
            EXPECT_EQ(count_lines(out, line), times) << row.what << ": " << line << " in " << out;
    }
}

TEST(line_editor, ctrl_c_and_ctrl_d_on_an_empty_line_are_counted) {
    editing_fixture fx;
    std::string secret = test::message(fx.inst, "secret");
    std::vector<step> steps{
        {"printf '%s%s\\n' DE XL\x1b[D\x1b[D\x04\r"},  // not counted
        {"printf '%s%s\\n' NO PE", "NO PE"},
        {"\x03"},  // 1: the half-typed line runs nothing
    };
    for (int n = 2; n <= 86; ++n) steps.push_back({n % 2 ? "\x03" : "\x04"});
    steps.push_back({"printf '%s%s\\n' MA RK\r"});
    steps.push_back({"\x04"});  // 87
    std::string out = session(fx, steps);
    EXPECT_EQ(count_lines(out, "NOPE"), 0);
    EXPECT_EQ(count_lines(out, "DEL"), 1);
    std::size_t mark = out.find("\nMARK\n");
    ASSERT_NE(mark, std::string::npos) << out;
    std::size_t said = out.find(secret);  // the 87th: after the mark, and only once
    EXPECT_TRUE(said != std::string::npos && said > mark) << out;
    EXPECT_EQ(out.find(secret, said + 1), std::string::npos) << out;
}

TEST(line_editor, edits_only_at_a_terminal_that_echoes_with_the_prompt_on_it) {
    editing_fixture fx;
    const std::string paste_on = "\x1b[?2004h";
    struct {
        bool echo;
        std::string stderr_file;
        bool edits;
    } terminals[] = {
        {true, "", true},
        {false, "", false},                              // echo off: typing stays unseen
        {true, (fx.inst.work / "err").string(), false},  // the prompt goes to a file
    };
    for (const auto& t : terminals) {
        test::pty_options opts = fx.options();
        opts.echo = t.echo;
        opts.stderr_file = t.stderr_file;
        test::pty_shell sh(fx.inst, opts);
        sh.send("echo hi\r");
        std::string out = sh.expect("hi\n");
        sh.send("exit\r");
        std::string rest;
        EXPECT_EQ(sh.finish(rest), 0);
        EXPECT_EQ((out + rest).find(paste_on) != std::string::npos, t.edits)
            << "echo " << t.echo << ", stderr " << t.stderr_file;
    }
}

}  // namespace
