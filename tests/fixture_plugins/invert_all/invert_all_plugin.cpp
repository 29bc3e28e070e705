/*
 * invert_all_plugin: a small, real FreeFrame 1.0 effect for filter and graph
 * tests. It inverts every byte of a 24-bit frame in place: width * 3 * height
 * bytes, the frame's packed rows as FreeFrame 1.0 defines them, so a test can
 * tell from every pixel byte of a sample whether the frame went through it
 * (and from the filler bytes of a padded DIB row that the host kept them).
 * 24-bit video only; no parameters. Each instance keeps the geometry it was
 * created with; instance ids are the addresses of their slots.
 */
#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"
#include "core/plugin_lock.h"

namespace {

// Hosts serialise their own calls, but two hosts may share the library.
orvane::PluginLock g_lock;
using Instances = orvane_fixture::SlotInstanceCalls<64, FF_DEPTH_24>;

PluginInfoStruct g_info = {1, 0, {'O', 'I', 'N', 'V'},
                           {'I', 'n', 'v', 'e', 'r', 't', ' ', 'A', 'l', 'l', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};
PluginExtendedInfoStruct g_extendedInfo = {1, 0, "Inverts every byte of a 24-bit frame", "Orvane test fixture", 0,
                                           nullptr};

FFMixed InvertFrame(FFInstanceID instanceId, FFMixed frame)
{
    const VideoInfoStruct* info = Instances::slots.Find(instanceId);
    if (info == nullptr || frame == 0) return FF_FAIL;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(frame);
    const size_t count = size_t{info->frameWidth} * 3u * info->frameHeight;
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
    return FF_SUCCESS;
}

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, &g_extendedInfo, FF_CAP_24BITVIDEO}, Instances::Instantiate, Instances::Deinstantiate, InvertFrame};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    orvane::PluginLockGuard guard(g_lock);
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
