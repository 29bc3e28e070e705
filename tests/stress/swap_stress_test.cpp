/*
 * Swaps under state changes: Orvane.ax's filter, made through the module's
 * class factory, in Wine's graph between the kit's push source (1920x1080
 * RGB24 frames) and the kit's renderer. The test's thread drives the graph
 * through a table of state cycles (Run, Pause, Stop, seeks while stopped,
 * paused and running) while other threads replace the plug-in through
 * IPluginPath (the probe, the shipped invert effect, a path that does not
 * load, a library without plugMain), call IPluginParams, and apply the
 * filter's property page (driven through IPropertyPage with a page site of
 * our own, on a window thread of its own).
 *
 * Pass: nothing crashes; no call stalls (a watchdog ends the run); the probe
 * flags no call; within each run every frame arrives once, in order and
 * processed whole; every run let run to its end reaches EC_COMPLETE with the
 * filter running; every frame the source handed over arrives; the output pin
 * is connected at the end. The figures are printed.
 *
 * ORVANE_STRESS_SWAPS and ORVANE_STRESS_CYCLES set the size (a short form by
 * default, for every test run; scripts/stress runs the long form).
 * SERIAL: the filter writes the user's profile when it goes.
 */
#include <windows.h>
#include <dshow.h>
#include <evcode.h>
#include <ocidl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com_init.h"
#include "com_ptr.h"
#include "frame_stamp.h"
#include "graph_manager.h"
#include "hresult_checks.h"
#include "kit_capture_renderer.h"
#include "kit_test_env.h"
#include "kit_test_source.h"
#include "kit_video_types.h"
#include "orvane.h"
#include "orvane_module.h"
#include "page/page_resources.h"
#include "page_frame.h"
#include "probe_log.h"
#include "run_checker.h"
#include "stress_watchdog.h"
#include "test_lock.h"
#include "test_paths.h"
#include "test_thread.h"

namespace orvane_stress {
namespace {

using orvane_test::ComPtr;
using orvane_test::HexResult;

const orvane_test::FrameFormat kFormat = {1920, 1080};
constexpr uint32_t kFramesPerRun = 6;
constexpr uint8_t kProbeXor = 0x5A;
// A call that has not come back after this long has stalled: far above the
// harness's own limit for a graph to end a stream.
constexpr DWORD kStallMs = 2 * orvane_test::kGraphTimeoutMs;

// The short form, for every test run.
constexpr uint32_t kShortCycles = 28;  // each kind of cycle four times
constexpr uint32_t kShortSwaps = 10 * kShortCycles;
// Per state cycle: parameter calls and page applies.
constexpr uint32_t kParameterRoundsPerCycle = 2;
constexpr uint32_t kPageAppliesPerCycle = 1;

uint32_t SizeFromEnvironment(const char* name, uint32_t fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    const unsigned long value = std::strtoul(text, nullptr, 10);
    return value > 0 ? static_cast<uint32_t>(value) : fallback;
}

// The four kinds of plug-in path a host may set, in swap order.
std::vector<std::string> SwapPaths()
{
    return {orvane_test::ModulePath("probe_plugin"), orvane_test::ModulePath("invert"),
            orvane_test::BinDir() + "no_such_plugin.dll", orvane_test::ModulePath("nomain_library")};
}

PluginPath MakePath(const std::string& text)
{
    PluginPath record = {};
    std::memcpy(record.szPath, text.data(), std::min(text.size(), sizeof record.szPath - 1));
    return record;
}

// What one state cycle does, step by step, on the test's thread. Every cycle
// first seeks, with the graph stopped, to the frame its run starts at.
enum class Step {
    Run,
    Pause,
    Stop,
    WaitForSomeFrames,  // until a few frames of the segment have come (or the end)
    SeekWhileActive,    // to a later frame: a flush and a new segment
    WaitForEnd,         // EC_COMPLETE, with the last frame in
};

struct CycleKind {
    const char* name;
    std::vector<Step> steps;
    bool completes;  // the run is let run to its end
};

const CycleKind kCycleKinds[] = {
    {"run to the end", {Step::Run, Step::WaitForEnd, Step::Stop}, true},
    {"pause, then run", {Step::Pause, Step::Run, Step::WaitForEnd, Step::Stop}, true},
    {"pause midway", {Step::Run, Step::WaitForSomeFrames, Step::Pause, Step::Run, Step::WaitForEnd, Step::Stop},
     true},
    {"seek while paused", {Step::Pause, Step::SeekWhileActive, Step::Run, Step::WaitForEnd, Step::Stop}, true},
    {"seek while running", {Step::Run, Step::WaitForSomeFrames, Step::SeekWhileActive, Step::WaitForEnd, Step::Stop},
     true},
    {"stop midway", {Step::Run, Step::WaitForSomeFrames, Step::Stop}, false},
    {"stop while paused", {Step::Pause, Step::WaitForSomeFrames, Step::Stop}, false},
};

const char* StepName(Step step)
{
    switch (step) {
    case Step::Run: return "IMediaControl::Run";
    case Step::Pause: return "IMediaControl::Pause";
    case Step::Stop: return "IMediaControl::Stop";
    case Step::WaitForSomeFrames: return "waiting for frames";
    case Step::SeekWhileActive: return "IMediaSeeking::SetPositions (active)";
    case Step::WaitForEnd: return "waiting for EC_COMPLETE";
    }
    return "?";
}

// The run's figures, counted as it goes; read by the watchdog too.
struct Figures {
    std::atomic<uint32_t> pathSwaps{0};
    std::atomic<uint32_t> pageApplies{0};
    std::atomic<uint32_t> parameterCalls{0};
    std::atomic<uint32_t> cycles{0};
    std::atomic<uint32_t> runsCompleted{0};
    std::atomic<uint32_t> runsStoppedEarly{0};
    std::atomic<uint32_t> stalls{0};
    std::atomic<uint64_t> framesStamped{0};

