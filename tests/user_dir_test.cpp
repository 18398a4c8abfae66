// End-to-end: the user's own folder, its prompt, start-up script and plug-ins beside the
// installation's, and the folders that are refused.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "pty.hpp"
#include "support.hpp"

namespace {

using env = std::map<std::string, std::string>;

// The user's folder of a test installation: HOME is the working folder.
struct user_fixture {
    test::installation inst;
    // Built from inst.work, so it must stay declared after inst: members are initialised in the
    // order of their declaration.
    test::fs::path own = inst.work / ".config/duet";

    void write(const std::string& relative, const std::string& text) const {
        test::write_file(own / relative, text);
    }
    void plugin(const std::string& relative, const std::string& text) const {
        test::write_program(own / relative, "#!/bin/sh\n" + text);
    }
    // An empty name means the folder itself. It is handled apart because joining a path with an
    // empty one adds a trailing slash, which would not match the message.
    std::string fault(const std::string& relative, const std::string& reason) const {
        return "duet: " + (relative.empty() ? own : own / relative).string() + ": " + reason + "\n";
    }
};

TEST(user_dir, start_up_script_runs_after_the_installations_in_every_mode) {
    user_fixture fx;
    fx.inst.write("cmd/bashrc.sh", "echo inst\n");
    // The blank line and the indentation must have no effect. The cd has to last beyond the
    // script, since the rows below expect sub as the working folder.
    fx.write("bashrc.sh", "\n  echo user && cd sub\ntitle mine\n");
    fx.inst.write_work("sub/s.sh", "echo script && pwd\n");
    std::string sub = (fx.inst.work / "sub").string();
    // What comes before every row's own output, in order: the first title, the installation's
    // line, the user's line, then the title set by the user's script.
    std::string before = test::title() + "inst\nuser\n" + test::title("mine");
    struct {
        std::vector<std::string> args;
        std::string input, out;
    } rows[] = {
        {{"-c", "pwd"}, "", sub + "\n"},
        {{"-f", "s.sh"}, "", "script\n" + sub + "\n"},  // the user's `cd` came first
        {{}, "exit\n", "\nPROMPT> "},
    };
    for (const auto& row : rows) {
        auto res = fx.inst.run(row.args, {}, row.input);
        EXPECT_EQ(res.out, before + row.out) << row.input;
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);
    }
    // `exit` in the installation's script ends the shell before the user's runs.
    fx.inst.write("cmd/bashrc.sh", "exit\n");
    // Only the title is left: neither the user's script nor the -c command runs.
    EXPECT_EQ(fx.inst.c("echo no").out, test::title());
}

TEST(user_dir, the_users_prompt_template_replaces_the_installations) {
    user_fixture fx;
    fx.write("zsh.rc", "$path$ mine> ");
    std::string work = fx.inst.work.string();
    fx.inst.write_work("sub/x", "");
    // Rendered by the same rules, and read again at every prompt as the installation's is.
    auto res = fx.inst.run({}, {}, "cd sub\nprintf 'B> ' > ../.config/duet/zsh.rc\nexit\n");
    EXPECT_EQ(res.out, test::title() + "\n" + work + " mine> \n" + work + "/sub mine> \nB> ");
    EXPECT_EQ(res.err, "");
}

