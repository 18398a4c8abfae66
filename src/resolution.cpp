// Deciding what a segment is: built-in form, plug-ins, program files or the system's interpreter.
#include "resolution.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "builtins/builtins.hpp"
#include "platform/plain_command.hpp"
#include "platform/platform.hpp"
#include "platform/utf8_path.hpp"

namespace fs = std::filesystem;

namespace {

// The command processor's own words on Windows, in lower case and sorted.
constexpr std::array<std::string_view, 43> cmd_words = {
    "assoc", "break", "call",  "cd",       "chdir",  "cls",    "color", "copy",     "date",
    "del",   "dir",   "echo",  "endlocal", "erase",  "exit",   "for",   "ftype",    "goto",
    "if",    "md",    "mkdir", "mklink",   "move",   "path",   "pause", "popd",     "prompt",
    "pushd", "rd",    "rem",   "ren",      "rename", "rmdir",  "set",   "setlocal", "shift",
    "start", "time",  "title", "type",     "ver",    "verify", "vol",
};
static_assert(std::is_sorted(cmd_words.begin(), cmd_words.end()));

// Names compare without case on Windows, as its file systems and command processor do.
std::string folded(std::string_view name) {
    std::string out(name);
    if (platform::windows())
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool has_separator(std::string_view word) {
    return word.find('/') != std::string_view::npos ||
           (platform::windows() && (word.find('\\') != std::string_view::npos ||
                                    word.find(':') != std::string_view::npos));
}

// A name that stands for itself in a folder listing (no separator, not "." or "..").
bool listable(std::string_view word) {
    return !has_separator(word) && word != "." && word != "..";
}

// The answer given before to `key`, or `ask()` remembered as it.
template <typename F>
bool remembered(lookup_cache& cache, std::string key, F ask) {
    auto [it, fresh] = cache.answers.try_emplace(std::move(key), false);
    if (fresh) it->second = ask();
    return it->second;
}

bool exists_once(lookup_cache* cache, const std::string& path) {
    if (!cache) return platform::exists(path);
    return remembered(*cache, "e:" + path, [&] { return platform::exists(path); });
}

void list_names(const std::string& dir, std::unordered_set<std::string>& names) {
    std::string err;  // a folder that cannot be listed holds nothing to find
    platform::list_dir(
        dir, false,
        [&](std::string_view name, bool) {
            names.insert(folded(name));
            return true;
        },
        err);
}

std::string plugin_dir(const shell_state& s, bool user) {
    return user ? s.user_cmd : s.main + "/cmd";
}

bool in_cmd(const shell_state& s, lookup_cache& cache, std::string_view name, bool user) {
    bool& listed = user ? cache.user_cmd_listed : cache.cmd_listed;
    std::unordered_set<std::string>& names = user ? cache.user_cmd_names : cache.cmd_names;
    if (!listed) {
        list_names(plugin_dir(s, user), names);
        listed = true;
    }
    return names.count(folded(name)) != 0;
}

bool plugin_file_exists(const shell_state& s, lookup_cache* cache, std::string_view word,
                        bool user) {
    if (!cache || !listable(word)) return exists_once(cache, plugin_path(s, word, user));
    return in_cmd(s, *cache, std::string(word) + "." + s.data.extensions_file, user);
}

bool python_plugin_exists(const shell_state& s, lookup_cache* cache, std::string_view word,
                          bool user) {
    if (cache && listable(word) && !in_cmd(s, *cache, word, user)) return false;
    return exists_once(cache, python_path(s, word, user));
}

// A file the interpreter can start: on POSIX a regular file with an execute bit, on Windows any
// file with an extension of PATHEXT.
bool startable(const std::string& path) {
    std::error_code ec;
    fs::file_status st = fs::status(platform::utf8_path(path), ec);
    if (ec || !fs::is_regular_file(st)) return false;
    if (platform::windows()) return true;
    using p = fs::perms;
    return (st.permissions() & (p::owner_exec | p::group_exec | p::others_exec)) != p::none;
}

std::vector<std::string> split_list(std::string_view text, char separator) {
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find(separator, start);
        out.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// The extensions the command processor tries after a bare name, in lower case.
std::vector<std::string> program_extensions() {
    if (!platform::windows()) return {""};
    std::string listed;
    if (!platform::environment("PATHEXT", listed)) listed = ".COM;.EXE;.BAT;.CMD";
    std::vector<std::string> out{""};
    for (std::string& e : split_list(listed, ';'))
        if (!e.empty()) out.push_back(folded(e));
    return out;
}

// The folders searched for a bare name: PATH (with the current folder first on Windows, and in
// place of an empty entry on POSIX), or the POSIX shell's default PATH when it is not set.
void list_path(lookup_cache& cache) {
    cache.path_listed = true;
    bool windows = platform::windows();
    std::string path;
    if (!platform::environment("PATH", path) && !windows)
        path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    if (windows) cache.path_dirs.emplace_back(".");
    for (const std::string& dir : split_list(path, windows ? ';' : ':')) {
        if (!dir.empty())
            cache.path_dirs.push_back(dir);
        else if (!windows)
            cache.path_dirs.emplace_back(".");
    }
    for (const std::string& dir : cache.path_dirs) list_names(dir, cache.path_names);
}

bool on_path(lookup_cache& cache, std::string_view word) {
    if (!cache.path_listed) list_path(cache);
    for (const std::string& ext : program_extensions()) {
        std::string name = folded(word) + ext;
        if (!cache.path_names.count(name)) continue;
        for (const std::string& dir : cache.path_dirs)
            if (startable(dir + "/" + name)) return true;
    }
    return false;
}

bool startable_path(std::string_view path) {
    for (const std::string& ext : program_extensions())
        if (startable(std::string(path) + ext)) return true;
    return false;
}

// Characters that quote, expand, redirect or separate in the interpreter's reading of a word.
bool read_specially(std::string_view word) {
    std::string_view special = platform::windows() ? "&|<>^%\"()" : "|&;<>()$`\\\"'*?[#~={}!";
    return word.find_first_of(special) != std::string_view::npos;
}

bool own_word(std::string_view word) {
    if (platform::windows())
        return std::binary_search(cmd_words.begin(), cmd_words.end(), folded(word));
    return shell_word(word);
}

}  // namespace

std::string plugin_path(const shell_state& s, std::string_view word, bool user) {
    return plugin_dir(s, user) + "/" + std::string(word) + "." + s.data.extensions_file;
}

std::string python_path(const shell_state& s, std::string_view word, bool user) {
    return plugin_dir(s, user) + "/" + std::string(word) + "/index.py";
}

command_kind resolve_command(const shell_state& s, const segment& seg, lookup_cache* cache) {
    if (trim_left(seg.text).empty()) return command_kind::blank;
    if (starts_with(seg.text, "./")) return command_kind::dot_slash;
    if (starts_with(seg.text, ":")) return command_kind::label;
    if (find_builtin(seg.word)) return command_kind::builtin;
    if (plugin_file_exists(s, cache, seg.word, false)) return command_kind::plugin_file;
    if (python_plugin_exists(s, cache, seg.word, false)) return command_kind::python_plugin;
    if (!s.user_cmd.empty()) {
        if (plugin_file_exists(s, cache, seg.word, true)) return command_kind::user_plugin;
        if (python_plugin_exists(s, cache, seg.word, true)) return command_kind::user_python;
    }
    if (!extension(seg.word, platform::windows()).empty() &&
        exists_once(cache, std::string(seg.word)))
        return command_kind::program_file;
    return command_kind::system;
}

system_word find_system_word(lookup_cache& cache, std::string_view word) {
    if (word.empty() || read_specially(word)) return system_word::unknown;
    if (own_word(word)) return system_word::own_word;
    bool found =
        has_separator(word)
            ? remembered(cache, "x:" + std::string(word), [&] { return startable_path(word); })
            : remembered(cache, "p:" + std::string(word), [&] { return on_path(cache, word); });
    return found ? system_word::program : system_word::not_found;
}

bool dot_slash_found(lookup_cache& cache, std::string_view program) {
    std::string_view word = make_segment(program).word;
    if (word.empty() || read_specially(word)) return true;
    std::string path = std::string(platform::program_prefix()) + std::string(word);
    return remembered(cache, "x:" + path, [&] { return startable_path(path); });
}
