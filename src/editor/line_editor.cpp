// The line editor: keys from the terminal, the line and its history, drawn after the prompt.
// The terminal is in the editor's mode only while a line is read; every way out gives it back.
#include "editor/line_editor.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/editor_session.hpp"
#include "editor/suggestion.hpp"
#include "platform/platform.hpp"
#include "text/utf8.hpp"

namespace {

constexpr std::string_view paste_on = "\x1b[?2004h";
constexpr std::string_view paste_off = "\x1b[?2004l";
// Bytes read at once while a paste comes in; keys are read one at a time, so what is typed
// ahead of a command stays for that command.
constexpr std::size_t paste_block = 1 << 16;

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
        d.suggestion = suggest(h.opened ? h.entries : history_entries(h), line, x.hooks.suggestable,
                               x.searched);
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
    v.colours = x.hooks.colours;
    return v;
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
    std::string s(suggest(history_entries(x.e.hist), x.b.text, x.hooks.suggestable));
    if (s.empty()) return false;
    insert_text(x.b, one_word ? s.substr(0, next_word_end(s, 0)) : s);
    return true;
}

void kill_range(session& x, std::size_t from, std::size_t to) {
    if (from < to) x.e.kill = erase_range(x.b, from, to);
}

// The user's editor: $VISUAL, else $EDITOR, else the system's own.
std::string editor_command() {
    std::string editor;
    for (const char* name : {"VISUAL", "EDITOR"})
        if (platform::environment(name, editor) &&
            editor.find_first_not_of(" \t") != std::string::npos)
            return editor;
    return platform::windows() ? "notepad" : "vi";
}

// Ctrl+X Ctrl+E: the line goes into a file of its own and the user's editor runs on it through
// the command interpreter, with the terminal as any command gets it; what the file holds then
// becomes the line (several lines run one per prompt, as a paste does), for Enter to run. An
// editor that fails leaves the line as it was.
void edit_externally(session& x) {
    std::string path, err, text;
    draw(x, true);
    if (!x.e.plain) platform::write_terminal(leave_screen(x.shown));
    platform::write_terminal("\r\n");
    forget_drawing(x);
    if (!platform::write_temporary(x.b.text, ".txt", path, err)) {
        if (x.e.hist.report) x.e.hist.report(path, err);
        platform::write_terminal(x.prompt_above);
        return;
    }
    platform::editor_mode(false);
    bool edited = platform::run_system(editor_command() + " " + platform::quote_word(path)) == 0 &&
                  platform::read_file(path, text, err);
    platform::remove_file(path);
    // Modes a killed editor left are put back as after any command.
    platform::settle_terminal_modes();
    platform::editor_mode(true, paste_marks(x.e) ? paste_off : "");
    platform::write_terminal(x.prompt_above);
    if (paste_marks(x.e)) platform::write_terminal(paste_on);
    if (!edited) return;
    // The line break every editor ends the file with is not part of the line.
    if (text.ends_with('\n')) text.pop_back();
    if (text.ends_with('\r')) text.pop_back();
    x.b = edit_buffer{};
    insert_pasted(x, text);
}

// The marks go only where the editor draws: a plain row is read by programs as it is.
std::string_view mark(const line_editor& e, const std::string& bytes) {
    return e.plain ? std::string_view() : std::string_view(bytes);
}

void clear_screen(session& x) {
    // The prompt's mark went with the screen.
    platform::write_terminal(x.e.plain ? std::string("\r\n")
                                       : "\x1b[H\x1b[2J" + x.hooks.marks.prompt + x.prompt_above);
    forget_drawing(x);
}

