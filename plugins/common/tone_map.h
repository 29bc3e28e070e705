/*
 * Effects that map every colour byte through one 256-entry table (invert,
 * brightness and contrast, posterize): the table is filled by Configure when
 * a parameter changes; a frame costs one table read per pixel byte.
 */
#ifndef ORVANE_PLUGINS_COMMON_TONE_MAP_H
#define ORVANE_PLUGINS_COMMON_TONE_MAP_H

#include <cstdint>

#include "effect.h"

namespace orvane_ff {

class ToneMapEffect : public Effect {
public:
    void Process(const Frame& frame) override
    {
        const std::size_t rowBytes = frame.geometry.rowBytes;
        for (uint32_t y = 0; y < frame.geometry.height; ++y) {
            uint8_t* row = frame.Row(y);
            for (std::size_t i = 0; i < rowBytes; ++i) row[i] = m_table[row[i]];
        }
    }

protected:
    uint8_t m_table[256] = {};
};

// A table value: rounded, and held to 0..255.
inline uint8_t ToByte(double value)
{
    if (value <= 0.0) return 0;
    if (value >= 255.0) return 255;
    return static_cast<uint8_t>(value + 0.5);
}

}  // namespace orvane_ff

#endif