TEST(user_dir, an_entry_that_cannot_be_used_gets_one_line_and_the_rest_still_serves) {
    struct {
        std::string entry;
        bool folder_instead;  // a folder in its place, else the entry writable by others
        std::string reason;
    } rows[] = {
        {"zsh.rc", true, "not a regular file"},
        {"zsh.rc", false, "writable by others, so not used"},
        {"bashrc.sh", false, "writable by others, so not used"},
        {"cmd", false, "writable by others, so not used"},
    };
    for (const auto& row : rows) {
        user_fixture fx;
        // The template is written in every row but the one that puts a folder in its place.
        if (row.entry != "zsh.rc" || !row.folder_instead) fx.write("zsh.rc", "MINE> ");
        fx.write("bashrc.sh", "echo user\n");
        fx.plugin("cmd/greet.sh", "echo greeted\n");
        if (row.folder_instead) {
            // In the folder row this entry was not written; remove then just returns false and the
            // folder is created.
            test::fs::remove(fx.own / row.entry);
            test::fs::create_directories(fx.own / row.entry);
        } else {
            // Adds the one bit and keeps the others, so the entry stays readable and is refused
            // only for being writable.
            test::fs::permissions(fx.own / row.entry, test::fs::perms::others_write,
                                  test::fs::perm_options::add);
        }
        // The redirection hides the complaint about a missing greet, so that standard error holds
        // only the fault lines.
        auto res = fx.inst.run({}, {}, "greet 2>/dev/null\nexit\n");
        std::string prompt = row.entry == "zsh.rc" ? "PROMPT> " : "MINE> ";
        // Only the faulty entry loses its effect. With cmd refused, the start-up line and the
        // user's prompt still appear and just "greeted" is gone.
        EXPECT_EQ(res.out, test::title() + (row.entry == "bashrc.sh" ? "" : "user\n") + "\n" +
                               prompt + (row.entry == "cmd" ? "" : "greeted\n") + "\n" + prompt)
            << row.entry;
        // The template's fault is said at each rendering (at start, after the start-up line and
        // after greet), as a fault in the installation's is; the others once.
        std::string line = fx.fault(row.entry, row.reason);
        EXPECT_EQ(res.err, row.entry == "zsh.rc" ? line + line + line : line) << row.entry;
        EXPECT_EQ(res.status, 0) << row.entry;
    }
}

TEST(user_dir, plugins_come_after_the_installations_and_before_programs) {
    user_fixture fx;
    fx.plugin("cmd/greet.sh", "echo \"user greets [$1]\"\n");
    fx.plugin("cmd/hello.sh", "echo user hello\n");  // the installation has one of this name
    fx.plugin("cmd/echo.sh", "echo user echo\n");
    fx.plugin("cmd/true.sh", "echo user true\n");
    // A folder with an index.py is a plug-in under the folder's name, and its arguments reach the
    // script.
    fx.write("cmd/py/index.py", "import sys\nprint('user python', sys.argv[1:])\n");
    fx.write("cmd/notes/readme", "no index.py: no plug-in\n");
    struct {
        std::string line, out;
    } rows[] = {
        {"greet a b", "user greets [a]\n"},
        {"hello", "Hello from a plug-in!\n"},
        {"echo x", "x\n"},
        {"true && echo %ERRORLEVEL%", "user true\n0\n"},
        {"py a", "user python ['a']\n"},
    };
    for (const auto& row : rows) {
        auto res = fx.inst.c(row.line);
        EXPECT_EQ(res.out, test::title() + row.out) << row.line;
        EXPECT_EQ(res.err, "") << row.line;
    }
    // `help` ends with the user's plug-ins that run, under their folder's name.
    std::string help = fx.inst.c("help").out;
    // The list is in alphabetical order. It leaves out hello and echo, which something earlier
    // answers, and notes, which has no index.py.
    std::string tail = (fx.own / "cmd").string() + ":\n  greet\n  py\n  true\n";
    // Has to stop the test: if help were shorter, the unsigned subtraction below would wrap and
    // substr would throw.
    ASSERT_GE(help.size(), tail.size());
    EXPECT_EQ(help.substr(help.size() - tail.size()), tail) << help;
}

