/*
 * The kit's module entry, DllGetClassObject, CClassFactory and
 * DllCanUnloadNow, through the server test module loaded with LoadLibraryA.
 */
#include <windows.h>
#include <ocidl.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "case_name.h"
#include "fake_unknowns.h"
#include "hresult_checks.h"
#include "server_module.h"

namespace {

using orvane_test::OuterUnknown;

// {1D5D9E3A-0B8E-4C6B-9A57-3C2F60B7E001}: served by nobody.
const CLSID kUnknownClass = {0x1d5d9e3a, 0x0b8e, 0x4c6b, {0x9a, 0x57, 0x3c, 0x2f, 0x60, 0xb7, 0xe0, 0x01}};
// A recognisable non-null value to put in out pointers before a call. If the pointer is null
// afterwards, the call itself stored the null; a pointer that started as null would prove nothing.
void* const kGarbage = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));

std::string ClassText(REFCLSID clsid)
{
    // StringFromGUID2 writes 38 characters, braces and hyphens included, plus the terminator. That
    // makes 39, so both buffers of 40 hold it. The text is plain ASCII and keeps its length in the
    // ANSI conversion.
    WCHAR wide[40];
    StringFromGUID2(clsid, wide, 40);
    char text[40];
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

std::string InitLog()
{
    // Starts as an empty string, so an unset variable reads as an empty log. One entry is a sign
    // and a 38-character class identifier, so a "+" and "-" pair takes 78 of the 512 bytes.
    char log[512] = "";
    GetEnvironmentVariableA(SERVER_TEST_INIT_LOG, log, sizeof log);
    return log;
}

TEST(ModuleEntry, AttachRecordsTheModuleThenInitialisesClassesAndDetachUndoes)
{
    // Passing null deletes the variable. The log is compared as a whole below, so entries from an
    // earlier load in the same process would make the comparison fail.
    SetEnvironmentVariableA(SERVER_TEST_INIT_LOG, nullptr);
    HMODULE handle;
    {
        // The inner scope ends the module's life before the last two checks. The log is kept in
        // the process environment, so it can still be read once the module is gone, and only then
        // does it show the detach entry.
        ServerModule module;
        ASSERT_TRUE(module.Handle());
        handle = module.Handle();
        EXPECT_EQ(module.Probe().hInstAtInit, handle) << "g_hInst set before the init routines run";
        EXPECT_EQ(module.Probe().platformAtInit, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
        // Only the object's entry has an init routine; the page's null one is skipped.
        EXPECT_EQ(InitLog(), "+" + ClassText(CLSID_ServerTestObject));
        // DisableThreadLibraryCalls cannot be seen from here: the mingw runtime
        // linked in has static TLS, for which Windows and Wine keep sending
        // thread notifications whatever the module asks.
    }
    // This looks the module up by file name in the whole process, so it holds only if no other
    // reference to the module is left when the scope ends.
    EXPECT_FALSE(GetModuleHandleA("server_test_module.dll")) << "the module was unloaded";
    EXPECT_EQ(InitLog(), "+" + ClassText(CLSID_ServerTestObject) + "-" + ClassText(CLSID_ServerTestObject));
}

struct ClassObjectCase {
    const char* name;
    const CLSID* clsid;
    const IID* riid;
    HRESULT expected;
};

void PrintTo(const ClassObjectCase& c, std::ostream* os)
{
    *os << c.name;
}

class DllGetClassObjectTest : public ::testing::TestWithParam<ClassObjectCase> {};

TEST_P(DllGetClassObjectTest, AnswersAFreshFactoryOnlyForAServedClassAndAFactoryInterface)
{
    const ClassObjectCase& c = GetParam();
    ServerModule module;
    void* pv = kGarbage;
    EXPECT_HR(c.expected, module.GetClassObject(*c.clsid, *c.riid, &pv));
    if (FAILED(c.expected)) {
        EXPECT_EQ(pv, nullptr) << "a failure stores null";
        return;
    }
    ASSERT_NE(pv, nullptr);
    auto* factory = static_cast<IUnknown*>(pv);
    IClassFactory* asFactory = nullptr;
    // A factory handed out as IUnknown must also answer to IClassFactory, so the check runs for
    // either requested interface.
    EXPECT_HR(S_OK, factory->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&asFactory)));
    if (asFactory) asFactory->Release();
    // The count goes from 1 after GetClassObject to 2 after QueryInterface and back to 1 with the
    // release above, so this one must return 0. Any other result means GetClassObject handed out a
    // surplus reference.
    EXPECT_EQ(factory->Release(), 0u) << "the caller holds the only reference";
}

