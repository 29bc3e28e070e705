/*
 * Cost of the filter's frame path, natively: TransformSample over a plain
 * in-memory sample, with the binding's frame call into no plug-in (the one
 * byte copy and the sample bookkeeping alone) and into the shipped invert
 * effect, on 640x480 and 1920x1080 24-bit frames. Reports bytes and frames
 * per second; asserts nothing.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame_path.h"
#include "core/plugin_binding.h"

namespace {

// The IMediaSample methods the frame path calls, over a plain buffer.
class BenchSample {
public:
    explicit BenchSample(size_t size) : m_buffer(size), m_length(static_cast<LONG>(size)) {}

    HRESULT GetPointer(BYTE** buffer)
    {
        *buffer = m_buffer.data();
        return S_OK;
    }
    LONG GetSize() { return static_cast<LONG>(m_buffer.size()); }
    LONG GetActualDataLength() { return m_length; }
    HRESULT SetActualDataLength(LONG length)
    {
        m_length = length;
        return S_OK;
    }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
    {
        *start = m_start;
        *stop = m_stop;
        return S_OK;
    }
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
    {
        m_start = *start;
        m_stop = *stop;
        return S_OK;
    }
    HRESULT GetMediaTime(LONGLONG*, LONGLONG*) { return VFW_E_MEDIA_TIME_NOT_SET; }
    HRESULT SetMediaTime(LONGLONG*, LONGLONG*) { return S_OK; }
    HRESULT IsSyncPoint() { return S_OK; }
    HRESULT SetSyncPoint(BOOL) { return S_OK; }
    HRESULT IsPreroll() { return S_FALSE; }
    HRESULT SetPreroll(BOOL) { return S_OK; }
    HRESULT IsDiscontinuity() { return S_FALSE; }
    HRESULT SetDiscontinuity(BOOL) { return S_OK; }
    HRESULT GetMediaType(AM_MEDIA_TYPE** type)
    {
        *type = nullptr;
        return S_FALSE;
    }
    HRESULT SetMediaType(AM_MEDIA_TYPE*) { return S_OK; }

private:
    std::vector<BYTE> m_buffer;
    LONG m_length;
    REFERENCE_TIME m_start = 0, m_stop = 333333;
};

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
    BenchSample input(size), output(size);
    auto processFrame = [&](BYTE* buffer, long bufferSize) {
        binding.ProcessFrame(buffer, static_cast<size_t>(bufferSize), width, height);
    };
    auto noType = [](AM_MEDIA_TYPE*) {};
    for (auto _ : state) {
        HRESULT hr = orvane::TransformSample(&input, &output, processFrame, noType);
        benchmark::DoNotOptimize(hr);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Sizes(benchmark::internal::Benchmark* bench)
{
    bench->Args({640, 480})->Args({1920, 1080});
}

}  // namespace

BENCHMARK_CAPTURE(FrameSamples, copy_only, nullptr)->Apply(Sizes);
BENCHMARK_CAPTURE(FrameSamples, invert, ORVANE_INVERT_MODULE)->Apply(Sizes);

BENCHMARK_MAIN();
