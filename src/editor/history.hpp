// The history of entered lines, kept in a file that every running shell appends to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The most entries kept; the file is compacted to this many once it has grown a tenth beyond.
inline constexpr std::size_t history_cap = 10000;
// The most of the file read, its newest bytes; the file is compacted to this once it has grown a
// tenth beyond, however large it had become.
inline constexpr std::size_t history_bytes = std::size_t{4} << 20;
// A longer line is neither kept nor suggested.
inline constexpr std::size_t history_line_cap = std::size_t{64} << 10;

// Entries oldest first, the newest within both caps, held in one buffer as stretches of it: a
// history of thousands of lines is read straight into it, without an allocation for each.
class history_list {
  public:
    std::size_t size() const { return spans_.size() - first_; }
    bool empty() const { return size() == 0; }
    std::string_view operator[](std::size_t i) const {
        const span& s = spans_[first_ + i];
        return {text_.get() + s.at, s.size};
    }
    std::string_view back() const { return (*this)[size() - 1]; }
    // Room for `n` more bytes at the end of the buffer, for a file's text to be read into.
    char* room(std::size_t n);
    // Takes `n` bytes just put into the room as lines, from byte `skip` of them: empty lines,
    // immediate repeats and lines over the cap are left out, and NUL bytes and carriage returns
    // at a line's end dropped. Returns how many lines there were.
    std::size_t take_lines(std::size_t n, std::size_t skip = 0);
    // The same for a text at hand.
    std::size_t add_lines(std::string_view text);
    // One entry, cleaned as a file's line is, unless it is empty, over the cap, the newest again
    // or more than one line.
    void add(std::string_view line);
    void clear();
    // Counts the changes to the entries, so what was found in them can be known to hold still.
    std::uint64_t changes() const { return changes_; }

  private:
    struct span {
        std::uint32_t at, size;
    };
    bool wanted(std::string_view line) const;
    // Makes room for `n` more bytes; returns the buffer it replaced, if it did.
    std::unique_ptr<char[]> grow(std::size_t n);
    void drop_oldest();
    void keep_caps();
    std::unique_ptr<char[]> text_;
    std::size_t used_ = 0, allocated_ = 0;  // bytes of the buffer
    std::vector<span> spans_;
    std::size_t first_ = 0;  // the spans before it are dropped
    std::size_t bytes_ = 0;  // of the entries kept
    std::uint64_t changes_ = 0;
};

struct history {
    std::string path;      // the file; "" when there is none (no home folder known)
    bool opened = false;   // the file has been looked for
    bool failed = false;   // the one complaint about the file has been printed
    history_list entries;  // oldest first, newest last
    std::string unsaved;   // entered lines the file has not taken yet, written with the next one
    // How far this shell has read the file: which file it was, to which byte, the bytes just before
    // that point (still there only while nothing rewrote the file), and the lines read since it
    // was last read anew.
    std::uint64_t file_id = 0;
    std::size_t offset = 0;
    std::string tail;
    std::size_t file_lines = 0;
    // Says once why the file cannot be read or written (the path and the system's reason);
    // editing goes on without it.
    std::function<void(std::string_view path, std::string_view reason)> report;
};

// The entries, newest last, with every line that this or another shell has appended to the file
// meanwhile. Reads the file's newest part at the first call, and afterwards what was added to it.
const history_list& history_entries(history& h);

// Keeps an entered line: appended to the file in one write under the file's lock, unless it is
// empty, over the cap or repeats the file's newest line. A line the file does not take is kept
// in memory and written with the next one.
void history_add(history& h, std::string_view line);
