/*
 * Self-registration of the server test module through the real platform:
 * regsvr32 and its exit codes, the registry read back in this process's view
 * (the same bitness as the module), and the filter mapper's list of filters
 * read through ICreateDevEnum and IFilterMapper2. SERIAL: the registry is the
 * Wine prefix's global state.
 */
#include <windows.h>
#include <dshow.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hresult_checks.h"
#include "kit/setup_data.h"
#include "server_module.h"
#include "test_paths.h"

namespace {

// Passing -1 makes the API count the terminator, so the buffer has one extra element and the final
// length is n - 1: "abc" gets 4 elements, n is 4 and the result keeps 3. The input must be in the
// ANSI code page. A failed conversion returns 0 and yields an empty string.
std::wstring Wide(const std::string& text)
{
    std::wstring result(text.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &result[0], static_cast<int>(result.size()));
    result.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return result;
}

// Reserves four bytes for each UTF-16 unit plus the terminator, so multibyte code pages fit too.
// Characters the code page lacks are replaced by its default character, so the result does not
// always convert back; GUID text is plain ASCII and is unaffected.
std::string Narrow(const std::wstring& text)
{
    std::string result(text.size() * 4 + 1, '\0');
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], static_cast<int>(result.size()), nullptr,
                                nullptr);
    result.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return result;
}

std::string GuidText(REFGUID guid)
{
    // A GUID in braces takes 38 characters and a terminator, 39 in all. StringFromGUID2 would
    // return 0 if the buffer were too small.
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    return Narrow(text);
}

// The path is relative to HKEY_CLASSES_ROOT, and the braces around the GUID come from GuidText.
std::string ClassKey(REFCLSID clsid)
{
    return "CLSID\\" + GuidText(clsid);
}

// Where the older filter mapper lists a filter.
std::string OldFilterKey(REFCLSID clsid)
{
    return "Filter\\" + GuidText(clsid);
}

// A key that exists but cannot be opened for reading counts as missing too.
bool KeyExists(const std::string& subkey)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A REG_SZ value under HKEY_CLASSES_ROOT; nothing when missing or of another type.
std::optional<std::string> ReadString(const std::string& subkey, const char* name)
{
    char data[1024];
    DWORD size = sizeof data, type = 0;
    // A null name reads the key's default value. RRF_NOEXPAND keeps a REG_EXPAND_SZ value as it
    // is, so the type test turns it away instead of accepting its expanded text. RegGetValueA
    // terminates the string it returns, and a value over 1024 bytes fails and reads as missing.
    if (RegGetValueA(HKEY_CLASSES_ROOT, subkey.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    return std::string(data);
}

// regsvr32 of this process's bitness, silent; its exit code.
DWORD Regsvr32(const std::wstring& modulePath, bool unregister)
{
    std::wstring command = L"regsvr32.exe /s ";
    if (unregister) command += L"/u ";
    // The quotes keep a path with spaces as one argument; the non-ANSI test uses a folder named
    // "module " and one more character.
    command += L"\"" + modulePath + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so it gets the string's own modifiable
    // buffer and not a literal. With no application name given, the system searches for
    // regsvr32.exe by the first word.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start regsvr32: error " << GetLastError();
        // Callers compare with 0 for success, so this value reads as a failed run.
        return ~0u;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    // The preset value stands if the exit code cannot be read, so that failure is not taken for
    // success either.
    DWORD code = ~0u;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}

// A property that is missing or is not a BSTR gives an empty string. The text is copied out before
// VariantClear frees the BSTR.
std::wstring PropertyText(IPropertyBag* bag, const wchar_t* name)
{
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR) text = value.bstrVal;
    VariantClear(&value);
    return text;
}

struct FilterRecord {
    std::wstring clsid;
    std::wstring name;
};

// Takes over the caller's reference to the enumerator and releases it, so the caller must not use
// it afterwards. Null is accepted and gives an empty list. A moniker whose property bag cannot be
// opened is left out.
std::vector<FilterRecord> Records(IEnumMoniker* monikers)
{
    std::vector<FilterRecord> records;
    IMoniker* moniker = nullptr;
    // The fetched count may be null only because one item is asked for at a time. S_FALSE marks
    // the end, so the loop compares with S_OK and does not use SUCCEEDED.
    while (monikers && monikers->Next(1, &moniker, nullptr) == S_OK) {
        IPropertyBag* bag = nullptr;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
            records.push_back({PropertyText(bag, L"CLSID"), PropertyText(bag, L"FriendlyName")});
            bag->Release();
        }
        moniker->Release();
    }
    if (monikers) monikers->Release();
    return records;
}

