// The rows of the leak measurement: see leak_cases.h.
#include "leak_cases.h"

#include <windows.h>
#include <dshow.h>

#include <sstream>

#include "com_ptr.h"
#include "core/plugin_binding.h"
#include "frames.h"
#include "graph_manager.h"
#include "kit_test_source.h"
#include "orvane.h"
#include "orvane_module.h"
#include "test_paths.h"

namespace orvane_test {

namespace {

// The two effects the swap rows alternate between.
constexpr const char* kSwapEffects[] = {"invert.dll", "posterize.dll"};
const char* const kFixtureModules[] = {"probe_plugin.dll", "invert_all_plugin.dll", "nomain_library.dll",
                                       "rgb32_only_plugin.dll", "throwing_plugin.dll"};
// The fixture that imports from a library beside it, in a folder of its own.
constexpr char kDependentPlugin[] = "dependent_plugin\\dependent_plugin.dll";
// The frame size of the effect and swap rows: small, so cycles cost the load and not the pixels.
const FrameFormat kFrame{64, 48};

std::string Failure(const std::string& what, HRESULT hr)
{
    std::ostringstream text;
    text << what << " (0x" << std::hex << static_cast<unsigned long>(hr) << ")";
    return text.str();
}

std::vector<std::string> ShippedEffectFiles()
{
    std::vector<std::string> files;
    std::istringstream list(ORVANE_SHIPPED_EFFECTS);
    for (std::string file; std::getline(list, file, ',');) files.push_back(file);
    return files;
}

// A filter from Orvane.ax's own class factory, as COM makes one.
HRESULT CreateOrvaneFilter(HMODULE module, ComPtr<IBaseFilter>* filter)
{
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!getClassObject) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    ComPtr<IClassFactory> factory;
    const HRESULT hr = getClassObject(CLSID_PluginHostFilter, IID_IClassFactory, factory.PutVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, IID_IBaseFilter, filter->PutVoid());
}

// A library is really gone once FreeLibrary has dropped the last reference;
// a module that stayed loaded would hide what it keeps.
std::string Unloaded(const std::string& path)
{
    return GetModuleHandleA(path.c_str()) ? path + " stayed loaded" : std::string();
}

class LoadModuleCycle : public LeakCycle {
public:
    explicit LoadModuleCycle(const std::string& file) : m_path(BinDir() + file) {}
    std::string Run(uint32_t) override
    {
        HMODULE module = LoadLibraryA(m_path.c_str());
        if (!module) return Failure("LoadLibraryA " + m_path, HRESULT_FROM_WIN32(GetLastError()));
        FreeLibrary(module);
        return Unloaded(m_path);
    }

private:
    const std::string m_path;
};

// The calls a host makes over an effect's life, through the filter's own binding.
class EffectLifeCycle : public LeakCycle {
public:
    explicit EffectLifeCycle(const std::string& file)
        : m_path(BinDir() + file), m_frame(MakeFrame(kFrame, 0))
    {
        m_binding.SetVideoInfo({static_cast<FFUInt32>(kFrame.width), static_cast<FFUInt32>(kFrame.height), 1, 2});
    }
    std::string Run(uint32_t) override
    {
        const uint32_t result = m_binding.LoadPlugin(m_path.c_str());
        if (!m_binding.HasLiveInstance()) return Failure("LoadPlugin " + m_path, static_cast<HRESULT>(result));
        m_binding.ProcessFrame(m_frame.data(), m_frame.size(), m_frame.data(), m_frame.size(), kFrame.width,
                               kFrame.height);
        m_binding.UnloadPlugin();
        return Unloaded(m_path);
    }

private:
    const std::string m_path;
    std::vector<uint8_t> m_frame;
    orvane::PluginBinding m_binding;
};

// A plug-in that refuses the geometry by throwing inside itself: each load
// has thrown once before it is freed.
class RefusedByThrowingCycle : public LeakCycle {
public:
    explicit RefusedByThrowingCycle(const std::string& file) : m_path(BinDir() + file)
    {
        m_binding.SetVideoInfo({static_cast<FFUInt32>(kFrame.width), static_cast<FFUInt32>(kFrame.height),
                                FF_DEPTH_32, FF_ORIENTATION_BL});
    }
    std::string Run(uint32_t) override
    {
        const uint32_t result = m_binding.LoadPlugin(m_path.c_str());
        if (result != FF_FAIL || m_binding.HasLiveInstance())
            return Failure("LoadPlugin " + m_path + " did not refuse the 32-bit geometry", static_cast<HRESULT>(result));
        m_binding.UnloadPlugin();
        return Unloaded(m_path);
    }

private:
    const std::string m_path;
    orvane::PluginBinding m_binding;
};

// What COM does with Orvane.ax in a host that creates a filter now and then:
// load, a factory, a filter with its pins, all released, DllCanUnloadNow, free.
class ServeFilterCycle : public LeakCycle {
public:
    std::string Run(uint32_t) override
    {
        const std::string path = OrvaneModulePath();
        HMODULE module = LoadLibraryA(path.c_str());
        if (!module) return Failure("LoadLibraryA " + path, HRESULT_FROM_WIN32(GetLastError()));
        const std::string failure = Serve(module);
        FreeLibrary(module);
        return failure.empty() ? Unloaded(path) : failure;
    }

private:
    static std::string Serve(HMODULE module)
    {
        using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
        auto canUnloadNow =
            reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        if (!canUnloadNow) return "Orvane.ax lacks DllCanUnloadNow";
        {
            ComPtr<IBaseFilter> filter;
            const HRESULT hr = CreateOrvaneFilter(module, &filter);
            if (FAILED(hr)) return Failure("creating a filter", hr);
            if (!FindPin(filter.Get(), PINDIR_INPUT) || !FindPin(filter.Get(), PINDIR_OUTPUT))
                return "the filter has no pins";
        }
        const HRESULT hr = canUnloadNow();
        return hr == S_OK ? std::string() : Failure("DllCanUnloadNow", hr);
    }

