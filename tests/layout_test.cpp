// End-to-end: an installation spread over folders by symbolic links, as the Debian package lays
// it out (/usr/bin/duet -> /usr/lib/duet/duet, config.json and cmd/ -> /etc/duet).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support.hpp"

namespace {

namespace fs = test::fs;

// Builds installations whose config.json, cmd/ or program is reached through symbolic links, runs
// a command in them and checks both the output and the links. The Russian LANG is what makes
// start-up write: config.json takes on the text of lang/ru.json, so a test can see where that
// write went. The file must change where the links lead, the links must stay links, and no extra
// file may be left beside either.
const std::map<std::string, std::string> russian{{"LANG", "ru_RU.UTF-8"}};

// The names in a folder, to see that nothing was left beside the files.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    // The iterator's order is unspecified; sorting makes two listings comparable.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(layout, config_json_behind_a_link_is_replaced_where_the_link_leads) {
    struct row {
        const char* name;
        // May create further links in etc; what it returns becomes the text of the config.json
        // link.
        std::function<fs::path(const fs::path& etc, const fs::path& inst)> link;  // returns target
        bool target_exists;
    };
    const row rows[] = {
        {"absolute", [](const fs::path& etc, const fs::path&) { return etc / "config.json"; },
         true},
        {"relative",
         [](const fs::path& etc, const fs::path& inst) {
             // Gives ../etc/config.json, since etc lies beside the installation. A link's relative
             // text counts from the link's own folder, not from the working folder.
             return fs::relative(etc / "config.json", inst);
         },
         true},
        {"through a second link",
         [](const fs::path& etc, const fs::path&) {
             fs::create_symlink("config.json", etc / "second");
             return etc / "second";
         },
         true},
        {"to a file not there yet",
         [](const fs::path& etc, const fs::path&) { return etc / "config.json"; }, false},
    };
    for (const row& r : rows) {
        test::installation inst;
        fs::path etc = inst.dir.parent_path() / "etc";
        fs::create_directory(etc);
        // Either way the name becomes free in the installation, as create_symlink fails on one
        // that exists.
        if (r.target_exists)
            fs::rename(inst.dir / "config.json", etc / "config.json");
        else
            fs::remove(inst.dir / "config.json");
        fs::path target = r.link(etc, inst.dir);
        fs::create_symlink(target, inst.dir / "config.json");
        // Taken after the links are made, so that they, and "second" in etc, count among the
        // expected names.
        auto before_inst = names(inst.dir), before_etc = names(etc);

        auto res = inst.run({"-c", "echo a"}, russian);
        EXPECT_EQ(res.out, test::title() + "a\n") << r.name;
        EXPECT_EQ(res.err, "") << r.name;
        // A new file renamed over the link itself would leave a plain file here and the one in etc
        // unchanged.
        EXPECT_TRUE(fs::is_symlink(inst.dir / "config.json")) << r.name;
        EXPECT_EQ(fs::read_symlink(inst.dir / "config.json"), target) << r.name;
        EXPECT_EQ(test::read_file(etc / "config.json"), inst.read("lang/ru.json")) << r.name;
        EXPECT_EQ(names(inst.dir), before_inst) << r.name;
        if (r.target_exists)
            EXPECT_EQ(names(etc), before_etc) << r.name;
        else
            EXPECT_EQ(names(etc), std::vector<std::string>{"config.json"}) << r.name;
    }
}

TEST(layout, a_chain_of_links_without_end_leaves_the_start_up_going) {
    test::installation inst;
    fs::remove(inst.dir / "config.json");
    // The two links point at each other, so no file is ever reached. Start-up has to give up on
    // config.json and still run the command.
    fs::create_symlink("loop", inst.dir / "config.json");
    fs::create_symlink("config.json", inst.dir / "loop");
    auto res = inst.run({"-c", "echo a"}, russian);
    EXPECT_EQ(res.out, test::title() + "a\n");
    EXPECT_EQ(res.status, 0);
    EXPECT_TRUE(fs::is_symlink(inst.dir / "config.json"));
}

TEST(layout, started_through_a_link_the_shell_finds_its_linked_files) {
    test::installation inst;
    fs::path top = inst.dir.parent_path();
    fs::create_directories(top / "etc");
    fs::create_directories(top / "bin");
    fs::rename(inst.dir / "config.json", top / "etc/config.json");
    fs::rename(inst.dir / "cmd", top / "etc/cmd");
    fs::create_symlink("../etc/config.json", inst.dir / "config.json");
    fs::create_directory_symlink("../etc/cmd", inst.dir / "cmd");
    // bin holds nothing but this link, so the shell finds config.json and cmd/ only by following
    // it to the folder of the real program.
    fs::create_symlink(fs::relative(inst.dir / "duet", top / "bin"), top / "bin/duet");
    inst.program = top / "bin/duet";

    auto res = inst.run({"-c", "hello x && help"}, russian);
    EXPECT_EQ(res.out,
              test::title() + "Hello from a plug-in! [x]\n" + inst.read("cmd/help.txt") + "\n");
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(test::read_file(top / "etc/config.json"), inst.read("lang/ru.json"));
    EXPECT_TRUE(fs::is_symlink(inst.dir / "config.json"));
    EXPECT_TRUE(fs::is_symlink(inst.dir / "cmd"));
}

}  // namespace
