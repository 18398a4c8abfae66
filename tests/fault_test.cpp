// End-to-end: faults from outside (a full or read-only disk, files lost while running, huge or
// broken input, closed streams) end soundly: no crash, no hang, nothing lost, one clear line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "pty.hpp"
#include "support.hpp"

namespace {

namespace fs = test::fs;
using env = std::map<std::string, std::string>;

const env russian{{"LANG", "ru_RU.UTF-8"}};

// Equal texts, or where they first differ; the texts may be megabytes long.
testing::AssertionResult same_text(const std::string& got, const std::string& want) {
    if (got == want) return testing::AssertionSuccess();
    auto at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin())
            .first -
        got.begin());
    return testing::AssertionFailure()
           << got.size() << " bytes against " << want.size() << ", first difference at " << at
           << ": got \"" << got.substr(at, 60) << "\", want \"" << want.substr(at, 60) << "\"";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Files that a write left behind in `dir` (a temporary copy of config.json, say).
std::vector<std::string> stray_files(const fs::path& dir, const std::vector<std::string>& known) {
    std::vector<std::string> stray;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) stray.push_back(name);
    }
    return stray;
}

const std::vector<std::string> installation_files{"cmd", "config.json", "duet", "lang"};

TEST(fault, a_read_only_installation_runs_with_its_matching_pack) {
    test::installation inst;
    inst.write("lang/ru.json",
               replaced(inst.read("lang/ru.json"), "\"title\": \"duet\"", "\"title\": \"pack\""));
    const std::string before = inst.read("config.json");
    test::mount_point ro;
    if (geteuid() == 0) {
        // Permission bits do not stop root; a read-only file system does.
        if (!ro.read_only(inst.dir)) GTEST_SKIP() << "no read-only bind mount for root here";
    } else {
        fs::permissions(inst.dir, fs::perms::owner_write | fs::perms::group_write,
                        fs::perm_options::remove);
    }
    auto r = inst.run({"-c", "echo a"}, russian);
    EXPECT_EQ(r.out, test::title("pack") + "a\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(inst.read("config.json"), before);
    EXPECT_EQ(stray_files(inst.dir, installation_files), std::vector<std::string>{});
}

// Writes into `path` until the file system has no byte left.
void fill(const fs::path& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(1 << 16, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
}

TEST(fault, a_full_disk_leaves_config_json_as_it_was) {
    test::installation inst;
    // A pack larger than any space left: its title alone is 64 KiB.
    const std::string title = "pack" + std::string(1 << 16, 'x');
    inst.write("lang/ru.json", replaced(inst.read("lang/ru.json"), "\"title\": \"duet\"",
                                        "\"title\": \"" + title + "\""));
    const std::string before = inst.read("config.json");
    fs::path saved = inst.dir.parent_path() / "saved";
    fs::copy(inst.dir, saved, fs::copy_options::recursive);
    std::uintmax_t bytes = 1 << 20;
    for (const auto& e : fs::recursive_directory_iterator(saved))
        if (e.is_regular_file()) bytes += e.file_size() + 4096;
    test::mount_point disk;
    if (!disk.tmpfs(inst.dir, bytes)) GTEST_SKIP() << "cannot mount a small file system here";
    fs::copy(saved, inst.dir, fs::copy_options::recursive);
    fill(inst.dir / "filler");

    auto r = inst.run({"-c", "echo a"}, russian);
    EXPECT_TRUE(same_text(r.out, test::title(title) + "a\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(same_text(inst.read("config.json"), before));
    auto known = installation_files;
    known.push_back("filler");
    EXPECT_EQ(stray_files(inst.dir, known), std::vector<std::string>{});
}

TEST(fault, output_into_a_closed_pipe_ends_the_shell_at_its_next_write) {
    test::installation inst;
    // Far more than the output buffer and the pipe hold together.
    for (int i = 0; i < 5000; ++i)
        inst.write_work("big/" + std::to_string(i) + std::string(40, 'n'), "");
    int status = 0;
    std::string first = inst.first_lines({"-c", "tree big && touch ended-normally"}, 1, status);
    EXPECT_EQ(first, test::title() + test::message(inst, "tree") + "\n");
    EXPECT_EQ(status, 128 + SIGPIPE);
    EXPECT_FALSE(fs::exists(inst.work / "ended-normally"));
    // With SIGPIPE ignored the walk ends at the failed write all the same, quietly, status 1.
    first = inst.first_lines({"-c", "tree big && touch ended-normally"}, 1, status, true);
    EXPECT_EQ(first, test::title() + test::message(inst, "tree") + "\n");
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists(inst.work / "ended-normally"));
}

TEST(fault, a_line_too_long_for_the_systems_interpreter_leaves_its_status) {
    // valgrind cannot go on in a child whose exec failed.
    if (test::wrapped()) GTEST_SKIP() << "under a checker the failed exec is the checker's";
    test::installation inst;
    // The interpreter cannot even start: the status says so, as for a command not found, and
    // one line says why. The same for one argument too long for the system (over 128 KiB).
    for (const std::string& line :
         {"true " + std::string(10 << 20, 'x'), "/bin/echo " + std::string(200 << 10, 'x')}) {
        auto r = inst.run({}, {}, line + " && echo %ERRORLEVEL%\n");
        EXPECT_EQ(r.out, test::title() + "\nPROMPT> 32512\n\nPROMPT> ");
        EXPECT_EQ(r.err, "duet: command too long for the system interpreter\n");
        EXPECT_EQ(r.status, 0);
    }
}

struct fault_row {
    std::string fault;
    std::vector<std::string> args;
    std::optional<std::string> input;  // none: standard input is closed
    std::string out, err;
};

TEST(fault, huge_broken_or_missing_input_runs_to_a_sound_end) {
    test::installation inst;
    const std::string p = "PROMPT> ";
    const std::string ten_mb(10 << 20, 'x');
    std::string million, counted;
    for (int i = 0; i < 1000000; ++i) {
        million += "echo " + std::to_string(i) + "\n";
        counted += std::to_string(i) + "\n";
    }
    inst.write_work("million.sh", million);
    inst.write_work("nul.sh", std::string("ec\0ho a\0b\n", 10));
    const std::string nul_z("\0z", 2);
    const std::string prompt_gone =
        "duet: " + (inst.dir / "cmd/zsh.rc").string() + ": No such file or directory\n";
    const fault_row rows[] = {
        {"a 10 MB line", {}, "echo " + ten_mb + "\n", "\n" + p + ten_mb + "\n\n" + p, ""},
        {"a million-line script", {"-f", "million.sh"}, "", counted, ""},
        // A cut-off character at the end is no white space to trim.
        {"invalid UTF-8 and control bytes",
         {"-c", "echo \xff\xfe\x01\x1b[9m\x7f\xc3 \xe2\x80"},
         "",
         "\xff\xfe\x01\x1b[9m\x7f\xc3 \xe2\x80\n",
         ""},
        {"the same kind of bytes at the prompt",
         {},
         "echo \xe2\x80\x0e\x08" + nul_z + "\n",
         "\n" + p + "\xe2\x80\x0e\x08z\n\n" + p,
         ""},
        // NUL bytes are taken out of a line before anything reads it, wherever it comes from.
        {"NUL bytes at the prompt",
         {},
         std::string("ls\0 /nonexist\n\0echo d\n", 22),
         "\n" + p + "/nonexist" + test::message(inst, "ls_error") + "\n\n" + p + "d\n\n" + p,
         ""},
        {"NUL bytes in a script", {"-f", "nul.sh"}, "", "ab\n", ""},
        {"invalid UTF-8 as a command word",
         {"-c", "\xff\xfe\x01 arg 2>/dev/null && echo %ERRORLEVEL%"},
         "",
         "32512\n",
         ""},
        {"standard input closed at the prompt", {}, std::nullopt, "\n" + p, ""},
        {"standard input closed for pause",
         {"-c", "pause && echo [%ERRORLEVEL%]"},
         std::nullopt,
         test::message(inst, "pause") + "\n[]\n",
         ""},
        // The last prompt stays, and each prompt that cannot be rendered says why on stderr.
        {"cmd/zsh.rc removed while the shell runs",
         {},
         "echo a\nrm \"$RC\"\necho b && echo c\n",
         "\n" + p + "a\n\n" + p + "\n" + p + "b\nc\n\n" + p,
         prompt_gone + prompt_gone},
    };
    for (const fault_row& row : rows) {
        SCOPED_TRACE(row.fault);
        inst.write("cmd/zsh.rc", p);
        auto r = inst.run(row.args, {{"RC", (inst.dir / "cmd/zsh.rc").string()}}, row.input);
        EXPECT_TRUE(same_text(r.out, test::title() + row.out));
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, 0);
    }
}

using test::bounded_run;
using test::bounds;
using test::memory_limited;

// Puts a FIFO or a link to an endless device where a file is expected.
void make_special(const fs::path& path, bool fifo) {
    fs::remove(path);
    if (fifo)
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    else
        fs::create_symlink("/dev/zero", path);
}

TEST(fault, installation_files_that_are_no_regular_files_are_refused_at_once) {
    // The files read before the title is sent, then the two read after it; a language pack is
    // read only under its locale.
    const std::pair<std::string, bool> files[] = {{"config.json", false},  {"lang/ru.json", false},
                                                  {"cmd/os.json", false},  {"cmd/sub.name", false},
                                                  {"cmd/bashrc.sh", true}, {"cmd/zsh.rc", true}};
    for (const auto& [file, after_title] : files) {
        for (bool fifo : {true, false}) {
            SCOPED_TRACE(file + (fifo ? " as a FIFO" : " as a link to /dev/zero"));
            test::installation inst;
            make_special(inst.dir / file, fifo);
            auto r =
                bounded_run(inst, {"-c", "echo a"}, {}, file == "lang/ru.json" ? russian : env{});
            EXPECT_EQ(r.out, after_title ? test::title() : "");
            EXPECT_EQ(r.err, "duet: " + (inst.dir / file).string() + ": not a regular file\n");
            EXPECT_EQ(r.status, 1);
        }
    }
}

TEST(fault, config_json_is_rewritten_through_nothing_planted_beside_it) {
    if (geteuid() != 0) GTEST_SKIP() << "another user's files need root";
    const uid_t user = 4711;
    const struct {
        std::string what;
        std::function<void(const test::installation&, const fs::path& victim)> plant;
        bool rewritten;
    } rows[] = {
        // A member of the installation's group plants links at the names a temporary copy could
        // take; every row has one at the name it once took, from the shell's own process id.
        {"links at the temporary file's name", [](const test::installation&, const fs::path&) {},
         true},
        {"config.json as a link someone else made",
         [&](const test::installation& inst, const fs::path& victim) {
             fs::remove(inst.dir / "config.json");
             fs::create_symlink(victim, inst.dir / "config.json");
             ASSERT_EQ(lchown((inst.dir / "config.json").c_str(), user, user), 0);
         },
         false},
        // The administrator rewrites a user's installation: the file stays the user's.
        {"config.json of another user",
         [&](const test::installation& inst, const fs::path&) {
             ASSERT_EQ(lchown((inst.dir / "config.json").c_str(), user, user), 0);
             fs::permissions(inst.dir / "config.json", fs::perms(0640));
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        test::installation inst;
        inst.write("lang/ru.json", replaced(inst.read("lang/ru.json"), "\"title\": \"duet\"",
                                            "\"title\": \"pack\""));
        const fs::path victim = inst.work / "root-only";
        test::write_file(victim, "root only\n");
        row.plant(inst, victim);
        auto plant_link = [&] {
            std::string planted = "config.json.tmp" + std::to_string(getpid());
            if (symlink(victim.c_str(), (inst.dir / planted).c_str()) != 0) _exit(125);
        };
        auto r = bounded_run(inst, {"-c", "echo a"}, {}, russian, plant_link);
        EXPECT_EQ(r.out, test::title("pack") + "a\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(test::read_file(victim), "root only\n");
        if (!row.rewritten) continue;
        fs::path config = inst.dir / "config.json";
        EXPECT_FALSE(fs::is_symlink(config));
        EXPECT_EQ(inst.read("config.json"), inst.read("lang/ru.json"));
        struct stat st;
        ASSERT_EQ(stat(config.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, row.what == "config.json of another user" ? user : 0u);
        EXPECT_EQ(st.st_mode & 0777, row.what == "config.json of another user" ? 0640u : 0644u);
        auto known = installation_files;
        for (const auto& e : fs::directory_iterator(inst.dir))
            if (e.path().filename().string().starts_with("config.json.tmp"))
                known.push_back(e.path().filename().string());
        EXPECT_EQ(stray_files(inst.dir, known), std::vector<std::string>{});
    }
}

TEST(fault, scripts_that_are_no_regular_files_or_too_large_are_refused) {
    test::installation inst;
    make_special(inst.work / "fifo.sh", true);
    make_special(inst.work / "zero.sh", false);
    // One byte past the cap.
    test::write_file(inst.work / "big.sh", std::string((std::size_t{64} << 20) + 1, '\n'));
    const struct {
        std::vector<std::string> args;
        std::string out;
    } rows[] = {
        {{"-f", "fifo.sh"}, "duet: fifo.sh: not a regular file\n"},
        {{"-f", "zero.sh"}, "duet: zero.sh: not a regular file\n"},
        {{"-c", "echo before && bash zero.sh && bash fifo.sh && echo after"},
         "before\nduet: zero.sh: not a regular file\nduet: fifo.sh: not a regular file\nafter\n"},
        {{"-c", "bash big.sh && echo after"}, "duet: big.sh: larger than 64 MiB\nafter\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.back());
        auto r = bounded_run(inst, row.args);
        EXPECT_EQ(r.out, test::title() + row.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(fault, endless_standard_input_neither_grows_nor_ends_the_shell) {
    test::installation inst;
    // Endless NUL bytes make no line at all: the shell keeps reading, as dash and bash do, in
    // constant memory, until the timeout ends it.
    auto r = bounded_run(inst, {}, {"/dev/zero", "", false, 3});
    EXPECT_EQ(r.out, test::title() + "\nPROMPT> ");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 128 + SIGALRM);
    // A line past 64 MiB is read to its end and dropped, never run cut short.
    test::write_file(inst.work / "in",
                     "rm -rf " + std::string((std::size_t{64} << 20), 'x') + "\necho after\n");
    r = bounded_run(inst, {}, {(inst.work / "in").string(), "", false, 60});
    EXPECT_EQ(r.out, test::title() + "\nPROMPT> \nPROMPT> after\n\nPROMPT> ");
    EXPECT_EQ(r.err, "duet: standard input: line longer than 64 MiB, not run\n");
    EXPECT_EQ(r.status, 0);
}

TEST(fault, memory_running_out_ends_with_one_line_and_status_1) {
    if (!test::memory_limited()) GTEST_SKIP() << "no memory limit under a checker";
    test::installation inst;
    // 60 million empty lines: the script's text fits in memory, its list of lines does not.
    test::write_file(inst.work / "blank.sh", std::string(std::size_t{60} << 20, '\n'));
    auto r = bounded_run(inst, {"-c", "echo before && bash blank.sh && echo after"});
    EXPECT_EQ(r.out, test::title() + "before\n");
    EXPECT_EQ(r.err, "duet: out of memory\n");
    EXPECT_EQ(r.status, 1);
}

// Repeats `text` `times` times.
std::string repeat(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST(fault, a_million_variables_are_replaced_in_one_pass) {
    test::installation inst;
    const std::size_t million = 1000000;
    const std::string red_error = "\x1b[31m" + test::message(inst, "error") + "\x1b[0m";
    for (const auto& [variable, value] :
         {std::pair<std::string, std::string>{"%ERRORLEVEL%", "1"}, {"%PROMPT%", red_error}}) {
        SCOPED_TRACE(variable);
        inst.write_work("vars.sh", "echo " + repeat(variable, million) + "\n");
        auto r = bounded_run(inst, {"-f", "vars.sh"});
        EXPECT_TRUE(same_text(r.out, test::title() + repeat(value, million) + "\n"));
        EXPECT_EQ(r.status, 0);
    }
    // Every %RANDOM% of one echo is the same four-digit number.
    inst.write_work("vars.sh", "echo " + repeat("%RANDOM%", million) + "\n");
    auto r = bounded_run(inst, {"-f", "vars.sh"});
    ASSERT_EQ(r.out.size(), test::title().size() + 4 * million + 1);
    std::string number = r.out.substr(test::title().size(), 4);
    EXPECT_TRUE(number >= "1000" && number <= "9999") << number;
    EXPECT_TRUE(same_text(r.out, test::title() + repeat(number, million) + "\n"));
    // A prompt template of 100,000 $path$.
    inst.write("cmd/zsh.rc", repeat("$path$", 100000) + "> ");
    test::write_file(inst.work / "in", "echo a\n");
    r = bounded_run(inst, {}, {(inst.work / "in").string(), "", false, 60});
    std::string prompt = repeat(inst.work.string(), 100000) + "> ";
    EXPECT_TRUE(same_text(r.out, test::title() + "\n" + prompt + "a\n\n" + prompt));
}

TEST(fault, write_errors_are_said_once_and_end_with_status_1) {
    test::installation inst;
    for (int i = 0; i < 5000; ++i)
        inst.write_work("big/" + std::to_string(i) + std::string(40, 'n'), "");
    inst.write_work("walk.sh", "ls big && tree big && touch after-walk\n");
    inst.write_work("lines", "echo a\necho b && ls big\n");
    const std::string in_lines = (inst.work / "lines").string();
    const std::string full = "duet: write error: No space left on device\n";
    const std::string closed = "duet: write error: Bad file descriptor\n";
    const struct {
        std::string what;
        std::vector<std::string> args;
        bounds b;
        std::string err, made;
    } rows[] = {
        {"-c into /dev/full",
         {"-c", "echo hello && ls"},
         {"/dev/null", "/dev/full", false, 60},
         full,
         ""},
        // The walks stop at the failed write; the script goes on with its next command.
        {"-f into /dev/full",
         {"-f", "walk.sh"},
         {"/dev/null", "/dev/full", false, 60},
         full,
         "after-walk"},
        // Each line read at the prompt says its own write error (the title's, then the two
        // lines' whose output and next prompt fail).
        {"the prompt into /dev/full",
         {},
         {in_lines, "/dev/full", false, 60},
         full + full + full,
         ""},
        {"-c with standard output closed",
         {"-c", "echo a && touch after-echo"},
         {"/dev/null", "", true, 60},
         closed,
         "after-echo"},
        // A closed standard output ends the loop before it reads a line.
        {"the prompt with standard output closed", {}, {in_lines, "", true, 60}, closed, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto r = bounded_run(inst, row.args, row.b);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(row.made.empty() || fs::exists(inst.work / row.made)) << row.made;
    }
}

TEST(fault, a_program_file_named_with_shell_signs_starts_that_file) {
    test::installation inst;
    const std::string names[] = {"a;touch${IFS}PWNED;b.sh", "it's.sh", "$(touch${IFS}PWNED).sh",
                                 "a`touch${IFS}PWNED`|b.sh", "plain-name_1.sh"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        inst.write_work(name, "#!/bin/sh\necho \"ran $1\"\n");
        fs::permissions(inst.work / name, fs::perms::owner_exec, fs::perm_options::add);
        auto r = inst.c(name + " arg");
        EXPECT_EQ(r.out, test::title() + "ran arg\n");
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(fs::exists(inst.work / "PWNED"));
    }
}

// The lines of a text, sorted (ls gives the file system's order).
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(fault, names_reach_a_terminal_escaped_and_a_pipe_unchanged) {
    test::installation inst;
    inst.write("cmd/zsh.rc", "[$path$]> ");
    // Each name as it is and as a terminal shows it, in byte order.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"c\x1b[2J", "c\\033[2J"},      {"c1\xc2\x9b", "c1\\xc2\\x9b"},
        {"caf\xc3\xa9", "caf\xc3\xa9"}, {"csi\x9b", "csi\\x9b"},
        {"del\x7f", "del\\177"},        {"t\x1b]2;pwned\a", "t\\033]2;pwned\\a"},
        {"two\nlines", "two\\nlines"},
    };
    std::string listed, raw_tree, shown_tree;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& [raw, shown] = names[i];
        inst.write_work("names/" + raw, "");
        listed += shown + "\n";
        std::string branch = i + 1 == names.size() ? "└── " : "├── ";
        raw_tree += branch + raw + "\n";
        shown_tree += branch + shown + "\n";
    }
    const std::string folder = "d\x1b[2J", shown_folder = "d\\033[2J";
    fs::create_directory(inst.work / folder);
    const std::string tree = test::message(inst, "tree") + "\nnames\n";
    const std::string work = inst.work.string();

    test::pty_shell sh(inst);
    const std::string prompt = "[" + work + "]> ";
    sh.expect(prompt);
    sh.send("ls names\n");
    std::string out = sh.expect("\n\n" + prompt);
    EXPECT_EQ(sorted_lines(out.substr(0, out.size() - prompt.size() - 2)), sorted_lines(listed));
    sh.send("tree names\n");
    EXPECT_EQ(sh.expect(prompt), tree + shown_tree + "\n" + prompt);
    sh.send("cd " + folder + "\n");
    const std::string inside = "[" + work + "/" + shown_folder + "]> ";
    EXPECT_EQ(sh.expect(inside), "\n" + inside);
    sh.send("pwd\n");
    EXPECT_EQ(sh.expect(inside), work + "/" + shown_folder + "\n\n" + inside);

    // Into a pipe or a file the bytes stay as they are.
    EXPECT_EQ(inst.c("tree names").out, test::title() + tree + raw_tree);
    EXPECT_EQ(inst.c("cd " + folder + " && pwd").out, test::title() + work + "/" + folder + "\n");
}

}  // namespace
