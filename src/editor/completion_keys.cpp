// Tab at the prompt: the word before the cursor completed, or on a second Tab the matches listed
// below the line a screen at a time.
#include <algorithm>

#include "editor/editor_session.hpp"

namespace {

// At "--more--", the rows more to show for the next key: Space a screen, Enter or Down one row;
// anything else (q, Escape, Ctrl+C) ends the list.
std::size_t more_rows(session& x, std::size_t screen_rows) {
    platform::write_terminal(x.hooks.texts.more);
    std::string& pending = x.e.pending;
    key k;
    for (;;) {
        std::size_t used = decode_key(pending, false, k);
        if (used == 0) {
            platform::terminal_event ev =
                platform::read_keys(pending, pending.empty() ? -1 : escape_wait_ms);
            if (ev == platform::terminal_event::timeout)
                used = decode_key(pending, true, k);
            else if (ev == platform::terminal_event::interrupt ||
                     ev == platform::terminal_event::closed)
                break;
            else
                continue;
        }
        pending.erase(0, used);
        break;
    }
    // Back over the question: a carriage return, and blanks where the terminal cannot erase.
    std::string back(1, '\r');
    if (x.e.plain)
        back.append(x.hooks.texts.more.size(), ' ').push_back('\r');
    else
        back += "\x1b[K";
    platform::write_terminal(back);
    if (k.name == key_name::text && k.text == " ") return screen_rows;
    return k.name == key_name::enter || k.name == key_name::down ? 1 : 0;
}

// The matches in columns below the line, each shown with its control characters escaped, and
// why a name was not inserted; then the prompt and the line are drawn again below them.
void list_matches(session& x, const completion& c) {
    std::vector<std::string> names;
    names.reserve(c.listed.size());
    for (const std::string& n : c.listed) names.push_back(shown_safely(n));
    std::vector<std::string> rows =
        column_rows(names, static_cast<std::size_t>(platform::terminal_columns()));
    if (!c.note.empty()) rows.push_back(shown_safely(c.note));
    draw(x, true);
    std::string out = "\r\n";
    auto screen_rows = static_cast<std::size_t>(std::max(1, platform::terminal_rows() - 1));
    for (std::size_t n = 0, allowed = screen_rows; n < rows.size(); ++n) {
        if (n == allowed) {
            platform::write_terminal(out);
            out.clear();
            std::size_t more = more_rows(x, screen_rows);
            if (more == 0) break;
            allowed += more;
        }
        out += rows[n] + "\r\n";
    }
    platform::write_terminal(out);
    forget_drawing(x);
}

}  // namespace

void complete_word(session& x) {
    std::string_view before = std::string_view(x.b.text).substr(0, x.b.cursor);
    bool again = x.last_tab == x.b.text + '\0' + std::to_string(x.b.cursor);
    if (!x.hooks.complete) return;
    completion c = x.hooks.complete(before);
    if (!c.text.empty()) {
        x.b.text.replace(c.start, x.b.cursor - c.start, c.text);
        x.b.cursor = c.start + c.text.size();
    } else if (again && !c.listed.empty()) {
        list_matches(x, c);
    }
    x.last_tab = x.b.text + '\0' + std::to_string(x.b.cursor);
}
