/*
 * crash_plugin: a FreeFrame 1.0 effect for hosts' tests that crashes inside
 * FF_PROCESSFRAME, writing through a null pointer, once it has passed
 * ORVANE_CRASH_AFTER frames unchanged (default 2; read at FF_INSTANTIATE,
 * so a host's child process inherits the test's choice). Everything else
 * is a well-behaved 24-bit effect without parameters.
 */
#include <cstdlib>
#include <cstring>

#include "core/freeframe.h"

namespace {

PluginInfoStruct g_info = {1, 0, {'O', 'C', 'R', 'S'},
                           {'C', 'r', 'a', 's', 'h', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};
VideoInfoStruct g_instance;
bool g_live = false;
unsigned g_frames = 0;
unsigned g_crash_after = 2;

unsigned CrashAfter()
{
    const char* value = std::getenv("ORVANE_CRASH_AFTER");
    return value && *value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : 2u;
}

FFMixed ProcessFrame()
{
    if (g_frames++ >= g_crash_after) {
        volatile uint8_t* nowhere = nullptr;
        *nowhere = 1;  // the crash under test
    }
    return FF_SUCCESS;
}

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    const FFInstanceID kId = 0x0C0C;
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
        std::memcpy(&g_instance, reinterpret_cast<const void*>(param), sizeof g_instance);
        g_live = true;
        g_frames = 0;
        g_crash_after = CrashAfter();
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