// The records of a class among the legacy DirectShow filters.
std::vector<FilterRecord> LegacyFilterRecords(REFCLSID clsid)
{
    ICreateDevEnum* devices = nullptr;
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // here and the null check below leaves early.
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                     reinterpret_cast<void**>(&devices)));
    if (!devices) return {};
    IEnumMoniker* monikers = nullptr;
    // An empty category answers S_FALSE with a null enumerator. That is a normal outcome, which
    // Records turns into an empty list.
    devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &monikers, 0);
    devices->Release();

    WCHAR wanted[40];
    StringFromGUID2(clsid, wanted, 40);
    std::vector<FilterRecord> matching;
    for (const FilterRecord& record : Records(monikers)) {
        if (_wcsicmp(record.clsid.c_str(), wanted) == 0) matching.push_back(record);
    }
    return matching;
}

// Removes both classes by hand, without the code under test.
void RemoveRegistration()
{
    // Results are ignored throughout, since on a clean registry there is nothing to delete.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ClassKey(CLSID_ServerTestObject).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ClassKey(CLSID_ServerTestPage).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, OldFilterKey(CLSID_ServerTestObject).c_str());
    IFilterMapper2* mapper = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(&mapper)))) {
        // The mapper's record sits under the category and not under the class's own key, so
        // deleting the class keys above does not remove it.
        mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_ServerTestObject);
        mapper->Release();
    }
}

// Clears the registration both before and after each test, so leftovers of an aborted run cannot
// affect the record counts and a failing test leaves nothing for the next one.
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // COM has to be running before RemoveRegistration, which creates the filter mapper;
        // TearDown keeps the reverse order for the same reason.
        ASSERT_HR(S_OK, CoInitialize(nullptr));
        RemoveRegistration();
    }
    void TearDown() override
    {
        RemoveRegistration();
        CoUninitialize();
    }

    static void ExpectServerKeys(REFCLSID clsid, const char* name, const std::string& modulePath)
    {
        const std::string key = ClassKey(clsid);
        EXPECT_EQ(ReadString(key, nullptr), std::optional<std::string>(name)) << key;
        EXPECT_EQ(ReadString(key + "\\InprocServer32", nullptr), std::optional<std::string>(modulePath)) << key;
        EXPECT_EQ(ReadString(key + "\\InprocServer32", "ThreadingModel"), std::optional<std::string>("Both")) << key;
    }
    static void ExpectRegistered(const std::string& modulePath)
    {
        ExpectServerKeys(CLSID_ServerTestObject, "Server Test Object", modulePath);
        ExpectServerKeys(CLSID_ServerTestPage, "Server Test Page", modulePath);
        std::vector<FilterRecord> records = LegacyFilterRecords(CLSID_ServerTestObject);
        // Guards the access to records[0]. A fatal failure here leaves only this helper, and the
        // calling test goes on.
        ASSERT_EQ(records.size(), 1u) << "one filter record";
        EXPECT_EQ(records[0].name, SERVER_TEST_OBJECT_NAME);
        EXPECT_TRUE(LegacyFilterRecords(CLSID_ServerTestPage).empty()) << "the page is a COM server only";
    }
    static void ExpectUnregistered()
    {
        EXPECT_FALSE(KeyExists(ClassKey(CLSID_ServerTestObject)));
        EXPECT_FALSE(KeyExists(ClassKey(CLSID_ServerTestPage)));
        EXPECT_TRUE(LegacyFilterRecords(CLSID_ServerTestObject).empty());
    }
};

