// End-to-end: start-up, options, language packs, the start-up script and broken installations.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <functional>

#include "support.hpp"

namespace {

using env = std::map<std::string, std::string>;

// Passed as environment overrides, this selects lang/ru.json, so a start under it also rewrites
// config.json in the test's installation.
const env russian{{"LANG", "ru_RU.UTF-8"}};

// Changes only the first match in its own copy of the text. When nothing matches, the test is
// marked as failed but goes on with the text unchanged, so a pattern that no longer fits the
// shipped files shows up here and not only as a puzzling later mismatch.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Keeps a failure message on one line: "a\nb" is shown as "a|b".
std::string lines_of(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("|") : std::string(1, c);
    return out;
}

TEST(startup, run_modes) {
    test::installation inst;
    struct row {
        std::vector<std::string> args;
        std::string input, out;
    };
    // The word none as the value of -c or -f counts as no command or script: the shell prompts and
    // reads its input instead. In the third row the first prompt is followed by the output of echo
    // a, and a second prompt stands before exit is read. Each prompt starts with a line break of
    // its own.
    const row rows[] = {
        {{"-c", ""}, "", ""},
        {{"-c", "echo a && echo b"}, "", "a\nb\n"},
        {{"-c", "none"}, "echo a\nexit\n", "\nPROMPT> a\n\nPROMPT> "},
        {{"-f", "none"}, "exit\n", "\nPROMPT> "},
        {{"-c", "echo a", "-f", "x.sh"}, "", "Give either -c or -f, not both.\n"},
        {{"-cecho a"}, "", "a\n"},
    };
    for (const row& r : rows) {
        auto res = inst.run(r.args, {}, r.input);
        EXPECT_EQ(res.out, test::title() + r.out) << r.args[0];
        // Giving both -c and -f is reported on standard output and still ends with status 0,
        // unlike the arguments rejected with status 2 further down.
        EXPECT_EQ(res.status, 0);
    }
}

TEST(startup, help_goes_to_standard_output_without_the_title) {
    test::installation inst;
    for (const char* flag : {"-h", "--help"}) {
        // The command is there to be ignored: if help did not end the run, its "no" line would be
        // found by the last check.
        auto res = inst.run({flag, "-c", "echo no"});
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.err, "");
        // These characters open the terminal sequence that sets a window title, so their absence
        // shows that no title was written.
        EXPECT_EQ(res.out.find("\x1b]2;"), std::string::npos);
        EXPECT_NE(res.out.find("Run a .sh script file and exit"), std::string::npos) << res.out;
        EXPECT_NE(res.out.find("Run one command line and exit"), std::string::npos) << res.out;
        EXPECT_NE(res.out.find("--version"), std::string::npos) << res.out;
        EXPECT_EQ(res.out.find("no\n"), std::string::npos);
    }
}

TEST(startup, version_ends_the_shell_before_the_title_and_the_start_up_script) {
    test::installation inst;
    // A script that prints makes a start-up run visible: the exact comparison below would fail on
    // an extra "boot" line.
    inst.write("cmd/bashrc.sh", "echo boot\n");
    // The option wins wherever it stands, also after a -f that names a script.
    const std::vector<std::string> rows[] = {
        {"--version"},
        {"--version", "-c", "echo no"},
        {"-f", "x.sh", "--version"},
    };
    for (const auto& args : rows) {
        auto res = inst.run(args);
        EXPECT_EQ(res.out, "duet " DUET_VERSION "\n") << args[0];
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);
    }
}

