// Suggestions from history, searched newest first.
#include "suggestion.hpp"

#include "text_rules.hpp"

// The result is a view into the matching entry, so it lives no longer than that string; an entry
// equal to `typed` leaves nothing to add and is passed over.
std::string_view suggest(std::span<const std::string> entries, std::string_view typed) {
    if (typed.empty()) return {};
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->size() > typed.size() && starts_with(*it, typed))
            return std::string_view(*it).substr(typed.size());
    return {};
}

// Leading white space stays with the word: " commit -m" gives " commit".
std::string_view first_word(std::string_view suggestion) {
    std::size_t pos = 0, len = 0;
    while (pos < suggestion.size() && white_at(suggestion, pos, &len)) pos += len;
    while (pos < suggestion.size() && !white_at(suggestion, pos))
        pos += utf8_char_size(suggestion, pos);
    return suggestion.substr(0, pos);
}
