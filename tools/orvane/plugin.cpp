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
// These are questions, passed as the parameter of FF_GETPLUGINCAPS. They share the values 1 and 2
// with the depths below, but those go into VideoInfo::bit_depth, so the two sets must not be
// mixed.
constexpr DWORD kCap24BitVideo = 1, kCap32BitVideo = 2, kCapMinimumInputFrames = 10;
constexpr uint32_t kDepth24 = 1, kDepth32 = 2;  // VideoInfoStruct::bitDepth
constexpr uint32_t kFail = 0xFFFFFFFF;  // FF_FAIL, recognised on the low 32 bits
constexpr uint32_t kFalse = 0;          // FF_FALSE
constexpr uint32_t kTrue = 1;           // FF_TRUE
constexpr size_t kTextBytes = 16;       // names and display texts, not NUL-terminated
constexpr DWORD kMostParameters = 4096;  // beyond this a count is garbage, not a table to list
constexpr LONG kDisplayWidth = 320, kDisplayHeight = 240;  // the instance that reads display texts

// Answers are as wide as a pointer. In a 64-bit process a plug-in may return 0x00000000FFFFFFFF or
// all 64 bits set for the same failure; cutting to 32 bits makes both equal kFail.
bool Failed(DWORD_PTR answer) { return static_cast<uint32_t>(answer) == kFail; }

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Strips spaces only, not tabs. Text made of nothing but spaces comes back empty.
std::wstring Trimmed(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return L"";
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// The colon counts too, so C:blur.dll is taken as a path and not looked up by name.
bool HasSeparator(const std::wstring& text) { return text.find_first_of(L"\\/:") != std::wstring::npos; }

// The FreeFrame records the tool hands over, laid out as the plug-in reads them.
struct VideoInfo {
    // The plug-in reads this through a bare address, so the order and the 32-bit widths are part
    // of the contract: four fields, 16 bytes, no padding.
    uint32_t width, height, bit_depth, orientation;
};
// Passed by address as the parameter of FF_SETPARAMETER: the index in the first four bytes, the
// float in the next four.
struct ParameterChange {
    uint32_t index;
    float value;
};

float FloatFromAnswer(DWORD_PTR answer)
{
    // The float travels as its bit pattern in the low 32 bits, not as a converted number:
    // 0x3F000000 is 0.5. Casting the answer to float would give about 1.06 billion instead.
    uint32_t bits = static_cast<uint32_t>(answer);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// Ends the text at the first NUL or after 16 bytes, then drops trailing spaces: "Blur" followed by
// twelve spaces becomes "Blur". A false return leaves *text empty, which callers rely on when they
// ignore the result.
bool PrintableText16(const char (&bytes)[16], std::wstring* text)
{
    text->clear();
    size_t length = 0;
    while (length < kTextBytes && bytes[length] != '\0') ++length;
    while (length > 0 && bytes[length - 1] == ' ') --length;
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Refuses control characters, DEL and 0x80 to 0x9F, the last even where the code page has
        // a character there, such as the euro sign at 0x80 in Windows-1252. Bytes from 0xA0 up
        // pass and are read in the ANSI code page.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    }
    // The first call only asks how many wide characters are needed. As the length is given
    // explicitly, no terminator is counted or written.
    int size = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0);
    if (size <= 0) return false;
    text->assign(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), text->data(), size);
    return true;
}

// Never returns an empty name: unreadable bytes for parameter 3 give "(unnamed 3)".
std::wstring ParameterName(const char (&bytes)[16], DWORD index)
{
    std::wstring name;
    return PrintableText16(bytes, &name) ? name : L"(unnamed " + std::to_wstring(index) + L")";
}

// An empty result means the plug-in can run. Otherwise the text continues a sentence that starts
// with the plug-in's name, and a plug-in that fails both tests is told about its depth only.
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

