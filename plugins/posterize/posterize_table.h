/*
 * Posterize's table: `levels` (2..32) evenly spaced values from 0 to 255,
 * each byte taken to the nearest, in integer arithmetic. Kept apart from the
 * module so the tests can check the vector loops against this very table.
 */
#ifndef ORVANE_PLUGINS_POSTERIZE_POSTERIZE_TABLE_H
#define ORVANE_PLUGINS_POSTERIZE_POSTERIZE_TABLE_H

#include <cstdint>

namespace orvane_ff {

inline void FillPosterizeTable(int levels, uint8_t (&table)[256])
{
    // A value goes to the nearest of 0, 255/steps, 2*255/steps, ..., 255.
    const int steps = levels - 1;
    for (int v = 0; v < 256; ++v) {
        const int level = (v * steps + 127) / 255;
        table[v] = static_cast<uint8_t>((level * 255 + steps / 2) / steps);
    }
}

}  // namespace orvane_ff

#endif
