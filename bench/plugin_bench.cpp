/*
 * Throughput of the shipped effects: FF_PROCESSFRAME on one bottom-up 24-bit
 * frame, at the effect's default parameters, for 640x480 and 1920x1080.
 * Reports bytes per second of frame and frames per second; asserts nothing.
 */
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/freeframe.h"

namespace {

struct EffectModule {
    const char* name;
    const char* path;
};

const EffectModule kModules[] = {
#include "effect_modules.inc"
};

struct FrameSize {
    uint32_t width;
    uint32_t height;
};

const FrameSize kSizes[] = {{640, 480}, {1920, 1080}};

void ProcessFrame(benchmark::State& state, const EffectModule& module, FrameSize size)
{
    void* library = dlopen(module.path, RTLD_NOW | RTLD_LOCAL);
    auto plugMain = library != nullptr ? reinterpret_cast<FF_Main_FuncPtr>(dlsym(library, "plugMain")) : nullptr;
    if (plugMain == nullptr) {
        state.SkipWithError((std::string("cannot load ") + module.path).c_str());
        return;
    }
    plugMain(FF_INITIALISE, 0, 0);
    VideoInfoStruct info{size.width, size.height, FF_DEPTH_24, FF_ORIENTATION_BL};
    const FFInstanceID instance = plugMain(FF_INSTANTIATE, reinterpret_cast<FFMixed>(&info), 0);

    const std::size_t stride = (3 * std::size_t{size.width} + 3) & ~std::size_t{3};
    std::vector<uint8_t> frame(stride * size.height);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 4096);

    for (auto _ : state) {
        plugMain(FF_PROCESSFRAME, reinterpret_cast<FFMixed>(frame.data()), instance);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);

    plugMain(FF_DEINSTANTIATE, 0, instance);
    plugMain(FF_DEINITIALISE, 0, 0);
    dlclose(library);
}

}  // namespace

int main(int argc, char** argv)
{
    for (const EffectModule& module : kModules) {
        for (FrameSize size : kSizes) {
            const std::string name = std::string(module.name) + "/" + std::to_string(size.width) + "x" +
                                     std::to_string(size.height);
            benchmark::RegisterBenchmark(name.c_str(), ProcessFrame, module, size)->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
