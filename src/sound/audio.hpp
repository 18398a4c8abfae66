// The audio player: WAV and MP3 files, decoded while they play; any number at once.
#pragma once

#include <cstddef>
#include <string>

// Handle of a sound started in the background (a serial number); 0 means none.
using sound_handle = long;

namespace audio {

// Sounds that play at once; one more stops the oldest, so a loop of sounds never runs the shell
// out of files or memory.
inline constexpr std::size_t most_at_once = 16;

// Starts a sound in the background and returns its handle; 0 with the reason in `err` on failure.
sound_handle play(const std::string& path, std::string& err);
// Plays a sound to its end, or until a keyboard interrupt stops it; false with `err` on failure.
bool play_to_end(const std::string& path, std::string& err);
// Stops the sound with this handle; harmless when it has ended or was stopped before.
void stop(sound_handle handle);

}  // namespace audio