TEST(user_dir, folders_that_may_not_be_used_are_named_once_and_left_alone) {
    bool root = geteuid() == 0;
    // Both lookups give null when the name does not exist; the rows then fall back to the id
    // 65534.
    const struct passwd* nobody = getpwnam("nobody");
    const struct group* nogroup = getgrnam("nogroup");
    struct {
        std::string what;
        std::function<void(const user_fixture&)> make;
        std::string reason;
        bool needs_root = false;
    } rows[] = {
        {"a file in place of the folder",
         [](const user_fixture& fx) {
             test::fs::remove_all(fx.own);
             test::write_file(fx.own, "not a folder\n");
         },
         "not a folder"},
        {"writable by everyone",
         [](const user_fixture& fx) { test::fs::permissions(fx.own, test::fs::perms::all); },
         "writable by others, so not used"},
        {"writable by a group of others",
         [nogroup](const user_fixture& fx) {
             test::fs::permissions(fx.own, test::fs::perms::group_write,
                                   test::fs::perm_options::add);
             EXPECT_EQ(chown(fx.own.c_str(), geteuid(), nogroup ? nogroup->gr_gid : 65534), 0);
         },
         "writable by others, so not used", true},
        {"another user's",
         [nobody](const user_fixture& fx) {
             // The mode stays as it was; a different owner alone is enough for the refusal, with
             // the same reason text.
             EXPECT_EQ(chown(fx.own.c_str(), nobody ? nobody->pw_uid : 65534, getegid()), 0);
         },
         "writable by others, so not used", true},
        {"a link that leads round in a circle",
         [](const user_fixture& fx) {
             // The folder must go first, as a link cannot be created over an existing entry. The
             // link then points to itself.
             test::fs::remove_all(fx.own);
             test::fs::create_symlink(fx.own, fx.own);
         },
         "Too many levels of symbolic links"},
    };
    for (const auto& row : rows) {
        // Giving a file to another user or to a foreign group takes root, so those rows are
        // skipped otherwise.
        if (row.needs_root && !root) continue;
        user_fixture fx;
        fx.write("bashrc.sh", "echo user\n");
        fx.write("zsh.rc", "MINE> ");
        fx.plugin("cmd/greet.sh", "echo user greets\n");
        // Comes after the folder is filled, so in the rows that change only its mode or owner
        // there is usable content that must be ignored.
        row.make(fx);
        // Nothing of the folder is used: the installation's prompt, no start-up line, no plug-in.
        auto res = fx.inst.run({}, {}, "greet 2>/dev/null\nexit\n");
        EXPECT_EQ(res.out, test::title() + "\nPROMPT> \nPROMPT> ") << row.what;
        EXPECT_EQ(res.err, fx.fault("", row.reason)) << row.what;
        EXPECT_EQ(res.status, 0) << row.what;
    }
}

TEST(user_dir, where_the_folder_is_and_no_folder_changes_nothing) {
    test::installation inst;
    test::fs::path xdg = inst.work.parent_path() / "xdg";
    test::write_program(xdg / "duet/cmd/greet.sh", "#!/bin/sh\necho xdg greets\n");
    test::write_program(inst.work / ".config/duet/cmd/greet.sh", "#!/bin/sh\necho home greets\n");
    // An absolute XDG_CONFIG_HOME wins over HOME, and a relative one is passed over in favour of
    // HOME. With HOME empty or without the folder, greet is not found, and the test still expects
    // silence and status 0.
    struct {
        env vars;
        std::string out;
    } rows[] = {
        {{}, "home greets\n"},
        {{{"XDG_CONFIG_HOME", xdg.string()}}, "xdg greets\n"},
        {{{"XDG_CONFIG_HOME", "relative"}}, "home greets\n"},  // only an absolute one counts
        {{{"HOME", (inst.work / "sub").string()}}, ""},        // no folder at all
        {{{"HOME", ""}}, ""},
    };
    for (const auto& row : rows) {
        auto res = inst.c("greet 2>/dev/null", row.vars);
        EXPECT_EQ(res.out, test::title() + row.out) << row.out;
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, 0);
    }
}

TEST(user_dir, at_a_terminal_the_users_prompt_and_plugins_are_coloured_and_completed) {
    user_fixture fx;
    fx.write("zsh.rc", "MINE> ");
    fx.write("bashrc.sh", "echo BOOTED\n");
    // printf joins the word only when it runs, so GREETED on the screen shows that the plug-in was
    // executed.
    fx.plugin("cmd/zzgreet.sh", "printf '%s%s\\n' GREET ED\n");
    test::pty_options opts;
    opts.echo = true;
    opts.env["TERM"] = "xterm";
    test::pty_shell sh(fx.inst, opts);
    // The text read up to the first prompt must already hold the start-up line, so the script ran
    // before the prompt was drawn.
    EXPECT_NE(sh.expect("MINE> ").find("BOOTED\n"), std::string::npos);
    // Completed, drawn in the plug-in colour, and run.
    sh.send("zzgr\t\r");
    EXPECT_NE(sh.expect("GREETED").find("\x1b[35m"), std::string::npos);
    // Waits for the next prompt, so that exit is typed only after the plug-in has finished.
    sh.expect("MINE> ");
    sh.send("exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
}

}  // namespace
