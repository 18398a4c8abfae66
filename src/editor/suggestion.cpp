// Suggestions from history, searched newest first.
#include "editor/suggestion.hpp"

std::string_view suggest(const history_list& entries, std::string_view typed,
                         const std::function<bool(std::string_view)>& offered) {
    if (typed.empty()) return {};
    const std::size_t n = typed.size();
    for (std::size_t i = entries.size(); i > 0; --i) {
        std::string_view entry = entries[i - 1];
        // The prefix's first and last bytes turn most entries away before a whole comparison.
        if (entry.size() > n && entry[0] == typed[0] && entry[n - 1] == typed[n - 1] &&
            entry.compare(0, n, typed) == 0 && (!offered || offered(entry)))
            return entry.substr(n);
    }
    return {};
}
