// Suggestions from history: the rest of an earlier line that begins as the typed one does.
#pragma once

#include <string_view>

#include "editor/history.hpp"

// The rest of the most recent entry that begins with `typed` and is longer; "" when there is
// none or nothing is typed.
std::string_view suggest(const history_list& entries, std::string_view typed);
