// The two pins of a transform filter: how they are made, named and found,
// what a free pin answers, and the pin enumerator.
#include <cwchar>
#include <string>

#include "graph_manager.h"
#include "kit_test_env.h"
#include "kit_test_transform.h"

namespace kit_test {
namespace {

class Pins : public KitTest {
protected:
    // Has to be declared before m_filter, whose initializer uses it. It gives the tests the
    // concrete class, while m_filter is the pointer for interface calls.
    CTestTransform* m_transform = CTestTransform::Create();
    ComPtr<IBaseFilter> m_filter = Hold(m_transform);
};

// The id string belongs to the caller, so it is copied and then freed with CoTaskMemFree. A failed
// QueryId gives a text that matches neither expected id, so the comparison fails in the test.
std::wstring IdOf(IPin* pin)
{
    LPWSTR id = nullptr;
    if (FAILED(pin->QueryId(&id))) return L"(none)";
    std::wstring text(id);
    CoTaskMemFree(id);
    return text;
}

TEST_F(Pins, TwoPinsNamedAndFoundByTheirIds)
{
    EXPECT_EQ(2, m_transform->GetPinCount());
    struct Case {
        PIN_DIRECTION dir;
        const wchar_t* name;
        const wchar_t* id;
    } cases[] = {{PINDIR_INPUT, L"XForm In", L"In"}, {PINDIR_OUTPUT, L"XForm Out", L"Out"}};
    for (const Case& c : cases) {
        ComPtr<IPin> pin = orvane_test::FindPin(m_filter.Get(), c.dir);
        ASSERT_TRUE(pin);
        PIN_INFO info = {};
        ASSERT_HR(S_OK, pin->QueryPinInfo(&info));
        EXPECT_STREQ(c.name, info.achName);
        EXPECT_EQ(c.dir, info.dir);
        EXPECT_EQ(m_filter.Get(), info.pFilter);
        // QueryPinInfo adds a reference to the filter it reports, and the caller has to give it
        // back.
        info.pFilter->Release();
        PIN_DIRECTION dir;
        EXPECT_HR(S_OK, pin->QueryDirection(&dir));
        EXPECT_EQ(c.dir, dir);
        EXPECT_EQ(std::wstring(c.id), IdOf(pin.Get()));

        ComPtr<IPin> found;
        EXPECT_HR(S_OK, m_filter->FindPin(c.id, found.Put()));
        EXPECT_EQ(pin.Get(), found.Get());
    }
    ComPtr<IPin> none;
    // FindPin looks for ids only: the display name of the input pin finds nothing, while its id
    // does.
    EXPECT_HR(VFW_E_NOT_FOUND, m_filter->FindPin(L"XForm In", none.Put()));
    EXPECT_FALSE(none);
    EXPECT_HR(E_POINTER, m_filter->FindPin(L"In", nullptr));
}

TEST_F(Pins, PinInfoCountsTheFilter)
{
    ComPtr<IPin> pin = AsPin(m_transform->Input());
    // AddRef is used to read the count, and the Release after it undoes the change. If it returns
    // 2 here, the reference held in info makes the later AddRef return 3.
    const ULONG before = m_filter->AddRef();
    m_filter->Release();
    PIN_INFO info = {};
    ASSERT_HR(S_OK, pin->QueryPinInfo(&info));
    EXPECT_EQ(before + 1, m_filter->AddRef());
    m_filter->Release();
    info.pFilter->Release();
}

TEST_F(Pins, FreePinsAnswerAsUnconnected)
{
    for (CBasePin* kitPin : {static_cast<CBasePin*>(m_transform->Input()),
                             static_cast<CBasePin*>(m_transform->Output())}) {
        ComPtr<IPin> pin = AsPin(kitPin);
        // A non-null start value, so the check below proves that ConnectedTo clears its output
        // even when it fails.
        IPin* peer = reinterpret_cast<IPin*>(1);
        EXPECT_HR(VFW_E_NOT_CONNECTED, pin->ConnectedTo(&peer));
        EXPECT_EQ(nullptr, peer);
        AM_MEDIA_TYPE type;
        EXPECT_HR(VFW_E_NOT_CONNECTED, pin->ConnectionMediaType(&type));
        EXPECT_EQ(nullptr, type.pbFormat);
        // Disconnecting a free pin is no error: S_FALSE is a success code saying there was nothing
        // to do.
        EXPECT_HR(S_FALSE, pin->Disconnect());
        ULONG count = 0;
        EXPECT_HR(E_NOTIMPL, pin->QueryInternalConnections(nullptr, &count));
        EXPECT_HR(E_POINTER, pin->ConnectedTo(nullptr));
        EXPECT_HR(E_POINTER, pin->QueryPinInfo(nullptr));
        EXPECT_HR(E_POINTER, pin->QueryAccept(nullptr));
    }
    // Stream control is for input pins.
    ComPtr<IPin> output = AsPin(m_transform->Output());
    EXPECT_HR(E_UNEXPECTED, output->EndOfStream());
    EXPECT_HR(E_UNEXPECTED, output->BeginFlush());
    EXPECT_HR(E_UNEXPECTED, output->EndFlush());
}

TEST_F(Pins, EnumeratorWalksResetsSkipsAndClones)
{
    ComPtr<IEnumPins> pins;
    ASSERT_HR(S_OK, m_filter->EnumPins(pins.Put()));
    IPin* got[3] = {};
    ULONG fetched = 0;
    ASSERT_HR(S_OK, pins->Next(2, got, &fetched));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(static_cast<IPin*>(m_transform->Input()), got[0]);
    EXPECT_EQ(static_cast<IPin*>(m_transform->Output()), got[1]);
    // Next adds a reference to each pin it returns, and got holds raw pointers, so they are
    // released by hand.
    got[0]->Release();
    got[1]->Release();
    EXPECT_HR(S_FALSE, pins->Next(1, got, &fetched));
    EXPECT_EQ(0u, fetched);

    ASSERT_HR(S_OK, pins->Reset());
    EXPECT_HR(S_OK, pins->Skip(1));
    ComPtr<IEnumPins> clone;
    // A clone starts at the position of its source. After Skip(1) that is the second pin, so its
    // first Next returns the output.
    ASSERT_HR(S_OK, pins->Clone(clone.Put()));
    ComPtr<IPin> fromClone;
    ASSERT_HR(S_OK, clone->Next(1, fromClone.Put(), nullptr));
    EXPECT_EQ(static_cast<IPin*>(m_transform->Output()), fromClone.Get());
    // Only one pin is left, so skipping two falls short. The position still moves to the end, as
    // the S_FALSE from the following Next shows.
    EXPECT_HR(S_FALSE, pins->Skip(2));
    EXPECT_HR(S_FALSE, pins->Next(1, got, nullptr));

    // Asking for more than one pin needs somewhere to say how many came.
    ASSERT_HR(S_OK, pins->Reset());
    EXPECT_HR(E_POINTER, pins->Next(2, got, nullptr));
}

TEST_F(Pins, EnumeratorNoticesChangedPins)
{
    ComPtr<IEnumPins> pins;
    ASSERT_HR(S_OK, m_filter->EnumPins(pins.Put()));
    // The enumerator was made for the earlier pin version. From here Next, Skip and Clone all
    // refuse, until Reset takes up the current version and starts again at the first pin.
    m_transform->IncrementPinVersion();
    IPin* got = nullptr;
    ULONG fetched = 0;
    EXPECT_HR(VFW_E_ENUM_OUT_OF_SYNC, pins->Next(1, &got, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_HR(VFW_E_ENUM_OUT_OF_SYNC, pins->Skip(1));
    ComPtr<IEnumPins> clone;
    EXPECT_HR(VFW_E_ENUM_OUT_OF_SYNC, pins->Clone(clone.Put()));
    ASSERT_HR(S_OK, pins->Reset());
    ComPtr<IPin> first;
    EXPECT_HR(S_OK, pins->Next(1, first.Put(), nullptr));
}

}  // namespace
}  // namespace kit_test
