// Paths of std::filesystem made from the shell's UTF-8 text and read back as UTF-8: a path made
// from a plain std::string is read in the system's narrow code page, which on Windows need not be
// UTF-8, and turning a path back into one may fail there for names that code page lacks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_text(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace platform
