// Tab completion at the prompt: command names for the first word, paths for the others.
#include "completion.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "builtins/builtins.hpp"
#include "platform/platform.hpp"
#include "platform/utf8_path.hpp"
#include "text_rules.hpp"

namespace fs = std::filesystem;

namespace {

bool holds_white(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (white_at(text, i)) return true;
    return false;
}

// Calls `each(entry)` for every entry of a folder; an unreadable folder has none.
template <typename F>
void for_each_entry(std::string_view dir, F each) {
    // With the error_code forms a folder that cannot be opened sets ec instead of throwing, and
    // the loop never starts. A failure in mid-listing ends the loop and keeps the entries already
    // handed over.
    std::error_code ec;
    fs::directory_iterator it(platform::utf8_path(dir), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Asked before each entry, so that an interrupt ends the listing of a large folder early;
        // what was collected until then stays.
        if (platform::interrupted()) return;
        each(*it);
    }
}

// The status follows links, so a link to a program counts and a dangling one does not. One execute
// bit is enough, whether or not it is the one that applies to this user.
bool is_executable_file(const fs::directory_entry& entry) {
    std::error_code ec;
    fs::file_status st = entry.status(ec);
    if (ec || !fs::is_regular_file(st)) return false;
    using p = fs::perms;
    return (st.permissions() & (p::owner_exec | p::group_exec | p::others_exec)) != p::none;
}

// The plug-ins of the installation's cmd folder and of the user's own.
void add_plugins(const shell_state& s, std::string_view prefix, std::vector<std::string>& out) {
    add_plugin_names(s, s.main + "/cmd", prefix, out);
    if (!s.user_cmd.empty()) add_plugin_names(s, s.user_cmd, prefix, out);
}

// Takes one folder off the front of PATH per round: "/usr/bin:/bin" gives "/usr/bin" and leaves
// "/bin", which has no separator, so it is taken whole and the rest becomes empty. A program found
// in two folders is added twice; completion_matches removes the double.
void add_path_programs(std::string_view prefix, std::vector<std::string>& out) {
    std::string path;
    if (!platform::environment("PATH", path)) return;
    char separator = platform::windows() ? ';' : ':';
    std::string_view rest = path;
    while (!rest.empty()) {
        std::size_t end = rest.find(separator);
        std::string_view dir = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (dir.empty()) continue;
        for_each_entry(dir, [&](const fs::directory_entry& entry) {
            std::string name = platform::utf8_text(entry.path().filename());
            // The name is compared first, so the file's status is asked for only when the prefix
            // fits.
            if (starts_with(name, prefix) && is_executable_file(entry)) out.push_back(name);
        });
    }
}

void add_command_names(const shell_state& s, std::string_view prefix,
                       std::vector<std::string>& out) {
    for (const builtin& b : builtin_table())
        if (starts_with(b.word, prefix)) out.emplace_back(b.word);
    add_plugins(s, prefix, out);
    add_path_programs(prefix, out);
}

// Whether a path of this name suits the argument (folders always do, to go on through them).
bool suits(argument_kind argument, std::string_view name, bool folder) {
    if (folder) return true;
    std::string_view ext = extension(name, platform::windows());
    switch (argument) {
        case argument_kind::folder:
            return false;
        case argument_kind::script:
            return ext == ".sh";
        case argument_kind::sound:
            return ext == ".wav" || ext == ".mp3";
        default:
            return true;
    }
}

// Paths relative to the current folder (or absolute); hidden names only when asked for.
void add_paths(std::string_view typed, argument_kind argument, std::vector<std::string>& out) {
    // Splits at the last slash: "src/bu" gives the folder "src/" and the part "bu". The folder
    // keeps its slash so that folder and name can be joined into the match as they are.
    std::size_t slash = typed.rfind('/');
    std::string dir(slash == std::string_view::npos ? "" : typed.substr(0, slash + 1));
    std::string_view part = slash == std::string_view::npos ? typed : typed.substr(slash + 1);
    // Without a typed folder "." is read, but dir stays empty, so the matches do not gain a "./"
    // in front.
    for_each_entry(dir.empty() ? "." : dir, [&](const fs::directory_entry& e) {
        std::string name = platform::utf8_text(e.path().filename());
        if (!starts_with(name, part) || (name[0] == '.' && !starts_with(part, "."))) return;
        std::error_code ec;
        bool folder = e.is_directory(ec);
        // The slash at the end is how completion_text later knows a folder; matches carry no other
        // mark of it.
        if (suits(argument, name, folder)) out.push_back(dir + name + (folder ? "/" : ""));
    });
}

// The code characters of `color`; the typed code counts without case, as `color` takes it.
void add_colour_codes(std::string_view typed, std::vector<std::string>& out) {
    // Only the first code is completed: after two characters, as in "4a", nothing is offered.
    if (typed.size() > 1) return;
    // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61) and leaves digits alone, since '0' to '9'
    // (0x30 to 0x39) already have it.
    for (const colour_code& c : colour_codes())
        if (typed.empty() || c.code == (typed[0] | 0x20)) out.emplace_back(1, c.code);
}

bool holds_quote(std::string_view text) {
    return text.find_first_of("\"'") != std::string_view::npos;
}

// A built-in whose whole rest is one path, blanks included.
bool one_path(argument_kind argument) {
    return argument == argument_kind::folder || argument == argument_kind::script ||
           argument == argument_kind::sound;
}

// How a match is listed: a path by its last component, a colour code with its colour's name.
std::string listed_as(const completion_word& word, std::string_view match) {
    if (word.argument != argument_kind::colour) return std::string(listed_name(match));
    for (const colour_code& c : colour_codes())
        if (match[0] == c.code) return match[0] + std::string(" ") + std::string(c.name);
    return std::string(match);
}

}  // namespace

