// The history file on Windows: where it lives, and the shared_file through which every shell of
// the user reads and writes it, one step at a time under a lock (LockFileEx).
#include <windows.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/platform_windows.hpp"

namespace {

using platform::wide;

std::string last_error() {
    return platform::error_text(GetLastError());
}

// How long a step waits for another shell's lock before it goes on without it.
constexpr DWORD lock_wait_ms = 2000;
// A lock on Windows keeps others from the bytes it covers; this one covers a byte far past the
// end of any history, which no one reads or writes.
constexpr DWORD lock_offset_high = 0x7fffffff;

HANDLE handle_of(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

bool make_dirs(const std::wstring& dir) {
    if (dir.empty() || GetFileAttributesW(dir.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    std::size_t cut = dir.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0 && !make_dirs(dir.substr(0, cut))) return false;
    return CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Takes the lock, waiting in short steps. A file system without locks gets none and goes on as
// the only shell would.
bool take_lock(HANDLE h, bool write) {
    for (DWORD waited = 0;; waited += 5) {
        OVERLAPPED at{};
        at.OffsetHigh = lock_offset_high;
        DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (write ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        if (LockFileEx(h, flags, 0, 1, 0, &at)) return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION) return true;
        if (waited >= lock_wait_ms) return false;
        Sleep(5);
    }
}

bool seek(HANDLE h, long long offset, DWORD from) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return SetFilePointerEx(h, at, nullptr, from);
}

bool write_all(HANDLE h, std::string_view text, std::size_t& written) {
    written = 0;
    while (written < text.size()) {
        DWORD n = 0;
        if (!WriteFile(h, text.data() + written, static_cast<DWORD>(text.size() - written), &n,
                       nullptr) ||
            n == 0)
            return false;
        written += n;
    }
    return true;
}

}  // namespace

namespace platform {

void shared_file::close_handle() {
    if (handle_ != -1) CloseHandle(handle_of(handle_));
    handle_ = -1;
    locked_ = false;
}

bool shared_file::open(const std::string& path, bool write, std::string& err) {
    close_handle();
    err.clear();
    path_ = path;
    std::wstring w = wide(path);
    std::size_t cut = w.find_last_of(L"\\/");
    if (write && cut != std::wstring::npos && !make_dirs(w.substr(0, cut))) {
        err = last_error();
        return false;
    }
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0),
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           write ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (write || (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND)) err = last_error();
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    if (GetFileType(h) != FILE_TYPE_DISK) {
        err = not_regular;
        close_handle();
        return false;
    }
    locked_ = take_lock(h, write);
    return true;
}

std::uint64_t shared_file::id() const {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle_ == -1 || !GetFileInformationByHandle(handle_of(handle_), &info)) return 0;
    std::uint64_t index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return index ^ (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 20);
}

long long shared_file::size() const {
    LARGE_INTEGER size;
    if (handle_ == -1 || !GetFileSizeEx(handle_of(handle_), &size)) return -1;
    return size.QuadPart;
}

bool shared_file::read(std::size_t offset, char* into, std::size_t most, std::size_t& got,
                       std::string& err) {
    got = 0;
    HANDLE h = handle_of(handle_);
    if (!seek(h, static_cast<long long>(offset), FILE_BEGIN)) {
        err = last_error();
        return false;
    }
    while (got < most) {
        DWORD n = 0;
        if (!ReadFile(h, into + got, static_cast<DWORD>(most - got), &n, nullptr)) {
            err = last_error();
            return false;
        }
        if (n == 0) break;
        got += n;
    }
    return true;
}

bool shared_file::append(std::string_view text, std::string& err) {
    HANDLE h = handle_of(handle_);
    long long before = size();
    std::size_t written = 0;
    if (before >= 0 && seek(h, 0, FILE_END) && write_all(h, text, written)) return true;
    err = last_error();
    // The part that was written is taken back, unless another shell (one that found the lock
    // taken for long) may have written after it.
    if (written > 0 && (locked_ || size() == before + static_cast<long long>(written)) &&
        (!seek(h, before, FILE_BEGIN) || !SetEndOfFile(h)))
        err = last_error();
    return false;
}

// In place: the new text is the newest part of the old, so it needs no new room on the disk, and
// a file that other shells hold open cannot be renamed over.
bool shared_file::rewrite(std::string_view text, std::string& err) {
    HANDLE h = handle_of(handle_);
    std::size_t written = 0;
    if (seek(h, 0, FILE_BEGIN) && write_all(h, text, written) && SetEndOfFile(h) &&
        FlushFileBuffers(h))
        return true;
    err = last_error();
    return false;
}

std::string history_path() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (!local || !local[0]) return "";
    return narrow(local) + "\\duet\\history";
}

}  // namespace platform
