/*
 * Finding, examining and loading the plug-in, see plugin.h.
 */
#include "plugin.h"

#include "paths.h"
#include "run_guard.h"
#include "tool_error.h"

#include <cstdint>
#include <cstring>
#include <cwctype>

namespace {

// The FreeFrame 1.0 codes and answers the tool uses (the plug-in ABI is the
// plug-ins' header, not the tool's).
constexpr DWORD kGetInfo = 0, kInitialise = 1, kDeinitialise = 2, kGetNumParameters = 4, kGetParameterName = 5,
                kGetParameterDefault = 6, kGetParameterDisplay = 7, kSetParameter = 8, kGetPluginCaps = 10,
                kInstantiate = 11, kDeinstantiate = 12;
constexpr DWORD kCap24BitVideo = 1;
constexpr uint32_t kFail = 0xFFFFFFFF;  // FF_FAIL, recognised on the low 32 bits
constexpr uint32_t kFalse = 0;          // FF_FALSE
constexpr size_t kTextBytes = 16;       // names and display texts, not NUL-terminated
constexpr DWORD kMostParameters = 4096;  // beyond this a count is garbage, not a table to list
constexpr LONG kDisplayWidth = 320, kDisplayHeight = 240;  // the instance that reads display texts

bool Failed(DWORD_PTR answer) { return static_cast<uint32_t>(answer) == kFail; }

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring Trimmed(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return L"";
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

bool HasSeparator(const std::wstring& text) { return text.find_first_of(L"\\/:") != std::wstring::npos; }

// The FreeFrame records the tool hands over, laid out as the plug-in reads them.
struct VideoInfo {
    uint32_t width, height, bit_depth, orientation;
};
struct ParameterChange {
    uint32_t index;
    float value;
};

float FloatFromAnswer(DWORD_PTR answer)
{
    uint32_t bits = static_cast<uint32_t>(answer);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::vector<std::wstring> PluginFolders()
{
    std::vector<std::wstring> folders;
    auto add = [&folders](std::wstring folder) {
        folder = Trimmed(folder);
        if (folder.empty()) return;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        folders.push_back(folder);
    };
    const std::wstring list = EnvironmentValue(L"ORVANE_PLUGIN_PATH");
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        std::wstring entry = list.substr(start, end - start);
        start = end + 1;
        if (!entry.empty() && entry[0] == L'/' && RunningUnderWine()) {
            // Unix folders, as a Linux shell would list them.
            for (size_t from = 0; from <= entry.size();) {
                size_t to = entry.find(L':', from);
                if (to == std::wstring::npos) to = entry.size();
                std::wstring windows;
                if (to > from && WindowsPathOfUnix(Utf8(entry.substr(from, to - from)), &windows)) add(windows);
                from = to + 1;
            }
        } else {
            add(entry);
        }
    }
    add(ProgramFolder() + L"plugins");
    return folders;
}

PluginFile FindPlugin(const std::wstring& given)
{
    PluginFile plugin;
    plugin.given = given;
    if (!HasSeparator(given)) {
        const std::wstring file = LowerExtension(given) == L".dll" ? given : given + L".dll";
        std::wstring searched;
        for (const std::wstring& folder : PluginFolders()) {
            if (IsFile(folder + file)) {
                plugin.path = FullPath(folder + file, ExitCode::PluginUnusable, L"a plug-in path");
                return plugin;
            }
            searched += (searched.empty() ? L"" : L", ") + folder;
        }
        // As before names were looked up: a file of that name in the current folder.
        plugin.path = FullPath(given, ExitCode::PluginUnusable, L"a plug-in path");
        if (IsFile(plugin.path)) return plugin;
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" is not found: no " + file + L" in " +
                                                      searched + L" (ORVANE_PLUGIN_PATH adds folders), nor in the "
                                                      L"current folder; orvane plugins lists what is there");
    }
    plugin.path = FullPath(given, ExitCode::PluginUnusable, L"a plug-in path");
    return plugin;
}

int PeBits(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    auto read_at = [file](LONG offset, void* bytes, DWORD count) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD read = 0;
        return ReadFile(file, bytes, count, &read, &at) && read == count;
    };
    uint8_t dos[64] = {}, pe[6] = {};
    int bits = 0;
    if (read_at(0, dos, sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
        LONG pe_offset = static_cast<LONG>(dos[60] | dos[61] << 8 | dos[62] << 16 | static_cast<uint32_t>(dos[63]) << 24);
        if (pe_offset > 0 && read_at(pe_offset, pe, sizeof pe) && std::memcmp(pe, "PE\0\0", 4) == 0) {
            const unsigned machine = pe[4] | pe[5] << 8;
            bits = machine == 0x014C ? 32 : machine == 0x8664 ? 64 : 0;
        }
    }
    CloseHandle(file);
    return bits;
}

PluginProbe::PluginProbe(const PluginFile& plugin) : m_plugin(plugin)
{
    run_guard::SetPlugin(plugin.given, plugin.path);
    const std::wstring& given = plugin.given;
    DWORD attributes = GetFileAttributesW(plugin.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" does not exist");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" is a folder");

