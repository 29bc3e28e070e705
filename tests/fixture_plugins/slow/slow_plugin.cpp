/*
 * slow_plugin: a FreeFrame 1.0 effect for hosts' tests that keeps a run
 * going long enough to be interrupted: each FF_PROCESSFRAME sleeps
 * ORVANE_SLOW_FRAME_MS milliseconds (default 20) and, once
 * ORVANE_SLOW_HANG_AFTER frames have passed (unset: never), never returns,
 * like a plug-in stuck in a loop; with ORVANE_SLOW_HANG_AT_END set,
 * FF_DEINSTANTIATE never returns, like one that cannot let go. Frames pass
 * unchanged. The settings are read at FF_INSTANTIATE, so a host's child
 * process inherits the test's.
 */
#include <cstdlib>

#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"

namespace {

PluginInfoStruct g_info = {1, 0, {'O', 'S', 'L', 'W'},
                           {'S', 'l', 'o', 'w', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};
orvane_fixture::SingleInstance g_instance(0x5105);
unsigned g_frames = 0;
unsigned g_frame_ms = 20;
long g_hang_after = -1;
bool g_hang_at_end = false;

FFMixed Instantiate(FFMixed param)
{
    if (g_instance.Live() || param == 0) return FF_FAIL;
    g_frames = 0;
    g_frame_ms = static_cast<unsigned>(orvane_fixture::Setting("ORVANE_SLOW_FRAME_MS", 20));
    g_hang_after = orvane_fixture::Setting("ORVANE_SLOW_HANG_AFTER", -1);
    const char* at_end = std::getenv("ORVANE_SLOW_HANG_AT_END");
    g_hang_at_end = at_end && *at_end;
    return g_instance.Claim();
}

void Hang()
{
    for (;;) orvane_fixture::SleepMs(1000);
}

FFMixed Deinstantiate(FFInstanceID instanceId)
{
    if (g_hang_at_end && g_instance.IsLive(instanceId)) Hang();  // the stuck teardown under test
    return g_instance.Release(instanceId);
}

FFMixed ProcessFrame(FFInstanceID instanceId, FFMixed)
{
    if (!g_instance.IsLive(instanceId)) return FF_FAIL;
    if (g_hang_after >= 0 && g_frames >= static_cast<unsigned long>(g_hang_after)) Hang();  // the stuck plug-in under test
    ++g_frames;
    orvane_fixture::SleepMs(g_frame_ms);
    return FF_SUCCESS;
}

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, nullptr, FF_CAP_24BITVIDEO}, Instantiate, Deinstantiate, ProcessFrame};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
