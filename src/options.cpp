// The command-line options: -f, -c, -h and --version. They read the way option parsers usually
// read them: "-c LINE" or "-cLINE", letters run together ("-hc LINE"), "--help", "--version" or
// "--version=BOOL", "--" before arguments that are no options, and on Windows also "/c LINE",
// "/c:LINE", "/h" and "/help" ("/?" stays refused, its complaint showing the whole usage). No
// stream library is involved: this runs at every start.
#include "options.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/platform.hpp"

namespace {

enum option { none, help, file, command, version, option_count };

// One argument read as an option: which one, the value written into it ("--version=0",
// "/c:LINE") and, after a single letter, the rest of the argument ("-hc" leaves "c").
struct reading {
    option which = none;
    std::string_view value, rest;
};

// A character that may begin an option's name: "-!x" or "-- x" name no option.
bool name_start(char c) {
    return c != '-' && c != '!' && c != ' ' && c != '\n';
}

option by_letter(std::string_view name) {
    return name == "h" ? help : name == "f" ? file : name == "c" ? command : none;
}

option by_word(std::string_view name) {
    return name == "help" ? help : name == "version" ? version : none;
}

reading read_option(std::string_view arg, bool windows) {
    reading r;
    auto named = [&](std::string_view text, char separator) {
        std::size_t at = text.find(separator);
        if (at != std::string_view::npos) r.value = text.substr(at + 1);
        return text.substr(0, at);
    };
    if (arg.size() > 2 && arg.substr(0, 2) == "--" && name_start(arg[2])) {
        r.which = by_word(named(arg.substr(2), '='));
    } else if (arg.size() > 1 && arg[0] == '-' && name_start(arg[1])) {
        r.which = by_letter(arg.substr(1, 1));
        r.rest = arg.substr(2);
    } else if (windows && arg.size() > 1 && arg[0] == '/' && name_start(arg[1])) {
        std::string_view name = named(arg.substr(1), ':');
        r.which = by_letter(name) != none ? by_letter(name) : by_word(name);
    }
    return r;
}

// What "--version=VALUE" says, in any case: true, on, yes, enable, t, y, + and numbers above 0
// show the version; false, off, no, disable, f, n, - and numbers up to 0 do not. Anything else is
// no answer.
std::optional<bool> truth(const std::string& value) {
    std::string v = value;
    for (char& c : v)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    if (v.size() == 1) {
        char c = v[0];
        if ((c >= '1' && c <= '9') || c == 't' || c == 'y' || c == '+') return true;
        if (c == '0' || c == 'f' || c == 'n' || c == '-') return false;
        return std::nullopt;
    }
    if (v == "true" || v == "on" || v == "yes" || v == "enable") return true;
    if (v == "false" || v == "off" || v == "no" || v == "disable") return false;
    // A number, read as far as it goes ("5x" is 5); one too large to hold keeps its sign.
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(v.c_str(), &end, 10);
    if (end == v.c_str()) return std::nullopt;
    if (errno == ERANGE) return value[0] != '-';
    return n > 0;
}

// One row of the help: the option, its description from the column on; a description's own
// line breaks are indented to that column too.
void help_row(std::string& out, std::string_view name, std::string_view description) {
    constexpr std::size_t column = 30;
    std::size_t start = out.size();
    out.append("  ").append(name);
    std::size_t width = out.size() - start;
    if (width < column) out.append(column - width, ' ');
    if (!description.empty()) {
        if (width >= column) out.append("\n").append(column, ' ');
        for (char c : description) {
            out += c;
            if (c == '\n') out.append(column, ' ');
        }
    }
    out += '\n';
}

const char usage[] = "Usage: duet [OPTIONS]\n";

int complain(std::string& text, const std::string& complaint) {
    text = usage + complaint;
    return 2;
}

// The usage and the options, as -h shows them.
std::string help_text(const config& c) {
    std::string text = std::string(usage) + "\nOptions:\n";
    help_row(text, "-h,--help", "Print this help message and exit");
    help_row(text, "-f FILE", c.help_file);
    help_row(text, "-c LINE", c.help_command);
    help_row(text, "--version", "Display program version information and exit");
    text += '\n';
    return text;
}

}  // namespace

int parse_options(const config& c, const std::vector<std::string>& args, options& out,
                  std::string& text) {
    return parse_options(c, args, out, text, platform::windows());
}

int parse_options(const config& c, const std::vector<std::string>& args, options& out,
                  std::string& text, bool windows) {
    std::vector<std::string> given[option_count];  // the values each option was given, in order
    std::vector<std::string> left;  // arguments that no option takes, the "--" among them
    bool options_ended = false;     // after "--" every argument is left over
    std::string pending;            // "-hc": after the flag, "-c" is read as the next argument
    for (std::size_t i = 1; i < args.size() || !pending.empty();) {
        std::string arg = pending.empty() ? args[i++] : std::exchange(pending, std::string());
        reading r;
        if (!options_ended && arg == "--")
            options_ended = true;
        else if (!options_ended)
            r = read_option(arg, windows);
        switch (r.which) {
            case none:
                left.push_back(arg);
                break;
            case help:
            case version:
                given[r.which].emplace_back(r.value.empty() || r.value == "{}" ? "true" : r.value);
                if (!r.rest.empty()) pending = "-" + std::string(r.rest);
                break;
            case file:
            case command:
                if (!r.value.empty() || !r.rest.empty())
                    given[r.which].emplace_back(r.value.empty() ? r.rest : r.value);
                else if (i < args.size())
                    given[r.which].push_back(args[i++]);
                else
                    return complain(text, (r.which == file ? "-f" : "-c") +
                                              std::string(": 1 required TEXT missing"));
                break;
            case option_count:
                break;
        }
    }

    for (option o : {file, command})
        if (given[o].size() > 1)
            return complain(text, (o == file ? "-f" : "-c") +
                                      std::string(": At Most 1 required but received ") +
                                      std::to_string(given[o].size()));
    if (!given[version].empty()) {
        std::optional<bool> show = truth(given[version].back());
        if (!show) {
            std::string values;
            for (const std::string& v : given[version]) values += (values.empty() ? "" : ",") + v;
            return complain(text, "Could not convert: --version = " + values);
        }
        if (*show) {
            text = "duet " DUET_VERSION "\n";
            return 0;
        }
    }
    if (!given[help].empty()) {
        text = help_text(c);
        return 0;
    }
    // A lone "--" is no fault; anything else left over is, listed newest first.
    if (left.size() > (options_ended ? 1u : 0u)) {
        std::string list;
        for (auto at = left.rbegin(); at != left.rend(); ++at)
            list.append(at == left.rbegin() ? "" : " ").append(*at);
        int status =
            complain(text, (left.size() > 1 ? "The following arguments were not expected: "
                                            : "The following argument was not expected: ") +
                               list);
        // "/?" is how Windows asks a console program for its usage: it is still refused, but the
        // complaint shows the whole usage, so the user learns how to call the shell.
        if (windows && std::find(left.begin(), left.end(), "/?") != left.end())
            text.replace(0, sizeof usage - 1, help_text(c));
        return status;
    }
    if (!given[file].empty()) out.file = given[file][0];
    if (!given[command].empty()) out.command = given[command][0];
    return -1;
}
