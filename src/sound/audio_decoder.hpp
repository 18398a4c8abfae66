// Reading a sound file a piece at a time as float samples: WAV through libsndfile, MP3 through
// libmpg123 (kept quiet, so a damaged file never writes to the terminal).
#pragma once

#include <cstdint>
#include <string>

#include "sound/audio_libraries.hpp"

struct audio_decoder {
    int fd = -1;  // an MP3 file, opened by the shell (a WAV file's belongs to libsndfile)
    audio_libraries::sndfile* wav = nullptr;
    audio_libraries::mpg123_handle* mp3 = nullptr;
    int channels = 0;
    long rate = 0;
};

// Opens a WAV or MP3 file (told apart by the name's ending) and reads its format; false with the
// reason in `err`.
bool open_decoder(const audio_libraries::api& a, const std::string& path, audio_decoder& d,
                  std::string& err);
// Reads up to `frames` frames of interleaved samples into `out`; 0 at the end, at a fault the
// decoder cannot pass, or where the format changes, so a damaged file plays what it can.
std::int64_t read_frames(const audio_libraries::api& a, audio_decoder& d, float* out,
                         std::int64_t frames);
void close_decoder(const audio_libraries::api& a, audio_decoder& d);
