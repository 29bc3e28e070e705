/*
 * What one sample costs in the tool's graph, in process, under Wine: the
 * tool's own AVI source delivers a clip (16x16 frames by default) to the
 * tool's renderer, whose callback only counts; once straight, once through
 * the Orvane filter with a plug-in. The two graphs alternate, round after
 * round; each round times one whole run from Run to EC_COMPLETE (graphs are
 * built before the clock starts). The filter's own share of a sample is the
 * difference of the two. Asserts nothing; exits 1 when a graph cannot be
 * built or run.
 *
 *   sample_cost_bench --clip FILE.avi [--plugin FILE.dll] [--rounds N] [--quick] [--json FILE]
 *
 * --plugin: the plug-in the filter hosts (default null_plugin.dll beside the
 * program, which does nothing);
 * --rounds: timed rounds (default 15, after one untimed round of each);
 * --quick: one round, to show that the program works;
 * --json: also write the results to FILE, times in us per sample:
 *
 *   {"program": "sample_cost_bench", "build": "win32" | "win64",
 *    "frames": 20000, "rounds": 15,          samples a run, timed rounds
 *    "direct_us": SPREAD,     source -> renderer
 *    "filter_us": SPREAD,     source -> Orvane filter -> renderer
 *    "share_us": SPREAD}      filter - direct, round by round
 *
 * where SPREAD is {"median": m, "p10": a, "p90": b, "min": c, "max": d}.
 */
#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <orvane.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/spread.h"
#include "tools/orvane/filters/own_filters.h"

using Microsoft::WRL::ComPtr;

namespace {

using orvane_bench::Spread;
using orvane_bench::SpreadJson;
using orvane_bench::SpreadOf;

// Counts the samples; nothing else, so only the graph is timed.
class CountingCallback : public ISampleGrabberCB {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_ISampleGrabberCB) return E_NOINTERFACE;
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    // Lives on main's stack, longer than any graph.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override
    {
        InterlockedIncrement(&m_samples);
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }
    LONG Samples() const { return m_samples; }
    void Reset() { m_samples = 0; }

private:
    volatile LONG m_samples = 0;
};

[[noreturn]] void Fail(const char* what, HRESULT hr)
{
    std::fprintf(stderr, "sample_cost_bench: %s (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    std::exit(1);
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(filter->EnumPins(&pins))) return nullptr;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) return pin;
    }
    return nullptr;
}

// A file in the program's folder.
std::wstring BesideProgram(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

// The Orvane filter from Orvane.ax beside the program, as the tool makes it when nothing is registered.
class OrvaneModule {
public:
    OrvaneModule()
    {
        const std::wstring module = BesideProgram(L"Orvane.ax");
        m_module = LoadLibraryExW(module.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!m_module) Fail("Orvane.ax does not load", HRESULT_FROM_WIN32(GetLastError()));
        using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
        auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
        if (!get) Fail("Orvane.ax has no DllGetClassObject", E_FAIL);
        HRESULT hr = get(CLSID_PluginHostFilter, IID_IClassFactory, reinterpret_cast<void**>(m_factory.GetAddressOf()));
        if (FAILED(hr)) Fail("Orvane.ax gives no class factory", hr);
    }
    ComPtr<IBaseFilter> Create()
    {
        ComPtr<IBaseFilter> filter;
        HRESULT hr = m_factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
        if (FAILED(hr)) Fail("the Orvane filter cannot be created", hr);
        return filter;
    }

private:
    HMODULE m_module = nullptr;  // stays loaded until the process ends
    ComPtr<IClassFactory> m_factory;
};

struct Graph {
    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
};

// source -> [Orvane filter with the plug-in] -> renderer, ready to run without a clock.
Graph Build(const std::wstring& clip, const std::string& plugin, OrvaneModule* orvane, CountingCallback* callback)
{
    Graph graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(graph.builder.GetAddressOf()));
    if (FAILED(hr)) Fail("no filter graph", hr);
    graph.builder.As(&graph.control);
    graph.builder->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(graph.events.GetAddressOf()));
    ComPtr<IMediaFilter> media_filter;
    graph.builder.As(&media_filter);
    media_filter->SetSyncSource(nullptr);

    std::string reason;
    std::unique_ptr<AviInput> input = OpenAviInput(clip, &reason);
    if (!input) Fail(("the clip is no uncompressed RGB24 AVI: " + reason).c_str(), E_FAIL);
    ComPtr<IBaseFilter> source = input->Filter();
    ComPtr<IBaseFilter> renderer = CreateFrameRenderer(callback);
    graph.builder->AddFilter(source.Get(), L"Source");
    graph.builder->AddFilter(renderer.Get(), L"Renderer");
    ComPtr<IPin> out = FirstPin(source.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> in = FirstPin(renderer.Get(), PINDIR_INPUT);
    if (orvane) {
        ComPtr<IBaseFilter> filter = orvane->Create();
        graph.builder->AddFilter(filter.Get(), L"Orvane");
        hr = graph.builder->ConnectDirect(out.Get(), FirstPin(filter.Get(), PINDIR_INPUT).Get(), nullptr);
        if (FAILED(hr)) Fail("the source does not connect to the filter", hr);
        out = FirstPin(filter.Get(), PINDIR_OUTPUT);
        // The filter proposes its output type once its input is connected; the
        // plug-in is then loaded for that frame size, as the tool does it.
        ComPtr<IEnumMediaTypes> types;
        AM_MEDIA_TYPE* proposal = nullptr;
        if (FAILED(out->EnumMediaTypes(&types)) || types->Next(1, &proposal, nullptr) != S_OK)
            Fail("the filter proposes no output type", E_FAIL);
        ComPtr<IPluginPath> path;
        hr = filter->QueryInterface(IID_IPluginPath, reinterpret_cast<void**>(path.GetAddressOf()));
        if (FAILED(hr)) Fail("the filter has no IPluginPath", hr);
        PluginPath chosen = {};
        plugin.copy(chosen.szPath, sizeof chosen.szPath - 1);
        path->SetPluginPath(chosen);
        hr = graph.builder->ConnectDirect(out.Get(), in.Get(), proposal);
        CoTaskMemFree(proposal->pbFormat);
        CoTaskMemFree(proposal);
        if (FAILED(hr)) Fail("the filter does not connect to the renderer", hr);
    } else {
        hr = graph.builder->ConnectDirect(out.Get(), in.Get(), nullptr);
        if (FAILED(hr)) Fail("the source does not connect to the renderer", hr);
    }
    return graph;
}

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart) * 1e6;
}

