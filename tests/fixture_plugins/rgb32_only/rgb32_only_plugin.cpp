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

#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"
#include "core/plugin_lock.h"

namespace {

orvane::PluginLock g_lock;
orvane_fixture::InstanceSlots<16> g_instances;

PluginInfoStruct g_info = {1, 0, {'O', 'R', '3', '2'},
                           {'R', 'G', 'B', '3', '2', ' ', 'O', 'n', 'l', 'y', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};

FFMixed Instantiate(FFMixed param)
{
    VideoInfoStruct info;
    return orvane_fixture::ReadVideoInfo(param, &info) ? g_instances.Add(info) : FFMixed{FF_FAIL};
}

FFMixed Deinstantiate(FFInstanceID instanceId)
{
    return g_instances.Remove(instanceId);
}

FFMixed FillFrame(FFInstanceID instanceId, FFMixed frame)
{
    const VideoInfoStruct* info = g_instances.Find(instanceId);
    if (info == nullptr || frame == 0) return FF_FAIL;
    std::memset(reinterpret_cast<void*>(frame), 0xFF, size_t{info->frameWidth} * info->frameHeight * 4u);
    return FF_SUCCESS;
}

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, nullptr, FF_CAP_32BITVIDEO}, Instantiate, Deinstantiate, FillFrame};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    orvane::PluginLockGuard guard(g_lock);
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
