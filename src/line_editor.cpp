// Line editing at the prompt: libedit, loaded at run time the first time the prompt reads from a
// terminal, with history kept in memory and Tab completion.
#include "line_editor.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "completion.hpp"
#include "libedit.hpp"
#include "output.hpp"
#include "platform.hpp"
#include "prompt_marks.hpp"
#include "text_rules.hpp"

struct line_editor {
    libedit::api api{};
    libedit::editline* el = nullptr;
    libedit::history_list* hist = nullptr;
    shell_state* s = nullptr;
    std::string prompt;                // marked for libedit
    std::vector<std::string> entries;  // the history, oldest first
    // Up and Down: the entry shown (entries.size() for the line as typed), the line as typed,
    // and what browsing last put in the line; editing it starts a fresh search.
    std::size_t pos = 0;
    std::string typed, shown;
    bool browsing = false;
    std::string last_tab;  // line and cursor right after the last Tab, to see a second one
    bool eof_key = false;  // Ctrl+D on an empty line, not a terminal gone away
};

namespace {

constexpr char invisible_mark = '\1';

// libedit's callbacks are handed nothing but the EditLine; this is the editor while it reads.
line_editor* active = nullptr;

template <typename F>
bool find(void* library, const char* name, F& fn) {
    fn = reinterpret_cast<F>(platform::library_symbol(library, name));
    return fn != nullptr;
}

bool load_api(libedit::api& api) {
    void* lib = nullptr;
    std::string err;  // a missing libedit only means plain reading
    for (const char* name : {"libedit.so.2", "libedit.3.dylib"})
        if ((lib = platform::open_library(name, err))) break;
    return lib && find(lib, "el_init", api.el_init) && find(lib, "el_gets", api.el_gets) &&
           find(lib, "el_set", api.el_set) && find(lib, "el_get", api.el_get) &&
           find(lib, "el_line", api.el_line) && find(lib, "el_insertstr", api.el_insertstr) &&
           find(lib, "el_deletestr", api.el_deletestr) && find(lib, "el_cursor", api.el_cursor) &&
           find(lib, "el_resize", api.el_resize) && find(lib, "history_init", api.history_init) &&
           find(lib, "history", api.history);
}

bool ctype_is_utf8() {
    std::mbstate_t state{};
    wchar_t c = 0;
    return std::mbrtowc(&c, "\xC3\xA9", 2, &state) == 2 && c == 0xE9;
}

// libedit measures and decodes characters by LC_CTYPE. Only that category changes, only here,
// and only to a UTF-8 one (the user's if it is UTF-8), since every text the shell reads is UTF-8.
bool select_utf8_ctype() {
    for (const char* name : {"", "C.utf8", "C.UTF-8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name) && ctype_is_utf8()) return true;
    std::setlocale(LC_CTYPE, "C");
    return false;
}

std::string line_text(const libedit::line_info* li) {
    return std::string(li->buffer, static_cast<std::size_t>(li->lastchar - li->buffer));
}

std::size_t cursor_of(const libedit::line_info* li) {
    return static_cast<std::size_t>(li->cursor - li->buffer);
}

int chars(std::string_view text) {
    return static_cast<int>(utf8_length(text));
}

// Replaces the `count` characters before the cursor with `text`.
void replace_before_cursor(line_editor& e, int count, const std::string& text) {
    if (count > 0) e.api.el_deletestr(e.el, count);
    if (!text.empty()) e.api.el_insertstr(e.el, text.c_str());
}

void set_line(line_editor& e, const std::string& text) {
    const libedit::line_info* li = e.api.el_line(e.el);
    e.api.el_cursor(e.el, INT_MAX / 2);  // to the end
    replace_before_cursor(e, chars(line_text(li)), text);
    e.shown = text;
}

// Characters come through the platform's reader, which also returns when Ctrl+C came at any
// moment before it waits, so no interrupt waits for the next key.
int read_char(libedit::editline*, wchar_t* out) {
    std::mbstate_t state{};
    for (;;) {
        char byte;
        if (!platform::read_byte(byte)) {
            if (!platform::interrupted()) return 0;  // the terminal is gone
            errno = EINTR;
            return -1;
        }
        std::size_t used = std::mbrtowc(out, &byte, 1, &state);
        if (used == static_cast<std::size_t>(-1)) state = std::mbstate_t{};  // not UTF-8: dropped
        if (used <= 1) return 1;
    }
}

char* prompt_of(libedit::editline*) {
    return active->prompt.data();
}

// Up, and Down when `older` is false: the next entry that begins with the line as typed.
unsigned char browse(line_editor& e, bool older) {
    std::string current = line_text(e.api.el_line(e.el));
    if (!e.browsing || current != e.shown) {
        if (!older) return libedit::cc_error;
        e.browsing = true;
        e.typed = current;
        e.pos = e.entries.size();
    }
    std::size_t i = e.pos;
    while (older ? i > 0 : i < e.entries.size()) {
        i = older ? i - 1 : i + 1;
        if (i == e.entries.size()) break;
        if (starts_with(e.entries[i], e.typed) && e.entries[i] != current) {
            e.pos = i;
            set_line(e, e.entries[i]);
            return libedit::cc_refresh;
        }
    }
    if (older) return libedit::cc_error;
    e.pos = e.entries.size();
    set_line(e, e.typed);
    return libedit::cc_refresh;
}

unsigned char older_entry(libedit::editline*, int) {
    return browse(*active, true);
}

unsigned char newer_entry(libedit::editline*, int) {
    return browse(*active, false);
}

// Ctrl+D: the end of input on an empty line, otherwise the character under the cursor goes.
unsigned char delete_or_end(libedit::editline* el, int) {
    line_editor& e = *active;
    const libedit::line_info* li = e.api.el_line(el);
    if (li->buffer == li->lastchar) {
        e.eof_key = true;
        return libedit::cc_eof;
    }
    if (li->cursor == li->lastchar) return libedit::cc_error;
    e.api.el_cursor(el, 1);
    e.api.el_deletestr(el, 1);
    return libedit::cc_refresh;
}

// The matches in columns below the line, as wide as the terminal allows.
void list_matches(line_editor& e, const std::vector<std::string>& matches) {
    int columns = 80;
    e.api.el_get(e.el, libedit::el_gettc, "co", &columns);
    std::size_t width = 0;
    for (const std::string& m : matches) width = std::max(width, utf8_length(listed_name(m)));
    width += 2;
    std::size_t per_row = std::max<std::size_t>(1, static_cast<std::size_t>(columns) / width);
    std::size_t rows = (matches.size() + per_row - 1) / per_row;
    std::string out = "\n";
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = r; i < matches.size(); i += rows) {
            std::string_view name = listed_name(matches[i]);
            out += name;
            if (i + rows < matches.size()) out.append(width - utf8_length(name), ' ');
        }
        out += '\n';
    }
    std::fputs(out.c_str(), stderr);
}

unsigned char complete(libedit::editline* el, int) {
    line_editor& e = *active;
    const libedit::line_info* li = e.api.el_line(el);
    std::string line = line_text(li);
    std::size_t cursor = cursor_of(li);
    bool again = e.last_tab == line + '\0' + std::to_string(cursor);
    completion_word word = word_before_cursor(std::string_view(line).substr(0, cursor));
    std::vector<std::string> matches = completion_matches(*e.s, word);
    if (platform::interrupted()) return libedit::cc_eof;
    std::string text;
    if (matches.size() == 1)
        text = completion_text(matches.front(), word.quoted, true);
    else if (std::string prefix = common_prefix(matches); prefix.size() > word.value.size())
        text = completion_text(prefix, word.quoted, false);
    unsigned char next = libedit::cc_error;
    if (!text.empty()) {
        replace_before_cursor(
            e, chars(std::string_view(line).substr(word.start, cursor - word.start)), text);
        next = libedit::cc_refresh;
    } else if (again && matches.size() > 1) {
        list_matches(e, matches);
        next = libedit::cc_redisplay;
    }
    li = e.api.el_line(el);
    e.last_tab = line_text(li) + '\0' + std::to_string(cursor_of(li));
    return next;
}

void bind(line_editor& e, const char* key, const char* function) {
    e.api.el_set(e.el, libedit::el_bind, key, function, nullptr);
}

void add_function(line_editor& e, const char* name, const char* help, libedit::command_fn fn) {
    e.api.el_set(e.el, libedit::el_addfn, name, help, fn);
}

// libedit's emacs keys, with arrows, Home, End and Delete from the terminal's description, and
// these.
void bind_keys(line_editor& e) {
    e.api.el_set(e.el, libedit::el_editor, "emacs");
    add_function(e, "duet-complete", "Complete the word before the cursor", complete);
    add_function(e, "duet-older", "Older history line beginning as typed", older_entry);
    add_function(e, "duet-newer", "Newer history line beginning as typed", newer_entry);
    add_function(e, "duet-delete-or-end", "Delete the character or end input", delete_or_end);
    bind(e, "^I", "duet-complete");
    bind(e, "^D", "duet-delete-or-end");
    for (const char* key : {"^P", "\\e[A", "\\eOA"}) bind(e, key, "duet-older");
    for (const char* key : {"^N", "\\e[B", "\\eOB"}) bind(e, key, "duet-newer");
    bind(e, "^R", "em-inc-search-prev");
    bind(e, "^W", "ed-delete-prev-word");
    bind(e, "^U", "vi-kill-line-prev");
    // Home, End and Ctrl+arrows as terminals send them beyond what their description says.
    for (const char* key : {"\\e[1~", "\\e[7~"}) bind(e, key, "ed-move-to-beg");
    for (const char* key : {"\\e[4~", "\\e[8~"}) bind(e, key, "ed-move-to-end");
    bind(e, "\\e[1;5D", "ed-prev-word");
    bind(e, "\\e[1;5C", "em-next-word");
}

line_editor* open_editor(shell_state& s) {
    if (platform::windows()) return nullptr;  // the console's own line input stays
    libedit::api api;
    if (!load_api(api) || !select_utf8_ctype()) return nullptr;
    // libedit writes its redraws a byte at a time and flushes after each; a buffer makes that
    // one write. Every other writer to standard error flushes it at once.
    std::setvbuf(stderr, nullptr, _IOFBF, 4096);
    libedit::editline* el = api.el_init("duet", stdin, stderr, stderr);
    libedit::history_list* hist = el ? api.history_init() : nullptr;
    if (!hist) return nullptr;
    auto* e = new line_editor;
    e->api = api;
    e->el = el;
    e->hist = hist;
    e->s = &s;
    libedit::hist_event ev;
    api.history(hist, &ev, libedit::h_setsize, INT_MAX);
    api.el_set(el, libedit::el_hist, api.history, hist);
    api.el_set(el, libedit::el_signal, 0);
    api.el_set(el, libedit::el_getcfn, read_char);
    api.el_set(el, libedit::el_prompt_esc, prompt_of, invisible_mark);
    bind_keys(*e);
    return e;
}

void remember(line_editor& e, const std::string& line) {
    if (line.empty() || (!e.entries.empty() && e.entries.back() == line)) return;
    e.entries.push_back(line);
    libedit::hist_event ev;
    e.api.history(e.hist, &ev, libedit::h_enter, line.c_str());
}

}  // namespace

