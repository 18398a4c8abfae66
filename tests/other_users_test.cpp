// End-to-end: no other user reaches a user through duet. Real accounts are made for these tests
// (root only): ua, ub, and uc whose primary group is ua's. Another user's links are never
// followed into a history, plug-ins and start-up files that others could change never run, and
// the folders above the user's folder count too, at every use.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "pty.hpp"
#include "support.hpp"

namespace {

namespace fs = test::fs;
using env = std::map<std::string, std::string>;

const std::string loose = ": writable by others, so not used\n";

// An account made for one test and removed at its end, with a home folder of its own.
struct account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    fs::path home;

    // `group`: the name of an existing group to take as primary group, else one of its own.
    account(const std::string& stem, const fs::path& homes, const std::string& group = "") {
        static int made = 0;
        name = stem + std::to_string(getpid()) + "n" + std::to_string(++made);
        std::string make = "useradd -M -s /usr/sbin/nologin " +
                           (group.empty() ? std::string("-U ") : "-g " + group + " ") + name;
        // Several tests may make accounts at once, and useradd gives up on a locked passwd.
        for (int tries = 0; tries < 50 && std::system((make + " 2>/dev/null").c_str()) != 0;
             ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const struct passwd* pw = getpwnam(name.c_str());
        if (!pw) throw std::runtime_error("useradd " + name);
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        home = homes / name;
        fs::create_directories(home);
        own(home);
        fs::permissions(home, fs::perms(0755));
    }
    ~account() {
        std::string remove = "userdel " + name + " 2>/dev/null";
        for (int tries = 0; tries < 50 && std::system(remove.c_str()) != 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A group that another account was added to outlives its user.
        if (std::system(("groupdel " + name + " 2>/dev/null").c_str()) != 0) {
        }
    }
    account(const account&) = delete;
    account& operator=(const account&) = delete;

    // Gives `path` and everything under it to this account.
    void own(const fs::path& path) const {
        EXPECT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
        if (!fs::is_directory(fs::symlink_status(path))) return;
        for (const auto& e : fs::recursive_directory_iterator(path))
            EXPECT_EQ(lchown(e.path().c_str(), uid, gid), 0) << e.path();
    }
    // Becomes this account, in a child about to start the shell.
    void become() const {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
    }
};

// The installation, homes for three accounts, and ua's folder with a plug-in, a Python plug-in,
// a start-up script and a prompt, all sound to begin with.
struct three_users {
    test::installation inst;
    fs::path homes = inst.dir.parent_path() / "home";
    account ua{"dua", homes}, ub{"dub", homes}, uc{"duc", homes, ua.name};
    fs::path own = ua.home / ".config/duet";

    three_users() {
        fs::permissions(inst.dir.parent_path(), fs::perms(0755));
        fs::permissions(homes, fs::perms(0755));
        test::write_program(own / "cmd/mine.sh", "#!/bin/sh\necho mine ran\n");
        test::write_file(own / "cmd/py/index.py", "print('py ran')\n");
        test::write_file(own / "bashrc.sh", "echo user start-up\n");
        test::write_file(own / "zsh.rc", "MINE> ");
        ua.own(ua.home / ".config");
        for (const auto& e : fs::recursive_directory_iterator(ua.home / ".config"))
            if (e.is_directory()) fs::permissions(e.path(), fs::perms(0755));
    }
    // ua's shell, with `input` as its standard input.
    test::result run_as(const account& who, const std::string& input, const env& vars = {}) {
        fs::path in = inst.dir.parent_path() / "input";
        test::write_file(in, input);
        fs::permissions(in, fs::perms(0644));
        test::bounds b;
        b.in = in.string();
        env all{{"HOME", who.home.string()}};
        all.insert(vars.begin(), vars.end());
        return test::bounded_run(inst, {}, b, all, [&who] { who.become(); });
    }
};

bool root() {
    return geteuid() == 0;
}

TEST(other_users, plugins_start_up_files_and_folders_others_could_change_are_not_used) {
    if (!root()) GTEST_SKIP() << "making accounts needs root";
    struct {
        std::string what;
        std::function<void(three_users&)> make;
        std::string refused;  // the path named, relative to ua's folder or "ub/" ("" for none)
        bool mine, py;        // which of the two plug-ins run
    } rows[] = {
        {"all sound", [](three_users&) {}, "", true, true},
        {"a plug-in writable by everyone",
         [](three_users& t) { fs::permissions(t.own / "cmd/mine.sh", fs::perms(0777)); },
         "cmd/mine.sh", false, true},
        {"a Python plug-in's folder writable by everyone",
         [](three_users& t) { fs::permissions(t.own / "cmd/py", fs::perms(0777)); }, "cmd/py", true,
         false},
        {"a Python plug-in's index.py of ub's",
         [](three_users& t) { t.ub.own(t.own / "cmd/py/index.py"); }, "cmd/py/index.py", true,
         false},
        {"a plug-in that is a link to ub's file",
         [](three_users& t) {
             fs::path theirs = t.ub.home / "theirs.sh";
             test::write_program(theirs, "#!/bin/sh\necho ub ran\n");
             t.ub.own(theirs);
             fs::remove(t.own / "cmd/mine.sh");
             fs::create_symlink(theirs, t.own / "cmd/mine.sh");
         },
         "ub/theirs.sh", false, true},
        {"the user's folder a link to ub's folder",
         [](three_users& t) {
             fs::rename(t.own, t.ub.home / "duet");
             t.ub.own(t.ub.home / "duet");
             fs::create_symlink(t.ub.home / "duet", t.own);
             EXPECT_EQ(lchown(t.own.c_str(), t.ua.uid, t.ua.gid), 0);
         },
         "ub/duet", false, false},
        {"a plug-in that is a link to ua's own file",
         [](three_users& t) {
             fs::rename(t.own / "cmd/mine.sh", t.ua.home / "kept.sh");
             fs::create_symlink(t.ua.home / "kept.sh", t.own / "cmd/mine.sh");
         },
         "", true, true},
        // uc has ua's group as primary group without being listed in it.
        {"folders writable by ua's group, uc's primary group",
         [](three_users& t) {
             fs::permissions(t.own / "cmd", fs::perms(0775));
             fs::permissions(t.own, fs::perms(0775));
         },
         ".", false, false},
        {"~/.config writable by everyone",
         [](three_users& t) { fs::permissions(t.own / "..", fs::perms(0777)); }, "..", false,
         false},
        {"~/.config writable by everyone but sticky",
         [](three_users& t) { fs::permissions(t.own / "..", fs::perms(01777)); }, "", true, true},
        {"the home folder writable by everyone",
         [](three_users& t) { fs::permissions(t.ua.home, fs::perms(0777)); }, "../..", false,
         false},
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.what);
        three_users t;
        row.make(t);
        auto res = t.run_as(t.ua, "mine 2>/dev/null\npy 2>/dev/null\n");
        // A refused folder takes the start-up script and the prompt with it.
        bool folder = row.mine || row.py;
        std::string prompt = folder ? "MINE> " : "PROMPT> ";
        EXPECT_EQ(res.out, test::title() + (folder ? "user start-up\n" : "") + "\n" + prompt +
                               (row.mine ? "mine ran\n" : "") + "\n" + prompt +
                               (row.py ? "py ran\n" : "") + "\n" + prompt);
        if (row.refused.empty()) {
            EXPECT_EQ(res.err, "");
        } else {
            // Named once at start for a folder; at each look-up for a plug-in.
            fs::path path = row.refused.starts_with("ub/")
                                ? t.ub.home / row.refused.substr(3)
                                : fs::weakly_canonical(t.own / row.refused);
            std::string named = "duet: " + path.string() + loose;
            EXPECT_EQ(res.err, named);
        }
        EXPECT_EQ(res.status, 0);
    }
}

TEST(other_users, a_user_folder_that_becomes_loose_while_the_shell_runs_is_not_used_again) {
    if (!root()) GTEST_SKIP() << "making accounts needs root";
    three_users t;
    // ua's own chmod stands for whatever left ~/.config open: ub could now replace ~/.config/duet.
    auto res = t.run_as(t.ua, "mine\nchmod 777 $HOME/.config\nmine 2>/dev/null\n");
    EXPECT_EQ(res.out,
              test::title() + "user start-up\n\nMINE> mine ran\n\nMINE> \n" + "PROMPT> \nPROMPT> ");
    std::string named = "duet: " + (t.ua.home / ".config").string() + loose;
    EXPECT_NE(res.err.find(named), std::string::npos) << res.err;
}

TEST(other_users, a_private_group_counts_only_when_no_other_account_has_it) {
    if (!root()) GTEST_SKIP() << "making accounts needs root";
    three_users t;
    // ub's group is ub's alone: its write bit lets no one in.
    fs::path theirs = t.ub.home / ".config/duet";
    test::write_program(theirs / "cmd/mine.sh", "#!/bin/sh\necho theirs ran\n");
    t.ub.own(t.ub.home / ".config");
    fs::permissions(theirs, fs::perms(0775));
    fs::permissions(theirs / "cmd", fs::perms(0775));
    auto res = t.run_as(t.ub, "mine\n");
    EXPECT_EQ(res.out, test::title() + "\nPROMPT> theirs ran\n\nPROMPT> ");
    EXPECT_EQ(res.err, "");
    // Listed in it, ua shares it.
    ASSERT_EQ(std::system(("gpasswd -a " + t.ua.name + " " + t.ub.name + " >/dev/null").c_str()),
              0);
    res = t.run_as(t.ub, "mine 2>/dev/null\n");
    EXPECT_EQ(res.out, test::title() + "\nPROMPT> \nPROMPT> ");
    EXPECT_EQ(res.err, "duet: " + theirs.string() + loose);
}

TEST(other_users, start_up_files_behind_links_and_xdg_folders_up_to_the_root) {
    if (!root()) GTEST_SKIP() << "making accounts needs root";
    three_users t;
    fs::path theirs = t.ub.home / "rc";
    test::write_file(theirs, "echo ub's start-up\n");
    t.ub.own(theirs);
    fs::remove(t.own / "bashrc.sh");
    fs::create_symlink(theirs, t.own / "bashrc.sh");
    auto res = t.run_as(t.ua, "");
    EXPECT_EQ(res.out, test::title() + "\nMINE> ");
    EXPECT_EQ(res.err, "duet: " + theirs.string() + loose);

    // Under XDG_CONFIG_HOME every folder up to / counts: here one writable by everyone.
    fs::path open = t.homes / "open", xdg = open / "xdg";
    fs::create_directories(xdg);
    fs::copy(t.own, xdg / "duet", fs::copy_options::recursive);
    fs::remove(xdg / "duet/bashrc.sh");
    t.ua.own(xdg);
    fs::permissions(open, fs::perms(0777));
    res = t.run_as(t.ua, "mine 2>/dev/null\n", {{"XDG_CONFIG_HOME", xdg.string()}});
    EXPECT_EQ(res.out, test::title() + "\nPROMPT> \nPROMPT> ");
    EXPECT_EQ(res.err, "duet: " + open.string() + loose);
    fs::permissions(open, fs::perms(01777));  // sticky: no one replaces what another put there
    res = t.run_as(t.ua, "mine\n", {{"XDG_CONFIG_HOME", xdg.string()}});
    EXPECT_EQ(res.out, test::title() + "\nMINE> mine ran\n\nMINE> ");
    EXPECT_EQ(res.err, "");
}

const std::string reading(test::editor_reading);

// Types a line at the shell's terminal and waits until the next one is read.
std::string enter(test::pty_shell& sh, const std::string& line) {
    sh.send(line + "\r");
    return sh.expect(reading);
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

int mode_of(const fs::path& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The shell at a terminal as `who` (root when null), HOME being `home`: types two lines, the
// second from the history, and says what it showed.
std::string two_lines(const test::installation& inst, const account* who, const fs::path& home) {
    test::pty_options opts;
    opts.echo = true;
    opts.env = {{"TERM", "xterm"}, {"HOME", home.string()}};
    if (who)
        opts.program = {"setpriv", "--reuid=" + std::to_string(who->uid),
                        "--regid=" + std::to_string(who->gid), "--clear-groups",
                        (inst.dir / "duet").string()};
    test::pty_shell sh(inst, opts);
    sh.expect(reading);
    std::string out = enter(sh, "echo typed");
    out += enter(sh, "echo ty\x1b[A");
    sh.send("exit\r");
    std::string rest;
    EXPECT_EQ(sh.finish(rest), 0);
    return out;
}

TEST(other_users, the_history_follows_no_link_and_root_leaves_a_users_files_alone) {
    if (!root()) GTEST_SKIP() << "making accounts needs root";
    test::installation inst;
    fs::permissions(inst.dir.parent_path(), fs::perms(0755));
    fs::path homes = inst.dir.parent_path() / "home";
    account ua{"dua", homes}, ub{"dub", homes};
    const fs::path state = ua.home / ".local/state/duet";
    // A folder of root's such as /etc stands behind each link: 0755, a 0644 history in it.
    fs::path system = inst.dir.parent_path() / "system";
    const std::string kept = "echo root's\n";
    auto plant = [&](const fs::path& at) {
        fs::remove_all(ua.home / ".local");
        fs::create_directories(state.parent_path());
        test::write_file(state / "history", "echo ua's\n");
        ua.own(ua.home / ".local");
        fs::remove_all(system);
        fs::path target = system / fs::relative(state / "history", at).parent_path();
        fs::create_directories(target);
        test::write_file(target / "history", kept);
        fs::permissions(system, fs::perms(0755));
        fs::permissions(target, fs::perms(0755));
        fs::permissions(target / "history", fs::perms(0644));
        if (at == state / "history") {
            fs::remove(at);
            fs::create_symlink(target / "history", at);
        } else {
            fs::remove_all(at);
            fs::create_symlink(at == state ? target : system, at);
        }
        EXPECT_EQ(lchown(at.c_str(), ua.uid, ua.gid), 0);
        return target;
    };
    const std::string not_followed = ": a symbolic link, so not followed";
    for (const fs::path& at :
         {ua.home / ".local", ua.home / ".local/state", state, state / "history"}) {
        SCOPED_TRACE(at.string());
        // As ua, who planted it: refused all the same, the history kept in memory.
        fs::path target = plant(at);
        std::string out = two_lines(inst, &ua, ua.home);
        EXPECT_NE(out.find("\ntyped\n"), std::string::npos) << out;
        EXPECT_EQ(count(out, "\ntyped\n"), 2u) << out;
        EXPECT_EQ(count(out, not_followed), 1u) << out;
        EXPECT_EQ(test::read_file(target / "history"), kept);
        EXPECT_EQ(mode_of(target), 0755);
        EXPECT_EQ(mode_of(target / "history"), 0644);
    }
    // Root with ua's HOME, as `sudo -s` keeping HOME: neither through ua's link nor into ua's
    // own file, and no mode changed.
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "root through ua's link" : "root with ua's history");
        fs::path target = plant(state);
        if (!link) {
            fs::remove(state);
            fs::create_directories(state);
            test::write_file(state / "history", "echo ua's\n");
            ua.own(state);
            fs::permissions(state, fs::perms(0755));
            fs::permissions(state / "history", fs::perms(0644));
            target = state;
        }
        std::string out = two_lines(inst, nullptr, ua.home);
        EXPECT_EQ(count(out, "\ntyped\n"), 2u) << out;
        EXPECT_EQ(count(out, ": owned by another user"), 1u) << out;
        EXPECT_EQ(test::read_file(target / "history"), link ? kept : "echo ua's\n");
        EXPECT_EQ(mode_of(target), 0755);
        EXPECT_EQ(mode_of(target / "history"), 0644);
    }
    // ua, with nothing planted, gets a history of its own: made, kept, its owner's alone.
    fs::remove_all(ua.home / ".local");
    std::string out = two_lines(inst, &ua, ua.home);
    EXPECT_EQ(count(out, "duet: "), 0u) << out;
    EXPECT_EQ(test::read_file(state / "history"), "echo typed\nexit\n");
    EXPECT_EQ(mode_of(state), 0700);
    EXPECT_EQ(mode_of(state / "history"), 0600);
    struct stat st;
    ASSERT_EQ(stat((state / "history").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ua.uid);
}

}  // namespace
