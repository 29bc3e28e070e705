/*
 * The connected frame geometry and the live instance: whenever the geometry
 * becomes known or changes, a bound plug-in whose instance was not made for
 * it is instantiated anew for it (its live instance ended first), so a
 * plug-in set before its filter was connected still processes the stream's
 * frames. Nothing is sent for a geometry the instance, or the last failed
 * attempt, was made for, nor to a plug-in that may not be instantiated. Runs
 * natively and under Wine.
 */
#include "binding_fixture.h"

namespace orvane_test {
namespace {

using orvane::PluginBinding;

ProbeAnswers Answering(uint32_t code, uint64_t answer)
{
    ProbeAnswers answers{};
    answers.Answer(code, answer);
    return answers;
}

VideoInfoStruct TopDown(uint32_t width, uint32_t height)
{
    return VideoInfoStruct{width, height, FF_DEPTH_24, FF_ORIENTATION_TL};
}

ProbeAnswers Only32BitVideo()
{
    ProbeAnswers answers{};
    answers.videoCapabilities = 1u << FF_CAP_32BITVIDEO;
    return answers;
}

VideoInfoStruct Depth32(VideoInfoStruct info)
{
    info.bitDepth = FF_DEPTH_32;
    return info;
}

const VideoInfoStruct kNone = {0, 0, 0, 0};

struct GeometryCase {
    const char* name;
    ProbeAnswers answers;
    VideoInfoStruct atLoad;
    std::vector<VideoInfoStruct> connected;  // SetVideoInfo after the load, in order
    std::vector<uint32_t> codes;             // what then reaches the plug-in
    bool live;
    VideoInfoStruct instance;                // the last FF_INSTANTIATE's geometry
};

std::vector<GeometryCase> GeometryCases()
{
    const std::vector<uint32_t> remade{FF_DEINSTANTIATE, FF_INSTANTIATE};
    const std::vector<uint32_t> none;
    return {
        {"loaded before any frame size, then connected", ProbeAnswers{}, kNone, {Geometry(320, 240)}, remade, true,
         Geometry(320, 240)},
        {"connected with the size it was made for", ProbeAnswers{}, Geometry(320, 240), {Geometry(320, 240)}, none,
         true, Geometry(320, 240)},
        {"another orientation", ProbeAnswers{}, Geometry(320, 240), {TopDown(320, 240)}, remade, true,
         TopDown(320, 240)},
        {"another size, then back", ProbeAnswers{}, Geometry(320, 240), {Geometry(321, 240), Geometry(320, 240)},
         {FF_DEINSTANTIATE, FF_INSTANTIATE, FF_DEINSTANTIATE, FF_INSTANTIATE}, true, Geometry(320, 240)},
        {"initialise failed", Answering(FF_INITIALISE, 0x80004005u), kNone, {Geometry(320, 240)}, none, false, kNone},
        {"neither 24- nor 32-bit video", Answering(FF_GETPLUGINCAPS, FF_FALSE), kNone, {Geometry(320, 240)}, none,
         false, kNone},
        // A plug-in of 32-bit frames is made anew for 32-bit frames of each
        // new size, and not again for the size it has.
        {"32-bit video only, connected twice", Only32BitVideo(), kNone, {Geometry(320, 240), Geometry(320, 240)},
         remade, true, Depth32(Geometry(320, 240))},
        // A failed attempt is not repeated for the same geometry, only for another.
        {"instantiate fails at every size", Answering(FF_INSTANTIATE, FF_FAIL), kNone,
         {Geometry(320, 240), Geometry(320, 240), Geometry(64, 48)}, {FF_INSTANTIATE, FF_INSTANTIATE}, false,
         Geometry(64, 48)},
        {"instantiate failed for the connected size", Answering(FF_INSTANTIATE, FF_FAIL), Geometry(320, 240),
         {Geometry(320, 240)}, none, false, Geometry(320, 240)},
    };
}

using BindingGeometry = ProbeBindingTest;

TEST_F(BindingGeometry, AConnectedGeometryReachesTheInstance)
{
    for (const GeometryCase& c : GeometryCases()) {
        const std::string context = c.name;
        log.Reset();
        {
            PluginBinding fresh;
            fresh.SetVideoInfo(c.atLoad);
            log.SetAnswers(c.answers);
            fresh.LoadPlugin(probePath.c_str());
            const size_t mark = log.Calls().size();
            for (const VideoInfoStruct& geometry : c.connected) fresh.SetVideoInfo(geometry);

            const std::vector<ProbeCall> calls = CallsFrom(mark);
            EXPECT_EQ(CodesOf(calls), c.codes) << context;
            EXPECT_EQ(fresh.HasLiveInstance(), c.live) << context;
            EXPECT_EQ(fresh.GetVideoInfo(), c.connected.back()) << context;
            VideoInfoStruct instance = kNone;
            for (const ProbeCall& call : log.Calls())
                if (call.code == FF_INSTANTIATE) instance = call.VideoInfo();
            EXPECT_EQ(instance, c.instance) << context;

            // Frames of the connected geometry reach the plug-in exactly when an instance lives.
            const VideoInfoStruct& now = c.connected.back();
            std::vector<uint8_t> frame(static_cast<size_t>(
                orvane::FrameRows::Of(now.frameWidth, now.frameHeight).BufferBytes() + orvane::kFrameSlackBytes));
            const size_t beforeFrame = log.Calls().size();
            fresh.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), now.frameWidth,
                               now.frameHeight);
            EXPECT_EQ(CodesOf(CallsFrom(beforeFrame)),
                      c.live ? std::vector<uint32_t>{FF_PROCESSFRAME} : std::vector<uint32_t>{})
                << context;
        }
        EXPECT_EQ(log.FlaggedCount(), 0u) << context;
    }
}

