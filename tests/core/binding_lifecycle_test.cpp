/*
 * The plug-in's life in a binding: load results, the order of the calls that
 * initialise, instantiate, replace and tear a plug-in down, the instance id
 * they carry, and when the library is loaded and freed. Runs natively and
 * under Wine against the real probe library.
 */
#include "binding_fixture.h"

namespace orvane_test {
namespace {

using orvane::kResultUnexpected;
using orvane::PluginBinding;

using BindingLifecycle = ProbeBindingTest;

// The inner block destroys the binding before the log and the library are checked, so the two
// checks after it cover the destructor as well as the constructor and the getters.
TEST_F(BindingLifecycle, ANewBindingHoldsNothingAndLoadsNothing)
{
    {
        PluginBinding fresh;
        EXPECT_EQ(fresh.GetVideoInfo(), (VideoInfoStruct{0, 0, 0, 0}));
        EXPECT_EQ(fresh.GetInstanceId(), FFInstanceID{0});
        EXPECT_EQ(fresh.GetPlugMainEntry(), nullptr);
        EXPECT_FALSE(fresh.HasLibrary());
    }
    EXPECT_TRUE(log.Calls().empty());
    EXPECT_FALSE(IsLibraryLoaded(probePath));
}

// The geometry goes into the binding before the load and comes out as the data of FF_INSTANTIATE.
// The first case stores nothing, so it pins the all-zero struct a new binding holds; the second
// must arrive field for field.
TEST_F(BindingLifecycle, InstantiatesWithTheGeometryStoredWhenItLoads)
{
    const VideoInfoStruct cases[] = {{0, 0, 0, 0}, {320, 240, FF_DEPTH_24, FF_ORIENTATION_TL}};
    for (const VideoInfoStruct& stored : cases) {
        const std::string context = ::testing::PrintToString(stored);
        log.Reset();
        PluginBinding fresh;
        // A width of 0 marks the case that skips SetVideoInfo. Storing an all-zero struct instead
        // would no longer test the binding's own initial value.
        if (stored.frameWidth != 0) fresh.SetVideoInfo(stored);
        fresh.LoadPlugin(probePath.c_str());

        const std::vector<ProbeCall> calls = log.Calls();
        // An ASSERT, because the lines below index calls[1] to calls[3] and a shorter log would be
        // read past its end.
        ASSERT_EQ(CodesOf(calls), (std::vector<uint32_t>{kLoaded, FF_INITIALISE, FF_GETPLUGINCAPS, FF_INSTANTIATE}))
            << context;
        EXPECT_EQ(calls[1].param, 0u) << context;
        EXPECT_EQ(calls[2].param, uint64_t{FF_CAP_24BITVIDEO}) << context;
        EXPECT_EQ(calls[3].dataSize, sizeof(VideoInfoStruct)) << context;
        EXPECT_EQ(calls[3].VideoInfo(), stored) << context;
    }
}

// One way a load can go. The test sets `answers`, loads, compares the log with kLoaded plus
// `loadCodes`, then destroys the binding and compares what is logged from then on with
// `teardownCodes`.
struct LoadOutcome {
    const char* name;
    ProbeAnswers answers;
    uint32_t result;
    std::vector<uint32_t> loadCodes;  // after kLoaded
    // Also selects the checks after the load: without a live instance the id must be 0 and the
    // instance calls must not reach the probe.
    bool live;
    std::vector<uint32_t> teardownCodes;
};

// Overrides the answer to one code and leaves the probe's other answers at their defaults, so a
// case differs from a plain load in one point.
ProbeAnswers Answering(uint32_t code, uint64_t answer)
{
    ProbeAnswers answers{};
    answers.Answer(code, answer);
    return answers;
}

ProbeAnswers WithVideo(uint32_t capabilities)
{
    ProbeAnswers answers{};
    answers.videoCapabilities = capabilities;
    return answers;
}

ProbeAnswers WithInstanceId(uint64_t id)
{
    ProbeAnswers answers{};
    answers.AddInstanceId(id);
    return answers;
}

// The named sequences below are the paths a load or teardown can take; each row combines a load
// path, a teardown path and the expected result. A result of 0x5100 is the id the probe gives out
// when the case sets none.
std::vector<LoadOutcome> LoadOutcomes()
{
    // Any non-zero status from FF_INITIALISE, 1 as well as E_FAIL, ends the load here: no
    // capability query and no FF_INSTANTIATE follow.
    const std::vector<uint32_t> initialiseOnly{FF_INITIALISE};
    const std::vector<uint32_t> both{FF_INITIALISE, FF_GETPLUGINCAPS, FF_INSTANTIATE};
    // Two queries in a row mean that 24-bit was refused and then 32-bit too, which is why no
    // FF_INSTANTIATE follows.
    const std::vector<uint32_t> askedBoth{FF_INITIALISE, FF_GETPLUGINCAPS, FF_GETPLUGINCAPS};
    const std::vector<uint32_t> as32{FF_INITIALISE, FF_GETPLUGINCAPS, FF_GETPLUGINCAPS, FF_INSTANTIATE};
    // FF_DEINITIALISE is sent even when FF_INITIALISE itself failed. FF_DEINSTANTIATE is missing
    // because these loads left no instance to end.
    const std::vector<uint32_t> deinitialise{FF_DEINITIALISE, kUnloaded};
    const std::vector<uint32_t> full{FF_DEINSTANTIATE, FF_DEINITIALISE, kUnloaded};
    return {
        {"plain load returns the new id", ProbeAnswers{}, 0x5100, both, true, full},
        {"id 0 is a live instance", WithInstanceId(0), 0, both, true, full},
        {"initialise answers E_FAIL", Answering(FF_INITIALISE, 0x80004005u), 0x80004005u, initialiseOnly, false,
         deinitialise},
        {"initialise answers 1", Answering(FF_INITIALISE, 1), 1, initialiseOnly, false, deinitialise},
        {"instantiate answers FF_FAIL", Answering(FF_INSTANTIATE, FF_FAIL), FF_FAIL, both, false, deinitialise},
        // On 64-bit only the low 32 bits of a status are read; 32-bit
        // Windows never sees the high half.
        {"initialise success in the low 32 bits", Answering(FF_INITIALISE, 0xFFFFFFFF00000000ull), 0x5100, both, true,
         full},
        {"instantiate FF_FAIL in the low 32 bits", Answering(FF_INSTANTIATE, 0x00000001FFFFFFFFull), FF_FAIL, both,
         false, deinitialise},
        // A plug-in that takes neither 24- nor 32-bit frames is not
        // instantiated: the load answers as a failed FF_INSTANTIATE does, and
        // the entry stays bound for a host to ask it why.
        {"neither 24- nor 32-bit video", Answering(FF_GETPLUGINCAPS, FF_FALSE), FF_FAIL, askedBoth, false,
         deinitialise},
        {"neither, in the low 32 bits", Answering(FF_GETPLUGINCAPS, 0xFFFFFFFF00000000ull), FF_FAIL, askedBoth, false,
         deinitialise},
        {"16-bit video only", WithVideo(1u << FF_CAP_16BITVIDEO), FF_FAIL, askedBoth, false, deinitialise},
        // 32-bit frames are asked about only after a "no" to 24-bit ones, and
        // only a plain "yes" counts.
        {"32-bit video only", WithVideo(1u << FF_CAP_32BITVIDEO), 0x5100, as32, true, full},
        {"24- and 32-bit video", WithVideo(1u << FF_CAP_24BITVIDEO | 1u << FF_CAP_32BITVIDEO), 0x5100, both, true,
         full},
        {"24-bit video supported", Answering(FF_GETPLUGINCAPS, FF_TRUE), 0x5100, both, true, full},
        // No answer to the question is no refusal.
        {"capabilities query fails", Answering(FF_GETPLUGINCAPS, FF_FAIL), 0x5100, both, true, full},
    };
}

// Each case gets its own binding, so no id, library or instance from one row can reach the next.
TEST_F(BindingLifecycle, LoadResultsAndWhatTheyLeaveBound)
{
    for (const LoadOutcome& c : LoadOutcomes()) {
        const std::string context = c.name;
        log.Reset();
        // The answers must be in place before LoadPlugin, since the load itself makes the calls
        // they decide.
        log.SetAnswers(c.answers);
        {
            PluginBinding fresh;
            EXPECT_HR(c.result, fresh.LoadPlugin(probePath.c_str())) << context;
            std::vector<uint32_t> expected{kLoaded};
            expected.insert(expected.end(), c.loadCodes.begin(), c.loadCodes.end());
            EXPECT_EQ(log.Codes(), expected) << context;
            EXPECT_EQ(fresh.HasLiveInstance(), c.live) << context;
            // The entry stays bound after every outcome in the table, failed ones included. That
            // is what lets the global call further down still reach a plug-in that was refused.
            EXPECT_NE(fresh.GetPlugMainEntry(), nullptr) << context;
            // The id is 0 here only because this binding never had an instance. After an earlier
            // successful load a failed one keeps the old id, as
            // AFailedInstantiateKeepsTheEarlierIdButNoInstance shows.
            if (!c.live) {
                EXPECT_EQ(fresh.GetInstanceId(), FFInstanceID{0}) << context;
            }

            // Instance calls are withheld without a live instance; global ones still go.
            float value = 7.0f;
            uint32_t count = 99;
            std::vector<uint8_t> frame(orvane::kFrameSlackBytes, 0x11);
            fresh.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), 0, 0);
            const uint32_t parameterGet = fresh.GetParameter(0, &value);
            const uint32_t parameterSet = fresh.SetParameter(0, 0.5f);
            fresh.GetNumParameters(&count);
            // Four calls were made above, but only FF_GETNUMPARAMETERS is added to the expected
            // codes: ProcessFrame, GetParameter and SetParameter must stop in the binding. The
            // 7.0f preset shows that the withheld GetParameter wrote nothing.
            if (!c.live) {
                EXPECT_HR(FF_FAIL, parameterGet) << context;
                EXPECT_HR(FF_FAIL, parameterSet) << context;
                EXPECT_EQ(value, 7.0f) << context;
                expected.push_back(FF_GETNUMPARAMETERS);
                EXPECT_EQ(log.Codes(), expected) << context;
            }
            // Cleared while the binding still exists, so that the log read after the block holds
            // only what the destructor caused.
            log.ClearCalls();
        }
        EXPECT_EQ(log.Codes(), c.teardownCodes) << context;
        EXPECT_EQ(log.FlaggedCount(), 0u) << context;
        EXPECT_FALSE(IsLibraryLoaded(probePath)) << context;
    }
}

