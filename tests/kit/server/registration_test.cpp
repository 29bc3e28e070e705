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

#include "case_name.h"
#include "filter_list.h"
#include "hresult_checks.h"
#include "kit/setup_data.h"
#include "registry_keys.h"
#include "regsvr32.h"
#include "server_module.h"
#include "test_paths.h"
#include "wide_text.h"

namespace {

using orvane_test::ClassKey;
using orvane_test::FilterRecord;
using orvane_test::GuidText;
using orvane_test::KeyExists;
using orvane_test::LegacyFilterRecords;
using orvane_test::ReadString;
using orvane_test::Records;
using orvane_test::RemoveLegacyFilter;
using orvane_test::Regsvr32;
using orvane_test::Regsvr32Action;
using orvane_test::Wide;

// Where the older filter mapper lists a filter.
std::string OldFilterKey(REFCLSID clsid)
{
    // The path is relative to HKEY_CLASSES_ROOT and separate from the class's own key, so each has
    // to be removed and checked on its own.
    return "Filter\\" + GuidText(clsid);
}

// Removes both classes by hand, without the code under test.
void RemoveRegistration()
{
    // Results are ignored because missing keys are the normal state before a test. The entries
    // that the filter mapper keeps are not under the class key, so they need the separate calls at
    // the end.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ClassKey(CLSID_ServerTestObject).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ClassKey(CLSID_ServerTestPage).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, OldFilterKey(CLSID_ServerTestObject).c_str());
    RemoveLegacyFilter(CLSID_ServerTestObject);
}

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CoInitialize answers S_OK only for the first initialisation on a thread and S_FALSE
        // after that, so this also checks that the previous test balanced its own call.
        ASSERT_HR(S_OK, CoInitialize(nullptr));
        // Cleaning up before the test as well removes what an aborted earlier run may have left in
        // the registry.
        RemoveRegistration();
    }
    void TearDown() override
    {
        // Runs while COM is still initialised, as the same call in SetUp does.
        RemoveRegistration();
        CoUninitialize();
    }

    static void ExpectServerKeys(REFCLSID clsid, const char* name, const std::string& modulePath)
    {
        const std::string key = ClassKey(clsid);
        // A null value name reads the key's default value. The comparison is between optionals, so
        // a missing value differs from an empty one and is reported as a failure.
        EXPECT_EQ(ReadString(key, nullptr), std::optional<std::string>(name)) << key;
        EXPECT_EQ(ReadString(key + "\\InprocServer32", nullptr), std::optional<std::string>(modulePath)) << key;
        EXPECT_EQ(ReadString(key + "\\InprocServer32", "ThreadingModel"), std::optional<std::string>("Both")) << key;
    }
    static void ExpectRegistered(const std::string& modulePath)
    {
        ExpectServerKeys(CLSID_ServerTestObject, "Server Test Object", modulePath);
        ExpectServerKeys(CLSID_ServerTestPage, "Server Test Page", modulePath);
        std::vector<FilterRecord> records = LegacyFilterRecords(CLSID_ServerTestObject);
        // Has to be fatal, because the next line reads the first record. It leaves only this
        // helper, and the calling test goes on.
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
    std::vector<Regsvr32Action> steps;  // each a regsvr32 run
    bool registeredAfter;
};

void PrintTo(const Sequence& c, std::ostream* os)
{
    *os << c.name;
}

class Regsvr32Test : public RegistrationTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(Regsvr32Test, EverySucceedsAndLeavesTheLastStepsState)
{
    const Sequence& s = GetParam();
    // The steps share nothing but the registry, since each one is a new regsvr32 process that
    // loads the module afresh. Every step must exit with 0, not only the last.
    for (Regsvr32Action step : s.steps) {
        EXPECT_EQ(Regsvr32(Wide(ServerModule::Path()), step), 0u)
            << (step == Regsvr32Action::Unregister ? "/u" : "register");
    }
    if (s.registeredAfter) {
        ExpectRegistered(ServerModule::Path());
    } else {
        ExpectUnregistered();
    }
}

constexpr Regsvr32Action kRegister = Regsvr32Action::Register;
constexpr Regsvr32Action kUnregister = Regsvr32Action::Unregister;

// The two rows that unregister without a registration in place require unregistering to succeed
// when there is nothing to remove.
const Sequence kSequences[] = {
    {"Register", {kRegister}, true},
    // The earlier mapper record is replaced, not joined by a second one.
    {"RegisterTwice", {kRegister, kRegister}, true},
    {"UnregisterNeverRegistered", {kUnregister}, false},
    {"RegisterThenUnregister", {kRegister, kUnregister}, false},
    {"UnregisterTwice", {kRegister, kUnregister, kUnregister}, false},
};

