/*
 * libFuzzer target for plug-in path records, built by the fuzz tree (clang):
 * 256 arbitrary bytes as SetPluginPath receives them, stored the way the
 * filter stores them (core/plugin_path_record.h) and loaded through the filter's
 * binding, twice, as two SetPluginPath calls with the same record do.
 *
 * The loader is the fake of tests/support/fake_plugin_library.h, so no input
 * can load a real library; the byte after the record, when there is one,
 * chooses what the fake plug-in does: load or not, export plugMain or not,
 * refuse FF_INITIALISE, 24-bit video or FF_INSTANTIATE, and which instance id
 * it gives.
 *
 * Besides the sanitizers' findings and the fake plug-in's own checks (no call
 * before a load or after the unload, instance calls only for the live
 * instance) it checks: the stored text ends within the record and keeps every
 * byte before its end; the loader receives exactly that text; the frame call
 * reaches the plug-in exactly when an instance is live; and the binding frees
 * every library it loaded and every instance it made.
 */
#include <cstdint>
#include <cstring>

#include "core/plugin_binding.h"
#include "core/plugin_path_record.h"
#include "tests/support/fake_plugin_library.h"

namespace {

using orvane_test::Require;

constexpr FFInstanceID kInstanceIds[] = {0, 1, 0xFFFFFFFEu, static_cast<FFInstanceID>(~uintptr_t{0} - 1)};

orvane_test::FakePlugin PluginOf(uint8_t choices)
{
    orvane_test::FakePlugin plugin;
    plugin.loads = choices & 1;
    plugin.hasEntry = choices & 2;
    plugin.refusesInitialise = choices & 4;
    plugin.refusesInstantiate = choices & 8;
    plugin.instanceId = kInstanceIds[(choices >> 4) & 3];
    plugin.takes24Bit = !(choices & 64);
    return plugin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using orvane::kPluginPathSize;
    char record[kPluginPathSize] = {};
    std::memcpy(record, data, size < kPluginPathSize ? size : kPluginPathSize);
    orvane_test::FakePlugin& plugin = orvane_test::TheFakePlugin();
    plugin = PluginOf(size > kPluginPathSize ? data[kPluginPathSize] : 3);  // by default one that loads

    char stored[kPluginPathSize];
    orvane::StorePluginPath(record, stored);
    const size_t length = strnlen(stored, sizeof stored);
    Require(length < sizeof stored);
    Require(std::memcmp(stored, record, length) == 0);
    plugin.checksPath = true;
    plugin.expectedPath.assign(stored, length);

    const bool live = plugin.loads && plugin.hasEntry && !plugin.refusesInitialise && plugin.takes24Bit &&
                      !plugin.refusesInstantiate;
    {
        orvane::PluginBinding binding;
        binding.SetVideoInfo({4, 2, FF_DEPTH_24, FF_ORIENTATION_BL});
        uint8_t frame[4 * 2 * 3 + orvane::kFrameSlackBytes] = {};
        for (int load = 0; load < 2; ++load) {
            const uint32_t result = binding.LoadPlugin(stored);
            Require(binding.HasLiveInstance() == live);
            Require(binding.HasLibrary() == plugin.loads);
            if (!plugin.loads || !plugin.hasEntry) Require(result == orvane::kResultUnexpected);
            const int framesBefore = plugin.framesProcessed;
            binding.ProcessFrame(frame, sizeof frame, frame, sizeof frame, 4, 2);
            Require(plugin.framesProcessed == framesBefore + (live ? 1 : 0));
            Require(plugin.openCount == (binding.HasLibrary() ? 1 : 0));
        }
    }
    Require(plugin.openCount == 0 && !plugin.instanceLive);
    return 0;
}
