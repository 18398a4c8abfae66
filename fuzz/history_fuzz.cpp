// Fuzz target: a history file of any contents is read, has lines added and is capped and
// compacted. The input is the file's text, repeated 2^(first byte % 15) times (at most 6 MiB) so
// that the caps are reached; after a "\xfe\xfe" mark come the lines to add, one per line break.
// Every entry must stay one line without NUL bytes, and each line added must be the newest entry,
// for this shell and for one that reads the file afresh.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor/history.hpp"
#include "harness.hpp"

namespace {

bool is_entry(std::string_view e) {
    return !e.empty() && e.size() <= history_line_cap && e.find('\n') == std::string_view::npos &&
           e.find('\0') == std::string_view::npos && e.back() != '\r';
}

void check_entries(const history_list& list) {
    if (list.size() > history_cap) __builtin_trap();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!is_entry(list[i])) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::string path = fuzz::the_sandbox().root + "/history";
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t mark = input.find("\xfe\xfe");
    std::string_view body = input.substr(0, mark);
    std::string_view added = mark == std::string_view::npos ? "echo added" : input.substr(mark + 2);
    std::size_t copies = std::size_t{1} << (data[0] % 15);
    if (!body.empty()) copies = std::min(copies, (std::size_t{6} << 20) / body.size() + 1);
    std::string text;
    text.reserve(body.size() * copies);
    for (std::size_t k = 0; k < copies; ++k) text.append(body);
    fuzz::write_file(path, text);

    history h;
    h.opened = true;
    h.path = path;
    check_entries(history_entries(h));
    int lines = 0;
    for (std::size_t at = 0; at <= added.size() && lines < 8; ++lines) {
        std::size_t end = std::min(added.find('\n', at), added.size());
        std::string line(added.substr(at, end - at));
        at = end + 1;
        history_add(h, line);
        check_entries(h.entries);
        if (!is_entry(line)) continue;
        if (h.entries.empty() || h.entries.back() != line) __builtin_trap();
        history other;
        other.opened = true;
        other.path = path;
        const history_list& read = history_entries(other);
        check_entries(read);
        if (read.empty() || read.back() != line) __builtin_trap();
    }
    return 0;
}
