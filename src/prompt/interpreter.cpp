// The command interpreter's own words and the POSIX shell's reading and quoting of words.
#include "prompt/interpreter.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "platform/platform.hpp"
#include "text/utf8.hpp"
#include "text_rules.hpp"

namespace {

// The words each interpreter answers itself that can begin a command, sorted for the search.
// Keywords that only follow others ("then", "fi", "done", "}") are left out: as the first word
// of a command the interpreter rejects them.

// Every POSIX shell: reserved words, special built-ins and the built-ins found in all of them.
constexpr std::array<std::string_view, 40> posix_words = {
    "!",        ".",        ":",       "alias", "bg",    "break",  "case",  "cd",
    "command",  "continue", "eval",    "exec",  "exit",  "export", "false", "fg",
    "for",      "getopts",  "hash",    "if",    "jobs",  "kill",   "pwd",   "read",
    "readonly", "return",   "set",     "shift", "times", "trap",   "true",  "type",
    "ulimit",   "umask",    "unalias", "unset", "until", "wait",   "while", "{"};

// dash 0.5: the POSIX words and its own.
constexpr std::array<std::string_view, 46> dash_words = {
    "!",       ".",     ":",       "[",        "alias",   "bg",       "break",  "case",
    "cd",      "chdir", "command", "continue", "echo",    "eval",     "exec",   "exit",
    "export",  "false", "fg",      "for",      "getopts", "hash",     "if",     "jobs",
    "kill",    "local", "printf",  "pwd",      "read",    "readonly", "return", "set",
    "shift",   "test",  "times",   "trap",     "true",    "type",     "ulimit", "umask",
    "unalias", "unset", "until",   "wait",     "while",   "{"};

// bash 5 (also as /bin/sh): its keywords that begin a command and its built-ins.
constexpr std::array<std::string_view, 73> bash_words = {
    "!",        ".",         ":",        "[",       "[[",      "alias",   "bg",      "bind",
    "break",    "builtin",   "caller",   "case",    "cd",      "command", "compgen", "complete",
    "compopt",  "continue",  "coproc",   "declare", "dirs",    "disown",  "echo",    "enable",
    "eval",     "exec",      "exit",     "export",  "false",   "fc",      "fg",      "for",
    "function", "getopts",   "hash",     "help",    "history", "if",      "jobs",    "kill",
    "let",      "local",     "logout",   "mapfile", "popd",    "printf",  "pushd",   "pwd",
    "read",     "readarray", "readonly", "return",  "select",  "set",     "shift",   "shopt",
    "source",   "suspend",   "test",     "time",    "times",   "trap",    "true",    "type",
    "typeset",  "ulimit",    "umask",    "unalias", "unset",   "until",   "wait",    "while",
    "{"};

// The command processor's own words on Windows, in lower case.
constexpr std::array<std::string_view, 43> cmd_words = {
    "assoc", "break", "call",  "cd",       "chdir",  "cls",    "color", "copy",     "date",
    "del",   "dir",   "echo",  "endlocal", "erase",  "exit",   "for",   "ftype",    "goto",
    "if",    "md",    "mkdir", "mklink",   "move",   "path",   "pause", "popd",     "prompt",
    "pushd", "rd",    "rem",   "ren",      "rename", "rmdir",  "set",   "setlocal", "shift",
    "start", "time",  "title", "type",     "ver",    "verify", "vol",
};

// The binary search in listed() needs byte order, where "!" and "[" come before the letters and
// "{" after them; a word added out of place would be missed at run time, so it stops the build
// instead. An array size set too large fails here as well, since the spare entries are empty
// strings at the end.
static_assert(std::is_sorted(posix_words.begin(), posix_words.end()));
static_assert(std::is_sorted(dash_words.begin(), dash_words.end()));
static_assert(std::is_sorted(bash_words.begin(), bash_words.end()));
static_assert(std::is_sorted(cmd_words.begin(), cmd_words.end()));

// Takes any array size, so that each table can keep its own exact count; the whole word must
// match, and with the same case.
template <std::size_t n>
bool listed(const std::array<std::string_view, n>& words, std::string_view word) {
    return std::binary_search(words.begin(), words.end(), word);
}

bool name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Digits count only after the first character, so "a1" is a name and "1a" is not.
bool name_char(char c) {
    return name_start(c) || (c >= '0' && c <= '9');
}

// Ends a word outside quotes even with no blank before it: "a;b" gives the word "a", the operator
// ";" and the word "b".
bool operator_char(char c) {
    return c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '<' || c == '>' ||
           c == '\n';
}

// Characters the POSIX shell reads as themselves anywhere in a word.
bool sh_plain(char c) {
    // Bytes from 0x80 up pass as they are, so sh_quoted puts no backslash inside a UTF-8
    // character.
    return name_char(c) || c == '/' || c == '.' || c == '-' || c == '+' || c == ',' || c == ':' ||
           c == '@' || c == '%' || c == '^' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

interpreter interpreter_of(std::string_view real_path) {
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole text is taken as
    // the name.
    std::string_view base = real_path.substr(real_path.rfind('/') + 1);
    if (base == "dash") return interpreter::dash;
    if (base == "bash") return interpreter::bash;
    return interpreter::posix;
}

interpreter system_interpreter() {
    // Worked out at the first call and kept for the life of the process, so later keys cost no
    // file system access.
    static const interpreter found = [] {
        if (platform::windows()) return interpreter::cmd;
        std::error_code ec;
        // /bin/sh is often a link: when it leads to /usr/bin/dash, the last part "dash" picks the
        // table. If the path can't be resolved, the plain POSIX words serve.
        std::filesystem::path real = std::filesystem::canonical("/bin/sh", ec);
        return ec ? interpreter::posix : interpreter_of(real.string());
    }();
    return found;
}

bool own_word(interpreter sh, std::string_view word) {
    switch (sh) {
        case interpreter::dash:
            return listed(dash_words, word);
        case interpreter::bash:
            return listed(bash_words, word);
        case interpreter::cmd:
            // cmd.exe ignores case in its own words, so "DIR" is looked up as "dir"; the POSIX
            // shells' words are compared as typed.
            return listed(cmd_words, ascii_lower(word));
        case interpreter::posix:
            break;
    }
    return listed(posix_words, word);
}

bool leads_command(interpreter sh, std::string_view word) {
    if (sh == interpreter::cmd) return false;
    // "do", "then", "else" and "elif" stand here although own_word rejects them, so a caller that
    // wants only words able to begin a command must ask both, as the colouring does.
    constexpr std::array<std::string_view, 9> leading = {"!",    "do",    "elif",  "else", "if",
                                                         "then", "until", "while", "{"};
    static_assert(std::is_sorted(leading.begin(), leading.end()));
    // "time" is a keyword of bash, but not in the dash or POSIX tables here.
    return listed(leading, word) || (sh == interpreter::bash && word == "time");
}

bool runs_next_word(std::string_view word) {
    constexpr std::array<std::string_view, 10> runners = {
        "command", "doas", "env", "exec", "nice", "nohup", "sudo", "time", "watch", "xargs"};
    static_assert(std::is_sorted(runners.begin(), runners.end()));
    return listed(runners, word);
}

std::size_t name_length(std::string_view text) {
    if (text.empty() || !name_start(text[0])) return 0;
    std::size_t n = 1;
    while (n < text.size() && name_char(text[n])) ++n;
    return n;
}

// For "FOO=bar" the name is 3 bytes long and byte 3 is "=", so 3 is returned; "FOO", "=x" and
// "1A=x" give 0. The word must be passed as typed, since a quoted part of the name makes it no
// assignment.
std::size_t assignment_name(std::string_view word) {
    std::size_t n = name_length(word);
    return n > 0 && n < word.size() && word[n] == '=' ? n : 0;
}

// Goes over the text once, building the unquoted value while begin and end keep counting bytes as
// typed. Each call before the end of the text takes at least one byte, so a loop that passes the
// last end back in finishes. Such loops must test end > begin and not the value, which is empty
// for operators and for a word such as ''.
sh_token next_sh_token(std::string_view text, std::size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    sh_token t;
    t.begin = t.end = pos;
    if (pos == text.size()) return t;
    std::size_t i = pos;
    if (operator_char(text[i])) {
        // A whole run is one token, so "&&(" comes back as a single operator.
        t.op = true;
        while (i < text.size() && operator_char(text[i])) ++i;
        t.end = i;
        return t;
    }
    char quote = 0;  // the quote the word is inside
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                t.value += c;
        } else if (c == '\\' && i + 1 < text.size() &&
                   (!quote ||
                    std::string_view("$`\"\\\n").find(text[i + 1]) != std::string_view::npos)) {
            if (text[++i] != '\n') t.value += text[i];  // a backslash and line break join
        } else if (c == '\\' && !quote) {
            // A backslash at the very end escapes nothing yet.
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                t.value += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ' ' || c == '\t' || operator_char(c)) {
            // Reached only outside quotes; the blank or operator is left for the next call.
            break;
        } else {
            t.value += c;
        }
    }
    t.end = i;
    t.open = quote != 0;
    return t;
}

