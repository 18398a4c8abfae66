// The few SDL2, libsndfile and libmpg123 functions the audio player calls, declared by hand: the
// libraries are opened at run time on the first sound, so building the shell needs none of their
// headers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace audio_libraries {

// SDL's audio device: what is asked for and what is given (SDL_AudioSpec).
struct sdl_audio_spec {
    int freq;
    std::uint16_t format;
    std::uint8_t channels;
    std::uint8_t silence;
    std::uint16_t samples;
    std::uint16_t padding;
    std::uint32_t size;
    void (*callback)(void* userdata, std::uint8_t* stream, int len);
    void* userdata;
};

struct sdl_audio_stream;  // SDL's converter between two sample formats; handled by pointer
struct sndfile;           // an open WAV file; handled by pointer
struct mpg123_handle;     // an MP3 decoder; handled by pointer

// What libsndfile says about an open file (SF_INFO).
struct sndfile_info {
    std::int64_t frames;
    int samplerate;
    int channels;
    int format;
    int sections;
    int seekable;
};

constexpr std::uint32_t sdl_init_audio = 0x10;
constexpr bool little = std::endian::native == std::endian::little;
// Signed 16-bit and 32-bit float samples in the machine's byte order.
constexpr std::uint16_t audio_s16 = little ? 0x8010 : 0x9010;
constexpr std::uint16_t audio_f32 = little ? 0x8120 : 0x9120;
constexpr int sndfile_read = 0x10;
constexpr int mpg123_add_flags = 2;
constexpr long mpg123_quiet = 0x20;
constexpr long mpg123_force_float = 0x400;
constexpr int mpg123_enc_float_32 = 0x200;
constexpr int mpg123_ok = 0;

struct api {
    int (*set_hint)(const char*, const char*);
    int (*init)(std::uint32_t);
    void (*quit_subsystem)(std::uint32_t);
    const char* (*get_error)();
    std::uint32_t (*open_audio_device)(const char*, int, const sdl_audio_spec*, sdl_audio_spec*,
                                       int);
    void (*pause_audio_device)(std::uint32_t, int);
    void (*close_audio_device)(std::uint32_t);
    void (*lock_audio_device)(std::uint32_t);
    void (*unlock_audio_device)(std::uint32_t);
    sdl_audio_stream* (*new_audio_stream)(std::uint16_t, std::uint8_t, int, std::uint16_t,
                                          std::uint8_t, int);
    int (*audio_stream_put)(sdl_audio_stream*, const void*, int);
    int (*audio_stream_get)(sdl_audio_stream*, void*, int);
    int (*audio_stream_available)(sdl_audio_stream*);
    int (*audio_stream_flush)(sdl_audio_stream*);
    void (*free_audio_stream)(sdl_audio_stream*);

    sndfile* (*sf_open_fd)(int, int, sndfile_info*, int);
    const char* (*sf_strerror)(sndfile*);
    std::int64_t (*sf_readf_float)(sndfile*, float*, std::int64_t);
    int (*sf_close)(sndfile*);

    int (*mpg123_init)();
    mpg123_handle* (*mpg123_new)(const char*, int*);
    int (*mpg123_param)(mpg123_handle*, int, long, double);
    int (*mpg123_open_fd)(mpg123_handle*, int);
    int (*mpg123_getformat)(mpg123_handle*, long*, int*, int*);
    int (*mpg123_read)(mpg123_handle*, void*, std::size_t, std::size_t*);
    const char* (*mpg123_strerror)(mpg123_handle*);
    const char* (*mpg123_plain_strerror)(int);
    void (*mpg123_delete)(mpg123_handle*);
};

// Opens the libraries and finds every function; false with the reason in `err`.
bool load(api& a, std::string& err);

}  // namespace audio_libraries
