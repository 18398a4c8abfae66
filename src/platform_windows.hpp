// What the Windows files of the platform layer share, defined in platform_windows.cpp.
#pragma once

#include <string>
#include <string_view>

namespace win {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

// Has `exit_now` call `fn` before it ends the process (the audio player closes its sounds: a
// media device left playing may take the process down with it while it is torn down).
void at_exit_now(void (*fn)());

}  // namespace win
