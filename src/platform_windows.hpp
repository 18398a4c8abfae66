// Text between the shell's UTF-8 and the UTF-16 of Windows' own calls, for the Windows platform
// files alone.
#pragma once

#include <string>
#include <string_view>

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);
