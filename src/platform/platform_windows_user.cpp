// The user's own folder on Windows: where it is, and whether it may be used. It lives in the
// user's profile, whose access list Windows keeps to that user (and the system's administrators),
// so unlike on POSIX systems no one else's write access is looked for.
#include <windows.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/platform_windows.hpp"

namespace platform {

std::string user_dir(std::string& top) {
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    if (!appdata || !appdata[0]) return "";
    top = narrow(appdata);
    return top + "\\duet";
}

bool look_at_own(const std::string& path, bool folder, const own_place&, std::string& at,
                 std::string& fault) {
    fault.clear();
    at = path;
    DWORD a = GetFileAttributesW(wide(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
        fault = error_text(code);
        return true;
    }
    if (folder != ((a & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
        fault = folder ? not_folder : not_regular;
        return true;
    }
    if (!folder) return true;
    // A folder can be read when its listing can be started.
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileExW((wide(path) + L"\\*").c_str(), FindExInfoBasic, &found,
                                FindExSearchNameMatch, nullptr, 0);
    if (h != INVALID_HANDLE_VALUE)
        FindClose(h);
    else if (GetLastError() != ERROR_FILE_NOT_FOUND)
        fault = error_text(GetLastError());
    return true;
}

}  // namespace platform
