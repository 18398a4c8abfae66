// The history file: one UTF-8 line per entry, appended with one write per line so that several
// shells at once never mix their lines, re-read from where this shell stopped reading, and
// compacted through a temporary file when it has grown well past the cap.
#include "editor/history.hpp"

#include "platform/platform.hpp"
#include "text/utf8.hpp"

namespace {

void complain(history& h, const std::string& err) {
    if (h.failed) return;
    h.failed = true;
    if (h.report) h.report(h.path, err);
}

void keep_cap(std::vector<std::string>& entries) {
    if (entries.size() > history_cap)
        entries.erase(entries.begin(),
                      entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - history_cap));
}

// Reads what the file gained since the last look; a file that shrank was compacted by another
// shell and is read again from its start.
void refresh(history& h) {
    if (h.path.empty()) return;
    long long size = platform::file_size(h.path);
    if (size < 0 || static_cast<std::size_t>(size) == h.offset) return;
    if (static_cast<std::size_t>(size) < h.offset) {
        h.offset = 0;
        h.file_lines = 0;
        h.entries.clear();
    }
    std::string text, err;
    if (!platform::read_file_from(h.path, h.offset, text, err)) {
        complain(h, err);
        return;
    }
    std::size_t whole = text.rfind('\n');  // a line still being written waits for the next look
    if (whole == std::string::npos) return;
    text.resize(whole + 1);
    h.offset += text.size();
    for (char c : text) h.file_lines += c == '\n';
    parse_history(text, h.entries);
}

void open_history(history& h) {
    h.opened = true;
    h.path = platform::history_path();
    refresh(h);
}

// Rewrites the file with the newest entries once it holds a tenth more than the cap. Another
// shell's line appended in the moment between reading and renaming would be lost, so the file is
// checked for growth just before the rename.
void compact(history& h) {
    if (h.file_lines <= history_cap + history_cap / 10) return;
    std::string text;
    for (const std::string& e : h.entries) text += e + '\n';
    std::string err;
    if (platform::file_size(h.path) != static_cast<long long>(h.offset)) return;  // next time
    if (!platform::replace_file(h.path, text, err, true)) {
        complain(h, err);
        return;
    }
    h.offset = text.size();
    h.file_lines = h.entries.size();
}

}  // namespace

void parse_history(std::string_view text, std::vector<std::string>& into) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || (!into.empty() && into.back() == line)) continue;
        into.emplace_back(line);
    }
    keep_cap(into);
}

const std::vector<std::string>& history_entries(history& h) {
    if (!h.opened)
        open_history(h);
    else
        refresh(h);
    return h.entries;
}

// The file's newest entry, from its last few kilobytes: a shell that only adds lines never reads
// the whole file.
std::string newest_in_file(history& h) {
    long long size = platform::file_size(h.path);
    if (size <= 0) return "";
    constexpr long long tail = 4096;
    std::string text, err;
    auto from = static_cast<std::size_t>(size > tail ? size - tail : 0);
    if (!platform::read_file_from(h.path, from, text, err)) return "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

void history_add(history& h, std::string_view line) {
    if (line.empty()) return;
    if (!h.opened) {
        h.path = platform::history_path();
        if (!h.path.empty() && newest_in_file(h) == line) return;
    } else {
        const std::vector<std::string>& entries = history_entries(h);
        if (!entries.empty() && entries.back() == line) return;
    }
    std::string err;
    if (!h.path.empty() && !h.failed) {
        if (platform::append_private(h.path, std::string(line) + '\n', err)) {
            if (!h.opened) return;  // read with the rest when the history is first wanted
            refresh(h);             // reads it back, after any lines other shells added before it
            compact(h);
            return;
        }
        complain(h, err);
    }
    h.entries.emplace_back(line);  // without a file the history lasts as long as the shell
    keep_cap(h.entries);
}
