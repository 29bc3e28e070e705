/*
 * The fixture of the effect tests: one shipped effect module, loaded and
 * initialised as a host does it, with the instances a test makes
 * deinstantiated again when it ends.
 *
 * The tests put their context into each check's message instead of using
 * SCOPED_TRACE, as every test built for Windows does: on Windows, SCOPED_TRACE
 * starts GoogleTest's thread-local watcher thread, and under Wine 8 a 32-bit
 * process that exits while that thread waits crashes now and then (SIGSEGV in
 * Wine's own teardown after every test passed: 39 of 3,000 runs of a one-case
 * program under parallel load, none without SCOPED_TRACE, none in 64 bits).
 * Windows itself ends such a process cleanly.
 */
#ifndef ORVANE_TESTS_EFFECTS_EFFECT_FIXTURE_H
#define ORVANE_TESTS_EFFECTS_EFFECT_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "effect_cases.h"
#include "plugin_module.h"

namespace orvane_test {

class EffectTest : public ::testing::TestWithParam<EffectCase> {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new live instance; fails the test when the effect refuses the geometry.
    FFInstanceID Instantiate(const VideoInfoStruct& info);
    FFInstanceID Instantiate() { return Instantiate({8, 4, FF_DEPTH_24, FF_ORIENTATION_BL}); }
    // Deinstantiates early, so the test can look at the identifier afterwards.
    void Deinstantiate(FFInstanceID id);
    uint32_t SetParameter(FFInstanceID id, FFUInt32 index, float value) const;
    void SetParameters(FFInstanceID id, const std::vector<float>& values) const;

    const EffectCase& m_effect = GetParam();
    PluginModule m_module{GetParam().module};

private:
    std::vector<FFInstanceID> m_live;
};

// Every effect of the shipped table, named by its module.
#define ORVANE_FOR_EVERY_EFFECT(Suite)                                                      \
    INSTANTIATE_TEST_SUITE_P(Shipped, Suite, ::testing::ValuesIn(ShippedEffects()),         \
                             [](const ::testing::TestParamInfo<EffectCase>& info) {         \
                                 return std::string(info.param.module);                     \
                             })

}  // namespace orvane_test

#endif