struct Sequence {
    const char* name;
    std::vector<bool> unregisterSteps;  // each a regsvr32 run: false registers, true unregisters
    bool registeredAfter;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as Sequence;
// the same holds for the MatchCase overload.
void PrintTo(const Sequence& c, std::ostream* os)
{
    *os << c.name;
}

class Regsvr32Test : public RegistrationTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(Regsvr32Test, EverySucceedsAndLeavesTheLastStepsState)
{
    const Sequence& s = GetParam();
    for (bool unregister : s.unregisterSteps) {
        // Each run must exit with 0, even one that unregisters a module never registered.
        // UnregisterTwice, for example, makes three runs and checks the registry only after the
        // third.
        EXPECT_EQ(Regsvr32(Wide(ServerModule::Path()), unregister), 0u) << (unregister ? "/u" : "register");
    }
    if (s.registeredAfter) {
        ExpectRegistered(ServerModule::Path());
    } else {
        ExpectUnregistered();
    }
}

const Sequence kSequences[] = {
    {"Register", {false}, true},
    // The earlier mapper record is replaced, not joined by a second one.
    {"RegisterTwice", {false, false}, true},
    {"UnregisterNeverRegistered", {true}, false},
    {"RegisterThenUnregister", {false, true}, false},
    {"UnregisterTwice", {false, true, true}, false},
};

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sequences, Regsvr32Test, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

struct MatchCase {
    const char* name;
    DWORD minimumMerit;
    const GUID* inputMajor;
    const GUID* outputMajor;
    bool found;
};

void PrintTo(const MatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class FilterMatchTest : public RegistrationTest, public ::testing::WithParamInterface<MatchCase> {};

// The mapper knows the merit and both pins with their directions and types.
TEST_P(FilterMatchTest, MapperMatchesTheRegisteredMeritAndPins)
{
    const MatchCase& c = GetParam();
    // Fatal, because without a registration the cases that expect no match would pass for the
    // wrong reason.
    ASSERT_EQ(Regsvr32(Wide(ServerModule::Path()), false), 0u);

    IFilterMapper2* mapper = nullptr;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     reinterpret_cast<void**>(&mapper)));
    // The mapper takes pairs of major type and subtype, so the count of 1 passed below means one
    // pair, not one GUID. GUID_NULL as subtype matches whatever subtype was registered.
    const GUID input[] = {*c.inputMajor, GUID_NULL};
    const GUID output[] = {*c.outputMajor, GUID_NULL};
    IEnumMoniker* monikers = nullptr;
    // Asks for inexact matching, for filters with both an input and an output pin, and does not
    // require rendering. Other installed filters may be in the answer, so the test looks only for
    // its own class.
    EXPECT_HR(S_OK, mapper->EnumMatchingFilters(&monikers, 0, FALSE, c.minimumMerit, TRUE, 1, input, nullptr,
                                                nullptr, FALSE, TRUE, 1, output, nullptr, nullptr));
    mapper->Release();

    WCHAR ours[40];
    StringFromGUID2(CLSID_ServerTestObject, ours, 40);
    bool found = false;
    for (const FilterRecord& record : Records(monikers)) found |= _wcsicmp(record.clsid.c_str(), ours) == 0;
    EXPECT_EQ(found, c.found);
}

