// Built-in words: sound (playsound, playsound2, stopsound).
#include "builtins/builtins.hpp"
#include "output.hpp"
#include "platform/platform.hpp"
#include "sound/audio.hpp"

namespace {

// A sound that cannot be played gets one line naming the file and the reason.
void cannot_play(const std::string& path, const std::string& reason) {
    print_line(fault_line(path, "cannot play: " + reason));
}

void play(shell_state& s, const segment& seg, bool wait) {
    const messages& m = s.data.message;
    std::string path = plain_argument(seg.rest);
    if (path.empty()) {
        print_line(wait ? m.sound_help2 : m.sound_help);
        return;
    }
    if (!platform::exists(path)) {
        print_after(path, m.sound_error);
        return;
    }
    std::string_view ext = extension(path, platform::windows());
    if (ext != ".wav" && ext != ".mp3") {
        print_line(m.wrong_file);
        return;
    }
    std::string err;
    if (wait) {
        flush_output();  // what the line printed before shows while the sound plays
        if (!audio::play_to_end(path, err)) cannot_play(path, err);
        return;
    }
    sound_handle handle = audio::play(path, err);
    if (handle == 0) {
        cannot_play(path, err);
        return;
    }
    s.sound = handle;
    s.sound_mode = true;
}

}  // namespace

void builtin_playsound(shell_state& s, const segment& seg) {
    play(s, seg, false);
}

void builtin_playsound2(shell_state& s, const segment& seg) {
    play(s, seg, true);
}

void builtin_stopsound(shell_state& s, const segment&) {
    if (s.sound_mode) audio::stop(s.sound);
}
