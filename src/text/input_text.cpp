// Raw input text: NUL bytes removed and the cap on one line.
#include "text/input_text.hpp"

#include <algorithm>

void remove_nul(std::string& text) {
    if (text.find('\0') != std::string::npos) std::erase(text, '\0');
}

void add_input(std::string& line, std::string_view bytes, bool& dropped) {
    if (dropped) return;
    std::size_t start = line.size();
    line.append(bytes);
    if (line.find('\0', start) != std::string::npos)
        line.erase(std::remove(line.begin() + static_cast<std::ptrdiff_t>(start), line.end(), '\0'),
                   line.end());
    if (line.size() <= max_text) return;
    dropped = true;
    std::string().swap(line);
}
