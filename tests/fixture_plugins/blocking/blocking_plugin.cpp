/*
 * blocking_plugin: a FreeFrame 1.0 effect whose FF_INITIALISE does not come
 * back, as a published one that opens a modal message box when it finds no
 * capture device does. Here it is a plain wait of ORVANE_BLOCKING_MS
 * milliseconds (default 120000), so a host that gives up on it can be seen
 * doing so, and a stray process still ends. FF_GETINFO answers at once.
 */
#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"

namespace {

PluginInfoStruct g_info = {1, 0, {'O', 'B', 'L', 'K'},
                           {'B', 'l', 'o', 'c', 'k', 'i', 'n', 'g', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, FF_EFFECT};
using Instance = orvane_fixture::OneInstanceCalls<0xB10C>;

const orvane_fixture::FixtureDefinition kFixture = {
    {&g_info, nullptr, FF_CAP_24BITVIDEO}, Instance::Instantiate, Instance::Deinstantiate, Instance::PassFrame};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    if (functionCode == FF_INITIALISE)
        orvane_fixture::SleepMs(static_cast<unsigned long>(orvane_fixture::Setting("ORVANE_BLOCKING_MS", 120000)));
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