    // Every filter reads and writes it; put back as it was afterwards.
    SavedPluginPathSetting m_savedProfile;
};

enum class SwapBy { SetPluginPath, LoadPlugin };

// One filter of Orvane.ax, connected between a push source and a null
// renderer in a stopped graph, swapping between two effects.
class SwapCycle : public LeakCycle {
public:
    explicit SwapCycle(SwapBy by) : m_by(by) {}
    ~SwapCycle() override
    {
        // The graph goes first, then the filter and its pin, then the module.
        m_graph.reset();
        m_output = {};
        m_params = {};
        m_path = {};
        m_filter = {};
        if (m_module) FreeLibrary(m_module);
    }

    std::string Start() override
    {
        const std::string modulePath = OrvaneModulePath();
        m_module = LoadLibraryA(modulePath.c_str());
        if (!m_module) return Failure("LoadLibraryA " + modulePath, HRESULT_FROM_WIN32(GetLastError()));
        HRESULT hr = CreateOrvaneFilter(m_module, &m_filter);
        if (FAILED(hr)) return Failure("creating a filter", hr);
        if (FAILED(hr = m_filter.As(IID_IPluginPath, &m_path))) return Failure("IPluginPath", hr);
        if (FAILED(hr = m_filter.As(IID_IPluginParams, &m_params))) return Failure("IPluginParams", hr);

        m_graph = std::make_unique<TestGraph>();
        if (FAILED(hr = m_graph->Create())) return Failure("the filter graph", hr);
        ComPtr<IBaseFilter> source =
            ComPtr<IBaseFilter>::Adopt(static_cast<IBaseFilter*>(kit_test::CTestSource::Create(kFrame, 1)));
        ComPtr<IBaseFilter> renderer;
        if (FAILED(hr = m_graph->AddFilter(source.Get(), L"Source"))) return Failure("adding the source", hr);
        if (FAILED(hr = m_graph->AddFilter(m_filter.Get(), L"Orvane"))) return Failure("adding the filter", hr);
        if (FAILED(hr = m_graph->AddFilter(CLSID_NullRenderer, L"Renderer", &renderer)))
            return Failure("adding the renderer", hr);
        if (FAILED(hr = m_graph->Connect(source.Get(), m_filter.Get()))) return Failure("connecting the input", hr);
        if (FAILED(hr = m_graph->Connect(m_filter.Get(), renderer.Get())))
            return Failure("connecting the output", hr);
        m_output = FindPin(m_filter.Get(), PINDIR_OUTPUT);
        for (const char* effect : kSwapEffects) m_effects.push_back(BinDir() + effect);
        return {};
    }

