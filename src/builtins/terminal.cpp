// Built-in words: terminal (not built yet: each does nothing).
#include "builtins.hpp"

void builtin_echo(shell_state&, const segment&) {}
void builtin_title(shell_state&, const segment&) {}
void builtin_cls(shell_state&, const segment&) {}
void builtin_help(shell_state&, const segment&) {}
void builtin_lang(shell_state&, const segment&) {}
void builtin_what(shell_state&, const segment&) {}
void builtin_grep(shell_state&, const segment&) {}
void builtin_secret(shell_state&, const segment&) {}
void builtin_pause(shell_state&, const segment&) {}
