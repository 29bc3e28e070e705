/*
 * Orvane.ax's class objects, loaded with LoadLibraryA and reached through
 * its own DllGetClassObject and DllCanUnloadNow: which classes and interfaces
 * it hands factories out for, that each factory builds its own class, how it
 * answers aggregation, and what keeps the module from unloading.
 * SERIAL: every filter object writes the user's profile when it goes.
 */
#include <windows.h>
#include <ocidl.h>
#include <strmif.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "case_name.h"
#include "com_ptr.h"
#include "fake_unknowns.h"
#include "hresult_checks.h"
#include "orvane.h"
#include "orvane_module.h"

namespace {

using orvane_test::ComPtr;
using orvane_test::OrvaneModule;
using orvane_test::OuterUnknown;
using orvane_test::SavedPluginPathSetting;

// {6F1A0C22-3E4B-4F61-9D0B-0D4C5E7A8B91}: served by nobody.
const CLSID kUnknownClass = {0x6f1a0c22, 0x3e4b, 0x4f61, {0x9d, 0x0b, 0x0d, 0x4c, 0x5e, 0x7a, 0x8b, 0x91}};
void* const kGarbage = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));

class ModuleFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module.Handle()); }

    ComPtr<IClassFactory> Factory(REFCLSID clsid)
    {
        ComPtr<IClassFactory> factory;
        EXPECT_HR(S_OK, module.GetClassObject(clsid, IID_IClassFactory, factory.PutVoid()));
        return factory;
    }

    SavedPluginPathSetting setting;
    OrvaneModule module;
};

struct ClassObjectCase {
    const char* name;
    const CLSID* clsid;
    const IID* riid;
    HRESULT expected;
    const IID* built;  // an interface only the class's own objects answer
};

void PrintTo(const ClassObjectCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClassObjectTest : public ModuleFactoryTest, public ::testing::WithParamInterface<ClassObjectCase> {};

TEST_P(ClassObjectTest, GivesAFactoryOfThatClassForAFactoryInterfaceOnly)
{
    const ClassObjectCase& c = GetParam();
    void* pv = kGarbage;
    EXPECT_HR(c.expected, module.GetClassObject(*c.clsid, *c.riid, &pv));
    if (FAILED(c.expected)) {
        EXPECT_EQ(pv, nullptr) << "a failure stores null";
        return;
    }
    ASSERT_NE(pv, nullptr);
    ComPtr<IUnknown> answered = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(pv));
    ComPtr<IClassFactory> factory;
    ASSERT_HR(S_OK, answered.As(IID_IClassFactory, &factory));
    ComPtr<IUnknown> object;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()));
    ComPtr<IUnknown> own;
    EXPECT_HR(S_OK, object.As(*c.built, &own)) << "the factory builds the class asked for";
}