    run_guard::SetActivity(L"loading the plug-in " + given);
    run_guard::PluginCall call(L"its DllMain, loading");
    // Its own folder is searched for what it links against, as the filter loads it.
    m_module = LoadLibraryExW(plugin.path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_module) {
        const DWORD error = GetLastError();
        const int bits = PeBits(plugin.path), own_bits = sizeof(void*) == 8 ? 64 : 32;
        if (bits != 0 && bits != own_bits)
            throw ToolError(ExitCode::PluginUnusable,
                            L"plug-in " + given + L" is a " + std::to_wstring(bits) + L"-bit DLL and this orvane.exe is " +
                                std::to_wstring(own_bits) + L"-bit: use the " + std::to_wstring(bits) +
                                L"-bit orvane.exe (dist\\win" + std::to_wstring(bits) + L")");
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" does not load: " + DescribeLastError(error));
    }
    m_plug_main = reinterpret_cast<PLUGMAINPROC>(reinterpret_cast<void*>(GetProcAddress(m_module, "plugMain")));
    if (!m_plug_main) {
        // A 32-bit stdcall export left decorated by the linker is a common slip.
        bool decorated = GetProcAddress(m_module, "plugMain@12") || GetProcAddress(m_module, "_plugMain@12");
        FreeLibrary(m_module);
        m_module = nullptr;
        throw ToolError(ExitCode::PluginUnusable,
                        L"plug-in " + given + L" has no plugMain export" +
                            (decorated ? L" (it exports plugMain@12: link it with -Wl,--kill-at or a .def file)" : L""));
    }
}

PluginProbe::~PluginProbe()
{
    run_guard::PluginCall call(L"its DllMain, unloading");
    if (m_module) FreeLibrary(m_module);
}

DWORD_PTR PluginProbe::Call(const wchar_t* name, DWORD code, DWORD_PTR param, DWORD_PTR instance)
{
    run_guard::PluginCall call(name);
    return m_plug_main(code, param, instance);
}

std::wstring PluginText(const char* bytes16)
{
    size_t length = 0;
    while (length < kTextBytes && bytes16[length] != '\0') ++length;
    while (length > 0 && bytes16[length - 1] == ' ') --length;
    std::string text(bytes16, length);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';  // keep tables and titles on one line
    return FromAnsi(text);
}

std::wstring PluginProbe::Text16(DWORD_PTR address)
{
    if (!address || Failed(address)) return L"";
    char bytes[kTextBytes];
    std::memcpy(bytes, reinterpret_cast<const void*>(address), kTextBytes);
    return PluginText(bytes);
}

std::wstring PluginProbe::NameInInfo(DWORD_PTR info)
{
    if (!info || Failed(info)) return L"";
    // PluginInfoStruct: two 32-bit versions, a 4-byte id, then the 16-byte name.
    return Text16(info + 12);
}

std::wstring PluginProbe::FreeFrameName()
{
    return NameInInfo(Call(L"FF_GETINFO", kGetInfo, 0, 0));
}

