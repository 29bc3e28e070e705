/*
 * Orvane as its setup program leaves a system, seen by a host application
 * of this program's bitness (built in both Windows trees). windows_setup_test.py
 * runs the setup and the uninstaller in a Wine prefix of their own, and this
 * program after each step:
 *   Installed.*  the filter in the system's list of DirectShow filters, COM
 *                creating it from the installed module, a clip played through
 *                it with an installed effect, the uninstaller entry;
 *   Removed.*    nothing of Orvane registered in either registry view.
 * Environment: ORVANE_SETUP_VERSION, the version the entry must give;
 * ORVANE_SETUP_ICON, the icon file the setup program was made with.
 * The graph case leaves its plug-in path in the profile, as a user's would be.
 */
#include <windows.h>
#include <dshow.h>
#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com_init.h"
#include "com_ptr.h"
#include "filter_list.h"
#include "hresult_checks.h"
#include "inverted_clip.h"
#include "orvane.h"
#include "registry_keys.h"
#include "test_paths.h"

namespace {

using namespace orvane_test;

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvane";

std::string Environment(const char* name)
{
    char value[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// Where the setup puts the tree of this program's bitness: Program Files as
// this process sees it (Program Files (x86) for 32-bit programs on 64-bit
// Windows), with a trailing separator.
std::string OwnFolder()
{
    return Environment("ProgramFiles") + "\\Orvane\\";
}

// The folders of both trees: two on 64-bit Windows, one on 32-bit Windows.
std::vector<std::string> InstallFolders()
{
    const std::string programs64 = Environment("ProgramW6432");
    if (programs64.empty()) return {Environment("ProgramFiles") + "\\Orvane"};
    return {programs64 + "\\Orvane", Environment("ProgramFiles(x86)") + "\\Orvane"};
}

// The 64-bit view on 64-bit Windows, where the setup writes its entry.
const REGSAM kEntryView = KEY_WOW64_64KEY;

uint64_t FolderBytes(const std::string& folder)
{
    uint64_t total = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            total += FolderBytes(folder + "\\" + name);
        else
            total += (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return total;
}

// An icon as a shell draws it in a list: 32x32 pixels over black, BGRA.
std::vector<uint32_t> Drawn(HICON icon)
{
    const int side = 32;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint32_t> pixels;
    if (bitmap) {
        HGDIOBJ before = SelectObject(dc, bitmap);
        std::memset(bits, 0, side * side * 4);
        DrawIconEx(dc, 0, 0, icon, side, side, 0, nullptr, DI_NORMAL);
        GdiFlush();
        const uint32_t* drawn = static_cast<const uint32_t*>(bits);
        pixels.assign(drawn, drawn + side * side);
        SelectObject(dc, before);
        DeleteObject(bitmap);
    }
    DeleteDC(dc);
    return pixels;
}

TEST(Installed, TheSystemDeviceEnumeratorListsTheFilter)
{
    ComInit com{COINIT_APARTMENTTHREADED};
    const std::vector<FilterRecord> records = LegacyFilterRecords(CLSID_PluginHostFilter);
    ASSERT_EQ(records.size(), 1u) << "one record in CLSID_LegacyAmFilterCategory";
    EXPECT_EQ(records[0].name, L"Orvane Filter");
    RegisteredFilter filter;
    ASSERT_TRUE(ParseFilterData(records[0].filterData, &filter));
    EXPECT_EQ(filter.merit, DWORD(MERIT_DO_NOT_USE));
    EXPECT_EQ(filter.pins.size(), 2u);
}

TEST(Installed, AGraphFromTheRegistrationPlaysAClipThroughAnInstalledEffect)
{
    ComInit com{COINIT_APARTMENTTHREADED};
    ComPtr<IBaseFilter> filter;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_PluginHostFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     filter.PutVoid()));
    HMODULE module = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   *reinterpret_cast<LPCSTR*>(filter.Get()), &module));
    char loaded[MAX_PATH] = {};
    GetModuleFileNameA(module, loaded, sizeof loaded);
    EXPECT_EQ(lstrcmpiA(loaded, (OwnFolder() + "Orvane.ax").c_str()), 0) << loaded;