const ClassObjectCase kClassObjectCases[] = {
    {"FilterFactory", &CLSID_PluginHostFilter, &IID_IClassFactory, S_OK, &IID_IPluginPath},
    {"FilterUnknown", &CLSID_PluginHostFilter, &IID_IUnknown, S_OK, &IID_IPluginPath},
    {"PageFactory", &CLSID_PluginPathPage, &IID_IClassFactory, S_OK, &IID_IPropertyPage},
    {"PageUnknown", &CLSID_PluginPathPage, &IID_IUnknown, S_OK, &IID_IPropertyPage},
    // The object's own interfaces are no factory's.
    {"FilterOwnInterface", &CLSID_PluginHostFilter, &IID_IPluginPath, E_NOINTERFACE, nullptr},
    {"PageOwnInterface", &CLSID_PluginPathPage, &IID_IPropertyPage, E_NOINTERFACE, nullptr},
    {"UnknownClass", &kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClassObjectTest, ::testing::ValuesIn(kClassObjectCases),
                         orvane_test::CaseName());

struct AggregationCase {
    const char* name;
    const CLSID* clsid;
    const IID* riid;
    HRESULT expected;
};

void PrintTo(const AggregationCase& c, std::ostream* os)
{
    *os << c.name;
}

class AggregationTest : public ModuleFactoryTest, public ::testing::WithParamInterface<AggregationCase> {};

TEST_P(AggregationTest, AcceptsAnOuterObjectOnlyForIUnknownAndLeavesNothingBehind)
{
    const AggregationCase& c = GetParam();
    ComPtr<IClassFactory> factory = Factory(*c.clsid);
    ASSERT_TRUE(factory);
    OuterUnknown outer;
    void* pv = kGarbage;
    EXPECT_HR(c.expected, factory->CreateInstance(&outer, *c.riid, &pv));
    factory.Reset();
    if (SUCCEEDED(c.expected)) {
        ASSERT_NE(pv, nullptr);
        EXPECT_HR(S_FALSE, module.CanUnloadNow()) << "the inner object lives";
        static_cast<IUnknown*>(pv)->Release();
    } else {
        EXPECT_EQ(pv, nullptr);
    }
    EXPECT_HR(S_OK, module.CanUnloadNow()) << "no object left alive";
}

const AggregationCase kAggregationCases[] = {
    {"FilterForIUnknown", &CLSID_PluginHostFilter, &IID_IUnknown, S_OK},
    {"FilterForIBaseFilter", &CLSID_PluginHostFilter, &IID_IBaseFilter, E_NOINTERFACE},
    {"FilterForIPluginPath", &CLSID_PluginHostFilter, &IID_IPluginPath, E_NOINTERFACE},
    {"PageForIPropertyPage", &CLSID_PluginPathPage, &IID_IPropertyPage, E_NOINTERFACE},
};

INSTANTIATE_TEST_SUITE_P(Cases, AggregationTest, ::testing::ValuesIn(kAggregationCases),
                         orvane_test::CaseName());

// What keeps the module loaded, taken and then given back.
enum class Holder { Factory, FilterWithItsPins, Page, ServerLock };

const char* const kHolderNames[] = {"Factory", "FilterWithItsPins", "Page", "ServerLock"};

void PrintTo(Holder holder, std::ostream* os)
{
    *os << kHolderNames[static_cast<int>(holder)];
}

class CanUnloadNowTest : public ModuleFactoryTest, public ::testing::WithParamInterface<Holder> {};

TEST_P(CanUnloadNowTest, IsFalseWhileAnythingOfTheModuleIsHeld)
{
    ASSERT_HR(S_OK, module.CanUnloadNow());
    const Holder holder = GetParam();
    ComPtr<IClassFactory> factory = Factory(holder == Holder::Page ? CLSID_PluginPathPage : CLSID_PluginHostFilter);
    ASSERT_TRUE(factory);
    ComPtr<IUnknown> object;
    std::vector<ComPtr<IPin>> pins;
    switch (holder) {
    case Holder::Factory:
        break;
    case Holder::FilterWithItsPins: {
        ComPtr<IBaseFilter> filter;
        ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()));
        ComPtr<IEnumPins> enumerator;
        ASSERT_HR(S_OK, filter->EnumPins(enumerator.Put()));
        for (ComPtr<IPin> pin; enumerator->Next(1, pin.Put(), nullptr) == S_OK;) pins.push_back(pin);
        EXPECT_EQ(pins.size(), 2u);
        object = ComPtr<IUnknown>(filter.Get());
        break;
    }
    case Holder::Page:
        ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()));
        break;
    case Holder::ServerLock:
        ASSERT_HR(S_OK, factory->LockServer(TRUE));
        break;
    }
    if (holder != Holder::Factory) factory.Reset();  // the holder alone keeps the module
    EXPECT_HR(S_FALSE, module.CanUnloadNow());

    if (holder == Holder::ServerLock) {
        factory = Factory(CLSID_PluginHostFilter);
        EXPECT_HR(S_OK, factory->LockServer(FALSE));
    }
    // A pin holds its filter: the module stays until the last of them goes.
    object.Reset();
    if (holder == Holder::FilterWithItsPins) {
        EXPECT_HR(S_FALSE, module.CanUnloadNow());
        pins.clear();
    }
    factory.Reset();
    EXPECT_HR(S_OK, module.CanUnloadNow());
}

INSTANTIATE_TEST_SUITE_P(Holders, CanUnloadNowTest,
                         ::testing::Values(Holder::Factory, Holder::FilterWithItsPins, Holder::Page,
                                           Holder::ServerLock),
                         [](const auto& info) { return std::string(kHolderNames[static_cast<int>(info.param)]); });

// COM frees an idle module (CoFreeUnusedLibraries) and loads it again when a
// host next creates a filter, for as long as the host runs: every load must
// give back what it took. More loads than a Windows process has thread-local
// slots (1088), so a slot kept by each load would show.
TEST(ModuleReload, ServesAgainAfterManyUnloads)
{
    constexpr int kLoads = 1200;
    const std::string path = orvane_test::OrvaneModulePath();
    for (int i = 0; i < kLoads; ++i) {
        HMODULE loaded = LoadLibraryA(path.c_str());
        ASSERT_NE(nullptr, loaded) << "load " << i << " failed with error " << GetLastError();
        FreeLibrary(loaded);
    }
    OrvaneModule module;
    ComPtr<IClassFactory> factory;
    EXPECT_HR(S_OK, module.GetClassObject(CLSID_PluginHostFilter, IID_IClassFactory, factory.PutVoid()));
}

}  // namespace