TEST_F(BindingLifecycle, ReplacementTearsDownInOrderAndThreadsTheInstanceId)
{
    // High bits on 64-bit show that ids travel at full width.
    const uint64_t first = AsInstanceId(0x12345678000000A1ull), second = AsInstanceId(0x9ABCDEF0000000B2ull);
    // The ids are handed out in order, `first` to the first FF_INSTANTIATE and `second` to the
    // next, so every logged call shows which instance the binding believed it had.
    ProbeAnswers answers{};
    answers.AddInstanceId(first);
    answers.AddInstanceId(second);
    answers.AddParameter("Level\0\0\0\0\0\0\0\0\0\0", 0.0f, 0.0f);
    // LoadPlugin returns only the low 32 bits of the id: for `first` on 64-bit that is 0xA1. The
    // full id has to be read with GetInstanceId.
    EXPECT_HR(static_cast<uint32_t>(first), LoadProbe(answers));
    EXPECT_HR(static_cast<uint32_t>(second), binding.LoadPlugin(probePath.c_str()));
    EXPECT_EQ(binding.GetInstanceId(), static_cast<FFInstanceID>(second));

    const std::vector<ProbeCall> calls = log.Calls();
    ASSERT_EQ(CodesOf(calls), (std::vector<uint32_t>{kLoaded, FF_INITIALISE, FF_GETPLUGINCAPS, FF_INSTANTIATE,
                                                     FF_DEINSTANTIATE, FF_DEINITIALISE, kUnloaded, kLoaded,
                                                     FF_INITIALISE, FF_GETPLUGINCAPS, FF_INSTANTIATE}));
    // One id per logged call. The load and unload markers carry 0, and so do the first load's
    // calls, as no id exists yet. Calls 4 and 5 tear down `first`. Calls 8 to 10 belong to the
    // second load but still carry `first`, because `second` is only known from the answer to call
    // 10.
    const uint64_t expectedIds[] = {0, 0, 0, 0, first, first, 0, 0, first, first, first};
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].instanceId, expectedIds[i]) << "call " << i;

    // Every later call carries the new instance's id.
    std::vector<uint8_t> frame(orvane::kFrameSlackBytes, 0);
    float value = 0;
    binding.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), 0, 0);
    binding.SetParameter(0, 0.5f);
    binding.GetParameter(0, &value);
    binding.UnloadPlugin();
    const std::vector<ProbeCall> later = CallsFrom(calls.size());
    ASSERT_EQ(CodesOf(later), (std::vector<uint32_t>{FF_PROCESSFRAME, FF_SETPARAMETER, FF_GETPARAMETER,
                                                     FF_DEINSTANTIATE, FF_DEINITIALISE, kUnloaded}));
    // Stops one short of the end: the last entry is kUnloaded, a marker that carries no id.
    for (size_t i = 0; i + 1 < later.size(); ++i) EXPECT_EQ(later[i].instanceId, second) << "later call " << i;
    EXPECT_EQ(log.FlaggedCount(), 0u);
}

