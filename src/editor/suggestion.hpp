// Suggestions from history: the rest of an earlier line that begins as the typed one does.
#pragma once

#include <functional>
#include <string_view>

#include "editor/history.hpp"

// The rest of the most recent entry that begins with `typed`, is longer and, when `offered` is
// given, may be offered now; "" when there is none or nothing is typed.
std::string_view suggest(const history_list& entries, std::string_view typed,
                         const std::function<bool(std::string_view)>& offered = {});
