// Text conversions of the Windows platform files: the system's UTF-16 and the shell's UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace platform
