/*
 * The probe is the other tests' witness: these cases make sure it does flag
 * what it must (an instance call for an id that is not live, a frame call
 * without a frame), so a flagged count of zero elsewhere means something.
 * Calls go through CallPlugMain, which passes the caller's own values.
 */
#include "binding_fixture.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orvane_test {
namespace {

using ProbeWitness = ProbeBindingTest;

TEST_F(ProbeWitness, FlagsInstanceCallsForIdsThatAreNotLive)
{
    ProbeAnswers answers{};
    answers.AddParameter("Gain\0\0\0\0\0\0\0\0\0\0\0", 0.5f, 0.5f);
    answers.AddInstanceId(0x61);
    answers.AddInstanceId(0x62);
    ASSERT_HR(0x61, LoadProbe(answers));

    std::vector<uint8_t> frame(3);
    SetParameterStruct change{0, 0.25f};
    FFMixed result = 0;
    const FFMixed frameAddress = reinterpret_cast<FFMixed>(frame.data());
    const FFMixed changeAddress = reinterpret_cast<FFMixed>(&change);
    const struct {
        const char* name;
        uint32_t code;
        FFMixed param;
        FFInstanceID id;
        uint32_t flag;
    } cases[] = {
        {"live instance", FF_GETPARAMETER, 0, 0x61, orvane_probe::kFlagNone},
        {"frame for an id never returned", FF_PROCESSFRAME, frameAddress, 0x99, orvane_probe::kFlagInstanceNotLive},
        {"set for an id never returned", FF_SETPARAMETER, changeAddress, 0x99, orvane_probe::kFlagInstanceNotLive},
        {"get for an id never returned", FF_GETPARAMETER, 0, 0x99, orvane_probe::kFlagInstanceNotLive},
        {"frame without a frame", FF_PROCESSFRAME, 0, 0x61, orvane_probe::kFlagNullFrame},
        {"deinstantiate the live instance", FF_DEINSTANTIATE, 0, 0x61, orvane_probe::kFlagNone},
        {"deinstantiate it again", FF_DEINSTANTIATE, 0, 0x61, orvane_probe::kFlagInstanceNotLive},
        {"frame for it afterwards", FF_PROCESSFRAME, frameAddress, 0x61, orvane_probe::kFlagInstanceNotLive},
        {"global call for any id", FF_GETNUMPARAMETERS, 0, 0x99, orvane_probe::kFlagNone},
    };
    for (const auto& c : cases) {
        const std::string context = c.name;
        log.ClearCalls();
        binding.CallPlugMain(c.code, c.param, c.id, &result);
        const std::vector<ProbeCall> calls = log.Calls();
        ASSERT_EQ(calls.size(), 1u) << context;
        EXPECT_EQ(calls[0].flag, c.flag) << context;
        EXPECT_EQ(log.FlaggedCount(), c.flag == orvane_probe::kFlagNone ? 0u : 1u) << context;
    }

    // A reload forgets the instances of the earlier load.
    VideoInfoStruct geometry = Geometry(2, 2);
    FFMixed secondId = 0;
    binding.CallPlugMain(FF_INSTANTIATE, reinterpret_cast<FFMixed>(&geometry), 0, &secondId);
    ASSERT_EQ(secondId, FFMixed{0x62});
    binding.LoadPlugin(probePath.c_str());
    log.ClearCalls();
    binding.CallPlugMain(FF_GETPARAMETER, 0, 0x62, &result);
    EXPECT_EQ(log.FlaggedCount(), 1u);
}

#if !defined(_WIN32)
// A child process started while a ProbeLog exists records into the same channel.
TEST_F(ProbeWitness, AChildProcessRecordsIntoTheParentsChannel)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        orvane::PluginBinding childBinding;
        childBinding.LoadPlugin(probePath.c_str());
        childBinding.UnloadPlugin();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(log.Codes(), (std::vector<uint32_t>{kLoaded, FF_INITIALISE, FF_GETPLUGINCAPS, FF_INSTANTIATE,
                                                  FF_DEINSTANTIATE, FF_DEINITIALISE, kUnloaded}));
}
#endif

}  // namespace
}  // namespace orvane_test
