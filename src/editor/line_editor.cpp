// The line editor: keys from the terminal, the line and its history, drawn after the prompt.
// The terminal is in the editor's mode only while a line is read; every way out gives it back.
#include "editor/line_editor.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "editor/char_width.hpp"
#include "editor/edit_ops.hpp"
#include "editor/keys.hpp"
#include "editor/suggestion.hpp"
#include "platform/platform.hpp"
#include "text/utf8.hpp"

struct line_editor {
    history hist;
    std::deque<std::string> queued;  // lines of a paste still to run, one per prompt
    std::string kill;                // the text Ctrl+Y puts back
    std::string pending;             // bytes read that make no whole key yet
    bool plain = false;              // a terminal that cannot move the cursor
};

namespace {

constexpr std::string_view paste_on = "\x1b[?2004h";
constexpr std::string_view paste_off = "\x1b[?2004l";
// How long the rest of an escape sequence may take before ESC counts as the Escape key.
constexpr int escape_wait_ms = 50;

enum class outcome { go_on, done, interrupted, end_of_input, closed };

struct session {
    session(line_editor& editor, const editor_hooks& given) : e(editor), hooks(given) {}
    line_editor& e;
    const editor_hooks& hooks;
    std::string prompt;  // the prompt's last row; the rows above it are written once
    std::string prompt_above;
    edit_buffer b;
    drawn state;
    line_decoration decoration;
    // Up and Down: the entry shown (entries.size() for the line as typed), the line as typed,
    // and what browsing last put in the line; editing it starts a fresh search.
    bool browsing = false;
    std::size_t pos = 0;
    std::string typed, shown;
    // Ctrl+R: what is looked for, the entry found, and the line to go back to.
    bool searching = false;
    std::string query;
    std::size_t found = 0;
    edit_buffer before_search;
    std::string last_tab;  // line and cursor right after the last Tab, to see a second one
    bool pasting = false;
    std::size_t paste_scanned = 0;  // bytes of the paste looked through for its end mark
    bool suggestions = false;       // suggestions are drawn (a terminal that shows them, stdout)
};

// Terminals mark pasted text when asked; the Windows console's key records are told apart by
// the platform layer instead.
bool paste_marks(const line_editor& e) {
    return !e.plain && !platform::windows();
}

// The line's colours from the shell, and the suggestion from the history: the rest of the newest
// entry that begins with the line, while the cursor is at its end.
line_decoration decorate(session& x) {
    line_decoration d;
    std::string_view line = x.b.text;
    if (line.empty()) return d;
    if (x.hooks.colour) d.colours = x.hooks.colour(line);
    if (x.suggestions && x.b.cursor == line.size()) {
        // The file is read for the first suggestion; later keys use what has been read since
        // (each entered line, Up and Ctrl+R read what other shells added), so no key waits on it.
        history& h = x.e.hist;
        d.suggestion = suggest(h.opened ? h.entries : history_entries(h), line);
        d.suggestion_sgr = x.hooks.suggestion_sgr;
    }
    return d;
}

// An entered line goes into the history unless the shell says it stays out of it.
void keep_line(line_editor& e, const editor_hooks& hooks, std::string_view line) {
    if (!hooks.keep || hooks.keep(line)) history_add(e.hist, line);
}

line_view view_of(const session& x, bool final) {
    line_view v;
    v.prompt = x.prompt;
    v.line = x.b.text;
    v.cursor = final ? x.b.text.size() : x.b.cursor;
    v.decoration = &x.decoration;
    v.columns = platform::terminal_columns();
    return v;
}

// Draws the prompt and the line; a `final` draw leaves the cursor at the end and no suggestion.
void draw(session& x, bool final = false) {
    if (!x.e.plain) x.decoration = decorate(x);
    if (final) x.decoration.suggestion.clear();
    line_view v = view_of(x, final);
    std::string below;
    if (x.searching && !final) {
        below = x.hooks.texts.search + x.query;
        v.below = below;
    }
    platform::write_terminal(x.e.plain ? redraw_plain(v, x.state) : redraw(v, x.state));
}

void set_line(session& x, std::string_view text) {
    x.b.text = text;
    x.b.cursor = text.size();
    x.shown = text;
}

// Up, and Down when `older` is false: the next entry that begins with the line as typed.
void browse(session& x, bool older) {
    const history_list& entries = history_entries(x.e.hist);
    if (!x.browsing || x.b.text != x.shown) {
        if (!older) return;
        x.browsing = true;
        x.typed = x.b.text;
        x.pos = entries.size();
    }
    x.pos = std::min(x.pos, entries.size());
    for (std::size_t i = x.pos; older ? i > 0 : i < entries.size();) {
        i = older ? i - 1 : i + 1;
        if (i == entries.size()) break;
        if (starts_with(entries[i], x.typed) && entries[i] != x.b.text) {
            x.pos = i;
            set_line(x, entries[i]);
            return;
        }
    }
    if (older) return;
    x.pos = entries.size();
    set_line(x, x.typed);
}

// Ctrl+R: the newest entry below index `from` that holds the query, shown with the cursor on the
// match; with `other` an entry that reads like the one shown is passed over.
void search_from(session& x, std::size_t from, bool other = false) {
    const history_list& entries = history_entries(x.e.hist);
    if (x.query.empty()) {
        x.b = x.before_search;
        x.found = entries.size();
        return;
    }
    for (std::size_t i = std::min(from, entries.size()); i > 0; --i) {
        std::size_t at = entries[i - 1].find(x.query);
        if (at == std::string::npos || (other && entries[i - 1] == x.b.text)) continue;
        x.found = i - 1;
        x.b.text = entries[i - 1];
        x.b.cursor = at;
        return;
    }
}

void start_search(session& x) {
    x.searching = true;
    x.query.clear();
    x.before_search = x.b;
    x.found = history_entries(x.e.hist).size();
}

// A key while Ctrl+R searches; false when the search is over and the key does its usual work.
bool search_key(session& x, const key& k, outcome& o) {
    switch (k.name) {
        case key_name::text:
            x.query += k.text;
            search_from(x, x.found + 1);  // the entry shown may still match
            return true;
        case key_name::search:
            search_from(x, x.found, true);
            return true;
        case key_name::backspace:
            if (!x.query.empty()) x.query.erase(prev_char(x.query, x.query.size()));
            x.found = history_entries(x.e.hist).size();
            search_from(x, x.found);
            return true;
        case key_name::give_up:
        case key_name::escape:
            x.b = x.before_search;
            x.searching = false;
            return true;
        case key_name::enter:
            x.searching = false;
            o = outcome::done;
            return true;
        default:
            x.searching = false;
            return false;
    }
}

// At "--more--", the rows more to show for the next key: Space a screen, Enter or Down one row;
// anything else (q, Escape, Ctrl+C) ends the list.
std::size_t more_rows(session& x, std::size_t screen) {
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
    platform::write_terminal("\r\x1b[K");
    if (k.name == key_name::text && k.text == " ") return screen;
    return k.name == key_name::enter || k.name == key_name::down ? 1 : 0;
}

// The matches in columns below the line, a screen at a time, and why a name was not inserted
// when one holds a quote; then the prompt and the line are drawn again below them.
void list_matches(session& x, const completion& c) {
    std::vector<std::string> rows =
        column_rows(c.listed, static_cast<std::size_t>(platform::terminal_columns()));
    if (!c.note.empty()) rows.push_back(c.note);
    draw(x, true);
    std::string out = "\r\n";
    auto screen = static_cast<std::size_t>(std::max(1, platform::terminal_rows() - 1));
    for (std::size_t shown = 0, allowed = screen; shown < rows.size(); ++shown) {
        if (shown == allowed) {
            platform::write_terminal(out);
            out.clear();
            std::size_t more = more_rows(x, screen);
            if (more == 0) break;
            allowed += more;
        }
        out += rows[shown] + "\r\n";
    }
    platform::write_terminal(out);
    x.state = drawn{};
}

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

// Pasted text goes in as it is, tabs and line breaks included; other control characters do not.
void insert_pasted(session& x, std::string_view text) {
    std::string clean;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            clean += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20) {
            if (c != 0x7F) clean += c;
        }
    }
    insert_text(x.b, clean);
}

