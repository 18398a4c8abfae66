// The recording terminal watched through libvterm: every byte the editor writes goes into the
// emulator, every resize re-wraps it, and every wait for a key checks its screen against the
// line last drawn.
#pragma once

#include <functional>
#include <string>

#include "editor/line_editor.hpp"
#include "emulator.hpp"
#include "terminal.hpp"

namespace emulator {

// What a session is edited with: words coloured, names completed, entries beginning "cd " never
// suggested, a line with a leading blank kept out of the history, white on blue.
editor_hooks sample_hooks();

class watch {
  public:
    explicit watch(fuzz::recording_terminal& t);
    ~watch();
    watch(const watch&) = delete;
    watch& operator=(const watch&) = delete;

    // What the shell writes between lines (a command's output), through the same terminal.
    void write(std::string_view bytes);
    // The output so far fed to the emulator and dropped from the recording.
    void drop_output();
    // Each mismatch found, with the screens; and how many checks ran.
    std::function<void(const std::string&)> mismatch;
    int checks = 0;
    // Changes the bytes on their way to the emulator, to see that a fault is caught.
    std::function<void(std::string&)> damage;
    // Told after each check, while the editor waits for keys: the place to type more.
    std::function<void()> waiting;
    // The line as last drawn, and the emulator.
    const drawn& last() const { return last_; }
    const terminal& screen() const { return screen_; }

  private:
    void take_output();
    void drawn_view(const line_view& v, bool fresh);
    void check();

    fuzz::recording_terminal& t_;
    terminal screen_;
    line_check line_;
    drawn last_;
    std::size_t fed_ = 0;          // bytes of the output fed to the emulator
    std::string recent_;           // what was written since the check before, to show
    std::size_t draw_writes_ = 0;  // the terminal's writes when the last view was drawn
    bool unchecked_ = false;       // a view drawn that is not checked yet
    bool resized_ = false;         // the next fresh drawing follows a resize
};

}  // namespace emulator
