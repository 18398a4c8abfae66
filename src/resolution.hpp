// What `command` does with a segment, decided without running anything: the dispatcher acts on
// the answer, and the prompt colours each command word by it while the line is typed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_state.hpp"
#include "text_rules.hpp"

enum class command_kind {
    blank,          // nothing runs
    dot_slash,      // "./program": a program from the current folder
    label,          // ":name"
    builtin,        // a word of the built-in table
    plugin_file,    // cmd/<word>.<extensions_file>
    python_plugin,  // cmd/<word>/index.py
    user_plugin,    // the same two in the user's own cmd folder, looked for after the
    user_python,    // installation's, so that theirs never hide an administrator's
    program_file,   // a word with an extension that names an existing path
    system,         // the whole segment goes to the system's command interpreter
};

// How `resolve_command` learns what is on disk. The dispatcher asks the file system at once; the
// prompt answers from the listings it made for this prompt (src/prompt/lookup.hpp).
struct path_questions {
    // Whether the installation's cmd folder, or the `user`'s own, holds an entry `name`.
    std::function<bool(std::string_view name, bool user)> in_cmd;
    std::function<bool(const std::string& path)> exists;
    // Whether a user's plug-in at `path` may run (see `user_path_usable`), asked without a word.
    std::function<bool(const std::string& path)> own_usable;
};

// Whether `path` in the user's folder (a plug-in file, for a Python plug-in its index.py) is there
// and may be used: it, the folders above it and what a link leads to can be changed by this user
// alone. One that is there but may not gets its line, unless it is not to `say`. Asked at every
// use, so a folder that others could change since start-up is not used either.
bool user_path_usable(const shell_state& s, const std::string& path, bool folder, bool say = true);

// The installation's cmd folder, or the `user`'s own.
std::string plugin_folder(const shell_state& s, bool user);
// The path of the plug-in file and of the Python plug-in that `word` names, in the
// installation's cmd folder or the `user`'s own.
std::string plugin_path(const shell_state& s, std::string_view word, bool user = false);
std::string python_path(const shell_state& s, std::string_view word, bool user = false);

// The kind of a segment; with no questions given the file system is asked now, as the
// dispatcher does.
command_kind resolve_command(const shell_state& s, const segment& seg,
                             const path_questions* ask = nullptr);

// Whether a word is a path rather than a name looked up in folders.
bool has_separator(std::string_view word);

// The plug-in that an entry of a cmd folder stands for: a "<word>.<extensions_file>" file or a
// "<word>" folder holding index.py gives its word; anything else gives "".
std::string plugin_word(const shell_state& s, const std::string& dir, const std::string& entry,
                        bool folder);
// The plug-ins of the cmd folder `dir`, listed now, in the folder's order.
std::vector<std::string> plugin_names(const shell_state& s, const std::string& dir);
