// The Windows console: UTF-16 output, code pages and modes given back, control events, keys.
#include "platform/platform_windows_console.hpp"

#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console_text.hpp"
#include "platform/platform.hpp"
#include "platform/platform_windows.hpp"

namespace {

// The console as the shell found it, given back however the process ends.
struct console_found {
    UINT input_code_page = 0, output_code_page = 0;  // 0: no console
    bool has_mode[3] = {};
    DWORD mode[3] = {};
    WORD attributes[3] = {};
};
console_found found;

// Standard output and error (by descriptor) on a console that shows escape sequences raw.
bool translate[3] = {};
// The start of a character or sequence that the stream's next output completes.
std::string unfinished[3];

// Set by the control handler, which runs on a thread of its own.
volatile LONG interrupt_flag = 0;
volatile LONG catching = 0;
volatile LONG child_running = 0;
volatile LONG child_interrupted = 0;  // Ctrl+C came while the last child ran
// When the last child ended, as a FILETIME count.
volatile LONG64 child_ended = 0;

HANDLE std_handle(int fd) {
    static const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return GetStdHandle(ids[fd]);
}

LONG64 filetime_count(const FILETIME& t) {
    return static_cast<LONG64>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// The console starts a thread for every control event the moment the key is pressed; a thread
// begun before the last child ended carries an event that was the child's.
bool meant_for_child() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return false;
    return filetime_count(created) <= child_ended;
}

BOOL WINAPI on_control(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        if (child_running) InterlockedExchange(&child_interrupted, 1);
        if (child_running || meant_for_child()) return TRUE;
        if (catching) {
            InterlockedExchange(&interrupt_flag, 1);
            return TRUE;
        }
    }
    // The system's own handler ends the process next.
    platform::restore_console();
    return FALSE;
}

// Escape sequences on (or, for a console that should act as one without them, off); false when
// the console cannot show them.
bool sequences_shown(HANDLE h, DWORD mode, bool old_console) {
    if (old_console) {
        SetConsoleMode(h, mode & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING});
        return false;
    }
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool write_wide(HANDLE h, std::wstring_view text) {
    while (!text.empty()) {
        // Old consoles take a limited amount at a time; a surrogate pair is not cut in two.
        std::size_t n = text.size() < 8192 ? text.size() : 8192;
        if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
        DWORD written = 0;
        if (!WriteConsoleW(h, text.data(), static_cast<DWORD>(n), &written, nullptr) ||
            written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

void set_colors(HANDLE h, int fd, std::string_view params) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(h, &info)) return;
    SetConsoleTextAttribute(h, apply_sgr(info.wAttributes, params, found.attributes[fd]));
}

bool write_console(HANDLE h, int fd, std::string_view bytes) {
    std::string joined;
    if (!unfinished[fd].empty()) {
        joined = unfinished[fd];
        joined.append(bytes);
        bytes = joined;
    }
    std::vector<console_piece> pieces;
    std::size_t used = split_console_output(bytes, translate[fd], pieces);
    bool ok = true;
    for (const console_piece& piece : pieces) {
        if (piece.what == console_piece::kind::text)
            ok = write_wide(h, platform::wide(piece.text)) && ok;
        else if (piece.what == console_piece::kind::colors)
            set_colors(h, fd, piece.text);
        else
            SetConsoleTitleW(platform::wide(piece.text).c_str());
    }
    unfinished[fd] = std::string(bytes.substr(used));
    return ok;
}

// A pipe or file gets the bytes in the C runtime's text mode, LF as CR LF.
bool write_bytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        unsigned n = bytes.size() < (1u << 30) ? static_cast<unsigned>(bytes.size()) : 1u << 30;
        int written = _write(fd, bytes.data(), n);
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Keys that change what others type and give no key press of their own.
bool modifier_key(WORD key) {
    switch (key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN:
            return true;
        default:
            return false;
    }
}

// The character of the next key press (0 for a key that gives none), waiting at most `ms`
// milliseconds (INFINITE: until a key comes); false when none came or Ctrl+C ended the wait.
bool next_key(HANDLE in, DWORD ms, wchar_t& c) {
    for (DWORD waited = 0; !interrupt_flag && (ms == INFINITE || waited <= ms);) {
        // Waiting in short steps lets Ctrl+C, which the console turns into a signal, end the wait.
        DWORD step = ms == INFINITE || ms - waited > 100 ? 100 : ms - waited;
        if (WaitForSingleObject(in, step) != WAIT_OBJECT_0) {
            waited += step;
            if (step == 0) return false;
            continue;
        }
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(in, &record, 1, &n)) return false;
        if (n != 1 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        if (modifier_key(record.Event.KeyEvent.wVirtualKeyCode)) continue;
        c = record.Event.KeyEvent.uChar.UnicodeChar;
        return true;
    }
    return false;
}

}  // namespace

