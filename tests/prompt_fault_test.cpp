// End-to-end: hostile things around the prompt. A history file that is a FIFO, huge, long-lined,
// raced by other shells, on a full disk or someone else's; Ctrl+\ while the shell is busy; memory
// running out while the line editor has the terminal. Every shell runs under a memory limit and
// every wait has a timeout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/history.hpp"
#include "pty.hpp"
#include "support.hpp"

namespace {

namespace fs = test::fs;

const std::string reading = "\x1b[?2004h";  // the editor starts to read a line
const std::string paste_off = "\x1b[?2004l";

test::pty_options editing(std::map<std::string, std::string> env = {}) {
    test::pty_options opts;
    opts.echo = true;
    opts.env = std::move(env);
    if (!opts.env.count("TERM")) opts.env["TERM"] = "xterm";
    opts.memory_limit = std::uint64_t{512} << 20;
    return opts;
}

fs::path history_file(const test::installation& inst) {
    return inst.work / ".local/state/duet/history";
}

// Types a line and waits until it has run and the next line is read; the output meanwhile.
std::string enter(test::pty_shell& sh, const std::string& keys) {
    sh.send(keys + "\r");
    return sh.expect(reading);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A file of `size` bytes that ends with `tail` and holds nothing before it (a hole, made at
// once whatever its size).
void sparse_file(const fs::path& path, std::uintmax_t size, const std::string& tail) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, size - tail.size());
    std::ofstream(path, std::ios::binary | std::ios::app) << tail;
}

TEST(prompt_fault, a_history_that_is_a_fifo_huge_or_long_lined_never_holds_a_key) {
    const std::string long_line = "echo " + std::string(200 << 10, 'x');
    std::string tail = "\n";
    for (int n = 0; n < 100; ++n) tail += "echo tail-" + std::to_string(n) + "\n";
    const struct {
        std::string what;
        std::function<void(const fs::path&)> make;
        std::string keys, shown, complaint;
    } rows[] = {
        // Opening a FIFO waits for a writer: the first Enter would never run its line.
        {"a FIFO",
         [](const fs::path& p) {
             fs::create_directories(p.parent_path());
             ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
         },
         "echo ran", "\nran\n", "not a regular file"},
        // 1 GiB: only its newest part is read, and the first line entered compacts it.
        {"a file of 1 GiB",
         [&](const fs::path& p) { sparse_file(p, std::uintmax_t{1} << 30, tail); },
         "echo tail-9\x1b[A", "\ntail-99\n", ""},
        // A line over the cap is neither kept nor offered; the line before it is.
        {"a line of 200 KiB",
         [&](const fs::path& p) { test::write_file(p, "echo short\n" + long_line + "\n"); },
         "echo \x1b[A", "\nshort\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        test::installation inst;
        row.make(history_file(inst));
        test::pty_shell sh(inst, editing());
        sh.expect(reading);
        std::string out = enter(sh, row.keys);
        EXPECT_NE(out.find(row.shown), std::string::npos) << out.substr(0, 400);
        EXPECT_LT(out.size(), 4096u);  // nothing of the long line was drawn
        out += enter(sh, "echo again");
        const std::string fault = "duet: " + history_file(inst).string() + ": " + row.complaint;
        EXPECT_EQ(count(out, fault), row.complaint.empty() ? 0u : 1u) << out.substr(0, 400);
        sh.send("exit\r");
        std::string rest;
        EXPECT_EQ(sh.finish(rest), 0);
    }
    // The first line entered compacts the 1 GiB file to its newest lines, also where nothing
    // read the history before (a terminal that shows no suggestions).
    for (const char* term : {"xterm", "dumb"}) {
        SCOPED_TRACE(term);
        test::installation inst;
        sparse_file(history_file(inst), std::uintmax_t{1} << 30, tail);
        {
            test::pty_shell sh(inst, editing({{"TERM", term}}));
            sh.expect(term == std::string("dumb") ? "> " : reading);
            sh.send("echo entered\r");
            sh.expect("\nentered\n");
            sh.expect("> ");
        }
        ASSERT_LT(fs::file_size(history_file(inst)), history_bytes);
        EXPECT_EQ(test::read_file(history_file(inst)), tail.substr(1) + "echo entered\n");
    }
}

// The lines of a history file that are no line anyone typed: torn or glued ones.
std::vector<std::string> foreign_lines(const std::string& text, const std::string& old_marker) {
    std::vector<std::string> bad;
    for (const std::string& line : lines_of(text))
        if (!line.starts_with(old_marker) && !line.starts_with("echo typed-") && line != "exit")
            bad.push_back(line.substr(0, 60));
    return bad;
}

// How many of the lines "echo typed-<shell>-<n>" each shell typed are in the file, in order.
void expect_all_typed(const std::string& text, int shells, int lines, const std::string& pad) {
    std::vector<std::string> all = lines_of(text);
    for (int s = 0; s < shells; ++s) {
        auto at = all.begin();
        for (int n = 0; n < lines; ++n) {
            std::string line = "echo typed-" + std::to_string(s) + "-" + std::to_string(n) + pad;
            auto found = std::find(at, all.end(), line);
            EXPECT_NE(found, all.end()) << "lost or out of order: " << line.substr(0, 40);
            if (found == all.end()) return;
            at = found + 1;
        }
    }
}

std::string old_lines(std::size_t count) {
    std::string lines;
    for (std::size_t n = 0; n < count; ++n) lines += "echo old" + std::to_string(n) + "\n";
    return lines;
}

TEST(prompt_fault, shells_sharing_a_history_lose_and_tear_no_line) {
    // B has read the file when A compacts it and writes on past the point B read to; then B
    // enters a line.
    {
        test::installation inst;
        test::write_file(history_file(inst), old_lines(history_cap + history_cap / 10));
        test::pty_shell b(inst, editing());
        b.expect(reading);
        b.send("echo typed-1-0");  // the suggestion reads the file
        b.expect("typed-1-0");
        test::pty_shell a(inst, editing());
        a.expect(reading);
        const std::string pad = " " + std::string(1000, 'p');
        for (int n = 0; n < 30; ++n) enter(a, "echo typed-0-" + std::to_string(n) + pad);
        b.send("\r");
        b.expect(reading);
        std::string text = test::read_file(history_file(inst));
        EXPECT_EQ(foreign_lines(text, "echo old"), std::vector<std::string>{});
        expect_all_typed(text, 1, 30, pad);
        EXPECT_EQ(count(text, "echo typed-1-0\n"), 1u);
    }
    // Ten shells enter a line at once, round after round, into a file that each round brings to
    // the cap again: every shell finds it due for compaction while the others append.
    test::installation inst;
    test::write_file(history_file(inst), "");
    const int shells = test::wrapped() ? 3 : 10, rounds = 5;  // a checker runs far slower
    std::vector<std::unique_ptr<test::pty_shell>> all;
    for (int s = 0; s < shells; ++s) {
        all.push_back(std::make_unique<test::pty_shell>(inst, editing()));
        all.back()->expect(reading);
    }
    for (int n = 0; n < rounds; ++n) {
        std::size_t have = lines_of(test::read_file(history_file(inst))).size();
        std::ofstream(history_file(inst), std::ios::app)
            << old_lines(history_cap + history_cap / 10 - std::min(have, history_cap));
        for (int s = 0; s < shells; ++s) {
            all[s]->send("echo typed-" + std::to_string(s) + "-" + std::to_string(n));
            all[s]->expect(std::to_string(s) + "-" + std::to_string(n));  // the history is read
        }
        for (int s = 0; s < shells; ++s) all[s]->send("\r");
        for (int s = 0; s < shells; ++s) all[s]->expect(reading);
    }
    std::string text = test::read_file(history_file(inst));
    EXPECT_EQ(foreign_lines(text, "echo old"), std::vector<std::string>{});
    expect_all_typed(text, shells, rounds, "");
    EXPECT_LE(lines_of(text).size(), history_cap + history_cap / 10);
}

TEST(prompt_fault, a_full_disk_neither_tears_the_history_nor_ends_it) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    test::installation inst;
    const fs::path state = inst.work / "state", file = state / "duet/history";
    fs::create_directories(state);
    test::mount_point disk;
    if (!disk.tmpfs(state, 1 << 20)) GTEST_SKIP() << "cannot mount a small file system here";
    test::write_file(file, "echo before\n");
    {  // every byte of the disk taken
        std::ofstream filler(state / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
    }
    test::pty_shell sh(inst, editing({{"XDG_STATE_HOME", state.string()}}));
    sh.expect(reading);
    // Longer than what is left of the file's last block: written in part, then taken back.
    const std::string first = "echo full-" + std::string(6000, 'a');
    std::string out = enter(sh, first);
    out += enter(sh, "echo full-second");
    EXPECT_EQ(test::read_file(file), "echo before\n");
    const std::string fault = "duet: " + file.string() + ": No space left on device";
    EXPECT_EQ(count(out, fault), 1u) << out.substr(0, 300);
    out = enter(sh, "echo full-s\x1b[A");  // kept in memory meanwhile
    EXPECT_NE(out.find("\nfull-second\n"), std::string::npos);
    // Once there is room again, the next line brings the lines the file missed with it.
    fs::remove(state / "filler");
    enter(sh, "echo room-again");
    EXPECT_EQ(test::read_file(file),
              "echo before\n" + first + "\necho full-second\necho room-again\n");
}

TEST(prompt_fault, history_modes_are_tightened_and_another_users_history_left_alone) {
    {
        test::installation inst;
        test::write_file(history_file(inst), "echo old\n");
        fs::permissions(history_file(inst), fs::perms(0644));
        fs::permissions(history_file(inst).parent_path(), fs::perms(0755));
        test::pty_shell sh(inst, editing());
        sh.expect(reading);
        enter(sh, "echo new");
        EXPECT_EQ(fs::status(history_file(inst)).permissions(), fs::perms(0600));
        EXPECT_EQ(fs::status(history_file(inst).parent_path()).permissions(), fs::perms(0700));
        EXPECT_EQ(test::read_file(history_file(inst)), "echo old\necho new\n");
    }
    if (geteuid() != 0) GTEST_SKIP() << "another user's files need root";
    // The administrator, with a user's state folder: neither the user's file nor a new one in
    // the user's folder; the history lasts as long as the shell.
    for (bool with_file : {true, false}) {
        SCOPED_TRACE(with_file ? "the user's file" : "the user's folder");
        test::installation inst;
        const fs::path file = history_file(inst), folder = file.parent_path();
        const uid_t user = 4711;
        fs::create_directories(folder);
        if (with_file) {
            test::write_file(file, "echo the user's\n");
            ASSERT_EQ(lchown(file.c_str(), user, user), 0);
            ASSERT_EQ(lchown(folder.c_str(), user, user), 0);
        } else {
            fs::remove(folder);
            ASSERT_EQ(lchown(folder.parent_path().c_str(), user, user), 0);
        }
        test::pty_shell sh(inst, editing());
        sh.expect(reading);
        std::string out = enter(sh, "echo as-root");
        out += enter(sh, "echo as-r\x1b[A");
        EXPECT_NE(out.find("\nas-root\n"), std::string::npos);
        EXPECT_EQ(count(out, ": owned by another user"), 1u) << out.substr(0, 300);
        if (with_file) {
            EXPECT_EQ(test::read_file(file), "echo the user's\n");
            struct stat st;
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, user);
        } else {
            EXPECT_FALSE(fs::exists(file.parent_path()));
        }
    }
}

bool quit_ignored_in(const std::string& status_line) {
    return (std::stoull(status_line, nullptr, 16) >> (SIGQUIT - 1)) & 1;
}

TEST(prompt_fault, ctrl_backslash_never_ends_the_interactive_shell_and_children_get_it) {
    test::installation inst;
    test::pty_shell sh(inst, editing());
    sh.expect(reading);
    // While `pause` waits for its key the editor does not have the terminal.
    sh.send("pause\r");
    sh.expect(test::message(inst, "pause"));
    sh.send("\x1c");
    sh.send("k");
    sh.expect(reading);
    // A child started directly and one started by /bin/sh both get SIGQUIT's default back.
    for (const char* line :
         {"/bin/grep SigIgn /proc/self/status", "/bin/grep SigIgn /proc/self/status; true"}) {
        SCOPED_TRACE(line);
        std::string out = enter(sh, line);
        std::size_t at = out.find("SigIgn:");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_FALSE(quit_ignored_in(out.substr(at + 7, 20)));
    }
    sh.send("exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}

// The shell's address space now, from /proc.
std::uint64_t address_space(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) << 10;
    return 0;
}

TEST(prompt_fault, memory_running_out_at_the_prompt_gives_the_terminal_back) {
    if (!test::memory_limited()) GTEST_SKIP() << "no memory limit under a checker";
    test::installation inst;
    // Reading this history at the first key takes more memory than the shell is left.
    std::string lines;
    for (int n = 0; lines.size() < (8u << 20); ++n)
        lines += "echo a line of the history number " + std::to_string(n) + "\n";
    test::write_file(history_file(inst), lines);
    test::pty_options opts = editing();
    opts.stty = "-echoctl -ixon erase ^H";
    test::pty_shell sh(inst, opts);
    sh.expect(reading);
    const std::uint64_t room = address_space(sh.pid()) + (1 << 20);
    const struct rlimit limit = {room, room};
    ASSERT_EQ(prlimit(sh.pid(), RLIMIT_AS, &limit, nullptr), 0);
    sh.send("e");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 1);
    EXPECT_NE(rest.find("duet: out of memory"), std::string::npos) << rest;
    EXPECT_NE(rest.find(paste_off), std::string::npos);
    EXPECT_EQ(sh.modes(), sh.modes_at_start());
}

}  // namespace
