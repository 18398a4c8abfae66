// The platform layer for Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "platform/platform_windows.hpp"
#include "platform/platform_windows_console.hpp"
#include "text/input_text.hpp"
#include "text/utf8.hpp"

namespace {

using platform::narrow;
using platform::wide;

void (*exit_hook)() = nullptr;  // what `exit_now` calls first

// A Ctrl+C ends a console read at once, but its handler runs a moment later on a thread of its
// own; wait briefly for the flag it sets.
bool interrupt_arrives() {
    for (int waited = 0; waited < 100; ++waited) {
        if (platform::interrupted()) return true;
        Sleep(1);
    }
    return platform::interrupted();
}

// A console line, read in the console's own line mode; Ctrl+Z at its start is end of input.
read_status read_console_line(HANDLE in, std::string& line) {
    std::wstring text;
    for (;;) {
        if (platform::interrupted()) return read_status::interrupted;
        wchar_t buf[1024];
        DWORD n = 0;
        BOOL ok = ReadConsoleW(in, buf, 1024, &n, nullptr);
        if (!ok || n == 0) {
            bool aborted = GetLastError() == ERROR_OPERATION_ABORTED || (ok && n == 0);
            if (interrupt_arrives()) return read_status::interrupted;
            if (aborted) continue;
            return read_status::closed;
        }
        text.append(buf, n);
        auto end = text.find(L'\n');
        if (end == std::wstring::npos) continue;
        text.resize(end);
        if (!text.empty() && text.back() == L'\r') text.pop_back();
        if (!text.empty() && text.front() == L'\x1a') return read_status::end_of_input;
        line = narrow(text);
        return read_status::line;
    }
}

// A line from a pipe or file, a byte at a time so a child finds the rest of the input unread.
read_status read_stream_line(HANDLE in, std::string& line) {
    bool dropped = false;  // the line outgrew its cap
    for (;;) {
        if (platform::interrupted()) return read_status::interrupted;
        char c;
        DWORD n = 0;
        if (!ReadFile(in, &c, 1, &n, nullptr) || n == 0)
            return dropped        ? read_status::too_long
                   : line.empty() ? read_status::closed
                                  : read_status::line;
        if (c == '\n') break;
        add_input(line, {&c, 1}, dropped);
    }
    if (dropped) return read_status::too_long;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return read_status::line;
}

std::string env(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value ? narrow(value) : "";
}

std::string last_error() {
    return platform::error_text(GetLastError());
}

}  // namespace

namespace platform {

std::string error_text(unsigned long code) {
    wchar_t* buf = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = buf ? narrow(buf) : "unknown error";
    LocalFree(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

bool windows() {
    return true;
}

std::string system_name() {
    return "Windows";
}

// The release as the product is known ("7", "8.1", "10", "11"), not the kernel's version.
std::string system_release() {
    using get_version = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto rtl = ntdll ? reinterpret_cast<get_version>(
                           reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                     : nullptr;
    if (!rtl || rtl(&info) != 0) return "";
    DWORD version = info.dwMajorVersion * 100 + info.dwMinorVersion;
    if (version == 1000) return info.dwBuildNumber >= 22000 ? "11" : "10";
    if (version == 603) return "8.1";
    if (version == 602) return "8";
    if (version == 601) return "7";
    if (version == 600) return "Vista";
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion);
}

// The environment first, as on POSIX systems, then the user's locale in Windows' settings.
std::string locale_name() {
    for (const wchar_t* name : {L"LC_ALL", L"LC_CTYPE", L"LANG"}) {
        std::string value = env(name);
        if (!value.empty()) return value;
    }
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) return narrow(name);
    return "";
}

bool environment(const char* name, std::string& value) {
    const wchar_t* found = _wgetenv(wide(name).c_str());
    if (!found) return false;
    value = narrow(found);
    return true;
}

std::string login_name() {
    for (const wchar_t* name : {L"LOGNAME", L"USER", L"LNAME", L"USERNAME"}) {
        std::string value = env(name);
        if (!value.empty()) return value;
    }
    wchar_t name[256];
    DWORD size = 256;
    return GetUserNameW(name, &size) ? narrow(name) : "";
}

std::vector<std::string> arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!args) return {argv, argv + argc};
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(narrow(args[i]));
    LocalFree(args);
    return out;
}

