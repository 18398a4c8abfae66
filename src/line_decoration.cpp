// What the line editor draws besides the typed text: nothing yet.
#include "line_editor.hpp"

line_decoration decorate_line(shell_state&, std::string_view, std::size_t) {
    return {};
}
