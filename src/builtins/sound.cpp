// Built-in words: sound (not built yet: each does nothing).
#include "builtins.hpp"

void builtin_playsound(shell_state&, const segment&) {}
void builtin_playsound2(shell_state&, const segment&) {}
void builtin_stopsound(shell_state&, const segment&) {}