// A refused FF_INSTANTIATE clears the live state but does not overwrite the stored id, so the id
// alone never tells whether an instance exists; HasLiveInstance does.
TEST_F(BindingLifecycle, AFailedInstantiateKeepsTheEarlierIdButNoInstance)
{
    const uint64_t id = AsInstanceId(0x00000A0000000C01ull);
    LoadProbe(WithInstanceId(id));
    EXPECT_HR(FF_FAIL, LoadProbe(Answering(FF_INSTANTIATE, FF_FAIL)));
    EXPECT_EQ(binding.GetInstanceId(), static_cast<FFInstanceID>(id));
    EXPECT_FALSE(binding.HasLiveInstance());
    // Everything before the mark belongs to the first two loads. The calls after it start with the
    // teardown of the plug-in that refused to instantiate.
    const size_t mark = log.Calls().size();

    LoadProbe(ProbeAnswers{});
    const std::vector<ProbeCall> calls = CallsFrom(mark);
    // The failed load had no instance to deinstantiate; the next load still
    // hands the earlier id to the plug-in.
    ASSERT_EQ(CodesOf(calls), (std::vector<uint32_t>{FF_DEINITIALISE, kUnloaded, kLoaded, FF_INITIALISE,
                                                     FF_GETPLUGINCAPS, FF_INSTANTIATE}));
    // Calls 0, 3 and 5 are FF_DEINITIALISE, FF_INITIALISE and FF_INSTANTIATE. The id thus survives
    // the failed load, its teardown and the start of a third load.
    EXPECT_EQ(calls[0].instanceId, id);
    EXPECT_EQ(calls[3].instanceId, id);
    EXPECT_EQ(calls[5].instanceId, id);
    EXPECT_EQ(log.FlaggedCount(), 0u);
}

