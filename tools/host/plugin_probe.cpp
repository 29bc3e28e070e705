/*
 * Examining the plug-in, see plugin_probe.h.
 */
#include "tools/host/plugin_probe.h"

#include "tools/host/pe_machine.h"
#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"

#include <cstddef>
#include <cstring>

namespace {

// Taken from the struct's own field, so the copies below match the 16-byte arrays they fill. Such
// a text may use every byte, so it goes through PrintableText16 rather than being read as a C
// string.
constexpr size_t kTextBytes = sizeof(PluginInfoStruct::PluginName);  // names and display texts, not NUL-terminated
constexpr DWORD kMostParameters = 4096;  // beyond this a count is garbage, not a table to list
constexpr FFUInt32 kDisplayWidth = 320, kDisplayHeight = 240;  // the instance that reads display texts

// Compares only the low 32 bits, so in a 64-bit build both 0x00000000FFFFFFFF and a sign-extended
// 0xFFFFFFFFFFFFFFFF count as FF_FAIL.
bool Failed(DWORD_PTR answer) { return static_cast<uint32_t>(answer) == FF_FAIL; }

// The answer carries the float's bit pattern, not a number to convert: 0x3F000000 comes back as
// 0.5. The memcpy reinterprets the bits without breaking the aliasing rules.
float FloatFromAnswer(DWORD_PTR answer)
{
    uint32_t bits = static_cast<uint32_t>(answer);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The 16 bytes at an answered address; false for no address.
bool Bytes16(DWORD_PTR address, char (&bytes)[16])
{
    if (!address || Failed(address)) return false;
    std::memcpy(bytes, reinterpret_cast<const void*>(address), kTextBytes);
    return true;
}

// The name's 16 bytes in FF_GETINFO's answer (a PluginInfoStruct); false for no answer.
bool NameBytes(DWORD_PTR info, char (&bytes)[16])
{
    // The answer is checked before the offset is added, because 0 plus the offset would no longer
    // look like a missing address to Bytes16.
    return info && !Failed(info) && Bytes16(info + offsetof(PluginInfoStruct, PluginName), bytes);
}

}  // namespace

// The depth is judged first, so a plug-in that fails on both counts is reported for its frames
// only. With input_frames 2 and a usable depth the text begins "needs 2 input frames at once"; 1
// gives the empty string.
std::wstring WhyNotRunnable(const PluginNeeds& needs)
{
    if (needs.depth == 0)
        return L"takes neither 24-bit nor 32-bit frames (FF_GETPLUGINCAPS answers FF_FALSE for 24-bit video and "
               L"not FF_TRUE for 32-bit video)";
    if (needs.input_frames > 1)
        return L"needs " + std::to_wstring(needs.input_frames) +
               L" input frames at once (FF_GETPLUGINCAPS minimum input frames), and Orvane gives it one";
    return L"";
}

PluginProbe::PluginProbe(const PluginFile& plugin, CallObserver observer) : m_plugin(plugin), m_pfnObserver(observer)
{
    // Comes before the first check that can throw, so the run guard already knows the plug-in
    // while it is being loaded.
    run_guard::SetPlugin(plugin.given, plugin.path);
    const std::wstring& given = plugin.given;
    DWORD attributes = GetFileAttributesW(plugin.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" does not exist");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" is a folder");

    run_guard::SetActivity(L"loading the plug-in " + given);
    const wchar_t* loading = L"its DllMain, loading";
    if (m_pfnObserver) m_pfnObserver(loading);
    // Lives to the end of the constructor, so it covers DllMain as the library loads and also the
    // FreeLibrary below.
    run_guard::PluginCall call(loading);
    // Its own folder is searched for what it links against, as the filter loads it.
    m_hModule = LoadLibraryExW(plugin.path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_hModule) {
        // Read at once, since the calls that follow may overwrite the thread's last error.
        const DWORD error = GetLastError();
        const int bits = PeBits(plugin.path), own_bits = OwnBits();
        // PeBits of 0 gives no bitness to compare, so that case falls through to the system's own
        // error text. A 64-bit DLL in a 32-bit orvane.exe gives bits 64 and own_bits 32, and the
        // message points to dist\win64.
        if (bits != 0 && bits != own_bits)
            throw ToolError(ExitCode::PluginUnusable,
                            L"plug-in " + given + L" is a " + std::to_wstring(bits) + L"-bit DLL and this orvane.exe is " +
                                std::to_wstring(own_bits) + L"-bit: use the " + std::to_wstring(bits) +
                                L"-bit orvane.exe (dist\\win" + std::to_wstring(bits) + L")");
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" does not load: " + DescribeLastError(error));
    }
    m_pfnPlugMain = reinterpret_cast<PLUGMAINPROC>(reinterpret_cast<void*>(GetProcAddress(m_hModule, "plugMain")));
    if (!m_pfnPlugMain) {
        // A 32-bit stdcall export left decorated by the linker is a common slip.
        bool decorated = GetProcAddress(m_hModule, "plugMain@12") || GetProcAddress(m_hModule, "_plugMain@12");
        // A constructor that throws never gets its destructor run, so the library has to be
        // released here.
        FreeLibrary(m_hModule);
        m_hModule = nullptr;
        throw ToolError(ExitCode::PluginUnusable,
                        L"plug-in " + given + L" has no plugMain export" +
                            (decorated ? L" (it exports plugMain@12: link it with -Wl,--kill-at or a .def file)" : L""));
    }
}

PluginProbe::~PluginProbe()
{
    run_guard::PluginCall call(L"its DllMain, unloading");
    if (m_hModule) FreeLibrary(m_hModule);
}

