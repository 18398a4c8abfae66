// What a segment resolves to, asked directly and through the per-prompt cache, and the colours
// the typed line is drawn in from it.
#include "resolution.hpp"

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "prompt/highlight.hpp"
#include "runner.hpp"
#include "support.hpp"

namespace {

// Listings are waited for as long as a loaded test machine may need.
const std::chrono::seconds patient{20};

// An installation with one of each kind of command, a PATH folder and a working folder with
// program files; the test process works in that folder with that PATH while it lives.
struct resolution_fixture {
    test::installation inst;
    test::fs::path bin = inst.work.parent_path() / "bin";
    shell_state s;
    std::optional<test::working_in> here;
    resolution_fixture() {
        test::write_program(inst.dir / "cmd/zzplug.sh", "#!/bin/sh\n");
        test::write_program(inst.dir / "cmd/both.sh", "#!/bin/sh\n");
        inst.write("cmd/both/index.py", "\n");
        inst.write("cmd/zzpy/index.py", "\n");
        inst.write("cmd/zzempty/readme", "no index.py\n");
        inst.write("cmd/echo.sh", "never reached\n");
        // The user's own plug-ins: one of each kind, and two names taken before them.
        test::fs::path own = inst.work.parent_path() / "own";
        test::write_program(own / "mine.sh", "#!/bin/sh\n");
        test::write_file(own / "minepy/index.py", "\n");
        test::write_program(own / "zzpy.sh", "#!/bin/sh\n");
        test::write_program(own / "pwd.sh", "#!/bin/sh\n");
        s.user_cmd = s.user_dir = own.string();
        s.user_top = own.parent_path().string();  // what is above it is looked at elsewhere
        test::write_program(bin / "zz-tool", "#!/bin/sh\n");
        test::write_file(bin / "zz-plain", "not executable\n");
        test::write_program(inst.work / "run", "#!/bin/sh\n");
        test::write_program(inst.work / "tool.sh", "#!/bin/sh\n");
        s.main = inst.dir.string();
        s.data.extensions_file = "sh";
        here.emplace(inst.work, bin.string() + ":/usr/bin:/bin");
    }
};

TEST(resolution, the_cache_answers_as_the_file_system_does) {
    resolution_fixture fx;
    struct {
        std::string text;
        command_kind kind;
    } rows[] = {
        {"", command_kind::blank},
        {"  \t", command_kind::blank},
        {"./run x", command_kind::dot_slash},
        {":top", command_kind::label},
        {"echo hi", command_kind::builtin},  // a plug-in named after a built-in is never reached
        {"ECHO hi", command_kind::system},
        {"zzplug a b", command_kind::plugin_file},
        {"both", command_kind::plugin_file},    // the file shadows the Python folder
        {"zzpy", command_kind::python_plugin},  // the installation's, though the user has one
        {"zzempty", command_kind::system},
        {"mine x", command_kind::user_plugin},
        {"minepy", command_kind::user_python},
        {"pwd", command_kind::builtin},
        {"zzp", command_kind::system},
        {"tool.sh -v", command_kind::program_file},
        {"missing.sh", command_kind::system},
        {" ./run", command_kind::system},  // after "&&" the blank keeps it out of the "./" form
        {"zz-tool", command_kind::system},
        {"../zzplug", command_kind::system},
    };
    lookup_cache cache{patient};
    for (const auto& row : rows) {
        segment seg = make_segment(row.text);
        EXPECT_EQ(resolve_command(fx.s, seg), row.kind) << row.text;
        EXPECT_EQ(resolve_at_prompt(fx.s, seg, cache), row.kind) << row.text;
    }
}

TEST(resolution, finds_what_the_system_interpreter_would_run) {
    resolution_fixture fx;
    test::write_program(fx.inst.work / "sub/prog", "#!/bin/sh\n");
    struct {
        std::string word;
        system_word found;
    } rows[] = {
        {"if", system_word::own_word},
        {"export", system_word::own_word},
        {"zz-tool", system_word::program},
        {"sh", system_word::program},
        {"/bin/sh", system_word::program},
        {"sub/prog", system_word::program},
        {"zz-plain", system_word::not_found},  // on PATH but not executable
        {"zz-nothing", system_word::not_found},
        {"sub", system_word::not_found},  // a folder runs nothing
        {"sub/none", system_word::not_found},
        {"$x", system_word::unknown},
        {"A=1", system_word::unknown},
        {"\"ls\"", system_word::unknown},
        {"(ls)", system_word::unknown},
    };
    lookup_cache cache{patient};
    for (const auto& row : rows)
        EXPECT_EQ(find_system_word(cache, row.word), row.found) << row.word;
    EXPECT_TRUE(dot_slash_found(cache, "run a b"));
    EXPECT_FALSE(dot_slash_found(cache, "nothing"));
}

TEST(resolution, looks_at_path_and_the_cmd_folder_once_per_cache) {
    resolution_fixture fx;
    lookup_cache cache{patient};
    EXPECT_EQ(find_system_word(cache, "zz-tool"), system_word::program);
    EXPECT_EQ(resolve_at_prompt(fx.s, make_segment("zzplug"), cache), command_kind::plugin_file);
    // Added after the folders were listed: this prompt does not see them, the next one does.
    test::write_program(fx.bin / "zz-late", "#!/bin/sh\n");
    test::write_program(fx.inst.dir / "cmd/late.sh", "#!/bin/sh\n");
    EXPECT_EQ(find_system_word(cache, "zz-late"), system_word::not_found);
    EXPECT_EQ(resolve_at_prompt(fx.s, make_segment("late"), cache), command_kind::system);
    lookup_cache next{patient};
    EXPECT_EQ(find_system_word(next, "zz-late"), system_word::program);
    EXPECT_EQ(resolve_at_prompt(fx.s, make_segment("late"), next), command_kind::plugin_file);
}

TEST(resolution, an_empty_path_entry_is_the_current_folder) {
    resolution_fixture fx;
    setenv("PATH", (fx.bin.string() + "::/bin").c_str(), 1);
    lookup_cache cache{patient};
    EXPECT_EQ(find_system_word(cache, "run"), system_word::program);
}

TEST(resolution, the_text_each_kind_hands_to_the_interpreter) {
    resolution_fixture fx;
    fx.s.data.execution = "python3";
    auto plugin = [&](const std::string& name) {
        return platform::quote_word(fx.inst.dir.string() + "/cmd/" + name);
    };
    std::string abs = (fx.inst.work / "tool.sh").string();
    struct {
        std::string text, command;
    } rows[] = {
        {"zzplug", plugin("zzplug.sh") + " "},
        {"zzplug  a  'b' ", plugin("zzplug.sh") + " a  'b' "},
        {"zzpy x", "python3 " + plugin("zzpy/index.py") + " x"},
        {"tool.sh", "./tool.sh"},  // no blank after a program without arguments
        {"tool.sh \t -v  ", "./tool.sh -v"},
        {abs, platform::quote_word(abs)},
        {" ./run  x ", " ./run  x "},
    };
    for (const auto& row : rows) {
        segment seg = make_segment(row.text);
        EXPECT_EQ(external_command(fx.s, seg, resolve_command(fx.s, seg)), row.command) << row.text;
    }
}

// The colour drawn over each byte of `line`, as one letter per byte: the first letter of the
// name of the span's colour in `names`, or "." outside every span.
std::string painted(const std::vector<colour_span>& spans, std::string_view line) {
    const std::pair<std::string_view, char> names[] = {
        {"\x1b[36m", 'B'}, {"\x1b[35m", 'P'}, {"\x1b[32m", 'G'},
        {"\x1b[34m", 'S'}, {"\x1b[93m", 'L'}, {"\x1b[91m", 'R'},
        {"\x1b[96m", '&'}, {"\x1b[33m", 'Q'}, {"\x1b[94m", 'A'},
    };
    std::string out(line.size(), '.');
    std::size_t last_end = 0;
    for (const colour_span& span : spans) {
        EXPECT_LE(last_end, span.begin) << "spans overlap or are out of order in " << line;
        EXPECT_LE(span.end, line.size());
        last_end = span.end;
        char mark = '?';
        for (auto [sgr, letter] : names)
            if (sgr == span.sgr) mark = letter;
        for (std::size_t i = span.begin; i < span.end && i < out.size(); ++i) out[i] = mark;
    }
    return out;
}

TEST(highlight, colours_each_command_word_by_what_would_run) {
    resolution_fixture fx;
    struct {
        std::string line, colours;
    } rows[] = {
        {"echo hi", "BBBB..."},
        {"zzplug a", "PPPPPP.."},
        {"zzpy", "PPPP"},
        {"mine", "PPPP"},
        {"zz-tool", "GGGGGGG"},
        {"tool.sh", "GGGGGGG"},
        {"./run", "GGGGG"},
        {"./nothing", "RRRRRRRRR"},
        {"zz-nothing x", "RRRRRRRRRR.."},
        {"export A=1", "SSSSSS...."},
        {":top", "LLLL"},
        {"  cd x&&ls", "..BB..&&BB"},
        {"cd x && nope", "BB...&&.RRRR"},
        {"echo 'a b' \"c", "BBBB.QQQQQ.QQ"},
        {"echo \"a&&b\"", "BBBB.QQ&&.Q"},  // "&&" splits even inside quotes
        {"\"ls\" x", "QQQQ.."},
        // The shell reads a quote after a backslash as itself; a built-in deletes every quote.
        {"zz-tool it\\'s \"a\\\"b\"", "GGGGGGG.......QQQQQQ"},
        {"echo it\\'s", "BBBB....QQ"},
        {"zz-tool \\\\'x' \\", "GGGGGGG...QQQ.."},  // an escaped backslash, one at the end
        {"$X y", "...."},
        {"", ""},
    };
    for (const auto& row : rows) {
        lookup_cache cache{patient};
        EXPECT_EQ(painted(colour_line(fx.s, cache, row.line), row.line), row.colours) << row.line;
    }
}

// A line edited key by key colours each time as it would afresh, though the segments a key left
// alone are taken from the colouring before.
TEST(highlight, a_line_edited_key_by_key_colours_as_it_would_afresh) {
    resolution_fixture fx;
    lookup_cache cache{patient};
    segment_colours kept;
    std::string line;
    auto check = [&] {
        lookup_cache fresh{patient};
        EXPECT_EQ(painted(colour_line(fx.s, cache, line, &kept), line),
                  painted(colour_line(fx.s, fresh, line), line))
            << line;
    };
    for (char c : std::string("echo 'a' && zz-tool x && ./run && zz-nothing \"q")) {
        line += c;
        check();
    }
    for (std::string_view edit : {"zz-tool", "cd", "echo"}) {  // the middle segment retyped
        line.replace(line.find("zz-tool"), 7, edit);
        check();
        line.replace(line.find(edit, 10), edit.size(), "zz-tool");
        check();
    }
    line.insert(line.find("./run"), "ls && ");  // a segment more before the others
    check();
    line.erase(0, line.find("&&") + 3);  // the first segment gone
    check();
    while (!line.empty()) {
        line.pop_back();
        check();
    }
}

// A character typed anywhere, and taken out again, colours the line as it would afresh: the
// command words kept from the key before are those the key came after.
TEST(highlight, a_character_typed_anywhere_colours_as_it_would_afresh) {
    resolution_fixture fx;
    // A plug-in whose name the POSIX shell would read as two commands; "zz|plu" is not one.
    test::write_program(fx.inst.dir / "cmd/zz|plux.sh", "#!/bin/sh\n");
    const std::string lines[] = {
        "zz|plu a",
        "A=1 if ! zz-tool a 'b c' | ls && ./run x && :top y",
        "zz-nothing x\\ y && cd 'some folder' && echo \"q",
        "  zzplug a && ./nothing b && tool.sh -v && mine z",
        "ls|zz-tool x&&zz-tool\t-v",
        "zz-tool\xe3\x80\x80x && echo\xc2\x85y",  // blanks of more than one byte
    };
    for (const std::string& line : lines) {
        lookup_cache cache{patient};
        segment_colours kept;
        auto check = [&](const std::string& text) {
            lookup_cache fresh{patient};
            EXPECT_EQ(painted(colour_line(fx.s, cache, text, &kept), text),
                      painted(colour_line(fx.s, fresh, text), text))
                << text;
        };
        check(line);
        for (std::size_t at = 0; at <= line.size(); ++at) {
            for (std::string_view typed : {"x", " ", "|", "\"", "\\", "=", "/"}) {
                check(std::string(line).insert(at, typed));
                check(line);
            }
        }
    }
}

// A segment coloured while the PATH folders were not listed in time is asked again at the next
// key, and gets its colour once they are.
TEST(highlight, a_segment_coloured_before_the_listings_are_made_is_coloured_again) {
    resolution_fixture fx;
    lookup_cache cache{std::chrono::microseconds(0)};
    // Listings that began before this time do not count for the prompt, so none is ready.
    cache.since = lookup_clock::now() + std::chrono::hours(1);
    segment_colours kept;
    const std::string line = "zz-nothing x";
    EXPECT_EQ(painted(colour_line(fx.s, cache, line, &kept), line), "............");
    for (const std::string& dir : cache.path_dirs) {  // the listings begun then are let finish
        wait_budget wait{patient};
        folder_names(dir, false, lookup_clock::time_point{}, wait);
    }
    cache.since = lookup_clock::now();
    cache.budget.left = patient;
    EXPECT_EQ(painted(colour_line(fx.s, cache, line, &kept), line), "RRRRRRRRRR..");
}

// The words of the interpreter that runs the text: dash's and bash's, as /bin/sh may be either.
TEST(highlight, colours_the_interpreters_words_as_the_installed_sh_reads_them) {
    resolution_fixture fx;
    struct {
        std::string line, dash, bash;
    } rows[] = {
        {"while true", "SSSSS.SSSS", "SSSSS.SSSS"},
        {"until x", "SSSSS.R", "SSSSS.R"},  // a command follows
        {"for x", "SSS..", "SSS.."},
        {"source x", "RRRRRR..", "SSSSSS.."},
        {"declare x", "RRRRRRR..", "SSSSSSS.."},
        {"pushd x", "RRRRR..", "SSSSS.."},
        {"shopt x", "RRRRR..", "SSSSS.."},
        {"let x", "RRR..", "SSS.."},
        {"mapfile x", "RRRRRRR..", "SSSSSSS.."},
        {"local x", "SSSSS..", "SSSSS.."},
        {"function f", "RRRRRRRR..", "SSSSSSSS.."},
        {"[[ -f x ]]", "RR........", "SS........"},
        {"then x", "RRRR..", "RRRR.."},  // only ever after another keyword
        {"[ -f x ]", "S.......", "S......."},
        {"{ ls; }", "S.GG...", "S.GG..."},
        {"! true", "S.SSSS", "S.SSSS"},
        {"if zz-tool; then :; fi", "SS.GGGGGGG............", "SS.GGGGGGG............"},
        {"FOO=1 env", "AAAA..GGG", "AAAA..GGG"},
        {"A=1 B='x y' zz-nothing", "AA..AAQQQQQ.RRRRRRRRRR", "AA..AAQQQQQ.RRRRRRRRRR"},
        {"A=1 B= cd", "AA..AA.SS", "AA..AA.SS"},  // the shell's own cd, not the built-in
    };
    for (const auto& row : rows) {
        for (interpreter sh : {interpreter::dash, interpreter::bash}) {
            lookup_cache cache{patient};
            cache.sh = sh;
            EXPECT_EQ(painted(colour_line(fx.s, cache, row.line), row.line),
                      sh == interpreter::dash ? row.dash : row.bash)
                << row.line << (sh == interpreter::dash ? " under dash" : " under bash");
        }
    }
}

}  // namespace
