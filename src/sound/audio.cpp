// The audio player on SDL2, with libsndfile for WAV and libmpg123 for MP3. Each sound is decoded a
// little ahead of the device on a thread of the player's own and mixed into the device in SDL's
// audio callback, so starting a sound costs the same for a long file as for a short one, and so
// does the memory it holds. The libraries are opened at run time, on the first sound, so a shell
// that plays nothing never loads them (linking them would slow every start-up). A second after the
// last sound has ended the device is closed, so an idle shell keeps no device busy with silence;
// the next sound opens it again.
#include "sound/audio.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "sound/audio_decoder.hpp"
#include "sound/audio_libraries.hpp"

namespace {

namespace lib = audio_libraries;
using namespace std::chrono_literals;

constexpr int frequency = 44100;
constexpr int out_channels = 2;
constexpr int buffer_frames = 1024;
constexpr auto buffer_time = std::chrono::milliseconds(1000 * buffer_frames / frequency + 5);
constexpr auto poll_time = 10ms;
// How much sound, in the device's format, each stream holds ready: a quarter of a second.
constexpr int ahead_bytes = frequency / 4 * out_channels * 2;
constexpr int decode_frames = 2048;  // frames read from a file at a time
constexpr auto decode_pause = 20ms;  // between the decoder's rounds while sounds play
constexpr auto idle_time = 1s;       // with nothing playing, after which the device is closed
// Sample rates that are played. SDL's converter works on at least 512 frames of a file at once,
// so at a tiny rate a short file would become hours of sound in memory in one piece.
constexpr long lowest_rate = 1000;
constexpr long highest_rate = 1'000'000;

struct sound {
    sound_handle id = 0;
    audio_decoder file;
    lib::sdl_audio_stream* stream = nullptr;  // the file's samples in the device's format
    bool file_ended = false;           // every frame is in the stream (set under the device lock)
    std::atomic<bool> drained{false};  // the device has taken the last of it
};

struct player {
    bool loaded = false;
    lib::api lib{};
    // Guards everything below between the shell and the decoder. Changing the list of sounds also
    // takes the device's lock, so the callback, which holds only that, sees it whole.
    std::mutex lock;
    std::uint32_t device = 0;                    // 0 while closed
    bool decoding = false;                       // the decoder's thread runs
    std::chrono::steady_clock::time_point busy;  // when a sound last played
    std::condition_variable wake;                // a sound was added
    std::vector<std::unique_ptr<sound>> sounds;
    std::vector<float> decoded;                  // samples just read from a file
    std::vector<std::int16_t> piece, mixed_out;  // the callback's own
    std::vector<std::int32_t> mixed;
    sound_handle last_id = 0;
};

// Process-wide, like the loaded libraries; never destroyed, since SDL's audio thread and the
// decoder may still be at work while the process ends.
player& the_player() {
    static player* p = new player;
    return *p;
}

std::string last_error(const lib::api& a) {
    std::string reason = a.get_error();
    return reason.empty() ? "the audio output cannot be used" : reason;
}

// SDL's audio callback: adds up what every sound has ready, clipped to the sample range.
void mix(void* userdata, std::uint8_t* out, int len) {
    player& p = *static_cast<player*>(userdata);
    std::size_t samples = std::min(static_cast<std::size_t>(len) / 2, p.mixed.size());
    std::fill_n(p.mixed.begin(), samples, 0);
    for (const auto& s : p.sounds) {
        if (s->drained) continue;
        int got = p.lib.audio_stream_get(s->stream, p.piece.data(), static_cast<int>(samples * 2));
        if (got < 0 || (got == 0 && s->file_ended)) s->drained = true;
        for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(got, 0)) / 2; ++i)
            p.mixed[i] += p.piece[i];
    }
    for (std::size_t i = 0; i < samples; ++i)
        p.mixed_out[i] = static_cast<std::int16_t>(std::clamp(p.mixed[i], -32768, 32767));
    std::memset(out, 0, static_cast<std::size_t>(len));
    std::memcpy(out, p.mixed_out.data(), samples * 2);
}

