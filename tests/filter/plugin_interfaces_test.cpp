/*
 * IPluginPath and IPluginParams over the probe plug-in: the path record in
 * and out, a reload for every path set, the instance ids that thread from one
 * plug-in to the next, the geometry each instance gets (the connected
 * input's, whenever the plug-in was set), the parameter methods as thin
 * pass-throughs that return the plug-in's raw 32-bit answer, and the display
 * texts of the live instance.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include "core/freeframe.h"
#include "filter_fixture.h"
#include "probe_log.h"
#include "test_paths.h"

namespace filter_test {
namespace {

using orvane_probe::kEventLoaded;
using orvane_probe::kEventUnloaded;
using orvane_test::ProbeAnswers;
using orvane_test::ProbeCall;
using orvane_test::ProbeLog;

class PluginInterfaces : public FilterTest {};

TEST_F(PluginInterfaces, PathRecordTravelsWholeAndCutAt255)
{
    PluginPath withTail = MakePluginPath(MissingPath());
    // The bytes after the terminator travel too.
    for (size_t i = std::strlen(withTail.szPath) + 1; i < sizeof withTail.szPath - 1; ++i)
        withTail.szPath[i] = static_cast<char>('A' + i % 26);
    PluginPath noTerminator;
    std::memset(noTerminator.szPath, 'p', sizeof noTerminator.szPath);
    PluginPath cut = noTerminator;
    cut.szPath[255] = '\0';
    struct Case {
        const char* name;
        PluginPath set;
        PluginPath handedOut;
    } cases[] = {
        {"bytes after the terminator", withTail, withTail},
        {"no terminator in 256 bytes", noTerminator, cut},
    };
    HostFilter host = HostFilter::Create();
    for (const Case& c : cases) {
        const std::string context = c.name;
        EXPECT_HR(S_OK, host.path->SetPluginPath(c.set)) << context;
        unsigned char out[300];
        std::memset(out, 0xCC, sizeof out);
        ASSERT_HR(S_OK, host.path->GetPluginPath(reinterpret_cast<LPSTR>(out))) << context;
        EXPECT_EQ(0, std::memcmp(c.handedOut.szPath, out, sizeof c.handedOut.szPath)) << context;
        // Exactly 256 bytes: nothing beyond the record is written.
        for (size_t i = sizeof(PluginPath); i < sizeof out; ++i) ASSERT_EQ(0xCC, out[i]) << context << ": byte " << i;
    }
    EXPECT_HR(E_POINTER, host.path->GetPluginPath(nullptr));
}

TEST_F(PluginInterfaces, EveryLoadReplacesThePluginAndPassesTheLastInstanceId)
{
    ProbeLog log;
    log.Reset();
    {
        HostFilter host = HostFilter::Create();
        EXPECT_HR(S_OK, host.SetPath(ProbePath()));
        // The same path again reloads it.
        EXPECT_HR(S_OK, host.SetPath(ProbePath()));
        // Directly, the result is the new instance's id; the path stays.
        EXPECT_HR(0x5120, host.params->LoadPlugin(ProbePath().c_str()));
        EXPECT_EQ(ProbePath(), host.CurrentPath());
    }
    struct Expected {
        uint32_t code;
        uint64_t instanceId;
    };
    // Each plug-in is initialised and instantiated with the id the one
    // before it was given; each teardown addresses its own instance.
    const Expected expected[] = {
        {kEventLoaded, 0}, {FF_INITIALISE, 0}, {FF_GETPLUGINCAPS, 0}, {FF_INSTANTIATE, 0},
        {FF_DEINSTANTIATE, 0x5100}, {FF_DEINITIALISE, 0x5100}, {kEventUnloaded, 0},
        {kEventLoaded, 0}, {FF_INITIALISE, 0x5100}, {FF_GETPLUGINCAPS, 0x5100}, {FF_INSTANTIATE, 0x5100},
        {FF_DEINSTANTIATE, 0x5110}, {FF_DEINITIALISE, 0x5110}, {kEventUnloaded, 0},
        {kEventLoaded, 0}, {FF_INITIALISE, 0x5110}, {FF_GETPLUGINCAPS, 0x5110}, {FF_INSTANTIATE, 0x5110},
        // The destruction tears the last one down.
        {FF_DEINSTANTIATE, 0x5120}, {FF_DEINITIALISE, 0x5120}, {kEventUnloaded, 0},
    };
    const std::vector<ProbeCall> calls = log.Calls();
    ASSERT_EQ(std::size(expected), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string context = "call " + std::to_string(i);
        EXPECT_EQ(expected[i].code, calls[i].code) << context;
        EXPECT_EQ(expected[i].instanceId, calls[i].instanceId) << context;
    }
    EXPECT_EQ(0u, log.FlaggedCount());
}

TEST_F(PluginInterfaces, InstanceGetsTheConnectedGeometry)
{
    struct Case {
        const char* name;
        orvane_test::FrameFormat format;
        VideoInfoStruct geometry;
    } cases[] = {
        {"bottom-up 320x240", {320, 240}, {320, 240, FF_DEPTH_24, FF_ORIENTATION_BL}},
        {"top-down 320x240", {320, -240}, {320, 240, FF_DEPTH_24, FF_ORIENTATION_TL}},
        {"padded rows 321x240", {321, 240}, {321, 240, FF_DEPTH_24, FF_ORIENTATION_BL}},
    };
    ProbeLog log;
    for (const Case& c : cases) {
        const std::string context = c.name;
        log.Reset();
        auto instantiatedWith = [&log]() {
            const std::vector<ProbeCall> calls = log.Calls();
            VideoInfoStruct info = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
            for (const ProbeCall& call : calls)
                if (call.code == FF_INSTANTIATE) info = call.VideoInfo();
            return info;
        };
        auto same = [](const VideoInfoStruct& a, const VideoInfoStruct& b) {
            return std::memcmp(&a, &b, sizeof a) == 0;
        };
        const VideoInfoStruct zeros = {0, 0, 0, 0};

        HostFilter host = HostFilter::Create();
        // Before any connection no frame size is known.
        ASSERT_HR(S_OK, host.SetPath(ProbePath())) << context;
        EXPECT_TRUE(same(zeros, instantiatedWith())) << context;
        // Connecting the input makes the instance anew for its frames.
        orvane_test::TestGraph graph;
        ComPtr<IBaseFilter> source = PushSource(c.format, 1);
        ASSERT_TRUE(ConnectInput(graph, source.Get(), host)) << context;
        EXPECT_TRUE(same(c.geometry, instantiatedWith())) << context;
        // A plug-in set now is made for them at once.
        ASSERT_HR(S_OK, host.SetPath(ProbePath())) << context;
        EXPECT_TRUE(same(c.geometry, instantiatedWith())) << context;
        // The output's proposal holds the same geometry: nothing is made anew.
        const size_t before = log.Calls().size();
        ASSERT_EQ(1u, EnumeratedTypes(host.Output().Get()).size()) << context;
        EXPECT_EQ(before, log.Calls().size()) << context;
        EXPECT_EQ(0u, log.FlaggedCount()) << context;
    }
}

// Sets the process's current directory for the life of the object.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path)
    {
        GetCurrentDirectoryA(sizeof m_saved, m_saved);
        m_set = SetCurrentDirectoryA(path.c_str()) != FALSE;
    }
    ~CurrentDirectory() { SetCurrentDirectoryA(m_saved); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;
    bool Set() const { return m_set; }

private:
    char m_saved[MAX_PATH] = {};
    bool m_set = false;
};

// dependent_plugin imports from dependent_helper, which sits beside it in a
// folder of their own (tests/fixture_plugins/dependent_plugin), and hands out
// the helper's instance id. Loaded by its full path from a current directory
// that is neither its folder nor the program's, it finds the helper.
TEST_F(PluginInterfaces, APluginsOwnLibrariesAreFoundBesideIt)
{
    const std::string plugin = orvane_test::BinDir() + "dependent_plugin\\dependent_plugin.dll";
    std::string forwardSlashes = plugin;
    std::replace(forwardSlashes.begin(), forwardSlashes.end(), '\\', '/');
    const struct {
        const char* name;
        std::string path;
        bool throughPath;  // SetPluginPath, else IPluginParams::LoadPlugin
    } cases[] = {
        {"LoadPlugin, absolute path", plugin, false},
        {"LoadPlugin, absolute path with forward slashes", forwardSlashes, false},
        {"SetPluginPath, absolute path", plugin, true},
    };
    const std::string elsewhere = orvane_test::ScratchDir("loader_elsewhere");
    for (const auto& c : cases) {
        const std::string context = c.name;
        HostFilter host = HostFilter::Create();
        HRESULT loaded = S_OK;
        {
            CurrentDirectory current(elsewhere);
            ASSERT_TRUE(current.Set()) << context;
            loaded = c.throughPath ? host.SetPath(c.path) : host.params->LoadPlugin(c.path.c_str());
        }
        if (!c.throughPath) {
            EXPECT_HR(0x2468, loaded) << context;
        }
        // Bound: the plug-in's entry answers (with no entry the answer is 0).
        DWORD_PTR answer = 0;
        EXPECT_HR(FF_TRUE, host.params->CallPlugMain(FF_GETPLUGINCAPS, FF_CAP_24BITVIDEO, 0, &answer)) << context;
    }
}

// One IPluginParams call with the outputs it may write, as a test sees it.
struct ParamsCall {
    const char* name;
    std::function<HRESULT(IPluginParams*)> call;
};

// Outputs the calls below write to, set to known values before each call.
struct Outputs {
    static constexpr DWORD kCount = 77;
    static constexpr float kValue = 0.25f;
    static constexpr unsigned char kNameFill = 0xCC;

    DWORD count;
    char name[16];
    char* namePointer;
    float value;
    DWORD_PTR result;
    PLUGMAINPROC entry;

    Outputs() { Reset(); }
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;
    void Reset()
    {
        count = kCount;
        std::memset(name, kNameFill, sizeof name);
        namePointer = name;
        value = kValue;
        result = kCount;
        entry = UnusedEntry;
    }
    bool Untouched() const
    {
        bool nameUntouched = namePointer == name;
        for (char c : name) nameUntouched = nameUntouched && static_cast<unsigned char>(c) == kNameFill;
        return count == kCount && nameUntouched && FloatBits(value) == FloatBits(kValue) && result == kCount;
    }
};

TEST_F(PluginInterfaces, WithoutAnEntryEveryParameterCallAnswersZeroAndWritesNothing)
{
    ProbeLog log;
    log.Reset();
    Outputs out;
    const ParamsCall calls[] = {
        {"GetNumParameters", [&](IPluginParams* p) { return p->GetNumParameters(&out.count); }},
        {"GetParameterName", [&](IPluginParams* p) { return p->GetParameterName(0, &out.namePointer); }},
        {"GetParameterDefault", [&](IPluginParams* p) { return p->GetParameterDefault(0, &out.value); }},
        {"GetParameter", [&](IPluginParams* p) { return p->GetParameter(0, &out.value); }},
        {"SetParameter", [&](IPluginParams* p) { return p->SetParameter(0, 0.5f); }},
        {"CallPlugMain", [&](IPluginParams* p) { return p->CallPlugMain(FF_GETINFO, 0, 0, &out.result); }},
    };
    const struct {
        const char* name;
        std::string path;  // loaded first, when not empty
    } states[] = {
        {"nothing loaded", ""},
        {"path that does not load", MissingPath()},
        {"library without plugMain", NoMainPath()},
    };
    for (const auto& state : states) {
        const std::string context = state.name;
        HostFilter host = HostFilter::Create();
        if (!state.path.empty()) {
            EXPECT_HR(E_UNEXPECTED, host.params->LoadPlugin(state.path.c_str())) << context;
        }
        for (const ParamsCall& c : calls) {
            out.Reset();
            EXPECT_HR(0, c.call(host.params.Get())) << context << ": " << c.name;
            EXPECT_TRUE(out.Untouched()) << context << ": " << c.name;
        }
        EXPECT_HR(S_OK, host.params->GetPlugMainEntry(&out.entry)) << context;
        EXPECT_EQ(nullptr, out.entry) << context;
    }
    EXPECT_EQ(0u, log.TotalCalls());
}

TEST_F(PluginInterfaces, ParameterCallsReturnTheProbesRawAnswer)
{
    ProbeLog log;
    log.Reset();
    ProbeAnswers answers{};
    // A name of 5 letters; the bytes behind it are part of the 16.
    const char blend[16] = {'B', 'l', 'e', 'n', 'd', 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x7F, 0x01, 0x02};
    answers.AddParameter("Amount\0\0\0\0\0\0\0\0\0", 0.75f, 0.125f);
    answers.AddParameter(blend, 0.5f, 0.25f);
    answers.AddParameter("Speed\0\0\0\0\0\0\0\0\0\0", 0.0f, 1.0f);
    log.SetAnswers(answers);

    HostFilter host = HostFilter::Create();
    const HRESULT instance = host.params->LoadPlugin(ProbePath().c_str());
    ASSERT_HR(0x5100, instance);
    auto lastCall = [&log]() {
        const std::vector<ProbeCall> calls = log.Calls();
        return calls.empty() ? ProbeCall{} : calls.back();
    };

    Outputs out;
    EXPECT_HR(3, host.params->GetNumParameters(&out.count));
    EXPECT_EQ(3u, out.count);

    const HRESULT name = host.params->GetParameterName(1, &out.namePointer);
    // The result is the plug-in's address of the name (its low 32 bits).
    EXPECT_HR(static_cast<uint32_t>(lastCall().answer), name);
    EXPECT_EQ(FF_GETPARAMETERNAME, lastCall().code);
    EXPECT_EQ(0, std::memcmp(blend, out.name, sizeof blend));

    EXPECT_HR(FloatBits(0.5f), host.params->GetParameterDefault(1, &out.value));
    EXPECT_EQ(FloatBits(0.5f), FloatBits(out.value));

    // The change record holds the index and the value bit for bit, for the live instance.
    EXPECT_HR(S_OK, host.params->SetParameter(2, 0.5f));
    const ProbeCall set = lastCall();
    EXPECT_EQ(FF_SETPARAMETER, set.code);
    EXPECT_EQ(static_cast<uint64_t>(instance), set.instanceId);
    ASSERT_EQ(sizeof(SetParameterStruct), set.dataSize);
    EXPECT_EQ(2u, set.Parameter().index);
    EXPECT_EQ(FloatBits(0.5f), FloatBits(set.Parameter().value));
    EXPECT_HR(FloatBits(0.5f), host.params->GetParameter(2, &out.value));
    EXPECT_EQ(FloatBits(0.5f), FloatBits(out.value));
    EXPECT_EQ(static_cast<uint64_t>(instance), lastCall().instanceId);

    // CallPlugMain sends the caller's own param and instance id.
    EXPECT_HR(FF_SUPPORTED, host.params->CallPlugMain(FF_GETPLUGINCAPS, FF_CAP_24BITVIDEO, 0xABCD, &out.result));
    EXPECT_EQ(FF_SUPPORTED, out.result);
    EXPECT_EQ(static_cast<uint64_t>(FF_CAP_24BITVIDEO), lastCall().param);
    EXPECT_EQ(0xABCDu, lastCall().instanceId);

    PLUGMAINPROC entry = nullptr;
    EXPECT_HR(S_OK, host.params->GetPlugMainEntry(&entry));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(ProbePath().c_str()), "plugMain")),
              reinterpret_cast<void*>(entry));
    EXPECT_EQ(0u, log.FlaggedCount());
}

// The value reaches the plug-in bit for bit, also where a float passed
// through the x87 unit of a 32-bit build would not stay as it was (a
// signaling NaN comes out quiet).
TEST_F(PluginInterfaces, SetParameterCarriesTheValueBitForBit)
{
    ProbeLog log;
    log.Reset();
    ProbeAnswers answers{};
    answers.AddParameter("Amount\0\0\0\0\0\0\0\0\0", 0.75f, 0.125f);
    log.SetAnswers(answers);
    HostFilter host = HostFilter::Create();
    ASSERT_HR(0x5100, host.params->LoadPlugin(ProbePath().c_str()));
    const struct {
        const char* name;
        uint32_t bits;
    } cases[] = {
        {"one half", 0x3F000000u},
        {"negative zero", 0x80000000u},
        {"smallest denormal", 0x00000001u},
        {"quiet NaN with a payload", 0x7FC12345u},
        {"signaling NaN", 0x7F800001u},
        {"negative signaling NaN", 0xFFA00000u},
    };
    for (const auto& c : cases) {
        const std::string context = c.name;
        float value;
        std::memcpy(&value, &c.bits, sizeof value);
        log.ClearCalls();
        host.params->SetParameter(0, value);
        const std::vector<ProbeCall> calls = log.Calls();
        ASSERT_EQ(1u, calls.size()) << context;
        ASSERT_EQ(sizeof(SetParameterStruct), calls[0].dataSize) << context;
        // Read as bytes: a float handed to a function would itself go through the x87 unit.
        uint32_t received = 0;
        std::memcpy(&received, calls[0].data + 4, sizeof received);
        EXPECT_EQ(c.bits, received) << context;
    }
}

TEST_F(PluginInterfaces, FailedGetterLeavesItsOutputAlone)
{
    ProbeLog log;
    log.Reset();
    ProbeAnswers answers{};
    answers.AddParameter("Amount\0\0\0\0\0\0\0\0\0", 0.75f, 0.125f);
    answers.Answer(FF_GETNUMPARAMETERS, FF_FAIL);
    log.SetAnswers(answers);
    HostFilter host = HostFilter::Create();
    ASSERT_HR(0x5100, host.params->LoadPlugin(ProbePath().c_str()));

    Outputs out;
    // The probe fails the count outright and every index it does not have.
    const ParamsCall getters[] = {
        {"GetNumParameters", [&](IPluginParams* p) { return p->GetNumParameters(&out.count); }},
        {"GetParameterName", [&](IPluginParams* p) { return p->GetParameterName(5, &out.namePointer); }},
        {"GetParameterDefault", [&](IPluginParams* p) { return p->GetParameterDefault(5, &out.value); }},
        {"GetParameter", [&](IPluginParams* p) { return p->GetParameter(5, &out.value); }},
    };
    for (const ParamsCall& c : getters) {
        const std::string context = c.name;
        out.Reset();
        EXPECT_HR(FF_FAIL, c.call(host.params.Get())) << context;
        EXPECT_TRUE(out.Untouched()) << context;
    }
    // CallPlugMain writes the answer whatever it is.
    out.Reset();
    EXPECT_HR(FF_FAIL, host.params->CallPlugMain(FF_GETNUMPARAMETERS, 0, 0, &out.result));
    EXPECT_EQ(static_cast<DWORD_PTR>(FF_FAIL), out.result);
    EXPECT_EQ(0u, log.FlaggedCount());
}

// The display texts come from the instance SetPluginPath made, which a host
// cannot name through IPluginParams: after every reload, the new one.
TEST_F(PluginInterfaces, ParameterDisplayAsksTheLiveInstance)
{
    static constexpr char kEight[17] = "8\0\0\0\0\0\0\0\0\0\0\0tail";
    ProbeLog log;
    log.Reset();
    ProbeAnswers answers{};
    answers.AddParameter("Levels\0\0\0\0\0\0\0\0\0\0", 0.2f, 0.2f, kEight);
    answers.AddParameter("Plain\0\0\0\0\0\0\0\0\0\0\0", 0.5f, 0.5f);
    log.SetAnswers(answers);
    HostFilter host = HostFilter::Create();
    ComPtr<IPluginParamDisplay> display;
    ASSERT_HR(S_OK, host.filter.As(IID_IPluginParamDisplay, &display));
    char text[16];
    auto untouched = [&text] { return std::all_of(std::begin(text), std::end(text), [](char c) { return c == 'u'; }); };

    std::fill(std::begin(text), std::end(text), 'u');
    EXPECT_HR(FF_FAIL, display->GetParameterDisplay(0, text)) << "nothing loaded";
    EXPECT_TRUE(untouched());
    for (uint64_t instance : {0x5100u, 0x5110u}) {
        const std::string context = "instance " + std::to_string(instance);
        ASSERT_HR(S_OK, host.SetPath(ProbePath())) << context;
        log.ClearCalls();
        EXPECT_HR(S_OK, display->GetParameterDisplay(0, text)) << context;
        EXPECT_EQ(0, std::memcmp(kEight, text, sizeof text)) << context;
        const std::vector<ProbeCall> calls = log.Calls();
        ASSERT_EQ(1u, calls.size()) << context;
        EXPECT_EQ(FF_GETPARAMETERDISPLAY, calls[0].code) << context;
        EXPECT_EQ(0u, calls[0].param) << context;
        EXPECT_EQ(instance, calls[0].instanceId) << context;
    }
    // A parameter without a text: FF_FAIL, nothing written.
    std::fill(std::begin(text), std::end(text), 'u');
    EXPECT_HR(FF_FAIL, display->GetParameterDisplay(1, text));
    EXPECT_TRUE(untouched());
    EXPECT_HR(E_POINTER, display->GetParameterDisplay(0, nullptr));
    // A path that does not load leaves no instance to ask.
    ASSERT_HR(S_OK, host.SetPath(MissingPath()));
    log.ClearCalls();
    EXPECT_HR(FF_FAIL, display->GetParameterDisplay(0, text));
    EXPECT_TRUE(untouched());
    EXPECT_TRUE(log.Calls().empty());
    EXPECT_EQ(0u, log.FlaggedCount());
}

}  // namespace
}  // namespace filter_test
