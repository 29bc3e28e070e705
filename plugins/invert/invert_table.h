/*
 * Invert's table: each byte v moves towards its opposite 255 - v by
 * `amount` (0..1), rounded. Kept apart from the module so the tests can
 * check the vector loops against the very table the effect uses.
 */
#ifndef ORVANE_PLUGINS_INVERT_INVERT_TABLE_H
#define ORVANE_PLUGINS_INVERT_INVERT_TABLE_H

#include <cstdint>

#include "tone_map.h"

namespace orvane_ff {

inline void FillInvertTable(float amount, uint8_t (&table)[256])
{
    const double a = amount;
    for (int v = 0; v < 256; ++v) table[v] = ToByte(v + a * (255 - 2 * v));
}

}  // namespace orvane_ff

#endif
