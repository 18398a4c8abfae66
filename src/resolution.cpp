// Deciding what a segment is: built-in form, plug-ins, program files or the system's interpreter.
#include "resolution.hpp"

#include "builtins/builtins.hpp"
#include "output.hpp"
#include "platform/platform.hpp"

namespace {

// A name that stands for itself in a folder listing (no separator, not "." or "..").
bool listable(std::string_view word) {
    return !has_separator(word) && word != "." && word != "..";
}

// With `ask` null, as the dispatcher calls it, the disk is read now; otherwise the prompt's
// remembered answer is used, so both callers share one order of tests.
bool exists(const path_questions* ask, const std::string& path) {
    return ask ? ask->exists(path) : platform::exists(path);
}

// A listing holds only direct entries, so a word such as "a/b" cannot be looked up there and is
// asked about by its full path.
bool plugin_file_exists(const shell_state& s, const path_questions* ask, std::string_view word,
                        bool user) {
    if (!ask || !listable(word)) return exists(ask, plugin_path(s, word, user));
    return ask->in_cmd(std::string(word) + "." + s.data.extensions_file, user);
}

bool python_plugin_exists(const shell_state& s, const path_questions* ask, std::string_view word,
                          bool user) {
    // The listing can only rule a word out here: an entry of that name may be a plain file or a
    // folder without index.py, so a hit still needs the path test below.
    if (ask && listable(word) && !ask->in_cmd(word, user)) return false;
    return exists(ask, python_path(s, word, user));
}

// Whether a user's plug-in may run, looked at again each time the dispatcher asks (just before
// it runs), where its refusal is said; for the prompt's colours, once a prompt and silently.
bool own_usable(const shell_state& s, const path_questions* ask, const std::string& path) {
    return ask ? ask->own_usable(path) : user_path_usable(s, path, false);
}

}  // namespace

bool user_path_usable(const shell_state& s, const std::string& path, bool folder, bool say) {
    std::string at, fault;
    // False here means nothing usable and nothing to report; a non-empty `fault` means a refusal,
    // told with `at`, which need not be `path` itself.
    if (!platform::look_at_own(path, folder, {s.user_dir, s.user_top}, at, fault)) return false;
    if (fault.empty()) return true;
    if (say) print_fault(fault_line(at, fault));
    return false;
}

std::string plugin_folder(const shell_state& s, bool user) {
    // An empty `user_cmd` would make the paths built on this start at "/", so `resolve_command`
    // checks it before asking about the user's plug-ins.
    return user ? s.user_cmd : s.main + "/cmd";
}

std::string plugin_path(const shell_state& s, std::string_view word, bool user) {
    return plugin_folder(s, user) + "/" + std::string(word) + "." + s.data.extensions_file;
}

std::string python_path(const shell_state& s, std::string_view word, bool user) {
    return plugin_folder(s, user) + "/" + std::string(word) + "/index.py";
}

// The first match wins, so a built-in hides a plug-in of the same name. `external_command`
// rebuilds the path from the word and the kind returned here, so both must keep using the same
// path helpers.
command_kind resolve_command(const shell_state& s, const segment& seg, const path_questions* ask) {
    if (trim_left(seg.text).empty()) return command_kind::blank;
    if (starts_with(seg.text, "./")) return command_kind::dot_slash;
    if (starts_with(seg.text, ":")) return command_kind::label;
    if (find_builtin(seg.word)) return command_kind::builtin;
    if (plugin_file_exists(s, ask, seg.word, false)) return command_kind::plugin_file;
    if (python_plugin_exists(s, ask, seg.word, false)) return command_kind::python_plugin;
    if (!s.user_cmd.empty()) {
        // A refused plug-in file does not end the search: the user's Python plug-in of that name
        // is tried next, then a program file, then the system.
        if (plugin_file_exists(s, ask, seg.word, true) &&
            own_usable(s, ask, plugin_path(s, seg.word, true)))
            return command_kind::user_plugin;
        if (python_plugin_exists(s, ask, seg.word, true) &&
            own_usable(s, ask, python_path(s, seg.word, true)))
            return command_kind::user_python;
    }
    // Without an extension even an existing file is left to the system's interpreter.
    if (!extension(seg.word, platform::windows()).empty() && exists(ask, std::string(seg.word)))
        return command_kind::program_file;
    return command_kind::system;
}

bool has_separator(std::string_view word) {
    // On POSIX a backslash or colon is an ordinary character of a name, so "a:b" is a path only on
    // Windows.
    return word.find('/') != std::string_view::npos ||
           (platform::windows() && (word.find('\\') != std::string_view::npos ||
                                    word.find(':') != std::string_view::npos));
}

std::string plugin_word(const shell_state& s, const std::string& dir, const std::string& entry,
                        bool folder) {
    if (folder) return platform::exists(dir + "/" + entry + "/index.py") ? entry : std::string();
    std::string suffix = "." + s.data.extensions_file;
    // The strict comparison keeps out an entry that is nothing but the suffix, which would give an
    // empty word.
    if (entry.size() > suffix.size() && entry.ends_with(suffix))
        return entry.substr(0, entry.size() - suffix.size());
    return {};
}

// A word that has both a plug-in file and a Python folder appears twice, and a listing error is
// not passed on to the caller.
std::vector<std::string> plugin_names(const shell_state& s, const std::string& dir) {
    std::vector<std::string> names;
    std::string err;
    platform::list_dir(
        dir, true,
        [&](std::string_view entry, bool folder) {
            // A link to a folder counts as the folder, as at the prompt.
            std::string name(entry);
            folder = folder || platform::is_directory(dir + "/" + name);
            std::string word = plugin_word(s, dir, name, folder);
            if (!word.empty()) names.push_back(std::move(word));
            return true;
        },
        err);
    return names;
}
