/*
 * The frame call: which frames reach the plug-in (only those of the live
 * instance's geometry, in a buffer large enough for it) and that they reach it
 * in place, row filler bytes included. Runs natively and under Wine.
 */
#include "binding_fixture.h"

namespace orvane_test {
namespace {

constexpr uint8_t kXor = 0x5A;
constexpr uint8_t kFill = 0x33;

struct FrameCase {
    const char* name;
    VideoInfoStruct instance;
    VideoInfoStruct storedAfterLoad;  // all zero: none
    uint32_t width, height;
    size_t bufferSize;
    bool processed;
};

const VideoInfoStruct kNone = {0, 0, 0, 0};

const FrameCase kFrameCases[] = {
    {"exact buffer", Geometry(4, 2), kNone, 4, 2, 24, true},
    {"rows padded to 4 bytes", Geometry(5, 3), kNone, 5, 3, 48, true},
    {"one byte short", Geometry(5, 3), kNone, 5, 3, 44, false},
    {"other width", Geometry(4, 2), kNone, 3, 2, 24, false},
    {"other height", Geometry(4, 2), kNone, 4, 1, 24, false},
    // 65536 * 65536 * 3 wraps to 0 in 32 bits.
    {"size that wraps 32 bits", Geometry(65536, 65536), kNone, 65536, 65536, 16, false},
    // A new proposal is for the next instance; the live one keeps its own.
    {"instance geometry after a new proposal", Geometry(4, 2), Geometry(8, 8), 4, 2, 24, true},
    {"new proposal before a reload", Geometry(4, 2), Geometry(8, 8), 8, 8, 192, false},
};

using BindingFrames = ProbeBindingTest;

TEST_F(BindingFrames, OnlyFramesOfTheLiveInstancesGeometryReachThePlugin)
{
    for (const FrameCase& c : kFrameCases) {
        const std::string context = c.name;
        log.Reset();
        ProbeAnswers answers{};
        answers.frameXor = kXor;
        binding.SetVideoInfo(c.instance);
        ASSERT_NE(LoadProbe(answers), FF_FAIL) << context;
        if (c.storedAfterLoad.frameWidth != 0) binding.SetVideoInfo(c.storedAfterLoad);
        const size_t mark = log.Calls().size();

        // Exactly the claimed size, so the sanitizers see any overrun.
        std::vector<uint8_t> frame(c.bufferSize, kFill);
        binding.ProcessFrame(frame.data(), frame.size(), c.width, c.height);

        const std::vector<ProbeCall> calls = CallsFrom(mark);
        const size_t pixels = c.processed ? size_t{c.width} * c.height * 3u : 0;
        for (size_t i = 0; i < frame.size(); ++i)
            ASSERT_EQ(frame[i], i < pixels ? kFill ^ kXor : kFill) << context << ": byte " << i;
        if (c.processed) {
            ASSERT_EQ(CodesOf(calls), std::vector<uint32_t>{FF_PROCESSFRAME}) << context;
            EXPECT_EQ(calls[0].param, reinterpret_cast<uintptr_t>(frame.data())) << context;
            EXPECT_EQ(calls[0].instanceId, uint64_t{binding.GetInstanceId()}) << context;
        } else {
            EXPECT_TRUE(calls.empty()) << context;
        }
    }
    EXPECT_EQ(log.FlaggedCount(), 0u);
}

TEST_F(BindingFrames, NoFrameNoCall)
{
    binding.SetVideoInfo(Geometry(4, 2));
    LoadProbe(ProbeAnswers{});
    const size_t mark = log.Calls().size();
    binding.ProcessFrame(nullptr, 1u << 20, 4, 2);
    EXPECT_TRUE(CallsFrom(mark).empty());
}

TEST_F(BindingFrames, WithoutEntryFramesPassUntouched)
{
    std::vector<uint8_t> frame(24, kFill);
    binding.ProcessFrame(frame.data(), frame.size(), 0, 0);
    binding.LoadPlugin(ModulePath("nomain_library").c_str());
    binding.ProcessFrame(frame.data(), frame.size(), 0, 0);
    EXPECT_EQ(frame, std::vector<uint8_t>(24, kFill));
}

// The effect fixture of the filter tests: every byte of a 24-bit frame,
// row filler included, comes back inverted.
TEST(InvertAllPlugin, InvertsEveryByteOfAPaddedFrameInPlace)
{
    orvane::PluginBinding binding;
    binding.SetVideoInfo(Geometry(5, 3));
    ASSERT_NE(binding.LoadPlugin(ModulePath("invert_all_plugin").c_str()), FF_FAIL);
    std::vector<uint8_t> frame(48);  // rows of 15 bytes padded to 16
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    binding.ProcessFrame(frame.data(), frame.size(), 5, 3);
    for (size_t i = 0; i < frame.size(); ++i)
        EXPECT_EQ(frame[i], static_cast<uint8_t>(~(i * 7))) << "byte " << i;
}

TEST(InvertAllPlugin, AnswersTwentyFourBitVideoOnly)
{
    orvane::PluginBinding binding;
    // Loaded before any geometry: a 16-bit instance is refused.
    EXPECT_HR(FF_FAIL, binding.LoadPlugin(ModulePath("invert_all_plugin").c_str()));
    const struct {
        uint32_t code;
        FFMixed param;
        uint32_t answer;
    } cases[] = {
        {FF_GETPLUGINCAPS, FF_CAP_24BITVIDEO, FF_SUPPORTED},  {FF_GETPLUGINCAPS, FF_CAP_16BITVIDEO, FF_UNSUPPORTED},
        {FF_GETPLUGINCAPS, FF_CAP_32BITVIDEO, FF_UNSUPPORTED}, {FF_GETPLUGINCAPS, FF_CAP_PROCESSFRAMECOPY, FF_UNSUPPORTED},
        {FF_GETNUMPARAMETERS, 0, 0},
    };
    for (const auto& c : cases) {
        FFMixed result = 12345;
        EXPECT_HR(c.answer, binding.CallPlugMain(c.code, c.param, 0, &result)) << c.code << "/" << c.param;
        EXPECT_EQ(result, FFMixed{c.answer});
    }
}

}  // namespace
}  // namespace orvane_test
