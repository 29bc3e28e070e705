/*
 * rgb32_only_plugin: a FreeFrame 1.0 effect for 32-bit frames only, as some
 * published plug-ins are. It answers FF_GETPLUGINCAPS(FF_CAP_24BITVIDEO) with
 * FF_FALSE, yet instantiates for whatever geometry it is given and then
 * treats every frame as width * height pixels of 4 bytes, writing them all
 * (0xFF): a host that does not ask, and hands it a 24-bit frame, has a third
 * more bytes written than the frame holds. Hosts that ask see it refuse
 * 24-bit video and never give it a frame.
 */
#include <cstring>

#include "core/freeframe.h"
#include "core/plugin_lock.h"

namespace {

constexpr unsigned kMaxInstances = 16;

struct Instance {
    bool used;
    VideoInfoStruct info;
};

orvane::PluginLock g_lock;
Instance g_instances[kMaxInstances];

PluginInfoStruct g_info = {1, 0, {'O', 'R', '3', '2'},
                           {'R', 'G', 'B', '3', '2', ' ', 'O', 'n', 'l', 'y', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};

Instance* FromId(FFInstanceID id)
{
    for (Instance& instance : g_instances)
        if (instance.used && reinterpret_cast<FFInstanceID>(&instance) == id) return &instance;
    return nullptr;
}

FFMixed Instantiate(FFMixed param)
{
    if (param == 0) return FF_FAIL;
    for (Instance& instance : g_instances) {
        if (!instance.used) {
            instance.used = true;
            std::memcpy(&instance.info, reinterpret_cast<const void*>(param), sizeof instance.info);
            return reinterpret_cast<FFMixed>(&instance);
        }
    }
    return FF_FAIL;
}

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    orvane::PluginLockGuard guard(g_lock);
    switch (functionCode) {
    case FF_GETINFO:
        return reinterpret_cast<FFMixed>(&g_info);
    case FF_INITIALISE:
    case FF_DEINITIALISE:
        return FF_SUCCESS;
    case FF_GETPLUGINCAPS:
        return param == FF_CAP_32BITVIDEO ? FF_TRUE : FF_FALSE;
    case FF_GETNUMPARAMETERS:
        return 0;
    case FF_INSTANTIATE:
        return Instantiate(param);
    case FF_DEINSTANTIATE: {
        Instance* instance = FromId(instanceId);
        if (instance == nullptr) return FF_FAIL;
        instance->used = false;
        return FF_SUCCESS;
    }
    case FF_PROCESSFRAME: {
        Instance* instance = FromId(instanceId);
        if (instance == nullptr || param == 0) return FF_FAIL;
        std::memset(reinterpret_cast<void*>(param), 0xFF,
                    size_t{instance->info.frameWidth} * instance->info.frameHeight * 4u);
        return FF_SUCCESS;
    }
    default:
        return FF_FAIL;
    }
}
