/*
 * The FreeFrame 1.0 entry of every effect we ship. An effect's source defines
 * its EffectDefinition and forwards its exported plugMain here:
 *
 *   extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 code, FFMixed param, FFInstanceID id)
 *   {
 *       return orvane_ff::PlugMain(kDefinition, code, param, id);
 *   }
 */
#ifndef ORVANE_PLUGINS_COMMON_PLUG_MAIN_H
#define ORVANE_PLUGINS_COMMON_PLUG_MAIN_H

#include "effect.h"

namespace orvane_ff {

// Answers every FreeFrame 1.0 function code for `effect`; FF_FAIL for codes
// it does not support, identifiers of no live instance, parameter indexes out
// of range and null addresses.
FFMixed PlugMain(const EffectDefinition& effect, FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId);

}  // namespace orvane_ff

#endif