// A plug-in is either a folder holding index.py, offered by its own name, or a file with the
// configured extension, offered without it: with "py", "greet.py" becomes "greet". The size test
// is strict, so a file named just ".py" does not yield an empty name.
void add_plugin_names(const shell_state& s, const std::string& dir, std::string_view prefix,
                      std::vector<std::string>& out) {
    std::string suffix = "." + s.data.extensions_file;
    for_each_entry(dir, [&](const fs::directory_entry& entry) {
        std::string name = platform::utf8_text(entry.path().filename());
        if (!starts_with(name, prefix)) return;
        std::error_code ec;
        if (entry.is_directory(ec)) {
            if (platform::exists(platform::utf8_text(entry.path()) + "/index.py"))
                out.push_back(name);
        } else if (name.size() > suffix.size() &&
                   name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(name.substr(0, name.size() - suffix.size()));
        }
    });
}

// One pass finds where the last segment and its last word start. In "echo a && cd my do" the
// segment starts at 9 and the word at 16; because `cd` takes one path, the start then moves back
// to 13 and the value is "my do".
completion_word word_before_cursor(std::string_view before) {
    std::size_t start = 0, segment_start = 0;
    bool in_quote = false;
    for (std::size_t i = 0; i < before.size();) {
        std::size_t len = 0;
        if (before.compare(i, 2, "&&") == 0) {  // segments split even inside quotes
            i += 2;
            start = segment_start = i;
            in_quote = false;
        } else if (before[i] == '"') {
            in_quote = !in_quote;
            ++i;
        } else if (!in_quote && white_at(before, i, &len)) {
            i += len;
            start = i;
        } else {
            ++i;
        }
    }
    completion_word word;
    // True when only blanks stand between the segment's start and the word. After "ls " the word
    // is empty but no longer a command.
    word.command = trim(before.substr(segment_start, start - segment_start)).empty();
    if (!word.command) {
        segment seg = make_segment(before.substr(segment_start));
        if (const builtin* b = find_builtin_entry(seg.word)) word.argument = b->argument;
        std::string_view rest = trim_left(seg.rest);
        // The subtraction is an offset only as long as seg.rest is a view into `before`; a copy
        // made on the way would break it.
        if (one_path(word.argument) || word.argument == argument_kind::colour)
            start = static_cast<std::size_t>(rest.data() - before.data());
    }
    word.start = start;
    std::string_view text = before.substr(start);
    // `color` keeps quote characters in its argument.
    word.value = word.argument == argument_kind::colour ? std::string(text) : without_quotes(text);
    // Taken from the raw text, because the value may have lost its quotes by now; completion_text
    // needs it to put the opening quote back.
    word.quoted = text.find('"') != std::string_view::npos;
    return word;
}

