// Fitting a vector program to a tone table, and running one the way the
// vector loops do.
#include "tone_program.h"

#include <algorithm>

namespace orvane_ff {

namespace {

// How a stage's result is used: the last stage's is packed to bytes (so a
// result of 255 or more reads 255, and saturating at 0 reads 0); a first
// stage's feeds the second stage and must be exact.
enum class StageUse { Last, First };

struct Targets {
    int values[256];
    int count = 0;  // inputs 0 .. count - 1
};

int64_t StageProduct(int x, int scale, int multiplier)
{
    return (static_cast<int64_t>(x) * scale * multiplier) >> 16;
}

// The offset interval that makes `multiplier` reproduce every target, or
// false. Offsets below zero are allowed only with `negative`.
bool OffsetFor(const Targets& targets, int scale, int multiplier, int shift, StageUse use, bool negative,
               int64_t& offset)
{
    const int64_t one = int64_t{1} << shift;
    int64_t lo = negative ? -65535 : 0;
    int64_t hi = 65535;
    for (int x = 0; x < targets.count && lo <= hi; ++x) {
        const int64_t p = StageProduct(x, scale, multiplier);
        const int t = targets.values[x];
        if (use == StageUse::Last && t == 0 && negative) {
            hi = std::min(hi, one - 1 - p);  // anything at or below zero reads 0
        } else if (use == StageUse::Last && t == 255) {
            lo = std::max(lo, 255 * one - p);  // the add saturates and the pack holds it at 255
        } else {
            lo = std::max({lo, t * one - p, -p});
            hi = std::min({hi, t * one + one - 1 - p, int64_t{65535} - p});
        }
    }
    if (lo > hi) return false;
    offset = lo;
    return true;
}

// Whether a target's value pins y to its step from both sides: a packed
// 255 only from below, and a 0 that may saturate only from above.
bool TwoSided(int value, StageUse use, bool negative)
{
    return use == StageUse::First || (value != 255 && !(value == 0 && negative));
}

// The slopes (output steps per input step) of the straight lines that pass
// through every target's step: for two targets i < j, a line within both
// steps rises by more than t[j] - t[i] - 1 and less than t[j] - t[i] + 1.
// Targets held from one side only (0 and 255, which come first and last in a
// rising table) are left out.
bool SlopeBounds(const Targets& targets, StageUse use, bool negative, double& lowest, double& highest)
{
    lowest = 0.0;
    highest = 65536.0;
    int first = 0, last = targets.count - 1;
    while (first <= last && !TwoSided(targets.values[first], use, negative)) ++first;
    while (last >= first && !TwoSided(targets.values[last], use, negative)) --last;
    for (int gap = 1; gap <= last - first; ++gap) {
        int most = -256, least = 256;
        for (int i = first; i + gap <= last; ++i) {
            const int rise = targets.values[i + gap] - targets.values[i];
            most = std::max(most, rise);
            least = std::min(least, rise);
        }
        lowest = std::max(lowest, (most - 1.0) / gap);
        highest = std::min(highest, (least + 1.0) / gap);
    }
    return lowest <= highest;
}

bool FitStageWithScale(const Targets& targets, int scale, StageUse use, bool negative, ToneStage& stage)
{
    double lowest, highest;
    if (!SlopeBounds(targets, use, negative, lowest, highest)) return false;
    // The widest shift keeps the most fraction bits; narrower ones are tried
    // while the multipliers the slopes allow still fit 16 bits.
    for (int shift = 8; shift >= 0; --shift) {
        // Multiplier per unit of slope; the products' rounding down moves a
        // line by less than one unit of y, so a few more multipliers are tried.
        const double perSlope = static_cast<double>(int64_t{1} << (16 + shift)) / scale;
        const double margin = 2.0 + 2.0 * perSlope / (targets.count * static_cast<double>(int64_t{1} << shift));
        const double from = lowest * perSlope - margin;
        const double to = highest * perSlope + margin;
        if (from > 65535.0) continue;
        const int first = std::max(0, static_cast<int>(from));
        const int last = static_cast<int>(std::min(65535.0, to + 1.0));
        for (int multiplier = first; multiplier <= last; ++multiplier) {
            int64_t offset;
            if (!OffsetFor(targets, scale, multiplier, shift, use, negative, offset)) continue;
            stage.scale = static_cast<uint16_t>(scale);
            stage.multiplier = static_cast<uint16_t>(multiplier);
            stage.add = static_cast<uint16_t>(std::max<int64_t>(offset, 0));
            stage.subtract = static_cast<uint16_t>(std::max<int64_t>(-offset, 0));
            stage.shift = static_cast<uint8_t>(shift);
            return true;
        }
    }
    return false;
}

// A stage over inputs 0 .. count - 1, trying the scales that spread them
// over most of 16 bits: each gives the products a different rounding.
bool FitStage(const Targets& targets, StageUse use, ToneStage& stage)
{
    const int largest = targets.count > 1 ? 65535 / (targets.count - 1) : 65535;
    for (int k = 0; k < 8; ++k) {
        const int scale = largest - k;
        if (scale < 1) break;
        if (FitStageWithScale(targets, scale, use, true, stage)) return true;
    }
    return false;
}

// y of a stage for its spread input w, before the shift.
uint16_t StageSum(const ToneStage& stage, uint16_t w)
{
    const uint32_t p = (uint32_t{w} * stage.multiplier) >> 16;
    const uint32_t added = std::min<uint32_t>(p + stage.add, 65535);
    return static_cast<uint16_t>(added > stage.subtract ? added - stage.subtract : 0);
}

// 16-bit lanes wrap; fitted programs never rely on it.
uint16_t Spread(const ToneStage& stage, uint16_t x)
{
    return static_cast<uint16_t>(x * stage.scale);
}

bool Reproduces(const ToneProgram& program, const uint8_t (&table)[256])
{
    for (int v = 0; v < 256; ++v)
        if (RunToneProgram(program, static_cast<uint8_t>(v)) != table[v]) return false;
    return true;
}

}  // namespace

uint8_t RunToneProgram(const ToneProgram& program, uint8_t v)
{
    uint16_t x = static_cast<uint8_t>(v ^ program.flip);
    if (program.shape == ToneShape::Clamped) x = std::min<uint16_t>(x > program.low ? x - program.low : 0, program.span);
    uint16_t y = StageSum(program.first, Spread(program.first, x));
    if (program.shape == ToneShape::Stepped) {
        const uint16_t level = static_cast<uint16_t>(y & ~((1u << program.first.shift) - 1));
        y = StageSum(program.second, level);
    }
    const ToneStage& last = program.shape == ToneShape::Stepped ? program.second : program.first;
    return static_cast<uint8_t>(std::min(y >> last.shift, 255));
}

ToneProgram FitToneProgram(const uint8_t (&table)[256])
{
    ToneProgram program;
    bool rising = true, falling = true;
    for (int v = 1; v < 256; ++v) {
        rising = rising && table[v] >= table[v - 1];
        falling = falling && table[v] <= table[v - 1];
    }
    if (!rising && !falling) return program;
    program.flip = rising ? 0 : 0xFF;
    int u[256];
    for (int v = 0; v < 256; ++v) u[v] = table[v ^ program.flip];

    // Plain: every input, the cheapest loop.
    Targets all;
    all.count = 256;
    std::copy(u, u + 256, all.values);
    program.shape = ToneShape::Plain;
    if (FitStageWithScale(all, 257, StageUse::Last, false, program.first) && Reproduces(program, table))
        return program;

    // Clamped: the flat ends held, the rest spread over 16 bits.
    int low = 0, high = 255;
    while (low < 255 && u[low + 1] == u[0]) ++low;
    while (high > low && u[high - 1] == u[255]) --high;
    program.low = static_cast<uint8_t>(low);
    program.span = static_cast<uint8_t>(high - low);
    Targets between;
    between.count = high - low + 1;
    std::copy(u + low, u + high + 1, between.values);
    program.shape = ToneShape::Clamped;
    if (FitStage(between, StageUse::Last, program.first) && Reproduces(program, table)) return program;

    // Stepped: inputs to levels with a Plain stage, levels to values.
    Targets levels, values;
    levels.count = 256;
    for (int v = 0; v < 256; ++v) {
        if (v == 0 || u[v] != u[v - 1]) values.values[values.count++] = u[v];
        levels.values[v] = values.count - 1;
    }
    program.low = 0;
    program.span = 255;
    program.shape = ToneShape::Stepped;
    if (FitStageWithScale(levels, 257, StageUse::First, false, program.first) &&
        FitStageWithScale(values, 1 << program.first.shift, StageUse::Last, false, program.second) &&
        Reproduces(program, table))
        return program;

    return ToneProgram{};
}

}  // namespace orvane_ff
