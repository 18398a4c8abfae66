// Tab at the prompt: the word before the cursor completed, or on a second Tab the matches listed
// below the line a screen at a time; further Tabs walk through them.
#include <algorithm>

#include "editor/char_width.hpp"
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

// The rows of the list: the names in columns, each with its control characters escaped and the
// one at `marked` in reverse video, and why a name was not inserted.
std::vector<std::string> list_rows(const completion& c, std::size_t marked) {
    std::vector<std::string> names;
    names.reserve(c.listed.size());
    for (const std::string& n : c.listed) names.push_back(shown_safely(n));
    std::vector<std::string> rows =
        column_rows(names, static_cast<std::size_t>(platform::terminal_columns()), marked);
    if (!c.note.empty()) rows.push_back(shown_safely(c.note));
    return rows;
}

// The terminal rows each row of the list takes (a name wider than the window wraps).
std::vector<int> row_heights(const completion& c) {
    auto columns = static_cast<std::size_t>(std::max(1, platform::terminal_columns()));
    std::vector<int> out;
    for (const std::string& row : list_rows(c, static_cast<std::size_t>(-1)))
        out.push_back(
            static_cast<int>(std::max<std::size_t>(1, (text_width(row) + columns - 1) / columns)));
    return out;
}

// The matches below the line, a screen at a time; then the prompt and the line are drawn again
// below them.
void list_matches(session& x, const completion& c) {
    std::vector<std::string> rows = list_rows(c, static_cast<std::size_t>(-1));
    draw(x, true);
    std::string out = "\r\n";
    auto screen_rows = static_cast<std::size_t>(std::max(1, platform::terminal_rows() - 1));
    bool whole = true;
    for (std::size_t n = 0, allowed = screen_rows; n < rows.size(); ++n) {
        if (n == allowed) {
            platform::write_terminal(out);
            out.clear();
            std::size_t more = more_rows(x, screen_rows);
            whole = false;
            if (more == 0) break;
            allowed += more;
        }
        out += rows[n] + "\r\n";
    }
    platform::write_terminal(out);
    forget_drawing(x);
    // A list that fit the window stands right above the prompt, where a walk marks its choice.
    list_walk& w = x.walk;
    w = list_walk{};
    w.listed = true;
    w.c = c;
    if (whole) {
        std::vector<int> heights = row_heights(c);
        int tall = 0;
        for (int h : heights) tall += h;
        if (tall < platform::terminal_rows()) w.shown_rows = tall;
    }
}

// The list with the walk's choice marked, on a terminal that moves the cursor: in place when the
// list shown above the prompt is still all in the window, else anew below the line. A list taller
// than the window shows the part of it that holds the choice. `marked` is the choice to mark,
// `at` the one whose part is shown.
void show_walk(session& x, std::size_t marked, std::size_t at) {
    if (x.e.plain) return;  // the choice shows in the line alone
    list_walk& w = x.walk;
    int height = platform::terminal_rows();
    draw(x, true);
    int line_rows = static_cast<int>(x.shown.rows.size());
    std::vector<std::string> rows = list_rows(w.c, marked);
    std::vector<int> heights = row_heights(w.c);
    // Parts as tall as the window leaves under the line, the one holding the choice's row.
    int room = std::max(1, height - line_rows);
    std::size_t name_rows = rows.size() - (w.c.note.empty() ? 0 : 1);
    std::size_t from = 0, to = 0, row = at < w.c.listed.size() ? at % name_rows : 0;
    for (;;) {
        int tall = 0;
        to = from;
        while (to < rows.size() && (to == from || tall + heights[to] <= room))
            tall += heights[to++];
        if (row < to || to == rows.size()) break;
        from = to;
    }
    int tall = 0;
    for (std::size_t r = from; r < to; ++r) tall += heights[r];
    std::string out = leave_screen(x.shown);
    bool in_place = w.shown_rows > 0 && x.shown.first == 0 && w.shown_rows + line_rows <= height;
    if (in_place)
        out += "\r\x1b[" + std::to_string(line_rows - 1 + w.shown_rows) + "A";
    else
        out += "\r\n";
    for (std::size_t r = from; r < to; ++r) out += "\x1b[2K" + rows[r] + "\r\n";
    // A shorter part leaves the rows of the longer one blank, so the prompt stays where it was.
    for (int r = tall; in_place && r < w.shown_rows; ++r) out += "\x1b[2K\r\n";
    platform::write_terminal(out);
    forget_drawing(x);
    int region = in_place ? std::max(tall, w.shown_rows) : tall;
    w.shown_rows = region + line_rows <= height ? region : 0;
}

