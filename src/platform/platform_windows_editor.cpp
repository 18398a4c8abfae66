// What the line editor needs from Windows: the console's input mode and key records, its size.
#include <windows.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/platform_windows.hpp"

namespace {

using platform::narrow;
using platform::wide;

HANDLE input() {
    return GetStdHandle(STD_INPUT_HANDLE);
}

DWORD found_mode = 0;
bool editing = false;
std::string leave_bytes;
wchar_t high_surrogate = 0;
SHORT last_columns = 0;

// The escape sequence a VT terminal sends for a key that gives no character.
std::string special_key(WORD key, DWORD state) {
    bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
    switch (key) {
        case VK_UP:
            return "\x1b[A";
        case VK_DOWN:
            return "\x1b[B";
        case VK_RIGHT:
            return ctrl ? "\x1b[1;5C" : "\x1b[C";
        case VK_LEFT:
            return ctrl ? "\x1b[1;5D" : "\x1b[D";
        case VK_HOME:
            return "\x1b[H";
        case VK_END:
            return "\x1b[F";
        case VK_DELETE:
            return "\x1b[3~";
        default:
            return "";
    }
}

// The bytes a VT terminal would send for one key record. Enter and Tab with more input already
// queued come from a paste, which the console does not mark: they are text then.
std::string key_bytes(const KEY_EVENT_RECORD& k) {
    if (!k.bKeyDown) return "";
    wchar_t c = k.uChar.UnicodeChar;
    if (c == 0) return special_key(k.wVirtualKeyCode, k.dwControlKeyState);
    if (c >= 0xD800 && c <= 0xDBFF) {
        high_surrogate = c;
        return "";
    }
    std::wstring text(1, c);
    if (c >= 0xDC00 && c <= 0xDFFF) {
        if (!high_surrogate) return "";
        text.insert(text.begin(), high_surrogate);
    }
    high_surrogate = 0;
    if (c == L'\t' && (k.dwControlKeyState & SHIFT_PRESSED)) return "\x1b[Z";  // Shift+Tab
    std::string bytes = c == L'\r' ? "\r" : narrow(text);
    if ((c == L'\r' || c == L'\t') && platform::input_pending())
        return "\x1b[200~" + std::string(c == L'\r' ? "\n" : "\t") + "\x1b[201~";
    bool alt = k.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
    bool ctrl = k.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
    if (alt && !ctrl) bytes.insert(bytes.begin(), '\x1b');  // AltGr gives Ctrl+Alt: a character
    std::string out;
    for (WORD n = 0; n < std::max<WORD>(k.wRepeatCount, 1); ++n) out += bytes;
    return out;
}

}  // namespace

namespace platform {

void settle_terminal_modes() {
    // No signal kills a Windows child half-way: what it left is kept.
}

bool editor_mode(bool on, std::string_view leave) {
    if (on == editing) return true;
    HANDLE in = input();
    if (on) {
        // What a command left counts: its modes are read again at each line.
        if (!GetConsoleMode(in, &found_mode)) return false;
        leave_bytes.assign(leave);
        DWORD mode = found_mode &
                     ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                         ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
        if (!SetConsoleMode(in, mode | ENABLE_WINDOW_INPUT)) return false;
        last_columns = static_cast<SHORT>(terminal_columns());
        editing = true;
        return true;
    }
    editing = false;
    if (!leave_bytes.empty()) write_terminal(leave_bytes);
    SetConsoleMode(in, found_mode);
    return true;
}

terminal_event read_keys(std::string& keys, int timeout_ms, std::size_t) {
    HANDLE in = input();
    DWORD waited = 0;
    for (;;) {
        if (interrupted()) return terminal_event::interrupt;
        // Short steps let a Ctrl+Break, which the console hands to a handler thread, end the wait.
        DWORD step = timeout_ms < 0 ? 100 : std::min<DWORD>(100, timeout_ms - waited);
        DWORD w = WaitForSingleObject(in, step);
        if (w == WAIT_TIMEOUT) {
            waited += step;
            if (timeout_ms >= 0 && waited >= static_cast<DWORD>(timeout_ms))
                return terminal_event::timeout;
            continue;
        }
        if (w != WAIT_OBJECT_0) return terminal_event::closed;
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(in, &record, 1, &n)) return terminal_event::closed;
        if (n != 1) continue;
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            auto columns = static_cast<SHORT>(terminal_columns());
            if (columns == last_columns) continue;
            last_columns = columns;
            return terminal_event::resize;
        }
        if (record.EventType != KEY_EVENT) continue;
        std::string bytes = key_bytes(record.Event.KeyEvent);
        if (bytes.empty()) continue;
        keys += bytes;
        return terminal_event::input;
    }
}

// Wine's console misplaces the cursor after moves and erases, which leaves pieces of every redraw
// on the row; there the line is drawn with carriage returns only.
static bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A console that interprets control sequences passes over the marks it does not know; one that
// does not is drawn on plainly, without them.
bool terminal_takes_marks() {
    return true;
}

std::string host_name() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? narrow(name) : "";
}

bool terminal_moves_cursor() {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(err, &mode)) return false;
    if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return GetConsoleMode(err, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
           !under_wine();
}

// Key releases, focus and mouse records wait in the queue too; only a key press counts.
bool input_pending() {
    INPUT_RECORD records[64];
    DWORD n = 0;
    if (!PeekConsoleInputW(input(), records, 64, &n)) return false;
    for (DWORD i = 0; i < n; ++i)
        if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown &&
            (records[i].Event.KeyEvent.uChar.UnicodeChar ||
             !special_key(records[i].Event.KeyEvent.wVirtualKeyCode, 0).empty()))
            return true;
    return false;
}

int terminal_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    for (DWORD which : {STD_ERROR_HANDLE, STD_OUTPUT_HANDLE})
        if (GetConsoleScreenBufferInfo(GetStdHandle(which), &info))
            return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

int terminal_rows() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    for (DWORD which : {STD_ERROR_HANDLE, STD_OUTPUT_HANDLE})
        if (GetConsoleScreenBufferInfo(GetStdHandle(which), &info))
            return info.srWindow.Bottom - info.srWindow.Top + 1;
    return 24;
}

void write_terminal(std::string_view text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0, done = 0;
    if (GetConsoleMode(err, &mode)) {
        std::wstring w = wide(text);
        WriteConsoleW(err, w.data(), static_cast<DWORD>(w.size()), &done, nullptr);
    } else {
        WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    }
}

}  // namespace platform
