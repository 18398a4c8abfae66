// The fuzz builds' recording terminal: the line editor reads its keys and the window's size from
// a fuzz input and writes into a buffer, with no terminal involved.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace fuzz {

// Bytes of the input that are events instead of keys: none of them occurs in UTF-8.
inline constexpr unsigned char resize_mark = 0xFE;   // two bytes follow: columns 1..300
inline constexpr unsigned char height_mark = 0xFD;   // one byte follows: rows 1..64
inline constexpr unsigned char timeout_mark = 0xFC;  // the wait for the rest of a key ends
inline constexpr unsigned char interrupt_mark = 0xFB;
inline constexpr unsigned char resume_mark = 0xFA;  // the shell was stopped and continued

struct recording_terminal {
    bool attached = false;     // false: no terminal, as for the other fuzz targets
    bool moves_cursor = true;  // false: TERM=dumb
    bool stdout_shown = true;  // standard output is the terminal too (suggestions are drawn)
    std::string_view input;    // keys and event marks still to come
    int columns = 80, rows = 24;
    std::string output;      // what the editor wrote
    std::size_t writes = 0;  // the times it wrote
    bool editing = false;    // in the editor's mode
    // Told of a new size before the editor is, and of each wait for keys, when all the editor
    // meant to show is written.
    std::function<void()> resized, reading;
};

recording_terminal& the_terminal();

}  // namespace fuzz