    std::string Line(uint64_t framesSent, uint64_t framesDelivered) const
    {
        char text[512];
        std::snprintf(text, sizeof text,
                      "stress figures: swaps %u (SetPluginPath %u, page Apply %u), parameter calls %u, "
                      "state cycles %u, runs %u (completed %u, stopped early %u), frames sent %llu, "
                      "delivered %llu, stalls %u",
                      pathSwaps.load() + pageApplies.load(), pathSwaps.load(), pageApplies.load(),
                      parameterCalls.load(), cycles.load(), runsCompleted.load() + runsStoppedEarly.load(),
                      runsCompleted.load(), runsStoppedEarly.load(), static_cast<unsigned long long>(framesSent),
                      static_cast<unsigned long long>(framesDelivered), stalls.load());
        return text;
    }
};

// Lets the other threads keep pace with the state cycles: `perCycle` turns
// for every cycle begun, all that is left once the cycles are done.
class Pace {
public:
    // Waits until turn `turn` (counted from 0) may go.
    void WaitForTurn(uint32_t turn, uint32_t perCycle)
    {
        std::lock_guard<orvane_test::TestLock> hold(m_lock);
        m_changed.Wait(m_lock, INFINITE, [&] { return m_done || turn < (m_cyclesBegun + 1) * perCycle; });
    }
    void CycleBegun()
    {
        std::lock_guard<orvane_test::TestLock> hold(m_lock);
        ++m_cyclesBegun;
        m_changed.NotifyAll();
    }
    void Done()
    {
        std::lock_guard<orvane_test::TestLock> hold(m_lock);
        m_done = true;
        m_changed.NotifyAll();
    }

private:
    orvane_test::TestLock m_lock;
    orvane_test::TestCondition m_changed;
    uint32_t m_cyclesBegun = 0;
    bool m_done = false;
};

class SwapStress : public kit_test::KitTest {
protected:
    // Declared first: the profile is put back after the filter has gone, and
    // the probe's unload is recorded while the log exists.
    orvane_test::SavedPluginPathSetting m_setting;
    orvane_test::ProbeLog m_log;
    orvane_test::OrvaneModule m_module;
};

TEST_F(SwapStress, SwapsParametersAndPageAppliesDuringStateCycles)
{
    const uint32_t targetSwaps = SizeFromEnvironment("ORVANE_STRESS_SWAPS", kShortSwaps);
    const uint32_t targetCycles = SizeFromEnvironment("ORVANE_STRESS_CYCLES", kShortCycles);
    const uint32_t swapsPerCycle = (targetSwaps + targetCycles - 1) / targetCycles;
    const std::vector<std::string> paths = SwapPaths();

    m_log.Reset();
    orvane_test::ProbeAnswers answers{};
    answers.frameXor = kProbeXor;
    answers.AddParameter("Amount\0\0\0\0\0\0\0\0\0\0", 0.5f, 0.5f);
    m_log.SetAnswers(answers);

    // The graph: push source -> Orvane filter -> renderer, no clock.
    HRESULT hr = S_OK;
    auto filter = ComPtr<IBaseFilter>::Adopt(
        static_cast<IBaseFilter*>(m_module.Create(CLSID_PluginHostFilter, IID_IBaseFilter, &hr)));
    ASSERT_HR(S_OK, hr);
    ComPtr<IPluginPath> pluginPath;
    ComPtr<IPluginParams> params;
    ASSERT_HR(S_OK, filter.As(IID_IPluginPath, &pluginPath));
    ASSERT_HR(S_OK, filter.As(IID_IPluginParams, &params));

    Figures figures;
    RunChecker checker(kProbeXor);
    kit_test::CTestSource* source = kit_test::CTestSource::Create(kFormat, kFramesPerRun);
    ComPtr<IBaseFilter> sourceRef = ComPtr<IBaseFilter>::Adopt(static_cast<IBaseFilter*>(source));
    source->m_fillPattern = false;
    source->m_onSample = [&](uint32_t frame, IMediaSample* sample) {
        BYTE* data = nullptr;
        if (SUCCEEDED(sample->GetPointer(&data)) && data) {
            WriteStamps(data, static_cast<size_t>(sample->GetActualDataLength()), frame);
        }
        ++figures.framesStamped;
    };
    ComPtr<IBaseFilter> rendererRef = kit_test::Hold(kit_test::CCaptureRenderer::Create());
    auto* renderer = static_cast<kit_test::CCaptureRenderer*>(rendererRef.Get());
    renderer->m_keepSamples = false;
    renderer->m_onSample = [&](IMediaSample* sample) { checker.OnSample(sample); };
    renderer->m_onEndFlush = [&] { checker.OnEndFlush(); };

    orvane_test::TestGraph graph;
    ASSERT_HR(S_OK, graph.Create());
    ASSERT_HR(S_OK, graph.AddFilter(sourceRef.Get(), L"Push Source"));
    ASSERT_HR(S_OK, graph.AddFilter(filter.Get(), L"Orvane"));
    ASSERT_HR(S_OK, graph.AddFilter(rendererRef.Get(), L"Renderer"));
    ASSERT_HR(S_OK, graph.Connect(sourceRef.Get(), filter.Get()));
    ASSERT_HR(S_OK, graph.Connect(filter.Get(), rendererRef.Get()));
    ASSERT_HR(S_OK, graph.RemoveClock());
    ComPtr<IPin> output = orvane_test::FindPin(filter.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> rendererIn = kit_test::AsPin(renderer->Input());

    StressWatchdog watchdog(kStallMs, [&] { return figures.Line(figures.framesStamped, 0); });
    const int controllerSlot = watchdog.AddSlot("state cycles (test thread)");

    // Plug-in replacements through IPluginPath, from a thread of their own.
    Pace pace;
    orvane_test::TestThread swapper([&] {
        orvane_test::ComInit com;
        const int slot = watchdog.AddSlot("swaps (IPluginPath)");
        for (uint32_t i = 0; i < targetSwaps; ++i) {
            pace.WaitForTurn(i, swapsPerCycle);
            StressWatchdog::Call call(watchdog, slot, "IPluginPath::SetPluginPath");
            pluginPath->SetPluginPath(MakePath(paths[i % paths.size()]));
            ++figures.pathSwaps;
        }
    });

    // Parameter calls on whatever plug-in is bound at the time.
    orvane_test::TestThread parameters([&] {
        orvane_test::ComInit com;
        const int slot = watchdog.AddSlot("parameters (IPluginParams)");
        const uint32_t rounds = targetCycles * kParameterRoundsPerCycle;
        for (uint32_t i = 0; i < rounds; ++i) {
            pace.WaitForTurn(i, kParameterRoundsPerCycle);
            StressWatchdog::Call call(watchdog, slot, "IPluginParams");
            DWORD count = 0;
            params->GetNumParameters(&count);
            char nameBuffer[16];
            LPSTR name = nameBuffer;
            params->GetParameterName(0, &name);
            float value = 0;
            params->GetParameterDefault(0, &value);
            params->GetParameter(0, &value);
            // 0 or 1 only: the invert effect then leaves a frame as it is or
            // inverts it whole, both of which the stamps read.
            params->SetParameter(0, (i & 1) ? 0.0f : 1.0f);
            figures.parameterCalls += 5;
        }
    });

    // The property page on a window thread of its own, applying the paths in turn.
    ComPtr<IUnknown> filterUnknown;
    ASSERT_HR(S_OK, filter.As(IID_IUnknown, &filterUnknown));
    HRESULT pageResult = S_OK;
    std::string pageFailure;
    orvane_test::TestThread pageThread([&] {
        orvane_test::ComInit com(COINIT_APARTMENTTHREADED);
        const int slot = watchdog.AddSlot("page (IPropertyPage)");
        orvane_test::ParentWindow parent;
        orvane_test::TestPageSite site;
        HRESULT created = S_OK;
        auto page = ComPtr<IPropertyPage>::Adopt(
            static_cast<IPropertyPage*>(m_module.Create(CLSID_PluginPathPage, IID_IPropertyPage, &created)));
        const RECT place = {0, 0, 320, 240};
        IUnknown* objects[] = {filterUnknown.Get()};
        if (FAILED(created) || !page || FAILED(pageResult = page->SetPageSite(&site)) ||
            FAILED(pageResult = page->SetObjects(1, objects)) ||
            FAILED(pageResult = page->Activate(parent.Get(), &place, FALSE))) {
            pageFailure = "the page could not be set up: " + HexResult(FAILED(created) ? created : pageResult);
            return;
        }
        // The page's dialog is the parent's only child.
        const HWND dialog = GetWindow(parent.Get(), GW_CHILD);
        const HWND box = GetDlgItem(dialog, IDC_PLUGIN_PATH);
        const uint32_t applies = targetCycles * kPageAppliesPerCycle;
        for (uint32_t i = 0; i < applies && box; ++i) {
            pace.WaitForTurn(i, kPageAppliesPerCycle);
            StressWatchdog::Call call(watchdog, slot, "IPropertyPage::Apply");
            // What typing does: new text in the box, and its change notice.
            SetWindowTextA(box, paths[(i + 1) % paths.size()].c_str());
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PLUGIN_PATH, EN_CHANGE), reinterpret_cast<LPARAM>(box));
            const HRESULT applied = page->Apply();
            if (FAILED(applied) && SUCCEEDED(pageResult)) pageResult = applied;
            ++figures.pageApplies;
        }
        if (!box) pageFailure = "the page's dialog has no path box";
        page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
    });