// Every plugMain call the probe makes goes through here. The observer hears of it first, then the
// guard object holds the call's name until plugMain has returned.
DWORD_PTR PluginProbe::Call(const wchar_t* name, DWORD code, DWORD_PTR param, DWORD_PTR instance)
{
    if (m_pfnObserver) m_pfnObserver(name);
    run_guard::PluginCall call(name);
    return m_pfnPlugMain(code, param, instance);
}

// Needs no probe, only an FF_GETINFO answer obtained elsewhere. A missing and an unprintable name
// both come back empty, where FreeFrameName tells them apart.
std::wstring PluginProbe::NameInInfo(DWORD_PTR info)
{
    char bytes[kTextBytes];
    std::wstring name;
    if (NameBytes(info, bytes)) PrintableText16(bytes, &name);
    return name;
}

std::wstring PluginProbe::FreeFrameName()
{
    char bytes[kTextBytes];
    if (!NameBytes(Call(L"FF_GETINFO", FF_GETINFO, 0, 0), bytes)) return L"-";
    std::wstring name;
    return PrintableText16(bytes, &name) ? name : L"(unnamed)";
}

PluginNeeds PluginProbe::Needs()
{
    // Makes two or three calls: 32-bit video is asked about only after a plain FF_FALSE for
    // 24-bit.
    return NeedsFromCaps([this](DWORD capability) { return Call(L"FF_GETPLUGINCAPS", FF_GETPLUGINCAPS, capability, 0); });
}

void PluginProbe::RequireRunnable()
{
    const std::wstring why = WhyNotRunnable(Needs());
    if (!why.empty()) throw ToolError(ExitCode::PluginRefused, L"plug-in " + m_plugin.given + L" " + why);
}

std::vector<ParameterInfo> PluginProbe::Parameters(bool display)
{
    const std::wstring& given = m_plugin.given;
    const uint32_t initialised = static_cast<uint32_t>(Call(L"FF_INITIALISE", FF_INITIALISE, 0, 0));
    if (initialised != FF_SUCCESS)
        throw ToolError(ExitCode::PluginRefused,
                        L"plug-in " + given + L" refused to initialise (FF_INITIALISE answered " + Hex(initialised) + L")");
    // Declared only after FF_INITIALISE succeeded, so a plug-in that refused is not deinitialised,
    // while every later return or throw is.
    struct Deinitialise {
        PluginProbe* probe;
        ~Deinitialise() { probe->Call(L"FF_DEINITIALISE", FF_DEINITIALISE, 0, 0); }
    } deinitialise{this};

    const DWORD_PTR count = Call(L"FF_GETNUMPARAMETERS", FF_GETNUMPARAMETERS, 0, 0);
    if (Failed(count))
        throw ToolError(ExitCode::PluginRefused, L"plug-in " + given + L" does not give its parameter count (FF_FAIL)");
    // Tested at full pointer width before the DWORD index counts up to it; 4096 is still accepted,
    // 4097 is not.
    if (count > kMostParameters)
        throw ToolError(ExitCode::PluginRefused,
                        L"plug-in " + given + L" claims " + std::to_wstring(count) + L" parameters");
    std::vector<ParameterInfo> parameters;
    for (DWORD index = 0; index < count; ++index) {
        ParameterInfo info;
        info.index = index;
        // Zeroed because Bytes16 leaves it untouched when there is no answer; ParameterName then
        // finds an empty text and gives "(unnamed N)".
        char name[kTextBytes] = {};
        Bytes16(Call(L"FF_GETPARAMETERNAME", FF_GETPARAMETERNAME, index, 0), name);
        info.name = ParameterName(name, index);
        const DWORD_PTR default_answer = Call(L"FF_GETPARAMETERDEFAULT", FF_GETPARAMETERDEFAULT, index, 0);
        // FF_FAIL's bits, read as a float, are a NaN, so no default within 0..1 can be mistaken
        // for a failure.
        info.has_default = !Failed(default_answer);
        info.default_value = info.has_default ? FloatFromAnswer(default_answer) : 0.0f;
        parameters.push_back(info);
    }
    if (!display || parameters.empty()) return parameters;
    const int depth = Needs().depth;
    if (depth == 0) return parameters;

    VideoInfoStruct frames = {kDisplayWidth, kDisplayHeight, depth == 32 ? FF_DEPTH_32 : FF_DEPTH_24,
                              FF_ORIENTATION_BL};
    const DWORD_PTR instance = Call(L"FF_INSTANTIATE", FF_INSTANTIATE, reinterpret_cast<DWORD_PTR>(&frames), 0);
    // Only FF_FAIL means no instance; an id of 0 is accepted. On failure the list is still
    // returned, with its display texts empty.
    if (Failed(instance)) return parameters;
    for (ParameterInfo& info : parameters) {
        // The display call takes no value and describes the instance's current one, so the default
        // is set first. A parameter without a known default is left as the instance has it.
        if (info.has_default) {
            SetParameterStruct change = {info.index, info.default_value};
            Call(L"FF_SETPARAMETER", FF_SETPARAMETER, reinterpret_cast<DWORD_PTR>(&change), instance);
        }
        char text[kTextBytes];
        if (Bytes16(Call(L"FF_GETPARAMETERDISPLAY", FF_GETPARAMETERDISPLAY, info.index, instance), text))
            PrintableText16(text, &info.display);
    }
    // The instance is released before the deinitialise object, destroyed on return, sends
    // FF_DEINITIALISE.
    Call(L"FF_DEINSTANTIATE", FF_DEINSTANTIATE, 0, instance);
    return parameters;
}
