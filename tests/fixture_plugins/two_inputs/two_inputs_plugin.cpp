/*
 * two_inputs_plugin: a FreeFrame 1.0 mixer, as published ones are: its
 * FF_GETPLUGINCAPS(FF_CAP_MINIMUMINPUTFRAMES) answer is 2, and given one
 * frame through FF_PROCESSFRAME it says nothing and changes nothing. 24-bit
 * video; no parameters.
 */
#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"

namespace {

PluginInfoStruct g_info = {1, 0, {'O', 'M', 'I', 'X'},
                           {'T', 'w', 'o', ' ', 'I', 'n', 'p', 'u', 't', 's', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};
orvane_fixture::SingleInstance g_instance(0x2222);

FFMixed Instantiate(FFMixed param)
{
    return g_instance.Live() || param == 0 ? FFMixed{FF_FAIL} : g_instance.Claim();
}

FFMixed Deinstantiate(FFInstanceID instanceId)
{
    return g_instance.Release(instanceId);
}

FFMixed OneFrameOnly(FFInstanceID instanceId, FFMixed)
{
    return g_instance.IsLive(instanceId) ? FFMixed{FF_SUCCESS} : FFMixed{FF_FAIL};
}

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, nullptr, FF_CAP_24BITVIDEO, 2}, Instantiate, Deinstantiate, OneFrameOnly};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
