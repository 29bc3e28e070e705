// The shipped effects and their reference formulas.
#include "effect_cases.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "frames.h"

namespace orvane_test {

// Computes in floating point what each shipped effect should output for one channel of one pixel,
// and lists the effects with their parameters. A caller takes an entry from ShippedEffects and
// calls its reference with one value per listed parameter, in the table's order. The references
// read their input through Picture::At, which derives each byte from the shared pattern, so no
// pixels are stored.
uint8_t Picture::At(uint32_t x, uint32_t y, uint32_t channel) const
{
    return PatternByte(frame, x, y, channel);
}

namespace {

double Invert(const Picture& in, uint32_t x, uint32_t y, uint32_t c, const std::vector<float>& values)
{
    const double amount = values[0];
    const double v = in.At(x, y, c);
    return (1.0 - amount) * v + amount * (255.0 - v);
}

double BrightnessContrast(const Picture& in, uint32_t x, uint32_t y, uint32_t c, const std::vector<float>& values)
{
    // Both host values map from 0..1 to -1..1, with 0.5 neutral. The default 0.625 gives 0.25 for
    // each: a gain of 4^0.25 = 1.41 around 127.5, then 63.75 on top. An input of 200 gives about
    // 293.8, which is returned unclamped.
    const double brightness = 2.0 * values[0] - 1.0;
    const double contrast = 2.0 * values[1] - 1.0;
    const double v = in.At(x, y, c);
    return 127.5 + (v - 127.5) * std::pow(4.0, contrast) + brightness * 255.0;
}

double Posterize(const Picture& in, uint32_t x, uint32_t y, uint32_t c, const std::vector<float>& values)
{
    // Between 2 and 32 levels, so the divisor below is at least 1. A host value of 0.2 gives 8
    // levels 36.43 apart, and input 100 moves to 109.29.
    const double levels = std::round(2.0 + 30.0 * values[0]);
    const double step = 255.0 / (levels - 1.0);
    return std::round(in.At(x, y, c) / step) * step;
}

double Tint(const Picture& in, uint32_t x, uint32_t y, uint32_t c, const std::vector<float>& values)
{
    const uint8_t pixel[3] = {in.At(x, y, 0), in.At(x, y, 1), in.At(x, y, 2)};
    return TintFormula(pixel[c], TintLuma(pixel), c, values);
}

// Where a mirrored pixel comes from, along one axis of `size` pixels.
uint32_t MirrorSource(uint32_t position, uint32_t size, bool reverse)
{
    const uint32_t half = size / 2;
    // The middle of an odd size stays put: with size 5, positions 3 and 4 read 1 and 0, or in
    // reverse 0 and 1 read 4 and 3.
    const bool replaced = reverse ? position < half : position >= size - half;
    return replaced ? size - 1 - position : position;
}

double Mirror(const Picture& in, uint32_t x, uint32_t y, uint32_t c, const std::vector<float>& values)
{
    const bool topBottom = values[0] >= 0.5f;
    const bool reverse = values[1] >= 0.5f;
    if (topBottom) return in.At(x, MirrorSource(y, in.height, reverse), c);
    return in.At(MirrorSource(x, in.width, reverse), y, c);
}

}  // namespace

unsigned TintLuma(const uint8_t (&pixel)[3])
{
    // The weights add up to 256 and the 128 rounds to nearest, so white stays exactly 255.
    return (77u * pixel[2] + 150u * pixel[1] + 29u * pixel[0] + 128u) / 256u;
}

double TintFormula(unsigned value, unsigned luma, uint32_t c, const std::vector<float>& values)
{
    const double tint[3] = {values[2], values[1], values[0]};  // blue, green, red
    const double strength = values[3];
    return (1.0 - strength) * value + strength * tint[c] * luma;
}

const std::vector<EffectCase>& ShippedEffects()
{
    // Built once and kept, so references into it stay valid.
    static const std::vector<EffectCase> effects = {
        {"invert", "OVIN", "Invert", {{"Amount", 1.0f, FF_TYPE_STANDARD, "1.00"}}, &Invert, 0},
        {"brightness_contrast",
         "OVBC",
         "Bright/Contrast",
         {{"Brightness", 0.625f, FF_TYPE_STANDARD, "+0.25"}, {"Contrast", 0.625f, FF_TYPE_STANDARD, "x1.41"}},
         &BrightnessContrast,
         0},
        {"posterize", "OVPS", "Posterize", {{"Levels", 0.2f, FF_TYPE_STANDARD, "8"}}, &Posterize, 0},
        {"tint",
         "OVTN",
         "Tint",
         {{"Red", 1.0f, FF_TYPE_RED, "1.00"},
          {"Green", 0.8f, FF_TYPE_GREEN, "0.80"},
          {"Blue", 0.6f, FF_TYPE_BLUE, "0.60"},
          {"Strength", 0.5f, FF_TYPE_STANDARD, "0.50"}},
         &Tint,
         1},
        {"mirror",
         "OVMR",
         "Mirror",
         {{"Top/Bottom", 0.0f, FF_TYPE_BOOLEAN, "Off"}, {"Reverse", 0.0f, FF_TYPE_BOOLEAN, "Off"}},
         &Mirror,
         0},
    };
    return effects;
}

const EffectCase& ShippedEffect(const char* module)
{
    for (const EffectCase& effect : ShippedEffects())
        if (std::string(effect.module) == module) return effect;
    // An unknown name has no entry to refer to.
    std::abort();
}

std::ostream& operator<<(std::ostream& out, const EffectCase& effect)
{
    return out << effect.module;
}

}  // namespace orvane_test