INSTANTIATE_TEST_SUITE_P(Sequences, Regsvr32Test, ::testing::ValuesIn(kSequences),
                         orvane_test::CaseName());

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
    // Every case registers anew, because the fixture removes the registration before and after
    // each test.
    ASSERT_EQ(Regsvr32(Wide(ServerModule::Path()), Regsvr32Action::Register), 0u);

    IFilterMapper2* mapper = nullptr;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     reinterpret_cast<void**>(&mapper)));
    // The mapper takes media types as pairs of major type and subtype, so the count of 1 passed
    // below stands for two GUIDs. GUID_NULL as subtype matches any subtype.
    const GUID input[] = {*c.inputMajor, GUID_NULL};
    const GUID output[] = {*c.outputMajor, GUID_NULL};
    IEnumMoniker* monikers = nullptr;
    // The two TRUE arguments in front of the counts demand an input pin and an output pin, so a
    // filter is listed only if both of its pins match. The null arguments leave medium and pin
    // category open.
    EXPECT_HR(S_OK, mapper->EnumMatchingFilters(&monikers, 0, FALSE, c.minimumMerit, TRUE, 1, input, nullptr,
                                                nullptr, FALSE, TRUE, 1, output, nullptr, nullptr));
    mapper->Release();

    WCHAR ours[40];
    StringFromGUID2(CLSID_ServerTestObject, ours, 40);
    bool found = false;
    // Compared without regard to case, since the identifier is hexadecimal text whose letters may
    // be written either way. Other filters on the system may match the same query, so the whole
    // list is searched.
    for (const FilterRecord& record : Records(monikers)) found |= _wcsicmp(record.clsid.c_str(), ours) == 0;
    EXPECT_EQ(found, c.found);
}