// us per sample of one run.
double TimeRun(Graph& graph, CountingCallback* callback, LONG frames)
{
    callback->Reset();
    const double start = Now();
    HRESULT hr = graph.control->Run();
    if (FAILED(hr)) Fail("the graph does not run", hr);
    long code = 0;
    hr = graph.events->WaitForCompletion(60000, &code);
    const double elapsed = Now() - start;
    if (FAILED(hr) || code != EC_COMPLETE) Fail("the graph does not complete", hr);
    graph.control->Stop();
    if (callback->Samples() != frames) Fail("samples went missing", E_FAIL);
    return elapsed / frames;
}

// The frames a run of the clip delivers.
LONG FrameCount(const std::wstring& clip, CountingCallback* callback)
{
    Graph graph = Build(clip, std::string(), nullptr, callback);
    callback->Reset();
    graph.control->Run();
    long code = 0;
    graph.events->WaitForCompletion(60000, &code);
    graph.control->Stop();
    return callback->Samples();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string clip, plugin, json;
    int rounds = 15;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--clip" && i + 1 < argc) clip = argv[++i];
        else if (arg == "--plugin" && i + 1 < argc) plugin = argv[++i];
        else if (arg == "--json" && i + 1 < argc) json = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--quick") rounds = 1;
        else {
            std::fprintf(stderr,
                         "usage: sample_cost_bench --clip FILE.avi [--plugin FILE.dll] [--rounds N] [--quick] [--json FILE]\n");
            return 2;
        }
    }
    if (clip.empty()) {
        std::fprintf(stderr, "sample_cost_bench: --clip is needed\n");
        return 2;
    }
    if (plugin.empty()) {
        const std::wstring beside = BesideProgram(L"null_plugin.dll");
        plugin.assign(beside.begin(), beside.end());
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::wstring wide_clip(clip.begin(), clip.end());
    CountingCallback callback;
    OrvaneModule orvane;
    const LONG frames = FrameCount(wide_clip, &callback);
    if (frames <= 0) Fail("the clip has no frames", E_FAIL);

    std::vector<double> direct, filtered, share;
    for (int round = -1; round < rounds; ++round) {
        Graph straight = Build(wide_clip, plugin, nullptr, &callback);
        const double d = TimeRun(straight, &callback, frames);
        Graph through = Build(wide_clip, plugin, &orvane, &callback);
        const double f = TimeRun(through, &callback, frames);
        if (round < 0) continue;  // the warm-up round
        direct.push_back(d);
        filtered.push_back(f);
        share.push_back(f - d);
    }

    const Spread d = SpreadOf(direct), f = SpreadOf(filtered), s = SpreadOf(share);
    std::printf("%ld samples a run, %d rounds, us per sample (median, p10..p90):\n", static_cast<long>(frames), rounds);
    std::printf("  source -> renderer            %8.2f  (%.2f .. %.2f)\n", d.median, d.p10, d.p90);
    std::printf("  source -> Orvane -> renderer  %8.2f  (%.2f .. %.2f)\n", f.median, f.p10, f.p90);
    std::printf("  the filter's share            %8.2f  (%.2f .. %.2f)\n", s.median, s.p10, s.p90);
    if (!json.empty()) {
        FILE* out = std::fopen(json.c_str(), "w");
        if (!out) Fail("cannot write the JSON file", HRESULT_FROM_WIN32(GetLastError()));
        std::fprintf(out,
                     "{\"program\": \"sample_cost_bench\", \"build\": \"%s\", \"frames\": %ld, \"rounds\": %d,\n"
                     " \"direct_us\": %s,\n \"filter_us\": %s,\n \"share_us\": %s}\n",
                     sizeof(void*) == 8 ? "win64" : "win32", static_cast<long>(frames), rounds, SpreadJson(d, 3).c_str(),
                     SpreadJson(f, 3).c_str(), SpreadJson(s, 3).c_str());
        std::fclose(out);
    }
    CoUninitialize();
    return 0;
}
