/*
 * Replacing the plug-in while another thread sends frames and parameter
 * calls and switches the frame geometry (which re-instantiates the plug-in),
 * between rows without filler and padded rows that are packed. Built with ThreadSanitizer against its own instrumented copy of the
 * binding and of the probe: TSan fails the run on any data race, and the
 * probe flags any call that reached an instance that was not live.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/plugin_binding.h"
#include "probe_log.h"
#include "test_paths.h"

namespace orvane_test {
namespace {

TEST(BindingConcurrency, ReplacementNeverMeetsAFrameOrParameterCall)
{
    ProbeLog log;
    log.Reset();
    ProbeAnswers answers{};
    answers.AddParameter("Gain\0\0\0\0\0\0\0\0\0\0\0", 0.5f, 0.5f);
    answers.frameXor = 0xFF;
    log.SetAnswers(answers);

    const std::string probe = ModulePath("probe_plugin_tsan");
    const std::string nomain = ModulePath("nomain_library_tsan");
    orvane::PluginBinding binding;
    binding.SetVideoInfo(VideoInfoStruct{8, 8, FF_DEPTH_24, FF_ORIENTATION_BL});

    std::atomic<bool> replacing{true};
    std::thread replacer([&] {
        // Every state a replacement passes through: bound, without entry, unbound.
        for (int i = 0; i < 300; ++i) {
            const int step = i % 6;
            binding.LoadPlugin(step == 4 ? nomain.c_str() : step == 5 ? nullptr : probe.c_str());
            if (step == 2) binding.UnloadPlugin();
        }
        replacing = false;
    });

    std::vector<uint8_t> frame(8 * 8 * 3), output(8 * 8 * 3);
    char nameBuffer[16];
    char* name = nameBuffer;
    float value = 0;
    uint32_t count = 0;
    for (int i = 0; replacing || i < 2000; ++i) {
        // 8 x 8 rows carry no filler; 5 x 3 rows are padded to 16 bytes.
        const uint32_t width = i % 64 < 32 ? 8 : 5, height = width == 8 ? 8 : 3;
        if (i % 32 == 0) binding.SetVideoInfo(VideoInfoStruct{width, height, FF_DEPTH_24, FF_ORIENTATION_BL});
        binding.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), width, height);
        binding.ProcessFrame(frame.data(), frame.size(), output.data(), output.size(), width, height);
        binding.SetParameter(0, 0.25f);
        binding.GetParameter(0, &value);
        binding.GetNumParameters(&count);
        binding.GetParameterName(0, &name);
        binding.SetVideoInfo(binding.GetVideoInfo());
    }
    replacer.join();
    binding.UnloadPlugin();

    EXPECT_GT(log.TotalCalls(), 0u);
    EXPECT_EQ(log.FlaggedCount(), 0u);
}

}  // namespace
}  // namespace orvane_test
