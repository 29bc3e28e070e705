/*
 * Tint: colours the picture with one tint, like an old sepia print when the
 * tint is a warm brown, while keeping its light and dark.
 *
 * Parameters:
 *   Red, Green, Blue (0..1 each, default 1, 0.8, 0.6: a sepia brown): the tint.
 *   Strength (0..1, default 0.5): how far the picture moves from its own colours
 *     towards the tinted grey picture; 0 leaves it as it is.
 * For each colour c: out = (1 - strength) * in + strength * tint_c * luma,
 * with luma = (77 * red + 150 * green + 29 * blue + 128) / 256 (integer
 * division), in 8-bit fixed point (tint_loop.h).
 */
#include "plug_main.h"
#include "tint_loop.h"

namespace {

using namespace orvane_ff;

constexpr ParameterInfo kParameters[] = {
    {"Red", 1.0f, FF_TYPE_RED, Units::Linear, 0.0f, 1.0f},
    {"Green", 0.8f, FF_TYPE_GREEN, Units::Linear, 0.0f, 1.0f},
    {"Blue", 0.6f, FF_TYPE_BLUE, Units::Linear, 0.0f, 1.0f},
    {"Strength", 0.5f, FF_TYPE_STANDARD, Units::Linear, 0.0f, 1.0f},
};

class Tint : public Effect {
public:
    void Configure(const float* values) override { m_weights = TintWeightsFor(values[0], values[1], values[2], values[3]); }

    void Process(const Frame& frame) override { TintFrame(frame, m_weights, m_path); }

private:
    TintWeights m_weights;
    const SimdPath m_path = BestSimdPath();
};

constexpr EffectDefinition kTint =
    DefineEffect("OVTN", "Tint", "Colours the picture with one tint.", kParameters, &CreateEffect<Tint>);

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_ff::PlugMain(kTint, functionCode, param, instanceId);
}
