/*
 * chatty_plugin: a FreeFrame 1.0 effect for hosts' tests that prints to
 * standard output, as plug-ins written for hosts with a console do: a line
 * through the C runtime (printf) and one straight to the standard output
 * handle, at FF_INSTANTIATE and in every FF_PROCESSFRAME. Frames pass
 * unchanged; no parameters.
 */
#include <cstdio>
#include <cstring>

#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

PluginInfoStruct g_info = {1, 0, {'O', 'C', 'H', 'T'},
                           {'C', 'h', 'a', 't', 't', 'y', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};
orvane_fixture::SingleInstance g_instance(0xC4A7);
unsigned g_frames = 0;

void Say(const char* what)
{
    std::printf("chatty_plugin: %s (printf)\n", what);
    std::fflush(stdout);
#if defined(_WIN32)
    char line[96];
    const int length = std::snprintf(line, sizeof line, "chatty_plugin: %s (WriteFile)\r\n", what);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
#endif
}

FFMixed Instantiate(FFMixed param)
{
    if (g_instance.Live() || param == 0) return FF_FAIL;
    g_frames = 0;
    Say("instantiated");
    return g_instance.Claim();
}

FFMixed Deinstantiate(FFInstanceID instanceId)
{
    return g_instance.Release(instanceId);
}

FFMixed ProcessFrame(FFInstanceID instanceId, FFMixed)
{
    if (!g_instance.IsLive(instanceId)) return FF_FAIL;
    char what[32];
    std::snprintf(what, sizeof what, "frame %u", g_frames++);
    Say(what);
    return FF_SUCCESS;
}

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, nullptr, FF_CAP_24BITVIDEO}, Instantiate, Deinstantiate, ProcessFrame};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