read_status edit_line(shell_state& s, const std::string& prompt, std::string& line,
                      bool& available) {
    // libedit draws the line where the prompt goes, on standard error, which must be the
    // terminal too; and a terminal with its echo turned off wants typing unseen.
    if (!s.editor && platform::stderr_is_terminal() && platform::terminal_echoes())
        s.editor = open_editor(s);
    available = s.editor != nullptr;
    if (!available) return read_status::closed;
    line_editor& e = *s.editor;
    flush_output();
    // libedit draws a prompt on one row; the rows above its last one are written here.
    std::size_t last_row = prompt.rfind('\n') + 1;  // 0 when it has one row
    if (platform::interrupted()) {                  // Ctrl+C came before the editor could read
        std::fputs(prompt.c_str(), stderr);
        std::fflush(stderr);
        return read_status::interrupted;
    }
    std::fwrite(prompt.data(), 1, last_row, stderr);
    e.prompt = mark_invisible(std::string_view(prompt).substr(last_row), invisible_mark);
    e.browsing = false;
    e.last_tab.clear();
    e.eof_key = false;
    e.api.el_resize(e.el);  // the window may have changed while a command ran
    // The terminal leaves its line mode before the prompt shows, so keys typed as soon as it
    // shows reach the editor as keys (libedit alone would switch a moment after).
    e.api.el_set(e.el, libedit::el_prep_term, 1);
    active = &e;
    int count = 0;
    const char* text;
    do {  // another signal than Ctrl+C only interrupts the read
        errno = 0;
        text = e.api.el_gets(e.el, &count);
    } while (!text && count < 0 && errno == EINTR && !platform::interrupted());
    active = nullptr;
    if (platform::interrupted()) return read_status::interrupted;
    if (!text || count <= 0) return e.eof_key ? read_status::end_of_input : read_status::closed;
    line.assign(text, static_cast<std::size_t>(count));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    remember(e, line);
    return read_status::line;
}
