// What the Windows platform files share, defined in platform_windows.cpp: text conversions
// between the system's UTF-16 and the shell's UTF-8, and a last word before the process ends.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);
// The system's reason for the last failure, as one line.
std::string last_error();

// Has `exit_now` call `fn` before it ends the process (the audio player closes its sounds: a
// media device left playing may take the process down with it while it is torn down).
void at_exit_now(void (*fn)());

}  // namespace platform
