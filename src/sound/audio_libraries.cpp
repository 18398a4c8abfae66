// Opening SDL2, libsndfile and libmpg123 at run time and finding the functions the audio player
// calls.
#include "sound/audio_libraries.hpp"

#include "platform/platform.hpp"

namespace audio_libraries {

namespace {

// Fills the `api` table of function pointers through which the player and the decoder make their
// library calls. load opens the three libraries in turn, and a helper for each looks up its
// functions by name through bind. The first library or name that cannot be found ends the work,
// with the reason in `err`. Pointers set before that stay set, so the table may be used only once
// load has returned true.
template <typename F>
bool bind(void* library, const char* name, F& fn, std::string& err) {
    // `F` comes from the field passed in, so the signature is whatever `api` declares. The lookup
    // knows only the name: a wrong declaration passes here and breaks at the call.
    fn = reinterpret_cast<F>(platform::library_symbol(library, name));
    if (!fn) err = std::string(name) + " is missing from the audio libraries";
    return fn != nullptr;
}

// `&&` stops at the first missing name, so `err` tells of that one and is not overwritten by later
// lookups. A function added to `api` needs its own bind in one of these chains, or its pointer is
// never set.
bool bind_sdl(void* sdl, api& a, std::string& err) {
    return bind(sdl, "SDL_SetHint", a.set_hint, err) && bind(sdl, "SDL_Init", a.init, err) &&
           bind(sdl, "SDL_QuitSubSystem", a.quit_subsystem, err) &&
           bind(sdl, "SDL_GetError", a.get_error, err) &&
           bind(sdl, "SDL_OpenAudioDevice", a.open_audio_device, err) &&
           bind(sdl, "SDL_PauseAudioDevice", a.pause_audio_device, err) &&
           bind(sdl, "SDL_CloseAudioDevice", a.close_audio_device, err) &&
           bind(sdl, "SDL_LockAudioDevice", a.lock_audio_device, err) &&
           bind(sdl, "SDL_UnlockAudioDevice", a.unlock_audio_device, err) &&
           bind(sdl, "SDL_NewAudioStream", a.new_audio_stream, err) &&
           bind(sdl, "SDL_AudioStreamPut", a.audio_stream_put, err) &&
           bind(sdl, "SDL_AudioStreamGet", a.audio_stream_get, err) &&
           bind(sdl, "SDL_AudioStreamAvailable", a.audio_stream_available, err) &&
           bind(sdl, "SDL_AudioStreamFlush", a.audio_stream_flush, err) &&
           bind(sdl, "SDL_FreeAudioStream", a.free_audio_stream, err);
}

bool bind_sndfile(void* sndfile, api& a, std::string& err) {
    return bind(sndfile, "sf_open_fd", a.sf_open_fd, err) &&
           bind(sndfile, "sf_strerror", a.sf_strerror, err) &&
           bind(sndfile, "sf_readf_float", a.sf_readf_float, err) &&
           bind(sndfile, "sf_close", a.sf_close, err);
}

// Both error functions are needed: the plain one explains a code when mpg123_new gave no handle,
// the other asks an existing handle.
bool bind_mpg123(void* mpg123, api& a, std::string& err) {
    return bind(mpg123, "mpg123_init", a.mpg123_init, err) &&
           bind(mpg123, "mpg123_new", a.mpg123_new, err) &&
           bind(mpg123, "mpg123_param", a.mpg123_param, err) &&
           bind(mpg123, "mpg123_open_fd", a.mpg123_open_fd, err) &&
           bind(mpg123, "mpg123_getformat", a.mpg123_getformat, err) &&
           bind(mpg123, "mpg123_read", a.mpg123_read, err) &&
           bind(mpg123, "mpg123_strerror", a.mpg123_strerror, err) &&
           bind(mpg123, "mpg123_plain_strerror", a.mpg123_plain_strerror, err) &&
           bind(mpg123, "mpg123_delete", a.mpg123_delete, err);
}

}  // namespace

bool load(api& a, std::string& err) {
    void* sdl = platform::open_library(platform::sdl_library(), err);
    // A null library skips the binding, which keeps the reason open_library left in `err`.
    if (!sdl || !bind_sdl(sdl, a, err)) return false;
    void* sndfile = platform::open_library(platform::sndfile_library(), err);
    if (!sndfile || !bind_sndfile(sndfile, a, err)) return false;
    void* mpg123 = platform::open_library(platform::mpg123_library(), err);
    if (!mpg123 || !bind_mpg123(mpg123, a, err)) return false;
    // Runs before any mpg123_new, since the player opens no decoder until load has succeeded.
    a.mpg123_init();  // needed by versions before 1.27, harmless after
    return true;
}

}  // namespace audio_libraries
