/*
 * page_screenshot: shows Orvane's property page in the platform's own
 * property frame, as a host application opens it, long enough for a picture
 * to be taken (scripts/lib/page-screenshot.sh runs it under a virtual X
 * display and takes the picture).
 *
 *   page_screenshot PLUGIN READY SHOT
 *
 * Creates the filter through COM (the module must be registered), sets PLUGIN
 * as its plug-in path, and opens OleCreatePropertyFrame on it with the pages
 * it names. A watcher thread waits until a window of the frame holds an edit
 * box showing PLUGIN, writes the frame's screen rectangle ("x y width height")
 * to the file READY, waits for the file SHOT to appear, and closes the frame.
 * Exit code 0 when the page showed the path; 1 otherwise; 2 when the filter
 * could not be created. The waits are guards against a frame that never
 * shows, not measurements.
 */
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <strmif.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "orvane.h"

namespace {

constexpr DWORD kPollMs = 100;
constexpr int kGuardPolls = 600;  // a minute

struct Watch {
    std::string path;
    std::string readyFile;
    std::string shotFile;
    HWND frame = nullptr;
    bool shown = false;
};

struct Search {
    const std::string* text;
    bool found;
};

BOOL CALLBACK FindBox(HWND child, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    char className[16] = "", text[512] = "";
    GetClassNameA(child, className, sizeof className);
    if (_stricmp(className, "Edit") != 0) return TRUE;
    GetWindowTextA(child, text, sizeof text);
    search->found = IsWindowVisible(child) && *search->text == text;
    return !search->found;
}

BOOL CALLBACK FindFrame(HWND window, LPARAM param)
{
    auto* watch = reinterpret_cast<Watch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    Search search{&watch->path, false};
    EnumChildWindows(window, FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.found) watch->frame = window;
    return !search.found;
}

BOOL CALLBACK CloseOwnWindow(HWND window, LPARAM)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window)) PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD WINAPI WatchFrame(void* param)
{
    auto* watch = static_cast<Watch*>(param);
    for (int i = 0; i < kGuardPolls && !watch->frame; ++i) {
        Sleep(kPollMs);
        EnumWindows(FindFrame, reinterpret_cast<LPARAM>(watch));
    }
    if (!watch->frame) {
        std::fprintf(stderr, "no frame window showed an edit box holding \"%s\"\n", watch->path.c_str());
        // Whatever is open, close it so the program ends.
        EnumWindows(CloseOwnWindow, 0);
        return 0;
    }
    watch->shown = true;
    RedrawWindow(watch->frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rc;
    GetWindowRect(watch->frame, &rc);
    if (FILE* ready = std::fopen(watch->readyFile.c_str(), "w")) {
        std::fprintf(ready, "%ld %ld %ld %ld\n", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        std::fclose(ready);
    }
    for (int i = 0; i < kGuardPolls && !FileExists(watch->shotFile); ++i) Sleep(kPollMs);
    PostMessageA(watch->frame, WM_CLOSE, 0, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: page_screenshot PLUGIN READY SHOT\n");
        return 2;
    }
    Watch watch;
    watch.path = argv[1];
    watch.readyFile = argv[2];
    watch.shotFile = argv[3];
    if (watch.path.size() >= sizeof(PluginPath)) return 2;

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IBaseFilter* filter = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_PluginHostFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&filter));
    IPluginPath* pluginPath = nullptr;
    ISpecifyPropertyPages* specify = nullptr;
    CAUUID pages = {};
    if (SUCCEEDED(hr)) hr = filter->QueryInterface(IID_IPluginPath, reinterpret_cast<void**>(&pluginPath));
    if (SUCCEEDED(hr)) {
        PluginPath path = {};
        std::memcpy(path.szPath, watch.path.c_str(), watch.path.size());
        pluginPath->SetPluginPath(path);
        hr = filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify));
    }
    if (SUCCEEDED(hr)) hr = specify->GetPages(&pages);
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot create the filter through COM and ask for its pages: 0x%08lX\n",
                     static_cast<unsigned long>(hr));
        return 2;
    }

    HANDLE watcher = CreateThread(nullptr, 0, WatchFrame, &watch, 0, nullptr);
    IUnknown* objects[] = {filter};
    hr = OleCreatePropertyFrame(nullptr, 40, 40, L"Orvane Filter", 1, objects, pages.cElems, pages.pElems, 0, 0,
                                nullptr);
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);
    CoTaskMemFree(pages.pElems);
    specify->Release();
    pluginPath->Release();
    filter->Release();
    CoUninitialize();
    if (FAILED(hr)) std::fprintf(stderr, "OleCreatePropertyFrame: 0x%08lX\n", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr) && watch.shown ? 0 : 1;
}
