// Marking the terminal control sequences in a prompt for the line editor.
#include "prompt_marks.hpp"

#include <algorithm>
#include <cstddef>

#include "text_rules.hpp"

namespace {

// The end of the control sequence that starts at `i` (an ESC).
std::size_t sequence_end(std::string_view p, std::size_t i) {
    std::size_t end = i + 2;
    if (end > p.size()) return p.size();
    if (p[i + 1] == '[') {  // CSI: parameters up to a final byte
        while (end < p.size() && !(p[end] >= 0x40 && p[end] <= 0x7E)) ++end;
        return std::min(p.size(), end + 1);
    }
    if (p[i + 1] == ']') {  // OSC: up to BEL or ESC backslash
        while (end < p.size() && p[end] != '\a' && p.compare(end, 2, "\x1b\\") != 0) ++end;
        if (end == p.size()) return end;
        return std::min(p.size(), end + (p[end] == '\a' ? 1 : 2));
    }
    return end;
}

}  // namespace

// libedit draws a marked stretch together with the visible character right after it, so the
// sequences are gathered up to the next visible character: past line breaks, and at the end of
// the prompt onto its last visible character.
std::string mark_invisible(std::string_view prompt, char mark) {
    std::string out, pending;
    std::size_t last_at = std::string::npos;  // where the last visible character's marks go
    bool last_marked = false;
    for (std::size_t i = 0; i < prompt.size();) {
        unsigned char c = static_cast<unsigned char>(prompt[i]);
        if (prompt[i] == mark) {
            ++i;
        } else if (c == 0x1b) {
            std::size_t end = sequence_end(prompt, i);
            pending.append(prompt.substr(i, end - i));
            i = end;
        } else if (c < 0x20 || c == 0x7f) {  // line breaks and the like take no marks
            out += prompt[i++];
        } else {
            last_marked = !pending.empty();
            if (last_marked) {
                out += mark;
                out += pending;
                pending.clear();
                last_at = out.size();
                out += mark;
            } else {
                last_at = out.size();
            }
            std::size_t n = std::min(utf8_size(c), prompt.size() - i);
            out.append(prompt.substr(i, n));
            i += n;
        }
    }
    if (!pending.empty() && last_at != std::string::npos)
        out.insert(last_at, last_marked ? pending : mark + pending + mark);
    return out;
}