// The id is kept by the binding, not per library, so even a different plug-in receives the
// previous one's id in its first calls.
TEST_F(BindingLifecycle, TheIdOfOnePluginReachesTheNext)
{
    // The geometry has to be stored before the load, because FF_INSTANTIATE is sent during
    // LoadPlugin with whatever is stored then.
    binding.SetVideoInfo(Geometry(16, 16));
    binding.LoadPlugin(ModulePath("invert_all_plugin").c_str());
    ASSERT_TRUE(binding.HasLiveInstance());
    const FFInstanceID invertId = binding.GetInstanceId();

    LoadProbe(ProbeAnswers{});
    const std::vector<ProbeCall> calls = log.Calls();
    // The log is written by the probe alone, so the other plug-in's load and teardown do not
    // appear and the list starts at the probe's own kLoaded.
    ASSERT_EQ(CodesOf(calls), (std::vector<uint32_t>{kLoaded, FF_INITIALISE, FF_GETPLUGINCAPS, FF_INSTANTIATE}));
    EXPECT_EQ(calls[1].instanceId, uint64_t{invertId});
    EXPECT_EQ(calls[3].instanceId, uint64_t{invertId});
    EXPECT_FALSE(IsLibraryLoaded(ModulePath("invert_all_plugin")));
}

