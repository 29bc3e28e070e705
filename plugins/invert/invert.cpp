/*
 * Invert: turns the picture into its negative.
 *
 * Parameters:
 *   Amount (0..1, default 1): how far each colour moves towards its opposite;
 *     1 is the full negative, 0.5 a flat grey, 0 leaves the picture as it is.
 */
#include "invert_table.h"
#include "plug_main.h"
#include "tone_map.h"

namespace {

using namespace orvane_ff;

constexpr ParameterInfo kParameters[] = {
    {"Amount", 1.0f, FF_TYPE_STANDARD, Units::Linear, 0.0f, 1.0f},
};

class Invert : public ToneMapEffect {
    void FillTable(const float* values, uint8_t (&table)[256]) const override { FillInvertTable(values[0], table); }
};

constexpr EffectDefinition kInvert =
    DefineEffect("OVIN", "Invert", "Turns the picture into its negative.", kParameters, &CreateEffect<Invert>);

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_ff::PlugMain(kInvert, functionCode, param, instanceId);
}