// Decodes until the sound's stream holds `ahead_bytes` or the file has ended, and then closes the
// file at once. Holds `p.lock`.
void top_up(player& p, sound& s) {
    const lib::api& a = p.lib;
    p.decoded.resize(static_cast<std::size_t>(decode_frames * s.file.channels));
    while (!s.file_ended) {
        a.lock_audio_device(p.device);
        int ready = a.audio_stream_available(s.stream);
        a.unlock_audio_device(p.device);
        if (ready >= ahead_bytes) return;
        std::int64_t frames = read_frames(a, s.file, p.decoded.data(), decode_frames);
        int bytes = static_cast<int>(frames * s.file.channels * 4);
        a.lock_audio_device(p.device);
        // A damaged file ends where its readable part ends.
        if (frames <= 0 || a.audio_stream_put(s.stream, p.decoded.data(), bytes) != 0) {
            a.audio_stream_flush(s.stream);
            s.file_ended = true;
        }
        a.unlock_audio_device(p.device);
    }
    close_decoder(a, s.file);
}

void close_sound(const lib::api& a, sound& s) {
    if (s.stream) a.free_audio_stream(s.stream);
    close_decoder(a, s.file);
}

// Takes the sounds that `pick` chooses off the list and closes them. Holds `p.lock`.
template <typename Pick>
void remove_sounds(player& p, Pick pick) {
    std::vector<std::unique_ptr<sound>> gone;
    p.lib.lock_audio_device(p.device);
    for (auto it = p.sounds.begin(); it != p.sounds.end();) {
        if (pick(**it)) {
            gone.push_back(std::move(*it));
            it = p.sounds.erase(it);
        } else {
            ++it;
        }
    }
    p.lib.unlock_audio_device(p.device);
    for (auto& s : gone) close_sound(p.lib, *s);
}

// Closes the device and SDL's audio, which may keep threads of its own. Holds `p.lock`.
void close_device(player& p) {
    p.lib.close_audio_device(p.device);
    p.lib.quit_subsystem(lib::sdl_init_audio);
    p.device = 0;
}

// The decoder's thread: keeps every sound ahead of the device and closes the ones that ended.
// Once nothing has played for `idle_time` it closes the device and ends; the next sound starts
// both again.
void decode_ahead(player& p) {
    std::unique_lock held(p.lock);
    for (;;) {
        for (auto& s : p.sounds) top_up(p, *s);
        remove_sounds(p, [](const sound& s) { return s.drained.load(); });
        auto now = std::chrono::steady_clock::now();
        if (!p.sounds.empty()) {
            p.busy = now;
            p.wake.wait_for(held, decode_pause);
        } else if (now - p.busy < idle_time) {
            p.wake.wait_until(held, p.busy + idle_time);
        } else {
            close_device(p);
            p.decoding = false;
            return;
        }
    }
}

// Starts the device, silent until a sound comes.
bool start_device(player& p, std::string& err) {
    const lib::api& a = p.lib;
    if (a.init(lib::sdl_init_audio) != 0) {
        err = last_error(a);
        return false;
    }
    lib::sdl_audio_spec want{};
    want.freq = frequency;
    want.format = lib::audio_s16;
    want.channels = out_channels;
    want.samples = buffer_frames;
    want.callback = mix;
    want.userdata = &p;
    lib::sdl_audio_spec got{};
    p.device = a.open_audio_device(nullptr, 0, &want, &got, 0);
    if (p.device == 0) {
        err = last_error(a);
        a.quit_subsystem(lib::sdl_init_audio);
        return false;
    }
    p.mixed.resize(got.size / 2);
    p.piece.resize(got.size / 2);
    p.mixed_out.resize(got.size / 2);
    a.pause_audio_device(p.device, 0);
    return true;
}

