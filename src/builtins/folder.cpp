// Built-in words: folder (not built yet: each does nothing).
#include "builtins.hpp"

void builtin_pwd(shell_state&, const segment&) {}
void builtin_cd(shell_state&, const segment&) {}
void builtin_ls(shell_state&, const segment&) {}
void builtin_tree(shell_state&, const segment&) {}
