// The command-line options: -f, -c and -h, parsed by CLI11.
#include "options.hpp"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "output.hpp"

int parse_options(const config& c, int argc, char** argv, options& out) {
    CLI::App app{"", "duet"};
    app.add_option("-f", out.file, c.help_file)->option_text("FILE");
    app.add_option("-c", out.command, c.help_command)->option_text("LINE");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        print(app.help());
        return 0;
    } catch (const CLI::ParseError& e) {
        CLI::Formatter formatter;
        std::string usage = formatter.make_usage(&app, "duet");
        std::fprintf(stderr, "%s%s\n", usage.c_str() + (usage.front() == '\n'), e.what());
        return 2;
    }
    return -1;
}
