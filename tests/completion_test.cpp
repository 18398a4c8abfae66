// What Tab offers by the command word, what it inserts for the word's reader (a built-in, the
// POSIX shell, cmd.exe) and what it lists, and the list's columns.
#include "prompt/completion.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "support.hpp"

namespace {

// Listings are waited for as long as a loaded test machine may need.
const std::chrono::seconds patient{20};

// A working folder with folders, scripts, sounds, other files and names the shells read
// specially; a PATH folder with programs; HOME and two variables of its own.
struct completion_fixture {
    test::installation inst;
    test::fs::path bin = inst.work.parent_path() / "bin";
    test::fs::path home = inst.work.parent_path() / "home";
    shell_state s;
    std::optional<test::working_in> here;
    std::optional<std::string> old_home;
    completion_fixture() {
        for (const char* name :
             {"docs/a.txt", "data dir/x", "run.sh", "run.txt", "song.wav", "song.mp3", "song.ogg",
              "SONG.WAV", "it's.sh", "it is/x", ".hidden"})
            inst.write_work(name, "");
        test::write_program(bin / "zz-tool", "#!/bin/sh\n");
        test::write_file(bin / "zz-plain", "not executable\n");
        test::write_program(inst.dir / "cmd/zzplug.sh", "#!/bin/sh\n");
        inst.write("cmd/zzpy/index.py", "\n");
        inst.write("cmd/zzempty/readme", "no index.py\n");
        // The user's own plug-ins: one more, and one that the installation's hides.
        test::write_program(inst.work.parent_path() / "own/zzown.sh", "#!/bin/sh\n");
        test::write_program(inst.work.parent_path() / "own/zzplug.sh", "#!/bin/sh\n");
        // One that everyone may write to: it never runs, so it is not offered.
        test::write_program(inst.work.parent_path() / "own/zzloose.sh", "#!/bin/sh\n");
        test::fs::permissions(inst.work.parent_path() / "own/zzloose.sh", test::fs::perms(0777));
        test::write_file(home / "notes/n.txt", "");
        s.main = inst.dir.string();
        s.user_cmd = s.user_dir = (inst.work.parent_path() / "own").string();
        s.user_top = inst.work.parent_path().string();
        s.data.extensions_file = "sh";
        here.emplace(inst.work, bin.string());
        if (const char* h = std::getenv("HOME")) old_home = h;
        setenv("HOME", home.c_str(), 1);
        setenv("DUETCOMPL_DIR", home.c_str(), 1);
        setenv("DUETCOMPL_TEXT", "x", 1);
    }
    ~completion_fixture() {
        if (old_home)
            setenv("HOME", old_home->c_str(), 1);
        else
            unsetenv("HOME");
        unsetenv("DUETCOMPL_DIR");
        unsetenv("DUETCOMPL_TEXT");
    }
    std::vector<std::string> matches(const std::string& before) {
        lookup_cache cache{patient};
        return completion_matches(s, cache, word_before_cursor(before));
    }
    completion tab(const std::string& before) {
        lookup_cache cache{patient};
        return complete(s, cache, before);
    }
};

// What `shell` prints for `printf '%s' TEXT`, TEXT as written into the command line.
std::string read_back(const std::string& shell, const std::string& text) {
    test::fs::path script = test::make_temp_dir("duet-read-back-") / "line";
    test::write_file(script, "printf '%s' " + text + "\n");
    std::string out;
    if (FILE* p = popen((shell + " '" + script.string() + "'").c_str(), "r")) {
        char buf[256];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    test::fs::remove_all(script.parent_path());
    return out;
}

TEST(completion, finds_the_word_before_the_cursor) {
    using target = completion_target;
    struct {
        std::string before;
        std::size_t start;
        std::string value;
        bool command;
        target reader;
    } rows[] = {
        {"", 0, "", true, target::sh},
        {"ech", 0, "ech", true, target::sh},
        {"  ech", 2, "ech", true, target::sh},
        {"ls my", 3, "my", false, target::builtin},
        {"ls ", 3, "", false, target::builtin},
        {"cd x && ec", 8, "ec", true, target::sh},
        {"cd x&&ec", 6, "ec", true, target::sh},
        {"echo \"a && b", 11, "b", true, target::sh},  // "&&" splits even inside quotes
        // A built-in that takes one path takes its whole rest, blanks and quotes included.
        {"cd my d", 3, "my d", false, target::builtin},
        {"ls  \"my d", 4, "my d", false, target::builtin},
        {"x && playsound2 a b", 16, "a b", false, target::builtin},
        {"color 'a", 6, "'a", false, target::builtin},  // color keeps its quotes
        // The shell's words: its quotes and backslashes, blanks and tabs alone between words.
        {"cat \"my d", 4, "my d", false, target::sh},
        {"cat 'my dir/'in", 4, "my dir/in", false, target::sh},
        {"cat my\\ d", 4, "my d", false, target::sh},
        {"cat a\xc2\xa0"
         "b",
         4,
         "a\xc2\xa0"
         "b",
         false, target::sh},
        {"cat a ", 6, "", false, target::sh},
        // Where the shell reads a command.
        {"sudo ap", 5, "ap", true, target::sh},
        {"env -i A=1 nice -n 5 ap", 21, "ap", true, target::sh},
        {"FOO='a b' ap", 10, "ap", true, target::sh},
        {"cat -n | gr", 9, "gr", true, target::sh},
        {"ls -l | gr", 3, "-l | gr", false, target::builtin},  // `ls` takes it all as its folder
        {"! ap", 2, "ap", true, target::sh},
        {"cat > ou", 6, "ou", false, target::sh},
        {"sudo cat ap", 9, "ap", false, target::sh},
    };
    for (const auto& row : rows) {
        completion_word w = word_before_cursor(row.before);
        EXPECT_EQ(w.start, row.start) << row.before;
        EXPECT_EQ(w.value, row.value) << row.before;
        EXPECT_EQ(w.command, row.command) << row.before;
        EXPECT_EQ(w.target, row.reader) << row.before;
    }
    // "~/" and "$NAME/" stay for the shell to expand; a quoted "~" is a name.
    struct {
        std::string before;
        std::size_t kept;
        bool variable;
    } kept_rows[] = {
        {"cat ~", 1, false},    {"cat ~/do", 2, false}, {"cat '~/do'", 0, false},
        {"cat $HO", 0, true},   {"cat $", 0, true},     {"cat $HOME/x", 6, false},
        {"cat $1/x", 0, false}, {"cat a$HO", 0, false},
    };
    for (const auto& row : kept_rows) {
        completion_word w = word_before_cursor(row.before);
        EXPECT_EQ(w.kept, row.kept) << row.before;
        EXPECT_EQ(w.variable, row.variable) << row.before;
    }
}

TEST(completion, offers_what_the_command_word_takes) {
    completion_fixture fx;
    using v = std::vector<std::string>;
    struct {
        std::string before;
        v matches;
    } rows[] = {
        {"cd ", {"data dir/", "docs/", "it is/"}},
        {"chdir d", {"data dir/", "docs/"}},
        {"ls da", {"data dir/"}},
        {"dir data d", {"data dir/"}},  // the whole rest is one path
        {"tree \"data d", {"data dir/"}},
        {"bash ", {"data dir/", "docs/", "it is/", "it's.sh", "run.sh"}},
        {"bash r", {"run.sh"}},
        {"playsound so", {"song.mp3", "song.wav"}},
        {"x && playsound2 s", {"song.mp3", "song.wav"}},
        {"cat so", {"song.mp3", "song.ogg", "song.wav"}},
        {"echo r", {"run.sh", "run.txt"}},
        {"color ", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "a", "b", "c", "d", "e", "f"}},
        {"color E", {"e"}},
        {"color 9", {}},
        {"color 0a", {}},
        {"lang ", {}},
        {"pwd r", {}},
        {"stopsound ", {}},
        // Command names: built-ins and plug-ins for the dispatcher, programs after it.
        {"zz", {"zz-tool", "zzown", "zzplug", "zzpy"}},
        {"ls && zz", {"zz-tool", "zzown", "zzplug", "zzpy"}},
        {"sudo zz", {"zz-tool"}},
        {"cat x | zz", {"zz-tool"}},
        {"./da", {"./data dir/"}},
        {"cat .h", {".hidden"}},
        {"cat nowhere/x", {}},
        // What the shell expands.
        {"cat ~", {"~/"}},
        {"cat ~/no", {"~/notes/"}},
        {"cat $DUETCOMPL_DIR/notes/", {"$DUETCOMPL_DIR/notes/n.txt"}},
        {"cat $DUETCOMPL_", {"$DUETCOMPL_DIR", "$DUETCOMPL_TEXT"}},
        {"cat $NOT_SET_HERE/", {}},
        {"cd ~/", {}},  // `cd` takes its folder as written
    };
    for (const auto& row : rows) EXPECT_EQ(fx.matches(row.before), row.matches) << row.before;
}

TEST(completion, inserts_what_the_reader_takes_back_and_lists_the_rest) {
    completion_fixture fx;
    fx.inst.write_work("don't/x", "");
    fx.inst.write_work("wasn't", "");
    fx.inst.write_work("tune$(touch${IFS}PWNED).txt", "");
    fx.inst.write_work("notes\ntouch PWNED #", "");
    fx.inst.write_work("report&&touch${IFS}PWNED&&.txt", "");
    fx.inst.write_work("esc\x1b]0;title\x07", "");
    struct {
        std::string before;
        std::size_t start;
        std::string text;
        std::vector<std::string> listed;
        refused note;
    } rows[] = {
        {"bash r", 5, "run.sh ", {}, refused::no},
        {"cd data", 3, "\"data dir/\"", {}, refused::no},
        {"cd ", 3, "", {"data dir/", "docs/", "don't/", "it is/"}, refused::quote},
        {"cd do", 3, "", {"docs/", "don't/"}, refused::quote},
        {"playsound s", 10, "song.", {}, refused::no},
        {"playsound song.", 10, "", {"song.mp3", "song.wav"}, refused::no},
        {"color a", 6, "a ", {}, refused::no},
        {"lang x", 5, "", {}, refused::no},
        // The shell reads quotes, blanks and "$": each behind a backslash.
        {"cat wa", 4, "wasn\\'t ", {}, refused::no},
        {"cat it", 4, "", {"it is/", "it's.sh"}, refused::no},
        {"cat it\\ ", 4, "it\\ is/", {}, refused::no},
        {"cat 'it'\\'", 4, "it\\'s.sh ", {}, refused::no},
        {"cat da", 4, "data\\ dir/", {}, refused::no},
        {"cat tu", 4, "tune\\$\\(touch\\$\\{IFS\\}PWNED\\).txt ", {}, refused::no},
        {"cat ~", 4, "~/", {}, refused::no},
        {"cat ~/no", 4, "~/notes/", {}, refused::no},
        {"cat $DUETCOMPL_D", 4, "$DUETCOMPL_DIR/", {}, refused::no},
        {"cat $DUETCOMPL_T", 4, "$DUETCOMPL_TEXT ", {}, refused::no},
        {"sudo zz-", 5, "zz-tool ", {}, refused::no},
        // Never inserted: what would end the line or split it, and what a terminal would act on.
        {"cat no", 4, "notes", {}, refused::no},
        {"cat notes", 4, "", {"notes\ntouch PWNED #"}, refused::control},
        {"cat rep", 4, "report", {}, refused::no},
        {"cat report", 4, "", {"report&&touch${IFS}PWNED&&.txt"}, refused::split},
        {"cat esc", 4, "", {"esc\x1b]0;title\x07"}, refused::control},
    };
    for (const auto& row : rows) {
        completion c = fx.tab(row.before);
        EXPECT_EQ(c.start, row.start) << row.before;
        EXPECT_EQ(c.text, row.text) << row.before;
        EXPECT_EQ(c.listed, row.listed) << row.before;
        EXPECT_EQ(c.note, refusal_note(fx.s.data.message, row.note)) << row.before;
    }
}

// Every name the shell would read specially, written as Tab writes it and read back by the shells
// that may be /bin/sh: the same name, and nothing run.
TEST(completion, writes_names_that_the_shells_read_back_unchanged) {
    test::fs::path work = test::make_temp_dir("duet-read-back-work-");
    test::working_in here(work, std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    const std::string names[] = {
        "it's $x.txt", "a b",          "semi;colon",
        "pipe|x",      "amp&x",        "star*",
        "what?",       "back`tick`",   "$(touch PWNED)",
        "a\"b",        "back\\slash",  "~tilde",
        "#hash",       "x=y",          "brace{a,b}",
        "range[ab]",   "!bang",        "ends blank ",
        " starts",     "nbsp\xc2\xa0", "\xc3\xbcn\xc3\xaf",
        "it's ",       "<in>",         "(sub)",
        "100%^",
    };
    completion_word w = word_before_cursor("cat ");
    ASSERT_EQ(w.target, completion_target::sh);
    for (std::string shell : {"/bin/sh", "bash"}) {
        for (const std::string& name : names) {
            std::string text = completion_text(w, name, true);
            EXPECT_EQ(refusal(w, name, text, true), refused::no) << name;
            EXPECT_EQ(read_back(shell, text), name) << shell << ": " << name << " as " << text;
        }
    }
    EXPECT_FALSE(test::fs::exists(work / "PWNED"));
    test::fs::remove_all(work);
    // A command word: "=" would make an assignment of it.
    completion_word first = word_before_cursor("x=");
    EXPECT_EQ(completion_text(first, "x=y", true), "x\\=y ");
}

TEST(completion, writes_names_for_cmd_in_double_quotes) {
    completion_word w = word_before_cursor("type ");
    w.target = completion_target::cmd;
    struct {
        std::string name, text;
        bool refused;
    } rows[] = {
        {"plain.txt", "plain.txt ", false},
        {"a b.txt", "\"a b.txt\" ", false},
        {"R&D.txt", "\"R&D.txt\" ", false},
        {"x^y", "\"x^y\" ", false},
        {"100%.txt", "100%.txt ", false},
        {"%PATH%.txt", "%PATH%.txt ", true},  // expanded even inside quotes
        {"sub dir/", "\"sub dir/\"", false},
    };
    for (const auto& row : rows) {
        std::string text = completion_text(w, row.name, true);
        EXPECT_EQ(text, row.text) << row.name;
        EXPECT_EQ(refusal(w, row.name, text, true) != refused::no, row.refused) << row.name;
    }
}

TEST(completion, common_prefixes_and_listed_names) {
    EXPECT_EQ(common_prefix({"zz-first", "zz-second"}), "zz-");
    EXPECT_EQ(common_prefix({"\xc3\xa9t\xc3\xa9", "\xc3\xa8re"}), "");  // never half a character
    EXPECT_EQ(common_prefix({"a\xf5x", "a\xf5y"}), "a\xf5");            // an invalid byte is whole
    EXPECT_EQ(common_prefix({}), "");
    EXPECT_EQ(listed_name("my dir/inner file", false), "inner file");
    EXPECT_EQ(listed_name("my dir/sub/", false), "sub/");
    EXPECT_EQ(listed_name("a\\b", false), "a\\b");
    EXPECT_EQ(listed_name("C:\\t\\plain\\", true), "plain\\");
    EXPECT_EQ(listed_name("C:\\", true), "C:\\");
}

// Windows words, read the same way on any system: paths split at "\\" and "/", a drive alone
// completed as its root, folders ending in the separator the word already has, else in "\\".
TEST(completion, reads_and_writes_windows_paths) {
    using target = completion_target;
    struct {
        std::string before;
        std::size_t start;
        std::string value;
        bool command;
        target reader;
    } words[] = {
        {"dir C:\\t\\pl", 4, "C:\\t\\pl", false, target::builtin},
        {"cd \"My Folder\\su", 3, "My Folder\\su", false, target::builtin},
        {"cd \xd0\x94\xd0\xbe\\\xd0\x9e", 3, "\xd0\x94\xd0\xbe\\\xd0\x9e", false, target::builtin},
        {"type \"a b\\c", 5, "a b\\c", false, target::cmd},
        {"C:\\t\\pro", 0, "C:\\t\\pro", true, target::cmd},
        {"x && notepad C:", 13, "C:", false, target::cmd},
    };
    for (const auto& row : words) {
        completion_word w = word_before_cursor(row.before, true);
        EXPECT_TRUE(w.windows);
        EXPECT_EQ(w.start, row.start) << row.before;
        EXPECT_EQ(w.value, row.value) << row.before;
        EXPECT_EQ(w.command, row.command) << row.before;
        EXPECT_EQ(w.target, row.reader) << row.before;
    }
    EXPECT_FALSE(word_before_cursor("cat a\\b", false).windows);

    struct {
        std::string typed;
        bool windows;
        std::string folder, name;
        char separator;
    } paths[] = {
        {"C:\\t\\pl", true, "C:\\t\\", "pl", '\\'},
        {"a/b\\c", true, "a/b\\", "c", '\\'},
        {"a\\b/c", true, "a\\b/", "c", '/'},  // the separator typed last is kept
        {"pl", true, "", "pl", '\\'},
        {"C:\\", true, "C:\\", "", '\\'},
        {"a\\b", false, "", "a\\b", '/'},  // a name on POSIX
        {"a/b", false, "a/", "b", '/'},
    };
    for (const auto& row : paths) {
        typed_path got = split_typed_path(row.typed, row.windows);
        EXPECT_EQ(got.folder, row.folder) << row.typed;
        EXPECT_EQ(got.name, row.name) << row.typed;
        EXPECT_EQ(got.separator, row.separator) << row.typed;
    }
    EXPECT_TRUE(drive_alone("C:", true));
    EXPECT_TRUE(drive_alone("z:", true));
    EXPECT_FALSE(drive_alone("C:", false));
    EXPECT_FALSE(drive_alone("1:", true));
    EXPECT_FALSE(drive_alone("C:\\", true));
    EXPECT_FALSE(drive_alone("Cd", true));

    // Inserted for cmd.exe: a quoted folder is closed before its last backslash, which a program
    // would otherwise read with the quote as a quote character.
    completion_word cmd = word_before_cursor("type ", true);
    completion_word builtin = word_before_cursor("cd ", true);
    struct {
        const completion_word& word;
        std::string match, text;
    } written[] = {
        {cmd, "C:\\", "C:\\"},
        {cmd, "My Folder\\", "\"My Folder\"\\"},
        {cmd, "My Folder\\sub dir\\", "\"My Folder\\sub dir\"\\"},
        {cmd, "a\\b.txt", "a\\b.txt "},
        {cmd, "R&D/", "\"R&D/\""},
        {cmd, "\xd0\x94\xd0\xbe\\\xe6\x96\x87\\", "\xd0\x94\xd0\xbe\\\xe6\x96\x87\\"},
        {builtin, "My Folder\\", "\"My Folder\\\""},
        {builtin, "C:\\t\\", "C:\\t\\"},
    };
    for (const auto& row : written) {
        std::string text = completion_text(row.word, row.match, true);
        EXPECT_EQ(text, row.text) << row.match;
        EXPECT_EQ(refusal(row.word, row.match, text, true), refused::no) << row.match;
    }
    // An unfinished common start stays open, its separator as typed.
    EXPECT_EQ(completion_text(cmd, "My Fo", false), "\"My Fo");

    std::vector<std::string> pathext = {"", ".com", ".exe", ".bat", ".cmd"};
    for (std::string name : {"mine.EXE", "x.Bat", "tool.cmd", "a.b.com"})
        EXPECT_TRUE(runs_by_extension(name, pathext)) << name;
    for (std::string name :
         {"midimap.dll", "winevulkan.json", "winex11.drv", "README", ".exe", "exe", "x.exe.bak"})
        EXPECT_FALSE(runs_by_extension(name, pathext)) << name;
}

TEST(completion, windows_folders_end_in_the_typed_separator) {
    completion_fixture f;
    lookup_cache cache{patient};
    auto matches = [&](const std::string& before) {
        return completion_matches(f.s, cache, word_before_cursor(before, true));
    };
    EXPECT_EQ(matches("type d"), (std::vector<std::string>{"data dir\\", "docs\\"}));
    EXPECT_EQ(matches("type docs/"), (std::vector<std::string>{"docs/a.txt"}));
    EXPECT_EQ(matches("cd do"), (std::vector<std::string>{"docs\\"}));
    completion got = complete(f.s, cache, "cd da");
    EXPECT_EQ(got.text, "\"data dir/\"");  // this system's own word: "/" as before
}

TEST(completion, lists_names_in_columns_down_then_across) {
    std::vector<std::string> names = {"a", "bb", "ccc", "d", "\xc3\xa9t\xc3\xa9", "f", "g"};
    struct {
        std::size_t width;
        std::vector<std::string> rows;
    } rows[] = {
        {80, {"a    bb   ccc  d    \xc3\xa9t\xc3\xa9  f    g"}},
        {15, {"a    d    g", "bb   \xc3\xa9t\xc3\xa9", "ccc  f"}},
        {3, {"a", "bb", "ccc", "d", "\xc3\xa9t\xc3\xa9", "f", "g"}},  // narrower than a name
    };
    for (const auto& row : rows) EXPECT_EQ(column_rows(names, row.width), row.rows) << row.width;
    EXPECT_TRUE(column_rows({}, 80).empty());
}

}  // namespace
