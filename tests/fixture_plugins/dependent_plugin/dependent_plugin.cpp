/*
 * dependent_plugin: a FreeFrame 1.0 plug-in that imports from a library of
 * its own (dependent_helper), built into a folder of their own, apart from the
 * programs. It initialises, takes 24-bit video and hands out the instance id
 * the helper gives (0x2468), so a host sees from a load's result that the
 * helper was found; frames pass through as they are.
 */
#include <cstdint>

#include "common/fixture_main.h"
#include "core/freeframe.h"

extern "C" uint32_t DependentHelperInstanceId();

namespace {

FFMixed Instantiate(FFMixed param)
{
    return param != 0 ? FFMixed{DependentHelperInstanceId()} : FFMixed{FF_FAIL};
}

// Any id is taken: the point of this fixture is the load, not the instances.
FFMixed Deinstantiate(FFInstanceID)
{
    return FF_SUCCESS;
}

FFMixed PassFrame(FFInstanceID, FFMixed)
{
    return FF_SUCCESS;
}

const orvane_fixture::FixtureDefinition kFixture = {
    {nullptr, nullptr, FF_CAP_24BITVIDEO}, Instantiate, Deinstantiate, PassFrame};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
