// Mapping and display of parameter values, shared by every effect.
#include "parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvane_ff {

// Turns a host's 0..1 parameter value into the effect's units and into display text. EffectValue
// and FormatDisplay check no range themselves, so Instance::SetValue clamps first and stores the
// result. FormatDisplay maps through EffectValue, so the text follows the value the effect gets.
bool ClampHostValue(float value, float& clamped)
{
    // Comparisons with NaN are false, so the clamp below would let it through.
    if (std::isnan(value)) return false;
    clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return true;
}

float EffectValue(const ParameterInfo& parameter, float hostValue)
{
    switch (parameter.units) {
    case Units::Switch:
        return hostValue >= 0.5f ? 1.0f : 0.0f;
    case Units::Whole:
        // Halves round away from zero: 0.5 over 0..5 gives 2.5, then 3.
        return std::round(parameter.low + hostValue * (parameter.high - parameter.low));
    case Units::Linear:
    case Units::Offset:
    case Units::PowerOf4:
        break;
    }
    // With low -1 and high 1, 0.625 gives -1 + 0.625 * 2 = 0.25.
    return parameter.low + hostValue * (parameter.high - parameter.low);
}

void FormatDisplay(const ParameterInfo& parameter, float hostValue, char (&text)[16])
{
    const float value = EffectValue(parameter, hostValue);
    char buffer[32];
    switch (parameter.units) {
    case Units::Switch:
        std::snprintf(buffer, sizeof buffer, "%s", value != 0.0f ? "On" : "Off");
        break;
    case Units::Whole:
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        break;
    case Units::Linear:
        // A value that rounds to zero from below shows as "0.00", not "-0.00".
        std::snprintf(buffer, sizeof buffer, "%.2f", std::fabs(value) < 0.005f ? 0.0f : value);
        break;
    case Units::Offset:
        // No sign on what rounds to zero: "0.00" adds nothing either way.
        std::snprintf(buffer, sizeof buffer, std::fabs(value) < 0.005f ? "%.2f" : "%+.2f",
                      std::fabs(value) < 0.005f ? 0.0f : value);
        break;
    case Units::PowerOf4:
        std::snprintf(buffer, sizeof buffer, "x%.2f", std::pow(4.0, static_cast<double>(value)));
        break;
    }
    std::memset(text, 0, sizeof text);
    // Copies at most 15 bytes, so the zero fill always leaves a terminator.
    std::memcpy(text, buffer, std::min(std::strlen(buffer), sizeof text - 1));
}

}  // namespace orvane_ff
