// Reading one input line at the interactive prompt.
#pragma once

// How reading one line ended.
enum class read_status {
    line,          // a line was read (without its line break)
    interrupted,   // Ctrl+C while waiting or editing
    end_of_input,  // Ctrl+D at a terminal: counted like an interrupt
    closed,        // input is gone for good (a pipe or file at its end, a hang-up, a read error)
};
