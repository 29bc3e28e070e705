/*
 * rgb32_only_plugin: a FreeFrame 1.0 effect for 32-bit frames only, as the
 * published keyers and blenders that users have are. It answers
 * FF_GETPLUGINCAPS with FF_FALSE for 24-bit video and FF_TRUE for 32-bit
 * video, and instantiates only for 32-bit frames. Each pixel (blue, green,
 * red, alpha) comes out with blue and red swapped, green scaled by alpha
 * (green * alpha / 255: unchanged for an opaque pixel, gone for a clear one)
 * and alpha 0, so a test sees from every pixel that the frame went through
 * it, that the host gave each pixel alpha 0xFF, and that the host ignored the
 * alpha it got back.
 */
#include <cstdint>

#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"
#include "core/plugin_lock.h"

namespace {

orvane::PluginLock g_lock;
using Instances = orvane_fixture::SlotInstanceCalls<16, FF_DEPTH_32>;

PluginInfoStruct g_info = {1, 0, {'O', 'R', '3', '2'},
                           {'R', 'G', 'B', '3', '2', ' ', 'O', 'n', 'l', 'y', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};

FFMixed SwapAndKey(FFInstanceID instanceId, FFMixed frame)
{
    const VideoInfoStruct* info = Instances::slots.Find(instanceId);
    if (info == nullptr || frame == 0) return FF_FAIL;
    uint8_t* pixel = reinterpret_cast<uint8_t*>(frame);
    const size_t count = size_t{info->frameWidth} * info->frameHeight;
    for (size_t i = 0; i < count; ++i, pixel += 4) {
        const uint8_t blue = pixel[0], green = pixel[1], red = pixel[2], alpha = pixel[3];
        pixel[0] = red;
        pixel[1] = static_cast<uint8_t>(green * alpha / 255);
        pixel[2] = blue;
        pixel[3] = 0;
    }
    return FF_SUCCESS;
}

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, nullptr, FF_CAP_32BITVIDEO}, Instances::Instantiate, Instances::Deinstantiate, SwapAndKey};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    orvane::PluginLockGuard guard(g_lock);
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