// The order of the result is the search order, and FindPlugin takes the first match: a plug-in in
// an ORVANE_PLUGIN_PATH folder hides one of the same name beside the program. Folders are not
// checked for existence, nor are duplicates removed.
std::vector<std::wstring> PluginFolders()
{
    std::vector<std::wstring> folders;
    auto add = [&folders](std::wstring folder) {
        folder = Trimmed(folder);
        if (folder.empty()) return;
        // Shown and searched in the platform's own form: C:/a and a\..\b
        // become full paths with backslashes.
        DWORD size = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
        // The first call returns the size with the terminator, the second the length without it,
        // so success means a length below size. When either call fails, the folder stays as it was
        // given.
        std::wstring full(size, L'\0');
        DWORD length = size ? GetFullPathNameW(folder.c_str(), size, full.data(), nullptr) : 0;
        if (length > 0 && length < size) folder = full.substr(0, length);
        // Callers append a file name directly, so each folder must end in a separator.
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        folders.push_back(folder);
    };
    const std::wstring list = EnvironmentValue(L"ORVANE_PLUGIN_PATH");
    // With start set to end + 1, the text "A;B" is cut at starts 0 and 2, and the next start, 4,
    // is past its size of 3 and ends the loop. An empty list still takes one turn, whose empty
    // entry add drops.
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        std::wstring entry = list.substr(start, end - start);
        start = end + 1;
        // Only an entry that begins with a slash is split at colons, so /opt/fx:/srv/fx gives two
        // folders while the colon in C:\fx stays a drive's.
        if (!entry.empty() && entry[0] == L'/' && RunningUnderWine()) {
            // Unix folders, as a Linux shell would list them.
            for (size_t from = 0; from <= entry.size();) {
                size_t to = entry.find(L':', from);
                if (to == std::wstring::npos) to = entry.size();
                std::wstring windows;
                // Empty pieces, as from a doubled colon, and folders with no Windows path are left
                // out.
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

// A bare name is searched for in PluginFolders and then in the current folder; anything with a
// separator is taken as a path. Such a path is not checked here: PluginProbe's constructor reports
// a missing file or a folder.
PluginFile FindPlugin(const std::wstring& given)
{
    PluginFile plugin;
    plugin.given = given;
    if (!HasSeparator(given)) {
        // "blur" is looked for as blur.dll, while "Blur.DLL" stays as given because the extension
        // is compared in lower case.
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
        // This last try uses the name exactly as given, with no .dll added.
        if (IsFile(plugin.path)) return plugin;
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" is not found: no " + file + L" in " +
                                                      searched + L" (ORVANE_PLUGIN_PATH adds folders), nor in the "
                                                      L"current folder; orvane plugins lists what is there");
    }
    plugin.path = FullPath(given, ExitCode::PluginUnusable, L"a plug-in path");
    return plugin;
}

// Reads the DLL's header without loading it, which works even for a DLL this process could not
// load. Returns 32 or 64, or 0 for a file that cannot be read, is no PE file or is for another
// machine; the caller then falls back on the system's own error.
int PeBits(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    auto read_at = [file](LONG offset, void* bytes, DWORD count) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        DWORD read = 0;
        // A short read counts as a failure, so a truncated file cannot pass with half-filled
        // bytes.
        return ReadFile(file, bytes, count, &read, &at) && read == count;
    };
    uint8_t dos[64] = {}, pe[6] = {};
    int bits = 0;
    if (read_at(0, dos, sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
        // The offset of the PE header is stored at byte 60, lowest byte first: 80 00 00 00 gives
        // 128. The last byte is widened to unsigned before the shift, since a set top bit would
        // not fit a signed int. Such an offset comes out negative and is refused below.
        LONG pe_offset = static_cast<LONG>(dos[60] | dos[61] << 8 | dos[62] << 16 | static_cast<uint32_t>(dos[63]) << 24);
        if (pe_offset > 0 && read_at(pe_offset, pe, sizeof pe) && std::memcmp(pe, "PE\0\0", 4) == 0) {
            // The machine field follows the four signature bytes, lowest byte first: 4C 01 reads
            // as 0x014C and 64 86 as 0x8664.
            const unsigned machine = pe[4] | pe[5] << 8;
            bits = machine == 0x014C ? 32 : machine == 0x8664 ? 64 : 0;
        }
    }
    CloseHandle(file);
    return bits;
}

// Loads the DLL and finds plugMain, so that a constructed probe can be asked questions at once.
// The plug-in is not initialised here; Parameters does that for its own duration.
PluginProbe::PluginProbe(const PluginFile& plugin, CallObserver observer) : m_plugin(plugin), m_observer(observer)
{
    run_guard::SetPlugin(plugin.given, plugin.path);
    const std::wstring& given = plugin.given;
    DWORD attributes = GetFileAttributesW(plugin.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" does not exist");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw ToolError(ExitCode::PluginUnusable, L"plug-in " + given + L" is a folder");

    run_guard::SetActivity(L"loading the plug-in " + given);
    const wchar_t* loading = L"its DllMain, loading";
    // Told before the load, because the DLL's own code runs inside it and may never return.
    if (m_observer) m_observer(loading);
    run_guard::PluginCall call(loading);
    // Its own folder is searched for what it links against, as the filter loads it.
    m_module = LoadLibraryExW(plugin.path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_module) {
        // Kept at once, since PeBits opens the file and can overwrite the last error.
        const DWORD error = GetLastError();
        const int bits = PeBits(plugin.path), own_bits = sizeof(void*) == 8 ? 64 : 32;
        // Only a known, different bitness gets the advice about the other program; 0 means unknown
        // and leaves the system's explanation.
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
        // A constructor that throws gets no destructor call, so the module has to be released
        // here.
        FreeLibrary(m_module);
        m_module = nullptr;
        throw ToolError(ExitCode::PluginUnusable,
                        L"plug-in " + given + L" has no plugMain export" +
                            (decorated ? L" (it exports plugMain@12: link it with -Wl,--kill-at or a .def file)" : L""));
    }
}

PluginProbe::~PluginProbe()
{
    // Unloading can run the plug-in's DllMain, so the guard is in place before FreeLibrary.
    run_guard::PluginCall call(L"its DllMain, unloading");
    if (m_module) FreeLibrary(m_module);
}

// The probe's calls to plugMain all pass here, so that the observer hears of each before it starts
// and the guard names it while it runs. An instance of 0 goes with questions to the plug-in as a
// whole; only those about an instance pass one.
DWORD_PTR PluginProbe::Call(const wchar_t* name, DWORD code, DWORD_PTR param, DWORD_PTR instance)
{
    if (m_observer) m_observer(name);
    run_guard::PluginCall call(name);
    return m_plug_main(code, param, instance);
}

bool PluginProbe::Bytes16(DWORD_PTR address, char (&bytes)[16])
{
    // Both 0 and FF_FAIL mean there is no text, and neither may be read as an address. The
    // destination is then left untouched, so a caller that ignores the result must have filled it
    // beforehand.
    if (!address || Failed(address)) return false;
    // Copies exactly 16 bytes, as the text may lack a terminator; the plug-in keeps its own
    // memory.
    std::memcpy(bytes, reinterpret_cast<const void*>(address), kTextBytes);
    return true;
}

// The address is tested before the 12 is added because Bytes16 could no longer recognise a failure
// afterwards: 0 would arrive as 12, and 0xFFFFFFFF would wrap to 11 in a 32-bit process.
bool PluginProbe::NameBytes(DWORD_PTR info, char (&bytes)[16])
{
    // PluginInfoStruct: two 32-bit versions, a 4-byte id, then the 16-byte name.
    return info && !Failed(info) && Bytes16(info + 12, bytes);
}

// Gives an empty string both when there is no record and when its name is unreadable, unlike
// FreeFrameName, which separates the two.
std::wstring PluginProbe::NameInInfo(DWORD_PTR info)
{
    char bytes[kTextBytes];
    std::wstring name;
    if (NameBytes(info, bytes)) PrintableText16(bytes, &name);
    return name;
}

// "-" means the plug-in gave no information record; "(unnamed)" means it gave one whose name
// cannot be shown.
std::wstring PluginProbe::FreeFrameName()
{
    char bytes[kTextBytes];
    if (!NameBytes(Call(L"FF_GETINFO", kGetInfo, 0, 0), bytes)) return L"-";
    std::wstring name;
    return PrintableText16(bytes, &name) ? name : L"(unnamed)";
}

namespace {

// The filter's rule for the frames a plug-in is run with, and its minimum
// input frames, from ask(capability) -> FF_GETPLUGINCAPS' answer.
template <class Ask>
PluginNeeds NeedsOf(Ask&& ask)
{
    // Starts from the default needs and changes them only on a clear answer. FF_FALSE for 24-bit
    // and FF_TRUE for 32-bit give a depth of 32; FF_FALSE and then FF_FAIL give 0, which
    // WhyNotRunnable turns down. FF_FAIL for 24-bit leaves the default depth, and 32-bit is then
    // not asked about.
    PluginNeeds needs;
    // Only a plain "no" to 24-bit video counts, and then only a plain "yes" to 32-bit video.
    if (static_cast<uint32_t>(ask(kCap24BitVideo)) == kFalse)
        needs.depth = static_cast<uint32_t>(ask(kCap32BitVideo)) == kTrue ? 32 : 0;
    const uint32_t inputs = static_cast<uint32_t>(ask(kCapMinimumInputFrames));
    // FF_FAIL (no answer) and 0 say nothing: a FreeFrame 1.0 effect takes one frame.
    if (inputs != kFail && inputs > 1) needs.input_frames = inputs;
    return needs;
}

}  // namespace

// Asks the DLL directly, while FilterPluginNeeds asks through the filter; NeedsOf holds the rule
// for both, so a change to it reaches both.
PluginNeeds PluginProbe::Needs()
{
    return NeedsOf([this](DWORD capability) { return Call(L"FF_GETPLUGINCAPS", kGetPluginCaps, capability, 0); });
}

std::wstring FilterPluginName(IPluginParams* filter)
{
    // Starts at 0 so that a call which stores no answer leads to an empty name.
    DWORD_PTR info = 0;
    // Stays in force until the return, so it also covers reading the name from the plug-in's
    // memory.
    run_guard::PluginCall call(L"FF_GETINFO");
    filter->CallPlugMain(kGetInfo, 0, 0, &info);
    return PluginProbe::NameInInfo(info);
}

PluginNeeds FilterPluginNeeds(IPluginParams* filter)
{
    run_guard::PluginCall call(L"FF_GETPLUGINCAPS");
    return NeedsOf([filter](DWORD capability) {
        // An answer the filter does not fill in counts as FF_FAIL, which NeedsOf treats as saying
        // nothing, and not as FF_FALSE, which would refuse 24-bit video.
        DWORD_PTR answer = kFail;
        filter->CallPlugMain(kGetPluginCaps, capability, 0, &answer);
        return answer;
    });
}

void PluginProbe::RequireRunnable()
{
    const std::wstring why = WhyNotRunnable(Needs());
    if (!why.empty()) throw ToolError(ExitCode::PluginRefused, L"plug-in " + m_plugin.given + L" " + why);
}

// Runs a whole plug-in session: initialise, read the count, names and defaults, and with `display`
// also make an instance to read the display texts, then deinitialise. Trouble with initialising or
// the count throws; trouble with the display texts only leaves them out.
std::vector<ParameterInfo> PluginProbe::Parameters(bool display)
{
    const std::wstring& given = m_plugin.given;
    const uint32_t initialised = static_cast<uint32_t>(Call(L"FF_INITIALISE", kInitialise, 0, 0));
    // Thrown before the guard object below exists, so a plug-in that refused to initialise is not
    // deinitialised.
    if (initialised != 0)
        throw ToolError(ExitCode::PluginRefused,
                        L"plug-in " + given + L" refused to initialise (FF_INITIALISE answered " + Hex(initialised) + L")");
    // Its destructor answers the successful FF_INITIALISE on each way out, the early returns and
    // the throws included.
    struct Deinitialise {
        PluginProbe* probe;
        ~Deinitialise() { probe->Call(L"FF_DEINITIALISE", kDeinitialise, 0, 0); }
    } deinitialise{this};

    const DWORD_PTR count = Call(L"FF_GETNUMPARAMETERS", kGetNumParameters, 0, 0);
    if (Failed(count))
        throw ToolError(ExitCode::PluginRefused, L"plug-in " + given + L" does not give its parameter count (FF_FAIL)");
    // Compared at full pointer width, so stray high bits in a 64-bit answer are caught too. A
    // count of 4096 still passes, 4097 does not.
    if (count > kMostParameters)
        throw ToolError(ExitCode::PluginRefused,
                        L"plug-in " + given + L" claims " + std::to_wstring(count) + L" parameters");
    std::vector<ParameterInfo> parameters;
    for (DWORD index = 0; index < count; ++index) {
        ParameterInfo info;
        info.index = index;
        // Zeroed because the result of Bytes16 is not looked at: with no answer the array stays
        // empty and ParameterName supplies "(unnamed N)".
        char name[kTextBytes] = {};
        Bytes16(Call(L"FF_GETPARAMETERNAME", kGetParameterName, index, 0), name);
        info.name = ParameterName(name, index);
        const DWORD_PTR default_answer = Call(L"FF_GETPARAMETERDEFAULT", kGetParameterDefault, index, 0);
        // The bits of FF_FAIL read as a float are a NaN, so no ordinary default can be mistaken
        // for a failure.
        info.has_default = !Failed(default_answer);
        info.default_value = info.has_default ? FloatFromAnswer(default_answer) : 0.0f;
        parameters.push_back(info);
    }
    if (!display || parameters.empty()) return parameters;
    // A plug-in that takes neither depth cannot be given an instance, but its names and defaults
    // are still worth returning.
    const int depth = Needs().depth;
    if (depth == 0) return parameters;

    VideoInfo frames = {kDisplayWidth, kDisplayHeight, depth == 32 ? kDepth32 : kDepth24, 2};  // bottom-up
    // The record goes by address, so `frames` has to live through the call. The answer is the
    // instance, which the calls below pass back.
    const DWORD_PTR instance = Call(L"FF_INSTANTIATE", kInstantiate, reinterpret_cast<DWORD_PTR>(&frames), 0);
    if (Failed(instance)) return parameters;
    for (ParameterInfo& info : parameters) {
        // Display text describes an instance's current value, so the default is set first. A
        // parameter without a default is read with whatever value the instance started with.
        if (info.has_default) {
            ParameterChange change = {info.index, info.default_value};
            Call(L"FF_SETPARAMETER", kSetParameter, reinterpret_cast<DWORD_PTR>(&change), instance);
        }
        char text[kTextBytes];
        if (Bytes16(Call(L"FF_GETPARAMETERDISPLAY", kGetParameterDisplay, info.index, instance), text))
            PrintableText16(text, &info.display);
    }
    // The instance goes before the plug-in is deinitialised, which happens when `deinitialise`
    // leaves scope at the return.
    Call(L"FF_DEINSTANTIATE", kDeinstantiate, 0, instance);
    return parameters;
}

// Turns the user's settings, by index or by name, into indices that exist in `parameters`, in the
// order given. The first setting that is unknown, ambiguous or repeated throws, so either all of
// them are resolved or none is returned.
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
            // With three parameters the valid indices are 0 to 2, which known() words as
            // "parameters 0..2".
            if (setting.index >= count)
                throw ToolError(ExitCode::BadParameter, setting.origin + L" " + std::to_wstring(setting.index) +
                                                            L": the plug-in has " + known() +
                                                            L" (orvane params lists them)");
            value.index = setting.index;
        } else {
            // Names match without regard to case or outer spaces, so "gain" finds a parameter
            // called "Gain ".
            const std::wstring wanted = Lower(Trimmed(setting.name));
            int matches = 0;
            std::wstring names;
            for (const ParameterInfo& info : parameters) {
                names += (names.empty() ? L"" : L", ") + info.name;
                if (Lower(Trimmed(info.name)) == wanted) {
                    value.index = info.index;
                    // The search goes on after a match, so that a name shared by two parameters is
                    // refused below and not settled by their order. value.index is used only when
                    // exactly one matched.
                    ++matches;
                }
            }
            if (matches == 0)
                throw ToolError(ExitCode::BadParameter,
                                setting.origin + L" '" + setting.text + L"': the plug-in has no parameter named '" + setting.name +
                                    L"' (" + (count ? L"its parameters: " + names : std::wstring(L"it has none")) + L")");
            if (matches > 1)
                throw ToolError(ExitCode::BadParameter, setting.origin + L" '" + setting.text + L"': " + std::to_wstring(matches) +
                                                            L" parameters are named '" + setting.name +
                                                            L"': give the index instead (orvane params lists them)");
        }
        // Compared after names have become indices, so setting parameter 2 once by number and once
        // by its name is caught.
        for (const ParameterValue& earlier : values)
            if (earlier.index == value.index)
                throw ToolError(ExitCode::BadParameter,
                                setting.origin + L" '" + setting.text + L"': parameter " + std::to_wstring(value.index) +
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
    // A path exactly as long as szPath is refused as well, because its terminator would not fit.
    if (ansi.size() >= sizeof(PluginPath::szPath))
        throw ToolError(ExitCode::PluginUnusable, L"the path of plug-in " + plugin.given +
                                                      L" is longer than the filter takes (" +
                                                      std::to_wstring(sizeof(PluginPath::szPath) - 1) + L" characters)");
    // Zeroing the whole record supplies the terminator, as the copy below takes only the
    // characters.
    PluginPath path = {};
    std::memcpy(path.szPath, ansi.c_str(), ansi.size());
    return path;
}

// Width and height serve only the message; they are not passed to LoadPlugin.
void LoadIntoFilter(IPluginParams* filter, const PluginFile& plugin, LONG width, LONG height)
{
    const PluginPath path = FilterPluginPath(plugin);
    run_guard::SetActivity(L"loading the plug-in " + plugin.given + L" into the Orvane filter");
    HRESULT answer;
    {
        // The inner block ends the guard as soon as the load returns, so the messages below are
        // not made inside a plug-in call.
        run_guard::PluginCall call(L"FF_INITIALISE or FF_INSTANTIATE (the filter's load)");
        answer = filter->LoadPlugin(path.szPath);
    }
    // Two answers stand for different failures: E_UNEXPECTED for a DLL the filter could not load,
    // and 0xFFFFFFFF for a plug-in that refused its instance. They lead to different exit codes.
    if (answer == E_UNEXPECTED)
        throw ToolError(ExitCode::PluginUnusable, L"the Orvane filter cannot load the plug-in " + plugin.given +
                                                      L" although orvane could (LoadPlugin gave " +
                                                      DescribeResult(answer) + L")");
    if (static_cast<uint32_t>(answer) == kFail)
        throw ToolError(ExitCode::PluginRefused, L"plug-in " + plugin.given + L" refused to instantiate for " +
                                                     std::to_wstring(width) + L" x " + std::to_wstring(height) +
                                                     L" frames (FF_INSTANTIATE answered 0xFFFFFFFF)");
}

// Values are applied in order and the first refusal throws, so the ones before it are already set
// in the filter. The indices are expected to come from ResolveParameters, which checks them
// against the plug-in's list.
void SetParameters(IPluginParams* filter, const std::vector<ParameterValue>& values, const std::wstring& origin)
{
    run_guard::PluginCall call(L"FF_SETPARAMETER");
    for (const ParameterValue& value : values)
        if (static_cast<uint32_t>(filter->SetParameter(value.index, value.value)) == kFail)
            throw ToolError(ExitCode::BadParameter,
                            origin + L" " + std::to_wstring(value.index) + L": the plug-in refused the value");
}
