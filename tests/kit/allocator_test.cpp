// Allocator negotiation: the downstream pin's allocator first, ours second,
// both sized from one request record; the input pin's IMemInputPin; commit
// and decommit with the filter's state.
#include "kit_chain.h"
#include "kit_test_allocator.h"
#include "kit_test_env.h"
#include "kit_video_types.h"

namespace kit_test {
namespace {

// One RGB24 frame of the chain's 320x240 type: 320 * 240 * 3 = 230400 bytes. A row is 960 bytes,
// already a multiple of 4, so there is no padding to add.
constexpr long kFrameBytes = 320 * 240 * 3;

class Allocators : public KitTest {
protected:
    Chain m_chain;
    // The fixture owns the reference Create gives and lets it go in the destructor, also in tests
    // that never offer the allocator.
    CTestAllocator* m_offered = CTestAllocator::Create();

    ~Allocators() override
    {
        if (m_offered) static_cast<IMemAllocator*>(m_offered)->Release();
    }
    // To be called before Build, because the allocator is chosen while the output pin connects.
    // ASSERT_NE returns from this helper alone, not from the test that called it.
    void Offer()
    {
        ASSERT_NE(nullptr, m_offered);
        m_chain.renderer->OfferAllocator(m_offered);
    }
    IMemAllocator* Offered() const { return m_offered; }
};

// ALLOCATOR_PROPERTIES is a plain C struct without operator==, hence the comparison field by
// field.
bool SameRequest(const ALLOCATOR_PROPERTIES& a, const ALLOCATOR_PROPERTIES& b)
{
    return a.cBuffers == b.cBuffers && a.cbBuffer == b.cbBuffer && a.cbAlign == b.cbAlign && a.cbPrefix == b.cbPrefix;
}

// A fresh chain for each case, since the request is made once, during the connection. The
// requirements are therefore set on the renderer before Build.
TEST_F(Allocators, RequestStartsFromTheDownstreamRequirements)
{
    struct Case {
        bool hasRequirements;
        ALLOCATOR_PROPERTIES requirements;
        ALLOCATOR_PROPERTIES firstRequest;  // what DecideBufferSize is handed
    } cases[] = {
        {false, {}, {0, 0, 1, 0}},                   // E_NOTIMPL: a zeroed record, alignment 1
        {true, {3, 100, 0, 8}, {3, 100, 1, 8}},      // an alignment of 0 becomes 1
        {true, {2, 0, 16, 0}, {2, 0, 16, 0}},
    };
    for (const Case& c : cases) {
        Chain chain;
        chain.renderer->m_hasRequirements = c.hasRequirements;
        chain.renderer->m_requirements = c.requirements;
        ASSERT_HR(S_OK, chain.Build());
        // One entry means that the first attempt succeeded; a second attempt would have added
        // another.
        ASSERT_EQ(1u, chain.transform->m_bufferRequests.size()) << (&c - cases);
        EXPECT_TRUE(SameRequest(c.firstRequest, chain.transform->m_bufferRequests[0].request)) << (&c - cases);
    }
}

TEST_F(Allocators, DownstreamAllocatorIsUsedWhenItGrantsTheRequest)
{
    Offer();
    ASSERT_HR(S_OK, m_chain.Build());
    // A single request, made with the offered allocator, shows that our own was not tried after
    // it.
    ASSERT_EQ(1u, m_chain.transform->m_bufferRequests.size());
    EXPECT_EQ(Offered(), m_chain.transform->m_bufferRequests[0].allocator);
    ASSERT_EQ(1u, m_chain.renderer->m_notifiedAllocators.size());
    EXPECT_EQ(Offered(), m_chain.renderer->m_notifiedAllocators[0]);
    // Looks from the allocator's side: it was asked once, for 1 buffer of 230400 bytes.
    ASSERT_EQ(1u, m_offered->m_requests.size());
    EXPECT_EQ(1, m_offered->m_requests[0].cBuffers);
    EXPECT_EQ(kFrameBytes, m_offered->m_requests[0].cbBuffer);
}

// Four ways for the first attempt to fail: the allocator grants too few buffers, grants buffers
// that are too small, fails SetProperties, or is turned down by the renderer when notified. After
// each, the connection must still succeed with another allocator.
TEST_F(Allocators, OwnAllocatorTakesOverWithTheRecordTheFirstAttemptLeft)
{
    enum Refusal { kFewerBuffers, kSmallerBuffers, kSetPropertiesFails, kNotifyRefused };
    for (Refusal refusal : {kFewerBuffers, kSmallerBuffers, kSetPropertiesFails, kNotifyRefused}) {
        Chain chain;
        CTestAllocator* offered = CTestAllocator::Create();
        ASSERT_NE(nullptr, offered);
        // Two buffers are asked for so that the limit of 1 in kFewerBuffers is a shortfall.
        chain.transform->m_requestBuffers = 2;
        switch (refusal) {
        case kFewerBuffers: offered->m_maxBuffers = 1; break;
        // 230399 bytes, one short of a frame: the smallest shortfall there can be.
        case kSmallerBuffers: offered->m_maxBufferSize = kFrameBytes - 1; break;
        case kSetPropertiesFails: offered->m_setPropertiesResult = E_OUTOFMEMORY; break;
        case kNotifyRefused: chain.renderer->m_refuseOfferedAllocator = true; break;
        }
        chain.renderer->OfferAllocator(offered);
        IMemAllocator* offeredInterface = offered;
        // The test gives up its reference before the connection, so the allocator lives on through
        // the one the renderer holds. From here on the pointer serves for comparing addresses and
        // is not called through.
        offeredInterface->Release();

        ASSERT_HR(S_OK, chain.Build()) << refusal;
        const std::vector<BufferRequest>& calls = chain.transform->m_bufferRequests;
        ASSERT_EQ(2u, calls.size()) << refusal;
        EXPECT_EQ(offeredInterface, calls[0].allocator);
        EXPECT_NE(offeredInterface, calls[1].allocator);
        // The second attempt starts from the record as the first one left it.
        EXPECT_TRUE(SameRequest({2, kFrameBytes, 1, 0}, calls[1].request)) << refusal;
        // The last notification is the one that counts, so an earlier entry in the list does no
        // harm. The renderer's input pin must also have kept that same allocator.
        ASSERT_FALSE(chain.renderer->m_notifiedAllocators.empty());
        EXPECT_EQ(calls[1].allocator, chain.renderer->m_notifiedAllocators.back());
        EXPECT_EQ(calls[1].allocator, chain.renderer->Input()->NotifiedAllocator());
    }
}

TEST_F(Allocators, AllocatorFailureOfBothAttemptsFailsTheConnection)
{
    // E_FAIL reads as one more refused candidate; other codes come back.
    struct Case {
        HRESULT notifyResult, connectResult;
    } cases[] = {{E_FAIL, VFW_E_NO_ACCEPTABLE_TYPES}, {E_OUTOFMEMORY, E_OUTOFMEMORY}};
    for (const Case& c : cases) {
        Chain chain;
        chain.renderer->m_notifyAllocatorResult = c.notifyResult;
        ASSERT_HR(S_OK, chain.AddFilters());
        ASSERT_HR(S_OK, chain.ConnectUpstream());
        EXPECT_HR(c.connectResult, chain.ConnectDownstream());
        // Two requests are the two attempts for one candidate type: the failure of the first did
        // not keep the second from being made.
        EXPECT_EQ(2u, chain.transform->m_bufferRequests.size());
        // Both ends are checked, because a failure this late must undo the renderer's side of the
        // link as well as ours.
        EXPECT_FALSE(chain.transform->Output()->IsConnected());
        EXPECT_FALSE(chain.renderer->Input()->IsConnected());
    }
}

TEST_F(Allocators, InputPinHandsOutTheNotifiedAllocatorOrANewOne)
{
    ComPtr<IMemInputPin> input;
    ASSERT_HR(S_OK, m_chain.TransformIn().As(IID_IMemInputPin, &input));
    ComPtr<IMemAllocator> first, again;
    ASSERT_HR(S_OK, input->GetAllocator(first.Put()));
    ASSERT_HR(S_OK, input->GetAllocator(again.Put()));
    EXPECT_EQ(first.Get(), again.Get()) << "one allocator until another is notified";

    ASSERT_NE(nullptr, m_offered);
    // The pin is not connected here and takes the allocator all the same. TRUE is the read-only
    // flag, which IsReadOnly must then report.
    ASSERT_HR(S_OK, input->NotifyAllocator(Offered(), TRUE));
    EXPECT_TRUE(m_chain.transform->Input()->IsReadOnly());
    ASSERT_HR(S_OK, input->GetAllocator(again.Put()));
    EXPECT_EQ(Offered(), again.Get());

    EXPECT_HR(E_POINTER, input->NotifyAllocator(nullptr, FALSE));
    EXPECT_HR(E_POINTER, input->GetAllocator(nullptr));
    ALLOCATOR_PROPERTIES props = {};
    EXPECT_HR(E_NOTIMPL, input->GetAllocatorRequirements(&props));
}

TEST_F(Allocators, UpstreamSizesTheAllocatorOurInputHandsOut)
{
    // Our input pin hands the source a memory allocator of its own making;
    // the source sizes it and notifies it back, and it stays the one handed out.
    ASSERT_HR(S_OK, m_chain.Build());
    ComPtr<IMemInputPin> input;
    ASSERT_HR(S_OK, m_chain.TransformIn().As(IID_IMemInputPin, &input));
    ComPtr<IMemAllocator> allocator;
    ASSERT_HR(S_OK, input->GetAllocator(allocator.Put()));
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_HR(S_OK, allocator->GetProperties(&props));
    // EXPECT_LE puts the bound first: the buffers hold at least one frame, and the source may have
    // asked for more.
    EXPECT_LE(kFrameBytes, props.cbBuffer);
}

TEST_F(Allocators, OutputAllocatorIsCommittedWhileTheFilterRuns)
{
    Offer();
    ASSERT_HR(S_OK, m_chain.Build());
    IMemAllocator* allocator = Offered();
    // The steps run in order on one filter, each from the state the last one left. The first
    // changes nothing and shows that connecting alone does not commit the allocator; the last two
    // go from stopped straight to running and back, without a Pause call of their own.
    struct Step {
        HRESULT (*change)(CTestTransform*);
        HRESULT getBuffer;
    } steps[] = {
        {[](CTestTransform*) { return S_OK; }, VFW_E_NOT_COMMITTED},
        {[](CTestTransform* t) { return t->Pause(); }, S_OK},
        {[](CTestTransform* t) { return t->Run(0); }, S_OK},
        {[](CTestTransform* t) { return t->Stop(); }, VFW_E_NOT_COMMITTED},
        {[](CTestTransform* t) { return t->Run(0); }, S_OK},
        {[](CTestTransform* t) { return t->Stop(); }, VFW_E_NOT_COMMITTED},
    };
    for (const Step& step : steps) {
        // The transform is driven directly, not through the graph, so the source does not stream
        // and compete for the buffer.
        ASSERT_HR(S_OK, step.change(m_chain.transform));
        IMediaSample* sample = nullptr;
        // AM_GBF_NOWAIT makes GetBuffer answer at once rather than block when no buffer is free.
        EXPECT_HR(step.getBuffer, allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT)) << (&step - steps);
        // The sample goes back before the next step; kept, it would leave the single buffer taken
        // when the next GetBuffer asks for it.
        if (sample) sample->Release();
    }
}

}  // namespace
}  // namespace kit_test