const ClassObjectCase kClassObjectCases[] = {
    {"ObjectFactory", &CLSID_ServerTestObject, &IID_IClassFactory, S_OK},
    {"ObjectUnknown", &CLSID_ServerTestObject, &IID_IUnknown, S_OK},
    {"PageFactory", &CLSID_ServerTestPage, &IID_IClassFactory, S_OK},
    {"ServedClassOtherInterface", &CLSID_ServerTestObject, &IID_IClassFactory2, E_NOINTERFACE},
    // The interface is checked before the class is looked up.
    {"UnknownClassOtherInterface", &kUnknownClass, &IID_IPropertyPage, E_NOINTERFACE},
    {"UnknownClass", &kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
};

INSTANTIATE_TEST_SUITE_P(Cases, DllGetClassObjectTest, ::testing::ValuesIn(kClassObjectCases),
                         orvane_test::CaseName());

struct CreateCase {
    const char* name;
    bool aggregated;
    const IID* riid;
    HRESULT createResult;  // what the creation function stores through phr
    bool createReturnsNull;
    HRESULT expected;
    // Counts objects built, whether or not the caller receives one. A failing case with 1 here
    // means that an object was built and must be destroyed again before CreateInstance returns.
    LONG constructed;
};

void PrintTo(const CreateCase& c, std::ostream* os)
{
    *os << c.name;
}

class CreateInstanceTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateInstanceTest, PassesOnFailuresAndLeavesNoObjectBehind)
{
    const CreateCase& c = GetParam();
    ServerModule module;
    ServerTestProbe& probe = module.Probe();
    // Both settings steer the creation function and have to be in place before CreateInstance runs
    // it. They are independent, so a case can combine a success code with no object, or a failure
    // code with an object.
    probe.createResult = c.createResult;
    probe.createReturnsNull = c.createReturnsNull;

    IClassFactory* factory = nullptr;
    ASSERT_HR(S_OK, module.GetClassObject(CLSID_ServerTestObject, IID_IClassFactory,
                                          reinterpret_cast<void**>(&factory)));
    OuterUnknown outer;
    void* pv = kGarbage;
    EXPECT_HR(c.expected, factory->CreateInstance(c.aggregated ? &outer : nullptr, *c.riid, &pv));
    EXPECT_EQ(probe.objectsConstructed, c.constructed);
    if (SUCCEEDED(c.expected)) {
        ASSERT_NE(pv, nullptr);
        // The caller's reference must still keep the object alive here. The release below is then
        // the last one, also for an aggregated object, because the pointer asked for is the inner
        // object's own IUnknown.
        EXPECT_EQ(probe.objectsDestroyed, 0);
        static_cast<IUnknown*>(pv)->Release();
    } else {
        EXPECT_EQ(pv, nullptr);
    }
    // Holds for failures too. "ObjectLacksInterface" builds one object, which must be gone after
    // E_NOINTERFACE (1 and 1), while "AggregatedForOtherInterface" is refused before anything is
    // built (0 and 0).
    EXPECT_EQ(probe.objectsDestroyed, probe.objectsConstructed) << "no object left alive";
    // The factory has to go first, since a live factory alone makes CanUnloadNow answer S_FALSE.
    factory->Release();
    EXPECT_HR(S_OK, module.CanUnloadNow());
}

