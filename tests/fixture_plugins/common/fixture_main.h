/*
 * The FreeFrame 1.0 entry shared by the fixture plug-ins: the answers every
 * fixture gives alike (information, initialisation, the one video depth it
 * takes, no parameters) in one place, so each fixture's source holds only
 * what it is for: its instance calls and its deliberate faults. Codes a
 * fixture does not answer fail with FF_FAIL.
 *
 *   extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 code, FFMixed param, FFInstanceID id)
 *   {
 *       return orvane_fixture::FixtureMain(kFixture, code, param, id);
 *   }
 *
 * No lock here: a fixture that guards its state takes its own lock around the
 * call, one that plays a plug-in without thread safety takes none.
 */
#ifndef ORVANE_TESTS_FIXTURE_PLUGINS_COMMON_FIXTURE_MAIN_H
#define ORVANE_TESTS_FIXTURE_PLUGINS_COMMON_FIXTURE_MAIN_H

#include "core/freeframe.h"

namespace orvane_fixture {

// The answers that do not depend on an instance.
struct PluginAnswers {
    const PluginInfoStruct* info;                  // FF_GETINFO; null: FF_FAIL, as some plug-ins answer
    const PluginExtendedInfoStruct* extendedInfo;  // FF_GETEXTENDEDINFO; null: FF_FAIL
    FFUInt32 videoCapability;                      // the FF_CAP_*BITVIDEO that FF_GETPLUGINCAPS grants; all else 0
    FFUInt32 minimumInputFrames = 0;               // FF_CAP_MINIMUMINPUTFRAMES' answer
};

// The instance calls, each the fixture's own.
struct FixtureDefinition {
    PluginAnswers plugin;
    FFMixed (*instantiate)(FFMixed videoInfo);
    FFMixed (*deinstantiate)(FFInstanceID instanceId);
    FFMixed (*processFrame)(FFInstanceID instanceId, FFMixed frame);
};

// Copies the VideoInfoStruct that FF_INSTANTIATE's param points to; false
// for a null address.
bool ReadVideoInfo(FFMixed param, VideoInfoStruct* info);

// The whole number in environment variable `name`, or `fallback` when it is
// unset or empty: how a test tells a misbehaving fixture what to do, also
// through a host's child process.
long Setting(const char* name, long fallback);

// Waits `ms` milliseconds.
void SleepMs(unsigned long ms);

// FF_GETINFO, FF_GETEXTENDEDINFO, FF_INITIALISE, FF_DEINITIALISE and
// FF_GETPLUGINCAPS: true with *answer set for those, false for any other code.
bool AnswerPluginCall(const PluginAnswers& plugin, FFUInt32 functionCode, FFMixed param, FFMixed* answer);

// Every code for a fixture without parameters: the plug-in calls above,
// FF_GETNUMPARAMETERS 0, the instance calls through `fixture`, FF_FAIL for
// the rest (the parameter codes among them).
FFMixed FixtureMain(const FixtureDefinition& fixture, FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId);

}  // namespace orvane_fixture

#endif
