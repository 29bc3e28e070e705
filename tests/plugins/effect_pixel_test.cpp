/*
 * What every shipped effect does to the pixels of known frames, against the
 * reference formulas of effect_cases.cpp: bottom-up and top-down frames,
 * widths whose DIB rows carry filler bytes and widths whose rows do not,
 * several parameter settings including both ends, and empty frames. Frames
 * reach the effect as FreeFrame 1.0 defines them and as the filter hands
 * them over: packed rows, in a buffer of exactly width * 3 * height bytes
 * (so the sanitizers see any write beyond it). They are built and compared
 * as the DIB frames of a stream, whose filler stays as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/frame_rows.h"
#include "effect_fixture.h"
#include "frames.h"

namespace orvane_test {
namespace {

VideoInfoStruct VideoInfoOf(const FrameFormat& format)
{
    return {static_cast<FFUInt32>(format.width), RowCount(format), FF_DEPTH_24,
            format.height > 0 ? FFUInt32{FF_ORIENTATION_BL} : FFUInt32{FF_ORIENTATION_TL}};
}

// The frame the effect should make of pattern frame `frame`: pixels from the
// reference, filler bytes as they were. Where the effect's result lies within
// `tolerance` of the reference, the result itself is taken, so the comparison
// below names the first byte that is really wrong.
std::vector<uint8_t> ExpectedFrame(const EffectCase& effect, const FrameFormat& format, uint32_t frame,
                                   const std::vector<float>& values, const std::vector<uint8_t>& actual)
{
    std::vector<uint8_t> expected = MakeFrame(format, frame);
    const Picture in{static_cast<uint32_t>(format.width), RowCount(format), frame};
    const uint32_t stride = RowStride(format.width);
    for (uint32_t row = 0; row < in.height; ++row) {
        const uint32_t y = format.height > 0 ? in.height - 1 - row : row;
        for (uint32_t x = 0; x < in.width; ++x) {
            for (uint32_t c = 0; c < 3; ++c) {
                const size_t offset = size_t{row} * stride + 3 * x + c;
                const double value = std::round(effect.reference(in, x, y, c, values));
                const int reference = static_cast<int>(std::clamp(value, 0.0, 255.0));
                const bool close = offset < actual.size() && std::abs(actual[offset] - reference) <= effect.tolerance;
                expected[offset] = static_cast<uint8_t>(close ? actual[offset] : reference);
            }
        }
    }
    return expected;
}

// FF_PROCESSFRAME on the DIB frame in `buffer`, packed for the effect and
// unpacked again into `buffer`, whose filler bytes the effect never sees.
uint32_t ProcessPacked(const PluginModule& module, FFInstanceID id, const FrameFormat& format,
                      std::vector<uint8_t>& buffer)
{
    const orvane::FrameRows rows = orvane::FrameRows::Of(static_cast<uint32_t>(format.width), RowCount(format));
    std::vector<uint8_t> packed(static_cast<size_t>(rows.PackedBytes()));
    orvane::PackRows(rows, buffer.data(), packed.data());
    const uint32_t answer = module.Call32(FF_PROCESSFRAME, reinterpret_cast<FFMixed>(packed.data()), id);
    orvane::UnpackRows(rows, packed.data(), buffer.data(), nullptr);
    return answer;
}

std::vector<float> Defaults(const EffectCase& effect)
{
    std::vector<float> values;
    for (const ParameterCase& parameter : effect.parameters) values.push_back(parameter.defaultValue);
    return values;
}

// Parameter settings: the defaults, both ends, and two mixes that set
// neighbouring parameters apart (each switch of the mirror both ways).
std::vector<std::vector<float>> Settings(const EffectCase& effect)
{
    const size_t count = effect.parameters.size();
    std::vector<float> mixed(count), otherMix(count);
    for (size_t i = 0; i < count; ++i) {
        mixed[i] = i % 2 == 0 ? 0.3f : 0.8f;
        otherMix[i] = i % 2 == 0 ? 0.8f : 0.3f;
    }
    return {Defaults(effect), std::vector<float>(count, 0.0f), std::vector<float>(count, 1.0f), mixed, otherMix};
}

// Bottom-up (height > 0) and top-down (height < 0); DIB rows of 15, 21, 183,
// 3, 6 and 9 pixel bytes carry filler bytes, rows of 12 and 24 do not; odd
// and even widths and heights for the mirror's middle column and row.
const FrameFormat kFormats[] = {{5, 3}, {4, -2}, {7, -4}, {61, 9}, {1, 1}, {2, 5}, {3, -7}, {8, 6}};

using EffectPixels = EffectTest;

TEST_P(EffectPixels, FramesMatchTheReference)
{
    uint32_t frame = 0;
    for (const FrameFormat& format : kFormats) {
        const FFInstanceID id = Instantiate(VideoInfoOf(format));
        for (const std::vector<float>& values : Settings(m_effect)) {
            const std::string context = "setting " + testing::PrintToString(values);
            SetParameters(id, values);
            std::vector<uint8_t> buffer = MakeFrame(format, ++frame);
            ASSERT_EQ(FF_SUCCESS, ProcessPacked(m_module, id, format, buffer)) << context;
            EXPECT_TRUE(FrameBytesEqual(format, frame, ExpectedFrame(m_effect, format, frame, values, buffer), buffer))
                << context;
        }
    }
}

TEST_P(EffectPixels, InstancesProcessWithTheirOwnSettings)
{
    const FrameFormat format{61, 9};
    const FFInstanceID low = Instantiate(VideoInfoOf(format));
    const FFInstanceID high = Instantiate(VideoInfoOf(format));
    const std::vector<float> lowValues(m_effect.parameters.size(), 0.0f);
    const std::vector<float> highValues(m_effect.parameters.size(), 1.0f);
    SetParameters(low, lowValues);
    SetParameters(high, highValues);
    // Alternating, so tables shared between instances would show.
    for (uint32_t frame = 1; frame <= 2; ++frame) {
        for (const auto& [id, values] : {std::make_pair(low, lowValues), std::make_pair(high, highValues)}) {
            std::vector<uint8_t> buffer = MakeFrame(format, frame);
            ASSERT_EQ(FF_SUCCESS, ProcessPacked(m_module, id, format, buffer));
            EXPECT_TRUE(FrameBytesEqual(format, frame, ExpectedFrame(m_effect, format, frame, values, buffer), buffer));
        }
    }
}

TEST_P(EffectPixels, EmptyFramesAreLeftAlone)
{
    for (const VideoInfoStruct& info : {VideoInfoStruct{0, 3, FF_DEPTH_24, FF_ORIENTATION_BL},
                                        VideoInfoStruct{4, 0, FF_DEPTH_24, FF_ORIENTATION_TL},
                                        VideoInfoStruct{0, 0, FF_DEPTH_24, FF_ORIENTATION_TL}}) {
        const std::string context = std::to_string(info.frameWidth) + " x " + std::to_string(info.frameHeight);
        const FFInstanceID id = Instantiate(info);
        // A buffer the effect must not touch at all.
        const FrameFormat guardFormat{4, 4};
        std::vector<uint8_t> guard = MakeFrame(guardFormat, 1);
        EXPECT_EQ(FF_SUCCESS, m_module.Call32(FF_PROCESSFRAME, reinterpret_cast<FFMixed>(guard.data()), id)) << context;
        EXPECT_TRUE(IsPatternFrame(guardFormat, 1, guard)) << context;
    }
}

ORVANE_FOR_EVERY_EFFECT(EffectPixels);

}  // namespace
}  // namespace orvane_test
