// The history at the prompt: Up and Down through the entries that begin as the line does, and
// Ctrl+R's search through all of them.
#include <algorithm>

#include "editor/editor_session.hpp"
#include "text/utf8.hpp"

namespace {

void set_line(session& x, std::string_view text) {
    x.b.text = text;
    x.b.cursor = text.size();
    x.browsed = text;
}

// The newest entry below index `from` that holds the query, shown with the cursor on the match;
// with `other` an entry that reads like the one shown is passed over. One that finds nothing
// leaves the entry shown and says so.
void search_from(session& x, std::size_t from, bool other = false) {
    const history_list& entries = history_entries(x.e.hist);
    x.failed = false;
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
    x.failed = true;
}

}  // namespace

void browse(session& x, bool older) {
    const history_list& entries = history_entries(x.e.hist);
    if (!x.browsing || x.b.text != x.browsed) {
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

void insert_last_word(session& x, bool again) {
    const history_list& entries = history_entries(x.e.hist);
    bool replace = again && x.word_shown;
    std::size_t from = replace ? std::min(x.word_entry, entries.size()) : entries.size();
    for (std::size_t i = from; i > 0; --i) {
        std::string_view entry = entries[i - 1];
        auto [start, end] = x.hooks.last_word ? x.hooks.last_word(entry) : last_word(entry);
        if (start >= end || end > entry.size()) continue;
        // Pressed again at once: the word from the line before takes the place of this one.
        if (replace) erase_range(x.b, x.word_start, x.word_end);
        x.word_start = x.b.cursor;
        insert_text(x.b, entry.substr(start, end - start));
        x.word_end = x.b.cursor;
        x.word_entry = i - 1;
        x.word_shown = true;
        return;
    }
    x.word_shown = replace;
}

void start_search(session& x) {
    x.searching = true;
    x.failed = false;
    x.query.clear();
    x.before_search = x.b;
    x.found = history_entries(x.e.hist).size();
}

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

std::string search_row(const session& x) {
    const editor_texts& t = x.hooks.texts;
    return (x.failed ? t.failed : std::string()) + t.search + x.query;
}
