// Tab completion at the prompt: command names, variables and paths, from the prompt's listings.
#include "prompt/completion.hpp"

#include <algorithm>
#include <utility>

#include "builtins/builtins.hpp"
#include "platform/platform.hpp"
#include "platform/utf8_path.hpp"
#include "text_rules.hpp"

namespace {

// The plug-ins among the entries of the cmd folder `dir`.
void add_plugins_of(const shell_state& s, const std::string& dir, const folder_listing& listing,
                    std::string_view prefix, std::vector<std::string>& out) {
    for (const folder_listing::entry& e : listing.entries) {
        if (!starts_with(e.name, prefix)) continue;
        std::string word = plugin_word(s, dir, e.name, e.folder);
        if (!word.empty()) out.push_back(std::move(word));
    }
}

// The plug-ins of the installation's cmd folder and of the user's own, as listed for the prompt.
void add_plugins(const shell_state& s, lookup_cache& cache, std::string_view prefix,
                 std::vector<std::string>& out) {
    if (listing_ptr listing = cmd_listing(s, cache, false))
        add_plugins_of(s, plugin_folder(s, false), *listing, prefix, out);
    if (s.user_cmd.empty()) return;
    listing_ptr listing = cmd_listing(s, cache, true);
    if (!listing) return;
    std::size_t from = out.size();
    add_plugins_of(s, s.user_cmd, *listing, prefix, out);
    // Those that another user could change do not run, so they are not offered either.
    auto refused = [&s](const std::string& name) {
        return !user_path_usable(s, plugin_path(s, name, true), false, false) &&
               !user_path_usable(s, python_path(s, name, true), false, false);
    };
    out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), refused),
              out.end());
}

// Programs of the PATH folders listed in time, which the interpreter can start; on Windows only
// names with an extension that PATHEXT lists, not every library and data file there.
void add_path_programs(lookup_cache& cache, std::string_view prefix,
                       std::vector<std::string>& out) {
    list_path(cache);
    std::vector<std::string> extensions = program_extensions();
    bool by_extension = platform::windows();
    for (std::size_t i = 0; i < cache.path_dirs.size(); ++i) {
        const listing_ptr& listing = cache.path_listings[i];
        if (!listing) continue;
        for (const folder_listing::entry& e : listing->entries)
            if (starts_with(e.name, prefix) &&
                (!by_extension || runs_by_extension(e.name, extensions)) &&
                startable(cache.path_dirs[i] + "/" + e.name))
                out.push_back(e.name);
        if (platform::interrupted()) return;
    }
}

// Names of environment variables, written as the shell reads them: "$NAME".
void add_variables(std::string_view typed, std::vector<std::string>& out) {
    for (const std::string& name : platform::environment_names())
        if (starts_with("$" + name, typed)) out.push_back("$" + name);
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

// The folder a typed "~/" or "$NAME/" stands for, with its "/"; "" when it stands for none.
std::string expanded(std::string_view kept) {
    std::string name = kept[0] == '~' ? "HOME" : std::string(kept.substr(1, kept.size() - 2));
    std::string out;
    if (!platform::environment(name.c_str(), out) || out.empty()) return "";
    if (!out.ends_with('/')) out += '/';
    return out;
}

// Paths relative to the current folder (or absolute, or below a kept "~/" or "$NAME/"); hidden
// names only when asked for. On Windows a drive alone ("C:") is completed as its root.
void add_paths(const completion_word& word, lookup_cache& cache, std::vector<std::string>& out) {
    std::string_view typed = word.value;
    if (word.kept == 1) {  // "~" alone: the home folder
        if (!expanded("~/").empty()) out.emplace_back("~/");
        return;
    }
    if (drive_alone(typed, word.windows)) {
        std::string root = std::string(typed) + '\\';
        if (platform::is_directory(root)) out.push_back(root);
        return;
    }
    typed_path split = split_typed_path(typed, word.windows);
    std::string dir(split.folder);
    std::string real = dir;
    if (word.kept > 0) {
        std::string base = expanded(typed.substr(0, word.kept));
        if (base.empty()) return;
        real = base + dir.substr(word.kept);
    }
    listing_ptr listing = folder_names(absolute_folder(real.empty() ? "." : real), true,
                                       lookup_clock::now(), cache.budget);
    if (!listing) return;
    std::string_view part = split.name;
    for (const folder_listing::entry& e : listing->entries) {
        const std::string& name = e.name;
        if (!starts_with(name, part) || (name[0] == '.' && !starts_with(part, "."))) continue;
        if (!suits(word.argument, name, e.folder)) continue;
        out.push_back(dir + name);
        if (e.folder) out.back() += split.separator;
    }
}

// The code characters of `color`; the typed code counts without case, as `color` takes it.
void add_colour_codes(std::string_view typed, std::vector<std::string>& out) {
    if (typed.size() > 1) return;
    for (const colour_code& c : colour_codes())
        if (typed.empty() || c.code == (typed[0] | 0x20)) out.emplace_back(1, c.code);
}

// How a match is listed: a path by its last component, a colour code with its colour's name.
std::string listed_as(const completion_word& word, std::string_view match) {
    if (word.argument != argument_kind::colour)
        return std::string(listed_name(match, word.windows));
    for (const colour_code& c : colour_codes())
        if (match[0] == c.code) return match[0] + std::string(" ") + std::string(c.name);
    return std::string(match);
}

// The longest start of `prefix` that can be inserted for the word's reader: it stops before a
// control character, "&&" and, for built-in words, a quote.
std::string insertable(const completion_word& word, std::string prefix) {
    std::size_t cut = prefix.find("&&");
    if (word.target == completion_target::builtin && word.argument != argument_kind::colour)
        cut = std::min(cut, prefix.find_first_of("\"'"));
    cut = std::min(cut, first_control(prefix));
    if (cut < prefix.size()) prefix.resize(cut);
    return prefix;
}

}  // namespace

