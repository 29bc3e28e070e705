/*
 * Posterize: reduces every colour to a few evenly spaced levels, for a
 * poster-like picture with flat areas.
 *
 * Parameters:
 *   Levels (0..1 -> 2..32 levels per colour, rounded, default 0.2 = 8): the
 *     levels include black and full colour; 32 is close to the original.
 */
#include "plug_main.h"
#include "posterize_table.h"
#include "tone_map.h"

namespace {

using namespace orvane_ff;

constexpr ParameterInfo kParameters[] = {
    {"Levels", 0.2f, FF_TYPE_STANDARD, Units::Whole, 2.0f, 32.0f},
};

class Posterize : public ToneMapEffect {
    void FillTable(const float* values, uint8_t (&table)[256]) const override
    {
        FillPosterizeTable(static_cast<int>(values[0]), table);
    }
};

constexpr EffectDefinition kPosterize =
    DefineEffect("OVPS", "Posterize", "Reduces every colour to a few levels.", kParameters, &CreateEffect<Posterize>);

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_ff::PlugMain(kPosterize, functionCode, param, instanceId);
}
