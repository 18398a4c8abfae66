// End-to-end: echo, title, cls, help, lang, what, grep, secret and pause.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <set>
#include <sstream>

#include "support.hpp"

namespace {

namespace fs = std::filesystem;

struct line_case {
    const char* line;
    const char* out;  // after the start-up title
};

// A run that needs one thing given: the input, or the file it works on.
struct given_case {
    const char* given;
    const char* line;
    // A std::string, since the expected text is partly put together at run time from the messages
    // in config.json.
    std::string out;  // after the start-up title
};

const std::string red_error = "\x1b[31merror\x1b[0m";

TEST(echo, prints_its_argument_with_variables_replaced) {
    // A fresh shell starts with error level 1. `exit 1` gives 256 because the level is the raw
    // wait status, the exit code times 256. In "%ERRORLEVEL%PROMPT%" the first name uses up the
    // middle percent sign, so "PROMPT%" stays as it is.
    const line_case cases[] = {
        {"echo", "\n"},
        {"echo 'hi'", "hi\n"},
        {"echo a \"b\" c", "a b c\n"},
        {"echo   spaced   out  ", "spaced   out\n"},
        {"echo %ERRORLEVEL%", "1\n"},
        {"sh -c 'exit 1' && echo %ERRORLEVEL%", "256\n"},
        {"echo [%PROMPT%]", "[\x1b[31merror\x1b[0m]\n"},
        {"echo %ERRORLEVEL%PROMPT%", "1PROMPT%\n"},
        {"echo %errorlevel% %Random% %PROMPT", "%errorlevel% %Random% %PROMPT\n"},
    };
    test::installation inst;
    for (const auto& c : cases) EXPECT_EQ(inst.c(c.line).out, test::title() + c.out) << c.line;
}

// A key read by pause comes into the text through %ERRORLEVEL% before %PROMPT% is replaced, and a
// quote that comes in this way stays.
TEST(echo, replaces_in_order_random_errorlevel_prompt) {
    test::installation inst;
    const std::string pause = test::message(inst, "pause") + "\n";
    // In the first case the key "%" turns "%ERRORLEVEL%PROMPT%" into "%PROMPT%", which is then
    // replaced in its turn. The other order would leave "%PROMPT%" in the output.
    const given_case cases[] = {
        {"%", "pause && echo %ERRORLEVEL%PROMPT%", pause + red_error + "\n"},
        {"\"", "pause && echo '%ERRORLEVEL%x'", pause + "\"x\n"},
    };
    for (const auto& c : cases) {
        auto r = inst.run({"-c", c.line}, {}, c.given);
        EXPECT_EQ(r.out, test::title() + c.out) << c.line;
    }
}

TEST(echo, draws_one_four_digit_number_per_echo) {
    test::installation inst;
    std::string line = "echo %RANDOM% %RANDOM%";
    // One echo plus 19 more makes 20 lines from a single run, each with the same number twice.
    for (int i = 0; i < 19; ++i) line += "&&echo %RANDOM% %RANDOM%";
    auto r = inst.c(line);
    // ASSERT, not EXPECT: with output shorter than the title, the substr below would throw.
    ASSERT_EQ(r.out.substr(0, test::title().size()), test::title());
    std::istringstream lines(r.out.substr(test::title().size()));
    std::set<int> drawn;
    int first, second, count = 0;
    // Stops at the first thing that is not a number, so stray text in the output shows up as a
    // wrong `count`.
    while (lines >> first >> second) {
        EXPECT_EQ(first, second);
        EXPECT_GE(first, 1000);
        EXPECT_LE(first, 9999);
        drawn.insert(first);
        ++count;
    }
    EXPECT_EQ(count, 20);
    // Two different numbers are enough; demanding 20 would fail now and then, because draws may
    // repeat.
    EXPECT_GT(drawn.size(), 1u);

    // %RANDOM% is replaced first, so it takes the percent sign that ends %ERRORLEVEL%.
    std::string out = inst.c("echo %ERRORLEVEL%RANDOM%").out;
    // If the number drawn is 4821, "%ERRORLEVEL%RANDOM%" becomes "%ERRORLEVEL4821", which no
    // longer holds a complete variable name.
    EXPECT_TRUE(std::regex_match(out, std::regex("\x1b\\]2;duet\a%ERRORLEVEL[1-9][0-9]{3}\n")))
        << out;
}

TEST(title, sends_the_title_sequence_without_a_line_break) {
    // An empty title is still sent. In the last case "y" directly follows the BEL that ends the
    // sequence, which shows that no line break is added.
    const line_case cases[] = {
        {"title hello  world", "\x1b]2;hello  world\a"},
        {"title 'a' \"b\"", "\x1b]2;a b\a"},
        {"title", "\x1b]2;\a"},
        {"title x && echo y", "\x1b]2;x\ay\n"},
    };
    test::installation inst;
    for (const auto& c : cases) EXPECT_EQ(inst.c(c.line).out, test::title() + c.out) << c.line;
}

TEST(cls, runs_the_clear_program_and_keeps_its_status) {
    test::installation inst;
    fs::path bin = inst.work / "bin";
    test::write_file(bin / "clear", "#!/bin/sh\nprintf 'CLEARED\\n'\nexit 3\n");
    fs::permissions(bin / "clear", fs::perms::owner_all);
    // The folder goes in front of the existing PATH, so this `clear` is found before the system's.
    std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/bin");
    auto r =
        inst.c("cls && echo %ERRORLEVEL% && clear ignored && echo %ERRORLEVEL%", {{"PATH", path}});
    EXPECT_EQ(r.out, test::title() + "CLEARED\n768\nCLEARED\n768\n");
}

TEST(messages, what_grep_and_secret_print_their_message) {
    test::installation inst;
    // `grep` with ordinary arguments prints its message and searches nothing. The text for
    // `secret` is under the key "secret2".
    auto r = inst.c("what && grep -r x . && secret");
    EXPECT_EQ(r.out, test::title() + test::message(inst, "what") + "\n" +
                         test::message(inst, "grep") + "\n" + test::message(inst, "secret2") +
                         "\n");
}

// A plug-in rewrites the file between two uses in one run.
TEST(help, and_lang_read_their_file_at_every_use) {
    test::installation inst;
    const std::string lang = test::message(inst, "lang") + "\n";
    // The shell adds a line break after the file's text: "first\n" therefore ends in an empty
    // line, while "second", written without one, just gets its line end.
    const given_case cases[] = {
        {"cmd/help.txt", "help && rewrite && help", "first\n\nsecond\n"},
        {"lang/list.txt", "lang && rewrite && lang", lang + "first\n\n" + lang + "second\n"},
    };
    for (const auto& c : cases) {
        inst.write(c.given, "first\n");
        // The script finds the installation from its own path, one level above cmd. The inner
        // quotes are needed because that path holds a blank, a quote and a dollar.
        inst.write(
            "cmd/rewrite.sh",
            std::string("#!/bin/sh\nprintf second > \"$(dirname \"$0\")/../") + c.given + "\"\n");
        fs::permissions(inst.dir / "cmd/rewrite.sh", fs::perms::owner_all);
        auto r = inst.c(c.line);
        EXPECT_EQ(r.out, test::title() + c.out) << c.line;
    }
}

TEST(help, and_lang_name_a_file_they_cannot_read_and_go_on) {
    test::installation inst;
    const std::string lang = test::message(inst, "lang") + "\n";
    const std::string what = test::message(inst, "what") + "\n";
    // `lang` prints its message before it opens the list, so that line appears even without the
    // file; `help` prints nothing on standard output.
    const given_case cases[] = {
        {"cmd/help.txt", "help && what", what},
        {"lang/list.txt", "lang && what", lang + what},
    };
    for (const auto& c : cases) {
        fs::remove(inst.dir / c.given);
        auto r = inst.c(c.line);
        EXPECT_EQ(r.out, test::title() + c.out) << c.line;
        // Compares all of standard error, so one complaint per run is expected. The wording relies
        // on the LANG=C that `run` sets.
        EXPECT_EQ(r.err,
                  "duet: " + (inst.dir / c.given).string() + ": No such file or directory\n");
    }
}

TEST(pause, reads_one_character_from_a_pipe) {
    test::installation inst;
    const std::string pause = test::message(inst, "pause") + "\n";
    // Each pause takes one whole UTF-8 character, here two and then three bytes, and must leave
    // the rest in the pipe for the next. At end of input it stores an empty text, so "z" gives [z]
    // and then [].
    struct {
        const char* input;
        std::string out;
    } cases[] = {
        {"xy", pause + "[x]\n" + pause + "[y]\n"},
        {"\xc3\xa9\xe2\x82\xac", pause + "[\xc3\xa9]\n" + pause + "[\xe2\x82\xac]\n"},
        {"z", pause + "[z]\n" + pause + "[]\n"},
        {"", pause + "[]\n" + pause + "[]\n"},
    };
    for (const auto& c : cases) {
        auto r = inst.run({"-c", "pause && echo [%ERRORLEVEL%] && pause && echo [%ERRORLEVEL%]"},
                          {}, c.input);
        EXPECT_EQ(r.out, test::title() + c.out) << c.input;
    }
}

// The shell on a pseudo-terminal with a -c line; each key is typed once the pause message has
// shown one more time. Line breaks come back as "\n".
struct pty_result {
    std::string out;
    int status = -1;  // exit status, or 128 + signal
    struct termios modes_after {};
};

// Works apart from `installation::exec`: the child keeps the test's environment except for three
// variables, starts dir/duet and uses no wrapper. forkpty makes the new terminal its standard
// input, output and error.
pty_result run_in_pty(const test::installation& inst, const std::string& line,
                      const std::vector<std::string>& keys) {
    std::string exe = (inst.dir / "duet").string();
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(inst.work.c_str()) != 0) _exit(126);
        // As at a terminal: Ctrl+C delivered, whatever the test runner set up.
        signal(SIGINT, SIG_DFL);
        sigset_t all;
        sigemptyset(&all);
        // The set is empty, so this unblocks all signals. A blocked SIGINT would stay blocked
        // across execl, and a typed Ctrl+C would not end the shell.
        sigprocmask(SIG_SETMASK, &all, nullptr);
        setenv("LANG", "C", 1);
        setenv("LOGNAME", "tester", 1);
        setenv("HOME", inst.work.c_str(), 1);
        execl(exe.c_str(), exe.c_str(), "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string pause = test::message(inst, "pause");
    // One limit for the whole run, not for each key.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pty_result r;
    std::string raw;
    std::size_t typed = 0, seen = 0;
    for (;;) {
        // `seen` moves only past complete matches and `raw` keeps all output, so a message split
        // over two reads is still found, and none is counted twice. Once the keys are used up,
        // further messages are just skipped.
        for (std::size_t at; (at = raw.find(pause, seen)) != std::string::npos;) {
            seen = at + pause.size();
            if (typed < keys.size()) {
                const std::string& key = keys[typed++];
                EXPECT_EQ(write(master, key.data(), key.size()), static_cast<ssize_t>(key.size()));
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        struct pollfd p = {master, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) {
            // Records the failure without leaving the function, so the killed child is still
            // waited for and the terminal closed below.
            ADD_FAILURE() << "no end in time: " << raw;
            kill(pid, SIGKILL);
            break;
        }
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        // When the last process has closed the terminal, Linux reports an error (EIO) here rather
        // than end of file, hence <= 0.
        if (n <= 0) break;  // the shell and its children are gone
        raw.append(buf, static_cast<std::size_t>(n));
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    // On Linux, asking the master side gives the modes of the terminal the shell used. It has to
    // happen before the close.
    tcgetattr(master, &r.modes_after);
    close(master);
    // The terminal sends "\n" as "\r\n". Only a "\r" right before "\n" is dropped; any other stays
    // visible to the test.
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) r.out += raw[i];
    return r;
}

TEST(pause, takes_one_key_without_enter_or_echo) {
    test::installation inst;
    const std::string pause = test::message(inst, "pause") + "\n";
    struct {
        std::vector<std::string> keys;
        std::vector<std::string> stored;
    } cases[] = {
        {{"x"}, {"x"}},
        {{"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"},
         {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}},
        // Arrows and function keys store nothing and leave nothing for the next read.
        {{"\x1b[A", "\x1bOP", "\x1b[15~", "y"}, {"", "", "", "y"}},
        {{"\x1b"}, {"\x1b"}},
    };
    for (const auto& c : cases) {
        std::string line, expected = test::title();
        for (const auto& key : c.stored) {
            line += std::string(line.empty() ? "" : " && ") + "pause && echo [%ERRORLEVEL%]";
            expected += pause + "[" + key + "]\n";
        }
        auto r = run_in_pty(inst, line, c.keys);
        // The exact comparison also proves that nothing is echoed: an echoed key would stand
        // between the message and the "[".
        EXPECT_EQ(r.out, expected) << line;
        EXPECT_EQ(r.status, 0);
    }
}

TEST(pause, gives_the_terminal_back_as_it_found_it) {
    test::installation inst;
    auto r = run_in_pty(inst, "stty -g && pause && stty -g", {"k"});
    // The title ends in BEL without a line break, so the first `stty -g` output begins right
    // behind it.
    std::istringstream lines(r.out.substr(r.out.find('\a') + 1));
    std::string before, message, after;
    std::getline(lines, before);
    std::getline(lines, message);
    std::getline(lines, after);
    // Without this check, two empty lines from a failing stty would compare as equal.
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(after, before);

    // An interrupt ends this run, but only after the terminal is restored.
    r = run_in_pty(inst, "pause && echo after", {"\x03"});
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_EQ(r.out.find("after"), std::string::npos);
    // Equal only if both bits are set again: line input and echo.
    EXPECT_EQ(r.modes_after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

}  // namespace
