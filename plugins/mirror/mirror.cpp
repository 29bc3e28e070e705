/*
 * Mirror: reflects one half of the picture onto the other, as if a mirror
 * stood across its middle. With an odd width or height the middle column or
 * row stays as it is.
 *
 * Parameters:
 *   Top/Bottom (switch, default Off): Off reflects the left half onto the
 *     right; On reflects the top half onto the bottom.
 *   Reverse (switch, default Off): On keeps the right (or bottom) half and
 *     reflects it onto the left (or top) instead.
 */
#include "mirror_loop.h"
#include "plug_main.h"

namespace {

using namespace orvane_ff;

constexpr ParameterInfo kParameters[] = {
    {"Top/Bottom", 0.0f, FF_TYPE_BOOLEAN, Units::Switch, 0.0f, 1.0f},
    {"Reverse", 0.0f, FF_TYPE_BOOLEAN, Units::Switch, 0.0f, 1.0f},
};

class Mirror : public Effect {
public:
    void Configure(const float* values) override
    {
        m_topBottom = values[0] != 0.0f;
        m_reverse = values[1] != 0.0f;
    }

    void Process(const Frame& frame) override { MirrorFrame(frame, m_topBottom, m_reverse, m_path); }

private:
    bool m_topBottom = false;
    bool m_reverse = false;
    const SimdPath m_path = BestSimdPath();
};

constexpr EffectDefinition kMirror = DefineEffect("OVMR", "Mirror", "Reflects one half of the picture onto the other.",
                                                  kParameters, &CreateEffect<Mirror>);

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_ff::PlugMain(kMirror, functionCode, param, instanceId);
}
