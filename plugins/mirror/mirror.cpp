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
#include <cstring>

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

    void Process(const Frame& frame) override
    {
        if (m_topBottom)
            ReflectRows(frame);
        else
            ReflectColumns(frame);
    }

private:
    // Within each row: pixels change places, rows stay where they are.
    void ReflectColumns(const Frame& frame) const
    {
        const uint32_t width = frame.geometry.width;
        const uint32_t half = width / 2;
        for (uint32_t y = 0; y < frame.geometry.height; ++y) {
            uint8_t* row = frame.Row(y);
            const uint8_t* from = m_reverse ? row + 3 * (width - half) : row;
            uint8_t* to = m_reverse ? row : row + 3 * (width - half);
            // Source and target halves never overlap; the target runs backwards.
            for (uint32_t x = 0; x < half; ++x) {
                uint8_t* target = to + 3 * (half - 1 - x);
                target[0] = from[3 * x];
                target[1] = from[3 * x + 1];
                target[2] = from[3 * x + 2];
            }
        }
    }

    // Rows are picked in picture order, so "top" means the top whichever row
    // comes first in memory.
    void ReflectRows(const Frame& frame) const
    {
        const uint32_t height = frame.geometry.height;
        for (uint32_t y = 0; y < height / 2; ++y) {
            const uint32_t kept = m_reverse ? height - 1 - y : y;
            const uint32_t replaced = height - 1 - kept;
            std::memcpy(frame.PictureRow(replaced), frame.PictureRow(kept), frame.geometry.rowBytes);
        }
    }

    bool m_topBottom = false;
    bool m_reverse = false;
};

constexpr EffectDefinition kMirror = DefineEffect("OVMR", "Mirror", "Reflects one half of the picture onto the other.",
                                                  kParameters, &CreateEffect<Mirror>);

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_ff::PlugMain(kMirror, functionCode, param, instanceId);
}
