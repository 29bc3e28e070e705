/*
 * Cost of the filter's frame path, natively: TransformSample over a plain
 * in-memory sample, with the binding's frame call into no plug-in (the one
 * byte copy and the sample bookkeeping alone) and into the shipped invert
 * effect, on 24-bit frames of 16x16 (the fixed cost), 854x480 (padded rows,
 * packed for the plug-in) and the sizes the tool is measured at (640x480 to
 * 3840x2160), from an input buffer of one frame (as sources size theirs:
 * copied into the output first) into an output buffer with the slack.
 * Reports bytes and frames per second; asserts nothing.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame_path.h"
#include "core/frame_rows.h"
#include "core/plugin_binding.h"
#include "tests/support/plain_sample.h"

namespace {

void FrameSamples(benchmark::State& state, const char* pluginPath)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    const auto height = static_cast<uint32_t>(state.range(1));
    const size_t size = ((3 * size_t{width} + 3) & ~size_t{3}) * height;

    orvane::PluginBinding binding;
    binding.SetVideoInfo({width, height, FF_DEPTH_24, FF_ORIENTATION_BL});
    if (pluginPath && binding.LoadPlugin(pluginPath) == FF_FAIL) {
        state.SkipWithError((std::string("cannot instantiate ") + pluginPath).c_str());
        return;
    }
    // Stamped input, so the copy carries times as it does in a graph. Its
    // buffer holds one frame, as sources size them; the output's has the
    // slack the filter asks for.
    const auto bytes = static_cast<LONG>(size);
    const size_t outputSize = size + static_cast<size_t>(orvane::kFrameSlackBytes);
    orvane_test::PlainSample input{std::vector<BYTE>(size), bytes, bytes, S_OK, 0, 333333};
    orvane_test::PlainSample output{std::vector<BYTE>(outputSize), static_cast<LONG>(outputSize), 0};
    // As the filter chooses.
    const orvane::FrameTarget target = binding.ProcessesInPlace(width, height, size) ? orvane::FrameTarget::Input
                                                                                      : orvane::FrameTarget::Output;
    auto processFrame = [&](const BYTE* source, size_t sourceSize, BYTE* dest, size_t destSize) {
        return binding.ProcessFrame(source, sourceSize, dest, destSize, width, height);
    };
    auto copy = [](orvane_test::PlainSample* source, orvane_test::PlainSample* dest, size_t inPlace) {
        return orvane::CopySample(source, dest, [](AM_MEDIA_TYPE*) {}, inPlace);
    };
    for (auto _ : state) {
        HRESULT hr = orvane::TransformSample(&input, &output, target, processFrame, copy);
        benchmark::DoNotOptimize(hr);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Sizes(benchmark::internal::Benchmark* bench)
{
    // 16 x 16: what a sample costs whatever its size. 854 x 480: rows of 2562
    // bytes, padded to 2564, so the plug-in's frames are packed. Then the
    // sizes the tool is measured at.
    bench->Args({16, 16})->Args({640, 480})->Args({854, 480})->Args({1280, 720})->Args({1920, 1080})->Args({3840, 2160});
    bench->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK_CAPTURE(FrameSamples, copy_only, nullptr)->Apply(Sizes);
BENCHMARK_CAPTURE(FrameSamples, invert, ORVANE_INVERT_MODULE)->Apply(Sizes);

BENCHMARK_MAIN();
