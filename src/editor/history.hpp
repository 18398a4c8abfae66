// The history of entered lines, kept in a file that every running shell appends to.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The most entries kept; the file is compacted to this many once it has grown a tenth beyond.
inline constexpr std::size_t history_cap = 10000;

struct history {
    std::string path;  // the file; "" when there is none (no home folder known)
    bool opened = false;
    bool failed = false;               // the one complaint about the file has been printed
    std::vector<std::string> entries;  // oldest first, newest last
    std::size_t offset = 0;            // bytes of the file read so far
    std::size_t file_lines = 0;        // lines the file holds, as far as read
    // Says once why the file cannot be read or written (the path and the system's reason);
    // editing goes on without it.
    std::function<void(std::string_view path, std::string_view reason)> report;
};

// The entries, newest last, with every line that this or another shell has appended to the file
// meanwhile. Reads the file at the first call, and afterwards only what was added to it.
const std::vector<std::string>& history_entries(history& h);

// Keeps an entered line: appended to the file in one write unless it is empty or repeats the
// newest entry.
void history_add(history& h, std::string_view line);

// Entries as a history file holds them: one per line, empty lines and immediate repeats left
// out; `into` gets them after what it has, and keeps no more than the cap.
void parse_history(std::string_view text, std::vector<std::string>& into);
