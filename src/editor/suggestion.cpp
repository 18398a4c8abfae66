// Suggestions from history, searched newest first.
#include "editor/suggestion.hpp"

#include <algorithm>

#include "editor/char_width.hpp"
#include "text/utf8.hpp"

namespace {

// Whether the rest of an entry after `n` bytes starts a character of its own: a mark or a
// joiner there belongs to the typed character, which a terminal would show it on.
bool starts_character(std::string_view entry, std::size_t n) {
    auto b = static_cast<unsigned char>(entry[n]);
    if (b < 0x80) return true;
    std::size_t len = 1;
    return (b & 0xC0) != 0x80 && char_width(utf8_decode(entry, n, len)) != 0;
}

// The newest entry from the `from`th (counted from 1) back that is longer than `typed`, begins
// with it and may be offered, counted from 1; 0 when there is none.
std::size_t search_from(const history_list& entries, std::size_t from, std::string_view typed,
                        const std::function<bool(std::string_view)>& offered) {
    const std::size_t n = typed.size();
    for (std::size_t i = from; i > 0; --i) {
        std::string_view entry = entries[i - 1];
        // The prefix's first and last bytes turn most entries away before a whole comparison.
        if (entry.size() > n && entry[0] == typed[0] && entry[n - 1] == typed[n - 1] &&
            entry.compare(0, n, typed) == 0 && starts_character(entry, n) &&
            (!offered || offered(entry)))
            return i;
    }
    return 0;
}

}  // namespace

std::string_view suggest(const history_list& entries, std::string_view typed,
                         const std::function<bool(std::string_view)>& offered) {
    if (typed.empty()) return {};
    std::size_t i = search_from(entries, entries.size(), typed, offered);
    return i ? entries[i - 1].substr(typed.size()) : std::string_view();
}

std::string_view suggest(const history_list& entries, std::string_view typed,
                         const std::function<bool(std::string_view)>& offered,
                         suggestion_memo& memo) {
    if (typed.empty()) return {};
    if (memo.entries != &entries || memo.changes != entries.changes()) {
        memo = {};
        memo.entries = &entries;
        memo.changes = entries.changes();
    }
    std::size_t from = entries.size();
    const suggestion_memo::search* same = nullptr;
    for (const suggestion_memo::search& s : memo.last)
        if (!s.typed.empty() && typed.starts_with(s.typed)) {
            if (s.typed.size() == typed.size()) same = &s;
            from = std::min(from, s.found);
        }
    std::size_t i = same ? same->found : search_from(entries, from, typed, offered);
    if (memo.last[0].typed != typed) {
        memo.last[1] = std::move(memo.last[0]);
        memo.last[0] = {std::string(typed), i};
    }
    return i ? entries[i - 1].substr(typed.size()) : std::string_view();
}
