// The history file: one UTF-8 line per entry. Every step on it is taken under the file's lock:
// lines are appended whole with one write, read back from where this shell stopped reading (only
// the newest few MiB of a file that grew huge), and the file is compacted, re-read under the lock
// first, when it has grown well past the caps, so no shell's line is ever lost or torn.
#include "editor/history.hpp"

#include <algorithm>
#include <cstring>

#include "platform/platform.hpp"

static_assert(history_bytes * 4 < UINT32_MAX, "spans into the buffer fit in 32 bits");

void history_list::clear() {
    ++changes_;
    spans_.clear();
    used_ = first_ = bytes_ = 0;
}

namespace {

// A line's bytes without its NUL bytes (when `nul` says it may hold some) and the carriage
// returns at its end, moved down in place: a file torn by a crash holds runs of NUL bytes, and
// the line after them stays.
std::string_view clean_line(char* p, std::size_t n, bool nul = true) {
    char* end = p + n;
    if (nul && std::memchr(p, 0, n)) end = std::remove(p, end, '\0');
    while (end > p && end[-1] == '\r') --end;
    return {p, static_cast<std::size_t>(end - p)};
}

}  // namespace

bool history_list::wanted(std::string_view line) const {
    return !line.empty() && line.size() <= history_line_cap &&
           line.find('\n') == std::string_view::npos && (empty() || back() != line);
}

std::unique_ptr<char[]> history_list::grow(std::size_t n) {
    if (empty()) clear();  // nothing kept: the buffer starts over
    if (used_ + n <= allocated_) return nullptr;
    std::size_t want = used_ + n;
    want += want / 4 + 4096;  // what the next lines take
    auto grown = std::make_unique_for_overwrite<char[]>(want);
    if (used_ > 0) std::memcpy(grown.get(), text_.get(), used_);
    allocated_ = want;
    std::swap(grown, text_);
    return grown;
}

char* history_list::room(std::size_t n) {
    grow(n);
    return text_.get() + used_;
}

std::size_t history_list::take_lines(std::size_t n, std::size_t skip) {
    ++changes_;
    char* begin = text_.get();
    char* end = begin + used_ + n;
    std::size_t lines = 0;
    std::string_view last = empty() ? std::string_view() : back();
    // A file read anew gets room for its entries at once, and for lines entered later: lines of
    // a history run a few dozen bytes.
    if (spans_.empty()) spans_.reserve(std::min(n / 24, history_cap) * 5 / 4 + 16);
    char* first = begin + used_ + skip;
    bool nul = first < end && std::memchr(first, 0, static_cast<std::size_t>(end - first));
    for (char* p = first; p < end; ++lines) {
        if (*p == '\n') {  // an empty line: nothing to look for in it
            ++p;
            continue;
        }
        auto* stop = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!stop) stop = end;
        std::string_view line = clean_line(p, static_cast<std::size_t>(stop - p), nul);
        if (!line.empty() && line.size() <= history_line_cap && line != last) {
            spans_.push_back(
                {static_cast<std::uint32_t>(p - begin), static_cast<std::uint32_t>(line.size())});
            bytes_ += line.size();
            last = line;
            if (spans_.size() - first_ >= 2 * history_cap) drop_oldest();
        }
        p = stop + 1;
    }
    used_ += n;
    keep_caps();
    return lines;
}

std::size_t history_list::add_lines(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    return take_lines(text.size());
}

void history_list::add(std::string_view line) {
    if (line.size() > history_line_cap) return;
    auto replaced = grow(line.size());  // freed after the copy: `line` may be one of its entries
    std::memcpy(text_.get() + used_, line.data(), line.size());
    std::string_view kept = clean_line(text_.get() + used_, line.size());
    if (!wanted(kept)) return;
    ++changes_;
    spans_.push_back({static_cast<std::uint32_t>(used_), static_cast<std::uint32_t>(kept.size())});
    used_ += kept.size();
    bytes_ += kept.size();
    keep_caps();
}

