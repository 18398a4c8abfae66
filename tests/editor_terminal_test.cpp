// The line editor and the terminal it borrows: the modes every child and the end of the shell
// get, signals at the prompt, pasting, wide characters, history shared through its file, and the
// way out of a script loop whose children take every Ctrl+C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "editor/history.hpp"
#include "pty.hpp"
#include "support.hpp"

namespace {

const std::string reading(test::editor_reading);
const std::string paste_off = "\x1b[?2004l";
// Settings no terminal starts with, so that a shell that sets "sane" modes is caught.
const std::string unusual = "-echoctl -echoe -ixon erase ^H kill ^X";

test::pty_options editing(std::map<std::string, std::string> env = {}) {
    test::pty_options opts;
    opts.echo = true;
    opts.env = std::move(env);
    if (!opts.env.count("TERM")) opts.env["TERM"] = "xterm";
    return opts;
}

std::string history_file(const test::installation& inst) {
    return (inst.work / ".local/state/duet/history").string();
}

// The line the shell printed for `marker`: runs `stty -g` as a child with a marker before it.
std::string child_modes(test::pty_shell& sh) {
    sh.send("printf '%s\\n' MODES-$(stty -g)\r");
    sh.expect("\nMODES-");
    std::string line = sh.expect("\n");
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

TEST(editor_terminal, children_and_the_end_get_the_modes_found) {
    test::installation inst;
    test::pty_options opts = editing();
    opts.stty = unusual;
    test::pty_shell sh(inst, opts);
    sh.expect(reading);
    EXPECT_EQ(child_modes(sh), sh.modes_at_start());
    sh.expect(reading);
    EXPECT_NE(sh.modes(), sh.modes_at_start());  // the editor's own mode while it reads
    sh.send("exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
    EXPECT_EQ(sh.modes(), sh.modes_at_start());
}

// Every signal whose default ends the shell: the terminal as found, nothing printed, and the
// end the signal brings.
TEST(editor_terminal, signals_that_end_the_shell_at_the_prompt_give_the_terminal_back) {
    for (int sig : {SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGXCPU, SIGXFSZ,
                    SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGTRAP, SIGABRT, SIGSEGV}) {
        test::installation inst;
        test::pty_options opts = editing();
        opts.stty = unusual;
        test::pty_shell sh(inst, opts);
        sh.expect(reading);
        sh.send("echo half-typ");
        sh.expect("half-typ");
        kill(sh.pid(), sig);
        std::string rest;
        EXPECT_EQ(sh.finish(rest), 128 + sig) << sig;
        EXPECT_NE(rest.find(paste_off), std::string::npos) << sig;
        EXPECT_EQ(sh.modes(), sh.modes_at_start()) << sig;
    }
}

TEST(editor_terminal, ctrl_backslash_and_ctrl_z_at_the_prompt_are_ignored) {
    test::installation inst;
    test::pty_shell sh(inst, editing());
    sh.expect(reading);
    sh.send("echo sti\x1c\x1all\r");
    sh.expect("\nstill\n");
    sh.expect(reading);
    sh.send("exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}

// Under a job-control shell: a stop sent from outside gives the terminal back while stopped,
// and after `fg` the line is drawn again and editing goes on.
TEST(editor_terminal, a_stop_under_a_job_control_shell_restores_then_redraws) {
    test::installation inst;
    test::pty_options opts = editing({{"PS1", "BASH$ "}});
    opts.program = {"bash", "--norc", "--noprofile", "-i"};
    test::pty_shell sh(inst, opts);
    sh.expect("BASH$ ");
    std::string path = (inst.dir / "duet").string(), quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    sh.send(quoted + "'\r");
    sh.expect("PROMPT> ");  // bash's own line editor turns bracketed paste on too
    sh.send("\x1a");        // Ctrl+Z at the prompt: ignored
    sh.send("echo half");
    sh.expect("half");
    pid_t duet = sh.program_pid("duet");
    ASSERT_NE(duet, 0);
    kill(duet, SIGTSTP);
    sh.expect("BASH$ ");
    sh.send("fg\r");
    sh.expect("half");  // drawn again
    sh.send("-back\r");
    sh.expect("\nhalf-back\n");
    sh.expect("PROMPT> ");
    sh.send("exit\r");
    sh.expect("BASH$ ");
    sh.send("exit\r");
    std::string rest;
    sh.finish(rest);
}

TEST(editor_terminal, a_paste_is_text_until_enter_then_runs_line_by_line) {
    test::installation inst;
    test::pty_shell sh(inst, editing());
    sh.expect(reading);
    sh.send("\x1b[200~printf '%s\\n' 'a\tb'\necho second\x1b[201~");
    sh.expect("second");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sh.send("\r");
    std::string out = sh.expect("\nsecond\n");
    EXPECT_NE(out.find("\na\tb\n"), std::string::npos) << out;  // the tab stayed a tab
    sh.expect(reading);
    sh.send("exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
    // Each line was kept as its own entry.
    EXPECT_EQ(test::read_file(history_file(inst)), "printf '%s\\n' 'a\tb'\necho second\nexit\n");
}

TEST(editor_terminal, wide_characters_and_emoji_edit_in_the_middle) {
    test::installation inst;
    test::pty_shell sh(inst, editing());
    sh.expect(reading);
    // a 你好 😀 é (e and a combining accent) z; two Lefts land before é, a Backspace takes 😀.
    sh.send(
        "echo a\xe4\xbd\xa0\xe5\xa5\xbd\xf0\x9f\x98\x80"
        "e\xcc\x81z\x1b[D\x1b[D\x7fX\r");
    sh.expect(
        "\na\xe4\xbd\xa0\xe5\xa5\xbdX"
        "e\xcc\x81z\n");
    // Two flags: two Lefts pass the z and one whole flag, and a Backspace takes the other.
    sh.expect(reading);
    sh.send(
        "echo \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"
        "z\x1b[D\x1b[D\x7f\r");
    sh.expect("\n\xf0\x9f\x87\xab\xf0\x9f\x87\xb7z\n");
    sh.send("exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}

TEST(editor_terminal, dumb_terminals_get_no_cursor_movement) {
    test::installation inst;
    test::pty_shell sh(inst, editing({{"TERM", "dumb"}}));
    sh.expect("PROMPT> ");
    sh.send(
        "echo dumx\x7f"
        "b\x1b[DX\r");
    std::string out = sh.expect("\ndumXb\n");
    EXPECT_EQ(out.find("\x1b["), std::string::npos) << out;
    sh.send("exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}

TEST(editor_terminal, colours_are_reset_at_the_end_when_color_changed_them) {
    for (bool coloured : {true, false}) {
        test::installation inst;
        test::pty_shell sh(inst, editing());
        sh.expect(reading);
        if (coloured) {
            sh.send("color a\r");
            sh.expect(reading);
        }
        sh.send("exit\r");
        std::string rest;
        EXPECT_EQ(sh.finish(rest), 0);
        EXPECT_EQ(rest.ends_with("\x1b[0m"), coloured) << ::testing::PrintToString(rest);
    }
    test::installation inst;  // output that is no terminal gets nothing added
    EXPECT_EQ(inst.c("color a").out, test::title() + "\x1b[40m\x1b[32m");
}

TEST(editor_history, lasts_and_is_shared_between_shells_at_once) {
    test::installation inst;
    test::pty_shell first(inst, editing());
    test::pty_shell second(inst, editing());
    first.expect(reading);
    second.expect(reading);
    first.send("echo from-first\r");
    first.expect(reading);
    first.send(" echo secret\r");  // a leading blank keeps a line out of the history
    first.expect(reading);
    second.send("\x1b[A");  // Up in the other shell sees the first one's line
    second.expect("from-first");
    second.send("\r");
    second.expect("\nfrom-first\n");
    second.expect(reading);
    second.send("echo from-second\r");
    second.expect(reading);
    first.send("\x1b[A\x1b[A\r");  // the newest, then the older
    first.expect("\nfrom-first\n");
    first.expect(reading);
    for (test::pty_shell* sh : {&first, &second}) {
        sh->send("exit\r");
        std::string rest;
        EXPECT_EQ(sh->finish(rest), 0);
    }
    // Both `exit`s made one entry: no immediate repeats, whichever shell typed them.
    EXPECT_EQ(test::read_file(history_file(inst)),
              "echo from-first\necho from-second\necho from-first\nexit\n");
    struct stat st;
    ASSERT_EQ(stat(history_file(inst).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    test::pty_shell next(inst, editing());  // a new shell starts with it
    next.expect(reading);
    next.send("echo from-s\x1b[A\r");  // Up finds the newest line that begins as typed
    next.expect("\nfrom-second\n");
}

TEST(editor_history, is_capped_and_compacted_in_place) {
    test::installation inst;
    std::string lines;
    for (std::size_t n = 0; n <= history_cap + history_cap / 10; ++n)
        lines += "echo old" + std::to_string(n) + "\n";
    test::write_file(history_file(inst), lines);
    test::pty_shell sh(inst, editing());
    sh.expect(reading);
    sh.send("echo newest\r");
    sh.expect(reading);
    // Typing reads the history (for the suggestion); the line then added compacts the file to the
    // newest entries.
    std::string text = test::read_file(history_file(inst));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(history_cap));
    EXPECT_TRUE(text.ends_with("echo old" + std::to_string(history_cap + history_cap / 10) +
                               "\necho newest\n"));
    EXPECT_TRUE(text.starts_with("echo old1002\n")) << text.substr(0, 40);
    // The compacted history still walks back in order.
    std::string oldest_kept = "old" + std::to_string(history_cap + history_cap / 10);
    sh.send("\x1b[A\x1b[A\r");
    sh.expect("\n" + oldest_kept + "\n");
}

TEST(editor_history, a_file_that_cannot_be_written_costs_one_line_once) {
    test::installation inst;
    test::write_file(inst.work / "state", "a file where the folder should be\n");
    test::pty_options opts = editing({{"XDG_STATE_HOME", (inst.work / "state").string()}});
    test::pty_shell sh(inst, opts);
    std::string out = sh.expect(reading);
    for (const char* line : {"echo one\r", "echo two\r", "\x1b[A\x1b[A\r"}) {
        sh.send(line);
        out += sh.expect(reading);
    }
    EXPECT_NE(out.find("\none\n\n"), std::string::npos) << out;  // kept in memory all the same
    std::string fault = "duet: " + (inst.work / "state/duet/history").string() + ": ";
    auto first = out.find(fault);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(fault, first + 1), std::string::npos) << out;
    sh.send("exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}

TEST(editor_history, ctrl_r_shows_what_it_looks_for_and_escape_gives_up) {
    test::installation inst;
    test::pty_shell sh(inst, editing());
    sh.expect(reading);
    sh.send("echo 4711-first\r");
    sh.expect(reading);
    sh.send("echo other\r");
    sh.expect(reading);
    sh.send(
        "echo kept\x12"
        "4711");
    sh.expect("search: 4711");
    sh.send("\x1b");  // Escape alone: the line as it was
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sh.send("\r");
    sh.expect("\nkept\n");
    sh.expect(reading);
    sh.send(
        "\x12"
        "4711\x07\x12"
        "oth\r");  // Ctrl+G gives up too; Enter runs the match
    sh.expect("\nother\n");
}

// One Ctrl+C during a script's child ends only the child and the run goes on; a second within
// a second ends the run as an interrupt that reached the shell.
TEST(editor_terminal, a_second_interrupt_within_a_second_ends_a_script_loop) {
    test::installation inst;
    inst.write_work("loop.sh", ":top\nsleep 5\ngoto top\n");
    auto interrupt_twice = [](test::pty_shell& sh) {
        sh.await_program("sleep");
        pid_t first = sh.program_pid("sleep");
        sh.send("\x03");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (sh.program_pid("sleep") == 0 || sh.program_pid("sleep") == first) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the loop did not go on";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sh.send("\x03");
    };
    {  // at the prompt: back to the prompt
        test::pty_shell sh(inst, editing());
        sh.expect(reading);
        sh.send("bash loop.sh\r");
        interrupt_twice(sh);
        sh.expect(reading);
        sh.send("echo back\r");
        sh.expect("\nback\n");
    }
    {  // a -f run ends as Ctrl+C ends a process
        test::pty_options opts;
        opts.args = {"-f", "loop.sh"};
        test::pty_shell sh(inst, opts);
        interrupt_twice(sh);
        std::string rest;
        EXPECT_EQ(sh.finish(rest), 128 + SIGINT);
    }
}

}  // namespace
