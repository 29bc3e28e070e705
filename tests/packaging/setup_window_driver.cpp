/*
 * A user at a setup program's windows, for tests without a screen to look
 * at: starts the program, and until it ends, presses the default button of
 * its wizard (Install, Close) whenever it is enabled, or else its Cancel
 * (all a wizard that stopped on an error offers), and reads every
 * message box it shows ("title: text", one line each on stdout) before
 * pressing its OK. Exits with the program's exit code; 255 when it cannot
 * start it or the program has not ended after 120 s.
 *
 *   setup_window_driver.exe PROGRAM [ARGUMENT...]
 *
 * A message box is a dialog with a static control of id 0xFFFF (its text);
 * the wizard is any other dialog of the program.
 */
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kMessageText = 0xFFFF;
const DWORD kTimeoutMs = 120000;

std::wstring QuotedCommandLine(int argc, wchar_t** argv)
{
    std::wstring line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += L' ';
        line += L'"';
        line += argv[i];
        line += L'"';
    }
    return line;
}

std::wstring Text(HWND window)
{
    wchar_t text[2048] = {};
    GetWindowTextW(window, text, ARRAYSIZE(text));
    return text;
}

struct Search {
    DWORD process;
    std::vector<HWND> dialogs;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM context)
{
    Search* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t windowClass[16] = {};
    GetClassNameW(window, windowClass, ARRAYSIZE(windowClass));
    if (owner == search->process && IsWindowVisible(window) && std::wstring(windowClass) == L"#32770")
        search->dialogs.push_back(window);
    return TRUE;
}

void PrintLine(const std::wstring& line)
{
    char bytes[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, bytes, sizeof bytes - 1, nullptr, nullptr);
    std::printf("%s\n", bytes);
    std::fflush(stdout);
}

// One look at the program's windows: every message box read and answered,
// the wizard's default button pressed when it can be.
void Answer(DWORD process)
{
    Search search{process, {}};
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
    for (HWND dialog : search.dialogs) {
        if (HWND message = GetDlgItem(dialog, kMessageText)) {
            PrintLine(Text(dialog) + L": " + Text(message));
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            continue;
        }
        for (int button : {IDOK, IDCANCEL}) {
            HWND control = GetDlgItem(dialog, button);
            if (control && IsWindowEnabled(control) && IsWindowVisible(control)) {
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(control));
                break;
            }
        }
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: setup_window_driver PROGRAM [ARGUMENT...]\n");
        return 255;
    }
    std::wstring line = QuotedCommandLine(argc, argv);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        std::fprintf(stderr, "cannot start the program: error %lu\n", GetLastError());
        return 255;
    }
    CloseHandle(started.hThread);
    const ULONGLONG deadline = GetTickCount64() + kTimeoutMs;
    while (WaitForSingleObject(started.hProcess, 100) == WAIT_TIMEOUT) {
        if (GetTickCount64() > deadline) {
            std::fprintf(stderr, "the program has not ended after %lu ms\n", kTimeoutMs);
            TerminateProcess(started.hProcess, 255);
            return 255;
        }
        Answer(started.dwProcessId);
    }
    DWORD code = 255;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    return static_cast<int>(code);
}