bool runs_by_extension(std::string_view name, const std::vector<std::string>& extensions) {
    std::string ext = ascii_lower(extension(name, true));
    return !ext.empty() && std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

std::vector<std::string> completion_matches(const shell_state& s, lookup_cache& cache,
                                            const completion_word& word) {
    std::vector<std::string> out;
    bool path = word.value.find_first_of(word.windows ? "/\\" : "/") != std::string::npos ||
                word.kept > 0 || drive_alone(word.value, word.windows);
    if (word.variable) {
        add_variables(word.value, out);
    } else if (word.command && !path) {
        if (word.first)
            for (const builtin& b : builtin_table())
                if (starts_with(b.word, word.value)) out.emplace_back(b.word);
        if (word.first) add_plugins(s, cache, word.value, out);
        add_path_programs(cache, word.value, out);
    } else if (word.argument == argument_kind::colour) {
        add_colour_codes(word.value, out);
    } else if (word.argument != argument_kind::none) {
        add_paths(word, cache, out);
    }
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

std::string_view listed_name(std::string_view match, bool windows) {
    std::size_t slash =
        match.substr(0, match.empty() ? 0 : match.size() - 1).find_last_of(windows ? "/\\" : "/");
    return slash == std::string_view::npos ? match : match.substr(slash + 1);
}

completion complete(const shell_state& s, lookup_cache& cache, std::string_view before) {
    // This Tab may wait on listings within a budget of its own; the colours keep theirs.
    wait_budget colours = std::exchange(cache.budget, wait_budget{cache.allowance});
    completion_word word = word_before_cursor(before);
    std::vector<std::string> matches = completion_matches(s, cache, word);
    cache.budget = colours;
    completion out;
    out.start = word.start;
    if (matches.size() == 1) {
        std::string text = completion_text(word, matches.front(), true);
        if (refusal(word, matches.front(), text, true) == refused::no) out.text = text;
    }
    std::string prefix = insertable(word, common_prefix(matches));
    if (out.text.empty() && prefix.size() > word.value.size()) {
        std::string text = completion_text(word, prefix, false);
        if (refusal(word, prefix, text, false) == refused::no) out.text = text;
    }
    if (out.text.empty()) {
        for (const std::string& m : matches) {
            out.listed.push_back(listed_as(word, m));
            std::string text = completion_text(word, m, true);
            refused why = refusal(word, m, text, true);
            out.choices.push_back(why == refused::no ? std::move(text) : std::string());
            if (out.note.empty() && why != refused::no)
                out.note = refusal_note(s.data.message, why);
        }
    }
    return out;
}
