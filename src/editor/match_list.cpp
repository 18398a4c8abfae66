// Several matches of a Tab laid out in columns below the line.
#include "editor/match_list.hpp"

#include <algorithm>

#include "editor/char_width.hpp"

// Gives every column the width of the widest name plus two blanks, then fills each row by stepping
// `rows` names at a time; no names give no rows.
std::vector<std::string> column_rows(const std::vector<std::string>& names, std::size_t width,
                                     std::size_t marked) {
    std::size_t widest = 0;
    for (const std::string& n : names) widest = std::max(widest, text_width(n));
    std::size_t column = widest + 2;
    std::size_t per_row = std::max<std::size_t>(1, width / column);
    // Rounded up: 7 names at 3 per row take 3 rows, of 3, 2 and 2 names.
    std::size_t rows = (names.size() + per_row - 1) / per_row;
    std::vector<std::string> out(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = r; i < names.size(); i += rows) {
            if (i == marked)
                out[r] += "\x1b[7m" + names[i] + "\x1b[27m";
            else
                out[r] += names[i];
            // Padding counts the bare name, as the reverse video sequences take no columns; a
            // row's last name gets none.
            if (i + rows < names.size()) out[r].append(column - text_width(names[i]), ' ');
        }
    }
    return out;
}
