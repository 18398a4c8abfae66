// Suggestions from history: the rest of an earlier line that begins as the typed one does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "editor/history.hpp"

// The rest of the most recent entry that begins with `typed`, is longer and, when `offered` is
// given, may be offered now; "" when there is none or nothing is typed.
std::string_view suggest(const history_list& entries, std::string_view typed,
                         const std::function<bool(std::string_view)>& offered = {});

// The last searches for one line's suggestions. Every entry newer than the one found for a text
// does not begin with it, nor with any longer text that begins with it: typing on at the end
// looks only through the entries from the one found on, and Backspace finds again what the key
// before found.
struct suggestion_memo {
    struct search {
        std::string typed;
        std::size_t found = 0;  // the entry found, counted from 1; 0 when there was none
    };
    const history_list* entries = nullptr;
    std::uint64_t changes = 0;  // of `entries` when they were searched
    search last[2];             // the newest first
};

// `suggest`, with `offered` giving the same answer for an entry every time, helped by `memo`.
std::string_view suggest(const history_list& entries, std::string_view typed,
                         const std::function<bool(std::string_view)>& offered,
                         suggestion_memo& memo);