// Opens the audio device, then starts the decoder (after SDL has loaded what it needs: a library
// loaded while other threads run leaves the loader some memory it never frees). A failed attempt
// is tried again by the next sound. Holds `p.lock`.
bool open_device(player& p, std::string& err) {
    if (p.device != 0 && p.decoding) return true;
    // Ctrl+C belongs to the shell: SDL installs no handlers, and neither its threads nor the
    // decoder (started while interrupts are held back) ever take the signal.
    p.lib.set_hint("SDL_NO_SIGNAL_HANDLERS", "1");
    p.lib.set_hint("SDL_AUDIO_DEVICE_APP_NAME", "duet");
    platform::hold_interrupts(true);
    if (p.device == 0) {
        int saved_stderr = platform::mute_stderr();  // absent sound systems complain there
        start_device(p, err);
        platform::restore_stderr(saved_stderr);
    }
    if (p.device != 0 && !p.decoding) {
        try {
            std::thread(decode_ahead, std::ref(p)).detach();
            p.decoding = true;
        } catch (const std::system_error& e) {
            err = e.what();
        }
    }
    platform::hold_interrupts(false);
    return p.device != 0 && p.decoding;
}

// The converter from the file's samples to the device's; nullptr with `err`.
lib::sdl_audio_stream* new_stream(const lib::api& a, const audio_decoder& file, std::string& err) {
    if (file.rate < lowest_rate || file.rate > highest_rate) {
        err = "a sample rate of " + std::to_string(file.rate) + " Hz is not played";
        return nullptr;
    }
    if (file.channels > 255) {
        err = std::to_string(file.channels) + " channels are not played";
        return nullptr;
    }
    auto* stream =
        a.new_audio_stream(lib::audio_f32, static_cast<std::uint8_t>(file.channels),
                           static_cast<int>(file.rate), lib::audio_s16, out_channels, frequency);
    if (!stream) err = last_error(a);
    return stream;
}

// Opens the file, decodes its first part and adds it to the sounds playing; its id, or 0 with
// `err`. The oldest sound gives way when `audio::most_at_once` play already.
sound_handle start(player& p, const std::string& path, std::string& err) {
    if (!p.loaded && !(p.loaded = lib::load(p.lib, err))) return 0;
    const lib::api& a = p.lib;
    auto s = std::make_unique<sound>();
    if (!open_decoder(a, path, s->file, err)) return 0;
    s->stream = new_stream(a, s->file, err);
    std::lock_guard held(p.lock);
    if (!s->stream || !open_device(p, err)) {
        close_sound(a, *s);
        return 0;
    }
    if (p.sounds.size() >= audio::most_at_once) {
        sound_handle oldest = p.sounds.front()->id;
        remove_sounds(p, [oldest](const sound& old) { return old.id == oldest; });
    }
    top_up(p, *s);
    s->id = ++p.last_id;
    p.busy = std::chrono::steady_clock::now();
    a.lock_audio_device(p.device);
    p.sounds.push_back(std::move(s));
    a.unlock_audio_device(p.device);
    p.wake.notify_one();
    return p.last_id;
}

bool playing(player& p, sound_handle id) {
    std::lock_guard held(p.lock);
    return std::any_of(p.sounds.begin(), p.sounds.end(),
                       [id](const auto& s) { return s->id == id && !s->drained; });
}

}  // namespace

namespace audio {

sound_handle play(const std::string& path, std::string& err) {
    return start(the_player(), path, err);
}

bool play_to_end(const std::string& path, std::string& err) {
    player& p = the_player();
    sound_handle id = start(p, path, err);
    if (id == 0) return false;
    while (playing(p, id) && !platform::interrupted()) std::this_thread::sleep_for(poll_time);
    if (platform::interrupted())
        stop(id);
    else
        std::this_thread::sleep_for(buffer_time);  // the last mixed buffer still has to sound
    return true;
}

void stop(sound_handle handle) {
    player& p = the_player();
    std::lock_guard held(p.lock);
    if (p.device != 0) remove_sounds(p, [handle](const sound& s) { return s.id == handle; });
}

}  // namespace audio
