/*
 * throwing_plugin: a FreeFrame 1.0 plug-in that uses C++ exceptions inside
 * itself, as C++ plug-ins do: it refuses a geometry it cannot process by
 * throwing from where it builds the instance and catching at plugMain, which
 * answers FF_FAIL. Nothing leaves plugMain as an exception. 24-bit video only;
 * frames pass untouched; one instance at a time.
 *
 * For the leak measurement: once a module has thrown, the C++ runtime keeps
 * the exception state of each thread, which a module unloaded over and over
 * must give back.
 */
#include <cstring>
#include <stdexcept>

#include "core/freeframe.h"

namespace {

bool g_instanceLive = false;
constexpr FFInstanceID kInstanceId = 1;

void CheckGeometry(const VideoInfoStruct& info)
{
    if (info.bitDepth != FF_DEPTH_24) throw std::invalid_argument("24-bit video only");
    if (info.frameWidth == 0 || info.frameHeight == 0) throw std::invalid_argument("an empty frame");
}

FFMixed Instantiate(FFMixed param)
{
    if (param == 0 || g_instanceLive) return FF_FAIL;
    VideoInfoStruct info;
    std::memcpy(&info, reinterpret_cast<const void*>(param), sizeof info);
    try {
        CheckGeometry(info);
    } catch (const std::invalid_argument&) {
        return FF_FAIL;
    }
    g_instanceLive = true;
    return kInstanceId;
}

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    switch (functionCode) {
    case FF_INITIALISE:
    case FF_DEINITIALISE:
        return FF_SUCCESS;
    case FF_GETPLUGINCAPS:
        return param == FF_CAP_24BITVIDEO ? FF_SUPPORTED : FF_UNSUPPORTED;
    case FF_GETNUMPARAMETERS:
        return 0;
    case FF_INSTANTIATE:
        return Instantiate(param);
    case FF_DEINSTANTIATE:
        if (!g_instanceLive || instanceId != kInstanceId) return FF_FAIL;
        g_instanceLive = false;
        return FF_SUCCESS;
    case FF_PROCESSFRAME:
        return g_instanceLive && instanceId == kInstanceId && param != 0 ? FF_SUCCESS : FF_FAIL;
    default:
        return FF_FAIL;
    }
}
