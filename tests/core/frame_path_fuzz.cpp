/*
 * libFuzzer target for the frame path, built by the fuzz tree (clang): what
 * the filter's Transform does with a sample, TransformSample (core/frame_path.h)
 * with the binding's frame call (PluginBinding::ProcessFrame, which packs
 * padded rows for the plug-in, or converts the frame for a plug-in of 32-bit
 * frames) and CopySample, processing in place or into
 * the output, as for a writable or a read-only input. Every answer of both
 * samples comes from the input: buffer or none (a failing GetPointer, or a
 * null buffer), sizes and lengths (negative ones too), time and media time
 * answers, flag answers that are neither S_OK nor S_FALSE, a media type change
 * or none; so do the frame size the instance was made for and the one of the
 * frame call, and whether the plug-in has an instance at all. The plug-in is
 * the fake of tests/support/fake_plugin_library.h, which inverts the packed
 * 24-bit frame it is given and touches the slack after it.
 *
 * What a real sample never does is kept out: its length never exceeds its
 * size, nor its size its buffer. Besides the sanitizers' findings and the
 * fake plug-in's own checks it holds the path to what the filter relies on:
 *  - without a buffer on either side: E_POINTER, no frame call, nothing written;
 *  - processing into the output never writes the input (it may be shared);
 *  - nothing is written past either buffer's GetSize();
 *  - the output's length is what was copied, and its bytes are the input
 *    frame, processed exactly when the plug-in was called: the pixel bytes of
 *    each row inverted, the filler bytes and what follows the frame as the
 *    input had them;
 *  - E_UNEXPECTED exactly when a flag query answered neither S_OK nor
 *    S_FALSE, the length then unset;
 *  - every media type copy handed out is freed once.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frame_path.h"
#include "core/frame_rows.h"
#include "core/plugin_binding.h"
#include "tests/support/fake_plugin_library.h"
#include "tests/support/fuzz_input.h"

namespace {

using orvane_test::FuzzInput;
using orvane_test::Require;

template <class T, size_t N>
T Pick(uint8_t choice, const T (&values)[N])
{
    return values[choice % N];
}

constexpr HRESULT kFlagAnswers[] = {S_OK, S_FALSE, E_FAIL, E_UNEXPECTED, 2, VFW_E_SAMPLE_TIME_NOT_SET};
constexpr HRESULT kTimeAnswers[] = {S_OK, VFW_S_NO_STOP_TIME, VFW_E_SAMPLE_TIME_NOT_SET, E_FAIL};
constexpr HRESULT kMediaTimeAnswers[] = {S_OK, VFW_E_MEDIA_TIME_NOT_SET, S_FALSE};
constexpr BYTE kCanary = 0xA5;
constexpr size_t kCanaryBytes = 16;
constexpr size_t kMaxBufferBytes = 1024;  // room for the largest frame below, 31 x 7 pixels

int g_typesHanded = 0;
int g_typesFreed = 0;

// A sample answering from the input; it records what is set on it.
struct FuzzSample {
    explicit FuzzSample(FuzzInput& in)
    {
        const size_t bytes = in.Take<uint16_t>() % (kMaxBufferBytes + 1);
        const uint8_t choices = in.Take<uint8_t>();
        memory.assign(bytes + kCanaryBytes, kCanary);
        for (size_t i = 0; i < bytes; ++i) memory[i] = static_cast<BYTE>(i * 7 + bytes);
        size = in.Take<LONG>();
        length = in.Take<LONG>();
        if (size > static_cast<LONG>(bytes)) size = static_cast<LONG>(bytes);
        if (length > size) length = size;
        pointerFails = (choices & 3) == 1;
        nullBuffer = (choices & 3) == 2;
        timeAnswer = Pick(choices >> 2, kTimeAnswers);
        mediaTimeAnswer = Pick(choices >> 4, kMediaTimeAnswers);
        typeChange = (choices >> 6) & 1;
        const uint8_t flags = in.Take<uint8_t>();
        syncAnswer = Pick(flags, kFlagAnswers);
        prerollAnswer = Pick(flags >> 3, kFlagAnswers);
        discontinuityAnswer = Pick(in.Take<uint8_t>(), kFlagAnswers);
        start = in.Take<REFERENCE_TIME>();
        stop = in.Take<REFERENCE_TIME>();
    }

    bool HasBuffer() const { return !pointerFails && !nullBuffer; }
    size_t Bytes() const { return memory.size() - kCanaryBytes; }

    HRESULT GetPointer(BYTE** buffer)
    {
        if (pointerFails) {
            *buffer = reinterpret_cast<BYTE*>(uintptr_t{1});  // what a failing call may leave
            return E_FAIL;
        }
        *buffer = nullBuffer ? nullptr : memory.data();
        return S_OK;
    }
    LONG GetSize() { return size; }
    LONG GetActualDataLength() { return length; }
    HRESULT SetActualDataLength(LONG value)
    {
        ++lengthsSet;
        length = value;
        return S_OK;
    }
    HRESULT GetTime(REFERENCE_TIME* from, REFERENCE_TIME* to)
    {
        *from = start;
        *to = stop;
        return timeAnswer;
    }
    HRESULT SetTime(REFERENCE_TIME* from, REFERENCE_TIME* to)
    {
        Require(from && to);
        timeSet = true;
        start = *from;
        stop = *to;
        return S_OK;
    }
    HRESULT GetMediaTime(LONGLONG* from, LONGLONG* to)
    {
        *from = start + 1;
        *to = stop + 1;
        return mediaTimeAnswer;
    }
    HRESULT SetMediaTime(LONGLONG* from, LONGLONG* to)
    {
        Require(from && to);
        mediaTimeSet = true;
        return S_OK;
    }
    HRESULT IsSyncPoint() { return syncAnswer; }
    HRESULT SetSyncPoint(BOOL) { return Count(&flagsSet); }
    HRESULT IsPreroll() { return prerollAnswer; }
    HRESULT SetPreroll(BOOL) { return Count(&flagsSet); }
    HRESULT IsDiscontinuity() { return discontinuityAnswer; }
    HRESULT SetDiscontinuity(BOOL) { return Count(&flagsSet); }
    HRESULT GetMediaType(AM_MEDIA_TYPE** type)
    {
        if (!typeChange) {
            *type = nullptr;
            return S_FALSE;
        }
        *type = new AM_MEDIA_TYPE{};
        ++g_typesHanded;
        return S_OK;
    }
    HRESULT SetMediaType(AM_MEDIA_TYPE*) { return Count(&typesSet); }

    static HRESULT Count(int* counter)
    {
        ++*counter;
        return S_OK;
    }

    std::vector<BYTE> memory;
    LONG size = 0;
    LONG length = 0;
    bool pointerFails = false;
    bool nullBuffer = false;
    bool typeChange = false;
    HRESULT timeAnswer = S_OK, mediaTimeAnswer = S_OK;
    HRESULT syncAnswer = S_OK, prerollAnswer = S_OK, discontinuityAnswer = S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    // What was set.
    int lengthsSet = 0, flagsSet = 0, typesSet = 0;
    bool timeSet = false, mediaTimeSet = false;
};

bool IsFlagAnswer(HRESULT answer)
{
    return answer == S_OK || answer == S_FALSE;
}

bool CanaryIntact(const FuzzSample& sample)
{
    return std::all_of(sample.memory.begin() + static_cast<long>(sample.Bytes()), sample.memory.end(),
                       [](BYTE b) { return b == kCanary; });
}

// The input's bytes as the plug-in leaves the frame: the pixel bytes of each
// row inverted, the filler bytes and whatever follows the frame as they were.
std::vector<BYTE> ProcessedBytes(const std::vector<BYTE>& bytes, const orvane::FrameRows& rows)
{
    std::vector<BYTE> processed = bytes;
    for (uint64_t row = 0; row < rows.height; ++row)
        for (uint64_t i = 0; i < rows.rowBytes; ++i) {
            BYTE& b = processed[static_cast<size_t>(row * rows.stride + i)];
            b = static_cast<BYTE>(~b);
        }
    return processed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    // The geometry the instance is made for, and the one of the frame call
    // (the connected type's), the same one unless the input says otherwise.
    const uint8_t geometry = in.Take<uint8_t>();
    const uint32_t width = geometry & 31, height = (geometry >> 5) & 7;
    const uint8_t choices = in.Take<uint8_t>();
    const bool otherCallGeometry = choices & 1;
    const uint32_t callWidth = otherCallGeometry ? (width + 1) & 31 : width;
    const orvane::FrameTarget target = (choices & 2) ? orvane::FrameTarget::Output : orvane::FrameTarget::Input;
    const bool nullInput = choices & 4, nullOutput = choices & 8;

    orvane_test::FakePlugin& plugin = orvane_test::TheFakePlugin();
    plugin = orvane_test::FakePlugin{};
    plugin.refusesInstantiate = choices & 16;
    // A plug-in of 32-bit frames, which gets each frame converted and back.
    const bool only32Bit = choices & 32;
    plugin.takes24Bit = !only32Bit;
    plugin.takes32Bit = only32Bit;
    orvane::PluginBinding binding;
    binding.SetVideoInfo({width, height, FF_DEPTH_24, FF_ORIENTATION_BL});
    binding.LoadPlugin("fake");
    const bool live = binding.HasLiveInstance();

    FuzzSample input(in), output(in);
    FuzzSample* inputSample = nullInput ? nullptr : &input;
    FuzzSample* outputSample = nullOutput ? nullptr : &output;
    const std::vector<BYTE> inputBefore = input.memory, outputBefore = output.memory;
    g_typesHanded = g_typesFreed = 0;

    const auto process = [&](const BYTE* source, size_t sourceSize, BYTE* dest, size_t destSize) -> size_t {
        return binding.ProcessFrame(source, sourceSize, dest, destSize, callWidth, height);
    };
    const auto copy = [](FuzzSample* source, FuzzSample* dest, size_t bytesInPlace) {
        return orvane::CopySample(source, dest,
                                  [](AM_MEDIA_TYPE* type) {
                                      Require(type != nullptr);
                                      ++g_typesFreed;
                                      delete type;
                                  },
                                  bytesInPlace);
    };
    const HRESULT result = orvane::TransformSample(inputSample, outputSample, target, process, copy);

    Require(g_typesFreed == g_typesHanded);
    Require(CanaryIntact(input) && CanaryIntact(output));
    if (target == orvane::FrameTarget::Output) Require(input.memory == inputBefore);

    if (!inputSample || !outputSample || !input.HasBuffer() || !output.HasBuffer()) {
        Require(result == E_POINTER && plugin.framesProcessed == 0);
        Require(input.memory == inputBefore && output.memory == outputBefore);
        Require(output.lengthsSet == 0 && output.flagsSet == 0);
        return 0;
    }
    // The frame reaches the plug-in only for the live instance's geometry and
    // buffers that hold its rows; rows without filler, which it gets in the
    // sample buffer itself, only when that buffer leaves the slack after them.
    const orvane::FrameRows rows = orvane::FrameRows::Of(width, height);
    const uint64_t inputSize = input.size > 0 ? static_cast<uint64_t>(input.size) : 0;
    const uint64_t outputSize = output.size > 0 ? static_cast<uint64_t>(output.size) : 0;
    const uint64_t workedIn = target == orvane::FrameTarget::Input ? inputSize : outputSize;
    const bool called = live && !otherCallGeometry && inputSize >= rows.BufferBytes() &&
                        (target == orvane::FrameTarget::Input || outputSize >= rows.BufferBytes()) &&
                        (rows.Padded() || only32Bit || workedIn >= rows.BufferBytes() + orvane::kFrameSlackBytes);
    Require(plugin.framesProcessed == (called ? 1 : 0));

    const bool flagsAnswer = IsFlagAnswer(input.syncAnswer) && IsFlagAnswer(input.prerollAnswer) &&
                             IsFlagAnswer(input.discontinuityAnswer);
    Require(result == (flagsAnswer ? S_OK : E_UNEXPECTED));
    Require(output.timeSet == (input.timeAnswer == S_OK));
    Require(output.mediaTimeSet == (input.mediaTimeAnswer == S_OK));
    if (!flagsAnswer) {
        Require(output.lengthsSet == 0);
        return 0;
    }
    Require(output.lengthsSet == 1 && output.flagsSet == 3 && output.typesSet == 1);
    Require(output.length >= 0 && output.length <= static_cast<LONG>(outputSize));
    Require(output.length <= (input.length > 0 ? input.length : 0));

    std::vector<BYTE> expected(inputBefore.begin(), inputBefore.begin() + static_cast<long>(input.Bytes()));
    if (called) expected = ProcessedBytes(expected, rows);
    // In place, the input holds the processed frame too.
    if (target == orvane::FrameTarget::Input)
        Require(std::equal(expected.begin(), expected.end(), input.memory.begin()));
    // The output: the processed frame where it was written (into the output,
    // the frame's bytes even beyond the copied length), then the copy.
    const size_t copied = static_cast<size_t>(output.length);
    const size_t written = called && target == orvane::FrameTarget::Output ? static_cast<size_t>(rows.BufferBytes()) : 0;
    const size_t settled = std::max(copied, written);
    Require(std::equal(output.memory.begin(), output.memory.begin() + static_cast<long>(settled), expected.begin()));
    // Past that, the output's buffer is as it was.
    Require(std::equal(output.memory.begin() + static_cast<long>(settled), output.memory.end(),
                       outputBefore.begin() + static_cast<long>(settled)));
    return 0;
}
