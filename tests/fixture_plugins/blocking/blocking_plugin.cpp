/*
 * blocking_plugin: a FreeFrame 1.0 effect whose FF_INITIALISE does not come
 * back, as a published one that opens a modal message box when it finds no
 * capture device does. Here it is a plain wait of ORVANE_BLOCKING_MS
 * milliseconds (default 120000), so a host that gives up on it can be seen
 * doing so, and a stray process still ends. FF_GETINFO answers at once.
 */
#include <cstdlib>

#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

PluginInfoStruct g_info = {1, 0, {'O', 'B', 'L', 'K'},
                           {'B', 'l', 'o', 'c', 'k', 'i', 'n', 'g', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};
orvane_fixture::SingleInstance g_instance(0xB10C);

void Wait()
{
    const char* setting = std::getenv("ORVANE_BLOCKING_MS");
    const unsigned long ms = setting && *setting ? std::strtoul(setting, nullptr, 10) : 120000ul;
#if defined(_WIN32)
    Sleep(static_cast<DWORD>(ms));
#else
    usleep(static_cast<useconds_t>(ms * 1000u));
#endif
}

FFMixed Instantiate(FFMixed param)
{
    return g_instance.Live() || param == 0 ? FFMixed{FF_FAIL} : g_instance.Claim();
}

FFMixed Deinstantiate(FFInstanceID instanceId)
{
    return g_instance.Release(instanceId);
}

FFMixed PassFrame(FFInstanceID instanceId, FFMixed)
{
    return g_instance.IsLive(instanceId) ? FFMixed{FF_SUCCESS} : FFMixed{FF_FAIL};
}

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, nullptr, FF_CAP_24BITVIDEO}, Instantiate, Deinstantiate, PassFrame};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    if (functionCode == FF_INITIALISE) Wait();
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
