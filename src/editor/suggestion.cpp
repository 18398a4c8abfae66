// Suggestions from history, searched newest first.
#include "editor/suggestion.hpp"

#include "text/utf8.hpp"

std::string_view suggest(std::span<const std::string> entries, std::string_view typed,
                         const std::function<bool(std::string_view)>& offered) {
    if (typed.empty()) return {};
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->size() > typed.size() && starts_with(*it, typed) && (!offered || offered(*it)))
            return std::string_view(*it).substr(typed.size());
    return {};
}
