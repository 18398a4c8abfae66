// The one table of built-in words.
#include <algorithm>
#include <array>

#include "builtins/builtins.hpp"
#include "platform/platform.hpp"
#include "script.hpp"

namespace {

// Sorted by word, so a lookup is a binary search.
constexpr auto table = std::to_array<builtin>({
    {"bash", builtin_bash, argument_kind::script},
    {"cd", builtin_cd, argument_kind::folder},
    {"chdir", builtin_cd, argument_kind::folder},
    {"clear", builtin_cls, argument_kind::none},
    {"cls", builtin_cls, argument_kind::none},
    {"color", builtin_color, argument_kind::colour},
    {"dir", builtin_ls, argument_kind::folder},
    {"echo", builtin_echo, argument_kind::text},
    {"exit", builtin_exit, argument_kind::none},
    // The script runner acts on goto lines before they run.
    {"goto", builtin_none, argument_kind::text},
    {"grep", builtin_grep, argument_kind::none},
    {"help", builtin_help, argument_kind::none},
    {"lang", builtin_lang, argument_kind::none},
    {"ls", builtin_ls, argument_kind::folder},
    {"none", builtin_none, argument_kind::none},
    {"pause", builtin_pause, argument_kind::none},
    {"playsound", builtin_playsound, argument_kind::sound},
    {"playsound2", builtin_playsound2, argument_kind::sound},
    {"pwd", builtin_pwd, argument_kind::none},
    {"secret", builtin_secret, argument_kind::none},
    {"stopsound", builtin_stopsound, argument_kind::none},
    {"title", builtin_title, argument_kind::text},
    {"tree", builtin_tree, argument_kind::folder},
    {"what", builtin_what, argument_kind::none},
});

// A word entered out of order stops the build here; at run time the binary search in
// find_builtin_entry could miss it. The order is by bytes, a prefix first, so "playsound" stands
// before "playsound2".
static_assert(std::is_sorted(table.begin(), table.end(),
                             [](const builtin& a, const builtin& b) { return a.word < b.word; }));

}  // namespace

std::span<const builtin> builtin_table() {
    return table;
}

// The pointer leads into the constant table, so it stays valid as long as the program runs and is
// not to be freed.
const builtin* find_builtin_entry(std::string_view word) {
    auto it = std::lower_bound(table.begin(), table.end(), word,
                               [](const builtin& b, std::string_view w) { return b.word < w; });
    // lower_bound gives the first entry not less than the word, which need not be equal: "ca"
    // lands on "cd", and "zoo" on end(). The end is tested first because it cannot be
    // dereferenced.
    return it != table.end() && it->word == word ? &*it : nullptr;
}

builtin_handler find_builtin(std::string_view word) {
    const builtin* b = find_builtin_entry(word);
    return b ? b->run : nullptr;
}

builtin_handler label_handler() {
    return builtin_label;
}

// Serves both `none` and `goto`: the table knows the words, yet running them changes no state,
// s.log included.
void builtin_none(shell_state&, const segment&) {}

// The rest of the segment is not read, so `exit 3` passes 0 as well.
void builtin_exit(shell_state&, const segment&) {
    platform::exit_now(0);
}