// Keeps the newest `history_cap` entries: a long text of short lines never holds more than
// twice as many at once, whose bytes the compaction at its end frees.
void history_list::drop_oldest() {
    std::size_t cut = spans_.size() - history_cap;
    for (std::size_t i = first_; i < cut; ++i) bytes_ -= spans_[i].size;
    spans_.erase(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(cut));
    first_ = 0;
}

// Drops the oldest entries beyond the caps, and once the buffer holds mostly what was dropped
// (or left out), copies what is kept into a new one.
void history_list::keep_caps() {
    while (size() > history_cap || bytes_ > history_bytes) bytes_ -= spans_[first_++].size;
    if (used_ <= 2 * (bytes_ + size()) + 65536) return;
    std::size_t want = bytes_ + bytes_ / 4 + 4096;
    auto kept = std::make_unique_for_overwrite<char[]>(want);
    std::size_t at = 0;
    for (std::size_t i = first_; i < spans_.size(); ++i) {
        std::memcpy(kept.get() + at, text_.get() + spans_[i].at, spans_[i].size);
        spans_[i - first_] = {static_cast<std::uint32_t>(at), spans_[i].size};
        at += spans_[i].size;
    }
    spans_.resize(spans_.size() - first_);
    first_ = 0;
    text_ = std::move(kept);
    used_ = at;
    allocated_ = want;
}

namespace {

// The bytes kept from before the point this shell has read to.
constexpr std::size_t tail_size = 64;

void complain(history& h, const std::string& err) {
    if (h.failed || err.empty()) return;
    h.failed = true;
    if (h.report) h.report(h.path, err);
}

// Notes that the file has been read up to `offset`, whose last bytes end `text`.
void read_to(history& h, std::uint64_t id, std::size_t offset, std::string_view text) {
    h.file_id = id;
    h.offset = offset;
    h.tail = text.substr(text.size() - std::min(text.size(), tail_size));
}

// Reads the file anew: its newest lines within the caps, and after them the lines it has not
// taken yet.
bool load(history& h, platform::shared_file& f, std::string& err) {
    long long size = f.size();
    if (size < 0) return false;
    auto total = static_cast<std::size_t>(size);
    std::size_t from = total > history_bytes ? total - history_bytes : 0, got = 0;
    h.entries.clear();
    char* into = h.entries.room(total - from);
    if (!f.read(from, into, total - from, got, err)) return false;
    std::string_view text(into, got);
    // A piece before the first line break ends a line begun before `from`; a piece after the
    // last one is still being written, or was cut short.
    std::size_t start = 0;
    if (from > 0) {
        start = text.find('\n');
        start = start == std::string_view::npos ? text.size() : start + 1;
    }
    std::size_t end = text.rfind('\n');
    end = end == std::string_view::npos || end < start ? start : end + 1;
    read_to(h, f.id(), from + end, text.substr(0, end));
    h.file_lines = h.entries.take_lines(end, start);
    for (std::size_t at = 0, next; at < h.unsaved.size(); at = next + 1) {
        next = h.unsaved.find('\n', at);
        h.entries.add(std::string_view(h.unsaved).substr(at, next - at));
    }
    return true;
}

// Takes in what the file gained since this shell last read it. A file that another shell has
// rewritten meanwhile (another file, or other bytes before the point read to) is read anew.
void refresh(history& h, platform::shared_file& f) {
    std::string err;
    long long size = f.size();
    bool same = h.file_id != 0 && f.id() == h.file_id && size >= static_cast<long long>(h.offset) &&
                static_cast<std::size_t>(size) - h.offset <= history_bytes;
    if (same && static_cast<std::size_t>(size) == h.offset) return;
    if (same) {
        std::size_t seen = h.tail.size(), from = h.offset - seen, got = 0;
        std::size_t want = static_cast<std::size_t>(size) - from;
        char* into = h.entries.room(want);
        if (!f.read(from, into, want, got, err)) return complain(h, err);
        std::string_view text(into, got);
        if (text.substr(0, seen) == h.tail) {
            std::size_t end = text.rfind('\n');
            if (end == std::string_view::npos || end < seen) return;  // no whole line yet
            ++end;
            read_to(h, h.file_id, from + end, text.substr(0, end));
            h.file_lines += h.entries.take_lines(end, seen);
            return;
        }
    }
    if (!load(h, f, err)) complain(h, err);
}

bool compaction_due(const history& h) {
    return h.file_lines > history_cap + history_cap / 10 ||
           h.offset > history_bytes + history_bytes / 10;
}

// Rewrites the file with its newest entries, read anew under the lock so that lines other shells
// added meanwhile stay.
void compact(history& h, platform::shared_file& f) {
    std::string err;
    if (!f.locked() || !load(h, f, err)) return complain(h, err);
    std::string text;
    for (std::size_t i = 0; i < h.entries.size(); ++i) {
        text += h.entries[i];
        text += '\n';
    }
    if (!f.rewrite(text, err)) return complain(h, err);
    read_to(h, f.id(), text.size(), text);
    h.file_lines = h.entries.size();
}

// The file's newest line, from its last few KiB; `whole` tells whether the file ends with a line
// break (one that does not was cut short, and no line may be glued to it).
std::string newest_line(platform::shared_file& f, bool& whole) {
    whole = true;
    long long size = f.size();
    if (size <= 0) return "";
    char buf[4096];
    auto from = static_cast<std::size_t>(size > 4096 ? size - 4096 : 0);
    std::size_t got = 0;
    std::string err;
    if (!f.read(from, buf, static_cast<std::size_t>(size) - from, got, err) || got == 0) return "";
    std::string_view text(buf, got);
    whole = text.back() == '\n';
    if (!whole) return "";
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::size_t start = text.rfind('\n');
    if (start == std::string_view::npos && from > 0) return "";  // longer than the window
    return std::string(text.substr(start == std::string_view::npos ? 0 : start + 1));
}

// The last line of a text whose lines each end with a line break.
std::string_view last_line(std::string_view text) {
    text.remove_suffix(1);
    return text.substr(text.rfind('\n') + 1);
}

// Keeps what the file did not take, the newest within the cap, for the next line to write.
void keep_unsaved(history& h, std::string text) {
    if (text.size() > history_bytes) {
        std::size_t cut = text.find('\n', text.size() - history_bytes);
        text.erase(0, cut == std::string::npos ? text.size() : cut + 1);
    }
    h.unsaved = std::move(text);
}

}  // namespace

