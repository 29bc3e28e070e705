/*
 * The frame path with real samples from the platform's memory allocator:
 * the processed frame (made in place in the input, or into the output with
 * the input left as it was), times, media times, flags and a carried media
 * type reach the output sample; a start time alone and a sample without a type leave the output as
 * they should; an input longer than the output buffer is cut to it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/frame_path.h"
#include "core/media_rules.h"
#include "case_name.h"
#include "com_init.h"
#include "hresult_checks.h"
#include "kit/media_type.h"
#include "plain_media_type.h"
#include "sample_allocator.h"

namespace {

using orvane_test::SampleAllocator;
using orvane_test::SamplePtr;

constexpr LONG kBufferSize = 64;

// Frees a media type the way the sample allocated it, and counts the calls.
struct CountingFree {
    int* calls;
    void operator()(AM_MEDIA_TYPE* type) const
    {
        ++*calls;
        DeleteMediaType(type);
    }
};

class PlatformSamples : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HR(S_OK, m_com.Result());
        ASSERT_HR(S_OK, m_allocator.Open(2, kBufferSize));
        m_in = m_allocator.GetSample();
        m_out = m_allocator.GetSample();
        ASSERT_TRUE(m_in && m_out);
        ASSERT_EQ(kBufferSize, m_in->GetSize());
    }

    // Fills the sample's buffer with 1, 2, 3, ... and sets its length.
    static std::vector<BYTE> Fill(IMediaSample* sample, LONG length)
    {
        BYTE* buffer = nullptr;
        EXPECT_HR(S_OK, sample->GetPointer(&buffer));
        for (LONG i = 0; i < sample->GetSize(); ++i) buffer[i] = static_cast<BYTE>(i + 1);
        EXPECT_HR(S_OK, sample->SetActualDataLength(length));
        return std::vector<BYTE>(buffer, buffer + sample->GetSize());
    }
    static std::vector<BYTE> Bytes(IMediaSample* sample, LONG length)
    {
        BYTE* buffer = nullptr;
        EXPECT_HR(S_OK, sample->GetPointer(&buffer));
        return std::vector<BYTE>(buffer, buffer + length);
    }

    // Declared in the order they are needed; they go in reverse: samples
    // before their allocators, and all of it before COM.
    orvane_test::ComInit m_com;
    SampleAllocator m_allocator, m_smallAllocator;
    SamplePtr m_in, m_out, m_small;
    int m_frees = 0;
};

// Processed in place in the input (a writable input) or into the output
// (a read-only input): the output holds the processed frame either way.
struct TargetCase {
    const char* name;
    orvane::FrameTarget target;
};

void PrintTo(const TargetCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlatformTransform : public PlatformSamples, public testing::WithParamInterface<TargetCase> {};

TEST_P(PlatformTransform, CopiesTheProcessedFrameAndEveryProperty)
{
    const orvane::FrameTarget target = GetParam().target;
    std::vector<BYTE> frame = Fill(m_in.Get(), 48);
    const std::vector<BYTE> original = frame;
    REFERENCE_TIME start = 100, stop = 200;
    LONGLONG mediaStart = 5, mediaStop = 6;
    ASSERT_HR(S_OK, m_in->SetTime(&start, &stop));
    ASSERT_HR(S_OK, m_in->SetMediaTime(&mediaStart, &mediaStop));
    ASSERT_HR(S_OK, m_in->SetSyncPoint(TRUE));
    ASSERT_HR(S_OK, m_in->SetPreroll(TRUE));
    ASSERT_HR(S_OK, m_in->SetDiscontinuity(TRUE));
    orvane_test::PlainMediaType carried(orvane_test::TypeFields{});
    ASSERT_HR(S_OK, m_in->SetMediaType(&carried.Type()));

    BYTE* inBuffer = nullptr;
    BYTE* outBuffer = nullptr;
    m_in->GetPointer(&inBuffer);
    m_out->GetPointer(&outBuffer);
    size_t seenSize = 0;
    const BYTE* seenSource = nullptr;
    BYTE* seenDest = nullptr;
    auto invert = [&](const BYTE* source, size_t size, BYTE* dest, size_t) -> size_t {
        seenSource = source;
        seenDest = dest;
        seenSize = size;
        for (size_t i = 0; i < size; ++i) dest[i] = static_cast<BYTE>(~source[i]);
        return size;
    };
    auto copy = [&](IMediaSample* source, IMediaSample* dest, size_t inPlace) {
        return orvane::CopySample(source, dest, CountingFree{&m_frees}, inPlace);
    };
    ASSERT_HR(S_OK, orvane::TransformSample(m_in.Get(), m_out.Get(), target, invert, copy));

    EXPECT_EQ(inBuffer, seenSource);
    EXPECT_EQ(target == orvane::FrameTarget::Input ? inBuffer : outBuffer, seenDest);
    EXPECT_EQ(static_cast<size_t>(kBufferSize), seenSize);
    for (BYTE& b : frame) b = static_cast<BYTE>(~b);
    EXPECT_EQ(target == orvane::FrameTarget::Input ? frame : original, Bytes(m_in.Get(), kBufferSize));
    EXPECT_EQ(std::vector<BYTE>(frame.begin(), frame.begin() + 48), Bytes(m_out.Get(), 48));
    EXPECT_EQ(48, m_out->GetActualDataLength());

    REFERENCE_TIME outStart = 0, outStop = 0;
    EXPECT_HR(S_OK, m_out->GetTime(&outStart, &outStop));
    EXPECT_EQ(100, outStart);
    EXPECT_EQ(200, outStop);
    LONGLONG outMediaStart = 0, outMediaStop = 0;
    EXPECT_HR(S_OK, m_out->GetMediaTime(&outMediaStart, &outMediaStop));
    EXPECT_EQ(5, outMediaStart);
    EXPECT_EQ(6, outMediaStop);
    EXPECT_HR(S_OK, m_out->IsSyncPoint());
    EXPECT_HR(S_OK, m_out->IsPreroll());
    EXPECT_HR(S_OK, m_out->IsDiscontinuity());

    EXPECT_EQ(1, m_frees);  // the copy that the input's GetMediaType handed out
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_HR(S_OK, m_out->GetMediaType(&type));
    ASSERT_NE(nullptr, type);
    EXPECT_TRUE(type->subtype == MEDIASUBTYPE_RGB24);
    ASSERT_EQ(carried.Type().cbFormat, type->cbFormat);
    EXPECT_EQ(0, std::memcmp(carried.Type().pbFormat, type->pbFormat, type->cbFormat));
    CountingFree{&m_frees}(type);
}

INSTANTIATE_TEST_SUITE_P(Targets, PlatformTransform,
                         testing::Values(TargetCase{"InPlace", orvane::FrameTarget::Input},
                                         TargetCase{"IntoOutput", orvane::FrameTarget::Output}),
                         orvane_test::CaseName());

TEST_F(PlatformSamples, ClearedFlagsAndNoTypeReachTheOutput)
{
    Fill(m_in.Get(), 8);
    ASSERT_HR(S_OK, m_in->SetSyncPoint(FALSE));
    ASSERT_HR(S_OK, m_in->SetPreroll(FALSE));
    ASSERT_HR(S_OK, m_in->SetDiscontinuity(FALSE));
    // The output starts out with every flag and a type, so the copy has to clear them.
    ASSERT_HR(S_OK, m_out->SetSyncPoint(TRUE));
    ASSERT_HR(S_OK, m_out->SetPreroll(TRUE));
    ASSERT_HR(S_OK, m_out->SetDiscontinuity(TRUE));
    orvane_test::PlainMediaType stale(orvane_test::TypeFields{});
    ASSERT_HR(S_OK, m_out->SetMediaType(&stale.Type()));

    ASSERT_HR(S_OK, orvane::CopySample(m_in.Get(), m_out.Get(), CountingFree{&m_frees}));
    EXPECT_HR(S_FALSE, m_out->IsSyncPoint());
    EXPECT_HR(S_FALSE, m_out->IsPreroll());
    EXPECT_HR(S_FALSE, m_out->IsDiscontinuity());
    EXPECT_EQ(0, m_frees);
    AM_MEDIA_TYPE* type = &stale.Type();
    EXPECT_HR(S_FALSE, m_out->GetMediaType(&type));
    EXPECT_EQ(nullptr, type);
}

TEST_F(PlatformSamples, StartTimeAloneLeavesTheOutputTimes)
{
    Fill(m_in.Get(), 8);
    REFERENCE_TIME start = 100;
    ASSERT_HR(S_OK, m_in->SetTime(&start, nullptr));
    REFERENCE_TIME inStart = 0, inStop = 0;
    ASSERT_HR(VFW_S_NO_STOP_TIME, m_in->GetTime(&inStart, &inStop));
    REFERENCE_TIME earlierStart = 7, earlierStop = 8;
    ASSERT_HR(S_OK, m_out->SetTime(&earlierStart, &earlierStop));

    ASSERT_HR(S_OK, orvane::CopySample(m_in.Get(), m_out.Get(), CountingFree{&m_frees}));
    REFERENCE_TIME outStart = 0, outStop = 0;
    EXPECT_HR(S_OK, m_out->GetTime(&outStart, &outStop));
    EXPECT_EQ(7, outStart);
    EXPECT_EQ(8, outStop);
    // No media time on the input: the output has none either.
    LONGLONG mediaStart = 0, mediaStop = 0;
    EXPECT_HR(VFW_E_MEDIA_TIME_NOT_SET, m_out->GetMediaTime(&mediaStart, &mediaStop));
}

TEST_F(PlatformSamples, InputLongerThanTheOutputBufferIsCut)
{
    ASSERT_HR(S_OK, m_smallAllocator.Open(1, 16));
    m_small = m_smallAllocator.GetSample();
    ASSERT_TRUE(m_small);
    const LONG smallSize = m_small->GetSize();
    ASSERT_LT(smallSize, kBufferSize);
    std::vector<BYTE> frame = Fill(m_in.Get(), kBufferSize);
    ASSERT_HR(S_OK, m_small->SetActualDataLength(3));

    ASSERT_HR(S_OK, orvane::CopySample(m_in.Get(), m_small.Get(), CountingFree{&m_frees}));
    EXPECT_EQ(smallSize, m_small->GetActualDataLength());
    EXPECT_EQ(std::vector<BYTE>(frame.begin(), frame.begin() + smallSize), Bytes(m_small.Get(), smallSize));
}

}  // namespace