TEST_F(BindingGeometry, ANewInstanceEndsTheOldOneAndCarriesOnItsId)
{
    ProbeAnswers answers{};
    answers.AddInstanceId(0x71);
    answers.AddInstanceId(0x72);
    LoadProbe(answers);
    const size_t mark = log.Calls().size();
    binding.SetVideoInfo(Geometry(16, 8));
    std::vector<uint8_t> frame(16 * 8 * 3 + orvane::kFrameSlackBytes);
    binding.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), 16, 8);
    binding.UnloadPlugin();

    const std::vector<ProbeCall> calls = CallsFrom(mark);
    ASSERT_EQ(CodesOf(calls), (std::vector<uint32_t>{FF_DEINSTANTIATE, FF_INSTANTIATE, FF_PROCESSFRAME,
                                                     FF_DEINSTANTIATE, FF_DEINITIALISE, kUnloaded}));
    // The old instance is ended by its own id; the new one is asked for with
    // it (a global call), and from then on its own id travels.
    const uint64_t ids[] = {0x71, 0x71, 0x72, 0x72, 0x72, 0};
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].instanceId, ids[i]) << "call " << i;
    EXPECT_EQ(calls[1].VideoInfo(), Geometry(16, 8));
    EXPECT_EQ(log.FlaggedCount(), 0u);
}

// A real effect that refuses the all-zero geometry of a plug-in set before
// any connection (a 16-bit depth) processes frames once the size is known.
TEST(BindingGeometryEffect, AnEffectRefusedBeforeTheConnectionWorksAfterIt)
{
    PluginBinding binding;
    ASSERT_HR(FF_FAIL, binding.LoadPlugin(ModulePath("invert_all_plugin").c_str()));
    binding.SetVideoInfo(Geometry(5, 3));
    EXPECT_TRUE(binding.HasLiveInstance());
    std::vector<uint8_t> frame(48, 0x0F);
    EXPECT_EQ(48u, binding.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), 5, 3));
    EXPECT_EQ(0xF0, frame[0]);
    EXPECT_EQ(0x0F, frame[15]);  // the first row's filler byte
}

TEST(BindingGeometryEffect, WithoutEntryNothingIsInstantiated)
{
    PluginBinding binding;
    binding.SetVideoInfo(Geometry(5, 3));
    EXPECT_FALSE(binding.HasLiveInstance());
    binding.LoadPlugin(ModulePath("nomain_library").c_str());
    binding.SetVideoInfo(Geometry(6, 3));
    EXPECT_FALSE(binding.HasLiveInstance());
    EXPECT_EQ(binding.GetVideoInfo(), Geometry(6, 3));
}

// The 32-bit fixture, as a user's keyer: run on 32-bit frames converted from
// the 24-bit ones, it swaps blue and red and keeps green only where alpha is
// 0xFF, as the binding gives every pixel; the alpha 0 it writes back is
// ignored. A frame that ends right after its rows is enough.
TEST(BindingRgb32OnlyPlugin, RunsOnConvertedFramesWithOpaquePixels)
{
    PluginBinding binding;
    binding.SetVideoInfo(Geometry(3, 2));
    ASSERT_NE(FF_FAIL, binding.LoadPlugin(ModulePath("rgb32_only_plugin").c_str()));
    EXPECT_TRUE(binding.HasLiveInstance());
    // Rows of 9 bytes padded to 12: blue, green, red per pixel, then filler.
    std::vector<uint8_t> frame = {10, 20, 30, 11, 21, 31, 12, 22, 32, 0xE1, 0xE2, 0xE3,
                                  40, 50, 60, 41, 51, 61, 42, 52, 62, 0xE4, 0xE5, 0xE6};
    const std::vector<uint8_t> expected = {30, 20, 10, 31, 21, 11, 32, 22, 12, 0xE1, 0xE2, 0xE3,
                                           60, 50, 40, 61, 51, 41, 62, 52, 42, 0xE4, 0xE5, 0xE6};
    EXPECT_EQ(frame.size(), binding.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), 3, 2));
    EXPECT_EQ(expected, frame);

    FFMixed answer = 12345;
    EXPECT_HR(FF_FALSE, binding.CallPlugMain(FF_GETPLUGINCAPS, FF_CAP_24BITVIDEO, 0, &answer));
    EXPECT_EQ(FFMixed{FF_FALSE}, answer);
}

}  // namespace
}  // namespace orvane_test
