/*
 * crash_plugin: a FreeFrame 1.0 effect for hosts' tests that crashes inside
 * FF_PROCESSFRAME, writing through a null pointer, once it has passed
 * ORVANE_CRASH_AFTER frames unchanged (default 2; read at FF_INSTANTIATE,
 * so a host's child process inherits the test's choice). Everything else
 * is a well-behaved 24-bit effect without parameters.
 */
#include <cstdlib>

#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"

namespace {

PluginInfoStruct g_info = {1, 0, {'O', 'C', 'R', 'S'},
                           {'C', 'r', 'a', 's', 'h', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};
orvane_fixture::SingleInstance g_instance(0x0C0C);
unsigned g_frames = 0;
unsigned g_crash_after = 2;

unsigned CrashAfter()
{
    const char* value = std::getenv("ORVANE_CRASH_AFTER");
    return value && *value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : 2u;
}

FFMixed Instantiate(FFMixed param)
{
    if (g_instance.Live() || param == 0) return FF_FAIL;
    g_frames = 0;
    g_crash_after = CrashAfter();
    return g_instance.Claim();
}

FFMixed Deinstantiate(FFInstanceID instanceId)
{
    return g_instance.Release(instanceId);
}

FFMixed ProcessFrame(FFInstanceID instanceId, FFMixed)
{
    if (!g_instance.IsLive(instanceId)) return FF_FAIL;
    if (g_frames++ >= g_crash_after) {
        volatile uint8_t* nowhere = nullptr;
        *nowhere = 1;  // the crash under test
    }
    return FF_SUCCESS;
}

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, nullptr, FF_CAP_24BITVIDEO}, Instantiate, Deinstantiate, ProcessFrame};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
