// Reading the installation's and the user's text files.
#include "text_file.hpp"

#include "output.hpp"
#include "platform/platform.hpp"
#include "text_rules.hpp"

bool read_text(const std::string& path, std::string& text, std::string& err) {
    std::string reason;
    if (!platform::read_file(path, text, reason)) {
        err = fault_line(path, reason);
        return false;
    }
    normalize_line_breaks(text);
    return true;
}