// The suggestion's text up to `end` goes into the line; true when there was one to take.
bool take_suggestion(session& x, bool one_word) {
    if (!x.suggestions || x.b.cursor != x.b.text.size()) return false;
    // Keys typed ahead may have changed the line since the last draw: the suggestion taken is
    // the one for the line as it is now.
    std::string s(suggest(history_entries(x.e.hist), x.b.text));
    if (s.empty()) return false;
    insert_text(x.b, one_word ? s.substr(0, next_word_end(s, 0)) : s);
    return true;
}

void kill_range(session& x, std::size_t from, std::size_t to) {
    if (from < to) x.e.kill = erase_range(x.b, from, to);
}

void clear_screen(session& x) {
    if (x.e.plain) {
        platform::write_terminal("\r\n");
    } else {
        platform::write_terminal("\x1b[H\x1b[2J");
        platform::write_terminal(x.prompt_above);
    }
    x.state = drawn{};
}

outcome edit_key(session& x, const key& k) {
    edit_buffer& b = x.b;
    std::string_view t = b.text;
    switch (k.name) {
        case key_name::text:
            insert_text(b, k.text);
            break;
        case key_name::enter:
            return outcome::done;
        case key_name::tab:
            complete_word(x);
            break;
        case key_name::backspace:
            erase_range(b, prev_char(t, b.cursor), b.cursor);
            break;
        case key_name::del:
            erase_range(b, b.cursor, next_char(t, b.cursor));
            break;
        case key_name::left:
            b.cursor = prev_char(t, b.cursor);
            break;
        case key_name::right:
            if (!take_suggestion(x, false)) b.cursor = next_char(t, b.cursor);
            break;
        case key_name::home:
            b.cursor = 0;
            break;
        case key_name::end:
            if (!take_suggestion(x, false)) b.cursor = t.size();
            break;
        case key_name::up:
            browse(x, true);
            break;
        case key_name::down:
            browse(x, false);
            break;
        case key_name::word_left:
            b.cursor = prev_word_start(t, b.cursor);
            break;
        case key_name::word_right:
            if (!take_suggestion(x, true)) b.cursor = next_word_end(t, b.cursor);
            break;
        case key_name::kill_word_left:
            kill_range(x, prev_word_start(t, b.cursor), b.cursor);
            break;
        case key_name::kill_word_right:
            kill_range(x, b.cursor, next_word_end(t, b.cursor));
            break;
        case key_name::kill_blank_word:
            kill_range(x, prev_blank_word_start(t, b.cursor), b.cursor);
            break;
        case key_name::kill_to_end:
            kill_range(x, b.cursor, t.size());
            break;
        case key_name::kill_to_start:
            kill_range(x, 0, b.cursor);
            break;
        case key_name::yank:
            insert_text(b, x.e.kill);
            break;
        case key_name::transpose:
            transpose_chars(b);
            break;
        case key_name::clear_screen:
            clear_screen(x);
            break;
        case key_name::interrupt:
            return outcome::interrupted;
        case key_name::end_of_input:
            if (t.empty()) return outcome::end_of_input;
            erase_range(b, b.cursor, next_char(t, b.cursor));
            break;
        case key_name::search:
            start_search(x);
            break;
        case key_name::paste_begin:
            x.pasting = true;
            break;
        default:
            break;  // Ctrl+G and Escape outside a search, Ctrl+Z, Ctrl+\, unknown keys
    }
    return outcome::go_on;
}

