// Command texts that the POSIX shell would run as one plain program, and dash's environment.
#include "platform/plain_command.hpp"

#include <algorithm>
#include <array>

namespace {

// Reserved words and built-ins of dash, bash and ksh: a first word that the shell would answer
// itself, sorted for the search.
constexpr std::array<std::string_view, 84> shell_words = {
    ".",        ":",      "alias",   "autoload", "bg",        "bind",     "break",    "builtin",
    "caller",   "case",   "cd",      "chdir",    "command",   "compgen",  "complete", "compopt",
    "continue", "coproc", "declare", "dirs",     "disown",    "do",       "done",     "echo",
    "elif",     "else",   "enable",  "esac",     "eval",      "exec",     "exit",     "export",
    "false",    "fc",     "fg",      "fi",       "float",     "for",      "function", "functions",
    "getopts",  "hash",   "help",    "history",  "if",        "in",       "integer",  "jobs",
    "kill",     "let",    "local",   "logout",   "mapfile",   "nameref",  "popd",     "print",
    "printf",   "pushd",  "pwd",     "read",     "readarray", "readonly", "return",   "select",
    "set",      "shift",  "shopt",   "source",   "suspend",   "test",     "then",     "time",
    "times",    "trap",   "true",    "type",     "typeset",   "ulimit",   "umask",    "unalias",
    "unset",    "until",  "wait",    "whence",
};
static_assert(std::is_sorted(shell_words.begin(), shell_words.end()));

// Characters that mean nothing to the shell's parser: no quoting, expansion, redirection,
// pattern, assignment, comment or separator can start with one of them.
bool plain_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@' ||
           c == ' ' || c == '\t';
}

// Variables that dash sets up before it reads the environment: each heads its own list.
constexpr std::array<std::string_view, 6> dash_first = {"MAIL", "MAILPATH", "PATH",
                                                        "PS1",  "PS2",      "PS4"};
// Variables whose exported value dash replaces (IFS, PPID) or may replace (LINENO, OPTIND).
constexpr std::array<std::string_view, 4> dash_owned = {"IFS", "LINENO", "OPTIND", "PPID"};

bool shell_name(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

// The list of dash's variable table (of 39) that holds a name.
unsigned dash_list(std::string_view name) {
    unsigned hash = static_cast<unsigned char>(name[0]) << 4;
    for (char c : name) hash += static_cast<unsigned char>(c);
    return hash % 39;
}

bool listed(std::string_view name, const auto& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool plain_command(std::string_view text, std::vector<std::string>& words) {
    words.clear();
    if (!std::all_of(text.begin(), text.end(), plain_char)) return false;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find_first_of(" \t", pos);
        if (end == std::string_view::npos) end = text.size();
        if (end > pos) words.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    if (words.empty()) return false;
    const std::string& first = words[0];
    bool alone = words.size() == 1 && (first == "true" || first == "false");
    return alone || first.find('/') != std::string::npos || !shell_word(first);
}

bool shell_word(std::string_view word) {
    return std::binary_search(shell_words.begin(), shell_words.end(), word);
}

bool shell_environment(const std::vector<std::string_view>& env, std::string_view pwd_entry,
                       std::vector<std::string_view>& out) {
    struct entry {
        unsigned list;
        bool first;
        std::string_view text;
    };
    std::vector<entry> entries;
    std::vector<std::string_view> names;
    entries.reserve(env.size() + 1);
    names.reserve(env.size());
    bool has_pwd = false;
    for (std::string_view text : env) {
        std::size_t equals = text.find('=');
        std::string_view name = text.substr(0, equals);
        if (equals == std::string_view::npos || !shell_name(name) || listed(name, dash_owned))
            return false;
        names.push_back(name);
        if (name == "PWD") {
            has_pwd = true;
            text = pwd_entry;
        }
        entries.push_back({dash_list(name), listed(name, dash_first), text});
    }
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) return false;
    // dash sets PWD after reading the environment, so a new one ends its list.
    if (!has_pwd) entries.push_back({dash_list("PWD"), false, pwd_entry});
    std::stable_sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) {
        return a.list != b.list ? a.list < b.list : a.first > b.first;
    });
    out.clear();
    for (const entry& e : entries) out.push_back(e.text);
    return true;
}