TEST(startup, rejected_arguments_end_with_status_two) {
    test::installation inst;
    inst.write("cmd/bashrc.sh", "echo boot\n");
    // In order: unknown options, a stray word, options without their value, a word too many, and
    // each option given twice.
    const std::vector<std::string> rows[] = {
        {"-x"},
        {"--bogus"},
        {"word"},
        {"-c"},
        {"-f"},
        {"-c", "a", "b"},
        {"-c", "a", "-c", "b"},
        {"-f", "a.sh", "-f", "b.sh"},
    };
    for (const auto& args : rows) {
        auto res = inst.run(args);
        EXPECT_EQ(res.status, 2) << args[0];
        EXPECT_EQ(res.out, "") << args[0];  // no title, no start-up script
        auto usage = res.err.find("Usage");
        // This is the end of the first line, the usage. The assertion on it must come before the
        // size check, because npos + 2 wraps round to 1 and nearly any text would pass.
        auto second = res.err.find('\n');
        EXPECT_EQ(usage, 0u) << res.err;
        ASSERT_NE(second, std::string::npos) << res.err;
        // With the line break at index 20 the text must hold at least 23 characters, so two or
        // more follow the usage line; a lone extra line break is not enough.
        EXPECT_GT(res.err.size(), second + 2) << res.err;  // an error line follows the usage
    }
}

TEST(startup, script_runs_after_the_title_and_before_the_mode) {
    test::installation inst;
    struct row {
        std::string script;
        std::vector<std::string> args;
        std::string out;
    };
    // Blank lines and a carriage return at a line's end leave no trace, and exit in the script
    // ends the shell before -c gets its turn. A goto to a label above it does not loop for ever. A
    // vertical tab and U+2028 (the bytes E2 80 A8) end a line just as \n does. The literals are
    // split after their hex escapes because the e of echo is itself a hex digit and would be read
    // as part of the escape.
    const row rows[] = {
        {"\n \n\t echo boot\r\necho two", {"-c", "echo run"}, "boot\ntwo\nrun\n"},
        {"echo boot", {"-c", "echo a", "-f", "x.sh"}, "boot\nGive either -c or -f, not both.\n"},
        {" \n\t\n", {"-c", "echo run"}, "run\n"},
        {"exit\necho no", {"-c", "echo no"}, ""},
        {"echo a && exit && echo no\necho no", {"-c", "echo no"}, "a\n"},
        {"\xEF\xBB\xBF"
         "echo bom",
         {"-c", "echo run"},
         "run\n"},  // the mark makes an unknown word
        {":label\ngoto label\necho once", {"-c", "echo run"}, "once\nrun\n"},
        {"echo a\x0B"
         "echo b\xE2\x80\xA8"
         "echo c",
         {"-c", ""},
         "a\nb\nc\n"},
    };
    for (const row& r : rows) {
        inst.write("cmd/bashrc.sh", r.script);
        auto res = inst.run(r.args);
        EXPECT_EQ(res.out, test::title() + r.out) << lines_of(r.script);
        EXPECT_EQ(res.status, 0);
    }
}

TEST(startup, language_pack_is_copied_over_config_json) {
    test::installation inst;
    std::string pack = inst.read("lang/ru.json");
    // The title is changed first so that config.json differs from the pack; the comparison after
    // the run then proves that a user's edit is overwritten.
    inst.write("config.json", replaced(inst.read("config.json"), "\"duet\"", "\"edited\""));
    auto res = inst.run({"-c", ""}, russian);
    EXPECT_EQ(inst.read("config.json"), pack);
    EXPECT_EQ(res.status, 0);

    // Line breaks are the platform's, whatever the pack holds.
    std::string lf = replaced(pack, "\"duet\"", "\"crlf\"");
    std::string crlf;
    // Turns each \n into \r\n. The copy in config.json is then compared with the \n text, so the
    // shell has to convert while copying, and the title shows that the same start already used the
    // new pack.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    inst.write("lang/ru.json", crlf);
    res = inst.run({"-c", ""}, russian);
    EXPECT_EQ(inst.read("config.json"), lf);
    EXPECT_EQ(res.out, test::title("crlf"));

    // The first set of LC_ALL, LC_CTYPE and LANG chooses; the others do not count.
    inst.write("config.json", replaced(lf, "\"crlf\"", "\"mine\""));
    // An empty LC_ALL counts as not set, so LC_CTYPE decides. It names a language without a pack,
    // and config.json keeps "mine" although LANG would have chosen the Russian pack.
    res = inst.run({"-c", ""},
                   {{"LC_ALL", ""}, {"LC_CTYPE", "de_DE.UTF-8"}, {"LANG", "ru_RU.UTF-8"}});
    EXPECT_EQ(res.out, test::title("mine"));
    // Here LC_ALL is set and beats LANG, so the pack with the title "crlf" replaces "mine".
    res = inst.run({"-c", ""}, {{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "C"}});
    EXPECT_EQ(res.out, test::title("crlf"));
}