bool PluginProbe::Takes24BitFrames()
{
    return static_cast<uint32_t>(Call(L"FF_GETPLUGINCAPS", kGetPluginCaps, kCap24BitVideo, 0)) != kFalse;
}

std::wstring FilterPluginName(IPluginParams* filter)
{
    DWORD_PTR info = 0;
    run_guard::PluginCall call(L"FF_GETINFO");
    filter->CallPlugMain(kGetInfo, 0, 0, &info);
    return PluginProbe::NameInInfo(info);
}

bool FilterPluginTakes24BitFrames(IPluginParams* filter)
{
    DWORD_PTR answer = kFail;
    run_guard::PluginCall call(L"FF_GETPLUGINCAPS");
    filter->CallPlugMain(kGetPluginCaps, kCap24BitVideo, 0, &answer);
    return static_cast<uint32_t>(answer) != kFalse;
}

void PluginProbe::Require24BitFrames()
{
    if (!Takes24BitFrames())
        throw ToolError(ExitCode::PluginRefused,
                        L"the plug-in cannot process 24-bit frames: " + m_plugin.given +
                            L" answers FF_GETPLUGINCAPS(24-bit video) with FF_FALSE");
}

std::vector<ParameterInfo> PluginProbe::Parameters(bool display)
{
    const std::wstring& given = m_plugin.given;
    const uint32_t initialised = static_cast<uint32_t>(Call(L"FF_INITIALISE", kInitialise, 0, 0));
    if (initialised != 0)
        throw ToolError(ExitCode::PluginRefused,
                        L"plug-in " + given + L" refused to initialise (FF_INITIALISE answered " + Hex(initialised) + L")");
    struct Deinitialise {
        PluginProbe* probe;
        ~Deinitialise() { probe->Call(L"FF_DEINITIALISE", kDeinitialise, 0, 0); }
    } deinitialise{this};

    const DWORD_PTR count = Call(L"FF_GETNUMPARAMETERS", kGetNumParameters, 0, 0);
    if (Failed(count))
        throw ToolError(ExitCode::PluginRefused, L"plug-in " + given + L" does not give its parameter count (FF_FAIL)");
    if (count > kMostParameters)
        throw ToolError(ExitCode::PluginRefused,
                        L"plug-in " + given + L" claims " + std::to_wstring(count) + L" parameters");
    std::vector<ParameterInfo> parameters;
    for (DWORD index = 0; index < count; ++index) {
        ParameterInfo info;
        info.index = index;
        info.name = Text16(Call(L"FF_GETPARAMETERNAME", kGetParameterName, index, 0));
        const DWORD_PTR default_answer = Call(L"FF_GETPARAMETERDEFAULT", kGetParameterDefault, index, 0);
        info.has_default = !Failed(default_answer);
        info.default_value = info.has_default ? FloatFromAnswer(default_answer) : 0.0f;
        parameters.push_back(info);
    }
    if (!display || parameters.empty() || !Takes24BitFrames()) return parameters;

    VideoInfo frames = {kDisplayWidth, kDisplayHeight, 1, 2};  // 24-bit, bottom-up
    const DWORD_PTR instance = Call(L"FF_INSTANTIATE", kInstantiate, reinterpret_cast<DWORD_PTR>(&frames), 0);
    if (Failed(instance)) return parameters;
    for (ParameterInfo& info : parameters) {
        if (info.has_default) {
            ParameterChange change = {info.index, info.default_value};
            Call(L"FF_SETPARAMETER", kSetParameter, reinterpret_cast<DWORD_PTR>(&change), instance);
        }
        info.display = Text16(Call(L"FF_GETPARAMETERDISPLAY", kGetParameterDisplay, info.index, instance));
    }
    Call(L"FF_DEINSTANTIATE", kDeinstantiate, 0, instance);
    return parameters;
}

