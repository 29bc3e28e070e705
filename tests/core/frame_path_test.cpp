/*
 * The frame path against recording fake samples: the order of every call,
 * what reaches the output sample in each case of the table, in place and
 * into the output, where a failing flag query stops the copy, the media type
 * copy being freed, the bytes the frame call already wrote, and the limits of
 * the byte copy (lengths of 0, beyond the output buffer, negative; failing
 * and null buffers).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/frame_path.h"
#include "fake_sample.h"
#include "hresult_checks.h"

namespace {

using orvane_test::CallLog;
using orvane_test::FakeSample;

constexpr LONG kBufferSize = 16;
constexpr BYTE kProcessMask = 0x5A;

// An input sample of 12 bytes in a 16-byte buffer with every property set, and
// an empty output sample of the same size.
struct Samples {
    CallLog log;
    FakeSample in{"in", &log, kBufferSize};
    FakeSample out{"out", &log, kBufferSize};
    AM_MEDIA_TYPE type = {};
    std::vector<BYTE> original;

    Samples()
    {
        for (LONG i = 0; i < kBufferSize; ++i) in.memory[i] = static_cast<BYTE>(i + 1);
        original = in.memory;
        in.actualLength = 12;
        in.start = 10;
        in.stop = 20;
        in.mediaStart = 3;
        in.mediaStop = 4;
        in.discontinuityAnswer = S_OK;
        log.handedType = &type;
    }
    void CarryType()
    {
        in.typeToHand = &type;
        in.typeAnswer = S_OK;
    }

    // The frame call and the copy with its type release, all recorded. The
    // frame call XORs the first min(source size, dest size) bytes of the
    // source into dest, or only the first `processBytes` when that is set,
    // and answers what it wrote.
    HRESULT Transform(orvane::FrameTarget target = orvane::FrameTarget::Input)
    {
        auto process = [this](const BYTE* source, size_t sourceSize, BYTE* dest, size_t destSize) -> size_t {
            const std::string from = source == in.memory.data() ? "in" : "other";
            const std::string to = dest == in.memory.data() ? "in" : dest == out.memory.data() ? "out" : "other";
            log.Add("process(" + from + "," + std::to_string(sourceSize) + "," + to + "," + std::to_string(destSize) +
                    ")");
            size_t bytes = sourceSize < destSize ? sourceSize : destSize;
            if (processBytes >= 0 && static_cast<size_t>(processBytes) < bytes) bytes = static_cast<size_t>(processBytes);
            for (size_t i = 0; i < bytes; ++i) dest[i] = source[i] ^ kProcessMask;
            return bytes;
        };
        auto copy = [this](FakeSample* source, FakeSample* dest, size_t inPlace) {
            log.Add("copy(" + std::to_string(inPlace) + ")");
            return orvane::CopySample(source, dest, [this](AM_MEDIA_TYPE* freed) {
                log.Add("free(" + log.Label(freed) + ")");
            }, inPlace);
        };
        return orvane::TransformSample(&in, &out, target, process, copy);
    }
    HRESULT Copy(size_t inPlace = 0)
    {
        return orvane::CopySample(&in, &out, [this](AM_MEDIA_TYPE* freed) {
            log.Add("free(" + log.Label(freed) + ")");
        }, inPlace);
    }

    long processBytes = -1;  // -1: as many as fit
};

TEST(FramePath, TransformCallsInOrder)
{
    Samples s;
    s.CarryType();
    EXPECT_HR(S_OK, s.Transform());
    EXPECT_EQ("in.GetPointer out.GetPointer in.GetSize process(in,16,in,16) copy(0) "
              "in.GetActualDataLength out.GetSize in.GetPointer out.GetPointer "
              "in.GetTime out.SetTime(10,20) in.GetMediaTime out.SetMediaTime(3,4) "
              "in.IsSyncPoint out.SetSyncPoint(1) "
              "in.GetMediaType out.SetMediaType(type) free(type) "
              "in.IsPreroll out.SetPreroll(0) in.IsDiscontinuity out.SetDiscontinuity(1) "
              "out.SetActualDataLength(12)",
              s.log.Joined());
}

const char kAllWrites[] =
    "out.SetTime(10,20) out.SetMediaTime(3,4) out.SetSyncPoint(1) out.SetMediaType(null) "
    "out.SetPreroll(0) out.SetDiscontinuity(1) out.SetActualDataLength(12)";

struct FrameCase {
    const char* name;
    std::function<void(Samples&)> setup;
    HRESULT expected;
    const char* writes;  // the output sample's setters and the type release, in order
    LONG copied;         // bytes that reach the output buffer
};

const FrameCase kFrameCases[] = {
    {"every property", [](Samples&) {}, S_OK, kAllWrites, 12},
    {"start time only", [](Samples& s) { s.in.timeAnswer = VFW_S_NO_STOP_TIME; }, S_OK,
     "out.SetMediaTime(3,4) out.SetSyncPoint(1) out.SetMediaType(null) out.SetPreroll(0) "
     "out.SetDiscontinuity(1) out.SetActualDataLength(12)",
     12},
    {"no times", [](Samples& s) {
         s.in.timeAnswer = VFW_E_SAMPLE_TIME_NOT_SET;
         s.in.mediaTimeAnswer = VFW_E_MEDIA_TIME_NOT_SET;
     },
     S_OK,
     "out.SetSyncPoint(1) out.SetMediaType(null) out.SetPreroll(0) out.SetDiscontinuity(1) "
     "out.SetActualDataLength(12)",
     12},
    {"flags the other way", [](Samples& s) {
         s.in.syncPointAnswer = S_FALSE;
         s.in.prerollAnswer = S_OK;
         s.in.discontinuityAnswer = S_FALSE;
     },
     S_OK,
     "out.SetTime(10,20) out.SetMediaTime(3,4) out.SetSyncPoint(0) out.SetMediaType(null) "
     "out.SetPreroll(1) out.SetDiscontinuity(0) out.SetActualDataLength(12)",
     12},
    {"type change copied and freed", [](Samples& s) { s.CarryType(); }, S_OK,
     "out.SetTime(10,20) out.SetMediaTime(3,4) out.SetSyncPoint(1) out.SetMediaType(type) free(type) "
     "out.SetPreroll(0) out.SetDiscontinuity(1) out.SetActualDataLength(12)",
     12},
    {"sync point query fails", [](Samples& s) { s.in.syncPointAnswer = E_FAIL; }, E_UNEXPECTED,
     "out.SetTime(10,20) out.SetMediaTime(3,4)", 12},
    {"preroll query fails after a type change", [](Samples& s) {
         s.CarryType();
         s.in.prerollAnswer = E_FAIL;
     },
     E_UNEXPECTED,
     "out.SetTime(10,20) out.SetMediaTime(3,4) out.SetSyncPoint(1) out.SetMediaType(type) free(type)", 12},
    {"discontinuity query answers another success code",
     [](Samples& s) { s.in.discontinuityAnswer = VFW_S_NO_STOP_TIME; }, E_UNEXPECTED,
     "out.SetTime(10,20) out.SetMediaTime(3,4) out.SetSyncPoint(1) out.SetMediaType(null) out.SetPreroll(0)",
     12},
    {"length 0", [](Samples& s) { s.in.actualLength = 0; }, S_OK,
     "out.SetTime(10,20) out.SetMediaTime(3,4) out.SetSyncPoint(1) out.SetMediaType(null) "
     "out.SetPreroll(0) out.SetDiscontinuity(1) out.SetActualDataLength(0)",
     0},
    {"longer than the output buffer", [](Samples& s) {
         s.in.actualLength = kBufferSize;
         s.out.size = 8;
     },
     S_OK,
     "out.SetTime(10,20) out.SetMediaTime(3,4) out.SetSyncPoint(1) out.SetMediaType(null) "
     "out.SetPreroll(0) out.SetDiscontinuity(1) out.SetActualDataLength(8)",
     8},
    {"negative length", [](Samples& s) { s.in.actualLength = -5; }, S_OK,
     "out.SetTime(10,20) out.SetMediaTime(3,4) out.SetSyncPoint(1) out.SetMediaType(null) "
     "out.SetPreroll(0) out.SetDiscontinuity(1) out.SetActualDataLength(0)",
     0},
    {"output reports a negative size", [](Samples& s) { s.out.size = -1; }, S_OK,
     "out.SetTime(10,20) out.SetMediaTime(3,4) out.SetSyncPoint(1) out.SetMediaType(null) "
     "out.SetPreroll(0) out.SetDiscontinuity(1) out.SetActualDataLength(0)",
     0},
    {"input GetPointer fails", [](Samples& s) { s.in.pointerAnswer = E_FAIL; }, E_POINTER, "", 0},
    {"input buffer null", [](Samples& s) { s.in.nullBuffer = true; }, E_POINTER, "", 0},
    {"output GetPointer fails", [](Samples& s) { s.out.pointerAnswer = E_FAIL; }, E_POINTER, "", 0},
    {"output buffer null", [](Samples& s) { s.out.nullBuffer = true; }, E_POINTER, "", 0},
};

// The output holds the first `copied` bytes of the input as it is now, and
// nothing else of its buffer, guard bytes included, has changed.
void ExpectCopied(const Samples& s, LONG copied)
{
    for (size_t i = 0; i < s.out.memory.size(); ++i) {
        const BYTE expected = static_cast<LONG>(i) < copied ? s.in.memory[i] : FakeSample::kGuard;
        ASSERT_EQ(expected, s.out.memory[i]) << "output byte " << i;
    }
}

TEST(FramePath, CopySampleCases)
{
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.name);
        Samples s;
        c.setup(s);
        EXPECT_HR(c.expected, s.Copy());
        EXPECT_EQ(c.writes, s.log.Joined({"out.Set", "free"}));
        EXPECT_EQ(s.original, s.in.memory);
        ExpectCopied(s, c.copied);
    }
}

// The same cases through the transform, in place: the frame call comes
// first, on the input buffer with its whole size, unless a buffer is missing;
// the output then holds the processed bytes.
TEST(FramePath, TransformSampleCases)
{
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.name);
        Samples s;
        c.setup(s);
        EXPECT_HR(c.expected, s.Transform());
        const bool processed = c.expected != E_POINTER;
        const std::string frameCall = processed ? "process(in," + std::to_string(s.in.size > 0 ? s.in.size : 0) +
                                                      ",in," + std::to_string(s.in.size > 0 ? s.in.size : 0) + ")"
                                                : "";
        EXPECT_EQ(frameCall, s.log.Joined({"process"}));
        EXPECT_EQ(processed ? frameCall + " " + c.writes : "", s.log.Joined({"process", "out.Set", "free"}));
        for (LONG i = 0; i < kBufferSize; ++i)
            EXPECT_EQ(static_cast<BYTE>(processed ? s.original[i] ^ kProcessMask : s.original[i]), s.in.memory[i])
                << "input byte " << i;
        ExpectCopied(s, c.copied);
    }
}

// The same cases into the output: the frame call reads the input and writes
// the output, the copy adds what it left out, and the input stays as it came.
TEST(FramePath, TransformIntoTheOutputCases)
{
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.name);
        Samples s;
        c.setup(s);
        EXPECT_HR(c.expected, s.Transform(orvane::FrameTarget::Output));
        EXPECT_EQ(s.original, s.in.memory);
        if (c.expected == E_POINTER) {
            EXPECT_EQ("", s.log.Joined({"process", "copy", "out.Set"}));
            ExpectCopied(s, 0);
            continue;
        }
        const size_t inSize = s.in.size > 0 ? static_cast<size_t>(s.in.size) : 0;
        const size_t outSize = s.out.size > 0 ? static_cast<size_t>(s.out.size) : 0;
        const size_t written = inSize < outSize ? inSize : outSize;
        EXPECT_EQ("process(in," + std::to_string(inSize) + ",out," + std::to_string(outSize) + ") copy(" +
                      std::to_string(written) + ") " + c.writes,
                  s.log.Joined({"process", "copy", "out.Set", "free"}));
        for (size_t i = 0; i < s.out.memory.size(); ++i)
            ASSERT_EQ(i < written ? static_cast<BYTE>(s.original[i] ^ kProcessMask) : FakeSample::kGuard,
                      s.out.memory[i])
                << "output byte " << i;
    }
}

// What the frame call did not write is copied from the input: the whole frame
// when it wrote nothing (no plug-in), the rest of the length after a part.
TEST(FramePath, TransformIntoTheOutputCopiesWhatTheFrameCallLeft)
{
    for (long processBytes : {0L, 4L}) {
        SCOPED_TRACE(processBytes);
        Samples s;
        s.processBytes = processBytes;
        EXPECT_HR(S_OK, s.Transform(orvane::FrameTarget::Output));
        EXPECT_EQ("copy(" + std::to_string(processBytes) + ")", s.log.Joined({"copy"}));
        EXPECT_EQ(s.original, s.in.memory);
        for (size_t i = 0; i < s.out.memory.size(); ++i) {
            const BYTE expected = static_cast<long>(i) < processBytes ? s.original[i] ^ kProcessMask
                                  : i < 12                           ? s.original[i]
                                                                     : FakeSample::kGuard;
            ASSERT_EQ(expected, s.out.memory[i]) << "output byte " << i;
        }
        EXPECT_EQ(12, s.out.actualLength);
    }
}

TEST(FramePath, CopySampleLeavesTheBytesAlreadyInPlace)
{
    Samples s;
    std::fill(s.out.memory.begin(), s.out.memory.begin() + 5, BYTE{0x77});
    EXPECT_HR(S_OK, s.Copy(5));
    for (size_t i = 0; i < s.out.memory.size(); ++i) {
        const BYTE expected = i < 5 ? BYTE{0x77} : i < 12 ? s.original[i] : FakeSample::kGuard;
        ASSERT_EQ(expected, s.out.memory[i]) << "output byte " << i;
    }
    EXPECT_EQ(12, s.out.actualLength);
    // More bytes in place than the length: nothing is copied, the length stays the input's.
    Samples t;
    EXPECT_HR(S_OK, t.Copy(100));
    ExpectCopied(t, 0);
    EXPECT_EQ(12, t.out.actualLength);
}

TEST(FramePath, NegativeInputSizeReachesTheFrameCallAsZero)
{
    Samples s;
    s.in.size = -1;
    EXPECT_HR(S_OK, s.Transform());
    EXPECT_EQ("process(in,0,in,0)", s.log.Joined({"process"}));
}

TEST(FramePath, NullSamplesAreRefused)
{
    Samples s;
    auto noFrameCall = [&](const BYTE*, size_t, BYTE*, size_t) -> size_t {
        s.log.Add("process");
        return 0;
    };
    auto noFree = [&](AM_MEDIA_TYPE*) { s.log.Add("free"); };
    auto noCopy = [&](FakeSample*, FakeSample*, size_t) {
        s.log.Add("copy");
        return S_OK;
    };
    EXPECT_HR(E_POINTER, orvane::CopySample<FakeSample>(nullptr, &s.out, noFree));
    EXPECT_HR(E_POINTER, orvane::CopySample<FakeSample>(&s.in, nullptr, noFree));
    for (orvane::FrameTarget target : {orvane::FrameTarget::Input, orvane::FrameTarget::Output}) {
        EXPECT_HR(E_POINTER, orvane::TransformSample<FakeSample>(nullptr, &s.out, target, noFrameCall, noCopy));
        EXPECT_HR(E_POINTER, orvane::TransformSample<FakeSample>(&s.in, nullptr, target, noFrameCall, noCopy));
    }
    EXPECT_EQ("", s.log.Joined());
}

}  // namespace
