/*
 * Brightness/Contrast's table: out = (in - 127.5) * 4^contrast + 127.5 +
 * 255 * brightness, rounded and held to 0..255, for brightness and contrast
 * in -1..+1. Kept apart from the module so the tests can check the vector
 * loops against this very table.
 */
#ifndef ORVANE_PLUGINS_BRIGHTNESS_CONTRAST_BRIGHTNESS_CONTRAST_TABLE_H
#define ORVANE_PLUGINS_BRIGHTNESS_CONTRAST_BRIGHTNESS_CONTRAST_TABLE_H

#include <cmath>
#include <cstdint>

#include "tone_map.h"

namespace orvane_ff {

inline void FillBrightnessContrastTable(float brightness, float contrast, uint8_t (&table)[256])
{
    const double offset = 255.0 * static_cast<double>(brightness);
    const double gain = std::pow(4.0, static_cast<double>(contrast));
    for (int v = 0; v < 256; ++v) table[v] = ToByte((v - 127.5) * gain + 127.5 + offset);
}

}  // namespace orvane_ff

#endif
