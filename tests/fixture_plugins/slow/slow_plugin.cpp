/*
 * slow_plugin: a FreeFrame 1.0 effect for hosts' tests that keeps a run
 * going long enough to be interrupted: each FF_PROCESSFRAME sleeps
 * ORVANE_SLOW_FRAME_MS milliseconds (default 20) and, once
 * ORVANE_SLOW_HANG_AFTER frames have passed (unset: never), never returns,
 * like a plug-in stuck in a loop. Frames pass unchanged. The settings are
 * read at FF_INSTANTIATE, so a host's child process inherits the test's.
 */
#include <cstdlib>
#include <cstring>

#include "core/freeframe.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

PluginInfoStruct g_info = {1, 0, {'O', 'S', 'L', 'W'},
                           {'S', 'l', 'o', 'w', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};
bool g_live = false;
unsigned g_frames = 0;
unsigned g_frame_ms = 20;
long g_hang_after = -1;

long Setting(const char* name, long fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

void SleepMs(unsigned ms)
{
#if defined(_WIN32)
    Sleep(ms);
#else
    usleep(ms * 1000u);
#endif
}

FFMixed ProcessFrame()
{
    if (g_hang_after >= 0 && g_frames >= static_cast<unsigned long>(g_hang_after))
        for (;;) SleepMs(1000);  // the stuck plug-in under test
    ++g_frames;
    SleepMs(g_frame_ms);
    return FF_SUCCESS;
}

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    const FFInstanceID kId = 0x5105;
    switch (functionCode) {
    case FF_GETINFO:
        return reinterpret_cast<FFMixed>(&g_info);
    case FF_INITIALISE:
    case FF_DEINITIALISE:
        return FF_SUCCESS;
    case FF_GETPLUGINCAPS:
        return param == FF_CAP_24BITVIDEO ? FF_SUPPORTED : FF_UNSUPPORTED;
    case FF_GETNUMPARAMETERS:
        return 0;
    case FF_INSTANTIATE:
        if (g_live || param == 0) return FF_FAIL;
        g_live = true;
        g_frames = 0;
        g_frame_ms = static_cast<unsigned>(Setting("ORVANE_SLOW_FRAME_MS", 20));
        g_hang_after = Setting("ORVANE_SLOW_HANG_AFTER", -1);
        return kId;
    case FF_DEINSTANTIATE:
        if (!g_live || instanceId != kId) return FF_FAIL;
        g_live = false;
        return FF_SUCCESS;
    case FF_PROCESSFRAME:
        return g_live && instanceId == kId ? ProcessFrame() : FF_FAIL;
    default:
        return FF_FAIL;
    }
}