TEST(startup, without_a_pack_config_json_stays_as_it_is) {
    for (const char* lang : {"C", "POSIX", "C.UTF-8", "de_DE.UTF-8", ""}) {
        // A fresh installation for each locale keeps a wrongly copied pack from one round out of
        // the next.
        test::installation inst;
        std::string mine = replaced(inst.read("config.json"), "\"duet\"", "\"mine\"");
        inst.write("config.json", mine);
        auto res = inst.run({"-c", ""}, {{"LANG", lang}});
        EXPECT_EQ(res.out, test::title("mine")) << lang;
        EXPECT_EQ(inst.read("config.json"), mine) << lang;
    }
}

TEST(startup, a_shared_installation_gives_a_locale_without_a_language_the_english_pack) {
    test::installation inst;
    // The presence of this file is what differs from the test above: there the same locales leave
    // config.json in charge, here they lead to the English pack.
    inst.write("shared", "shared by every user\n");
    // Another user's start under a pack's locale left its pack in config.json.
    inst.write("lang/ru.json", replaced(inst.read("lang/ru.json"), "\"duet\"", "\"russian\""));
    // Each pack gets its own title, so the title printed at start tells which file the texts came
    // from.
    inst.write("lang/en.json", replaced(inst.read("lang/en.json"), "\"duet\"", "\"english\""));
    EXPECT_EQ(inst.run({"-c", ""}, russian).out, test::title("russian"));
    // Taken after the Russian start, so it holds that pack; the loop checks that the English
    // starts leave it untouched.
    const std::string left = inst.read("config.json");
    for (const char* lang : {"C", "POSIX", "C.UTF-8", ""}) {
        auto res = inst.run({"-c", ""}, {{"LANG", lang}});
        EXPECT_EQ(res.out, test::title("english")) << lang;
        EXPECT_EQ(inst.read("config.json"), left) << lang;  // read, not copied
    }
    // A language without a pack keeps today's rule: config.json as it is.
    EXPECT_EQ(inst.run({"-c", ""}, {{"LANG", "de_DE.UTF-8"}}).out, test::title("russian"));
    // Without an English pack config.json serves.
    test::fs::remove(inst.dir / "lang/en.json");
    EXPECT_EQ(inst.run({"-c", ""}).out, test::title("russian"));
}

TEST(startup, pack_without_config_json_creates_it) {
    test::installation inst;
    // Without a pack a missing config.json ends the shell with status 1, as the table of broken
    // installations shows; a pack found for the locale stands in for it.
    test::fs::remove(inst.dir / "config.json");
    auto res = inst.run({"-c", "echo a"}, russian);
    EXPECT_EQ(res.out, test::title() + "a\n");
    EXPECT_EQ(inst.read("config.json"), inst.read("lang/ru.json"));
}

