// Colouring the line as it is typed: each command word by what would run, separators, quotes.
#pragma once

#include <string_view>
#include <vector>

#include "editor/line_render.hpp"
#include "prompt/lookup.hpp"
#include "shell_state.hpp"

// The colour of a suggestion drawn after the cursor.
extern const std::string_view suggestion_colour;

// The spans of a line, in order and not overlapping; text outside them keeps the default colour.
std::vector<colour_span> colour_line(const shell_state& s, lookup_cache& cache,
                                     std::string_view line);
