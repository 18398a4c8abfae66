// End-to-end: pwd, cd and chdir, ls and dir, tree on small fixture folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

namespace fs = std::filesystem;

// One command line with its exact expected output. The folder tests hold tables of these and feed
// them to the shell through -c or standard input. Since "W" is a placeholder, a capital W cannot
// be used for anything else in the expected text wherever with_work expands it.
struct row {
    std::string line;
    std::string out;  // without the title; "W" stands for the working folder
};

std::string with_work(std::string text, const std::string& work) {
    // The step skips the path just inserted, so a "W" inside the working folder's own name is not
    // replaced again, which would grow the text without end. "W/its\n" with the folder /tmp/x
    // becomes "/tmp/x/its\n".
    for (std::size_t at = 0; (at = text.find('W', at)) != std::string::npos; at += work.size())
        text.replace(at, 1, work);
    return text;
}

// The working folder as the shell reports it.
std::string work_of(const test::installation& inst) {
    // Resolves symbolic links on the way to the folder, so the expected path has none; throws if
    // the folder does not exist.
    return fs::canonical(inst.work).string();
}

// Runs each line with -c; its output must be exactly the row's, after the title.
void expect_rows(const test::installation& inst, const std::vector<row>& rows) {
    // The rows share the installation's files but not a shell: a cd in one row does not move the
    // next. The exit status is not checked here.
    for (const row& r : rows) {
        auto res = inst.c(r.line);
        EXPECT_EQ(res.out, test::title() + with_work(r.out, work_of(inst))) << r.line;
        EXPECT_EQ(res.err, "") << r.line;
    }
}

// Folders for cd and ls: names with blanks, an apostrophe, a literal "~", hidden entries.
void make_folders(const test::installation& inst) {
    inst.write_work("two words/inner", "");
    inst.write_work("its/q", "");
    inst.write_work("~/tilde", "");
    inst.write_work("mixed/.hidden", "");
    inst.write_work("mixed/.hidden dir/x", "");
    inst.write_work("mixed/plain", "");
    inst.write_work("mixed/sub/deep", "");
    inst.write_work("file.txt", "text\n");
    // Made directly, because write_work would leave a file in it.
    fs::create_directory(inst.work / "empty");
}

// A small tree: byte order (".", upper case, blank, UTF-8), a link to a folder, nesting below
// both a middle and a last entry.
void make_tree(const test::installation& inst) {
    for (const char* f : {"tree/.hidden", "tree/Z", "tree/a b", "tree/a.txt", "tree/b/c/d",
                          "tree/b/e", "tree/z/y", "tree/z/\xc3\xa9"})
        inst.write_work(f, "");
    // The target is relative to the folder holding the link, so tree/link leads to tree/b. The
    // folder tree must already exist, hence after the files.
    fs::create_directory_symlink("b", inst.work / "tree/link");
}

