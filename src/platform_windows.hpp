// What the Windows units of the platform layer share.
#pragma once

#include <string>
#include <string_view>

namespace win {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

// Closes every sound still open, as the process ends: a media device left playing may take the
// process down with it while it is torn down.
void close_sounds();

}  // namespace win
