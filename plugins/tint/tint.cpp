/*
 * Tint: colours the picture with one tint, like an old sepia print when the
 * tint is a warm brown, while keeping its light and dark.
 *
 * Parameters:
 *   Red, Green, Blue (0..1 each, default 1, 0.8, 0.6: a sepia brown): the tint.
 *   Strength (0..1, default 0.5): how far the picture moves from its own colours
 *     towards the tinted grey picture; 0 leaves it as it is.
 * For each colour c: out = (1 - strength) * in + strength * tint_c * luma,
 * with luma = (77 * red + 150 * green + 29 * blue + 128) / 256 (integer division).
 */
#include <cmath>

#include "plug_main.h"

namespace {

using namespace orvane_ff;

constexpr ParameterInfo kParameters[] = {
    {"Red", 1.0f, FF_TYPE_RED, Units::Linear, 0.0f, 1.0f},
    {"Green", 0.8f, FF_TYPE_GREEN, Units::Linear, 0.0f, 1.0f},
    {"Blue", 0.6f, FF_TYPE_BLUE, Units::Linear, 0.0f, 1.0f},
    {"Strength", 0.5f, FF_TYPE_STANDARD, Units::Linear, 0.0f, 1.0f},
};

struct Weights {
    uint32_t keep, paintBlue, paintGreen, paintRed;
};

// Weights are 16-bit fixed point with keep + paint never above 65537, so the
// sums stay far inside 32 bits and every result inside 0..255.
inline __attribute__((always_inline)) void TintRows(const Frame& frame, Weights w)
{
    // Locals, not members: stores through the byte pointer could alias them,
    // which would keep the compiler from vectorising the loop.
    const uint32_t width = frame.geometry.width, height = frame.geometry.height;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* pixel = frame.Row(y);
        for (uint32_t x = 0; x < width; ++x, pixel += 3) {
            const uint32_t blue = pixel[0], green = pixel[1], red = pixel[2];
            const uint32_t luma = (29 * blue + 150 * green + 77 * red + 128) >> 8;
            pixel[0] = static_cast<uint8_t>((w.keep * blue + w.paintBlue * luma + 32768) >> 16);
            pixel[1] = static_cast<uint8_t>((w.keep * green + w.paintGreen * luma + 32768) >> 16);
            pixel[2] = static_cast<uint8_t>((w.keep * red + w.paintRed * luma + 32768) >> 16);
        }
    }
}

// The compiler vectorises the loop over 3-byte pixels only with SSSE3's byte
// shuffles, and does best with AVX2's wide 32-bit multiplies; the baseline
// (SSE2) build stays for processors without them.
__attribute__((target("avx2"))) void TintRowsAvx2(const Frame& frame, Weights w)
{
    TintRows(frame, w);
}

__attribute__((target("ssse3"))) void TintRowsSsse3(const Frame& frame, Weights w)
{
    TintRows(frame, w);
}

void TintRowsBaseline(const Frame& frame, Weights w)
{
    TintRows(frame, w);
}

class Tint : public Effect {
public:
    void Configure(const float* values) override
    {
        const double strength = values[3];
        m_weights = {Fixed(1.0 - strength), Fixed(strength * values[2]), Fixed(strength * values[1]),
                     Fixed(strength * values[0])};
    }

    void Process(const Frame& frame) override { m_rows(frame, m_weights); }

private:
    static uint32_t Fixed(double weight) { return static_cast<uint32_t>(std::lround(weight * 65536.0)); }

    Weights m_weights = {};
    void (*const m_rows)(const Frame&, Weights) = __builtin_cpu_supports("avx2")    ? &TintRowsAvx2
                                                  : __builtin_cpu_supports("ssse3") ? &TintRowsSsse3
                                                                                    : &TintRowsBaseline;
};

constexpr EffectDefinition kTint =
    DefineEffect("OVTN", "Tint", "Colours the picture with one tint.", kParameters, &CreateEffect<Tint>);

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_ff::PlugMain(kTint, functionCode, param, instanceId);
}