// The usual work of a key; `again` when the key before was the same.
outcome edit_key(session& x, const key& k, bool again) {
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
        case key_name::back_tab:
            walk_back(x);
            break;
        case key_name::last_word:
            insert_last_word(x, again);
            break;
        case key_name::edit_externally:
            edit_externally(x);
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

// The kind of step a key makes of undo, or `none` for one that never changes the line.
step_kind step_of(const session& x, key_name k) {
    switch (k) {
        case key_name::text:
        case key_name::backspace:  // letters typed and rubbed out in a row are one step
            return step_kind::typing;
        case key_name::del:
        case key_name::end_of_input:
            return step_kind::deleting;
        case key_name::up:
        case key_name::down:
            return step_kind::browsing;
        case key_name::last_word:
            return step_kind::last_word;
        case key_name::tab:
        case key_name::back_tab:
            return step_kind::walking;
        case key_name::right:
        case key_name::end:
        case key_name::word_right:  // these take the suggestion at the end of the line
            return x.b.cursor == x.b.text.size() ? step_kind::single : step_kind::none;
        case key_name::kill_word_left:
        case key_name::kill_word_right:
        case key_name::kill_blank_word:
        case key_name::kill_to_end:
        case key_name::kill_to_start:
        case key_name::yank:
        case key_name::transpose:
        case key_name::edit_externally:
            return step_kind::single;
        default:
            return step_kind::none;
    }
}

outcome handle_key(session& x, const key& typed) {
    outcome o = outcome::go_on;
    key k = typed;
    if (std::exchange(x.after_ctrl_x, false) && k.name == key_name::end)
        k.name = key_name::edit_externally;  // Ctrl+X Ctrl+E
    bool again = std::exchange(x.last_key, k.name) == k.name;
    if (x.searching) {
        bool used = search_key(x, k, o);
        // The entry a search leaves in the line is one step.
        if (!x.searching && keep_step(x.edits, x.before_search, x.b)) x.run = step_kind::single;
        if (used) return o;
    }
    if (k.name != key_name::tab && k.name != key_name::back_tab) x.last_tab.clear();
    switch (k.name) {
        case key_name::prefix_x:
            x.after_ctrl_x = true;
            return o;
        case key_name::undo:
        case key_name::redo:
            if (x.walk.active) walk_key(x, k);  // ends the walk, keeping the choice
            if (k.name == key_name::undo ? undo_step(x.edits, x.b) : redo_step(x.edits, x.b))
                x.browsing = false;
            x.run = step_kind::none;
            return o;
        default:
            break;
    }
    step_kind kind = x.walk.active && walk_goes_on(k) ? step_kind::walking : step_of(x, k.name);
    if (kind == step_kind::none) {
        if (x.walk.active) walk_key(x, k);
        x.run = kind;
        return edit_key(x, k, again);
    }
    // A run of keys of one kind is one step: typed letters and Backspaces, Deletes, Up and
    // Down, Alt+. and the Tabs of a walk through a list.
    bool goes_on =
        kind == x.run && kind != step_kind::single && (kind != step_kind::walking || x.walk.active);
    if (kind == step_kind::typing || kind == step_kind::deleting) {
        // Kept as what the key changed, so a key costs no copy of the line.
        if (x.walk.active) walk_key(x, k);
        std::string_view t = x.b.text;
        std::size_t from = x.b.cursor, to = x.b.cursor;
        if (k.name == key_name::backspace) from = prev_char(t, from);
        if (kind == step_kind::deleting) to = next_char(t, to);
        line_change c{from, {}, {}, x.b.cursor, 0};
        if (from < to)
            c.removed = erase_range(x.b, from, to);  // Backspace, Delete, Ctrl+D inside a line
        else
            o = edit_key(x, k, again);  // a letter, or nothing to erase
        if (k.name == key_name::text) c.inserted = k.text;
        c.cursor_after = x.b.cursor;
        bool changed = !c.removed.empty() || !c.inserted.empty();
        if (changed && o == outcome::go_on) keep_change(x.edits, std::move(c), goes_on);
        x.run = changed || goes_on ? kind : step_kind::none;
        return o;
    }
    // Other keys: the line before the step (before the run it goes on) against the line after.
    edit_buffer before = goes_on ? reopen_step(x.edits, x.b) : x.b;
    if (x.walk.active && walk_key(x, k)) {
        x.run = keep_step(x.edits, before, x.b) && x.walk.active ? kind : step_kind::none;
        return o;
    }
    o = edit_key(x, k, again);
    x.run = keep_step(x.edits, before, x.b) ? kind : step_kind::none;
    return o;
}

// Takes pasted bytes up to the terminal's end mark: go_on while the paste goes on or once it is
// in the line; a Ctrl+C that comes before the mark ends it, and nothing of it is kept.
outcome take_paste(session& x) {
    std::string& p = x.e.pending;
    // Only the bytes that came since the last look can complete the mark.
    std::size_t from = x.paste_scanned >= paste_end_mark.size()
                           ? x.paste_scanned - (paste_end_mark.size() - 1)
                           : 0;
    std::size_t end = p.find(paste_end_mark, from);
    std::size_t stop = p.find('\x03', x.paste_scanned);
    x.paste_scanned = p.size();
    if (stop < end) {
        p.erase(0, stop + 1);
        x.pasting = false;
        x.paste_scanned = 0;
        return outcome::interrupted;
    }
    if (end == std::string::npos) return outcome::go_on;
    x.paste_scanned = 0;
    edit_buffer before = x.b;
    insert_pasted(x, std::string_view(p).substr(0, end));
    keep_step(x.edits, std::move(before), x.b);
    x.run = step_kind::single;
    p.erase(0, end + paste_end_mark.size());
    x.pasting = false;
    return outcome::go_on;
}

// After a resize the terminal has re-wrapped what was drawn: back to its top, and drawn anew.
void redraw_resized(session& x) {
    forget_list(x);
    if (x.e.plain) return;  // the next draw fits the row to the new width
    platform::write_terminal(
        screen_resized(x.shown, platform::terminal_columns(), platform::terminal_rows()));
    draw(x);
}

// Reads and handles keys until the line is done or the read ends another way. The line is drawn
// once the keys that came together are handled.
outcome read_keys_until_done(session& x) {
    line_editor& e = x.e;
    for (;;) {
        key k;
        std::size_t used = 0;
        bool handled = false;
        if (x.pasting) {
            outcome o = take_paste(x);
            if (o != outcome::go_on) return o;
            handled = !x.pasting;
        } else {
            handled = (used = decode_key(e.pending, false, k)) > 0;
        }
        if (!handled) {
            int wait = !x.pasting && !e.pending.empty() ? escape_wait_ms : -1;
            switch (platform::read_keys(e.pending, wait, x.pasting ? paste_block : 1)) {
                case platform::terminal_event::input:
                    continue;
                case platform::terminal_event::interrupt:
                    return outcome::interrupted;
                case platform::terminal_event::closed:
                    return outcome::closed;
                case platform::terminal_event::resize:
                    redraw_resized(x);
                    continue;
                case platform::terminal_event::resumed:
                    if (paste_marks(e)) platform::write_terminal(paste_on);
                    forget_drawing(x);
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
    const prompt_marks& m = hooks.marks;
    std::string shown = std::string(mark(e, m.prompt)) + prompt + std::string(mark(e, m.typing));
    for (const shown_char& c : plain_glyphs(line)) shown += c.text;
    platform::write_terminal(shown + "\r\n" + std::string(mark(e, m.entered)));
    e.marked = !e.plain && !m.entered.empty();
    keep_line(e, hooks, line);
    return read_status::line;
}

// The lines of a paste after the first wait for prompts of their own; only the first stays in
// the line, to be shown and run now.
void queue_pasted_lines(session& x) {
    std::string_view text = x.b.text;
    std::size_t cut = text.find('\n');
    if (cut == std::string_view::npos) return;
    for (std::size_t from = cut + 1;;) {
        std::size_t end = text.find('\n', from);
        x.e.queued.emplace_back(text.substr(from, end - from));
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    x.b.text.resize(cut);
    x.b.cursor = std::min(x.b.cursor, cut);
}

read_status finish(session& x, outcome o, std::string& line) {
    if (o == outcome::done) queue_pasted_lines(x);
    // A plain terminal keeps the row as typed: Enter shows what is not shown yet (keys that came
    // in one read with it) and the line break, and Ctrl+C and Ctrl+D write nothing, so a program
    // reading the output sees each prompt and each line once, before the line's output.
    if (o != outcome::closed && !x.e.plain) {
        draw(x, true);
        platform::write_terminal(leave_screen(x.shown));
    } else if (o == outcome::done) {
        draw(x, x.search_shown);  // (the entry found in place of the search)
    }
    platform::editor_mode(false);  // bracketed paste goes off before anything runs
    if (o == outcome::done) {
        platform::write_terminal("\r\n" + std::string(mark(x.e, x.hooks.marks.entered)));
        x.e.marked = !x.e.plain && !x.hooks.marks.entered.empty();
    }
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
    line = x.b.text;
    keep_line(x.e, x.hooks, line);
    return read_status::line;
}

}  // namespace

void draw(session& x, bool final) {
    if (x.e.plain) {
        // The search shows in the row itself: what is looked for, then the entry found.
        bool search = x.searching && !final;
        std::string head = search ? search_row(x) + ": " : "";
        std::string text = head + x.b.text;
        std::size_t cursor = search ? head.size() - 2 : final ? x.b.text.size() : x.b.cursor;
        x.search_shown = search;
        platform::write_terminal(
            draw_plain(x.row, x.prompt, text, cursor, platform::terminal_columns()));
        return;
    }
    x.decoration = decorate(x);
    if (final) x.decoration.suggestion.clear();
    line_view v = view_of(x, final);
    std::string below;
    if (x.searching && !final) {
        below = search_row(x);
        v.below = below;
    }
    platform::write_terminal(draw_screen(x.shown, v, platform::terminal_rows()));
}

void forget_drawing(session& x) {
    x.shown.fresh = true;
    x.row.fresh = true;
}

line_editor* new_line_editor(std::function<void(std::string_view, std::string_view)> report) {
    auto* e = new line_editor;
    e->hist.report = std::move(report);
    return e;
}

void drop_pasted_lines(line_editor& e) {
    e.queued.clear();
}

bool line_marked(const line_editor& e) {
    return e.marked;
}

history& editor_history(line_editor& e) {
    return e.hist;
}

read_status edit_line(line_editor& e, const editor_hooks& hooks, const std::string& prompt,
                      std::string& line, bool& available) {
    // The line is drawn where the prompt goes, on standard error, which must be the terminal
    // too; and a terminal with its echo turned off wants typing unseen.
    platform::settle_terminal_modes();
    e.marked = false;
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
    platform::write_terminal(std::string(mark(e, hooks.marks.prompt)) + x.prompt_above);
    if (paste_marks(e)) platform::write_terminal(paste_on);
    draw(x);
    // Sent after the first drawing, where the cursor waits at the end of the prompt, so the
    // screen model never sees it.
    platform::write_terminal(mark(e, hooks.marks.typing));
    return finish(x, read_keys_until_done(x), line);
}
