// At a real terminal: suggestions from history, the colours of the typed line, and what Tab lists.
#include <gtest/gtest.h>

#include "pty.hpp"
#include "support.hpp"

namespace {

const std::string prompt = "PROMPT> ";
const std::string reading(test::editor_reading);
const std::string suggestion_sgr = "\x1b[90m";
// What follows a list below the line: the prompt drawn again on a fresh row.
const std::string after_list = "\r\n\rPROMPT> ";
const std::string right = "\x1b[C", left = "\x1b[D",
                  alt_f =
                      "\x1b"
                      "f";

int count_lines(std::string out, const std::string& line) {
    std::erase(out, '\r');
    int n = 0;
    for (auto at = out.find("\n" + line + "\n"); at != std::string::npos;
         at = out.find("\n" + line + "\n", at + 1))
        ++n;
    return n;
}

// The SGR colour parameter in effect at byte `pos` of what the terminal was sent ("" for the
// default colour), following every ESC [ ... m before it.
std::string colour_at(std::string_view out, std::size_t pos) {
    std::string colour;
    for (std::size_t at = out.find("\x1b["); at < pos; at = out.find("\x1b[", at + 1)) {
        std::size_t end = out.find_first_not_of("0123456789;", at + 2);
        if (end == std::string_view::npos || out[end] != 'm') continue;
        std::string_view params = out.substr(at + 2, end - at - 2);
        for (std::size_t p = 0; p <= params.size();) {
            std::size_t semi = std::min(params.find(';', p), params.size());
            std::string_view one = params.substr(p, semi - p);
            if (one.empty() || one == "0" || one == "39")
                colour.clear();
            else if (one[0] == '3' || one[0] == '9')
                colour = one;
            p = semi + 1;
        }
    }
    return colour;
}

// What the shell drew for `line`, typed afresh until its last word, `word`, shows `colour`: the
// folders behind a colour are listed on threads of their own, and until they answer a word is
// left uncoloured.
std::string drawn_until(test::pty_shell& sh, const std::string& line, const std::string& word,
                        const std::string& colour) {
    std::string out;
    for (int tries = 0; tries < 500; ++tries) {
        // Another line first, so the editor, which draws only what changed, draws it all again.
        sh.send(
            "\x15"
            "q");
        sh.expect("q");
        sh.send("\x15" + line);
        out = sh.expect(word);
        if (colour_at(out, out.rfind(word)) == colour) break;
    }
    return out;
}

// A terminal session with a history of earlier lines, plug-ins, programs and files to complete.
struct decoration_fixture {
    test::installation inst;
    test::fs::path bin = inst.work.parent_path() / "bin";
    test::fs::path state = inst.work.parent_path() / "state";
    decoration_fixture() {
        test::write_program(bin / "zz-tool", "#!/bin/sh\nprintf '%s%s\\n' TOOL RAN\n");
        test::write_program(inst.dir / "cmd/zzplug.sh", "#!/bin/sh\n");
    }
    // A shell whose history holds the same two earlier lines each time.
    test::pty_options options() const {
        test::write_file(
            state / "duet/history",
            "printf '%s%s\\n' SUG GEST\nprintf '%s%s\\n' AL PHA && printf '%s\\n' BETA\n");
        test::pty_options opts;
        opts.echo = true;
        opts.env["TERM"] = "xterm";
        opts.env["PATH"] = bin.string() + ":/usr/bin:/bin";
        opts.env["XDG_STATE_HOME"] = state.string();
        return opts;
    }
};

using step = test::key_step;

// Keys typed in steps at a fresh shell; the whole output comes back.
std::string session(const decoration_fixture& fx, const std::vector<step>& steps) {
    test::pty_shell sh(fx.inst, fx.options());
    std::string out = sh.expect(reading);
    return out + test::type_steps(sh, steps);
}

TEST(prompt_decoration, suggests_the_rest_of_an_earlier_line) {
    decoration_fixture fx;
    struct {
        const char* what;
        std::vector<step> steps;
        std::map<std::string, int> printed;
    } rows[] = {
        {"drawn dim after a prefix, Right takes it",
         {{"printf '%s%s\\n' S", suggestion_sgr + "UG GEST"}, {right + "\r"}},
         {{"SUGGEST", 1}}},
        {"Alt+F takes one word at a time",
         {{"printf '%s%s\\n' A", suggestion_sgr + "L PHA"}, {alt_f + "\r"}},
         {{"AL", 1}, {"ALPHA", 0}, {"BETA", 0}}},
        {"Alt+F twice",
         {{"printf '%s%s\\n' A", suggestion_sgr + "L PHA"}, {alt_f + alt_f + "\r"}},
         {{"ALPHA", 1}, {"BETA", 0}}},
        {"Enter runs what was typed",
         {{"printf '%s%s\\n' S", suggestion_sgr + "UG GEST"}, {"\r"}},
         {{"S", 1}, {"SUGGEST", 0}}},
    };
    for (const auto& row : rows) {
        std::string out = session(fx, row.steps);
        for (const auto& [line, times] : row.printed)
            EXPECT_EQ(count_lines(out, line), times) << row.what << ": " << line << " in " << out;
    }
}

TEST(prompt_decoration, no_suggestion_with_the_cursor_inside_the_line) {
    decoration_fixture fx;
    test::pty_shell sh(fx.inst, fx.options());
    sh.expect(reading);
    sh.send("printf '%s%s\\n' S");
    sh.expect(suggestion_sgr + "UG GEST");
    // Left, then a letter typed there: the rest of the line is drawn again and the suggestion
    // after it cleared.
    sh.send(left + "Q");
    sh.expect("QS");
    std::string after = sh.expect("\x1b[K");
    EXPECT_EQ(after.find(suggestion_sgr), std::string::npos) << after;
    // Right at the end of the line again: the suggestion is back, for the line as it is now.
    sh.send(right + "\r");
    std::string rest = sh.expect(reading);
    EXPECT_EQ(count_lines(rest, "QS"), 1) << rest;
    sh.send("exit\r");
    EXPECT_EQ(sh.finish(rest), 0);
}

TEST(prompt_decoration, colours_command_words_by_what_would_run) {
    decoration_fixture fx;
    test::pty_shell sh(fx.inst, fx.options());
    sh.expect(reading);
    std::string out =
        drawn_until(sh, "echo x && zzplug && zz-tool && zz-nothing", "zz-nothing", "91");
    struct {
        std::string word, colour;
    } rows[] = {
        {"echo", "36"}, {"zzplug", "35"}, {"zz-tool", "32"}, {"zz-nothing", "91"}, {"x", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(colour_at(out, out.rfind(row.word)), row.colour) << row.word << " in " << out;
    sh.send(
        "\x15"
        "exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}

// Tab at the prompt: what each command word lists (on the second Tab), in columns below the line.
TEST(prompt_decoration, tab_lists_what_the_command_word_takes) {
    decoration_fixture fx;
    for (const char* name :
         {"docs/a", "dir two/a", "run.sh", "notes.txt", "song.wav", "song.mp3", "song.ogg"})
        fx.inst.write_work(name, "");
    struct {
        std::string typed;
        std::vector<std::string> listed, not_listed;
    } rows[] = {
        {"cd ", {"dir two/  docs/"}, {"run.sh", "notes.txt"}},
        {"tree ", {"dir two/  docs/"}, {"run.sh"}},
        {"bash ", {"dir two/  docs/     run.sh"}, {"notes.txt", "song"}},
        {"playsound ", {"dir two/  docs/     song.mp3  song.wav"}, {"song.ogg", "run.sh"}},
        {"color ", {"0 black", "8 grey", "f white"}, {}},
        {"cat ", {"notes.txt", "song.ogg"}, {}},
    };
    for (const auto& row : rows) {
        test::pty_shell sh(fx.inst, fx.options());
        sh.expect(reading);
        sh.send(row.typed + "\t\t");
        std::string out = sh.expect(after_list);
        for (const std::string& text : row.listed)
            EXPECT_NE(out.find(text), std::string::npos)
                << row.typed << ": " << text << " in " << out;
        for (const std::string& text : row.not_listed)
            EXPECT_EQ(out.find(text), std::string::npos)
                << row.typed << ": " << text << " in " << out;
        sh.send(
            "\x15"
            "exit\r");
        std::string rest;
        EXPECT_EQ(sh.finish(rest), 0);
    }
}

TEST(prompt_decoration, a_long_list_waits_at_more_and_names_with_quotes_say_why) {
    decoration_fixture fx;
    // Names too long for two to a row: 40 rows on a terminal of 24.
    std::string pad(45, 'n');
    for (int i = 10; i < 50; ++i) fx.inst.write_work("many/" + pad + std::to_string(i), "");
    fx.inst.write_work("quotes/it's mine/x", "");  // `cd` removes quotes: no way to type it
    fx.inst.write_work("quotes/its/x", "");
    test::pty_shell sh(fx.inst, fx.options());
    sh.expect(reading);
    sh.send("cat many/\t\t");
    std::string page = sh.expect("--more--");
    EXPECT_NE(page.find(pad + "32\r\n"), std::string::npos) << page;  // 23 rows: the 23rd
    EXPECT_EQ(page.find(pad + "33"), std::string::npos) << page;
    sh.send("\r");  // one row more, and the question again
    sh.expect(pad + "33\r\n--more--");
    sh.send(" ");  // a screen more: the rest
    std::string rest = sh.expect(after_list);
    EXPECT_NE(rest.find(pad + "49\r\n"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("--more--"), std::string::npos) << rest;
    sh.send(
        "\x15"
        "cd quotes/it\t\t");
    std::string listed = sh.expect(after_list);
    EXPECT_NE(listed.find("it's mine"), std::string::npos) << listed;
    EXPECT_NE(listed.find("cannot be typed"), std::string::npos) << listed;
    sh.send(
        "\x15"
        "exit\r");
    EXPECT_EQ(sh.finish(rest), 0);
}

}  // namespace

TEST(prompt_decoration, no_suggestion_to_change_into_a_folder_that_is_gone) {
    decoration_fixture fx;
    fx.inst.write_work("kept/x", "");
    test::pty_options opts = fx.options();
    test::write_file(fx.state / "duet/history", "cd kept\ncd gone\n");
    test::pty_shell sh(fx.inst, opts);
    sh.expect(reading);
    sh.send("cd ");
    sh.expect(suggestion_sgr + "kept");  // the newer entry names a folder that is not there
    test::fs::create_directory(fx.inst.work / "gone");
    sh.send(
        "\x15"
        "\r");
    sh.expect(reading);
    sh.send("cd ");
    sh.expect(suggestion_sgr + "gone");  // the next prompt sees it back
    sh.send(
        "\x15"
        "exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}

// Tab at a real terminal, then Enter: what the shell runs is the name and nothing else, "~/"
// is the home folder, a command follows `env`, a file gets a blank and a folder a "/".
TEST(prompt_decoration, tab_writes_names_the_shell_reads_back_and_runs_nothing_else) {
    decoration_fixture fx;
    test::fs::path home = fx.inst.work.parent_path() / "home";
    test::write_file(home / "notes.txt", "");
    for (const char* name : {"notes\ntouch PWNED #", "report&&touch${IFS}PWNED&&.txt",
                             "song$(touch${IFS}PWNED).txt", "it's $x.txt", "run.txt", "docs/a"})
        fx.inst.write_work(name, "");
    test::pty_options opts = fx.options();
    opts.env["HOME"] = home.string();
    struct {
        std::string keys, printed;
    } rows[] = {
        {"printf '[%s]\\n' no\t", "[notes]"},  // up to the line break, never past it
        {"printf '[%s]\\n' rep\t", "[report]"},
        {"printf '[%s]\\n' son\t", "[song$(touch${IFS}PWNED).txt]"},
        {"printf '[%s]\\n' it\t", "[it's $x.txt]"},
        {"printf '[%s]\\n' ~/no\t", "[" + home.string() + "/notes.txt]"},
        {"env zz-to\t", "TOOLRAN"},
        {"printf '[%s]\\n' run\tX", "[run.txt]\n[X]"},
        {"printf '[%s]\\n' do\tX", "[docs/X]"},
    };
    test::pty_shell sh(fx.inst, opts);
    sh.expect(reading);
    for (const auto& row : rows) {
        sh.send(row.keys + "\r");
        std::string out = sh.expect(reading);
        EXPECT_NE(out.find(row.printed + "\n"), std::string::npos) << row.keys << " in " << out;
    }
    sh.send("printf '[%s]\\n' notes\t\t");
    EXPECT_NE(sh.expect(after_list).find("control character"), std::string::npos);
    sh.send(
        "\x15"
        "exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
    EXPECT_FALSE(test::fs::exists(fx.inst.work / "PWNED"));
}

// A folder on PATH that hangs when listed, as on a dead network mount: the keys go on, what is
// found elsewhere is coloured, what is not is left plain rather than called missing, Tab and
// Ctrl+C work, and once the folder answers the next prompt knows its programs.
TEST(prompt_decoration, a_hung_folder_on_path_holds_no_key_back) {
#ifdef DUET_SANITIZED
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizer's";
#endif
    if (test::wrapped())
        GTEST_SKIP() << "a preloaded library does not reach the shell in a checker";
    decoration_fixture fx;
    test::fs::path slow = fx.inst.work.parent_path() / "slow";
    test::fs::path release = fx.inst.work.parent_path() / "release";
    test::write_program(slow / "zz-slow", "#!/bin/sh\nprintf '%s%s\\n' SLOW RAN\n");
    test::pty_options opts = fx.options();
    opts.env["PATH"] = slow.string() + ":" + opts.env["PATH"];
    opts.env["LD_PRELOAD"] = DUET_SLOW_FOLDER;
    opts.env["DUET_SLOW_FOLDER"] = slow.string();
    opts.env["DUET_SLOW_RELEASE"] = release.string();
    test::pty_shell sh(fx.inst, opts);
    sh.expect(reading);
    std::string out = drawn_until(sh, "zz-slow && zz-tool", "zz-tool", "32");
    EXPECT_EQ(colour_at(out, out.rfind("zz-tool")), "32") << out;
    EXPECT_EQ(colour_at(out, out.rfind("zz-slow")), "") << out;
    sh.send(
        "\x15"
        "zz-to\t\r");
    sh.expect("TOOLRAN");
    sh.expect(reading);
    sh.send("zz-sl\x03");
    sh.expect(prompt);
    sh.expect(reading);
    // Released, the folder ends its listing; until then the keys go on without it.
    test::write_file(release, "");
    out = drawn_until(sh, "zz-slow", "zz-slow", "32");
    EXPECT_EQ(colour_at(out, out.rfind("zz-slow")), "32") << out;
    sh.send("\r");
    sh.expect("SLOWRAN");
    sh.send("exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}
