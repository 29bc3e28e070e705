/*
 * The effects Orvane ships, as a host sees them: module name, identity,
 * parameters, and for each a reference of its output written the plainest
 * way, one pixel channel at a time, with no tables and no fixed point.
 */
#ifndef ORVANE_TESTS_EFFECTS_EFFECT_CASES_H
#define ORVANE_TESTS_EFFECTS_EFFECT_CASES_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "core/freeframe.h"

namespace orvane_test {

// The input picture of a reference: pixel bytes by picture position.
struct Picture {
    uint32_t width;
    uint32_t height;
    uint32_t frame;  // which frame of the shared test pattern it holds
    // Channel 0 blue, 1 green, 2 red of pixel x in row y (0 is the top row).
    uint8_t At(uint32_t x, uint32_t y, uint32_t channel) const;
};

// The unrounded output value of one channel of pixel (x, y), for host
// parameter values `values` (0..1); the test rounds it and holds it to 0..255.
using ReferenceFunction = double (*)(const Picture& in, uint32_t x, uint32_t y, uint32_t channel,
                                     const std::vector<float>& values);

struct ParameterCase {
    const char* name;
    float defaultValue;
    FFUInt32 type;
    const char* defaultDisplay;  // FF_GETPARAMETERDISPLAY at the default
};

struct EffectCase {
    const char* module;  // file name without extension
    const char* uniqueId;  // 4 characters
    const char* pluginName;
    std::vector<ParameterCase> parameters;
    ReferenceFunction reference;
    // Largest difference from the rounded reference that the effect's
    // fixed-point arithmetic may make.
    int tolerance;
};

const std::vector<EffectCase>& ShippedEffects();
const EffectCase& ShippedEffect(const char* module);

// Tint's reference: the luma of a pixel (blue, green, red), and a channel's
// value `value` tinted towards a luma, for host values Red, Green, Blue,
// Strength.
unsigned TintLuma(const uint8_t (&pixel)[3]);
double TintFormula(unsigned value, unsigned luma, uint32_t channel, const std::vector<float>& values);

// Parameterised test names.
std::ostream& operator<<(std::ostream& out, const EffectCase& effect);

}  // namespace orvane_test

#endif