TEST(startup, unwritable_config_json_goes_on_with_the_pack) {
    test::installation inst;
    inst.write("lang/ru.json", replaced(inst.read("lang/ru.json"), "\"duet\"", "\"pack\""));
    // A folder in its place cannot be replaced, even by root.
    test::fs::remove(inst.dir / "config.json");
    test::fs::create_directory(inst.dir / "config.json");
    auto res = inst.run({"-c", "echo a"}, russian);
    EXPECT_EQ(res.out, test::title("pack") + "a\n");
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.status, 0);
    EXPECT_TRUE(test::fs::is_directory(inst.dir / "config.json"));
    int entries = 0;
    // The iterator does not go down into cmd or lang, and config.json is a folder by now, so just
    // the regular files at the top level are counted. A temporary file left by the failed
    // replacement would make it 2.
    for (const auto& e : test::fs::directory_iterator(inst.dir)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);  // only duet: no temporary file left behind
}

TEST(startup, help_under_a_pack_shows_its_texts) {
    test::installation inst;
    std::string pack = inst.read("lang/ru.json");
    // The pattern ends with the quote that opens the value, so the marker becomes the start of the
    // help text and the JSON stays valid. It depends on the pack having one blank after the colon.
    pack = replaced(pack, "\"file\": \"", "\"file\": \"FILE-HELP ");
    pack = replaced(pack, "\"command\": \"", "\"command\": \"LINE-HELP ");
    inst.write("lang/ru.json", pack);
    auto res = inst.run({"-h"}, russian);
    EXPECT_EQ(res.status, 0);
    EXPECT_NE(res.out.find("FILE-HELP "), std::string::npos) << res.out;
    EXPECT_NE(res.out.find("LINE-HELP "), std::string::npos) << res.out;
    // Asking for help is enough to have the pack copied; the copy is not tied to running a
    // command.
    EXPECT_EQ(inst.read("config.json"), pack);
}

TEST(startup, user_name_logo_and_system_in_the_prompt) {
    struct utsname u;
    // An assertion, since the fields of u are read right below and hold nothing usable if the call
    // fails.
    ASSERT_EQ(uname(&u), 0);
    std::string os = std::string(u.sysname) + u.release;
    struct row {
        std::string sub_name;
        env vars;
        std::string user;
    };
    // A name in cmd/sub.name goes before the environment and is kept as it stands, even a single
    // blank or a trailing line break; only \r\n becomes \n. An empty file leaves the choice to the
    // environment, where LOGNAME must be emptied before USER, LNAME or USERNAME counts.
    const row rows[] = {
        {"", {}, "tester"},
        {"bob\n", {}, "bob\n"},
        {"bob\r\n", {}, "bob\n"},
        {" ", {}, " "},
        {"", {{"LOGNAME", ""}, {"USER", "usr"}}, "usr"},
        {"", {{"LOGNAME", ""}, {"LNAME", "ln"}}, "ln"},
        {"", {{"LOGNAME", ""}, {"USERNAME", "un"}}, "un"},
    };
    for (const row& r : rows) {
        test::installation inst;
        inst.write("cmd/sub.name", r.sub_name);
        inst.write("cmd/os.json", "{\"linux\": \"L\", \"mac\": \"M\", \"win\": \"W\"}");
        // The brackets and the bar mark where each value begins and ends, so a blank or a line
        // break in the user name cannot go unnoticed.
        inst.write("cmd/zsh.rc", "[$user$|$path$]");
        auto res = inst.run({}, r.vars, "exit\n");
        std::string expected_logo = std::string(u.sysname) == "Darwin" ? "M" : "L";
        // $user$ stands for name, logo and system joined without a gap. With "bob\n" on Linux the
        // prompt reads [bob, then on the next line LLinux, the release, the bar and the working
        // folder.
        EXPECT_EQ(res.out, test::title() + "\n[" + r.user + expected_logo + os + "|" +
                               inst.work.string() + "]")
            << lines_of(r.sub_name);
    }
}

