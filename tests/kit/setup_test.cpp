// IAMovieSetup with setup data: Register enters the filter in the system's
// list of DirectShow filters through the filter mapper, Unregister removes
// it. Writes the registry of the test prefix.
#include <string>

#include "kit_test_env.h"
#include "kit_test_transform.h"
#include "test_thread.h"

namespace kit_test {
namespace {

const AMOVIESETUP_MEDIATYPE kRgb24 = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kRgb24},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kRgb24},
};
AMOVIESETUP_FILTER kSetup = {&CLSID_KitTestTransform, L"Kit test transform", MERIT_DO_NOT_USE, 2, kPins};

// The key the filter mapper keeps for a filter of the default DirectShow category.
bool Registered()
{
    WCHAR category[40], filter[40];
    StringFromGUID2(CLSID_LegacyAmFilterCategory, category, 40);
    StringFromGUID2(CLSID_KitTestTransform, filter, 40);
    const std::wstring path = std::wstring(L"CLSID\\") + category + L"\\Instance\\" + filter;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

class Setup : public KitTest {};

TEST_F(Setup, RegisterAndUnregisterThroughTheFilterMapper)
{
    ComPtr<IBaseFilter> filter = Hold(CTestTransform::Create());
    static_cast<CTestTransform*>(filter.Get())->m_pSetupData = &kSetup;
    ComPtr<IAMovieSetup> setup;
    ASSERT_HR(S_OK, filter.As(IID_IAMovieSetup, &setup));

    ASSERT_HR(S_OK, setup->Register());
    EXPECT_TRUE(Registered());
    ASSERT_HR(S_OK, setup->Unregister());
    EXPECT_FALSE(Registered());

    // A thread that has not entered COM registers all the same.
    HRESULT fromThread = E_FAIL;
    orvane_test::TestThread([&] { fromThread = setup->Register(); }).Join();
    EXPECT_HR(S_OK, fromThread);
    EXPECT_TRUE(Registered());
    ASSERT_HR(S_OK, setup->Unregister());
    EXPECT_FALSE(Registered());
}

}  // namespace
}  // namespace kit_test
