// The fuzz builds' stand-in for src/platform/platform_posix_editor.cpp: the terminal is a
// recording one whose keys, sizes and signals come from the fuzz input.
#include <unistd.h>

#include <algorithm>

#include "platform/platform.hpp"
#include "terminal.hpp"

namespace fuzz {

recording_terminal& the_terminal() {
    static recording_terminal t;
    return t;
}

namespace {

// The event that starts the input, or input when it starts with keys; marks cut short at the end
// of the input are passed over.
platform::terminal_event next_event(recording_terminal& t, std::string& keys, int timeout_ms,
                                    std::size_t most) {
    while (!t.input.empty()) {
        auto c = static_cast<unsigned char>(t.input[0]);
        std::size_t args = c == resize_mark ? 2 : c == height_mark ? 1 : 0;
        if (c < resume_mark || c > resize_mark) {
            std::size_t n = 0;
            while (n < std::max<std::size_t>(most, 1) && n < t.input.size()) {
                auto d = static_cast<unsigned char>(t.input[n]);
                if (d >= resume_mark && d <= resize_mark) break;
                ++n;
            }
            keys.append(t.input.substr(0, n));
            t.input.remove_prefix(n);
            return platform::terminal_event::input;
        }
        if (t.input.size() <= args) {
            t.input = {};
            break;
        }
        auto arg = [&](std::size_t k) { return static_cast<unsigned char>(t.input[k]); };
        platform::terminal_event ev = platform::terminal_event::resize;
        if (c == resize_mark)
            t.columns = 1 + ((arg(1) << 8) | arg(2)) % 300;
        else if (c == height_mark)
            t.rows = 1 + arg(1) % 64;
        else if (c == interrupt_mark)
            ev = platform::terminal_event::interrupt;
        else if (c == resume_mark)
            ev = platform::terminal_event::resumed;
        else
            ev = platform::terminal_event::timeout;
        if (ev == platform::terminal_event::resize && t.resized) t.resized();
        t.input.remove_prefix(1 + args);
        // A wait without end has no timeout: the mark is passed over.
        if (ev == platform::terminal_event::timeout && timeout_ms < 0) continue;
        return ev;
    }
    // At the end of the input the wait for the rest of a key ends, then the terminal closes.
    return timeout_ms >= 0 ? platform::terminal_event::timeout : platform::terminal_event::closed;
}

}  // namespace
}  // namespace fuzz

namespace platform {

bool stdout_is_terminal() {
    const auto& t = fuzz::the_terminal();
    return t.attached ? t.stdout_shown : isatty(1) == 1;
}
bool stderr_is_terminal() {
    return fuzz::the_terminal().attached;
}
bool terminal_echoes() {
    return fuzz::the_terminal().attached;
}

void settle_terminal_modes() {}

bool editor_mode(bool on, std::string_view) {
    auto& t = fuzz::the_terminal();
    if (!t.attached) return false;
    t.editing = on;
    return true;
}

terminal_event read_keys(std::string& keys, int timeout_ms, std::size_t most) {
    auto& t = fuzz::the_terminal();
    if (!t.attached || !t.editing) return terminal_event::closed;
    if (t.reading) t.reading();
    return fuzz::next_event(t, keys, timeout_ms, most);
}

bool terminal_moves_cursor() {
    return fuzz::the_terminal().moves_cursor;
}

// Every key is drawn before the next is read, so the screen model is checked after each.
bool input_pending() {
    return false;
}

int terminal_columns() {
    return fuzz::the_terminal().columns;
}

int terminal_rows() {
    return fuzz::the_terminal().rows;
}

void write_terminal(std::string_view text) {
    auto& t = fuzz::the_terminal();
    if (!t.attached) return;
    t.output.append(text);
    ++t.writes;
}

}  // namespace platform
