// What the Windows platform files share, defined in platform_windows.cpp: text conversions
// between the system's UTF-16 and the shell's UTF-8, the system's error texts, and a last word
// before the process ends.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);
// The system's words for an error code (from GetLastError), without a final full stop.
std::string error_text(unsigned long code);

// Has `exit_now` call `fn` before it ends the process (the audio player closes its sounds: a
// media device left playing may take the process down with it while it is torn down).
void at_exit_now(void (*fn)());

}  // namespace platform