std::vector<std::string> completion_matches(const shell_state& s, const completion_word& word) {
    std::vector<std::string> out;
    if (word.command && word.value.find('/') == std::string::npos)
        add_command_names(s, word.value, out);
    else if (word.argument == argument_kind::colour)
        add_colour_codes(word.value, out);
    else if (word.argument != argument_kind::none)
        add_paths(word.value, word.argument, out);
    // unique drops only equal neighbours, so the sort must come first. Doubles are normal: "echo"
    // is a built-in and often a program in PATH too.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Starts with the first match and shortens it against each one: "playsound" and "playsound2" leave
// "playsound".
std::string common_prefix(const std::vector<std::string>& matches) {
    if (matches.empty()) return "";
    std::string prefix = matches.front();
    for (const std::string& m : matches) {
        std::size_t n = 0;
        while (n < prefix.size() && n < m.size() && prefix[n] == m[n]) ++n;
        prefix.resize(n);
    }
    // Never end inside a multi-byte character.
    std::size_t cut = prefix.size();
    while (cut > 0 && (static_cast<unsigned char>(prefix[cut - 1]) & 0xC0) == 0x80) --cut;
    // Here cut - 1 is the index of the last lead byte. "é" (C3 A9) and "è" (C3 A8) share only C3:
    // one byte is there, two are needed, so it is dropped. A complete character stays.
    if (cut > 0 && static_cast<unsigned char>(prefix[cut - 1]) >= 0xC0) {
        auto lead = static_cast<unsigned char>(prefix[cut - 1]);
        if (prefix.size() - (cut - 1) < utf8_size(lead)) prefix.resize(cut - 1);
    }
    return prefix;
}

// An unfinished text keeps its quote open and gets no blank, so typing can go on: "my " becomes
// `"my `. When finished, the quote is closed and a blank follows, except after a folder.
std::string completion_text(std::string_view match, bool quoted, bool finished) {
    bool quote = quoted || holds_white(match);
    bool folder = !match.empty() && match.back() == '/';
    std::string out;
    if (quote) out += '"';
    out += match;
    if (finished && quote) out += '"';
    if (finished && !folder) out += ' ';
    return out;
}

std::string_view listed_name(std::string_view match) {
    // The last character is left out of the search so that a folder's own slash does not count:
    // "src/builtins/" is listed as "builtins/", and "src/" stays whole.
    std::size_t slash = match.substr(0, match.empty() ? 0 : match.size() - 1).rfind('/');
    return slash == std::string_view::npos ? match : match.substr(slash + 1);
}

completion complete(const shell_state& s, std::string_view before) {
    completion_word word = word_before_cursor(before);
    std::vector<std::string> matches = completion_matches(s, word);
    completion out;
    out.start = word.start;
    std::string prefix = common_prefix(matches);
    // Cut before the first quote character, since inserting one would change how the line is read:
    // "it's " becomes "it". Without a quote, find_first_of gives npos and min keeps the full size.
    prefix.resize(std::min(prefix.size(), prefix.find_first_of("\"'")));
    // A sole match is finished off; several, or one with a quote character, only extend the word,
    // and only if the prefix is longer than what was typed. The text holds the whole word from
    // out.start on, not just the added part.
    if (matches.size() == 1 && !holds_quote(matches.front()))
        out.text = completion_text(matches.front(), word.quoted, true);
    else if (prefix.size() > word.value.size())
        out.text = completion_text(prefix, word.quoted, false);
    // Matches are listed only when there is nothing to insert, so a first completion may extend
    // the word and the next one show the choices.
    if (out.text.empty()) {
        for (const std::string& m : matches) {
            out.listed.push_back(listed_as(word, m));
            if (holds_quote(m)) out.note = s.data.message.quote_note;
        }
    }
    return out;
}