outcome handle_key(session& x, const key& k) {
    outcome o = outcome::go_on;
    if (x.searching && search_key(x, k, o)) return o;
    if (k.name != key_name::tab) x.last_tab.clear();
    return edit_key(x, k);
}

// Takes pasted bytes up to the terminal's end mark; false while the paste goes on.
bool take_paste(session& x) {
    std::string& p = x.e.pending;
    // Bytes come one at a time: only the end of what came can complete the mark.
    std::size_t from =
        x.paste_scanned >= paste_end_mark.size() ? x.paste_scanned - paste_end_mark.size() : 0;
    std::size_t end = p.find(paste_end_mark, from);
    x.paste_scanned = p.size();
    if (end == std::string::npos) return false;
    x.paste_scanned = 0;
    insert_pasted(x, std::string_view(p).substr(0, end));
    p.erase(0, end + paste_end_mark.size());
    x.pasting = false;
    return true;
}

// After a resize the terminal has re-wrapped what was drawn; the cursor's row is found again
// at the new width before the line is drawn anew.
void redraw_resized(session& x) {
    std::string below = x.searching ? x.hooks.texts.search + x.query : "";
    line_view v = view_of(x, false);
    v.below = below;
    drawn at_new_width;
    redraw(v, at_new_width);
    x.state.cursor_row = at_new_width.cursor_row;
    draw(x);
}

