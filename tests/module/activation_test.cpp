/*
 * Orvane.ax as a host application meets it once installed: registered with
 * regsvr32 from a folder of its own, its classes created by COM from the
 * registry alone (CoCreateInstance), the page found through the filter's
 * page list as a property frame finds it, and the filter playing a clip in a
 * graph of the platform's own filters with a plug-in set through IPluginPath.
 * SERIAL: registers the module, and every filter writes the user's profile.
 */
#include <windows.h>
#include <dshow.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com_init.h"
#include "com_ptr.h"
#include "hresult_checks.h"
#include "inverted_clip.h"
#include "orvane.h"
#include "orvane_module.h"
#include "regsvr32.h"
#include "test_paths.h"
#include "wide_text.h"

namespace {

using namespace orvane_test;

// The module whose code an interface pointer's methods are in.
HMODULE ModuleOf(IUnknown* object)
{
    HMODULE module = nullptr;
    const void* methods = *reinterpret_cast<void* const*>(object);
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(methods), &module);
    return module;
}

class ActivationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HR(S_OK, com.Result());
        folder = ScratchDir("module_activation");
        modulePath = folder + "Orvane.ax";
        ASSERT_TRUE(CopyFileA(OrvaneModulePath().c_str(), modulePath.c_str(), FALSE));
        ASSERT_EQ(Regsvr32(Wide(modulePath), Regsvr32Action::Register), 0u);
    }
    void TearDown() override
    {
        CoFreeUnusedLibrariesEx(0, 0);
        EXPECT_EQ(Regsvr32(Wide(modulePath), Regsvr32Action::Unregister), 0u);
    }

    ComPtr<IBaseFilter> CreateFilter()
    {
        ComPtr<IBaseFilter> filter;
        EXPECT_HR(S_OK, CoCreateInstance(CLSID_PluginHostFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         filter.PutVoid()));
        return filter;
    }

    // Declared first: the profile is put back after every filter has gone.
    SavedPluginPathSetting setting;
    ComInit com{COINIT_APARTMENTTHREADED};
    std::string folder;
    std::string modulePath;
};

TEST_F(ActivationTest, ComCreatesTheFilterAndThePageItNamesFromTheRegisteredFile)
{
    ComPtr<IBaseFilter> filter = CreateFilter();
    ASSERT_TRUE(filter);
    const HMODULE registered = GetModuleHandleA(modulePath.c_str());
    ASSERT_TRUE(registered) << "COM loaded the file the registry names";
    EXPECT_EQ(ModuleOf(filter.Get()), registered);
    CLSID clsid = GUID_NULL;
    EXPECT_HR(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_PluginHostFilter));

    // What a property frame does with the filter.
    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_HR(S_OK, filter.As(IID_ISpecifyPropertyPages, &specify));
    CAUUID pages = {};
    ASSERT_HR(S_OK, specify->GetPages(&pages));
    std::vector<GUID> named(pages.pElems, pages.pElems + pages.cElems);
    CoTaskMemFree(pages.pElems);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_TRUE(IsEqualCLSID(named[0], CLSID_PluginPathPage)) << GuidText(named[0]);
    ComPtr<IPropertyPage> page;
    ASSERT_HR(S_OK, CoCreateInstance(named[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.PutVoid()));
    EXPECT_EQ(ModuleOf(page.Get()), registered);

    page.Reset();
    specify.Reset();
    filter.Reset();
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_FALSE(GetModuleHandleA(modulePath.c_str())) << "COM frees the module once nothing of it is held";
}

TEST_F(ActivationTest, AHostGraphRunsEveryFrameThroughThePluginSetAfterConnecting)
{
    ComPtr<IBaseFilter> filter = CreateFilter();
    ASSERT_TRUE(filter);
    EXPECT_TRUE(PlaysTheClipInverted(filter.Get(), folder, ModulePath("invert_all_plugin")));
}

}  // namespace
