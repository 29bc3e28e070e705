/*
 * Prints the text of the first edit box in the visible top-level window whose
 * title holds TITLE, so a check that types into a dialog knows what reached
 * it (a virtual display under load can lose a synthetic key). Exits 1 when
 * there is no such window or box.
 *
 *   edit_text.exe TITLE
 */
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Search {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK FindTitled(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t text[512] = {};
    if (IsWindowVisible(window) && GetWindowTextW(window, text, 512) > 0 && std::wcsstr(text, search->title)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindEdit(HWND window, LPARAM param)
{
    wchar_t name[32] = {};
    if (GetClassNameW(window, name, 32) > 0 && _wcsicmp(name, L"Edit") == 0) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: edit_text.exe TITLE\n");
        return 2;
    }
    Search search = {argv[1], nullptr};
    EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return 1;
    HWND edit = nullptr;
    EnumChildWindows(search.found, FindEdit, reinterpret_cast<LPARAM>(&edit));
    if (!edit) return 1;
    // The box belongs to another process: the text comes by message, with a limit on the wait.
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(edit, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied))
        return 1;
    char utf8[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%s\n", utf8);
    return 0;
}
