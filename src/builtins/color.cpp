// Built-in words: color (not built yet: each does nothing).
#include "builtins.hpp"

void builtin_color(shell_state&, const segment&) {}
