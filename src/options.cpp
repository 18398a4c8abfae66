// The command-line options: -f, -c, -h and --version, parsed by CLI11.
#include "options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "output.hpp"

int parse_options(const config& c, std::vector<std::string> args, options& out) {
    CLI::App app{"", "duet"};
    app.add_option("-f", out.file, c.help_file)->option_text("FILE");
    app.add_option("-c", out.command, c.help_command)->option_text("LINE");
    // Like -h, it keeps the parser's own help text: config.json has texts only for -f and -c.
    app.set_version_flag("--version", std::string("duet ") + DUET_VERSION);
    try {
        // CLI11 takes the arguments without the program's name, last one first.
        if (!args.empty()) args.erase(args.begin());
        std::reverse(args.begin(), args.end());
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        print(app.help());
        return 0;
    } catch (const CLI::CallForVersion& e) {
        print_line(e.what());
        return 0;
    } catch (const CLI::ParseError& e) {
        CLI::Formatter formatter;
        std::string usage = formatter.make_usage(&app, "duet");
        print_fault(usage.substr(usage.front() == '\n') + e.what());
        return 2;
    }
    return -1;
}
