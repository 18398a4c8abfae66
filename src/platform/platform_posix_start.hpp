// Starting and ending processes on POSIX systems. Fuzz builds link a stand-in that records what
// would start instead (CMakeLists.txt picks it), so nothing starts or ends there.
#pragma once

#include <string>

namespace platform {

// Starts a program and waits for it with the signal handling of `system`: the shell never sees
// SIGINT or SIGQUIT and holds SIGCHLD meanwhile; the child starts clean, with an empty mask and
// the keyboard's signals and the stops of job control at their defaults (unless the shell found
// them ignored; see `platform::become_interactive`). `status` gets the raw status /bin/sh would
// have ended with. False when the program cannot start.
bool start_program(const std::string& program, char* const* argv, char* const* envp, int& status);

// Hands a text to /bin/sh, as `system` does; the raw status, or -1 when no child starts.
int start_shell(const std::string& command);

// Whether the last child that ran was killed by a signal, which may leave the terminal in its
// own modes; the line editor then puts back those of the prompt before.
bool last_child_killed();

}  // namespace platform
