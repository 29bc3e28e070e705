// The shared FreeFrame 1.0 dispatch of the fixture plug-ins.
#include "fixture_main.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orvane_fixture {

long Setting(const char* name, long fallback)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset. Other text goes through strtol in base 10, so "250" gives
    // 250, "12ab" gives 12, and text without leading digits gives 0, not the fallback.
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

void SleepMs(unsigned long ms)
{
#if defined(_WIN32)
    Sleep(static_cast<DWORD>(ms));
#else
    // usleep counts microseconds: 250 ms become 250000.
    usleep(static_cast<useconds_t>(ms * 1000u));
#endif
}

bool ReadVideoInfo(FFMixed param, VideoInfoStruct* info)
{
    // On null, *info is left untouched, so callers must test the result before reading it.
    if (param == 0) return false;
    std::memcpy(info, reinterpret_cast<const void*>(param), sizeof *info);
    return true;
}

bool AnswerPluginCall(const PluginAnswers& plugin, FFUInt32 functionCode, FFMixed param, FFMixed* answer)
{
    switch (functionCode) {
    case FF_GETINFO:
        *answer = plugin.info != nullptr ? reinterpret_cast<FFMixed>(plugin.info) : FFMixed{FF_FAIL};
        return true;
    case FF_GETEXTENDEDINFO:
        *answer = plugin.extendedInfo != nullptr ? reinterpret_cast<FFMixed>(plugin.extendedInfo) : FFMixed{FF_FAIL};
        return true;
    case FF_INITIALISE:
    // Both succeed without touching any state; a fixture that wants more, such as a wait, does it
    // in its own plugMain before calling FixtureMain.
    case FF_DEINITIALISE:
        *answer = FF_SUCCESS;
        return true;
    case FF_GETPLUGINCAPS:
        // This capability is answered with a count, so it is tested before the yes-or-no
        // comparison with the one video depth.
        if (param == FF_CAP_MINIMUMINPUTFRAMES)
            *answer = plugin.minimumInputFrames;
        else
            *answer = param == plugin.videoCapability ? FF_SUPPORTED : FF_UNSUPPORTED;
        return true;
    default:
        return false;
    }
}

FFMixed FixtureMain(const FixtureDefinition& fixture, FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    FFMixed answer;
    // answer is uninitialised until this returns true; on false it must not be read, and the code
    // falls to the switch below.
    if (AnswerPluginCall(fixture.plugin, functionCode, param, &answer)) return answer;
    switch (functionCode) {
    case FF_GETNUMPARAMETERS:
        return 0;
    case FF_INSTANTIATE:
        return fixture.instantiate(param);
    case FF_DEINSTANTIATE:
        return fixture.deinstantiate(instanceId);
    case FF_PROCESSFRAME:
        return fixture.processFrame(instanceId, param);
    default:
        return FF_FAIL;
    }
}

}  // namespace orvane_fixture
