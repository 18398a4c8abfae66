// The Windows console as the other Windows platform files need it; the rest of the shell sees
// platform.hpp.
#pragma once

namespace platform {

// Control events typed while a child runs, and those still on their way to the shell when it
// ends, are the child's: the shell neither ends nor counts them.
void hand_console_to_child(bool on);
// Gives the console back its code pages and modes as they were at start; safe on any thread.
void restore_console();
// Writes what is left of an unfinished character and restores the console: the end of output.
void finish_console();

}  // namespace platform