TEST_F(BindingLifecycle, ALibraryThatDoesNotLoadLeavesTheBindingUnbound)
{
    const std::string missing = ScratchDir("binding_missing") + "no_such_plugin.bin";
    const char* const paths[] = {missing.c_str(), "", nullptr};
    for (const char* path : paths) {
        // Constructing a std::string from a null pointer is undefined, so the null case gets a
        // description instead.
        const std::string context = path == nullptr ? "null path" : path;
        log.Reset();
        // Each round starts from a live probe, so the failed load that follows has a plug-in to
        // tear down.
        LoadProbe(ProbeAnswers{});
        const size_t mark = log.Calls().size();

        EXPECT_HR(kResultUnexpected, binding.LoadPlugin(path)) << context;
        // The old plug-in is gone although the new one never arrived: a failed load does not fall
        // back to the previous library. No kLoaded follows the teardown.
        EXPECT_EQ(CodesOf(log.Calls(), mark),
                  (std::vector<uint32_t>{FF_DEINSTANTIATE, FF_DEINITIALISE, kUnloaded})) << context;
        EXPECT_FALSE(IsLibraryLoaded(probePath)) << context;
        EXPECT_FALSE(binding.HasLibrary()) << context;
        EXPECT_EQ(binding.GetPlugMainEntry(), nullptr) << context;
    }
}

// A library that loads but has no entry gives the same result as one that does not load. Only
// HasLibrary tells them apart, and the binding still owns the library and must free it.
TEST_F(BindingLifecycle, ALibraryWithoutEntryStaysLoadedUntilTheNextLoadOrTeardown)
{
    const std::string nomain = ModulePath("nomain_library");
    enum class Then { LoadAgain, Unload, Destroy };
    for (Then then : {Then::LoadAgain, Then::Unload, Then::Destroy}) {
        const std::string context = "then " + std::to_string(static_cast<int>(then));
        {
            PluginBinding fresh;
            EXPECT_HR(kResultUnexpected, fresh.LoadPlugin(nomain.c_str())) << context;
            EXPECT_TRUE(IsLibraryLoaded(nomain)) << context;
            EXPECT_TRUE(fresh.HasLibrary()) << context;
            EXPECT_EQ(fresh.GetPlugMainEntry(), nullptr) << context;
            // The second load must release the first handle before taking another. A handle left
            // over would keep the library loaded past the destructor and fail the check after the
            // block.
            if (then == Then::LoadAgain) fresh.LoadPlugin(nomain.c_str());
            if (then == Then::Unload) fresh.UnloadPlugin();
            // After LoadAgain the library is present through the new handle, and in the Destroy
            // case through the original one; only UnloadPlugin has freed it by now.
            EXPECT_EQ(IsLibraryLoaded(nomain), then != Then::Unload) << context;
        }
        EXPECT_FALSE(IsLibraryLoaded(nomain)) << context;
    }
}

}  // namespace
}  // namespace orvane_test
