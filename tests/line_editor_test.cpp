// Line editing at the prompt: keys, history and completion through a terminal, and prompt
// marking on its own.
#include "editor/line_editor.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "prompt/completion.hpp"
#include "pty.hpp"
#include "support.hpp"

namespace {

// Types keys at a shell on a terminal and judges the editing by what the edited lines print when
// they run. Tables give the keys in steps, session or fresh_session plays them and returns the
// whole output, and expect_printed counts lines in it. The commands join two words with printf, so
// UP RUN prints UPRUN and the echo of the typing is not mistaken for the result. Where no printed
// line can tell, the tests look for escape sequences or messages instead.
const std::string prompt = "PROMPT> ";
const std::string reading(test::editor_reading);

// What the shell printed, with the terminal's carriage returns taken out.
std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// A newline is needed on both sides, so the prompt line with the typed command does not count, nor
// would a first line with no newline before it.
int count_lines(const std::string& out, const std::string& line) {
    int n = 0;
    // Goes on one character after a hit, so neighbours may share a newline: two equal lines in a
    // row count as two.
    for (auto at = out.find("\n" + line + "\n"); at != std::string::npos;
         at = out.find("\n" + line + "\n", at + 1))
        ++n;
    return n;
}

// Each line printed as often as `printed` says.
void expect_printed(const std::string& out, const std::map<std::string, int>& printed,
                    const char* what) {
    for (const auto& [line, times] : printed)
        EXPECT_EQ(count_lines(out, line), times) << what << ": " << line << " in " << out;
}

void make_executable(const test::fs::path& path, const std::string& text) {
    test::write_file(path, text);
    chmod(path.c_str(), 0755);
}

// An installation with plug-ins and programs to complete, and files in the working folder.
struct editing_fixture {
    test::installation inst;
    // Uses inst, so it must stay declared after it: members are initialised in that order.
    test::fs::path bin = inst.work.parent_path() / "bin";
    editing_fixture() {
        make_executable(bin / "zz-first", "#!/bin/sh\nprintf '%s%s\\n' FIRST RAN\n");
        make_executable(bin / "zz-second", "#!/bin/sh\nprintf '%s%s\\n' SECOND RAN\n");
        make_executable(inst.dir / "cmd/zzplug.sh", "#!/bin/sh\nprintf '%s%s\\n' PLUG RAN\n");
        inst.write("cmd/zzpython/index.py", "print('PY' + 'RAN')\n");
        inst.write_work("my dir/inner file", "inside\n");
    }
    // The TERM and PATH set here win over any in env. The PATH is fixed so that the programs Tab
    // can find do not depend on the user's own.
    test::pty_options options(std::map<std::string, std::string> env = {}) const {
        test::pty_options opts;
        opts.echo = true;
        opts.env = std::move(env);
        opts.env["TERM"] = "xterm";
        opts.env["PATH"] = bin.string() + ":/usr/bin:/bin";
        return opts;
    }
};

using step = test::key_step;

// Keys typed in steps at a fresh shell; the whole session's output comes back.
std::string session(const editing_fixture& fx, const std::vector<step>& steps) {
    test::pty_shell sh(fx.inst, fx.options());
    std::string out = sh.expect(prompt);
    return without_cr(out + test::type_steps(sh, steps));
}

TEST(line_editor, keys_history_and_completion_at_the_terminal) {
    struct {
        const char* what;
        // "LE FT" with three Lefts puts X before the blank, so LEX FT prints LEXFT. In "AB CD"
        // Ctrl+W cuts CD, EF is typed and Ctrl+Y brings CD back; with three words printf uses its
        // format twice, which leaves ABEF on a line of its own. That literal is split after \x17
        // because E and F would be read as hex digits.
        std::vector<step> steps;
        // The st1 of the first row: the level is 1 in a new shell, and completing a word must not
        // change it.
        std::map<std::string, int> printed;  // lines and how often each must be printed
    } rows[] = {
        {"Tab completes a built-in word", {{"ech\tst%ERRORLEVEL%\r"}}, {{"st1", 1}}},
        {"Tab completes a path with blanks inside quotes, folder by folder",
         {{"cat my\t\t\r"}},
         {{"inside", 1}}},
        {"Tab completes plug-ins and programs on PATH",
         {{"zzpl\t\r"}, {"zzpy\t\r"}, {"zz-f\t\r"}},
         {{"PLUGRAN", 1}, {"PYRAN", 1}, {"FIRSTRAN", 1}}},
        {"several matches: the common prefix, then the list on a second Tab",
         {{"zz-\t\t", "zz-first   zz-second"}, {"s\t\r"}},
         {{"SECONDRAN", 1}, {"FIRSTRAN", 0}}},
        {"Up then Enter runs the previous line again",
         {{"printf '%s%s\\n' UP RUN\r"}, {"\x1b[A\r"}},
         {{"UPRUN", 2}}},
        {"Up on a typed start finds the last line beginning with it",
         {{"printf '%s%s\\n' AA BB\r"},
          {"printf '%s%s\\n' CC DD\r"},
          {"printf '%s%s\\n' A\x1b[A\r"}},
         {{"AABB", 2}, {"CCDD", 1}}},
        {"Up twice and Down once",
         {{"printf '%s%s\\n' ON E\r"}, {"printf '%s%s\\n' TW O\r"}, {"\x1b[A\x1b[A\x1b[B\r"}},
         {{"ONE", 1}, {"TWO", 2}}},
        {"Left arrow edits in the middle of a line",
         {{"printf '%s%s\\n' LE FT\x1b[D\x1b[D\x1b[DX\r"}},
         {{"LEXFT", 1}, {"LEFT", 0}}},
        {"Home, End and Delete, as two kinds of terminal send them",
         {{"rintf '%s%s\\n' HO MEz\x1b[Hp\x1b[F\x1b[D\x1b[3~\r"},
          {"rintf '%s%s\\n' EN DSz\x1b[1~p\x1b[4~\x1b[D\x1b[3~\r"}},
         {{"HOME", 1}, {"ENDS", 1}}},
        {"word motions, kills and the yank",
         {{"printf '%s%s\\n' WO RD\x1b[1;5DX\r"},
          {"printf '%s%s\\n' AB CD\x17"
           "EF \x19\r"},
          {"junk\x15printf '%s%s\\n' KI LL\r"}},
         {{"WOXRD", 1}, {"ABEF", 1}, {"KILL", 1}}},
        {"Ctrl+R finds an earlier line",
         {{"printf '%s%s\\n' RE VERSE\r"}, {"printf '%s%s\\n' OT HER\r"}, {"\x12RE V\r"}},
         {{"REVERSE", 2}, {"OTHER", 1}}},
        {"Ctrl+D inside a line deletes the character under the cursor",
         {{"printf '%s%s\\n' DE XL\x1b[D\x1b[D\x04\r"}},
         {{"DEL", 1}}},
    };
    editing_fixture fx;
    for (const auto& row : rows) {
        std::string out = session(fx, row.steps);
        expect_printed(out, row.printed, row.what);
    }
}

TEST(line_editor, ctrl_c_and_ctrl_d_on_an_empty_line_are_counted) {
    editing_fixture fx;
    std::string secret = test::message(fx.inst, "secret");
    std::vector<step> steps{
        {"printf '%s%s\\n' DE XL\x1b[D\x1b[D\x04\r"},  // not counted
        {"printf '%s%s\\n' NO PE", "NO PE"},
        {"\x03"},  // 1: the half-typed line runs nothing
    };
    // The Ctrl+C on the half-typed line is number 1 and these 85 bring the count to 86, so the
    // secret is due only at the Ctrl+D after MARK.
    for (int n = 2; n <= 86; ++n) steps.push_back({n % 2 ? "\x03" : "\x04"});
    steps.push_back({"printf '%s%s\\n' MA RK\r"});
    steps.push_back({"\x04"});  // 87
    std::string out = session(fx, steps);
    EXPECT_EQ(count_lines(out, "NOPE"), 0);
    EXPECT_EQ(count_lines(out, "DEL"), 1);
    std::size_t mark = out.find("\nMARK\n");
    ASSERT_NE(mark, std::string::npos) << out;
    // The first place in the whole output: had the Ctrl+D inside the line been counted too, the
    // 87th would fall before the mark.
    std::size_t said = out.find(secret);  // the 87th: after the mark, and only once
    EXPECT_TRUE(said != std::string::npos && said > mark) << out;
    EXPECT_EQ(out.find(secret, said + 1), std::string::npos) << out;
}

TEST(line_editor, edits_only_at_a_terminal_that_echoes_with_the_prompt_on_it) {
    editing_fixture fx;
    // Turns on bracketed paste at the terminal; finding it in the output is taken as the sign that
    // the line editor is at work.
    const std::string paste_on = "\x1b[?2004h";
    struct {
        bool echo;
        std::string stderr_file;
        bool edits;
    } terminals[] = {
        {true, "", true},
        {false, "", false},                              // echo off: typing stays unseen
        {true, (fx.inst.work / "err").string(), false},  // the prompt goes to a file
    };
    for (const auto& t : terminals) {
        test::pty_options opts = fx.options();
        opts.echo = t.echo;
        opts.stderr_file = t.stderr_file;
        test::pty_shell sh(fx.inst, opts);
        // Sent without waiting for the prompt, which in the third row does not reach the terminal.
        sh.send("echo hi\r");
        std::string out = sh.expect("hi\n");
        sh.send("exit\r");
        std::string rest;
        EXPECT_EQ(sh.finish(rest), 0);
        EXPECT_EQ((out + rest).find(paste_on) != std::string::npos, t.edits)
            << "echo " << t.echo << ", stderr " << t.stderr_file;
    }
}

}  // namespace