    std::string Run(uint32_t cycle) override
    {
        const std::string& effect = m_effects[cycle % m_effects.size()];
        if (m_by == SwapBy::SetPluginPath) {
            PluginPath record = {};
            effect.copy(record.szPath, sizeof record.szPath - 1);
            const HRESULT hr = m_path->SetPluginPath(record);
            if (hr != S_OK) return Failure("SetPluginPath " + effect, hr);
            // The reconnection the swap asks for leaves the output connected.
            ComPtr<IPin> peer;
            if (m_output->ConnectedTo(peer.Put()) != S_OK) return "the output is not connected after a swap";
        } else {
            const HRESULT hr = m_params->LoadPlugin(effect.c_str());
            if (hr == E_UNEXPECTED || static_cast<uint32_t>(hr) == 0xFFFFFFFFu)
                return Failure("LoadPlugin " + effect, hr);
        }
        return {};
    }

private:
    // The filter reads and writes it; put back as it was after the filter goes.
    SavedPluginPathSetting m_savedProfile;
    const SwapBy m_by;
    HMODULE m_module = nullptr;
    ComPtr<IBaseFilter> m_filter;
    ComPtr<IPluginPath> m_path;
    ComPtr<IPluginParams> m_params;
    std::unique_ptr<TestGraph> m_graph;
    ComPtr<IPin> m_output;
    std::vector<std::string> m_effects;
};

// "posterize.dll" as a case name: "posterize".
std::string Stem(const std::string& file)
{
    return file.substr(0, file.find('.'));
}

}  // namespace

std::vector<LeakCase> LeakCases()
{
    std::vector<LeakCase> rows;
    rows.push_back({"load_Orvane", [] { return std::make_unique<LoadModuleCycle>("Orvane.ax"); }});
    rows.push_back({"serve_a_filter_Orvane", [] { return std::make_unique<ServeFilterCycle>(); }});
    for (const std::string& file : ShippedEffectFiles()) {
        rows.push_back({"load_" + Stem(file), [file] { return std::make_unique<LoadModuleCycle>(file); }});
        rows.push_back({"life_" + Stem(file), [file] { return std::make_unique<EffectLifeCycle>(file); }});
    }
    for (const char* file : kFixtureModules)
        rows.push_back({"load_" + Stem(file), [file] { return std::make_unique<LoadModuleCycle>(file); }});
    rows.push_back({"life_dependent_plugin", [] { return std::make_unique<EffectLifeCycle>(kDependentPlugin); }});
    rows.push_back({"refuse_by_throwing_throwing_plugin",
                    [] { return std::make_unique<RefusedByThrowingCycle>("throwing_plugin.dll"); }});
    rows.push_back({"swap_by_SetPluginPath", [] { return std::make_unique<SwapCycle>(SwapBy::SetPluginPath); }});
    rows.push_back({"swap_by_LoadPlugin", [] { return std::make_unique<SwapCycle>(SwapBy::LoadPlugin); }});
    return rows;
}

}  // namespace orvane_test
