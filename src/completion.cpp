// Tab completion at the prompt: command names for the first word, paths for the others.
#include "completion.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "builtins/builtins.hpp"
#include "platform.hpp"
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
void for_each_entry(const fs::path& dir, F each) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (platform::interrupted()) return;
        each(*it);
    }
}

bool is_executable_file(const fs::directory_entry& entry) {
    std::error_code ec;
    fs::file_status st = entry.status(ec);
    if (ec || !fs::is_regular_file(st)) return false;
    using p = fs::perms;
    return (st.permissions() & (p::owner_exec | p::group_exec | p::others_exec)) != p::none;
}

// The installation's plug-ins: cmd/<word>.<extensions_file> and cmd/<word>/index.py.
void add_plugins(const shell_state& s, std::string_view prefix, std::vector<std::string>& out) {
    std::string suffix = "." + s.data.extensions_file;
    for_each_entry(s.main + "/cmd", [&](const fs::directory_entry& entry) {
        std::string name = entry.path().filename().string();
        if (!starts_with(name, prefix)) return;
        std::error_code ec;
        if (entry.is_directory(ec)) {
            if (platform::exists(entry.path().string() + "/index.py")) out.push_back(name);
        } else if (name.size() > suffix.size() &&
                   name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(name.substr(0, name.size() - suffix.size()));
        }
    });
}

void add_path_programs(std::string_view prefix, std::vector<std::string>& out) {
    const char* path = std::getenv("PATH");
    if (!path) return;
    char separator = platform::windows() ? ';' : ':';
    std::string_view rest = path;
    while (!rest.empty()) {
        std::size_t end = rest.find(separator);
        std::string_view dir = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (dir.empty()) continue;
        for_each_entry(fs::path(dir), [&](const fs::directory_entry& entry) {
            std::string name = entry.path().filename().string();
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

// Paths relative to the current folder (or absolute); hidden names only when asked for.
void add_paths(std::string_view typed, std::vector<std::string>& out) {
    std::size_t slash = typed.rfind('/');
    std::string dir(slash == std::string_view::npos ? "" : typed.substr(0, slash + 1));
    std::string_view part = slash == std::string_view::npos ? typed : typed.substr(slash + 1);
    for_each_entry(dir.empty() ? fs::path(".") : fs::path(dir), [&](const fs::directory_entry& e) {
        std::string name = e.path().filename().string();
        if (!starts_with(name, part) || (name[0] == '.' && !starts_with(part, "."))) return;
        std::error_code ec;
        out.push_back(dir + name + (e.is_directory(ec) ? "/" : ""));
    });
}

}  // namespace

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
    word.start = start;
    std::string_view text = before.substr(start);
    word.value = without_quotes(text);
    word.quoted = text.find('"') != std::string_view::npos;
    word.command = trim(before.substr(segment_start, start - segment_start)).empty();
    return word;
}

std::vector<std::string> completion_matches(const shell_state& s, const completion_word& word) {
    std::vector<std::string> out;
    if (word.command && word.value.find('/') == std::string::npos)
        add_command_names(s, word.value, out);
    else
        add_paths(word.value, out);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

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
    if (cut > 0 && static_cast<unsigned char>(prefix[cut - 1]) >= 0xC0) {
        auto lead = static_cast<unsigned char>(prefix[cut - 1]);
        if (prefix.size() - (cut - 1) < utf8_size(lead)) prefix.resize(cut - 1);
    }
    return prefix;
}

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
    std::size_t slash = match.substr(0, match.empty() ? 0 : match.size() - 1).rfind('/');
    return slash == std::string_view::npos ? match : match.substr(slash + 1);
}