namespace {

// Steps typed at a shell of its own (a fresh history) with `env` added.
std::string fresh_session(const std::vector<step>& steps,
                          const std::map<std::string, std::string>& env = {},
                          editing_fixture* given = nullptr) {
    editing_fixture own;
    // With no fixture given, the session has an installation to itself, so nothing an earlier row
    // left behind can show up. A caller passes its own when it has put files there first.
    editing_fixture& fx = given ? *given : own;
    test::pty_shell sh(fx.inst, fx.options(env));
    std::string out = sh.expect(prompt);
    return without_cr(out + test::type_steps(sh, steps));
}

TEST(line_editor, undo_and_redo_take_back_whole_steps) {
    struct {
        const char* what;
        // "UN DO" after Ctrl+W is "UN ", then XX is typed: the first undo takes XX and the second
        // brings DO back. A move ends a run: after Left, ZZ goes in before E and one undo leaves
        // ON E. Backspaces among typed letters belong to their run, so a single undo after TY PO
        // and its corrections empties the line, and the FI NE command is typed on nothing.
        std::vector<step> steps;
        // For redo, Alt+/ repeats the cut of DO and NE makes it RENE; once X has been typed there
        // is nothing left to redo, so ABCDX stays.
        std::map<std::string, int> printed;
    } rows[] = {
        {"a cut and the run of letters after it are one step each",
         {{"printf '%s%s\\n' UN DO\x17XX\x1f\x1f\r"}},
         {{"UNDO", 1}, {"UNXX", 0}}},
        {"letters typed after a move are a run of their own",
         {{"printf '%s%s\\n' ON E\x1b[DZZ\x1f\r"}},
         {{"ONE", 1}}},
        {"undo past the start stays at the empty line",
         {{"junk\x1f\x1f\x1fprintf '%s%s\\n' PA ST\r"}},
         {{"PAST", 1}}},
        {"redo puts the undone step back",
         {{"printf '%s%s\\n' RE DO\x17\x1f\x1b/NE\r"}},
         {{"RENE", 1}, {"REDO", 0}}},
        {"a new edit after undo drops the redo",
         {{"printf '%s%s\\n' AB CD\x17\x1fX\x1b/\r"}},
         {{"ABCDX", 1}}},
        {"a paste is one step",
         {{"printf '%s%s\\n' PA ST\x1b[200~JUNK\x1b[201~\x1f"
           "E\r"}},
         {{"PASTE", 1}}},
        {"a completion is one step", {{"ech\t\x1fo TAB\r"}}, {{"TAB", 1}}},
        {"Backspaces after a move are one step; among typed letters, part of their run",
         {{"printf '%s%s\\n' BA CKXYZ\x1b[D\x1b[C\x7f\x7f\x7f\x1f\r"},
          {"printf '%s%s\\n' TY PO\x7fOS\x7f\x7f\x7f\x7fOS\x1fprintf '%s%s\\n' FI NE\r"}},
         {{"BACKXYZ", 1}, {"TYPOS", 0}, {"FINE", 1}}},
        {"a transpose is one step", {{"printf '%s%s\\n' TR AN\x14\x1f\r"}}, {{"TRAN", 1}}},
        {"a history pick is one step, and a new line has no steps to undo",
         {{"printf '%s%s\\n' HI ST\r"}, {"\x1f\x1b[A\x1f\x1fprintf '%s%s\\n' NE W\r"}},
         {{"HIST", 1}, {"NEW", 1}}},
    };
    for (const auto& row : rows) {
        std::string out = fresh_session(row.steps);
        expect_printed(out, row.printed, row.what);
    }
}

TEST(line_editor, alt_dot_brings_back_the_last_word_of_earlier_lines) {
    struct {
        const char* what;
        // In the second row the first Alt+. puts in SECOND and the next replaces it by FIRST, from
        // one line further back. The quotes of 'TW O' have to come along, or printf would get
        // three words and print XTW and O on separate lines.
        std::vector<step> steps;
        std::map<std::string, int> printed;
    } rows[] = {
        {"the last word, quotes and all",
         {{"printf '%s%s\\n' ON 'TW O'\r"}, {"printf '%s%s\\n' X \x1b.\r"}},
         {{"ONTW O", 1}, {"XTW O", 1}}},
        {"again at once: the word of the line before, in its place",
         {{"printf '%s%s\\n' A FIRST\r"},
          {"printf '%s%s\\n' B SECOND\r"},
          {"printf '%s%s\\n' C \x1b.\x1b.\r"}},
         {{"CFIRST", 1}, {"CSECOND", 0}}},
        {"a \"&&\" at the end is no word",
         {{"printf '%s%s\\n' D LAST &&\r"}, {"printf '%s%s\\n' E \x1b.\r"}},
         {{"ELAST", 1}}},
        {"on an empty history it does nothing",
         {{"\x1b.printf '%s%s\\n' EM PTY\r"}},
         {{"EMPTY", 1}}},
    };
    for (const auto& row : rows) {
        std::string out = fresh_session(row.steps);
        expect_printed(out, row.printed, row.what);
    }
}

TEST(line_editor, tab_walks_the_listed_matches) {
    // Reverse video on and off around a name is how the list shows the current choice.
    const std::string first = "\x1b[7mzz-first\x1b[27m", second = "\x1b[7mzz-second\x1b[27m";
    struct {
        const char* what;
        // The first two Tabs only list, so the walk starts with the third. Over two names, three
        // more Tabs go first, second, first, and Shift+Tab then steps back past the start to the
        // second. After Ctrl+G or one undo the line is "zz-" again, so f and Tab complete
        // zz-first.
        std::vector<step> steps;
        std::map<std::string, int> printed;
    } rows[] = {
        {"the third Tab takes the first, the next the second, marked in the list",
         {{"zz-\t\t", "zz-first   zz-second"}, {"\t", first}, {"\t", second}, {"\r"}},
         {{"SECONDRAN", 1}, {"FIRSTRAN", 0}}},
        {"round the end, and Shift+Tab back",
         {{"zz-\t\t", "zz-second"}, {"\t\t\t", first}, {"\x1b[Z", second}, {"\r"}},
         {{"SECONDRAN", 1}, {"FIRSTRAN", 0}}},
        {"Ctrl+G puts back what was typed",
         {{"zz-\t\t", "zz-second"},
          {"\t", first},
          {"\x07"
           "f\t\r"}},
         {{"FIRSTRAN", 1}, {"SECONDRAN", 0}}},
        {"the whole walk is one step of undo",
         {{"zz-\t\t", "zz-second"},
          {"\t\t", second},
          {"\x1f"
           "f\t\r"}},
         {{"FIRSTRAN", 1}, {"SECONDRAN", 0}}},
        {"typing keeps the choice",
         {{"zz-\t\t", "zz-second"}, {"\t\t", second}, {"| cat\r"}},
         {{"SECONDRAN", 1}, {"FIRSTRAN", 0}}},
    };
    editing_fixture fx;
    for (const auto& row : rows) {
        std::string out = session(fx, row.steps);
        expect_printed(out, row.printed, row.what);
    }
}

TEST(line_editor, a_walk_passes_over_names_it_cannot_insert) {
    editing_fixture fx;
    fx.inst.write_work("ab\ncd", "");
    fx.inst.write_work("abc", "ABC-CONTENT\n");
    // Two Tabs list the names and three more go round, past both of them; the line must still end
    // on abc, as a name with a newline does not fit in it.
    std::string out = fresh_session({{"cat a\t\t", "abc"}, {"\t\t\t\r"}}, {}, &fx);
    EXPECT_EQ(count_lines(out, "ABC-CONTENT"), 1) << out;
}

TEST(line_editor, a_walk_through_a_list_taller_than_the_window_shows_the_choice) {
    editing_fixture fx;
    std::string more = test::message(fx.inst, "more");
    // 60 names, two to a row: 30 rows on a 24-row window.
    for (int n = 0; n < 60; ++n) {
        char name[64];
        // The padded number keeps the order by text the same as by value, so the last name is 59.
        // The content below has the number without padding.
        std::snprintf(name, sizeof name, "listed-file-%02d-with-a-long-name", n);
        fx.inst.write_work(name, std::string("CONTENT-") + std::to_string(n) + "\n");
    }
    // After q the Tab takes entry 00, Shift+Tab wraps to 59 at the far end and then goes to 58,
    // whose file Enter prints. Were the choice left outside the rows shown, these marked names
    // would not appear.
    std::string out = fresh_session({{"cat listed\t\t", more},
                                     {"q\t", "\x1b[7mlisted-file-00-with-a-long-name\x1b[27m"},
                                     {"\x1b[Z", "\x1b[7mlisted-file-59-with-a-long-name\x1b[27m"},
                                     {"\x1b[Z", "\x1b[7mlisted-file-58-with-a-long-name\x1b[27m"},
                                     {"\r"}},
                                    {}, &fx);
    EXPECT_EQ(count_lines(out, "CONTENT-58"), 1) << out;
}

// An editor for Ctrl+X Ctrl+E: a script that notes the file's mode and name, then writes `text`
// into it (or empties it, or fails).
std::map<std::string, std::string> editor_env(const editing_fixture& fx, const std::string& name,
                                              const std::string& body) {
    // The blank in the name makes the quotes in VISUAL necessary. Neither this path nor name may
    // hold a single quote, which would end them early.
    test::fs::path script = fx.inst.work.parent_path() / ("ed " + name);
    // The notes go beside the script, found from $0, where the test reads them after the session.
    // They come before body, which may exit.
    make_executable(script,
                    "#!/bin/sh\nstat -c %a \"$1\" > \"$(dirname \"$0\")/mode\"\n"
                    "printf '%s\\n' \"$1\" > \"$(dirname \"$0\")/name\"\n" +
                        body);
    // A blank and an apostrophe in the folder: the file's path arrives as one whole $1 only if it
    // is quoted with both in mind.
    test::fs::path tmp = fx.inst.work.parent_path() / "tmp it's";
    test::fs::create_directories(tmp);
    // The editor's path has a blank: the variable is a command, quoted as the user would.
    return {{"VISUAL", "'" + script.string() + "'"}, {"TMPDIR", tmp.string()}};
}

TEST(line_editor, ctrl_x_ctrl_e_edits_the_line_in_the_users_editor) {
    struct {
        const char* what;
        // Four backslashes here are two in the script, and its double quotes make one of them, so
        // the file holds \n for the printf that runs at the prompt.
        std::string body;
        // In the third row grep finds the line only if the file has it unexpanded; otherwise the
        // editor fails and no SAW is printed. Its st1 shows that the editor's own status 0 does
        // not replace the level.
        std::vector<step> steps;
        std::map<std::string, int> printed;
    } rows[] = {
        {"the file's text becomes the line, run by Enter alone",
         "printf '%s\\n' \"printf '%s%s\\\\n' ED ITED\" > \"$1\"\n",
         {{"junk\x18\x05", reading}, {"\r"}},
         {{"EDITED", 1}}},
        {"Alt+E too; several lines run one per prompt",
         "printf '%s\\n' \"printf '%s%s\\\\n' ON E\" \"printf '%s%s\\\\n' TW O\" > \"$1\"\n",
         {{"\x1b"
           "e",
           reading},
          {"\r"}},
         {{"ONE", 1}, {"TWO", 1}}},
        {"the line is what the editor got, and the last status stays",
         "grep -q '^echo st%ERRORLEVEL%$' \"$1\" && printf 'echo SAW st%%ERRORLEVEL%%\\n' > "
         "\"$1\"\n",
         {{"echo st%ERRORLEVEL%\x1b"
           "e",
           reading},
          {"\r"}},
         {{"SAW st1", 1}}},
        {"an editor that fails leaves the line as it was",
         "printf 'junk\\n' > \"$1\"; exit 3\n",
         {{"printf '%s%s\\n' KE PT\x1b"
           "e",
           reading},
          {"\r"}},
         {{"KEPT", 1}}},
        {"an editor that empties the file empties the line",
         ": > \"$1\"\n",
         {{"printf '%s%s\\n' GO NE\x1b"
           "e",
           reading},
          {"printf '%s%s\\n' NE W\r"}},
         {{"NEW", 1}, {"GONE", 0}}},
    };
    for (const auto& row : rows) {
        // mode and name are written in the fixture's folders, so a new one for each row keeps an
        // old note from passing for this row's.
        editing_fixture fx;
        std::string out = fresh_session(row.steps, editor_env(fx, "x", row.body), &fx);
        expect_printed(out, row.printed, row.what);
        test::fs::path dir = fx.inst.work.parent_path();
        EXPECT_EQ(test::read_file(dir / "mode"), "600\n") << row.what;
        std::string name = test::read_file(dir / "name");
        EXPECT_TRUE(name.starts_with((dir / "tmp it's/duet-line-").string())) << name;
        // Checked for the editor that exits with 3 as well: the temporary file has to go whether
        // or not its text was taken.
        EXPECT_TRUE(test::fs::is_empty(dir / "tmp it's")) << row.what << ": the file stays";
    }
}

}  // namespace
