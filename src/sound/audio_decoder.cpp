// Reading WAV and MP3 files a piece at a time.
#include "sound/audio_decoder.hpp"

#include <utility>

#include "platform/platform.hpp"

namespace lib = audio_libraries;

namespace {

// Fills an `audio_decoder` from a path and turns the file into interleaved float samples.
// open_decoder picks the library by the name's ending, and from then on whichever of `wav` and
// `mp3` is set steers reading and closing. A failed open releases what it had taken before it
// returns, so the caller gets an empty record.
bool open_wav(const lib::api& a, audio_decoder& d, std::string& err) {
    lib::sndfile_info info{};
    // libsndfile takes the descriptor over: it closes it on failure too, whatever it is told.
    d.wav = a.sf_open_fd(std::exchange(d.fd, -1), lib::sndfile_read, &info, 1);
    if (!d.wav) {
        err = a.sf_strerror(nullptr);
        return false;
    }
    d.channels = info.channels;
    d.rate = info.samplerate;
    return true;
}

// On failure the handle and descriptor stay in `d` for open_decoder to close.
bool open_mp3(const lib::api& a, audio_decoder& d, std::string& err) {
    int code = lib::mpg123_ok;
    d.mp3 = a.mpg123_new(nullptr, &code);
    if (!d.mp3) {
        err = a.mpg123_plain_strerror(code);
        return false;
    }
    int encoding = 0;
    // Must come before the open, because the output encoding is settled when the stream's format
    // is read.
    a.mpg123_param(d.mp3, lib::mpg123_add_flags, lib::mpg123_quiet | lib::mpg123_force_float, 0);
    if (a.mpg123_open_fd(d.mp3, d.fd) != lib::mpg123_ok ||
        a.mpg123_getformat(d.mp3, &d.rate, &d.channels, &encoding) != lib::mpg123_ok) {
        err = a.mpg123_strerror(d.mp3);
        return false;
    }
    if (encoding != lib::mpg123_enc_float_32) {
        err = "the MP3 decoder gives no 32-bit float samples";
        return false;
    }
    return true;
}

}  // namespace

bool open_decoder(const lib::api& a, const std::string& path, audio_decoder& d, std::string& err) {
    d.fd = platform::open_regular(path, err);
    if (d.fd < 0) return false;
    // Case counts: "a.MP3" goes to libsndfile. The length test keeps `size() - 4` from wrapping on
    // short names.
    bool mp3 = path.size() >= 4 && path.compare(path.size() - 4, 4, ".mp3") == 0;
    bool opened = mp3 ? open_mp3(a, d, err) : open_wav(a, d, err);
    // read_frames divides by `channels`, so zero must not get past here.
    if (opened && (d.channels <= 0 || d.rate <= 0)) {
        err = "the file holds no sound";
        opened = false;
    }
    if (!opened) close_decoder(a, d);
    return opened;
}

std::int64_t read_frames(const lib::api& a, audio_decoder& d, float* out, std::int64_t frames) {
    if (d.wav) return a.sf_readf_float(d.wav, out, frames);
    if (!d.mp3) return 0;
    // 2048 stereo frames ask for 2048 * 2 * 4 = 16384 bytes.
    auto bytes = static_cast<std::size_t>(frames * d.channels) * sizeof(float);
    std::size_t done = 0;
    int code = a.mpg123_read(d.mp3, out, bytes, &done);
    // Samples delivered along with an end or error code still count; the call that brings none
    // reports the end.
    if (code != lib::mpg123_ok && done == 0) return 0;
    return static_cast<std::int64_t>(done / sizeof(float) / static_cast<std::size_t>(d.channels));
}

void close_decoder(const lib::api& a, audio_decoder& d) {
    if (d.wav) a.sf_close(d.wav);
    if (d.mp3) a.mpg123_delete(d.mp3);
    platform::close_file(d.fd);  // libmpg123 leaves the descriptor it was handed open
    // A sound is closed at its file's end and again on removal; the null handles make the second
    // close free nothing twice.
    d = {};
}
