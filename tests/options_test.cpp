// Unit tests for the command-line options: what each argument vector gives, byte for byte.
#include "options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one call to parse_options left behind: its status, the text it wrote, and the two option
// values. The tests see three statuses: -1 when nothing was answered and the run goes on, 0 when
// help or version was shown, 2 when the arguments were refused.
struct parsed {
    int status;
    std::string text, file, command;
};

// Puts a program name in front, since parse_options takes the whole argument vector, and starts
// from a fresh options object so that no row inherits values from an earlier one.
parsed parse(const std::vector<std::string>& args, const config& c = {}) {
    std::vector<std::string> all{"duet"};
    all.insert(all.end(), args.begin(), args.end());
    options out;
    parsed p;
    p.status = parse_options(c, all, out, p.text);
    p.file = out.file;
    p.command = out.command;
    return p;
}

// Brackets keep an empty argument or one with spaces visible in a failure message: {"-c", ""}
// prints as [-c][].
std::string shown(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) out += "[" + a + "]";
    return out;
}

const std::string usage = "Usage: duet [OPTIONS]\n";
// DUET_VERSION has to be a macro for a string literal, because it is joined to its neighbours at
// compile time.
const std::string version = "duet " DUET_VERSION "\n";

TEST(options, values_reach_the_run_modes) {
    // "none" is what an option holds when it was not given, so {} and {"-c", ""} stay distinct:
    // the first leaves command at "none", the second makes it empty.
    struct row {
        std::vector<std::string> args;
        std::string file, command;
    };
    const row rows[] = {
        {{}, "none", "none"},
        {{"-c", "echo a"}, "none", "echo a"},
        {{"-cecho a"}, "none", "echo a"},
        {{"-c=x"}, "none", "=x"},
        {{"-c", ""}, "none", ""},
        {{"-c", "-h"}, "none", "-h"},  // a value is taken whatever it looks like
        {{"-c", "--"}, "none", "--"},
        {{"-f", "a.sh", "-c", "echo a"}, "a.sh", "echo a"},
        {{"-fcx"}, "cx", "none"},
        {{"-c", "echo a", "--"}, "none", "echo a"},  // a "--" with nothing after it
        {{"--"}, "none", "none"},
        {{"--version=0", "-c", "x"}, "none", "x"},
        {{"--version=off", "--version=no"}, "none", "none"},
    };
    for (const row& r : rows) {
        parsed p = parse(r.args);
        // A wrongly refused row also prints its complaint, which tells why the status was not -1.
        EXPECT_EQ(p.status, -1) << shown(r.args) << p.text;
        EXPECT_EQ(p.text, "") << shown(r.args);
        EXPECT_EQ(p.file, r.file) << shown(r.args);
        EXPECT_EQ(p.command, r.command) << shown(r.args);
    }
}

TEST(options, help_lists_the_options_with_the_configured_texts) {
    config c;
    c.help_file = "Run a script\nand exit";  // continued lines are indented to the column
    // An empty text still leaves its option listed, padded up to the text column, so the expected
    // line ends in spaces that must stay.
    c.help_command = "";
    const std::string help =
        usage +
        "\nOptions:\n"
        "  -h,--help                   Print this help message and exit\n"
        "  -f FILE                     Run a script\n"
        "                              and exit\n"
        "  -c LINE                     \n"
        "  --version                   Display program version information and exit\n"
        "\n";
    // Help wins over left-over arguments on either side of it, after "--" too, and may be repeated
    // or share a dash with -c. Its value is ignored: "--help=0" still shows help, whereas
    // "--version=0" shows nothing.
    for (const auto& args : std::vector<std::vector<std::string>>{{"-h"},
                                                                  {"--help"},
                                                                  {"--help=0"},
                                                                  {"-hc", "x"},
                                                                  {"-c", "x", "-h", "y", "-z"},
                                                                  {"-h", "--", "-x"},
                                                                  {"-xy", "-hh"}}) {
        parsed p = parse(args, c);
        EXPECT_EQ(p.status, 0) << shown(args);
        EXPECT_EQ(p.text, help) << shown(args);
    }
}

TEST(options, version_answers_a_truth_value) {
    struct row {
        std::string value;
        bool shows;
    };
    // Numbers count by sign: "5x" shows the version, while "0x1" goes with "0". The two
    // twenty-digit rows are beyond 64 bits and must still follow their sign instead of failing to
    // convert.
    const row rows[] = {
        {"", true},
        {"{}", true},
        {"1", true},
        {"10", true},
        {"5x", true},
        {" 1", true},
        {"+5", true},
        {"TRUE", true},
        {"Yes", true},
        {"on", true},
        {"enable", true},
        {"t", true},
        {"y", true},
        {"+", true},
        {"0", false},
        {"-1", false},
        {"0x1", false},
        {"false", false},
        {"No", false},
        {"off", false},
        {"disable", false},
        {"f", false},
        {"n", false},
        {"-", false},
        {"99999999999999999999", true},
        {"-99999999999999999999", false},
    };
    for (const row& r : rows) {
        // The empty value stands for the bare flag, with no "=" at all.
        std::string arg = r.value.empty() ? "--version" : "--version=" + r.value;
        parsed p = parse({arg});
        EXPECT_EQ(p.status, r.shows ? 0 : -1) << arg;
        EXPECT_EQ(p.text, r.shows ? version : "") << arg;
    }
    // The last one counts; it is answered before the help and before left-over arguments.
    EXPECT_EQ(parse({"--version=1", "--version=0"}).status, -1);
    // "x" alone cannot be converted, as the complaints test shows, but here only the final "y"
    // matters and it means yes.
    EXPECT_EQ(parse({"--version=x", "--version=y"}).text, version);
    EXPECT_EQ(parse({"-h", "--version", "-x"}).text, version);
}

