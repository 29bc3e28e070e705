/*
 * Posterize: reduces every colour to a few evenly spaced levels, for a
 * poster-like picture with flat areas.
 *
 * Parameters:
 *   Levels (0..1 -> 2..32 levels per colour, rounded, default 0.2 = 8): the
 *     levels include black and full colour; 32 is close to the original.
 */
#include "plug_main.h"
#include "tone_map.h"

namespace {

using namespace orvane_ff;

constexpr ParameterInfo kParameters[] = {
    {"Levels", 0.2f, FF_TYPE_STANDARD, Units::Whole, 2.0f, 32.0f},
};

class Posterize : public ToneMapEffect {
public:
    void Configure(const float* values) override
    {
        // Integer rounding: a value goes to the nearest of the levels 0,
        // 255/steps, 2*255/steps, ..., 255.
        const int steps = static_cast<int>(values[0]) - 1;
        for (int v = 0; v < 256; ++v) {
            const int level = (v * steps + 127) / 255;
            m_table[v] = static_cast<uint8_t>((level * 255 + steps / 2) / steps);
        }
    }
};

constexpr EffectDefinition kPosterize =
    DefineEffect("OVPS", "Posterize", "Reduces every colour to a few levels.", kParameters, &CreateEffect<Posterize>);

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_ff::PlugMain(kPosterize, functionCode, param, instanceId);
}
