// End-to-end: what programs that drive a shell rely on. Any line is a command for /bin/sh, the
// programs it starts begin with clean signals, and a terminal that follows prompts is told where
// each prompt, typed line and command output is, and which folder the shell is in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "prompt/terminal_marks.hpp"
#include "pty.hpp"
#include "support.hpp"

namespace {

const std::string prompt = "PROMPT> ";
const std::string reading(test::editor_reading);
const std::string mark_a = "\x1b]133;A\a", mark_b = "\x1b]133;B\a", mark_c = "\x1b]133;C\a";

bool shell_is_dash() {
    char* real = realpath("/bin/sh", nullptr);
    bool dash = real && std::string(real).ends_with("/dash");
    std::free(real);
    return dash;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(clients, a_line_beginning_with_a_sign_is_a_command_for_the_posix_shell) {
    test::installation inst;
    for (std::string line : {"-x", "+x", "-o vi", "+o vi", "--", "-c true"}) {
        SCOPED_TRACE(line);
        std::string word = line.substr(0, line.find(' '));
        auto r = inst.c(line + " && echo %ERRORLEVEL%");
        EXPECT_EQ(r.out, test::title() + "32512\n");
        if (shell_is_dash()) {
            EXPECT_EQ(r.err, "sh: 1: " + word + ": not found\n");
        }
        EXPECT_EQ(r.status, 0);
    }
    // The same at the prompt, and the text reaches /bin/sh unchanged.
    test::pty_shell sh(inst);
    sh.expect(prompt);
    sh.send("-x && echo %ERRORLEVEL%\n");
    std::string out = sh.expect(prompt);
    EXPECT_NE(out.find("32512\n"), std::string::npos) << out;
    if (shell_is_dash()) {
        EXPECT_NE(out.find("sh: 1: -x: not found\n"), std::string::npos) << out;
    }
    sh.send("-x 2>/dev/null; echo \"$1[-x]\"\n");
    EXPECT_EQ(sh.expect(prompt), "[-x]\n\n" + prompt);
}

unsigned long long bits(std::initializer_list<int> signals) {
    unsigned long long set = 0;
    for (int sig : signals) set |= 1ull << (sig - 1);
    return set;
}

// The ignored and blocked signals (of the 31 standard ones: the machine may hand every process
// the C library's real-time ones ignored) a child read from its /proc/self/status.
struct child_signals {
    unsigned long long ignored = ~0ull, blocked = ~0ull;
};

child_signals read_child_signals(const std::string& out) {
    child_signals c;
    for (auto [name, field] : {std::pair{"SigIgn:", &c.ignored}, {"SigBlk:", &c.blocked}}) {
        std::size_t at = out.find(name);
        if (at != std::string::npos)
            *field = std::stoull(out.substr(at + 7, 20), nullptr, 16) & ((1ull << 31) - 1);
    }
    return c;
}

// A program started directly, and one started by /bin/sh.
const std::string probe = "/bin/grep -e SigIgn -e SigBlk /proc/self/status";
const std::vector<std::string> probes = {probe, probe + "; true"};

TEST(clients, children_start_with_clean_signals) {
    struct {
        const char* what;
        bool interactive, editing;
        std::vector<int> ignored, blocked;
        unsigned long long child_ignores;
    } rows[] = {
        // nohup's SIGHUP and a parent's ignored keyboard signals stay ignored; the stops of job
        // control come back at an interactive prompt, as tmux starts a pane's shell without them.
        {"prompt, plain",
         true,
         false,
         {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU},
         {SIGUSR1, SIGINT},
         bits({SIGHUP, SIGINT, SIGQUIT})},
        {"prompt, editing, as in tmux", true, true, {SIGTTIN, SIGTTOU}, {SIGUSR2}, 0},
        {"prompt, nothing ignored", true, true, {}, {}, 0},
        // A command line keeps what the shell was started with.
        {"-c",
         false,
         false,
         {SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU},
         {SIGUSR1},
         bits({SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU})},
        {"-c, keyboard ignored", false, false, {SIGINT, SIGQUIT}, {}, bits({SIGINT, SIGQUIT})},
    };
    for (const auto& row : rows) {
        for (const std::string& line : probes) {
            SCOPED_TRACE(std::string(row.what) + ": " + line);
            test::installation inst;
            test::pty_options opts;
            opts.ignored = row.ignored;
            opts.blocked = row.blocked;
            if (row.editing) {
                opts.marks = true;
                opts.echo = true;
                opts.env["TERM"] = "xterm";
            }
            if (!row.interactive) opts.args = {"-c", line};
            test::pty_shell sh(inst, opts);
            std::string out;
            if (row.interactive) {
                sh.expect(row.editing ? reading : prompt);
                sh.send(line + (row.editing ? "\r" : "\n"));
                out = sh.expect(row.editing ? reading : prompt);
                sh.send("exit\n");
            }
            std::string rest;
            EXPECT_EQ(sh.finish(rest), 0);
            child_signals c = read_child_signals(out + rest);
            EXPECT_EQ(c.ignored, row.child_ignores) << out + rest;
            EXPECT_EQ(c.blocked, 0u) << out + rest;
        }
    }
}

test::pty_options marking(const std::string& term = "xterm") {
    test::pty_options opts;
    opts.marks = true;
    opts.echo = true;
    opts.env["TERM"] = term;
    return opts;
}

std::string folder_mark(const std::filesystem::path& dir) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return "\x1b]7;" + file_url(host, dir.string()) + "\a";
}

// What the terminal got for one entered line, from the mark of Enter to the next prompt's
// typing mark.
std::string entered(test::pty_shell& sh, const std::string& keys) {
    sh.send(keys);
    sh.expect(mark_c);
    return sh.expect(mark_b);
}

TEST(clients, marks_show_the_terminal_prompts_lines_outputs_and_the_folder) {
    test::installation inst;
    inst.write_work("exits", "#!/bin/sh\nexit \"$1\"\n");
    std::filesystem::permissions(inst.work / "exits", std::filesystem::perms::owner_all);
    std::filesystem::create_directory(inst.work / "a b%\xc3\xa9");
    test::pty_shell sh(inst, marking());
    std::string first = sh.expect(mark_b);
    // The prompt's mark and the folder before the prompt, typing after it.
    EXPECT_EQ(count(first, mark_a), 1u) << first;
    EXPECT_LT(first.find(mark_a), first.find(prompt));
    EXPECT_NE(first.find(folder_mark(inst.work)), std::string::npos) << first;
    EXPECT_LT(first.rfind(prompt), first.find(mark_b));
    struct {
        std::string keys, end;
    } rows[] = {
        {"true\r", "\x1b]133;D;0\a"},
        {"./exits 3\r", "\x1b]133;D;3\a"},
        {"echo no child\r", "no child\n\x1b]133;D\a"},  // nothing to tell the code of
        {"./exits 4 && pause\r", "\x1b]133;D;4\a"},
        {"echo %ERRORLEVEL%\r", "k\n\x1b]133;D\a"},  // `pause` keeps its key as the status
        {"-x\r", "\x1b]133;D;127\a"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        sh.send(row.keys);
        std::string out = sh.expect(mark_c);
        EXPECT_NE(out.find("\r\n" + mark_c), std::string::npos) << out;  // after the line's end
        if (row.keys.find("pause") != std::string::npos) {
            sh.expect(test::message(inst, "pause"));
            sh.send("k");
        }
        out = sh.expect(mark_b);
        // The end of the output, the empty line, then the next prompt.
        EXPECT_NE(out.find(row.end + "\n" + mark_a), std::string::npos) << out;
        EXPECT_EQ(count(out, "\x1b]133;D"), 1u) << out;
    }
    // A child ended by Ctrl+C: 128 + SIGINT.
    sh.send("sleep 5\r");
    sh.expect(mark_c);
    sh.await_program("sleep");
    sh.send("\x03");
    EXPECT_NE(sh.expect(mark_b).find("\x1b]133;D;130\a"), std::string::npos);
    // The folder at every prompt, percent-encoded.
    std::string out = entered(sh, "cd a b%\xc3\xa9\r");
    EXPECT_NE(out.find("/a%20b%25%C3%A9\a"), std::string::npos) << out;
    EXPECT_NE(out.find(folder_mark(inst.work / "a b%\xc3\xa9")), std::string::npos) << out;
    // `exit` prints nothing more, no end of its command either.
    sh.send("exit\r");
    sh.expect(mark_c);
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
    EXPECT_EQ(rest, "");
}

TEST(clients, no_marks_where_the_editor_does_not_draw) {
    test::installation inst;
    struct {
        const char* what;
        test::pty_options opts;
    } rows[] = {
        {"TERM=dumb", marking("dumb")},
        {"the Linux console", marking("linux")},
        {"no TERM", marking("")},
        {"standard error elsewhere", marking()},
        {"standard output elsewhere", marking()},
    };
    rows[3].opts.stderr_file = (inst.work / "err").string();
    rows[4].opts.program = {"/bin/sh", "-c", "exec \"$0\" > out", (inst.dir / "duet").string()};
    rows[4].opts.env["HOME"] = inst.work.string();
    rows[2].opts.env.erase("TERM");
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        test::pty_shell sh(inst, row.opts);
        sh.send("echo one\r");
        sh.send("exit\r");
        std::string rest;
        EXPECT_EQ(sh.finish(rest), 0);
        for (const std::string& text :
             {rest, test::read_file(inst.work / "err"), test::read_file(inst.work / "out")}) {
            EXPECT_EQ(text.find("\x1b]133"), std::string::npos) << text;
            EXPECT_EQ(text.find("\x1b]7;"), std::string::npos) << text;
        }
        std::filesystem::remove(inst.work / "err");
        std::filesystem::remove(inst.work / "out");
    }
}

TEST(clients, file_url_encodes_all_but_plain_signs) {
    struct {
        std::string host, path, url;
    } rows[] = {
        {"vm", "/", "file://vm/"},
        {"vm", "/home/a-b_c.d~e", "file://vm/home/a-b_c.d~e"},
        {"vm", "/a b/%/#?;=&", "file://vm/a%20b/%25/%23%3F%3B%3D%26"},
        {"vm", "/\xc3\xa9/\x1b\x07\n", "file://vm/%C3%A9/%1B%07%0A"},
        {"a b/c", "/x", "file://a%20b%2Fc/x"},
        {"", "/x", "file:///x"},
    };
    for (const auto& row : rows) EXPECT_EQ(file_url(row.host, row.path), row.url) << row.path;
}

}  // namespace