std::string executable_dir() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return "";
        if (n < buf.size()) break;
        buf.resize(buf.size() * 2);
    }
    std::string path = narrow(buf.data());
    auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? "" : path.substr(0, cut);
}

bool exists(const std::string& path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_directory(const std::string& path) {
    DWORD a = GetFileAttributesW(wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int open_regular(const std::string& path, std::string& err, long long* size) {
    // The handle is not inherited by children; a console, pipe or device is refused.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        err = last_error();
        return -1;
    }
    LARGE_INTEGER bytes{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &bytes)) {
        err = not_regular;
        CloseHandle(h);
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        err = std::strerror(errno);
        CloseHandle(h);
        return -1;
    }
    if (size) *size = bytes.QuadPart;
    return fd;
}

void close_file(int fd) {
    if (fd >= 0) _close(fd);
}

bool read_file(const std::string& path, std::string& text, std::string& err) {
    // Only a file on disk is read (no console, pipe or device), and only up to the cap.
    long long size = 0;
    int fd = open_regular(path, err, &size);
    if (fd < 0) return false;
    text.clear();
    if (static_cast<unsigned long long>(size) > max_text) {
        err = too_large;
        _close(fd);
        return false;
    }
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    char buf[16384];
    DWORD n = 0;
    bool ok = true;
    while ((ok = ReadFile(h, buf, sizeof buf, &n, nullptr)) && n > 0 && text.size() <= max_text)
        text.append(buf, n);
    if (!ok) err = last_error();
    if (ok && text.size() > max_text) {  // it grew while being read
        err = too_large;
        ok = false;
    }
    _close(fd);
    return ok;
}

// A file made new for writing as `start`, a name no one can guess and `end`: CREATE_NEW fails on
// anything already there, a link included, so nothing planted in the folder is followed or
// overwritten. `name` gets its name.
static HANDLE create_unguessable(const std::wstring& start, const std::wstring& end,
                                 std::wstring& name) {
    std::random_device random;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 16 && h == INVALID_HANDLE_VALUE; ++tries) {
        name = start + std::to_wstring(random()) + std::to_wstring(random()) + end;
        h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return h;
}

bool replace_file(const std::string& path, std::string_view text, std::string& err, bool) {
    // Backslashes only: the installation's paths are joined with "/", and a system call that
    // makes a file of its own beside the target looks for its folder at the last backslash.
    std::wstring target = wide(path);
    std::replace(target.begin(), target.end(), L'/', L'\\');
    // Made new beside the file, so the replacement stays on one volume.
    std::wstring temp;
    HANDLE h = create_unguessable(target + L".", L".tmp", temp);
    if (h == INVALID_HANDLE_VALUE) {
        err = last_error();
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size() && FlushFileBuffers(h);
    CloseHandle(h);
    // A rename, which makes no file of its own: ReplaceFileW does, and under Wine leaves it behind
    // when the target is busy, as when several shells start at once. The temporary file is
    // renamed into place or removed, whatever happens.
    if (ok)
        ok = MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        err = last_error();
        DeleteFileW(temp.c_str());
    }
    return ok;
}

bool write_temporary(std::string_view text, std::string_view suffix, std::string& path,
                     std::string& err) {
    wchar_t folder[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) {
        path = "%TEMP%";
        err = last_error();
        return false;
    }
    path = narrow(std::wstring_view(folder, n));
    // cmd.exe would expand a "%" even inside the quotes the name is given in.
    if (path.find('%') != std::string::npos) {
        err = "holds a % sign";
        return false;
    }
    // The user's temporary folder is theirs alone, and the file takes its rights.
    std::wstring name;
    HANDLE h = create_unguessable(std::wstring(folder, n) + L"duet-line-", wide(suffix), name);
    if (h == INVALID_HANDLE_VALUE) {
        err = last_error();
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    if (!ok) err = last_error();
    CloseHandle(h);
    if (!ok) {
        DeleteFileW(name.c_str());
        return false;
    }
    path = narrow(name);
    return true;
}

bool remove_file(const std::string& path) {
    return DeleteFileW(wide(path).c_str()) != 0;
}

bool list_dir(const std::string& path, bool, const entry_fn& each, std::string& err) {
    std::wstring pattern = wide(path);
    if (!pattern.empty() && pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        // A drive's root holds no "." and "..", so an empty one finds nothing at all.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        err = last_error();
        return false;
    }
    bool ok = true;
    do {
        const wchar_t* name = found.cFileName;
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
        DWORD a = found.dwFileAttributes;
        bool folder = (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
        if (!each(narrow(name), folder)) {
            FindClose(h);
            return true;
        }
    } while (FindNextFileW(h, &found));
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        err = last_error();
        ok = false;
    }
    FindClose(h);
    return ok;
}

bool current_dir(std::string& dir) {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return false;
    std::wstring buf(n, L'\0');
    n = GetCurrentDirectoryW(n, buf.data());
    if (n == 0) return false;
    buf.resize(n);
    dir = narrow(buf);
    return true;
}

bool change_dir(const std::string& path, std::string& err) {
    if (SetCurrentDirectoryW(wide(path).c_str())) return true;
    err = last_error();
    return false;
}

std::string root_dir() {
    std::string dir;
    if (current_dir(dir) && dir.size() >= 2 && dir[1] == ':')
        return dir.substr(0, 2).append(1, '\\');
    return "\\";
}

int run_system(const std::string& command) {
    flush_shell_output();
    std::fflush(stderr);
    // cmd.exe takes the outer pair of quotes off what follows /c, so the text gets one more pair
    // and a command that starts with a quoted path keeps its own.
    std::wstring text = L"\"" + wide(command) + L"\"";
    // A Ctrl+C typed meanwhile is the child's alone, as on POSIX systems: the shell neither ends
    // nor sees it.
    hand_console_to_child(true);
    int status = _wsystem(text.c_str());
    bool too_long = status == -1 && errno == E2BIG;
    hand_console_to_child(false);
    if (too_long) write_fault(too_long_command);
    return status;
}

std::string quote_word(std::string_view word) {
    std::string out(1, '"');
    out.append(word);
    out.push_back('"');
    return out;
}

std::string_view program_prefix() {
    return "";
}
std::string_view clear_command() {
    return "cls";
}
std::string_view line_break() {
    return "\r\n";
}

bool is_absolute(std::string_view path) {
    return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
           (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

bool stdin_is_terminal() {
    return _isatty(0) != 0;
}
bool stdout_is_terminal() {
    return _isatty(1) != 0;
}
bool stderr_is_terminal() {
    return _isatty(2) != 0;
}
bool terminal_echoes() {
    return true;
}

bool read_byte(char& c) {
    DWORD n = 0;
    return ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n == 1;
}

read_status read_line(std::string& line) {
    line.clear();
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(in, &mode) ? read_console_line(in, line) : read_stream_line(in, line);
}

int mute_stderr() {
    std::fflush(stderr);
    int saved = _dup(2);
    int null = _open("NUL", _O_WRONLY);
    if (saved >= 0 && null >= 0) _dup2(null, 2);
    if (null >= 0) _close(null);
    return saved;
}

void restore_stderr(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(saved);
}

void* open_library(const std::string& name, std::string& err) {
    HMODULE library = LoadLibraryW(wide(name).c_str());
    if (!library) err = name + ": " + last_error();
    return reinterpret_cast<void*>(library);
}

void* library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// The console has no Ctrl+\ that ends a program.
void become_interactive() {}

// The console's control handler runs on a thread of its own, so threads need no signal mask.
bool start_thread(std::function<void()> job) {
    try {
        std::thread(std::move(job)).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::vector<std::string> environment_names() {
    std::vector<std::string> names;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return names;
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
        std::wstring_view entry = e;
        // Entries that begin with "=" keep the current folder of a drive: no variables.
        std::size_t equals = entry.find(L'=', 1);
        if (entry[0] != L'=') names.push_back(narrow(entry.substr(0, equals)));
    }
    FreeEnvironmentStringsW(block);
    return names;
}

void exit_now(int status) {
    status = finish_shell_output(status);
    if (exit_hook) exit_hook();
    finish_console();
    std::_Exit(status);
}

void at_exit_now(void (*fn)()) {
    exit_hook = fn;
}

}  // namespace platform
