/*
 * past_frame_plugin: a FreeFrame 1.0 effect written the way many published
 * 24-bit plug-ins are: it inverts each 3-byte pixel with one 4-byte load and
 * one 4-byte store, so the last pixel reads the byte after the frame and
 * writes it back unchanged. Given a frame that ends at an inaccessible page
 * it faults at +0 bytes past the frame; with one byte of slack it runs.
 * 24-bit video only; no parameters.
 */
#include <cstdint>
#include <cstring>

#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"
#include "core/plugin_lock.h"

namespace {

orvane::PluginLock g_lock;
using Instances = orvane_fixture::SlotInstanceCalls<16, FF_DEPTH_24>;

PluginInfoStruct g_info = {1, 0, {'O', 'P', 'S', 'T'},
                           {'P', 'a', 's', 't', ' ', 'F', 'r', 'a', 'm', 'e', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};

FFMixed InvertFourBytesAtATime(FFInstanceID instanceId, FFMixed frame)
{
    const VideoInfoStruct* info = Instances::slots.Find(instanceId);
    if (info == nullptr || frame == 0) return FF_FAIL;
    // volatile: the compiler must not shorten the last load and store.
    volatile uint8_t* pixel = reinterpret_cast<uint8_t*>(frame);
    const size_t count = size_t{info->frameWidth} * info->frameHeight;
    for (size_t i = 0; i < count; ++i, pixel += 3) {
        uint32_t word = pixel[0] | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]} << 16 | uint32_t{pixel[3]} << 24;
        word ^= 0x00FFFFFFu;
        pixel[0] = static_cast<uint8_t>(word);
        pixel[1] = static_cast<uint8_t>(word >> 8);
        pixel[2] = static_cast<uint8_t>(word >> 16);
        pixel[3] = static_cast<uint8_t>(word >> 24);
    }
    return FF_SUCCESS;
}

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, nullptr, FF_CAP_24BITVIDEO}, Instances::Instantiate, Instances::Deinstantiate, InvertFourBytesAtATime};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    orvane::PluginLockGuard guard(g_lock);
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
