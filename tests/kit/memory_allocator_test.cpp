/*
 * The kit's CMemAllocator and its CMediaSample, called directly: what
 * SetProperties grants and refuses, the commit cycle (buffers made once,
 * kept while samples are out, handed out aligned and distinct), GetBuffer
 * waiting, refusing and being woken on other threads, the allocator living
 * as long as a sample of it, and every property a sample carries, cleared
 * when it comes back.
 */
#include "case_name.h"
#include "hresult_checks.h"
#include "test_thread.h"

#include "kit/memory_allocator.h"
#include "kit/media_type.h"

#include <gtest/gtest.h>

#include <uuids.h>
#include <vfwmsgs.h>

#include <set>

namespace {

using orvane_test::TestThread;

// An allocator with one reference, released at the end of the scope.
struct Allocator {
    // A failed Create is recorded without stopping the test. The initializer of p has run before
    // this body, so p starts out null and Create writes over it.
    explicit Allocator(LONG minimum = 1) { EXPECT_HR(S_OK, CMemAllocator::Create(&p, minimum)); }
    ~Allocator()
    {
        if (p) p->Release();
    }
    // Each object stands for exactly one reference. A copy would release the same reference a
    // second time.
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;
    IMemAllocator* operator->() const { return p; }
    IMemAllocator* p = nullptr;
};

// Takes a fresh or decommitted allocator to the state in which GetBuffer can succeed. Commit runs
// only when the properties were granted, so the result is the first failure of the two calls. The
// granted values are dropped; tests that need them call SetProperties themselves.
HRESULT CommitBuffers(IMemAllocator* allocator, LONG buffers, LONG size, LONG align = 1, LONG prefix = 0)
{
    ALLOCATOR_PROPERTIES request = {buffers, size, align, prefix}, granted = {};
    HRESULT hr = allocator->SetProperties(&request, &granted);
    if (SUCCEEDED(hr)) hr = allocator->Commit();
    return hr;
}

// One request and its expected answer. The test reads granted_buffers only when result is a
// success, so the refused rows just hold 0 there.
struct PropertiesCase {
    const char* name;
    LONG minimum;                 // the allocator's minimum number of buffers
    ALLOCATOR_PROPERTIES request;
    HRESULT result;
    LONG granted_buffers;         // when granted
};

// GoogleTest finds this through the namespace of its argument, so it has to stay in the same
// namespace as PropertiesCase.
void PrintTo(const PropertiesCase& c, std::ostream* out) { *out << c.name; }

// The granted count is the larger of the request and the minimum: 1 asked with a minimum of 3
// gives 3, while 5 asked with the same minimum stays 5. An alignment has to be a power of two, so
// 0 and 3 are refused, with a different code from the one for negative numbers.
const PropertiesCase kProperties[] = {
    {"as_asked", 1, {3, 1000, 16, 8}, S_OK, 3},
    {"no_buffers_is_one", 1, {0, 1000, 1, 0}, S_OK, 1},
    {"minimum_raises_the_count", 3, {1, 1000, 1, 0}, S_OK, 3},
    {"more_than_the_minimum", 3, {5, 1000, 1, 0}, S_OK, 5},
    {"align_0", 1, {1, 1000, 0, 0}, VFW_E_BADALIGN, 0},
    {"align_3", 1, {1, 1000, 3, 0}, VFW_E_BADALIGN, 0},
    {"negative_count", 1, {-1, 1000, 1, 0}, E_INVALIDARG, 0},
    {"negative_size", 1, {1, -1, 1, 0}, E_INVALIDARG, 0},
    {"negative_prefix", 1, {1, 1000, 1, -1}, E_INVALIDARG, 0},
};

class AllocatorPropertiesTest : public ::testing::TestWithParam<PropertiesCase> {};

TEST_P(AllocatorPropertiesTest, GrantsOrRefuses)
{
    const PropertiesCase& c = GetParam();
    Allocator allocator(c.minimum);
    ALLOCATOR_PROPERTIES request = c.request, granted = {};
    EXPECT_HR(c.result, allocator->SetProperties(&request, &granted)) << c.name;
    // After a refusal only the code matters; what is left in granted is not checked.
    if (FAILED(c.result)) return;
    EXPECT_EQ(c.granted_buffers, granted.cBuffers) << c.name;
    // Only the count may differ from the request. Size, alignment and prefix must come back
    // exactly as asked, as 1000, 16 and 8 do in the first row.
    EXPECT_EQ(c.request.cbBuffer, granted.cbBuffer) << c.name;
    EXPECT_EQ(c.request.cbAlign, granted.cbAlign) << c.name;
    EXPECT_EQ(c.request.cbPrefix, granted.cbPrefix) << c.name;
    ALLOCATOR_PROPERTIES read = {};
    EXPECT_HR(S_OK, allocator->GetProperties(&read)) << c.name;
    EXPECT_EQ(granted.cBuffers, read.cBuffers) << c.name;
}

// Makes one test of each row in kProperties, so a new row needs no other code.
INSTANTIATE_TEST_SUITE_P(Requests, AllocatorPropertiesTest, ::testing::ValuesIn(kProperties),
                         orvane_test::CaseName());

// Walks one allocator through its states with the same request each time, so the changing answer
// can come only from the state.
TEST(MemoryAllocator, ChangesPropertiesOnlyWhileNoBufferIsInUse)
{
    Allocator allocator;
    // Without properties there is no size to allocate, so Commit must fail before the first
    // SetProperties.
    EXPECT_HR(VFW_E_SIZENOTSET, allocator->Commit());
    ASSERT_HR(S_OK, CommitBuffers(allocator.p, 2, 100));
    ALLOCATOR_PROPERTIES request = {2, 200, 1, 0}, granted = {};
    // No sample is out yet; being committed is reason enough to refuse.
    EXPECT_HR(VFW_E_ALREADY_COMMITTED, allocator->SetProperties(&request, &granted));
    IMediaSample* sample = nullptr;
    ASSERT_HR(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    // Decommit succeeds although a sample is out, but the buffers stay in use until it returns.
    // That is why the next refusal carries a different code.
    ASSERT_HR(S_OK, allocator->Decommit());
    EXPECT_HR(VFW_E_BUFFERS_OUTSTANDING, allocator->SetProperties(&request, &granted));
    sample->Release();
    EXPECT_HR(S_OK, allocator->SetProperties(&request, &granted));
    ASSERT_HR(S_OK, allocator->Commit());
    ASSERT_HR(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    // The first commit made buffers of 100 bytes. A size of 200 shows that the new properties
    // reached the buffers and the old ones were not kept.
    EXPECT_EQ(200, sample->GetSize());
    sample->Release();
}

// The alignment applies to the pointer a sample hands out, not to the start of its prefix. Each
// sample needs 24 + 1001 = 1025 bytes of its own, so two pointers aligned to 64 must lie at least
// 1088 bytes apart.
TEST(MemoryAllocator, HandsOutDistinctAlignedBuffersWithRoomForTheirPrefix)
{
    Allocator allocator;
    ASSERT_HR(S_OK, CommitBuffers(allocator.p, 4, 1001, 64, 24));
    // All four samples are held at once, so no buffer can return and be handed out twice.
    std::vector<IMediaSample*> samples(4);
    std::set<BYTE*> buffers;
    for (IMediaSample*& sample : samples) {
        ASSERT_HR(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
        BYTE* bytes = nullptr;
        ASSERT_HR(S_OK, sample->GetPointer(&bytes));
        EXPECT_EQ(0u, reinterpret_cast<UINT_PTR>(bytes) % 64);
        EXPECT_EQ(1001, sample->GetSize());
        EXPECT_EQ(1001, sample->GetActualDataLength());
        // The prefix and the buffer are ours to write, and no two overlap.
        for (BYTE* b = bytes - 24; b < bytes + 1001; ++b) *b = static_cast<BYTE>(buffers.size());
        // Inserted after the fill, so the set's size marks the buffers 0, 1, 2 and 3 in turn. A
        // repeated pointer would not enlarge the set, which the count after the loop would show.
        buffers.insert(bytes);
    }
    EXPECT_EQ(4u, buffers.size());
    for (IMediaSample* sample : samples) {
        BYTE* bytes = nullptr;
        sample->GetPointer(&bytes);
        // The last byte gives the mark that the other 1024 must share. A later sample that wrote
        // into part of this range would have left a different number there.
        const BYTE mark = bytes[1000];
        for (BYTE* b = bytes - 24; b < bytes + 1001; ++b) ASSERT_EQ(mark, *b) << "buffers overlap";
        sample->Release();
    }
}

TEST(MemoryAllocator, RefusesOrWaitsWhenEveryBufferIsOut)
{
    Allocator allocator;
    IMediaSample* sample = nullptr;
    EXPECT_HR(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, sample);
    ASSERT_HR(S_OK, CommitBuffers(allocator.p, 1, 16));
    ASSERT_HR(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    IMediaSample* second = nullptr;
    // This thread holds the only buffer itself. Without AM_GBF_NOWAIT the call would wait for a
    // release that could never come.
    EXPECT_HR(VFW_E_TIMEOUT, allocator->GetBuffer(&second, nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(nullptr, second);

    // A waiter gets the buffer the moment it comes back, from another thread.
    HRESULT waited = E_FAIL;
    TestThread waiter([&] { waited = allocator->GetBuffer(&second, nullptr, nullptr, 0); });
    ASSERT_TRUE(waiter.Started());
    TestThread returner([&] { sample->Release(); });
    // Both threads must have ended before waited and second are read, since the waiter writes them
    // by reference. Either order of the threads is fine: if the buffer returns first, the waiter
    // simply finds it free.
    returner.Join();
    waiter.Join();
    EXPECT_HR(S_OK, waited);
    ASSERT_NE(nullptr, second);

    // And a waiter is let go by Decommit.
    IMediaSample* third = reinterpret_cast<IMediaSample*>(1);
    // The only buffer is now out as second, so this call cannot succeed. third starts as a
    // non-null value, so the null check below proves that a refused GetBuffer clears its output.
    TestThread refused([&] { waited = allocator->GetBuffer(&third, nullptr, nullptr, 0); });
    ASSERT_TRUE(refused.Started());
    Sleep(20);  // most likely waiting by now; if not, it finds the allocator decommitted
    ASSERT_HR(S_OK, allocator->Decommit());
    refused.Join();
    EXPECT_HR(VFW_E_NOT_COMMITTED, waited);
    EXPECT_EQ(nullptr, third);
    second->Release();
}

// A sample out keeps its buffer and its allocator: the buffer stays writable
// after Decommit and after the last other reference to the allocator goes.
TEST(MemoryAllocator, LivesAsLongAsASampleOfIt)
{
    // The count covers the whole process, so the test compares with its value at the start and not
    // with zero.
    const LONG before = CBaseObject::ObjectsActive();
    IMediaSample* sample = nullptr;
    {
        // The end of this scope drops the test's only reference to the allocator; from then on
        // just the sample keeps it alive.
        Allocator allocator;
        ASSERT_HR(S_OK, CommitBuffers(allocator.p, 2, 4096));
        ASSERT_HR(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
        ASSERT_HR(S_OK, allocator->Decommit());
    }
    EXPECT_EQ(before + 1, CBaseObject::ObjectsActive()) << "the allocator went with a sample out";
    BYTE* bytes = nullptr;
    ASSERT_HR(S_OK, sample->GetPointer(&bytes));
    for (LONG i = 0; i < 4096; ++i) bytes[i] = 0x5A;
    // This is the last reference to the sample, and giving it back also ends the allocator, so the
    // object count returns to its starting value.
    EXPECT_EQ(0u, sample->Release());
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

TEST(MemoryAllocator, TakesBackOnlyItsOwnSamples)
{
    Allocator mine, theirs;
    ASSERT_HR(S_OK, CommitBuffers(mine.p, 1, 16));
    ASSERT_HR(S_OK, CommitBuffers(theirs.p, 1, 16));
    IMediaSample* foreign = nullptr;
    ASSERT_HR(S_OK, theirs->GetBuffer(&foreign, nullptr, nullptr, 0));
    // The refusal leaves the sample with its owner, so foreign must still be released to go back
    // to theirs.
    EXPECT_HR(E_INVALIDARG, mine->ReleaseBuffer(foreign));
    EXPECT_HR(E_POINTER, mine->ReleaseBuffer(nullptr));
    foreign->Release();
}

// One sample, taken, filled with every property and released, comes back
// from GetBuffer as a fresh one.
TEST(MemoryAllocator, ASampleComesBackWithoutItsProperties)
{
    Allocator allocator;
    // With a single buffer, the second GetBuffer has no other sample to give than the one filled
    // here.
    ASSERT_HR(S_OK, CommitBuffers(allocator.p, 1, 64));
    IMediaSample* sample = nullptr;
    REFERENCE_TIME start = 10, stop = 20;
    // Times passed to GetBuffer are set on the sample before it is handed out, so no SetTime is
    // needed.
    ASSERT_HR(S_OK, allocator->GetBuffer(&sample, &start, &stop, 0));
    REFERENCE_TIME got_start = 0, got_stop = 0;
    EXPECT_HR(S_OK, sample->GetTime(&got_start, &got_stop));
    EXPECT_EQ(10, got_start);
    EXPECT_EQ(20, got_stop);
    LONGLONG media_start = 1, media_stop = 2;
    sample->SetMediaTime(&media_start, &media_stop);
    sample->SetSyncPoint(TRUE);
    sample->SetPreroll(TRUE);
    sample->SetDiscontinuity(TRUE);
    sample->SetActualDataLength(5);
    CMediaType type(&MEDIATYPE_Video);
    sample->SetMediaType(&type);
    sample->Release();

    ASSERT_HR(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&got_start, &got_stop));
    EXPECT_HR(VFW_E_MEDIA_TIME_NOT_SET, sample->GetMediaTime(&media_start, &media_stop));
    EXPECT_HR(S_FALSE, sample->IsSyncPoint());
    EXPECT_HR(S_FALSE, sample->IsPreroll());
    EXPECT_HR(S_FALSE, sample->IsDiscontinuity());
    // The length goes back to the full buffer size, 64, and neither stays at 5 nor becomes 0.
    EXPECT_EQ(64, sample->GetActualDataLength());
    AM_MEDIA_TYPE* carried = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    EXPECT_HR(S_FALSE, sample->GetMediaType(&carried));
    EXPECT_EQ(nullptr, carried);
    sample->Release();
}

// A fresh sample of one 16-byte buffer, released at the end of the scope.
class SampleTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body but still run TearDown, which is
    // why TearDown checks m_sample for null.
    void SetUp() override
    {
        ASSERT_HR(S_OK, CommitBuffers(m_allocator.p, 1, 16));
        ASSERT_HR(S_OK, m_allocator->GetBuffer(&m_sample, nullptr, nullptr, 0));
    }
    void TearDown() override
    {
        if (m_sample) m_sample->Release();
    }
    Allocator m_allocator;
    IMediaSample* m_sample = nullptr;
};

TEST_F(SampleTest, TimesFollowTheRulesOfIMediaSample)
{
    REFERENCE_TIME start = 100, stop = 0;
    ASSERT_HR(S_OK, m_sample->SetTime(&start, nullptr));
    // With a start alone, GetTime still succeeds, under its own success code, and gives the start
    // plus one as the stop: 100 becomes 101.
    EXPECT_HR(VFW_S_NO_STOP_TIME, m_sample->GetTime(&start, &stop));
    EXPECT_EQ(100, start);
    EXPECT_EQ(101, stop);
    stop = 200;
    ASSERT_HR(S_OK, m_sample->SetTime(&start, &stop));
    EXPECT_HR(S_OK, m_sample->GetTime(&start, &stop));
    EXPECT_EQ(200, stop);
    // A null start clears both times, whatever the stop pointer holds.
    ASSERT_HR(S_OK, m_sample->SetTime(nullptr, &stop));
    EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, m_sample->GetTime(&start, &stop));
    EXPECT_HR(E_POINTER, m_sample->GetTime(nullptr, &stop));
    LONGLONG media = 3;
    // A media time needs both ends. Half of one is refused and leaves the sample without any.
    EXPECT_HR(E_POINTER, m_sample->SetMediaTime(&media, nullptr));
    EXPECT_HR(VFW_E_MEDIA_TIME_NOT_SET, m_sample->GetMediaTime(&media, &media));
}

// Both ends of the range 0 to 16 are valid. The refused 17 and -1 have different codes, and
// neither disturbs the 16 set before them.
TEST_F(SampleTest, LengthStaysWithinTheBuffer)
{
    EXPECT_HR(S_OK, m_sample->SetActualDataLength(0));
    EXPECT_EQ(0, m_sample->GetActualDataLength());
    EXPECT_HR(S_OK, m_sample->SetActualDataLength(16));
    EXPECT_HR(VFW_E_BUFFER_OVERFLOW, m_sample->SetActualDataLength(17));
    EXPECT_HR(E_INVALIDARG, m_sample->SetActualDataLength(-1));
    EXPECT_EQ(16, m_sample->GetActualDataLength());
}

TEST_F(SampleTest, KeepsItsOwnCopyOfATypeAndHandsOutCopies)
{
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_RGB24);
    const BYTE format[] = {1, 2, 3};
    type.SetFormat(format, sizeof format);
    ASSERT_HR(S_OK, m_sample->SetMediaType(&type));
    type.SetSubtype(&MEDIASUBTYPE_RGB32);  // ours is a copy: this does not reach it
    AM_MEDIA_TYPE* carried = nullptr;
    ASSERT_HR(S_OK, m_sample->GetMediaType(&carried));
    ASSERT_NE(nullptr, carried);
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, carried->subtype));
    ASSERT_EQ(3u, carried->cbFormat);
    EXPECT_EQ(2, carried->pbFormat[1]);
    // GetMediaType gives the caller a separately allocated type with its own format block, and
    // DeleteMediaType frees both.
    DeleteMediaType(carried);
    ASSERT_HR(S_OK, m_sample->SetMediaType(nullptr));
    EXPECT_HR(S_FALSE, m_sample->GetMediaType(&carried));
}

// IMediaSample2 shows the same properties, and sets them all at once.
TEST_F(SampleTest, PropertiesAreTheSameThroughIMediaSample2)
{
    IMediaSample2* sample2 = nullptr;
    ASSERT_HR(S_OK, m_sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)));
    REFERENCE_TIME start = 5, stop = 9;
    m_sample->SetTime(&start, &stop);
    m_sample->SetSyncPoint(TRUE);
    m_sample->SetActualDataLength(7);
    AM_SAMPLE2_PROPERTIES props = {};
    ASSERT_HR(S_OK, sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)));
    // The two time flags come from SetTime with both ends given, and the splice point flag from
    // SetSyncPoint.
    EXPECT_EQ(static_cast<DWORD>(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_SPLICEPOINT),
              props.dwSampleFlags);
    EXPECT_EQ(5, props.tStart);
    EXPECT_EQ(9, props.tStop);
    EXPECT_EQ(7, props.lActual);
    EXPECT_EQ(16, props.cbBuffer);
    EXPECT_EQ(static_cast<DWORD>(AM_STREAM_MEDIA), props.dwStreamId);
    BYTE* bytes = nullptr;
    m_sample->GetPointer(&bytes);
    EXPECT_EQ(bytes, props.pbBuffer);

    // The flags are replaced as a whole, not merged. Without AM_SAMPLE_TIMEVALID the sample loses
    // its times, although props still holds 5 and 9, and the sync point goes as well.
    props.dwSampleFlags = AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_PREROLL;
    props.lActual = 3;
    ASSERT_HR(S_OK, sample2->SetProperties(sizeof props, reinterpret_cast<const BYTE*>(&props)));
    EXPECT_HR(S_OK, m_sample->IsDiscontinuity());
    EXPECT_HR(S_OK, m_sample->IsPreroll());
    EXPECT_HR(S_FALSE, m_sample->IsSyncPoint());
    EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, m_sample->GetTime(&start, &stop));
    EXPECT_EQ(3, m_sample->GetActualDataLength());

    // The buffer stays the sample's own; nothing changes when a field is refused.
    AM_SAMPLE2_PROPERTIES other = props;
    other.pbBuffer = bytes + 1;
    // 9 would be a valid length by itself, so finding 3 afterwards shows that the wrong pointer
    // stopped the whole call before anything was stored.
    other.lActual = 9;
    EXPECT_HR(E_INVALIDARG, sample2->SetProperties(sizeof other, reinterpret_cast<const BYTE*>(&other)));
    EXPECT_EQ(3, m_sample->GetActualDataLength());
    // Starting again from props restores the right pointer, leaving the length of 17 as the only
    // reason to refuse.
    other = props;
    other.lActual = 17;
    EXPECT_HR(VFW_E_BUFFER_OVERFLOW, sample2->SetProperties(sizeof other, reinterpret_cast<const BYTE*>(&other)));
    sample2->Release();
}

}  // namespace
