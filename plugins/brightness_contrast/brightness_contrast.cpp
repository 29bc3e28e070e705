/*
 * Brightness/Contrast: lightens or darkens the picture and spreads or
 * narrows its tones around the middle grey.
 *
 * Parameters:
 *   Brightness (0..1 -> -1..+1, default 0.625 = +0.25, shown so): added to
 *     every colour, as a share of full white; 0.5 leaves the picture as it is.
 *   Contrast (0..1 -> -1..+1, default 0.625 = +0.25): the tones' distance from
 *     middle grey is multiplied by 4 to the power of this value (x0.25 .. x4,
 *     shown as that factor: x1.41 by default); 0.5 leaves the picture as it is.
 * Contrast applies first: out = (in - 127.5) * 4^contrast + 127.5 + 255 * brightness.
 */
#include "brightness_contrast_table.h"
#include "plug_main.h"
#include "tone_map.h"

namespace {

using namespace orvane_ff;

constexpr ParameterInfo kParameters[] = {
    {"Brightness", 0.625f, FF_TYPE_STANDARD, Units::Offset, -1.0f, 1.0f},
    {"Contrast", 0.625f, FF_TYPE_STANDARD, Units::PowerOf4, -1.0f, 1.0f},
};

class BrightnessContrast : public ToneMapEffect {
    void FillTable(const float* values, uint8_t (&table)[256]) const override
    {
        FillBrightnessContrastTable(values[0], values[1], table);
    }
};

constexpr EffectDefinition kBrightnessContrast =
    DefineEffect("OVBC", "Bright/Contrast", "Lightens or darkens the picture and sets its contrast.",
                 kParameters, &CreateEffect<BrightnessContrast>);

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_ff::PlugMain(kBrightnessContrast, functionCode, param, instanceId);
}
