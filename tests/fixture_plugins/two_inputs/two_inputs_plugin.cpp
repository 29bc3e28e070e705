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
using Instance = orvane_fixture::OneInstanceCalls<0x2222>;

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, nullptr, FF_CAP_24BITVIDEO, 2}, Instance::Instantiate, Instance::Deinstantiate, Instance::PassFrame};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