// The next choice that can go on the line, forward or back, round the end of the list.
void step_walk(session& x, bool forward) {
    list_walk& w = x.walk;
    std::size_t n = w.c.listed.size(), i = w.chosen;
    for (std::size_t tries = 0; tries < n; ++tries) {
        i = forward ? (i + 1) % n : (i + n - 1) % n;
        if (!w.c.choices[i].empty()) break;
    }
    const std::string& text = w.c.choices[i];
    x.b.text.replace(w.c.start, w.end - w.c.start, text);
    w.end = w.c.start + text.size();
    x.b.cursor = w.end;
    w.chosen = i;
    show_walk(x, i, i);
}

// Starts walking the list the last Tab showed, at its first choice or (`forward` false) its last;
// false when none of its names can go on the line.
bool start_walk(session& x, bool forward) {
    list_walk& w = x.walk;
    std::size_t n = w.c.listed.size();
    if (w.c.choices.size() != n || w.c.start > x.b.cursor ||
        std::all_of(w.c.choices.begin(), w.c.choices.end(),
                    [](const std::string& t) { return t.empty(); }))
        return false;
    w.typed = x.b.text.substr(w.c.start, x.b.cursor - w.c.start);
    w.end = x.b.cursor;
    w.chosen = forward ? n - 1 : 0;
    w.active = true;
    step_walk(x, forward);
    return true;
}

bool again_at_same_place(const session& x) {
    return x.last_tab == x.b.text + '\0' + std::to_string(x.b.cursor);
}

}  // namespace

void complete_word(session& x) {
    std::string_view before = std::string_view(x.b.text).substr(0, x.b.cursor);
    bool again = again_at_same_place(x);
    if (!x.hooks.complete) return;
    if (again && x.walk.listed && start_walk(x, true)) return;
    x.walk.listed = false;
    completion c = x.hooks.complete(before);
    if (!c.text.empty()) {
        x.b.text.replace(c.start, x.b.cursor - c.start, c.text);
        x.b.cursor = c.start + c.text.size();
    } else if (again && !c.listed.empty()) {
        list_matches(x, c);
    }
    x.last_tab = x.b.text + '\0' + std::to_string(x.b.cursor);
}

void walk_back(session& x) {
    if (again_at_same_place(x) && x.walk.listed) start_walk(x, false);
}

bool walk_goes_on(const key& k) {
    return k.name == key_name::tab || k.name == key_name::back_tab || k.name == key_name::escape ||
           k.name == key_name::give_up;
}

bool walk_key(session& x, const key& k) {
    list_walk& w = x.walk;
    switch (k.name) {
        case key_name::tab:
        case key_name::back_tab:
            step_walk(x, k.name == key_name::tab);
            return true;
        case key_name::escape:
        case key_name::give_up:
            // What was typed goes back, and the list shows no choice.
            x.b.text.replace(w.c.start, w.end - w.c.start, w.typed);
            x.b.cursor = w.c.start + w.typed.size();
            w.active = w.listed = false;
            show_walk(x, static_cast<std::size_t>(-1), w.chosen);
            return true;
        default:
            w.active = w.listed = false;
            return false;
    }
}

void forget_list(session& x) {
    x.walk.shown_rows = 0;
}
