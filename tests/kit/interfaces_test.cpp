// The interfaces of a transform filter built on the kit and of its pins, and
// aggregation: one controlling IUnknown for the filter, its pins and the
// seeking pass-through.
#include <new>

#include "fake_unknowns.h"
#include "kit_test_env.h"
#include "kit_test_transform.h"

namespace kit_test {
namespace {

// Checks COM identity and reference counting on a transform filter and its pins, alone and inside
// an outer object, along with a minimal filter built on CBaseFilter. QueryInterface results show
// which interfaces are answered and which are refused with a nulled pointer. Reference counts,
// read through AddRef and Release or from the outer object, show that pins and the seeking
// pass-through hold no lifetime of their own. The aggregation test must let go of its interface
// pointers before it releases the inner filter.
class Interfaces : public KitTest {};

// {B41C6F02-7D2E-4A35-9E18-5C0F3A6D8B27}
const CLSID kPortedFilterClass = {0xb41c6f02, 0x7d2e, 0x4a35, {0x9e, 0x18, 0x5c, 0x0f, 0x3a, 0x6d, 0x8b, 0x27}};

// A filter built straight on CBaseFilter as ported sources and renderers
// are: it hands its creation function's phr to the base.
class CPortedFilter : public CBaseFilter {
public:
    // Takes the first reference for the caller through the non-delegating count. Returns null when
    // the allocation fails, without touching phr itself.
    static CPortedFilter* Create(HRESULT* phr)
    {
        CPortedFilter* filter = new (std::nothrow) CPortedFilter(phr);
        if (filter) filter->NonDelegatingAddRef();
        return filter;
    }
    // No pins are needed, since the test looks at construction, class id and state.
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

private:
    // The base gets the address of m_csFilter before that member is constructed, so the base
    // constructor may keep the pointer but must not lock it.
    explicit CPortedFilter(HRESULT* phr)
        : CBaseFilter(TEXT("ported filter"), nullptr, &m_csFilter, kPortedFilterClass, phr)
    {
    }
    CCritSec m_csFilter;
};

TEST_F(Interfaces, FilterAnswersItsInterfacesAndNothingElse)
{
    ComPtr<IBaseFilter> filter = Hold(CTestTransform::Create());
    ComPtr<IMediaFilter> media;
    ComPtr<IPersist> persist;
    ComPtr<IAMovieSetup> setup;
    ComPtr<IUnknown> unknown;
    ASSERT_HR(S_OK, filter.As(IID_IMediaFilter, &media));
    ASSERT_HR(S_OK, filter.As(IID_IPersist, &persist));
    ASSERT_HR(S_OK, filter.As(IID_IAMovieSetup, &setup));
    ASSERT_HR(S_OK, filter.As(IID_IUnknown, &unknown));
    // IBaseFilter, IMediaFilter and IPersist are one interface pointer.
    EXPECT_EQ(static_cast<void*>(filter.Get()), static_cast<void*>(media.Get()));
    EXPECT_EQ(static_cast<void*>(filter.Get()), static_cast<void*>(persist.Get()));

    // A transform filter is neither a renderer nor a seeker of its own.
    for (REFIID iid : {IID_IAMFilterMiscFlags, IID_IPin, IID_IMediaSeeking, IID_IMemInputPin}) {
        // A non-null marker, so a null afterwards proves that the refusing call cleared the
        // pointer.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_HR(E_NOINTERFACE, filter->QueryInterface(iid, &out));
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_HR(E_POINTER, filter->QueryInterface(IID_IBaseFilter, nullptr));

    CLSID clsid = GUID_NULL;
    EXPECT_HR(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_KitTestTransform, clsid));
    EXPECT_HR(E_POINTER, persist->GetClassID(nullptr));
    LPWSTR vendor = nullptr;
    EXPECT_HR(E_NOTIMPL, filter->QueryVendorInfo(&vendor));
}

TEST_F(Interfaces, ConstructorTakingPhrLeavesItAlone)
{
    // One success and one failure code: the base may neither reset a failure to S_OK nor give up
    // because of it.
    for (HRESULT before : {S_OK, E_OUTOFMEMORY}) {
        HRESULT hr = before;
        ComPtr<IBaseFilter> filter = Hold(CPortedFilter::Create(&hr));
        ASSERT_NE(nullptr, filter.Get());
        EXPECT_HR(before, hr) << "an earlier result stays for the creation function";
        CLSID clsid = GUID_NULL;
        EXPECT_HR(S_OK, filter->GetClassID(&clsid));
        EXPECT_TRUE(IsEqualCLSID(kPortedFilterClass, clsid));
        // Starts at a state the filter is not in, so State_Stopped must have been written by the
        // call.
        FILTER_STATE state = State_Running;
        EXPECT_HR(S_OK, filter->GetState(0, &state));
        EXPECT_EQ(State_Stopped, state);
    }
}

TEST_F(Interfaces, PinsAnswerTheirInterfaces)
{
    CTestTransform* transform = CTestTransform::Create();
    ComPtr<IBaseFilter> filter = Hold(transform);
    // The two pins mirror each other: the input takes samples and does not seek, the output seeks
    // and takes no samples.
    struct Case {
        CBasePin* pin;
        bool memInput, seeking;
    } cases[] = {{transform->Input(), true, false}, {transform->Output(), false, true}};
    for (const Case& c : cases) {
        ComPtr<IPin> pin = AsPin(c.pin);
        ComPtr<IUnknown> out;
        EXPECT_HR(S_OK, pin.As(IID_IQualityControl, &out));
        EXPECT_HR(c.memInput ? S_OK : E_NOINTERFACE, pin.As(IID_IMemInputPin, &out));
        EXPECT_HR(c.seeking ? S_OK : E_NOINTERFACE, pin.As(IID_IMediaSeeking, &out));
        EXPECT_HR(c.seeking ? S_OK : E_NOINTERFACE, pin.As(IID_IMediaPosition, &out));
        // A pin shares the filter's count but not its identity, so it does not lead back to
        // IBaseFilter.
        EXPECT_HR(E_NOINTERFACE, pin.As(IID_IBaseFilter, &out));
    }
}

TEST_F(Interfaces, PinsAndPassThroughCountOnTheFilter)
{
    CTestTransform* transform = CTestTransform::Create();
    ComPtr<IBaseFilter> filter = Hold(transform);
    // AddRef returns the raised count, so minus 1 gives the count before the call. The Release
    // below undoes the probe.
    const ULONG base = filter->AddRef() - 1;
    filter->Release();

    ComPtr<IPin> output = AsPin(transform->Output());
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HR(S_OK, output.As(IID_IMediaSeeking, &seeking));
    // One reference for the pin pointer and one for the seeking pointer, both counted on the
    // filter.
    EXPECT_EQ(base + 2, filter->AddRef() - 1);
    filter->Release();
    // The pass-through is aggregated by the pin: its IUnknown is the pin's.
    ComPtr<IPin> back;
    ASSERT_HR(S_OK, seeking.As(IID_IPin, &back));
    EXPECT_EQ(output.Get(), back.Get());
}

TEST_F(Interfaces, AggregatedFilterCountsOnItsOuterObject)
{
    orvane_test::AggregatingOuter outer;
    CTestTransform* transform = CTestTransform::Create(&outer);
    ASSERT_NE(nullptr, transform);
    // Must be set before the first query, which the outer object answers through the inner filter.
    outer.m_pInner = transform;
    {
        ComPtr<IBaseFilter> filter;
        ASSERT_HR(S_OK, outer.QueryInterface(IID_IBaseFilter, filter.PutVoid()));
        // The outer object's own reference and the one in filter.
        EXPECT_EQ(2, outer.m_cRef);

        // Every interface of the filter, its pins and the pass-through
        // reaches the outer object.
        ComPtr<IUnknown> unknown;
        ASSERT_HR(S_OK, filter.As(IID_IUnknown, &unknown));
        EXPECT_EQ(static_cast<IUnknown*>(&outer), unknown.Get());
        ComPtr<IAMovieSetup> setup;
        ASSERT_HR(S_OK, filter.As(IID_IAMovieSetup, &setup));
        ComPtr<IPin> pin = AsPin(transform->Output());
        ComPtr<IMediaSeeking> seeking;
        ASSERT_HR(S_OK, pin.As(IID_IMediaSeeking, &seeking));
        // The outer object's 1 plus the five pointers held here: filter, unknown, setup, pin and
        // seeking.
        EXPECT_EQ(6, outer.m_cRef);
    }
    EXPECT_EQ(1, outer.m_cRef);
    // Drops the creation reference on the inner object itself. A plain Release would go to the
    // outer object's count and leave the filter undeleted.
    transform->NonDelegatingRelease();
}

TEST_F(Interfaces, SetupWithoutDataRegistersNothing)
{
    ComPtr<IBaseFilter> filter = Hold(CTestTransform::Create());
    ComPtr<IAMovieSetup> setup;
    ASSERT_HR(S_OK, filter.As(IID_IAMovieSetup, &setup));
    // S_FALSE is a success code, so a caller testing with SUCCEEDED does not see a failure.
    EXPECT_HR(S_FALSE, setup->Register());
    EXPECT_HR(S_FALSE, setup->Unregister());
}

}  // namespace
}  // namespace kit_test