// The first two rows pin down the merit: the filter is found with a minimum of MERIT_DO_NOT_USE
// and missing one above it, so its merit is exactly that value. The audio rows change one side at
// a time, which shows that each pin is matched in its own direction.
const MatchCase kMatchCases[] = {
    {"VideoInVideoOut", MERIT_DO_NOT_USE, &MEDIATYPE_Video, &MEDIATYPE_Video, true},
    {"AboveItsMerit", MERIT_DO_NOT_USE + 1, &MEDIATYPE_Video, &MEDIATYPE_Video, false},
    {"AudioIn", MERIT_DO_NOT_USE, &MEDIATYPE_Audio, &MEDIATYPE_Video, false},
    {"AudioOut", MERIT_DO_NOT_USE, &MEDIATYPE_Video, &MEDIATYPE_Audio, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FilterMatchTest, ::testing::ValuesIn(kMatchCases),
                         orvane_test::CaseName());

// A filter mapper step that fails (here: setup data without a class
// identifier) comes after the COM keys when registering, and stops
// unregistration before them.
TEST_F(RegistrationTest, MapperFailureKeepsTheComKeysWrittenBeforeIt)
{
    ServerModule module;
    // This changes the setup data in the copy of the module loaded here. The registration must
    // therefore run in this process, because regsvr32 would load its own copy with the data
    // intact.
    module.Probe().filterSetup->clsID = nullptr;
    EXPECT_HR(E_POINTER, module.RegisterServer());
    ExpectServerKeys(CLSID_ServerTestObject, "Server Test Object", ServerModule::Path());
    ExpectServerKeys(CLSID_ServerTestPage, "Server Test Page", ServerModule::Path());
    EXPECT_TRUE(LegacyFilterRecords(CLSID_ServerTestObject).empty());
}

TEST_F(RegistrationTest, MapperFailureStopsUnregistrationBeforeTheComKeys)
{
    ServerModule module;
    ASSERT_HR(S_OK, module.RegisterServer());
    AMOVIESETUP_FILTER& setup = *module.Probe().filterSetup;
    // Saved because this test needs a successful unregistration after the failed one.
    const CLSID* clsid = setup.clsID;
    setup.clsID = nullptr;
    EXPECT_HR(E_POINTER, module.UnregisterServer());
    // Nothing may be half removed: the keys of both classes and the filter record must all still
    // be there after the failure.
    ExpectRegistered(ServerModule::Path());

    setup.clsID = clsid;
    EXPECT_HR(S_OK, module.UnregisterServer());
    ExpectUnregistered();
}

// A module in a folder whose name the ANSI code page cannot spell is
// registered under a path that still loads it (its short name): COM creates
// the object from the registry alone.
TEST_F(RegistrationTest, ModuleOutsideTheAnsiCodePageRegistersALoadablePath)
{
    // The characters come from four scripts, Thai, Chinese, Cyrillic and Greek, because some code
    // pages cover several of these at once. The loop takes the first one that the current code
    // page lacks.
    const std::wstring candidates = L"\u0E01\u4E2D\u0416\u03A9";
    std::wstring folderName;
    for (wchar_t ch : candidates) {
        BOOL usedDefault = FALSE;
        const wchar_t text[] = {ch, L'\0'};
        // Without WC_NO_BEST_FIT_CHARS a character could be swapped for a similar one, such as a
        // Greek omega for a Latin O, without being reported as missing. No output buffer is
        // passed, since only the flag is wanted.
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &usedDefault);
        if (usedDefault) {
            folderName = std::wstring(L"module ") + ch;
            break;
        }
    }
    ASSERT_FALSE(folderName.empty()) << "every candidate is in code page " << GetACP();

    const std::wstring folder = Wide(orvane_test::ScratchDir("server_registration_non_ansi")) + folderName;
    const std::wstring copy = folder + L"\\server_test_module.dll";
    // CreateDirectoryW fails if the folder already exists, so the scratch directory must not still
    // hold one from an earlier run.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(Wide(ServerModule::Path()).c_str(), copy.c_str(), FALSE));

    ASSERT_EQ(Regsvr32(copy, Regsvr32Action::Register), 0u);
    const std::string serverKey = ClassKey(CLSID_ServerTestObject) + "\\InprocServer32";
    std::optional<std::string> registered = ReadString(serverKey, nullptr);
    ASSERT_TRUE(registered);
    // A question mark is what the ANSI conversion usually puts in place of a character it cannot
    // express. It is not allowed in file names, so a path containing one could not be loaded.
    EXPECT_EQ(registered->find('?'), std::string::npos) << *registered;

    IUnknown* object = nullptr;
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_ServerTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&object)));
    if (object) object->Release();
    // With a delay of 0, COM unloads unused modules at once instead of keeping them for a while.
    // The object has to be released first, or the module would refuse to be unloaded.
    CoFreeUnusedLibrariesEx(0, 0);

    EXPECT_EQ(Regsvr32(copy, Regsvr32Action::Unregister), 0u);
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
    // After the name, the four flags are rendered, output, zero and many. "Out" sets output and
    // many, which must appear in the registry as Direction 1 and AllowedMany 1, while "In" gives
    // Direction 0. The casts are there because the structure declares its names as non-const.
    const AMOVIESETUP_PIN pins[] = {
        {const_cast<LPWSTR>(L"In"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &video},
        {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, TRUE, &CLSID_NULL, nullptr, 1, &video},
    };
    const AMOVIESETUP_FILTER setup = {&CLSID_ServerTestObject, SERVER_TEST_OBJECT_NAME, MERIT_NORMAL, 2, pins};

    const std::string pinsKey = ClassKey(CLSID_ServerTestObject) + "\\Pins\\";
    const std::string types = "\\Types\\" + GuidText(MEDIATYPE_Video) + "\\" + GuidText(MEDIASUBTYPE_RGB24);
    auto dword = [](const std::string& subkey, const char* name) {
        // Starts with all bits set, so a missing value cannot pass for an expected one. This
        // matters most for the input pin, whose expected Direction is 0.
        DWORD value = ~0u, size = sizeof value;
        RegGetValueA(HKEY_CLASSES_ROOT, subkey.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size);
        return value;
    };
    // Used after the first and the second registration, so registering again must leave the same
    // entries.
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

    // The last argument selects the action: TRUE registers the filter and FALSE removes it.
    EXPECT_HR(S_OK, AMovieSetupRegisterFilter(&setup, mapper, TRUE));
    expectEntered();
    EXPECT_HR(S_OK, AMovieSetupRegisterFilter(&setup, mapper, TRUE)) << "registering again replaces";
    expectEntered();
    EXPECT_HR(S_OK, AMovieSetupRegisterFilter(&setup, mapper, FALSE));
    EXPECT_FALSE(KeyExists(OldFilterKey(CLSID_ServerTestObject)));
    // The pins are stored under the class key and not under the filter's own entry, so their
    // removal is checked separately.
    EXPECT_FALSE(KeyExists(pinsKey + "In"));
    EXPECT_HR(S_OK, AMovieSetupRegisterFilter(&setup, mapper, FALSE)) << "an unknown filter counts as removed";
    mapper->Release();
}

}  // namespace
