/*
 * throwing_plugin: a FreeFrame 1.0 plug-in that uses C++ exceptions inside
 * itself, as C++ plug-ins do: it refuses a geometry it cannot process by
 * throwing from where it builds the instance and catching at plugMain, which
 * answers FF_FAIL. Nothing leaves plugMain as an exception. 24-bit video only;
 * frames pass untouched; one instance at a time.
 *
 * For the leak measurement: once a module has thrown, the C++ runtime keeps
 * the exception state of each thread, which a module unloaded over and over
 * must give back.
 */
#include <stdexcept>

#include "common/fixture_instances.h"
#include "common/fixture_main.h"
#include "core/freeframe.h"

namespace {

orvane_fixture::SingleInstance g_instance(1);

void CheckGeometry(const VideoInfoStruct& info)
{
    if (info.bitDepth != FF_DEPTH_24) throw std::invalid_argument("24-bit video only");
    if (info.frameWidth == 0 || info.frameHeight == 0) throw std::invalid_argument("an empty frame");
}

FFMixed Instantiate(FFMixed param)
{
    VideoInfoStruct info;
    if (g_instance.Live() || !orvane_fixture::ReadVideoInfo(param, &info)) return FF_FAIL;
    try {
        CheckGeometry(info);
    } catch (const std::invalid_argument&) {
        return FF_FAIL;
    }
    return g_instance.Claim();
}

FFMixed Deinstantiate(FFInstanceID instanceId)
{
    return g_instance.Release(instanceId);
}

FFMixed PassFrame(FFInstanceID instanceId, FFMixed frame)
{
    return g_instance.IsLive(instanceId) && frame != 0 ? FF_SUCCESS : FF_FAIL;
}

// No FF_GETINFO answer: the host must not need one.
const orvane_fixture::FixtureDefinition kFixture = {
    {nullptr, nullptr, FF_CAP_24BITVIDEO}, Instantiate, Deinstantiate, PassFrame};

}  // namespace

extern "C" FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed param, FFInstanceID instanceId)
{
    return orvane_fixture::FixtureMain(kFixture, functionCode, param, instanceId);
}
