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
    std::string note;                 // a line under the list saying why nothing was inserted
};

// Names laid out in columns down then across, as wide as `width` columns allow; one row each.
std::vector<std::string> column_rows(const std::vector<std::string>& names, std::size_t width);
