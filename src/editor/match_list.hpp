// What Tab offers, as the shell answers it, and how several matches are laid out below the line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What Tab does with the line up to the cursor.
struct completion {
    std::size_t start = 0;            // the typed word from here to the cursor gives way to `text`
    std::string text;                 // "" when there is nothing to insert
    std::vector<std::string> listed;  // what to list below the line when several match
    // For each listed name, the text that puts it in place of the typed word, or "" when it
    // cannot be put there (Tab through the list passes it over).
    std::vector<std::string> choices;
    std::string note;  // a line under the list saying why nothing was inserted
};

// Names laid out in columns down then across, as wide as `width` columns allow; one row each.
// The name at index `marked` is shown in reverse video. Name i is on row i % rows.
std::vector<std::string> column_rows(const std::vector<std::string>& names, std::size_t width,
                                     std::size_t marked = static_cast<std::size_t>(-1));
