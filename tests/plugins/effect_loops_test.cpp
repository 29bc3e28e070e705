/*
 * Every vector form of the effects' loops against the plain form it must
 * reproduce byte for byte, for each form this processor runs, each forced in
 * turn. The tone effects' own tables over a spread of parameter values, tint
 * over a spread of weights, mirror in all four directions; every input byte
 * at every position of a register, every stretch length up to a few
 * registers, and whole frames bottom-up and top-down, packed and with row
 * filler, which must stay as it was. Every stretch ends where an inaccessible
 * page begins, and again begins where one ends, so reading or writing past
 * either end faults; so does every frame at its end. Tint's plain form itself
 * is held to its formula, within one level, for every colour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "effect_cases.h"
#include "guarded_buffer.h"
#include "plugins/brightness_contrast/brightness_contrast_table.h"
#include "plugins/invert/invert_table.h"
#include "plugins/mirror/mirror_loop.h"
#include "plugins/posterize/posterize_table.h"
#include "plugins/tint/tint_loop.h"
#include "tone_blocks.h"
#include "tone_map.h"

namespace orvane_test {
namespace {

using orvane_ff::SimdPath;

struct PathCase {
    const char* name;
    SimdPath path;
};

// Test names and failures show the path's name, not its bytes.
std::ostream& operator<<(std::ostream& out, const PathCase& c)
{
    return out << c.name;
}

const PathCase kVectorPaths[] = {
    {"sse2", SimdPath::Sse2},
    {"ssse3", SimdPath::Ssse3},
    {"avx2", SimdPath::Avx2},
    {"avx512", SimdPath::Avx512},
};

class EffectLoops : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override
    {
        if (!orvane_ff::SimdPathRuns(GetParam().path)) GTEST_SKIP() << "this processor has no " << GetParam().name;
    }
    SimdPath Path() const { return GetParam().path; }
};

// Byte i of a stretch: within 8192 bytes every value stands at every
// position modulo 32, the widest register (i = 256 q + r holds r + q).
uint8_t EveryByteEverywhere(std::size_t i)
{
    return static_cast<uint8_t>(i + i / 256);
}

// Stretch lengths: every one up to three registers of the widest loop (64
// bytes), and every remainder of such a register past 8192.
std::vector<std::size_t> StretchLengths()
{
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 192; ++n) lengths.push_back(n);
    for (std::size_t r = 0; r <= 64; ++r) lengths.push_back(8192 + r);
    return lengths;
}

// Both ends of a stretch are tried against an inaccessible page.
const Guarded kGuardedEnds[] = {Guarded::End, Guarded::Start};

const char* Describe(Guarded side)
{
    return side == Guarded::End ? "guarded after" : "guarded before";
}

// The first byte where `actual` differs from `expected`, for messages.
std::string FirstDifference(const uint8_t* expected, const uint8_t* actual, std::size_t size, const uint8_t* input)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (expected[i] != actual[i]) {
            return "byte " + std::to_string(i) + (input ? " (in " + std::to_string(input[i]) + ")" : std::string()) +
                   ": " + std::to_string(actual[i]) + ", expected " + std::to_string(expected[i]);
        }
    }
    return {};
}

// ---- the tone effects --------------------------------------------------

struct ToneTable {
    std::string name;
    uint8_t table[256];
};

// Each tone effect's own table over a spread of its parameter values, and
// two tables no vector program reproduces (a zigzag; a contrast whose line
// passes a step's edge closer than 16-bit arithmetic resolves), which must
// still come out right through the table loop.
std::vector<ToneTable> ToneTables()
{
    std::vector<ToneTable> tables;
    auto add = [&](std::string name, auto fill) {
        tables.emplace_back();
        tables.back().name = std::move(name);
        fill(tables.back().table);
    };
    const float amounts[] = {0.0f, 1e-6f, 0.25f, 0.5f, 0.75f, 0.999999f, 1.0f};
    for (float amount : amounts)
        add("invert " + std::to_string(amount), [&](uint8_t(&t)[256]) { orvane_ff::FillInvertTable(amount, t); });
    for (int k = 1; k < 40; ++k) {
        const float amount = k / 40.0f;
        add("invert " + std::to_string(amount), [&](uint8_t(&t)[256]) { orvane_ff::FillInvertTable(amount, t); });
    }
    for (int b = -8; b <= 8; ++b) {
        for (int c = -8; c <= 8; ++c) {
            const float brightness = b / 8.0f, contrast = c / 8.0f;
            add("brightness " + std::to_string(brightness) + " contrast " + std::to_string(contrast),
                [&](uint8_t(&t)[256]) { orvane_ff::FillBrightnessContrastTable(brightness, contrast, t); });
        }
    }
    for (int levels = 2; levels <= 32; ++levels)
        add("posterize " + std::to_string(levels), [&](uint8_t(&t)[256]) { orvane_ff::FillPosterizeTable(levels, t); });
    add("zigzag", [](uint8_t(&t)[256]) {
        for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(v % 2 ? 255 - v : v);
    });
    add("brightness 0 contrast 0.06 (host 0.53)",
        [](uint8_t(&t)[256]) { orvane_ff::FillBrightnessContrastTable(0.0f, 0.0599999428f, t); });
    return tables;
}

bool HasVectorProgram(const ToneTable& table)
{
    return table.name != "zigzag" && table.name.rfind("brightness 0 contrast 0.06", 0) != 0;
}

TEST(ToneProgramFit, EveryTableOfTheEffectsSpreadGetsAVectorProgram)
{
    for (const ToneTable& table : ToneTables()) {
        const orvane_ff::ToneProgram program = orvane_ff::FitToneProgram(table.table);
        EXPECT_EQ(HasVectorProgram(table), program.shape != orvane_ff::ToneShape::Table) << table.name;
        // The program is checked against the table where it is made; so is its emulation here.
        if (program.shape == orvane_ff::ToneShape::Table) continue;
        for (int v = 0; v < 256; ++v) {
            ASSERT_EQ(table.table[v], orvane_ff::RunToneProgram(program, static_cast<uint8_t>(v)))
                << table.name << ", byte " << v;
        }
    }
}

// The shuffle form is what keeps posterize at memory speed without AVX-512;
// a fit that refuses its tables would only show as a slower frame.
TEST(ToneBlocksFit, PosterizeUpToSixteenLevelsGetsBlocks)
{
    for (int levels = 2; levels <= 16; ++levels) {
        uint8_t table[256];
        orvane_ff::FillPosterizeTable(levels, table);
        EXPECT_TRUE(orvane_ff::FitToneBlocks(table).fits) << levels << " levels";
    }
}

TEST_P(EffectLoops, ToneTablesAreReproducedForEveryByteAndLength)
{
    const std::vector<ToneTable> tables = ToneTables();
    std::vector<orvane_ff::ToneMap> maps(tables.size());
    for (std::size_t t = 0; t < tables.size(); ++t) {
        std::memcpy(maps[t].table, tables[t].table, sizeof maps[t].table);
        maps[t].Prepare();
    }
    for (std::size_t length : StretchLengths()) {
        for (Guarded side : kGuardedEnds) {
            GuardedBuffer stretch(length, side);
            std::vector<uint8_t> input(length), expected(length);
            for (std::size_t i = 0; i < length; ++i) input[i] = EveryByteEverywhere(i);
            for (std::size_t t = 0; t < tables.size(); ++t) {
                const std::string context = tables[t].name + ", " + std::to_string(length) + " bytes, " + Describe(side);
                for (std::size_t i = 0; i < length; ++i) expected[i] = tables[t].table[input[i]];
                std::memcpy(stretch.Data(), input.data(), length);
                maps[t].Apply(stretch.Data(), length, Path());
                const std::string difference = FirstDifference(expected.data(), stretch.Data(), length, input.data());
                ASSERT_TRUE(difference.empty()) << context << ": " << difference;
                ASSERT_TRUE(stretch.FillerUntouched()) << context;
            }
        }
    }
}

// ---- tint ----------------------------------------------------------------

struct TintSetting {
    const char* name;
    float red, green, blue, strength;
};

// Both ends of every weight, the default sepia, and mixes; a strength of 1
// with a full channel paints with 256, which the vector forms write another way.
const TintSetting kTintSettings[] = {
    {"sepia", 1.0f, 0.8f, 0.6f, 0.5f},         {"strength 0", 1.0f, 0.8f, 0.6f, 0.0f},
    {"strength 1/512", 1.0f, 1.0f, 1.0f, 1.0f / 512}, {"full white tint", 1.0f, 1.0f, 1.0f, 1.0f},
    {"full sepia", 1.0f, 0.8f, 0.6f, 1.0f},     {"black tint", 0.0f, 0.0f, 0.0f, 0.7f},
    {"mixed", 0.3f, 0.9f, 0.05f, 0.37f},        {"nearly full", 0.999f, 0.5f, 0.001f, 0.998f},
};

// Pixel i of a stretch: i = 10 j + m holds channel c = (j (2c + 1) + 37 m +
// 85 c) mod 256, so over 2560 pixels every value stands in every channel at
// every pixel position modulo 10 (the widest register), with channels apart.
void FillTintPixels(uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = i / 10, m = i % 10;
        for (std::size_t c = 0; c < 3; ++c) bytes[3 * i + c] = static_cast<uint8_t>(j * (2 * c + 1) + 37 * m + 85 * c);
    }
}

// Stretches of every length up to six registers of the widest loop (60
// bytes, 20 pixels), and every remainder of such a register past 2560 pixels.
TEST_P(EffectLoops, TintReproducesItsPlainFormForEveryByteAndLength)
{
    std::vector<std::size_t> counts;
    for (std::size_t n = 0; n <= 120; ++n) counts.push_back(n);
    for (std::size_t r = 0; r <= 20; ++r) counts.push_back(2560 + r);
    for (std::size_t count : counts) {
        for (Guarded side : kGuardedEnds) {
            GuardedBuffer stretch(3 * count, side);
            std::vector<uint8_t> input(3 * count), expected;
            FillTintPixels(input.data(), count);
            for (const TintSetting& s : kTintSettings) {
                const std::string context =
                    std::string(s.name) + ", " + std::to_string(count) + " pixels, " + Describe(side);
                const orvane_ff::TintWeights weights = orvane_ff::TintWeightsFor(s.red, s.green, s.blue, s.strength);
                expected = input;
                orvane_ff::TintPixelsPlain(expected.data(), count, weights);
                std::memcpy(stretch.Data(), input.data(), input.size());
                orvane_ff::TintPixels(stretch.Data(), count, weights, Path());
                const std::string difference =
                    FirstDifference(expected.data(), stretch.Data(), input.size(), input.data());
                ASSERT_TRUE(difference.empty()) << context << ": " << difference;
                ASSERT_TRUE(stretch.FillerUntouched()) << context;
            }
        }
    }
}

// All 2^24 colours, for two settings: every combination of channel and luma.
TEST_P(EffectLoops, TintReproducesItsPlainFormForEveryColour)
{
    constexpr std::size_t kColours = std::size_t{1} << 24;
    std::vector<uint8_t> input(3 * kColours);
    for (std::size_t i = 0; i < kColours; ++i) {
        input[3 * i] = static_cast<uint8_t>(i);
        input[3 * i + 1] = static_cast<uint8_t>(i >> 8);
        input[3 * i + 2] = static_cast<uint8_t>(i >> 16);
    }
    for (const TintSetting& s : {kTintSettings[0], kTintSettings[6]}) {
        const orvane_ff::TintWeights weights = orvane_ff::TintWeightsFor(s.red, s.green, s.blue, s.strength);
        std::vector<uint8_t> expected = input, actual = input;
        orvane_ff::TintPixelsPlain(expected.data(), kColours, weights);
        orvane_ff::TintPixels(actual.data(), kColours, weights, Path());
        const std::string difference = FirstDifference(expected.data(), actual.data(), actual.size(), input.data());
        EXPECT_TRUE(difference.empty()) << s.name << ": " << difference;
    }
}

// The plain form, and so every vector form, stays within the effect's
// tolerance (one level) of its formula for every colour, at every setting
// above: 8-bit weights, rounded once.
TEST(TintPlainForm, IsWithinOneLevelOfTheFormulaForEveryColour)
{
    constexpr std::size_t kColours = std::size_t{1} << 24;
    const int tolerance = ShippedEffect("tint").tolerance;
    std::vector<uint8_t> input(3 * kColours);
    for (std::size_t i = 0; i < kColours; ++i) {
        input[3 * i] = static_cast<uint8_t>(i);
        input[3 * i + 1] = static_cast<uint8_t>(i >> 8);
        input[3 * i + 2] = static_cast<uint8_t>(i >> 16);
    }
    std::vector<uint8_t> reference(3 * 256 * 256);  // rounded formula by channel, value, luma
    for (const TintSetting& s : kTintSettings) {
        const std::vector<float> values = {s.red, s.green, s.blue, s.strength};
        for (uint32_t c = 0; c < 3; ++c)
            for (unsigned value = 0; value < 256; ++value)
                for (unsigned luma = 0; luma < 256; ++luma)
                    reference[(c * 256 + value) * 256 + luma] = static_cast<uint8_t>(
                        std::clamp(std::round(TintFormula(value, luma, c, values)), 0.0, 255.0));
        std::vector<uint8_t> output = input;
        orvane_ff::TintPixelsPlain(output.data(), kColours, orvane_ff::TintWeightsFor(s.red, s.green, s.blue, s.strength));
        int worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t p = 0; p < kColours; ++p) {
            const uint8_t pixel[3] = {input[3 * p], input[3 * p + 1], input[3 * p + 2]};
            const unsigned luma = TintLuma(pixel);
            for (uint32_t c = 0; c < 3; ++c) {
                const int difference = std::abs(output[3 * p + c] - reference[(c * 256 + pixel[c]) * 256 + luma]);
                if (difference > worst) {
                    worst = difference;
                    worstAt = 3 * p + c;
                }
            }
        }
        EXPECT_LE(worst, tolerance) << s.name << ": byte " << worstAt << " (in " << int{input[worstAt]} << ") is "
                                    << int{output[worstAt]} << ", " << worst << " levels from the formula";
    }
}

// ---- mirror --------------------------------------------------------------

TEST_P(EffectLoops, ReversedPixelsMatchThePlainFormForEveryLength)
{
    std::vector<std::size_t> counts;
    for (std::size_t n = 0; n <= 60; ++n) counts.push_back(n);
    counts.push_back(1000);
    for (std::size_t count : counts) {
        // Source and target each end, or begin, at an inaccessible page, as
        // the halves of a frame's last or first row may.
        for (Guarded side : kGuardedEnds) {
            const std::string context = std::to_string(count) + " pixels, " + Describe(side);
            GuardedBuffer from(3 * count, side), to(3 * count, side);
            for (std::size_t i = 0; i < 3 * count; ++i) from.Data()[i] = EveryByteEverywhere(i);
            std::vector<uint8_t> expected(3 * count);
            orvane_ff::ReversePixelsPlain(from.Data(), expected.data(), count);
            orvane_ff::ReversePixels(from.Data(), to.Data(), count, Path());
            const std::string difference = FirstDifference(expected.data(), to.Data(), 3 * count, nullptr);
            EXPECT_TRUE(difference.empty()) << context << ": " << difference;
            EXPECT_TRUE(to.FillerUntouched() && from.FillerUntouched()) << context;
        }
    }
}

// ---- whole frames ----------------------------------------------------------

struct FrameEffect {
    std::string name;
    void (*process)(const orvane_ff::Frame& frame, SimdPath path, int variant);
    int variant;
};

// A few settings of each effect; the tables and weights are spread above.
std::vector<FrameEffect> FrameEffects()
{
    const auto tone = [](const orvane_ff::Frame& frame, SimdPath path, int variant) {
        static const std::vector<orvane_ff::ToneMap> maps = [] {
            std::vector<orvane_ff::ToneMap> prepared(3);
            orvane_ff::FillInvertTable(1.0f, prepared[0].table);
            orvane_ff::FillBrightnessContrastTable(0.25f, 0.25f, prepared[1].table);
            orvane_ff::FillPosterizeTable(8, prepared[2].table);
            for (orvane_ff::ToneMap& map : prepared) map.Prepare();
            return prepared;
        }();
        maps[variant].ApplyToFrame(frame, path);
    };
    const auto tint = [](const orvane_ff::Frame& frame, SimdPath path, int variant) {
        const TintSetting& s = kTintSettings[variant];
        orvane_ff::TintFrame(frame, orvane_ff::TintWeightsFor(s.red, s.green, s.blue, s.strength), path);
    };
    const auto mirror = [](const orvane_ff::Frame& frame, SimdPath path, int variant) {
        orvane_ff::MirrorFrame(frame, variant & 1, variant & 2, path);
    };
    return {{"invert", tone, 0},           {"brightness_contrast", tone, 1}, {"posterize", tone, 2},
            {"tint sepia", tint, 0},       {"tint mixed", tint, 6},          {"mirror left onto right", mirror, 0},
            {"mirror top onto bottom", mirror, 1}, {"mirror right onto left", mirror, 2},
            {"mirror bottom onto top", mirror, 3}};
}

struct FrameLayout {
    uint32_t width, height;
    bool topDown, padded;
    std::string Describe() const
    {
        return std::to_string(width) + " x " + std::to_string(height) + (topDown ? " top-down" : " bottom-up") +
               (padded ? ", rows padded to 4 bytes" : ", packed rows");
    }
};

// Widths 1 to 45 (every pixel remainder of the widest registers, and rows
// of 3 to 135 bytes), odd and even heights, both orientations; rows packed
// and, where 3 * width is no multiple of 4, padded.
std::vector<FrameLayout> FrameLayouts()
{
    std::vector<FrameLayout> layouts;
    for (uint32_t width = 1; width <= 45; ++width)
        for (uint32_t height : {1u, 2u, 5u})
            for (bool topDown : {false, true})
                for (bool padded : {false, true})
                    if (!padded || (3 * width) % 4 != 0) layouts.push_back({width, height, topDown, padded});
    return layouts;
}

TEST_P(EffectLoops, FramesMatchThePlainFormAndKeepTheirFiller)
{
    for (const FrameLayout& layout : FrameLayouts()) {
        orvane_ff::FrameGeometry geometry;
        geometry.width = layout.width;
        geometry.height = layout.height;
        geometry.rowBytes = 3 * std::size_t{layout.width};
        geometry.stride = layout.padded ? (geometry.rowBytes + 3) & ~std::size_t{3} : geometry.rowBytes;
        geometry.topDown = layout.topDown;
        const std::size_t size = geometry.stride * layout.height;
        std::vector<uint8_t> input(size);
        for (std::size_t i = 0; i < size; ++i) input[i] = EveryByteEverywhere(i * 7);
        for (const FrameEffect& effect : FrameEffects()) {
            const std::string context = effect.name + ", " + layout.Describe();
            std::vector<uint8_t> expected = input;
            effect.process(orvane_ff::Frame{expected.data(), geometry}, SimdPath::Scalar, effect.variant);
            GuardedBuffer frame(size);
            std::memcpy(frame.Data(), input.data(), size);
            effect.process(orvane_ff::Frame{frame.Data(), geometry}, Path(), effect.variant);
            const std::string difference = FirstDifference(expected.data(), frame.Data(), size, input.data());
            ASSERT_TRUE(difference.empty()) << context << ": " << difference;
            for (std::size_t row = 0; row < layout.height; ++row) {
                for (std::size_t k = geometry.rowBytes; k < geometry.stride; ++k) {
                    const std::size_t at = row * geometry.stride + k;
                    ASSERT_EQ(input[at], frame.Data()[at]) << context << ": filler byte " << k << " of row " << row;
                }
            }
            ASSERT_TRUE(frame.FillerUntouched()) << context;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forced, EffectLoops, ::testing::ValuesIn(kVectorPaths), CaseName());

// ---- the choice of path ----------------------------------------------------

// The processor's own answer, asked through the compiler's run-time check
// (its own cpuid and xgetbv code), must agree with ours.
TEST(SimdPathChoice, WidestPathIsTheOneTheProcessorReports)
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    SimdPath expected = SimdPath::Scalar;
    if (__builtin_cpu_supports("sse2")) expected = SimdPath::Sse2;
    if (expected == SimdPath::Sse2 && __builtin_cpu_supports("ssse3")) expected = SimdPath::Ssse3;
    if (expected == SimdPath::Ssse3 && __builtin_cpu_supports("avx2")) expected = SimdPath::Avx2;
    if (expected == SimdPath::Avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        expected = SimdPath::Avx512;
#else
    const SimdPath expected = SimdPath::Scalar;
#endif
    EXPECT_STREQ(orvane_ff::SimdPathName(expected), orvane_ff::SimdPathName(orvane_ff::BestSimdPath()));
}

}  // namespace
}  // namespace orvane_test
