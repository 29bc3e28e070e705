/*
 * libFuzzer target for the frame path (core/frame_path.h), built by the fuzz
 * tree (clang): TransformSample with a frame call and CopySample, between two
 * samples whose every answer comes from the input: buffer or none (a failing
 * GetPointer, or a null buffer), sizes and lengths (negative ones too), time
 * and media time answers, flag answers that are neither S_OK nor S_FALSE,
 * a media type change or none.
 *
 * What a real sample never does is kept out: its length never exceeds its
 * size, nor its size its buffer. Besides the sanitizers' findings it checks
 * what the filter relies on:
 *  - without a buffer on either side: E_POINTER, no frame call, the output
 *    untouched;
 *  - the frame call gets the input buffer and a size within it;
 *  - the copy never writes past the output's GetSize(), sets a length it
 *    copied, and the output's bytes are the processed input's;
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

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <class T>
    T Take()
    {
        T value{};
        const size_t n = m_size < sizeof value ? m_size : sizeof value;
        std::memcpy(&value, m_data, n);
        m_data += n;
        m_size -= n;
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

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

int g_typesHanded = 0;
int g_typesFreed = 0;

// A sample answering from the input; it records what is set on it.
struct FuzzSample {
    explicit FuzzSample(Input& in)
    {
        const uint8_t bytes = in.Take<uint8_t>();  // its buffer: at most 255 bytes
        const uint8_t choices = in.Take<uint8_t>();
        memory.assign(bytes + kCanaryBytes, kCanary);
        for (size_t i = 0; i < bytes; ++i) memory[i] = static_cast<BYTE>(i * 7 + bytes);
        size = in.Take<LONG>();
        length = in.Take<LONG>();
        if (size > static_cast<LONG>(bytes)) size = bytes;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    FuzzSample input(in), output(in);
    const uint8_t nulls = in.Take<uint8_t>();
    FuzzSample* inputSample = (nulls & 1) ? nullptr : &input;
    FuzzSample* outputSample = (nulls & 2) ? nullptr : &output;
    const std::vector<BYTE> outputBefore = output.memory;
    g_typesHanded = g_typesFreed = 0;

    int frameCalls = 0;
    std::vector<BYTE> processed;
    const auto process = [&](BYTE* buffer, long bufferSize) {
        ++frameCalls;
        Require(buffer == input.memory.data());
        Require(bufferSize >= 0 && static_cast<size_t>(bufferSize) <= input.Bytes());
        for (long i = 0; i < bufferSize; ++i) buffer[i] = static_cast<BYTE>(~buffer[i]);
        processed.assign(buffer, buffer + input.Bytes());
    };
    const auto freeType = [](AM_MEDIA_TYPE* type) {
        Require(type != nullptr);
        ++g_typesFreed;
        delete type;
    };
    const HRESULT result = orvane::TransformSample(inputSample, outputSample, process, freeType);

    Require(g_typesFreed == g_typesHanded);
    // The canary beyond the output's buffer is never written.
    for (size_t i = output.Bytes(); i < output.memory.size(); ++i) Require(output.memory[i] == kCanary);

    if (!inputSample || !outputSample || !input.HasBuffer() || !output.HasBuffer()) {
        Require(result == E_POINTER && frameCalls == 0);
        Require(output.memory == outputBefore && output.lengthsSet == 0 && output.flagsSet == 0);
        return 0;
    }
    Require(frameCalls == 1);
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
    // What was copied fits the output and is the processed input.
    Require(output.length >= 0 && output.length <= (output.size > 0 ? output.size : 0));
    Require(output.length <= (input.length > 0 ? input.length : 0));
    Require(std::equal(output.memory.begin(), output.memory.begin() + output.length, processed.begin()));
    // Past what was copied, the output's buffer is as it was.
    Require(std::equal(output.memory.begin() + output.length, output.memory.end(),
                       outputBefore.begin() + output.length));
    return 0;
}