TEST(options, complaints_name_the_first_fault) {
    struct row {
        std::vector<std::string> args;
        std::string complaint;
    };
    const std::string left_one = "The following argument was not expected: ";
    const std::string left_more = "The following arguments were not expected: ";
    // Rows with two faults fix the precedence. A missing value comes before help and left-over
    // arguments, a repeated option before version and help, and a bad version value before help. A
    // "--" is itself listed once something follows it, though a trailing one is accepted.
    const row rows[] = {
        {{"-x"}, left_one + "-x"},
        {{"word"}, left_one + "word"},
        {{""}, left_one},
        {{"-"}, left_one + "-"},
        {{"--he"}, left_one + "--he"},
        {{"--c=x"}, left_one + "--c=x"},
        {{"-xh"}, left_one + "-xh"},  // an unknown letter takes the rest with it
        {{"/c", "x"}, left_more + "x /c"},
        {{"a", "-x", "b"}, left_more + "b -x a"},  // newest first
        {{"--", "-c", "x"}, left_more + "x -c --"},
        {{"--", "--"}, left_more + "-- --"},
        {{"--", ""}, left_more + " --"},
        {{"-c"}, "-c: 1 required TEXT missing"},
        {{"-x", "-f"}, "-f: 1 required TEXT missing"},
        {{"-h", "-c"}, "-c: 1 required TEXT missing"},  // before the help
        {{"-c", "a", "-c", "b"}, "-c: At Most 1 required but received 2"},
        {{"-cecho a", "-c", "b", "-c", "c"}, "-c: At Most 1 required but received 3"},
        {{"-c", "a", "-f", "x", "-f", "y", "-c", "z"}, "-f: At Most 1 required but received 2"},
        {{"--version", "-c", "a", "-c", "b", "-h"}, "-c: At Most 1 required but received 2"},
        {{"--version=x"}, "Could not convert: --version = x"},
        {{"--version=1", "--version=--1", "-h"}, "Could not convert: --version = 1,--1"},
        {{"--version=[1,0]"}, "Could not convert: --version = [1,0]"},
    };
    for (const row& r : rows) {
        parsed p = parse(r.args);
        EXPECT_EQ(p.status, 2) << shown(r.args);
        // The complaint follows the usage line directly and ends without a line break.
        EXPECT_EQ(p.text, usage + r.complaint) << shown(r.args);
    }
}

// "/?" is refused on every system; on Windows the complaint carries the whole usage, as -h
// shows it, and other refused arguments keep the one usage line.
TEST(options, question_mark_on_windows_shows_the_whole_usage) {
    config c;
    c.help_file = "Run a script";
    c.help_command = "Run a line";
    std::string help;
    options ignored;
    // Fatal on failure, because the rows below build their expected texts from this help.
    ASSERT_EQ(parse_options(c, {"duet", "-h"}, ignored, help, true), 0);
    struct row {
        std::vector<std::string> args;
        // Passed to parse_options as an argument, so both behaviours are tested on whatever system
        // runs the tests.
        bool windows;
        std::string text;
    };
    const std::string one = "The following argument was not expected: ";
    const row rows[] = {
        {{"/?"}, true, help + one + "/?"},
        {{"/?", "x"}, true, help + "The following arguments were not expected: x /?"},
        {{"/?"}, false, usage + one + "/?"},
        {{"/x"}, true, usage + one + "/x"},
        {{"-?"}, true, usage + one + "-?"},
    };
    for (const row& r : rows) {
        // Built by hand because parse() has no way to pass the windows flag.
        std::vector<std::string> all{"duet"};
        all.insert(all.end(), r.args.begin(), r.args.end());
        options out;
        std::string text;
        EXPECT_EQ(parse_options(c, all, out, text, r.windows), 2) << shown(r.args);
        EXPECT_EQ(text, r.text) << shown(r.args);
        // A refusal must leave both values as they were before parsing.
        EXPECT_EQ(out.command, "none");
        EXPECT_EQ(out.file, "none");
    }
    // The rows only compare against help, so a wrong help text could match itself; these two
    // checks pin its start and one configured text.
    EXPECT_TRUE(help.starts_with(usage + "\nOptions:\n")) << help;
    EXPECT_NE(help.find("Run a line"), std::string::npos) << help;
}

}  // namespace
