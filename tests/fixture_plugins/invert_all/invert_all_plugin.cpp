/*
 * invert_all_plugin: a small, real FreeFrame 1.0 effect for filter and graph
 * tests. It inverts every byte of a 24-bit frame in place: width * 3 * height
 * bytes, the frame's packed rows as FreeFrame 1.0 defines them, so a test can
 * tell from every pixel byte of a sample whether the frame went through it
 * (and from the filler bytes of a padded DIB row that the host kept them).
 * 24-bit video only; no parameters. Each instance keeps the geometry it was
 * created with; instance ids are the addresses of their slots.
 */
#include <cstring>

#include "core/freeframe.h"
#include "core/plugin_lock.h"

namespace {

constexpr unsigned kMaxInstances = 64;

struct Instance {
    bool used;
    VideoInfoStruct info;
};

// Hosts serialise their own calls, but two hosts may share the library.
orvane::PluginLock g_lock;
Instance g_instances[kMaxInstances];

PluginInfoStruct g_info = {1, 0, {'O', 'I', 'N', 'V'},
                           {'I', 'n', 'v', 'e', 'r', 't', ' ', 'A', 'l', 'l', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};
PluginExtendedInfoStruct g_extendedInfo = {1, 0, "Inverts every byte of a 24-bit frame", "Orvane test fixture", 0,
                                           nullptr};

Instance* FromId(FFInstanceID id)
{
    for (Instance& instance : g_instances)
        if (instance.used && reinterpret_cast<FFInstanceID>(&instance) == id) return &instance;
    return nullptr;
}

FFMixed Instantiate(FFMixed param)
{
    if (param == 0) return FF_FAIL;
    VideoInfoStruct info;
    std::memcpy(&info, reinterpret_cast<const void*>(param), sizeof info);
    if (info.bitDepth != FF_DEPTH_24) return FF_FAIL;
    for (Instance& instance : g_instances) {
        if (!instance.used) {
            instance.used = true;
            instance.info = info;
            return reinterpret_cast<FFMixed>(&instance);
        }
    }
    return FF_FAIL;
}

FFMixed InvertFrame(const Instance& instance, FFMixed frame)
{
    if (frame == 0) return FF_FAIL;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(frame);
    const size_t count = size_t{instance.info.frameWidth} * 3u * instance.info.frameHeight;
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
    return FF_SUCCESS;
}

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    orvane::PluginLockGuard guard(g_lock);
    switch (functionCode) {
    case FF_GETINFO:
        return reinterpret_cast<FFMixed>(&g_info);
    case FF_GETEXTENDEDINFO:
        return reinterpret_cast<FFMixed>(&g_extendedInfo);
    case FF_INITIALISE:
    case FF_DEINITIALISE:
        return FF_SUCCESS;
    case FF_GETPLUGINCAPS:
        return param == FF_CAP_24BITVIDEO ? FF_SUPPORTED : FF_UNSUPPORTED;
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
        return instance != nullptr ? InvertFrame(*instance, param) : FF_FAIL;
    }
    default:
        return FF_FAIL;
    }
}