TEST(startup, broken_installation_gives_one_line_and_status_one) {
    auto config_with = [](const std::string& from, const std::string& to) {
        // The strings are captured by value because the returned function runs later, in the loop
        // over the rows, when the parameters of this lambda are gone.
        return [from, to](test::installation& inst) {
            inst.write("config.json", replaced(inst.read("config.json"), from, to));
        };
    };
    auto remove = [](const std::string& file) {
        return [file](test::installation& inst) { test::fs::remove(inst.dir / file); };
    };
    auto folder = [](const std::string& file) {
        return [file](test::installation& inst) {
            // The file has to go first: a folder cannot be created under a name that a file still
            // holds.
            test::fs::remove(inst.dir / file);
            test::fs::create_directory(inst.dir / file);
        };
    };
    auto write = [](const std::string& file, const std::string& text) {
        return [file, text](test::installation& inst) { inst.write(file, text); };
    };
    struct row {
        std::function<void(test::installation&)> damage;
        std::string file, fault;
    };
    // Lines and columns count from 1. In {"title": 1e400} the number starts at column 11, after
    // the brace, the seven characters of the quoted key, the colon and a blank. Of the 100,000
    // brackets the first 1,000 are allowed, so the one at column 1001 is named. A key inside an
    // object is given with its path, as in help.command.
    const row rows[] = {
        {remove("config.json"), "config.json", "No such file or directory"},
        {folder("config.json"), "config.json", "Is a directory"},
        {remove("cmd/os.json"), "cmd/os.json", "No such file or directory"},
        {remove("cmd/sub.name"), "cmd/sub.name", "No such file or directory"},
        {folder("cmd/sub.name"), "cmd/sub.name", "Is a directory"},
        {remove("cmd/bashrc.sh"), "cmd/bashrc.sh", "No such file or directory"},
        {remove("cmd/zsh.rc"), "cmd/zsh.rc", "No such file or directory"},
        {write("config.json", "{\n  \"title\": \"t\",\n  x\n}"), "config.json",
         "invalid JSON at line 3, column 3: Missing a name for object member."},
        {write("config.json", ""), "config.json",
         "invalid JSON at line 1, column 1: The document is empty."},
        {write("config.json", "{\"title\": 1e400}"), "config.json",
         "invalid JSON at line 1, column 11: Number too big to be stored in double."},
        {write("config.json", std::string(100000, '[')), "config.json",
         "nested deeper than 1000 levels at line 1, column 1001"},
        // A byte that is no UTF-8 is named where it stands; an escape of half a surrogate pair, by
        // the string that holds it.
        {write("config.json", "{\"a\": 1,\n \"b\": \"x\xFF\"}"), "config.json",
         "invalid JSON at line 2, column 9: Invalid encoding in string."},
        {write("cmd/os.json", "{\"linux\": \"\\udc00\"}"), "cmd/os.json",
         "invalid JSON at line 1, column 12: Invalid encoding in string."},
        {write("cmd/os.json", "{\"linux\": \"\\ud800\"}"), "cmd/os.json",
         "invalid JSON at line 1, column 12: The surrogate pair in string is invalid."},
        {write("config.json", "\xEF\xBB\xBF{}"), "config.json",
         "invalid JSON at line 1, column 1: a byte-order mark stands before the value"},
        {write("config.json", "[1]"), "config.json", "is not a JSON object"},
        {write("cmd/os.json", "\"linux\""), "cmd/os.json", "is not a JSON object"},
        {config_with("\"title\"", "\"Title\""), "config.json", "missing key \"title\""},
        {config_with("\"duet\"", "[]"), "config.json", "key \"title\" is not a string"},
        {config_with("\"help\"", "\"hlp\""), "config.json", "missing key \"help\""},
        {config_with("\"command\": \"Run one command line and exit\"", "\"command\": null"),
         "config.json", "key \"help.command\" is not a string"},
        {config_with("\"execution\": \"python3\"", "\"execution\": 3"), "config.json",
         "key \"execution\" is not a string"},
        {config_with("\"extensions_file\"", "\"extension\""), "config.json",
         "missing key \"extensions_file\""},
        {config_with("\"python_error\"", "\"python\""), "config.json",
         "missing key \"message.python_error\""},
        {config_with("\"color20\": \"Three or more characters print error.\"",
                     "\"color20\": false"),
         "config.json", "key \"message.color20\" is not a string"},
        {config_with("\"more\": \"--more--\"", "\"more\": 1"), "config.json",
         "key \"message.more\" is not a string"},
        {write("cmd/os.json", "{\"win\": \"w\", \"mac\": \"m\"}"), "cmd/os.json",
         "missing key \"linux\""},
        {write("cmd/os.json", "{\"linux\": 1}"), "cmd/os.json", "key \"linux\" is not a string"},
    };
    for (const row& r : rows) {
        // The damage is permanent, so each row starts from an intact installation.
        test::installation inst;
        r.damage(inst);
        // No Russian locale is set here: the copied pack would replace config.json and undo the
        // damage to it.
        auto res = inst.run({"-c", "echo no"});
        std::string line = "duet: " + (inst.dir / r.file).string() + ": " + r.fault + "\n";
        // The whole of standard error is compared, so a second message or a missing line break
        // fails as well.
        EXPECT_EQ(res.err, line);
        EXPECT_EQ(res.status, 1) << line;
        EXPECT_EQ(res.out.find("no\n"), std::string::npos) << line;
    }
}