    EXPECT_TRUE(PlaysTheClipInverted(filter.Get(), ScratchDir("installed_setup"), OwnFolder() + "plugins\\invert.dll"));
}

TEST(Installed, TheUninstallerEntryNamesTheVersionSizeAndIcon)
{
    const std::string version = Environment("ORVANE_SETUP_VERSION");
    ASSERT_FALSE(version.empty()) << "ORVANE_SETUP_VERSION is not set";
    auto text = [](const char* name) { return ReadString(kUninstallKey, name, kEntryView, HKEY_LOCAL_MACHINE); };
    EXPECT_EQ(text("DisplayName"), std::optional<std::string>("Orvane"));
    EXPECT_EQ(text("DisplayVersion"), std::optional<std::string>(version));
    EXPECT_TRUE(text("Publisher").value_or("").size() > 0);
    const std::string folder = InstallFolders()[0];
    EXPECT_EQ(lstrcmpiA(text("InstallLocation").value_or("").c_str(), folder.c_str()), 0);
    const std::string uninstaller = folder + "\\uninstall.exe";
    EXPECT_EQ(text("UninstallString"), std::optional<std::string>("\"" + uninstaller + "\""));
    EXPECT_EQ(text("QuietUninstallString"), std::optional<std::string>("\"" + uninstaller + "\" /S"));
    EXPECT_NE(GetFileAttributesA(uninstaller.c_str()), INVALID_FILE_ATTRIBUTES);
    if (InstallFolders().size() == 2) {
        EXPECT_FALSE(KeyExists(kUninstallKey, KEY_WOW64_32KEY, HKEY_LOCAL_MACHINE)) << "one entry, in the 64-bit view";
    }

    uint64_t bytes = 0;
    for (const std::string& each : InstallFolders()) bytes += FolderBytes(each);
    const std::optional<DWORD> size = ReadDword(kUninstallKey, "EstimatedSize", kEntryView, HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(size.has_value());
    EXPECT_NEAR(double(*size), double(bytes) / 1024, 2.0) << "KiB of " << bytes << " bytes";

    // The entry's icon is the one the setup was made with, as a list of
    // programs shows it.
    const std::string icon = text("DisplayIcon").value_or("");
    const size_t comma = icon.rfind(',');
    ASSERT_NE(comma, std::string::npos) << icon;
    HICON shown = nullptr;
    ASSERT_EQ(ExtractIconExA(icon.substr(0, comma).c_str(), atoi(icon.c_str() + comma + 1), &shown, nullptr, 1), 1u)
        << icon;
    HICON ours = static_cast<HICON>(
        LoadImageA(nullptr, Environment("ORVANE_SETUP_ICON").c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
    ASSERT_TRUE(ours) << Environment("ORVANE_SETUP_ICON");
    const std::vector<uint32_t> drawn = Drawn(shown);
    EXPECT_EQ(drawn, Drawn(ours));
    size_t painted = 0;
    for (uint32_t pixel : drawn) painted += (pixel & 0xFFFFFF) != 0;
    EXPECT_GT(painted, drawn.size() / 2) << "an icon, not an empty picture";
    DestroyIcon(shown);
    DestroyIcon(ours);
}

TEST(Removed, NothingOfOrvaneIsRegistered)
{
    ComInit com{COINIT_APARTMENTTHREADED};
    EXPECT_TRUE(LegacyFilterRecords(CLSID_PluginHostFilter).empty());
    for (const CLSID* clsid : {&CLSID_PluginHostFilter, &CLSID_PluginPathPage}) {
        ComPtr<IUnknown> object;
        EXPECT_HR(REGDB_E_CLASSNOTREG,
                  CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid()));
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) EXPECT_FALSE(KeyExists(ClassKey(*clsid), view));
    }
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
        EXPECT_FALSE(KeyExists(kUninstallKey, view, HKEY_LOCAL_MACHINE)) << "view " << view;
}

}  // namespace
