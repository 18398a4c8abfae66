// What `command` does with a segment, decided without running anything: the dispatcher acts on
// the answer, and the prompt colours each command word by it while the line is typed.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// What the system's command interpreter makes of the command word it is given.
enum class system_word {
    own_word,   // a keyword or built-in of the interpreter itself
    program,    // a program it finds (on PATH or by its path)
    not_found,  // nothing it could start
    unknown,    // the word holds characters the interpreter reads specially; nothing is guessed
};

// The file system as seen once per prompt: the `cmd` folder listed once, PATH listed once, and
// every other path asked about once. Made fresh for each prompt, so a key never waits on the
// file system for a question an earlier key already asked.
struct lookup_cache {
    bool cmd_listed = false;
    std::unordered_set<std::string> cmd_names;  // entries of cmd/ (lower case on Windows)
    bool user_cmd_listed = false;
    std::unordered_set<std::string> user_cmd_names;  // entries of the user's cmd/, likewise
    bool path_listed = false;
    std::vector<std::string> path_dirs;
    std::unordered_set<std::string> path_names;     // entries of the PATH folders (likewise)
    std::unordered_map<std::string, bool> answers;  // path or word -> the answer given before
};

// The path of the plug-in file and of the Python plug-in that `word` names, in the
// installation's cmd folder or the `user`'s own.
std::string plugin_path(const shell_state& s, std::string_view word, bool user = false);
std::string python_path(const shell_state& s, std::string_view word, bool user = false);

// The kind of a segment; with no cache the file system is asked now, as the dispatcher does.
command_kind resolve_command(const shell_state& s, const segment& seg,
                             lookup_cache* cache = nullptr);

// How the system's command interpreter would take `word` as the first word of its text.
system_word find_system_word(lookup_cache& cache, std::string_view word);

// Whether the program text of a "./" segment names something in the current folder.
bool dot_slash_found(lookup_cache& cache, std::string_view program);
