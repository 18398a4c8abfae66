// Plain commands started without /bin/sh: which texts qualify, dash's environment order, and
// end-to-end that a program started directly behaves exactly as one started by the shell.
#include "platform/plain_command.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support.hpp"

namespace {

TEST(plain_command, takes_only_texts_the_shell_would_run_as_one_program) {
    using words = std::vector<std::string>;
    struct {
        std::string text;
        bool plain;
        words expected;
    } rows[] = {
        {"/bin/true", true, {"/bin/true"}},
        {" \tls  -l,x  a.b@c+d:e\t", true, {"ls", "-l,x", "a.b@c+d:e"}},
        {"true", true, {"true"}},
        {"./run x", true, {"./run", "x"}},
        {"/usr/bin/echo a", true, {"/usr/bin/echo", "a"}},  // a path is no built-in
        {"true --help", false, {}},
        {"false x", false, {}},
        {"echo a", false, {}},
        {"cd /tmp", false, {}},
        {"exec ls", false, {}},
        {"if x", false, {}},
        {". x", false, {}},
        {": x", false, {}},
        {"   ", false, {}},
        {"", false, {}},
    };
    for (const auto& row : rows) {
        words got;
        EXPECT_EQ(plain_command(row.text, got), row.plain) << row.text;
        if (row.plain) {
            EXPECT_EQ(got, row.expected) << row.text;
        }
    }
    for (char c : std::string("'\"`$\\|&;<>()*?[]~=#{}!%^\n\x80")) {
        words got;
        std::string text = std::string("ls a") + c + "b";
        EXPECT_FALSE(plain_command(text, got)) << text;
    }
}

TEST(plain_command, orders_the_environment_as_dash_does) {
    using views = std::vector<std::string_view>;
    // The order dash 0.5 gives: its table of 39 lists, PATH first in its own list, entries
    // appended in arrival order, a new PWD last.
    struct {
        views env;
        bool accepted;
        views expected;
    } rows[] = {
        {{"B=1", "A=2", "ZZ=3", "PATH=/usr/bin", "C=4"},
         true,
         {"C=4", "A=2", "PATH=/usr/bin", "ZZ=3", "B=1", "PWD=/w"}},
        {{"AS=1", "TERM=x", "PWD=/old"}, true, {"AS=1", "TERM=x", "PWD=/w"}},
        {{"ZZ=1", "PATH=/bin"}, true, {"PATH=/bin", "ZZ=1", "PWD=/w"}},
        {{}, true, {"PWD=/w"}},
        {{"A=1", "A=2"}, false, {}},
        {{"A-B=1"}, false, {}},
        {{"1A=1"}, false, {}},
        {{"NOVALUE"}, false, {}},
        {{"IFS=x"}, false, {}},
        {{"PPID=1"}, false, {}},
    };
    for (const auto& row : rows) {
        views got;
        EXPECT_EQ(shell_environment(row.env, "PWD=/w", got), row.accepted) << row.env.size();
        if (row.accepted) {
            EXPECT_EQ(got, row.expected);
        }
    }
}

// The same text twice: as given, which a program started directly runs, and with its command
// word quoted, which only /bin/sh can run.
std::string through_shell(const std::string& text) {
    auto start = text.find_first_not_of(' ');
    auto end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    return text.substr(0, start) + "'" + text.substr(start, end - start) + "'" + text.substr(end);
}

TEST(plain_command, started_directly_behaves_as_through_the_shell) {
    test::installation inst;
    inst.write_work("bin/args", "#!/bin/sh\nprintf '[%s]' \"$@\"; echo\n");
    inst.write_work("bin/args_too", "#!/bin/sh\necho second\n");
    inst.write_work("late/args_too", "#!/bin/sh\necho late\n");
    inst.write_work("exits", "#!/bin/sh\nexit \"$1\"\n");
    inst.write_work("dies", "#!/bin/sh\nkill -TERM $$\n");
    inst.write_work("bare", "echo no interpreter line; exit 4\n");
    inst.write_work("plain.txt", "");
    inst.write_work("sub/x", "");
    for (const char* name : {"bin/args", "late/args_too", "exits", "dies", "bare"})
        std::filesystem::permissions(inst.work / name, std::filesystem::perms::owner_all);
    std::string path = (inst.work / "bin").string() + ":" + (inst.work / "late").string() +
                       ":/usr/local/bin:/usr/bin:/bin";
    struct {
        std::string text, expected;  // `expected`: what ends the output, status included
    } rows[] = {
        {"args a  b\t-c", "[a][b][-c]\n0\n"},
        {"./exits 3", "768\n"},
        {"./dies", "36608\n"},  // /bin/sh names the signal and ends with 128 + 15
        {"./bare", "no interpreter line\n1024\n"},
        {"./plain.txt", "32256\n"},
        {"./sub", "32256\n"},
        {"args_too", "late\n0\n"},  // bin/args_too cannot be executed: the shell goes on
        {"nosuchprogram x", "32512\n"},
        {"false", "256\n"},
        {"printenv PWD", (inst.work / "sub").string() + "\n0\n"},
        {"env", "0\n"},
        {"/bin/grep -e SigBlk -e SigIgn /proc/self/status", "0\n"},  // signal mask, ignored ones
    };
    for (const auto& row : rows) {
        // valgrind cannot report an exec that failed in a spawned child.
        if (test::wrapped() && row.text == "./bare") continue;
        const std::string cd = row.text == "printenv PWD" ? "cd sub && " : "";
        auto direct = inst.c(cd + row.text + " && echo %ERRORLEVEL%", {{"PATH", path}});
        auto shell =
            inst.c(cd + through_shell(row.text) + " && echo %ERRORLEVEL%", {{"PATH", path}});
        const auto& out = direct.out;
        EXPECT_TRUE(
            out.size() >= row.expected.size() &&
            out.compare(out.size() - row.expected.size(), std::string::npos, row.expected) == 0)
            << row.text << ": " << out;
        EXPECT_EQ(direct.out, shell.out) << row.text;
        EXPECT_EQ(direct.err, shell.err) << row.text;
        EXPECT_EQ(direct.status, shell.status) << row.text;
    }
}

}  // namespace
