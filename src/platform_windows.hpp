// What the Windows units of the platform layer share: text between UTF-8 and the system's UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace win {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace win
