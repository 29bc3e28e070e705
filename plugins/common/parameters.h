/*
 * Parameter values: the host's 0..1 floats, what they mean to an effect, and
 * the 16-byte text FF_GETPARAMETERDISPLAY shows for them.
 */
#ifndef ORVANE_PLUGINS_COMMON_PARAMETERS_H
#define ORVANE_PLUGINS_COMMON_PARAMETERS_H

#include "effect.h"

namespace orvane_ff {

// A host value brought into 0..1. False for NaN, which names no value.
bool ClampHostValue(float value, float& clamped);

// The value the effect works with for a host value in 0..1.
float EffectValue(const ParameterInfo& parameter, float hostValue);

// The text shown for a host value: NUL-padded to 16 bytes, at most 15 characters.
void FormatDisplay(const ParameterInfo& parameter, float hostValue, char (&text)[16]);

}  // namespace orvane_ff

#endif