// Two rows need care. "CreationGivesNothing" stores S_OK but returns no object, which
// CreateInstance has to turn into E_OUTOFMEMORY. "CreationFailsWithObject" returns an object
// together with E_FAIL, so the object is discarded and the code is passed on unchanged.
const CreateCase kCreateCases[] = {
    {"Plain", false, &IID_IUnknown, S_OK, false, S_OK, 1},
    {"AggregatedForIUnknown", true, &IID_IUnknown, S_OK, false, S_OK, 1},
    {"AggregatedForOtherInterface", true, &IID_IPersist, S_OK, false, E_NOINTERFACE, 0},
    {"ObjectLacksInterface", false, &IID_IPersist, S_OK, false, E_NOINTERFACE, 1},
    {"CreationFailsWithCode", false, &IID_IUnknown, E_ACCESSDENIED, true, E_ACCESSDENIED, 0},
    {"CreationGivesNothing", false, &IID_IUnknown, S_OK, true, E_OUTOFMEMORY, 0},
    {"CreationFailsWithObject", false, &IID_IUnknown, E_FAIL, false, E_FAIL, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, CreateInstanceTest, ::testing::ValuesIn(kCreateCases),
                         orvane_test::CaseName());

TEST(CreateInstance, NullOutPointerIsRefusedBeforeAnythingIsCreated)
{
    ServerModule module;
    IClassFactory* factory = nullptr;
    ASSERT_HR(S_OK, module.GetClassObject(CLSID_ServerTestObject, IID_IClassFactory,
                                          reinterpret_cast<void**>(&factory)));
    EXPECT_HR(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    EXPECT_EQ(module.Probe().objectsConstructed, 0);
    factory->Release();
}

// What keeps the module loaded, taken and then given back.
enum class Holder { Factory, Object, ServerLock, ServerLockAfterUnbalancedUnlocks };

// Indexed by the enum's numeric value, so the names must keep the order and number of the Holder
// enumerators.
const char* const kHolderNames[] = {"Factory", "Object", "ServerLock", "ServerLockAfterUnbalancedUnlocks"};

void PrintTo(Holder holder, std::ostream* os)
{
    *os << kHolderNames[static_cast<int>(holder)];
}

// The result becomes part of the test's name, for which GoogleTest takes only letters, digits and
// underscores, and each name must be unique in the suite.
std::string HolderName(const ::testing::TestParamInfo<Holder>& info)
{
    return kHolderNames[static_cast<int>(info.param)];
}

class CanUnloadNowTest : public ::testing::TestWithParam<Holder> {};

// The caller owns the returned reference. An ASSERT macro cannot be used in a function that
// returns a value, so a failure is only recorded here and the caller has to check for null.
IClassFactory* PageFactory(const ServerModule& module)
{
    IClassFactory* factory = nullptr;
    EXPECT_HR(S_OK, module.GetClassObject(CLSID_ServerTestPage, IID_IClassFactory,
                                          reinterpret_cast<void**>(&factory)));
    return factory;
}

TEST_P(CanUnloadNowTest, IsFalseWhileAnythingHoldsTheModule)
{
    ServerModule module;
    ASSERT_HR(S_OK, module.CanUnloadNow());
    IClassFactory* factory = PageFactory(module);
    ASSERT_TRUE(factory);
    IUnknown* object = nullptr;
    bool locked = false;
    switch (GetParam()) {
    case Holder::Factory:
        break;
    case Holder::Object:
        ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
        break;
    case Holder::ServerLockAfterUnbalancedUnlocks:
        // Unlocks nobody took must not be banked against a later lock.
        EXPECT_HR(S_OK, factory->LockServer(FALSE));
        EXPECT_HR(S_OK, factory->LockServer(FALSE));
        [[fallthrough]];
    case Holder::ServerLock:
        // Counted plainly, two unlocks and this lock would give -2 + 1 = -1. The S_FALSE expected
        // below requires the single lock to count in full.
        EXPECT_HR(S_OK, factory->LockServer(TRUE));
        locked = true;
        break;
    }
    // In the Factory case both conditions are false, so the factory stays alive as the holder
    // under test.
    if (object || locked) {  // the holder alone keeps the module
        factory->Release();
        factory = nullptr;
    }
    EXPECT_HR(S_FALSE, module.CanUnloadNow());

    if (object) object->Release();
    if (locked) {
        // The lock belongs to the module, not to the factory that took it, so a new factory can
        // give it back. That factory holds the module as well and is released before the final
        // check.
        factory = PageFactory(module);
        EXPECT_HR(S_OK, factory->LockServer(FALSE));
    }
    if (factory) factory->Release();
    EXPECT_HR(S_OK, module.CanUnloadNow());
}

INSTANTIATE_TEST_SUITE_P(Holders, CanUnloadNowTest,
                         ::testing::Values(Holder::Factory, Holder::Object, Holder::ServerLock,
                                           Holder::ServerLockAfterUnbalancedUnlocks),
                         HolderName);

}  // namespace