    // The state cycles, on the test's thread.
    std::vector<std::string> failures;
    auto fail = [&](const std::string& what) {
        if (failures.size() < 10) failures.push_back(what);
    };
    auto mark = [&](const char* call) { watchdog.Begin(controllerSlot, call); };
    auto unmark = [&] { watchdog.End(controllerSlot); };
    const LONGLONG duration = kFramesPerRun * kit_test::kFrameTime;
    const size_t kinds = sizeof kCycleKinds / sizeof kCycleKinds[0];
    for (uint32_t cycle = 0; cycle < targetCycles && figures.stalls == 0; ++cycle) {
        const CycleKind& kind = kCycleKinds[cycle % kinds];
        const std::string where = "cycle " + std::to_string(cycle) + " (" + kind.name + ")";
        pace.CycleBegun();
        // Runs start at a frame of their own; seeks while active go to a later one.
        const uint32_t first = cycle % (kFramesPerRun / 2);
        const uint32_t seekTo = first + 1 + cycle % (kFramesPerRun - first - 1);
        mark("IMediaSeeking::SetPositions (stopped)");
        HRESULT hrStep = graph.SetPositions(first * kit_test::kFrameTime, duration);
        unmark();
        if (FAILED(hrStep)) fail(where + ": seek while stopped answered " + HexResult(hrStep));
        checker.StartRun(first, kFramesPerRun);
        // What the last run left queued (a renderer completes again when run
        // at the end of its stream) is not this run's.
        for (orvane_test::GraphEvent stale; SUCCEEDED(graph.NextEvent(0, &stale));) {
        }
        const size_t eventsAtStart = graph.Events().size();
        const LONG endsAtStart = renderer->m_cEndOfStream;

        bool ended = false;
        for (Step step : kind.steps) {
            mark(StepName(step));
            switch (step) {
            case Step::Run: hrStep = graph.Run(); break;
            case Step::Pause: hrStep = graph.Pause(); break;
            case Step::Stop: hrStep = graph.Stop(); break;
            case Step::WaitForSomeFrames:
                hrStep = checker.WaitForFrames(2, orvane_test::kGraphTimeoutMs) ? S_OK : E_ABORT;
                if (FAILED(hrStep)) ++figures.stalls;
                break;
            case Step::SeekWhileActive:
                checker.ExpectSeek(seekTo);
                hrStep = graph.SetPositions(seekTo * kit_test::kFrameTime, duration);
                break;
            case Step::WaitForEnd:
                // A completion from before a seek is not this run's end: wait
                // for the one that follows the last frame.
                for (;;) {
                    orvane_test::GraphEvent ending;
                    hrStep = graph.WaitForEnd(orvane_test::kGraphTimeoutMs, &ending);
                    if (FAILED(hrStep)) {
                        ++figures.stalls;
                        std::string events;
                        for (size_t e = eventsAtStart; e < graph.Events().size(); ++e)
                            events += " " + std::to_string(graph.Events()[e].code);
                        fail(where + ": no end came; segments " + checker.Describe() + "; the renderer's end of "
                             "streams this run " + std::to_string(renderer->m_cEndOfStream - endsAtStart) +
                             "; events this run:" + events);
                        break;
                    }
                    if (ending.code != EC_COMPLETE) {
                        hrStep = E_FAIL;
                        fail(where + ": the run ended with event " + std::to_string(ending.code) + " (" +
                             HexResult(static_cast<HRESULT>(ending.param1)) + ")");
                        break;
                    }
                    if (checker.ReachedEnd()) break;
                }
                if (SUCCEEDED(hrStep)) {
                    ended = true;
                    FILTER_STATE state = State_Stopped;
                    filter->GetState(0, &state);
                    if (state != State_Running) fail(where + ": the filter is not running at EC_COMPLETE");
                }
                break;
            }
            unmark();
            if (FAILED(hrStep)) {
                fail(where + ": " + StepName(step) + " answered " + HexResult(hrStep));
                break;
            }
        }
        graph.Stop();
        const ::testing::AssertionResult run = checker.CheckRun(kind.completes && ended);
        if (!run) fail(where + ": " + run.message());
        if (kind.completes && ended) ++figures.runsCompleted;
        if (!kind.completes) ++figures.runsStoppedEarly;
        ++figures.cycles;
    }
    pace.Done();
    {
        StressWatchdog::Call call(watchdog, controllerSlot, "joining the other threads");
        swapper.Join();
        parameters.Join();
        pageThread.Join();
    }