std::vector<ParameterValue> ResolveParameters(const std::vector<ParameterSetting>& settings,
                                              const std::vector<ParameterInfo>& parameters)
{
    const DWORD count = static_cast<DWORD>(parameters.size());
    auto known = [&]() -> std::wstring {
        if (count == 0) return L"no parameters";
        if (count == 1) return L"only parameter 0";
        return L"parameters 0.." + std::to_wstring(count - 1);
    };
    std::vector<ParameterValue> values;
    for (const ParameterSetting& setting : settings) {
        ParameterValue value;
        value.value = setting.value;
        if (!setting.by_name) {
            if (setting.index >= count)
                throw ToolError(ExitCode::BadParameter, L"--param " + std::to_wstring(setting.index) +
                                                            L": the plug-in has " + known() +
                                                            L" (orvane params lists them)");
            value.index = setting.index;
        } else {
            const std::wstring wanted = Lower(Trimmed(setting.name));
            int matches = 0;
            std::wstring names;
            for (const ParameterInfo& info : parameters) {
                names += (names.empty() ? L"" : L", ") + info.name;
                if (Lower(Trimmed(info.name)) == wanted) {
                    value.index = info.index;
                    ++matches;
                }
            }
            if (matches == 0)
                throw ToolError(ExitCode::BadParameter,
                                L"--param '" + setting.text + L"': the plug-in has no parameter named '" + setting.name +
                                    L"' (" + (count ? L"its parameters: " + names : std::wstring(L"it has none")) + L")");
            if (matches > 1)
                throw ToolError(ExitCode::BadParameter, L"--param '" + setting.text + L"': " + std::to_wstring(matches) +
                                                            L" parameters are named '" + setting.name +
                                                            L"': give the index instead (orvane params lists them)");
        }
        for (const ParameterValue& earlier : values)
            if (earlier.index == value.index)
                throw ToolError(ExitCode::BadParameter,
                                L"--param '" + setting.text + L"': parameter " + std::to_wstring(value.index) +
                                    L" is already set");
        values.push_back(value);
    }
    return values;
}

PluginPath FilterPluginPath(const PluginFile& plugin)
{
    std::string ansi;
    if (!ToAnsi(plugin.path, &ansi))
        throw ToolError(ExitCode::PluginUnusable, L"the path of plug-in " + plugin.given +
                                                      L" cannot be written in the ANSI code page the filter takes");
    if (ansi.size() >= sizeof(PluginPath::szPath))
        throw ToolError(ExitCode::PluginUnusable, L"the path of plug-in " + plugin.given +
                                                      L" is longer than the filter takes (" +
                                                      std::to_wstring(sizeof(PluginPath::szPath) - 1) + L" characters)");
    PluginPath path = {};
    std::memcpy(path.szPath, ansi.c_str(), ansi.size());
    return path;
}

void LoadIntoFilter(IPluginParams* filter, const PluginFile& plugin, LONG width, LONG height)
{
    const PluginPath path = FilterPluginPath(plugin);
    run_guard::SetActivity(L"loading the plug-in " + plugin.given + L" into the Orvane filter");
    HRESULT answer;
    {
        run_guard::PluginCall call(L"FF_INITIALISE or FF_INSTANTIATE (the filter's load)");
        answer = filter->LoadPlugin(path.szPath);
    }
    if (answer == E_UNEXPECTED)
        throw ToolError(ExitCode::PluginUnusable, L"the Orvane filter cannot load the plug-in " + plugin.given +
                                                      L" although orvane could (LoadPlugin gave " +
                                                      DescribeResult(answer) + L")");
    if (static_cast<uint32_t>(answer) == kFail)
        throw ToolError(ExitCode::PluginRefused, L"plug-in " + plugin.given + L" refused to instantiate for " +
                                                     std::to_wstring(width) + L" x " + std::to_wstring(height) +
                                                     L" frames (FF_INSTANTIATE answered 0xFFFFFFFF)");
}

void SetParameters(IPluginParams* filter, const std::vector<ParameterValue>& values)
{
    run_guard::PluginCall call(L"FF_SETPARAMETER");
    for (const ParameterValue& value : values)
        if (static_cast<uint32_t>(filter->SetParameter(value.index, value.value)) == kFail)
            throw ToolError(ExitCode::BadParameter,
                            L"--param " + std::to_wstring(value.index) + L": the plug-in refused the value");
}
