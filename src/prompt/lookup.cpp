// The prompt's view of the file system: segment kinds, the interpreter's command words and the
// cmd and PATH folders, asked once per prompt.
#include "prompt/lookup.hpp"

#include <filesystem>
#include <system_error>

#include "platform/platform.hpp"
#include "platform/utf8_path.hpp"

namespace fs = std::filesystem;

namespace {

// The answer given before to `key`, or `ask()` remembered as it.
template <typename F>
bool remembered(lookup_cache& cache, std::string key, F ask) {
    auto [it, fresh] = cache.answers.try_emplace(std::move(key), false);
    if (fresh) it->second = ask();
    return it->second;
}

// Whether a cmd folder holds `name`: true or false from its listing, or, when that is not ready
// in time, from the file system as the dispatcher asks it.
bool in_cmd(const shell_state& s, lookup_cache& cache, std::string_view name, bool user) {
    listing_ptr cmd = cmd_listing(s, cache, user);
    if (cmd) return cmd->names.count(folded(name)) != 0;
    ++cache.unsure;
    return exists_once(cache, plugin_folder(s, user) + "/" + std::string(name));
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

enum class answer { yes, no, unknown };

// Whether a PATH folder holds a program of this name; unknown when it is not found and a folder
// was not listed for this prompt in time.
answer on_path(lookup_cache& cache, std::string_view word) {
    list_path(cache);
    bool complete = true;
    for (std::size_t i = 0; i < cache.path_dirs.size(); ++i) {
        complete = complete && cache.path_fresh[i];
        const listing_ptr& listing = cache.path_listings[i];
        if (!listing) continue;
        for (const std::string& ext : program_extensions()) {
            std::string name = folded(word) + ext;
            if (listing->names.count(name) && startable(cache.path_dirs[i] + "/" + name))
                return answer::yes;
        }
    }
    return complete ? answer::no : answer::unknown;
}

bool startable_path(std::string_view path) {
    for (const std::string& ext : program_extensions())
        if (startable(std::string(path) + ext)) return true;
    return false;
}

// Characters that quote, expand, redirect or separate in the interpreter's reading of a word;
// "~" and "#" only at its start, and "[" only when a "]" closes a pattern after it.
bool read_specially(std::string_view word) {
    if (platform::windows()) return word.find_first_of("&|<>^%\"()") != std::string_view::npos;
    constexpr std::string_view special = "|&;<>()$`\\\"'*?[={}";
    if (word[0] == '~' || word[0] == '#') return true;
    for (std::size_t i = word.find_first_of(special); i != std::string_view::npos;
         i = word.find_first_of(special, i + 1))
        if (word[i] != '[' || word.find(']', i + 1) != std::string_view::npos) return true;
    return false;
}

}  // namespace

command_kind resolve_at_prompt(const shell_state& s, const segment& seg, lookup_cache& cache) {
    path_questions ask{
        [&](std::string_view name, bool user) { return in_cmd(s, cache, name, user); },
        [&](const std::string& path) { return exists_once(cache, path); },
        [&](const std::string& path) {
            return remembered(cache, "u:" + path,
                              [&] { return user_path_usable(s, path, false, false); });
        }};
    return resolve_command(s, seg, &ask);
}

bool exists_once(lookup_cache& cache, const std::string& path) {
    return remembered(cache, "e:" + path, [&] { return platform::exists(path); });
}

system_word find_system_word(lookup_cache& cache, std::string_view word) {
    if (word.empty()) return system_word::unknown;
    // "[", "{" and "!" are words of the interpreter before they are anything special.
    if (own_word(cache.sh, word)) return system_word::own_word;
    if (read_specially(word)) return system_word::unknown;
    if (has_separator(word)) {
        bool found =
            remembered(cache, "x:" + std::string(word), [&] { return startable_path(word); });
        return found ? system_word::program : system_word::not_found;
    }
    std::string key = "p:" + std::string(word);
    if (auto it = cache.answers.find(key); it != cache.answers.end())
        return it->second ? system_word::program : system_word::not_found;
    answer found = on_path(cache, word);
    if (found == answer::unknown) {  // asked again at the next key
        ++cache.unsure;
        return system_word::unknown;
    }
    cache.answers.emplace(key, found == answer::yes);
    return found == answer::yes ? system_word::program : system_word::not_found;
}

bool dot_slash_found(lookup_cache& cache, std::string_view program) {
    std::string_view word = make_segment(program).word;
    if (word.empty() || read_specially(word)) return true;
    std::string path = std::string(platform::program_prefix()) + std::string(word);
    return remembered(cache, "x:" + path, [&] { return startable_path(path); });
}

void list_path(lookup_cache& cache) {
    if (!cache.path_split) {
        cache.path_split = true;
        bool windows = platform::windows();
        // The POSIX shell's own default when PATH is not set; on Windows the current folder
        // comes first, and on POSIX an empty entry stands for it.
        std::string path;
        if (!platform::environment("PATH", path) && !windows)
            path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
        std::vector<std::string> dirs;
        if (windows) dirs.emplace_back(".");
        for (std::string& dir : split_list(path, windows ? ';' : ':'))
            if (!dir.empty() || !windows) dirs.push_back(dir.empty() ? "." : std::move(dir));
        for (const std::string& dir : dirs) {
            cache.path_dirs.push_back(absolute_folder(dir));
            request_listing(cache.path_dirs.back(), false, cache.since);
        }
        cache.path_listings.resize(dirs.size());
        cache.path_fresh.resize(dirs.size(), false);
    }
    for (std::size_t i = 0; i < cache.path_dirs.size(); ++i) {
        if (cache.path_fresh[i]) continue;
        bool fresh = false;
        cache.path_listings[i] =
            folder_names(cache.path_dirs[i], false, cache.since, cache.budget, &fresh);
        cache.path_fresh[i] = fresh;
    }
}

listing_ptr cmd_listing(const shell_state& s, lookup_cache& cache, bool user) {
    listing_ptr& listing = user ? cache.user_cmd : cache.cmd;
    bool& fresh = user ? cache.user_cmd_fresh : cache.cmd_fresh;
    if (!fresh)
        listing = folder_names(absolute_folder(plugin_folder(s, user)), true, cache.since,
                               cache.budget, &fresh);
    return listing;
}

bool startable(const std::string& path) {
    std::error_code ec;
    fs::file_status st = fs::status(platform::utf8_path(path), ec);
    if (ec || !fs::is_regular_file(st)) return false;
    if (platform::windows()) return true;
    using p = fs::perms;
    return (st.permissions() & (p::owner_exec | p::group_exec | p::others_exec)) != p::none;
}

std::vector<std::string> program_extensions() {
    if (!platform::windows()) return {""};
    std::string listed;
    if (!platform::environment("PATHEXT", listed)) listed = ".COM;.EXE;.BAT;.CMD";
    std::vector<std::string> out{""};
    for (std::string& e : split_list(listed, ';'))
        if (!e.empty()) out.push_back(folded(e));
    return out;
}

std::string absolute_folder(std::string_view dir) {
    if (platform::is_absolute(dir)) return std::string(dir);
    std::string here;
    if (!platform::current_dir(here)) return std::string(dir);
    if (dir == ".") return here;
    return here + (here.ends_with('/') || here.ends_with('\\') ? "" : "/") + std::string(dir);
}