// The first case is the match, and each other case changes one thing in it. Found at
// MERIT_DO_NOT_USE but not at one above it, the filter must be registered with exactly that merit.
const MatchCase kMatchCases[] = {
    {"VideoInVideoOut", MERIT_DO_NOT_USE, &MEDIATYPE_Video, &MEDIATYPE_Video, true},
    {"AboveItsMerit", MERIT_DO_NOT_USE + 1, &MEDIATYPE_Video, &MEDIATYPE_Video, false},
    {"AudioIn", MERIT_DO_NOT_USE, &MEDIATYPE_Audio, &MEDIATYPE_Video, false},
    {"AudioOut", MERIT_DO_NOT_USE, &MEDIATYPE_Video, &MEDIATYPE_Audio, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FilterMatchTest, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A filter mapper step that fails (here: setup data without a class
// identifier) comes after the COM keys when registering, and stops
// unregistration before them.
TEST_F(RegistrationTest, MapperFailureKeepsTheComKeysWrittenBeforeIt)
{
    ServerModule module;
    module.Probe().filterSetup->clsID = nullptr;
    EXPECT_HR(E_POINTER, module.RegisterServer());
    // Both classes keep their keys although registration reported failure; the fixture's TearDown
    // removes them.
    ExpectServerKeys(CLSID_ServerTestObject, "Server Test Object", ServerModule::Path());
    ExpectServerKeys(CLSID_ServerTestPage, "Server Test Page", ServerModule::Path());
    EXPECT_TRUE(LegacyFilterRecords(CLSID_ServerTestObject).empty());
}

TEST_F(RegistrationTest, MapperFailureStopsUnregistrationBeforeTheComKeys)
{
    ServerModule module;
    ASSERT_HR(S_OK, module.RegisterServer());
    // A reference and not a copy, so that clearing the identifier reaches the data the module
    // itself reads.
    AMOVIESETUP_FILTER& setup = *module.Probe().filterSetup;
    const CLSID* clsid = setup.clsID;
    setup.clsID = nullptr;
    EXPECT_HR(E_POINTER, module.UnregisterServer());
    // Checks the mapper record along with the COM keys, so the failed attempt must have left the
    // whole registration as it was.
    ExpectRegistered(ServerModule::Path());

    // Without the identifier back in place, the second attempt would fail in the same way and the
    // keys would stay.
    setup.clsID = clsid;
    EXPECT_HR(S_OK, module.UnregisterServer());
    ExpectUnregistered();
}

// A module in a folder whose name the ANSI code page cannot spell is
// registered under a path that still loads it (its short name): COM creates
// the object from the registry alone.
TEST_F(RegistrationTest, ModuleOutsideTheAnsiCodePageRegistersALoadablePath)
{
    // A Thai, a Chinese, a Cyrillic and a Greek letter; the first one the code page lacks is used.
    // Under code page 1252 that is already the Thai letter, while under 874, which has it, the
    // Chinese one is taken. A code page that spells all four, such as UTF-8, ends the test at the
    // assertion below.
    const std::wstring candidates = L"\u0E01\u4E2D\u0416\u03A9";
    std::wstring folderName;
    for (wchar_t ch : candidates) {
        BOOL usedDefault = FALSE;
        const wchar_t text[] = {ch, L'\0'};
        // No output is wanted, only the flag telling that a character had to be replaced.
        // WC_NO_BEST_FIT_CHARS matters because a look-alike, such as a Latin O for the Greek
        // omega, would otherwise not count as a replacement.
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &usedDefault);
        if (usedDefault) {
            folderName = std::wstring(L"module ") + ch;
            break;
        }
    }
    ASSERT_FALSE(folderName.empty()) << "every candidate is in code page " << GetACP();

    const std::wstring folder = Wide(orvane_test::ScratchDir("server_registration_non_ansi")) + folderName;
    const std::wstring copy = folder + L"\\server_test_module.dll";
    // Fails if the folder already exists, so the scratch directory must not hold one from an
    // earlier run.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(Wide(ServerModule::Path()).c_str(), copy.c_str(), FALSE));

    ASSERT_EQ(Regsvr32(copy, false), 0u);
    const std::string serverKey = ClassKey(CLSID_ServerTestObject) + "\\InprocServer32";
    std::optional<std::string> registered = ReadString(serverKey, nullptr);
    ASSERT_TRUE(registered);
    // A question mark cannot occur in a Windows file name, so one here would mean that a character
    // was lost in the conversion to ANSI.
    EXPECT_EQ(registered->find('?'), std::string::npos) << *registered;

    IUnknown* object = nullptr;
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_ServerTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&object)));
    if (object) object->Release();
    // The object must be released first, or its module stays in use. The delay of 0 asks COM to
    // unload the idle module at once rather than after its default wait.
    CoFreeUnusedLibrariesEx(0, 0);

    EXPECT_EQ(Regsvr32(copy, true), 0u);
    ExpectUnregistered();
}

