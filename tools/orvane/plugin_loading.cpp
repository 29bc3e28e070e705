/*
 * Plug-in loading and the diagnosis of a failed load, see plugin_loading.h.
 */
#include "plugin_loading.h"

#include "full_path.h"
#include "tool_error.h"

#include <cstdint>

using Microsoft::WRL::ComPtr;

namespace {

// The FreeFrame 1.0 codes and answer the diagnosis uses.
constexpr DWORD kInitialise = 1;
constexpr DWORD kDeinitialise = 2;
constexpr uint32_t kFail = 0xFFFFFFFF;  // FF_FAIL, recognised on the low 32 bits

// The plug-in library loaded by the tool itself, to see what the filter saw.
class Library {
public:
    // Loaded the way the filter loads it (LoadLibrary of the full path), so
    // both find, or miss, the same libraries it depends on.
    explicit Library(const std::wstring& path) : m_module(LoadLibraryW(path.c_str())), m_error(GetLastError()) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library()
    {
        if (m_module) FreeLibrary(m_module);
    }

    bool Loaded() const { return m_module != nullptr; }
    DWORD Error() const { return m_error; }
    PLUGMAINPROC Entry(const char* name) const
    {
        if (!m_module) return nullptr;  // GetProcAddress(null) would search the program itself
        return reinterpret_cast<PLUGMAINPROC>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
    }

private:
    HMODULE m_module;
    DWORD m_error;
};

// LoadPlugin gave E_UNEXPECTED: says why the library is unusable.
[[noreturn]] void ExplainUnusable(const PluginFile& plugin)
{
    DWORD attributes = GetFileAttributesW(plugin.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + plugin.path + L" does not exist");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + plugin.path + L" is a folder");
    Library library(plugin.path);
    if (!library.Loaded())
        throw ToolError(ExitCode::PluginUnusable,
                        L"plug-in " + plugin.path + L" does not load: " + DescribeLastError(library.Error()));
    if (!library.Entry("plugMain")) {
        // A 32-bit stdcall export left decorated by the linker is a common slip.
        bool decorated = library.Entry("plugMain@12") || library.Entry("_plugMain@12");
        throw ToolError(
            ExitCode::PluginUnusable,
            L"plug-in " + plugin.path + L" has no plugMain export" +
                (decorated ? L" (it exports plugMain@12: link it with -Wl,--kill-at or a .def file)" : L""));
    }
    throw ToolError(ExitCode::PluginUnusable,
                    L"the Orvane filter cannot load the plug-in " + plugin.path + L" (LoadPlugin gave 0x8000FFFF)");
}

// FF_INITIALISE's verdict, asked directly: ToolError(PluginRefused) with
// the answer when it is not FF_SUCCESS. LoadPlugin returns a failed
// FF_INITIALISE's answer as it returns a new instance id, so its result
// cannot say which it was. A library that does not load or has no plugMain
// is left for LoadPlugin to report.
void RequireInitialise(const PluginFile& plugin)
{
    Library library(plugin.path);
    PLUGMAINPROC plug_main = library.Loaded() ? library.Entry("plugMain") : nullptr;
    if (!plug_main) return;
    uint32_t answer = static_cast<uint32_t>(plug_main(kInitialise, 0, 0));
    if (answer != 0)
        throw ToolError(
            ExitCode::PluginRefused,
            L"plug-in " + plugin.path + L" refused to initialise (FF_INITIALISE answered " + Hex(answer) + L")");
    plug_main(kDeinitialise, 0, 0);
}

ComPtr<IPluginParams> NewFilter(FilterFactory& factory)
{
    ComPtr<IBaseFilter> filter = factory.Create();
    ComPtr<IPluginParams> params;
    HRESULT hr = filter->QueryInterface(IID_IPluginParams, reinterpret_cast<void**>(params.GetAddressOf()));
    if (FAILED(hr))
        throw ToolError(ExitCode::FilterUnavailable, L"the Orvane filter has no IPluginParams: " + DescribeResult(hr));
    return params;
}

}  // namespace

PluginFile ResolvePluginFile(const std::wstring& given)
{
    PluginFile plugin;
    plugin.path = FullPath(given, ExitCode::PluginUnusable, L"a plug-in path");

    BOOL lossy = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, plugin.path.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (bytes <= 0 || lossy)
        throw ToolError(ExitCode::PluginUnusable, L"the plug-in path " + plugin.path +
                                                      L" cannot be written in the ANSI code page the filter takes");
    plugin.ansi_path.resize(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, plugin.path.c_str(), -1, plugin.ansi_path.data(), bytes, nullptr,
                        nullptr);
    plugin.ansi_path.pop_back();  // the NUL
    if (plugin.ansi_path.size() >= sizeof(PluginPath::szPath))
        throw ToolError(ExitCode::PluginUnusable,
                        L"the plug-in path " + plugin.path + L" is longer than the filter takes (" +
                            std::to_wstring(sizeof(PluginPath::szPath) - 1) + L" characters)");
    return plugin;
}

ComPtr<IPluginParams> CreateFilterWithPlugin(FilterFactory& factory, const PluginFile& plugin)
{
    RequireInitialise(plugin);
    ComPtr<IPluginParams> filter = NewFilter(factory);
    if (filter->LoadPlugin(plugin.ansi_path.c_str()) == E_UNEXPECTED) {
        filter.Reset();
        ExplainUnusable(plugin);
    }
    // Any other answer stands: FF_FAIL now is FF_INSTANTIATE refusing 0 x 0.
    return filter;
}

void LoadPluginForFrames(IPluginParams* filter, const PluginFile& plugin, LONG width, LONG height)
{
    HRESULT answer = filter->LoadPlugin(plugin.ansi_path.c_str());
    if (answer == E_UNEXPECTED) ExplainUnusable(plugin);
    if (static_cast<uint32_t>(answer) == kFail)
        throw ToolError(ExitCode::PluginRefused, L"plug-in " + plugin.path + L" refused to instantiate for " +
                                                     std::to_wstring(width) + L" x " + std::to_wstring(height) +
                                                     L" frames (FF_INSTANTIATE answered 0xFFFFFFFF)");
}