    uint64_t framesSent = 0;
    for (HRESULT delivered : source->DeliverResults())
        if (delivered == S_OK) ++framesSent;
    const uint64_t framesDelivered = checker.FramesDelivered();
    const LookCounts looks = checker.Looks();
    std::printf("%s\n", figures.Line(framesSent, framesDelivered).c_str());
    std::printf("stress looks: untouched %llu, inverted %llu, probe %llu\n",
                static_cast<unsigned long long>(looks.untouched), static_cast<unsigned long long>(looks.inverted),
                static_cast<unsigned long long>(looks.xored));
    std::fflush(stdout);

    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    EXPECT_EQ(0u, figures.stalls.load()) << "stalls";
    EXPECT_EQ(targetCycles, figures.cycles.load()) << "state cycles";
    EXPECT_EQ(targetSwaps, figures.pathSwaps.load()) << "swaps through IPluginPath";
    EXPECT_TRUE(pageFailure.empty()) << pageFailure;
    EXPECT_HR(S_OK, pageResult) << "page Apply";
    EXPECT_EQ(framesSent, framesDelivered) << "frames the filter took from the source and frames the renderer got";
    EXPECT_LT(0u, framesDelivered) << "frames delivered";
    EXPECT_EQ(0u, m_log.FlaggedCount()) << "calls the probe flagged";

    ComPtr<IPin> peer;
    EXPECT_HR(S_OK, output->ConnectedTo(peer.Put())) << "the output pin at the end";
    EXPECT_EQ(rendererIn.Get(), peer.Get()) << "the output pin's peer at the end";
    EXPECT_HR(S_OK, rendererIn->ConnectedTo(peer.Put())) << "the renderer's pin at the end";
    EXPECT_EQ(output.Get(), peer.Get()) << "the renderer's pin's peer at the end";
}

}  // namespace
}  // namespace orvane_stress
