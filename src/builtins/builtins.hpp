// The table of built-in words and the handlers of the words in src/builtins/.
#pragma once

#include <span>
#include <string_view>

#include "shell_state.hpp"
#include "text_rules.hpp"

using builtin_handler = void (*)(shell_state&, const segment&);

// What a built-in word takes after it, as completion offers it.
enum class argument_kind {
    none,    // nothing: the rest is ignored
    text,    // words of text, completed as paths
    folder,  // one path to a folder
    script,  // one path to a ".sh" script
    sound,   // one path to a ".wav" or ".mp3" file
    colour,  // colour codes
};

struct builtin {
    std::string_view word;
    builtin_handler run;
    argument_kind argument;
};

// The built-in words, sorted; also what completion offers.
std::span<const builtin> builtin_table();
// The handler of a built-in word (matched exactly, with case), or nullptr.
builtin_handler find_builtin(std::string_view word);
// The entry of a built-in word, or nullptr.
const builtin* find_builtin_entry(std::string_view word);
// The handler of a label segment (":name"), which the script runner owns: the dispatcher reaches
// it through the table, as it reaches `bash`, and so never includes the script runner.
builtin_handler label_handler();

// Control words (table.cpp).
void builtin_none(shell_state&, const segment&);
void builtin_exit(shell_state&, const segment&);

// Folders (folder.cpp).
void builtin_pwd(shell_state&, const segment&);
void builtin_cd(shell_state&, const segment&);
void builtin_ls(shell_state&, const segment&);
void builtin_tree(shell_state&, const segment&);

// Text and terminal (terminal.cpp).
void builtin_echo(shell_state&, const segment&);
void builtin_title(shell_state&, const segment&);
void builtin_cls(shell_state&, const segment&);
void builtin_help(shell_state&, const segment&);
void builtin_lang(shell_state&, const segment&);
void builtin_what(shell_state&, const segment&);
void builtin_grep(shell_state&, const segment&);
void builtin_secret(shell_state&, const segment&);
void builtin_pause(shell_state&, const segment&);

// Colour (color.cpp).
void builtin_color(shell_state&, const segment&);
struct colour_code {
    char code;
    int foreground;  // the SGR parameter of the text colour
    std::string_view name;
};
// The code characters `color` takes, in the order its help lists them.
std::span<const colour_code> colour_codes();

// Sound (sound.cpp).
void builtin_playsound(shell_state&, const segment&);
void builtin_playsound2(shell_state&, const segment&);
void builtin_stopsound(shell_state&, const segment&);