namespace {

// Whether the history has a file, looked for at the first use.
bool has_file(history& h) {
    if (!h.opened) {
        h.opened = true;
        h.path = platform::history_path();
    }
    return !h.path.empty();
}

}  // namespace

const history_list& history_entries(history& h) {
    if (!has_file(h)) return h.entries;
    platform::shared_file f;
    std::string err;
    if (f.open(h.path, false, err))
        refresh(h, f);
    else
        complain(h, err);  // no complaint when there is no file yet
    return h.entries;
}

void history_add(history& h, std::string_view given) {
    // Kept as the file gives it back: without NUL bytes or carriage returns at its end, and
    // never as a line that the file would split in two.
    if (given.size() > history_line_cap) return;
    std::string line(given);
    line.resize(clean_line(line.data(), line.size()).size());
    if (line.empty() || line.find('\n') != std::string::npos) return;
    if (!has_file(h)) return h.entries.add(line);  // the history lasts as long as the shell
    // A line that repeats the newest one, in the file or among those it has not taken yet, is
    // not written again.
    std::string text = h.unsaved;
    if (h.unsaved.empty() || last_line(h.unsaved) != line) {
        text.append(line);
        text += '\n';
    }
    platform::shared_file f;
    std::string err;
    if (f.open(h.path, true, err)) {
        bool whole;
        if (newest_line(f, whole) == line && h.unsaved.empty()) text.clear();
        if (!whole && !text.empty()) text.insert(0, 1, '\n');
        if (text.empty() || f.append(text, err)) {
            h.unsaved.clear();
            refresh(h, f);  // reads it back, after any lines other shells added before it
            if (compaction_due(h)) compact(h, f);
            return;
        }
    }
    complain(h, err);
    keep_unsaved(h, std::move(text));
    h.entries.add(line);
}
