/*
 * The filter's identity: which interfaces QueryInterface hands out and which
 * subobject each is, its class id, its page list, its setup answer, and
 * aggregation by an outer object, whose count every custom interface's
 * AddRef and Release reach.
 */
#include <ocidl.h>
#include <uuids.h>

#include "fake_unknowns.h"
#include "filter_fixture.h"

namespace filter_test {
namespace {

class Interfaces : public FilterTest {};

TEST_F(Interfaces, QueryInterfaceHandsOutEachSubobject)
{
    HostFilter host = HostFilter::Create();
    CPluginHostFilter* object = host.object;
    struct Case {
        const char* name;
        REFIID iid;
        void* expected;
    } cases[] = {
        {"IPluginPath", IID_IPluginPath, static_cast<IPluginPath*>(object)},
        {"IPluginParams", IID_IPluginParams, static_cast<IPluginParams*>(object)},
        {"IPluginParamDisplay", IID_IPluginParamDisplay, static_cast<IPluginParamDisplay*>(object)},
        {"ISpecifyPropertyPages", IID_ISpecifyPropertyPages, static_cast<ISpecifyPropertyPages*>(object)},
        // One pointer for the filter interface and the two it derives from.
        {"IBaseFilter", IID_IBaseFilter, static_cast<IBaseFilter*>(object)},
        {"IMediaFilter", IID_IMediaFilter, static_cast<IBaseFilter*>(object)},
        {"IPersist", IID_IPersist, static_cast<IBaseFilter*>(object)},
        {"IAMovieSetup", IID_IAMovieSetup, static_cast<IAMovieSetup*>(object)},
        // The non-delegating IUnknown, the object's identity.
        {"IUnknown", IID_IUnknown, static_cast<INonDelegatingUnknown*>(object)},
    };
    for (const Case& c : cases) {
        const std::string context = c.name;
        ComPtr<IUnknown> out;
        ASSERT_HR(S_OK, host.filter.As(c.iid, &out)) << context;
        EXPECT_EQ(c.expected, static_cast<void*>(out.Get())) << context;
        // Every interface leads back to the same identity.
        ComPtr<IUnknown> identity;
        ASSERT_HR(S_OK, out.As(IID_IUnknown, &identity)) << context;
        EXPECT_EQ(static_cast<void*>(static_cast<INonDelegatingUnknown*>(object)), identity.Get()) << context;
    }
}

TEST_F(Interfaces, QueryInterfaceRefusesOthersAndNullOut)
{
    HostFilter host = HostFilter::Create();
    // A transform filter is not a pin, a seeker, a renderer or a page.
    for (REFIID iid : {IID_IPin, IID_IMemInputPin, IID_IMediaSeeking, IID_IAMFilterMiscFlags, IID_IPropertyPage,
                       IID_IClassFactory}) {
        void* out = &host;
        EXPECT_HR(E_NOINTERFACE, host.filter->QueryInterface(iid, &out));
        EXPECT_EQ(nullptr, out);
    }
    // A null out-pointer is refused first, for the custom interfaces as for the rest.
    for (REFIID iid : {IID_IPluginPath, IID_IPluginParams, IID_IPluginParamDisplay, IID_ISpecifyPropertyPages,
                       IID_IBaseFilter, IID_IPin}) {
        EXPECT_HR(E_POINTER, host.filter->QueryInterface(iid, nullptr));
    }
}

TEST_F(Interfaces, ClassIdPagesAndSetup)
{
    HostFilter host = HostFilter::Create();
    ComPtr<IPersist> persist;
    ASSERT_HR(S_OK, host.filter.As(IID_IPersist, &persist));
    CLSID clsid = GUID_NULL;
    EXPECT_HR(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_PluginHostFilter, clsid));

    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_HR(S_OK, host.filter.As(IID_ISpecifyPropertyPages, &pages));
    CAUUID list = {0, nullptr};
    ASSERT_HR(S_OK, pages->GetPages(&list));
    ASSERT_EQ(1u, list.cElems);
    ASSERT_NE(nullptr, list.pElems);
    EXPECT_TRUE(IsEqualCLSID(CLSID_PluginPathPage, list.pElems[0]));
    // The caller owns the array, allocated for CoTaskMemFree.
    CoTaskMemFree(list.pElems);
    EXPECT_HR(E_POINTER, pages->GetPages(nullptr));

    // An instance carries no setup data: the module registers the filter.
    ComPtr<IAMovieSetup> setup;
    ASSERT_HR(S_OK, host.filter.As(IID_IAMovieSetup, &setup));
    EXPECT_HR(S_FALSE, setup->Register());
    EXPECT_HR(S_FALSE, setup->Unregister());
}

TEST_F(Interfaces, AggregatedFilterCountsOnItsOuterObject)
{
    orvane_test::AggregatingOuter outer;
    HRESULT hr = S_OK;
    CUnknown* inner = CPluginHostFilter::CreateInstance(&outer, &hr);
    ASSERT_NE(nullptr, inner);
    EXPECT_HR(S_OK, hr);
    outer.m_pInner = inner;
    // The outer object holds the one reference on the inner object.
    EXPECT_EQ(1u, inner->NonDelegatingAddRef());

    // The inner object's own IUnknown is its non-delegating one, not the outer's.
    void* own = nullptr;
    ASSERT_HR(S_OK, inner->NonDelegatingQueryInterface(IID_IUnknown, &own));
    EXPECT_EQ(static_cast<void*>(static_cast<INonDelegatingUnknown*>(inner)), own);
    EXPECT_EQ(1u, inner->NonDelegatingRelease());

    for (REFIID iid :
         {IID_IPluginPath, IID_IPluginParams, IID_IPluginParamDisplay, IID_ISpecifyPropertyPages, IID_IBaseFilter}) {
        IUnknown* custom = nullptr;
        const LONG before = outer.m_cRef;
        ASSERT_HR(S_OK, inner->NonDelegatingQueryInterface(iid, reinterpret_cast<void**>(&custom)));
        // Handing out, AddRef and Release all reach the outer object.
        EXPECT_EQ(before + 1, outer.m_cRef);
        custom->AddRef();
        EXPECT_EQ(before + 2, outer.m_cRef);
        // QueryInterface for IUnknown gives the outer object: one identity.
        IUnknown* identity = nullptr;
        ASSERT_HR(S_OK, custom->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
        EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
        identity->Release();
        custom->Release();
        custom->Release();
        EXPECT_EQ(before, outer.m_cRef);
    }
    // The inner object's own count was not touched: the last release destroys it.
    EXPECT_EQ(0u, inner->NonDelegatingRelease());
}

}  // namespace
}  // namespace filter_test
