// End-to-end: faults from outside (a full or read-only disk, files lost while running, huge or
// broken input, closed streams) end soundly: no crash, no hang, nothing lost, one clear line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "support.hpp"

#if defined(__linux__)
#include <sys/mount.h>
#endif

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

// A file system mounted over a folder for one test, taken away at its end.
struct mount_point {
    fs::path dir;
    bool mounted = false;
    mount_point() = default;
    mount_point(const mount_point&) = delete;
    mount_point& operator=(const mount_point&) = delete;
    ~mount_point() {
#if defined(__linux__)
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
#endif
    }
    // The folder seen through a read-only bind mount of itself.
    bool read_only(const fs::path& folder) {
        dir = folder;
#if defined(__linux__)
        mounted = mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (mounted &&
            mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return false;
#endif
        return mounted;
    }
    // An empty memory file system of `bytes` over the folder.
    bool tmpfs(const fs::path& folder, std::uintmax_t bytes) {
        dir = folder;
#if defined(__linux__)
        std::string size = "size=" + std::to_string(bytes);
        mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) == 0;
#endif
        return mounted;
    }
};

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
    mount_point ro;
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
    mount_point disk;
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
    std::string first = inst.first_lines({"-c", "tree big && echo > ended-normally"}, 1, status);
    EXPECT_EQ(first, test::title() + test::message(inst, "tree") + "\n");
    EXPECT_EQ(status, 128 + SIGPIPE);
    EXPECT_FALSE(fs::exists(inst.work / "ended-normally"));
}

TEST(fault, a_line_too_long_for_the_systems_interpreter_leaves_its_status) {
    // valgrind cannot go on in a child whose exec failed.
    if (test::wrapped()) GTEST_SKIP() << "under a checker the failed exec is the checker's";
    test::installation inst;
    auto r = inst.run({}, {}, "true " + std::string(10 << 20, 'x') + " && echo %ERRORLEVEL%\n");
    // The interpreter cannot even start: the status says so, as for a command not found.
    EXPECT_EQ(r.out, test::title() + "\nPROMPT> 32512\n\nPROMPT> ");
    EXPECT_EQ(r.status, 0);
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
         "\n" + p + "\xe2\x80\x0e\x08" + nul_z + "\n\n" + p,
         ""},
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

}  // namespace
