// The audio player on SDL2_mixer. The libraries are opened at run time, on the first sound, so a
// shell that plays nothing never loads them (linking them would slow every start-up).
#include "audio.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform.hpp"

namespace {

struct mix_chunk;  // SDL_mixer's decoded sound; only ever handled by pointer

constexpr std::uint32_t sdl_init_audio = 0x10;
constexpr int mix_init_mp3 = 0x8;
// Signed 16-bit samples in the machine's byte order.
constexpr std::uint16_t audio_s16 = std::endian::native == std::endian::little ? 0x8010 : 0x9010;
constexpr int frequency = 44100;
constexpr int buffer_frames = 1024;
constexpr auto buffer_time = std::chrono::milliseconds(1000 * buffer_frames / frequency + 5);
constexpr auto poll_time = std::chrono::milliseconds(10);

// The few SDL and SDL_mixer functions the player calls.
struct sdl_api {
    int (*set_hint)(const char*, const char*);
    int (*init)(std::uint32_t);
    void (*quit_subsystem)(std::uint32_t);
    const char* (*get_error)();
    int (*mix_init)(int);
    int (*open_audio)(int, std::uint16_t, int, int);
    int (*allocate_channels)(int);
    mix_chunk* (*load_wav)(const char*);
    void (*free_chunk)(mix_chunk*);
    int (*play_channel)(int, mix_chunk*, int);
    int (*playing)(int);
    int (*halt_channel)(int);
};

// What a mixer channel was given: the sound to free once it ends, and its handle.
struct channel {
    mix_chunk* chunk = nullptr;
    sound_handle handle = 0;
};

struct player {
    bool loaded = false;
    bool open = false;
    sdl_api sdl{};
    std::vector<channel> channels;
    sound_handle last_handle = 0;
};

// Process-wide, like the loaded libraries; never destroyed, since SDL's audio thread may still be
// mixing while the process ends.
player& the_player() {
    static player* p = new player;
    return *p;
}

template <typename F>
bool bind(void* library, const char* name, F& fn, std::string& err) {
    fn = reinterpret_cast<F>(platform::library_symbol(library, name));
    if (!fn) err = std::string(name) + " is missing from the SDL libraries";
    return fn != nullptr;
}

bool load(player& p, std::string& err) {
    if (p.loaded) return true;
    void* sdl = platform::open_library(platform::sdl_library(), err);
    if (!sdl) return false;
    void* mix = platform::open_library(platform::sdl_mixer_library(), err);
    if (!mix) return false;
    sdl_api& a = p.sdl;
    p.loaded = bind(sdl, "SDL_SetHint", a.set_hint, err) && bind(sdl, "SDL_Init", a.init, err) &&
               bind(sdl, "SDL_QuitSubSystem", a.quit_subsystem, err) &&
               bind(sdl, "SDL_GetError", a.get_error, err) &&
               bind(mix, "Mix_Init", a.mix_init, err) &&
               bind(mix, "Mix_OpenAudio", a.open_audio, err) &&
               bind(mix, "Mix_AllocateChannels", a.allocate_channels, err) &&
               bind(mix, "Mix_LoadWAV", a.load_wav, err) &&
               bind(mix, "Mix_FreeChunk", a.free_chunk, err) &&
               bind(mix, "Mix_PlayChannel", a.play_channel, err) &&
               bind(mix, "Mix_Playing", a.playing, err) &&
               bind(mix, "Mix_HaltChannel", a.halt_channel, err);
    return p.loaded;
}

std::string last_error(const sdl_api& a) {
    std::string reason = a.get_error();
    return reason.empty() ? "the audio output cannot be used" : reason;
}

// Opens the audio device once; a failed attempt is tried again by the next sound.
bool open_device(player& p, std::string& err) {
    if (p.open) return true;
    if (!load(p, err)) return false;
    sdl_api& a = p.sdl;
    // Ctrl+C belongs to the shell: SDL installs no handlers, and its threads never take the signal.
    a.set_hint("SDL_NO_SIGNAL_HANDLERS", "1");
    a.set_hint("SDL_AUDIO_DEVICE_APP_NAME", "duet");
    platform::hold_interrupts(true);
    int saved_stderr = platform::mute_stderr();  // absent sound systems complain there
    if (a.init(sdl_init_audio) != 0) {
        err = last_error(a);
    } else {
        a.mix_init(mix_init_mp3);  // WAV needs no decoder; an MP3 without one fails when loaded
        if (a.open_audio(frequency, audio_s16, 2, buffer_frames) == 0) {
            p.open = true;
        } else {
            err = last_error(a);
            a.quit_subsystem(sdl_init_audio);
        }
    }
    platform::restore_stderr(saved_stderr);
    platform::hold_interrupts(false);
    return p.open;
}

void release(player& p, int ch) {
    channel& c = p.channels[static_cast<std::size_t>(ch)];
    if (c.chunk) p.sdl.free_chunk(c.chunk);
    c = {};
}

// Sounds are freed by the next sound command after they end, never from SDL's audio thread.
void free_finished(player& p) {
    for (std::size_t ch = 0; ch < p.channels.size(); ++ch)
        if (p.channels[ch].chunk && !p.sdl.playing(static_cast<int>(ch)))
            release(p, static_cast<int>(ch));
}

// Decodes the file and starts it on a free channel; the channel, or -1 with `err`.
int start(player& p, const std::string& path, sound_handle handle, std::string& err) {
    if (!open_device(p, err)) return -1;
    free_finished(p);
    const sdl_api& a = p.sdl;
    int saved_stderr = platform::mute_stderr();  // decoders report damaged streams there
    mix_chunk* chunk = a.load_wav(path.c_str());
    platform::restore_stderr(saved_stderr);
    if (!chunk) {
        err = last_error(a);
        return -1;
    }
    int ch = a.play_channel(-1, chunk, 0);
    if (ch < 0) {  // every channel is busy: add as many again
        a.allocate_channels(std::max(8, 2 * a.allocate_channels(-1)));
        ch = a.play_channel(-1, chunk, 0);
    }
    if (ch < 0) {
        err = last_error(a);
        a.free_chunk(chunk);
        return -1;
    }
    if (static_cast<std::size_t>(ch) >= p.channels.size())
        p.channels.resize(static_cast<std::size_t>(ch) + 1);
    release(p, ch);  // a sound that ended there since `free_finished`
    p.channels[static_cast<std::size_t>(ch)] = {chunk, handle};
    return ch;
}

}  // namespace

namespace audio {

sound_handle play(const std::string& path, std::string& err) {
    player& p = the_player();
    sound_handle handle = p.last_handle + 1;
    if (start(p, path, handle, err) < 0) return 0;
    return p.last_handle = handle;
}

bool play_to_end(const std::string& path, std::string& err) {
    player& p = the_player();
    int ch = start(p, path, 0, err);
    if (ch < 0) return false;
    while (p.sdl.playing(ch) && !platform::interrupted()) std::this_thread::sleep_for(poll_time);
    if (platform::interrupted())
        p.sdl.halt_channel(ch);
    else
        std::this_thread::sleep_for(buffer_time);  // the last mixed buffer still has to sound
    release(p, ch);
    return true;
}

void stop(sound_handle handle) {
    player& p = the_player();
    if (!p.open || handle == 0) return;
    for (std::size_t ch = 0; ch < p.channels.size(); ++ch)
        if (p.channels[ch].handle == handle) {
            p.sdl.halt_channel(static_cast<int>(ch));
            release(p, static_cast<int>(ch));
        }
    free_finished(p);
}

}  // namespace audio
