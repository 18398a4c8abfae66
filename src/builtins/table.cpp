// The one table of built-in words.
#include <algorithm>
#include <array>

#include "../platform.hpp"
#include "../script.hpp"
#include "builtins.hpp"

namespace {

// Sorted by word, so a lookup is a binary search.
constexpr auto table = std::to_array<builtin>({
    {"bash", builtin_bash},
    {"cd", builtin_cd},
    {"chdir", builtin_cd},
    {"clear", builtin_cls},
    {"cls", builtin_cls},
    {"color", builtin_color},
    {"dir", builtin_ls},
    {"echo", builtin_echo},
    {"exit", builtin_exit},
    {"goto", builtin_none},  // the script runner acts on goto lines before they run
    {"grep", builtin_grep},
    {"help", builtin_help},
    {"lang", builtin_lang},
    {"ls", builtin_ls},
    {"none", builtin_none},
    {"pause", builtin_pause},
    {"playsound", builtin_playsound},
    {"playsound2", builtin_playsound2},
    {"pwd", builtin_pwd},
    {"secret", builtin_secret},
    {"stopsound", builtin_stopsound},
    {"title", builtin_title},
    {"tree", builtin_tree},
    {"what", builtin_what},
});

static_assert(std::is_sorted(table.begin(), table.end(),
                             [](const builtin& a, const builtin& b) { return a.word < b.word; }));

}  // namespace

std::span<const builtin> builtin_table() {
    return table;
}

builtin_handler find_builtin(std::string_view word) {
    auto it = std::lower_bound(table.begin(), table.end(), word,
                               [](const builtin& b, std::string_view w) { return b.word < w; });
    return it != table.end() && it->word == word ? it->run : nullptr;
}

void builtin_none(shell_state&, const segment&) {}

void builtin_exit(shell_state&, const segment&) {
    platform::exit_now(0);
}