// Lines of a listing, sorted; an unterminated last line is marked so it cannot pass.
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    // Without the mark, "a\nb" and "a\nb\n" would give the same lines. An empty text gives no
    // lines at all.
    if (start < text.size()) lines.push_back("<unterminated>" + text.substr(start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(folder, cd_takes_the_plain_argument_literally) {
    test::installation inst;
    make_folders(inst);
    // Blanks inside the argument belong to the name while those around it are dropped, and the
    // lone apostrophe in "it's" vanishes, which leads to "its". A bare cd goes to the root folder.
    // After a failed cd the next command still runs, in the unchanged folder.
    const std::vector<row> rows = {
        {"cd two words && pwd", "W/two words\n"},
        {"cd \"two words\" && pwd", "W/two words\n"},
        {"chdir   two words   && pwd", "W/two words\n"},
        {"cd it's && pwd", "W/its\n"},
        {"cd ~ && pwd", "W/~\n"},
        {"cd && pwd", "/\n"},
        {"cd mixed && cd sub && pwd", "W/mixed/sub\n"},
        {"cd mixed/sub && cd .. && pwd", "W/mixed\n"},
        {"cd nope && pwd", "nope: no such folder.\nW\n"},
        {"cd \"no pe\" && pwd", "no pe: no such folder.\nW\n"},
        {"cd file.txt && pwd", "file.txt: no such folder.\nW\n"},
        {"pwd ignored words", "W\n"},
    };
    expect_rows(inst, rows);
}

TEST(folder, the_prompt_follows_the_working_folder) {
    test::installation inst;
    make_folders(inst);
    inst.write("cmd/zsh.rc", "$path$> ");
    // The blank line before each prompt is part of the expected text, so a command's output is
    // followed by "\n\n" and then the prompt.
    const std::vector<row> rows = {
        {"cd mixed\n", "\nW> \nW/mixed> "},
        {"cd\n", "\nW> \n/> "},
        {"cd nope\n", "\nW> nope: no such folder.\n\nW> "},
        // A folder removed under the shell: pwd still names it, the prompt keeps it, and the
        // shell can leave it.
        {"cd empty\nrmdir ../empty\npwd\ncd ..\n",
         "\nW> \nW/empty> \nW/empty> W/empty\n\nW/empty> \nW> "},
    };
    for (const row& r : rows) {
        // The added exit prints nothing, so the expected output stops right after the last prompt.
        auto res = inst.run({}, {}, r.line + "exit\n");
        EXPECT_EQ(res.out, test::title() + with_work(r.out, work_of(inst))) << r.line;
        EXPECT_EQ(res.status, 0) << r.line;
    }
}

TEST(folder, ls_lists_every_entry_once) {
    test::installation inst;
    make_folders(inst);
    const std::vector<row> rows = {
        {"ls mixed", ".hidden\n.hidden dir\nplain\nsub\n"},
        {"dir mixed", ".hidden\n.hidden dir\nplain\nsub\n"},
        {"cd mixed && ls", ".hidden\n.hidden dir\nplain\nsub\n"},
        {"ls \"mixed/.hidden dir\"", "x\n"},
        {"ls 'two words'", "inner\n"},
        {"ls ~", "tilde\n"},
        {"ls empty", ""},
        {"ls file.txt", "file.txt\n"},
        {"dir mixed/plain", "mixed/plain\n"},
        {"ls nope", "nope: no such file or folder.\n"},
        {"dir no pe", "no pe: no such file or folder.\n"},
        {"ls empty && ls its", "q\n"},
    };
    for (const row& r : rows) {
        auto res = inst.c(r.line);
        // Must be an ASSERT: the substr below throws if the output is shorter than the title.
        ASSERT_EQ(res.out.rfind(test::title(), 0), 0u) << r.line;
        // Both sides are sorted because a folder's entries come in no fixed order. Sorting keeps
        // duplicates, so an entry listed twice still fails.
        EXPECT_EQ(sorted_lines(res.out.substr(test::title().size())), sorted_lines(r.out))
            << r.line;
    }
}

TEST(folder, tree_draws_sorted_entries_without_following_links) {
    test::installation inst;
    make_folders(inst);
    make_tree(inst);
    // Below a middle entry the indent is a bar and three blanks, below the last one four blanks.
    // In byte order "a b" precedes "a.txt" (blank is 0x20, "." is 0x2e), and the two-byte letter
    // comes after "y". The link shows as a leaf although its target holds c and e.
    const std::string diagram =
        "├── .hidden\n"
        "├── Z\n"
        "├── a b\n"
        "├── a.txt\n"
        "├── b\n"
        "│   ├── c\n"
        "│   │   └── d\n"
        "│   └── e\n"
        "├── link\n"
        "└── z\n"
        "    ├── y\n"
        "    └── \xc3\xa9\n";
    // The first line repeats the argument as typed, even its trailing slash, or "." when there is
    // none. A link given as the argument itself is walked, unlike one met inside the tree.
    const std::vector<row> rows = {
        {"tree tree", "Folder tree:\ntree\n" + diagram},
        {"tree \"tree\"", "Folder tree:\ntree\n" + diagram},
        {"cd tree && tree", "Folder tree:\n.\n" + diagram},
        {"tree tree/b/", "Folder tree:\ntree/b/\n├── c\n│   └── d\n└── e\n"},
        {"tree tree/link", "Folder tree:\ntree/link\n├── c\n│   └── d\n└── e\n"},
        {"tree empty", "Folder tree:\nempty\n"},
        {"tree file.txt", "Folder tree:\nfile.txt\n"},
        {"tree nope", "nope: no such file or folder.\n"},
    };
    expect_rows(inst, rows);
}

TEST(folder, the_six_words_leave_the_last_status) {
    test::installation inst;
    make_folders(inst);
    auto res = inst.c(
        "sh -c 'exit 3' && pwd && cd mixed && chdir nope && ls sub && dir nope && tree sub && "
        "tree nope && cd && echo %ERRORLEVEL%");
    // 768 is 3 * 256: the status is kept in the system's wait form, with the exit code 3 in the
    // high byte. None of the commands after sh changes it, not even the failing chdir, dir and
    // tree.
    EXPECT_EQ(res.out, test::title() + work_of(inst) +
                           "\nnope: no such folder.\ndeep\nnope: no such file or folder.\n"
                           "Folder tree:\nsub\n└── deep\nnope: no such file or folder.\n768\n");
}

TEST(folder, an_unreadable_folder_gets_the_systems_reason) {
    test::installation inst;
    if (geteuid() == 0) {
        // Root reads through permission bits; run the shell without the two capabilities that
        // allow it.
        const char* drop = "setpriv --bounding-set -dac_override,-dac_read_search";
        // A trial run with true: it fails both when setpriv is absent and when it may not drop the
        // capabilities.
        if (std::system((std::string(drop) + " true 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "running as root without setpriv able to drop capabilities";
        // The real program moves aside and a script takes its name, so the tests start it as
        // before. The script finds the program through its own folder and passes the arguments on
        // unchanged.
        fs::rename(inst.dir / "duet", inst.dir / "duet-shell");
        inst.write("duet", std::string("#!/bin/sh\nexec ") + drop +
                               " \"$(dirname \"$0\")/duet-shell\" \"$@\"\n");
        fs::permissions(inst.dir / "duet", fs::perms::owner_all);
    }
    inst.write_work("top/locked/hidden", "");
    inst.write_work("top/open", "");
    // Locked only after its file is written, since nothing could be created inside afterwards
    // without root's rights.
    fs::permissions(inst.work / "top/locked", fs::perms::none);
    // Inside a walk the reason goes on the locked entry's own line and the walk continues with
    // "open"; for a locked starting folder it takes the place of the first line.
    const std::vector<row> rows = {
        {"ls top/locked", "top/locked: Permission denied\n"},
        {"cd top/locked && pwd", "top/locked: Permission denied\nW\n"},
        {"tree top/locked", "Folder tree:\ntop/locked: Permission denied\n"},
        {"tree top", "Folder tree:\ntop\n├── locked: Permission denied\n└── open\n"},
    };
    expect_rows(inst, rows);
}

}  // namespace