// The older IFilterMapper, which registration falls back to, enters the
// same filter with its pins and pin types. Windows' IFilterMapper also lists
// such filters in EnumMatchingFilters; Wine's lists only IFilterMapper2's, so
// the test reads the old mapper's registry layout (the same on both).
TEST_F(RegistrationTest, OlderMapperEntersAndRemovesTheFilterWithItsPins)
{
    IFilterMapper* mapper = nullptr;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                     reinterpret_cast<void**>(&mapper)));
    const AMOVIESETUP_MEDIATYPE video = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
    // The four flags are rendered, output, zero instances allowed and many instances allowed. Out
    // sets the second and the fourth, which is why Direction and AllowedMany are expected to be 1
    // for it below.
    const AMOVIESETUP_PIN pins[] = {
        {const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &video},
        {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, TRUE, &CLSID_NULL, nullptr, 1, &video},
    };
    const AMOVIESETUP_FILTER setup = {&CLSID_ServerTestObject, SERVER_TEST_OBJECT_NAME, MERIT_NORMAL, 2, pins};

    const std::string pinsKey = ClassKey(CLSID_ServerTestObject) + "\\Pins\\";
    const std::string types = "\\Types\\" + GuidText(MEDIATYPE_Video) + "\\" + GuidText(MEDIASUBTYPE_RGB24);
    // A missing value, or one that is not a DWORD, leaves ~0u in place, which equals none of the
    // expected numbers.
    auto dword = [](const std::string& subkey, const char* name) {
        DWORD value = ~0u, size = sizeof value;
        RegGetValueA(HKEY_CLASSES_ROOT, subkey.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
        return value;
    };
    // Shared by both registrations, so the second must leave the same entries as the first.
    auto expectEntered = [&] {
        EXPECT_EQ(ReadString(OldFilterKey(CLSID_ServerTestObject), nullptr),
                  std::optional<std::string>("Server Test Object"));
        EXPECT_EQ(dword(ClassKey(CLSID_ServerTestObject), "Merit"), static_cast<DWORD>(MERIT_NORMAL));
        EXPECT_EQ(dword(pinsKey + "In", "Direction"), 0u);
        EXPECT_EQ(dword(pinsKey + "Out", "Direction"), 1u);
        EXPECT_EQ(dword(pinsKey + "Out", "AllowedMany"), 1u);
        EXPECT_TRUE(KeyExists(pinsKey + "In" + types));
        EXPECT_TRUE(KeyExists(pinsKey + "Out" + types));
    };

    EXPECT_HR(S_OK, AMovieSetupRegisterFilter(&setup, mapper, TRUE));
    expectEntered();
    EXPECT_HR(S_OK, AMovieSetupRegisterFilter(&setup, mapper, TRUE)) << "registering again replaces";
    expectEntered();
    // The last argument chooses the direction: TRUE enters the filter, FALSE removes it.
    EXPECT_HR(S_OK, AMovieSetupRegisterFilter(&setup, mapper, FALSE));
    EXPECT_FALSE(KeyExists(OldFilterKey(CLSID_ServerTestObject)));
    EXPECT_FALSE(KeyExists(pinsKey + "In"));
    EXPECT_HR(S_OK, AMovieSetupRegisterFilter(&setup, mapper, FALSE)) << "an unknown filter counts as removed";
    mapper->Release();
}

}  // namespace