// Reads and handles keys until the line is done or the read ends another way. The line is drawn
// once the keys that came together are handled.
outcome read_keys_until_done(session& x) {
    line_editor& e = x.e;
    for (;;) {
        key k;
        std::size_t used = 0;
        bool handled = x.pasting ? take_paste(x) : (used = decode_key(e.pending, false, k)) > 0;
        if (!handled) {
            int wait = !x.pasting && !e.pending.empty() ? escape_wait_ms : -1;
            switch (platform::read_keys(e.pending, wait)) {
                case platform::terminal_event::input:
                    continue;
                case platform::terminal_event::interrupt:
                    return outcome::interrupted;
                case platform::terminal_event::closed:
                    return outcome::closed;
                case platform::terminal_event::resize:
                    if (!e.plain) redraw_resized(x);
                    continue;
                case platform::terminal_event::resumed:
                    if (paste_marks(e)) platform::write_terminal(paste_on);
                    x.state = drawn{};
                    draw(x);
                    continue;
                case platform::terminal_event::timeout:
                    used = decode_key(e.pending, true, k);
                    break;
            }
        }
        if (!x.pasting && used > 0) {
            e.pending.erase(0, used);
            if (k.name != key_name::up && k.name != key_name::down) x.browsing = false;
            outcome o = handle_key(x, k);
            if (o != outcome::go_on) return o;
        }
        if (e.pending.empty() && !x.pasting && !platform::input_pending()) draw(x);
    }
}

// A line left from a paste: shown after the prompt as if typed, then run.
read_status next_queued(line_editor& e, const editor_hooks& hooks, const std::string& prompt,
                        std::string& line) {
    line = e.queued.front();
    e.queued.pop_front();
    platform::write_terminal(prompt + line + "\r\n");
    keep_line(e, hooks, line);
    return read_status::line;
}

read_status finish(session& x, outcome o, std::string& line) {
    if (o != outcome::closed) draw(x, true);
    platform::editor_mode(false);  // bracketed paste goes off before anything runs
    if (o == outcome::done) platform::write_terminal("\r\n");
    switch (o) {
        case outcome::done:
            break;
        case outcome::interrupted:
            return read_status::interrupted;
        case outcome::end_of_input:
            return read_status::end_of_input;
        default:
            return read_status::closed;
    }
    std::string_view text = x.b.text;
    std::size_t cut = text.find('\n');
    line = text.substr(0, cut);
    while (cut != std::string_view::npos) {
        text.remove_prefix(cut + 1);
        cut = text.find('\n');
        x.e.queued.emplace_back(text.substr(0, cut));
    }
    keep_line(x.e, x.hooks, line);
    return read_status::line;
}

}  // namespace

line_editor* new_line_editor(std::function<void(std::string_view, std::string_view)> report) {
    auto* e = new line_editor;
    e->hist.report = std::move(report);
    return e;
}

void drop_pasted_lines(line_editor& e) {
    e.queued.clear();
}

history& editor_history(line_editor& e) {
    return e.hist;
}

read_status edit_line(line_editor& e, const editor_hooks& hooks, const std::string& prompt,
                      std::string& line, bool& available) {
    // The line is drawn where the prompt goes, on standard error, which must be the terminal
    // too; and a terminal with its echo turned off wants typing unseen.
    available = platform::stderr_is_terminal() && platform::terminal_echoes();
    if (!available) return read_status::closed;
    std::fflush(stderr);
    if (!e.queued.empty()) return next_queued(e, hooks, prompt, line);
    if (platform::interrupted()) {  // Ctrl+C came before the editor could read
        platform::write_terminal(prompt);
        return read_status::interrupted;
    }
    e.plain = !platform::terminal_moves_cursor();
    if (!platform::editor_mode(true, paste_marks(e) ? paste_off : "")) {
        available = false;
        return read_status::closed;
    }
    std::size_t last_row = prompt.rfind('\n') + 1;  // 0 when it has one row
    session x{e, hooks};
    x.prompt = prompt.substr(last_row);
    x.prompt_above = prompt.substr(0, last_row);
    x.suggestions = !e.plain && platform::stdout_is_terminal();
    platform::write_terminal(x.prompt_above);
    if (paste_marks(e)) platform::write_terminal(paste_on);
    draw(x);
    return finish(x, read_keys_until_done(x), line);
}
