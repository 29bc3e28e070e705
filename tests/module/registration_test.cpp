/*
 * Orvane.ax registering itself through the real platform, as an installer
 * runs it: regsvr32 (and the exports called directly) on a copy of the module
 * in a folder of its own, then the registry read back in the view of the
 * module's bitness, and the system's filter list read as host applications
 * read it (ICreateDevEnum, the filter mapper's own FilterData parser).
 * SERIAL: the registry is the Wine prefix's global state.
 */
#include <windows.h>
#include <dshow.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "com_init.h"
#include "filter_list.h"
#include "hresult_checks.h"
#include "orvane.h"
#include "orvane_module.h"
#include "registry_keys.h"
#include "regsvr32.h"
#include "test_paths.h"
#include "wide_text.h"

namespace {

using namespace orvane_test;

// Where a host of the module's bitness looks, and the other view.
const REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
const REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

struct ServerClass {
    const CLSID* clsid;
    const char* name;
};

const ServerClass kClasses[] = {
    {&CLSID_PluginHostFilter, "Orvane Filter"},
    {&CLSID_PluginPathPage, "Orvane Filter Properties"},
};

// Removes what registration writes, without the code under test.
void RemoveRegistration()
{
    for (const ServerClass& c : kClasses) DeleteKeyTree(ClassKey(*c.clsid), kOwnView);
    RemoveLegacyFilter(CLSID_PluginHostFilter);
}

// How one step of a sequence registers or unregisters the module.
enum class Step { Regsvr32Register, Regsvr32Unregister, ExportRegister, ExportUnregister };

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HR(S_OK, com.Result());
        modulePath = ScratchDir("module_registration") + "Orvane.ax";
        ASSERT_TRUE(CopyFileA(OrvaneModulePath().c_str(), modulePath.c_str(), FALSE));
        RemoveRegistration();
    }
    void TearDown() override { RemoveRegistration(); }

    // 0 for success: regsvr32's exit code, or the export's HRESULT.
    DWORD Run(Step step) const
    {
        switch (step) {
        case Step::Regsvr32Register:
            return Regsvr32(Wide(modulePath), Regsvr32Action::Register);
        case Step::Regsvr32Unregister:
            return Regsvr32(Wide(modulePath), Regsvr32Action::Unregister);
        case Step::ExportRegister:
            return static_cast<DWORD>(ComServerModule(modulePath).RegisterServer());
        case Step::ExportUnregister:
            return static_cast<DWORD>(ComServerModule(modulePath).UnregisterServer());
        }
        return ~0u;
    }

    void ExpectServerKeys() const
    {
        for (const ServerClass& c : kClasses) {
            const std::string key = ClassKey(*c.clsid), server = key + "\\InprocServer32";
            EXPECT_EQ(ValueNames(key, kOwnView), std::vector<std::string>{""}) << key;
            EXPECT_EQ(ReadString(key, nullptr, kOwnView), std::optional<std::string>(c.name)) << key;
            EXPECT_EQ(SubkeyNames(key, kOwnView), std::vector<std::string>{"InprocServer32"}) << key;
            EXPECT_EQ(ValueNames(server, kOwnView), (std::vector<std::string>{"", "ThreadingModel"})) << key;
            EXPECT_EQ(ReadString(server, nullptr, kOwnView), std::optional<std::string>(modulePath)) << key;
            EXPECT_EQ(ReadString(server, "ThreadingModel", kOwnView), std::optional<std::string>("Both")) << key;
            EXPECT_FALSE(KeyExists(key, kOtherView)) << key << " belongs to hosts of the module's bitness only";
        }
    }

    // One record in the legacy filter category, with the module's merit and pins.
    static void ExpectFilterRecord()
    {
        std::vector<FilterRecord> records = LegacyFilterRecords(CLSID_PluginHostFilter);
        ASSERT_EQ(records.size(), 1u) << "one filter record";
        EXPECT_EQ(Narrow(records[0].name), "Orvane Filter");
        RegisteredFilter filter;
        ASSERT_TRUE(ParseFilterData(records[0].filterData, &filter));
        EXPECT_EQ(filter.merit, static_cast<DWORD>(MERIT_DO_NOT_USE)) << "never inserted by automatic graph building";
        ASSERT_EQ(filter.pins.size(), 2u);
        const DWORD expectedFlags[] = {0, REG_PINFLAG_B_OUTPUT};  // input, then output; neither zero, many nor rendered
        for (size_t i = 0; i < 2; ++i) {
            const RegisteredPin& pin = filter.pins[i];
            EXPECT_EQ(pin.flags, expectedFlags[i]) << "pin " << i;
            ASSERT_EQ(pin.types.size(), 1u) << "pin " << i;
            EXPECT_TRUE(IsEqualGUID(pin.types[0].major, MEDIATYPE_Video))
                << "pin " << i << ": " << GuidText(pin.types[0].major);
            EXPECT_TRUE(IsEqualGUID(pin.types[0].minor, GUID_NULL)) << "pin " << i << ": any subtype";
            EXPECT_EQ(pin.mediums, 0u) << "pin " << i;
            EXPECT_TRUE(IsEqualGUID(pin.category, GUID_NULL)) << "pin " << i;
        }
    }

    ComInit com{COINIT_APARTMENTTHREADED};
    std::string modulePath;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;  // each must answer 0
    bool registeredAfter;
};

void PrintTo(const Sequence& s, std::ostream* os)
{
    *os << s.name;
}

class RegistrationSequenceTest : public RegistrationTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(RegistrationSequenceTest, EveryStepSucceedsAndTheLastOneDecidesWhatIsRegistered)
{
    const Sequence& s = GetParam();
    for (size_t i = 0; i < s.steps.size(); ++i) EXPECT_EQ(Run(s.steps[i]), 0u) << "step " << i;
    if (s.registeredAfter) {
        ExpectServerKeys();
        ExpectFilterRecord();
        EXPECT_TRUE(LegacyFilterRecords(CLSID_PluginPathPage).empty()) << "the page is a COM server only";
    } else {
        for (const ServerClass& c : kClasses) {
            EXPECT_FALSE(KeyExists(ClassKey(*c.clsid), kOwnView)) << c.name;
            EXPECT_FALSE(KeyExists(ClassKey(*c.clsid), kOtherView)) << c.name;
        }
        EXPECT_TRUE(LegacyFilterRecords(CLSID_PluginHostFilter).empty());
    }
}

const Sequence kSequences[] = {
    {"Register", {Step::Regsvr32Register}, true},
    // The filter's earlier record is replaced, not joined by a second one.
    {"RegisterTwice", {Step::Regsvr32Register, Step::Regsvr32Register}, true},
    {"RegisterThenUnregister", {Step::Regsvr32Register, Step::Regsvr32Unregister}, false},
    // The mapper's "not found" and missing keys are no failure.
    {"UnregisterNeverRegistered", {Step::Regsvr32Unregister}, false},
    {"UnregisterNeverRegisteredThroughTheExport", {Step::ExportUnregister}, false},
    {"RegisterThroughTheExportsTwice", {Step::ExportRegister, Step::ExportRegister}, true},
};

INSTANTIATE_TEST_SUITE_P(Sequences, RegistrationSequenceTest, ::testing::ValuesIn(kSequences),
                         orvane_test::CaseName());

}  // namespace