TEST(startup, json_nested_a_thousand_levels_deep_is_read) {
    test::installation inst;
    // The object itself and 999 arrays in it: the deepest nesting read.
    inst.write("cmd/os.json",
               "{\"x\": " + std::string(999, '[') + std::string(999, ']') + ", \"linux\": \"L\"}");
    auto res = inst.c("echo ok");
    EXPECT_EQ(res.out, test::title() + "ok\n");
    EXPECT_EQ(res.err, "");
    // The object is level 1, so the thousandth array opens level 1001. Six characters stand before
    // the first bracket, which puts that array at column 1006. The missing "linux" key goes
    // unmentioned, since the nesting stops the reading first.
    inst.write("cmd/os.json", "{\"x\": " + std::string(1000, '[') + std::string(1000, ']') + "}");
    res = inst.c("echo ok");
    EXPECT_EQ(res.err, "duet: " + (inst.dir / "cmd/os.json").string() +
                           ": nested deeper than 1000 levels at line 1, column 1006\n");
    EXPECT_EQ(res.status, 1);
}

// The line editor's texts are optional: a pack from before them still starts.
TEST(startup, a_pack_without_the_editors_texts_still_starts) {
    test::installation inst;
    std::string text = inst.read("config.json");
    // The quotes are part of each key, so "search" cannot match inside "failed_search" and the
    // order does not matter. Inserting at index 1, just past the opening quote, turns "search"
    // into "old_search", which leaves valid JSON without the expected key.
    for (const char* key : {"\"search\"", "\"more\"", "\"failed_search\"", "\"quote_note\"",
                            "\"control_note\"", "\"split_note\"", "\"unreadable_note\""})
        text = replaced(text, key, std::string(key).insert(1, "old_"));
    inst.write("config.json", text);
    auto res = inst.c("echo ok");
    EXPECT_EQ(res.out, test::title() + "ok\n");
    EXPECT_EQ(res.status, 0);
}

TEST(startup, an_os_json_with_only_the_running_systems_key_is_enough) {
    test::installation inst;
    inst.write("cmd/os.json", "{\"linux\": \"L\", \"logo\": 5}");
    // The first brace opens the outermost object, so the added keys land at the top level. Their
    // values are not strings, and neither they nor the number under "logo" in os.json may stop the
    // start: only keys the shell needs are checked for their type.
    inst.write("config.json",
               replaced(inst.read("config.json"), "{", "{\"logo\": 1, \"username\": [],"));
    auto res = inst.c("echo ok");
    EXPECT_EQ(res.out, test::title() + "ok\n");
    EXPECT_EQ(res.status, 0);
}

}  // namespace
