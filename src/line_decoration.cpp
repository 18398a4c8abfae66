// What the line editor draws besides the typed text: the line's colours and a suggestion.
#include "highlight.hpp"
#include "line_editor.hpp"
#include "suggestion.hpp"

line_decoration decorate_line(shell_state& s, lookup_cache& lookups, std::string_view line,
                              std::size_t cursor, bool suggestions) {
    line_decoration d;
    if (line.empty()) return d;
    d.colours = colour_line(s, lookups, line);
    if (suggestions && cursor == line.size()) {
        // The file is read for the first suggestion; later keys use what has been read since
        // (each entered line, Up and Ctrl+R read what other shells added), so no key waits on it.
        history& h = shell_history(s);
        d.suggestion = suggest(h.opened ? h.entries : history_entries(h), line);
        d.suggestion_sgr = suggestion_colour;
    }
    return d;
}