std::vector<sh_token> sh_tokens(std::string_view text) {
    std::vector<sh_token> out;
    for (sh_token t = next_sh_token(text, 0); t.end > t.begin; t = next_sh_token(text, t.end))
        out.push_back(std::move(t));
    return out;
}

std::string sh_quoted(std::string_view name, bool first, bool command, bool finished) {
    std::string out;
    // Blanks at an edge need real quotes, because a backslash would not keep the dispatcher from
    // trimming them.
    if (white_at_edge(name)) {
        out += '\'';
        // Nothing can be escaped within single quotes, so a quote in the name closes them, adds an
        // escaped quote and opens them again.
        for (char c : name) out += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
        if (finished) out += '\'';
        return out;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // As a command word "a=b" becomes a\=b, or the shell would take it as an assignment; as an
        // argument it stays bare. Likewise "#x" needs its backslash only at the start of a word.
        bool plain =
            sh_plain(c) || ((c == '~' || c == '#') && !(first && i == 0)) || (c == '=' && !command);
        if (!plain) out += '\\';
        out += c;
    }
    return out;
}

std::string cmd_quoted(std::string_view name, bool finished) {
    bool quote = name.find_first_of("&|<>^(),;='`!") != std::string_view::npos;
    // Stops at the first blank found, and is skipped when a special character has already settled
    // it.
    for (std::size_t i = 0; i < name.size() && !quote; ++i) quote = white_at(name, i);
    if (!quote) return std::string(name);
    std::string out(1, '"');
    out += name;
    if (finished) out += '"';
    return out;
}

// Quotes are dropped wherever they stand, paired or not, so a word still being typed, such as "my
// fi with its quote open, gives my fi.
std::string cmd_value(std::string_view word) {
    std::string out;
    for (char c : word)
        if (c != '"') out += c;
    return out;
}
