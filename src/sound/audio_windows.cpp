// The audio player on Windows: the system's own media control interface (MCI, in winmm), which
// streams WAV and MP3 files with the system's decoders, so nothing is needed beside duet.exe.
// Every sound is an MCI device of its own, named after its handle, so any number play at once.
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/platform_windows.hpp"
#include "sound/audio.hpp"

namespace {

constexpr DWORD poll_ms = 10;

// Sounds opened and not yet closed, by handle; the last handle given out.
std::vector<sound_handle> open_sounds;
sound_handle last_handle = 0;

std::wstring alias(sound_handle handle) {
    return L"duet" + std::to_wstring(handle);
}

// Sends one command string; the system's reason on failure, "" on success.
std::string send(const std::wstring& command, std::wstring* answer = nullptr) {
    wchar_t text[256] = L"";
    MCIERROR code = mciSendStringW(command.c_str(), text, 256, nullptr);
    if (code == 0) {
        if (answer) *answer = text;
        return "";
    }
    wchar_t reason[256] = L"";
    if (!mciGetErrorStringW(code, reason, 256) || !reason[0])
        return "media error " + std::to_string(code);
    std::string out = platform::narrow(reason);
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    return out;
}

bool playing(sound_handle handle) {
    std::wstring mode;
    return send(L"status " + alias(handle) + L" mode", &mode).empty() && mode == L"playing";
}

void close(sound_handle handle) {
    send(L"close " + alias(handle));
    open_sounds.erase(std::remove(open_sounds.begin(), open_sounds.end(), handle),
                      open_sounds.end());
}

// Sounds that ended are closed by the next sound command.
void close_finished() {
    std::vector<sound_handle> ended;
    for (sound_handle h : open_sounds)
        if (!playing(h)) ended.push_back(h);
    for (sound_handle h : ended) close(h);
}

void close_all() {
    while (!open_sounds.empty()) close(open_sounds.back());
}

// Opens the file as a new device and starts it; its handle, or 0 with `err`. Only a file on disk
// is handed to MCI (a pipe or device could hold it), and the oldest sound gives way when
// `audio::most_at_once` play already.
sound_handle start(const std::string& path, std::string& err) {
    int fd = platform::open_regular(path, err);
    if (fd < 0) return 0;
    platform::close_file(fd);
    if (last_handle == 0) platform::at_exit_now(close_all);
    close_finished();
    if (open_sounds.size() >= audio::most_at_once) close(open_sounds.front());
    std::wstring full(MAX_PATH, L'\0');
    std::wstring given = platform::wide(path);
    DWORD n =
        GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    full = n > 0 && n < full.size() ? full.substr(0, n) : given;
    // A WAV file goes to the wave device, which needs nothing more; the rest to the media player.
    bool wave = path.size() >= 4 && path.compare(path.size() - 4, 4, ".wav") == 0;
    sound_handle handle = last_handle + 1;
    std::wstring name = alias(handle);
    err = send(L"open \"" + full + L"\" type " + (wave ? L"waveaudio" : L"mpegvideo") + L" alias " +
               name);
    if (!err.empty()) return 0;
    err = send(L"play " + name);
    if (!err.empty()) {
        send(L"close " + name);
        return 0;
    }
    open_sounds.push_back(handle);
    return last_handle = handle;
}

}  // namespace

namespace audio {

sound_handle play(const std::string& path, std::string& err) {
    return start(path, err);
}

bool play_to_end(const std::string& path, std::string& err) {
    sound_handle handle = start(path, err);
    if (handle == 0) return false;
    while (playing(handle) && !platform::interrupted()) Sleep(poll_ms);
    close(handle);
    return true;
}

void stop(sound_handle handle) {
    if (std::find(open_sounds.begin(), open_sounds.end(), handle) != open_sounds.end())
        close(handle);
    close_finished();
}

}  // namespace audio
