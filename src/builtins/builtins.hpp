// The table of built-in words and the handlers of the words in src/builtins/.
#pragma once

#include <span>
#include <string_view>

#include "../shell_state.hpp"
#include "../text_rules.hpp"

using builtin_handler = void (*)(shell_state&, const segment&);

struct builtin {
    std::string_view word;
    builtin_handler run;
};

// The built-in words, sorted; also what completion offers.
std::span<const builtin> builtin_table();
// The handler of a built-in word (matched exactly, with case), or nullptr.
builtin_handler find_builtin(std::string_view word);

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

// Sound (sound.cpp).
void builtin_playsound(shell_state&, const segment&);
void builtin_playsound2(shell_state&, const segment&);
void builtin_stopsound(shell_state&, const segment&);