namespace platform {

void console_setup() {
    found.input_code_page = GetConsoleCP();
    found.output_code_page = GetConsoleOutputCP();
    // A test switch: any console acts as one from before escape sequences.
    const wchar_t* old = _wgetenv(L"DUET_OLD_CONSOLE");
    bool old_console = old && *old;
    for (int fd = 0; fd < 3; ++fd) {
        HANDLE h = std_handle(fd);
        found.has_mode[fd] = GetConsoleMode(h, &found.mode[fd]);
        if (fd == 0 || !found.has_mode[fd]) continue;
        CONSOLE_SCREEN_BUFFER_INFO info;
        found.attributes[fd] = GetConsoleScreenBufferInfo(h, &info) ? info.wAttributes : 0x07;
        translate[fd] = !sequences_shown(h, found.mode[fd], old_console);
    }
    // Children share the console and print UTF-8 as the shell's own plug-ins are written.
    if (found.input_code_page) SetConsoleCP(CP_UTF8);
    if (found.output_code_page) SetConsoleOutputCP(CP_UTF8);
    SetConsoleCtrlHandler(on_control, TRUE);
}

void restore_console() {
    for (int fd = 2; fd >= 0; --fd)
        if (found.has_mode[fd]) SetConsoleMode(std_handle(fd), found.mode[fd]);
    if (found.input_code_page) SetConsoleCP(found.input_code_page);
    if (found.output_code_page) SetConsoleOutputCP(found.output_code_page);
}

void finish_console() {
    for (int fd = 1; fd < 3; ++fd) {
        // An unfinished character shows as a replacement mark; an unfinished sequence not at all.
        std::string rest = std::move(unfinished[fd]);
        unfinished[fd].clear();
        HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        DWORD mode = 0;
        if (!rest.empty() && rest[0] != '\x1b' && GetConsoleMode(h, &mode))
            write_wide(h, wide(rest));
    }
    restore_console();
}

bool write_output(int fd, std::string_view bytes) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return write_bytes(fd, bytes);
    return write_console(h, fd, bytes);
}

void hand_console_to_child(bool on) {
    if (on) {
        InterlockedExchange(&child_interrupted, 0);
        InterlockedExchange(&child_running, 1);
        return;
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    InterlockedExchange64(&child_ended, filetime_count(now));
    InterlockedExchange(&child_running, 0);
    // A child may leave escape sequences switched off; the shell's own colours need them again.
    for (int fd = 1; fd < 3; ++fd) {
        DWORD mode = 0;
        if (translate[fd] || !GetConsoleMode(std_handle(fd), &mode)) continue;
        translate[fd] = !sequences_shown(std_handle(fd), mode, false);
    }
}

void catch_interrupts(bool on) {
    InterlockedExchange(&catching, on ? 1 : 0);
}

int exit_code(int status) {
    return status;
}

bool ended_by_interrupt(int status) {
    return child_interrupted || static_cast<DWORD>(status) == STATUS_CONTROL_C_EXIT;
}

void interrupt_shell() {
    if (catching) {
        InterlockedExchange(&interrupt_flag, 1);
        return;
    }
    restore_console();
    ExitProcess(STATUS_CONTROL_C_EXIT);  // what the console's default handler does
}

bool interrupted() {
    return interrupt_flag != 0;
}

void clear_interrupt() {
    InterlockedExchange(&interrupt_flag, 0);
}

// The console's control handler runs on a thread of its own, so nothing needs holding back.
void hold_interrupts(bool) {}

std::string read_key() {
    flush_shell_output();
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring key;
    wchar_t c = 0;
    if (!next_key(in, INFINITE, c) || c == 0) return "";  // an arrow or function key gives none
    key += c;
    if (c == L'\x1b') {
        // A Unix terminal under Wine sends Home, End and the like as ESC sequences: the key
        // gives no character, and none of its sequence is left for the next read.
        while (key_sequence_length(key) == 0) {
            if (!next_key(in, 50, c)) return key.size() == 1 ? "\x1b" : "";
            key += c;
        }
        return "";
    }
    // A character beyond the first plane comes as two halves.
    if (c >= 0xD800 && c <= 0xDBFF && next_key(in, 50, c)) key += c;
    return narrow(key);
}

}  // namespace platform
