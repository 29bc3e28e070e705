/*
 * The frame call: which frames reach the plug-in (only those of the live
 * instance's geometry, in buffers large enough for its rows), and how: as
 * FreeFrame 1.0 defines a 24-bit frame, packed rows of width * 3 bytes, so a
 * frame whose rows are padded is packed for the call and unpacked after it,
 * the filler bytes kept as the input had them; in place, or from an input
 * buffer into an output buffer; always with kFrameSlackBytes after the frame,
 * which the probe touches; and for a plug-in that takes only 32-bit frames,
 * made 32-bit and back. Buffers end where an inaccessible page begins, so a
 * touch past them faults, and the sanitizers watch the binding's own.
 * Runs natively and under Wine.
 */
#include "binding_fixture.h"
#include "guarded_buffer.h"

namespace orvane_test {
namespace {

using orvane::kFrameSlackBytes;

constexpr uint8_t kXor = 0x5A;
constexpr uint8_t kFill = 0x33;
constexpr size_t kSlack = static_cast<size_t>(kFrameSlackBytes);
constexpr uint32_t k32BitOnly = 1u << FF_CAP_32BITVIDEO;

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
    // Rows without filler are processed where they are, so the buffer must
    // leave the slack after them.
    {"rows and the slack", Geometry(4, 2), kNone, 4, 2, 24 + kSlack, true},
    {"rows without the slack", Geometry(4, 2), kNone, 4, 2, 24, false},
    {"rows and one byte short of the slack", Geometry(4, 2), kNone, 4, 2, 24 + kSlack - 1, false},
    // 1024 pixels of 3 bytes, 4 rows: 3 pages, the frame ends on a page.
    {"a frame of whole pages, without the slack", Geometry(1024, 4), kNone, 1024, 4, 12288, false},
    {"a frame of whole pages and the slack", Geometry(1024, 4), kNone, 1024, 4, 12288 + kSlack, true},
    // Padded rows are packed into the binding's buffer, which has the slack.
    {"rows padded to 4 bytes", Geometry(5, 3), kNone, 5, 3, 48, true},
    {"padded rows in a larger buffer", Geometry(5, 3), kNone, 5, 3, 60, true},
    {"one byte short", Geometry(5, 3), kNone, 5, 3, 47, false},
    {"packed size of padded rows", Geometry(5, 3), kNone, 5, 3, 45, false},
    {"other width", Geometry(4, 2), kNone, 3, 2, 24 + kSlack, false},
    {"other height", Geometry(4, 2), kNone, 4, 1, 24 + kSlack, false},
    // 65536 * 65536 * 3 wraps to 0 in 32 bits.
    {"size that wraps 32 bits", Geometry(65536, 65536), kNone, 65536, 65536, 16, false},
    // A new geometry re-creates the instance for it.
    {"old geometry after a new one", Geometry(4, 2), Geometry(8, 8), 4, 2, 24 + kSlack, false},
    {"new geometry", Geometry(4, 2), Geometry(8, 8), 8, 8, 192 + kSlack, true},
    {"padded geometry after an unpadded one", Geometry(4, 2), Geometry(7, 3), 7, 3, 72, true},
};

// Byte i of a buffer of `rows` after the frame call: pixel bytes processed
// (when `processed`) from `pixels`, filler and bytes beyond the frame from `rest`.
uint8_t ExpectedByte(const orvane::FrameRows& rows, size_t i, bool processed, uint8_t pixels, uint8_t rest)
{
    const bool pixel = i < rows.BufferBytes() && i % rows.stride < rows.rowBytes;
    return pixel ? static_cast<uint8_t>(processed ? pixels ^ kXor : pixels) : rest;
}

ProbeAnswers Processing(uint32_t videoCapabilities = 0)
{
    ProbeAnswers answers{};
    answers.frameXor = kXor;
    answers.touchPastFrame = static_cast<uint32_t>(kFrameSlackBytes);
    answers.videoCapabilities = videoCapabilities;
    return answers;
}

using BindingFrames = ProbeBindingTest;

TEST_F(BindingFrames, OnlyFramesOfTheLiveInstancesGeometryReachThePluginAsPackedRowsWithSlack)
{
    for (const FrameCase& c : kFrameCases) {
        const std::string context = c.name;
        log.Reset();
        binding.SetVideoInfo(c.instance);
        ASSERT_NE(LoadProbe(Processing()), FF_FAIL) << context;
        if (c.storedAfterLoad.frameWidth != 0) binding.SetVideoInfo(c.storedAfterLoad);
        const size_t mark = log.Calls().size();

        GuardedBuffer frame(c.bufferSize);
        std::fill(frame.Data(), frame.Data() + frame.Size(), kFill);
        const orvane::FrameRows rows = orvane::FrameRows::Of(c.width, c.height);
        EXPECT_EQ(c.processed && !rows.Padded(), binding.ProcessesInPlace(c.width, c.height, c.bufferSize)) << context;
        const size_t written =
            binding.ProcessFrame(frame.Data(), frame.Size(), frame.Data(), frame.Size(), c.width, c.height);

        const std::vector<ProbeCall> calls = CallsFrom(mark);
        for (size_t i = 0; i < frame.Size(); ++i)
            ASSERT_EQ(ExpectedByte(rows, i, c.processed, kFill, kFill), frame.Data()[i]) << context << ": byte " << i;
        EXPECT_TRUE(frame.FillerUntouched()) << context;
        if (c.processed) {
            EXPECT_EQ(rows.BufferBytes(), written) << context;
            ASSERT_EQ(CodesOf(calls), std::vector<uint32_t>{FF_PROCESSFRAME}) << context;
            // Rows without filler are processed where they are; padded ones elsewhere.
            EXPECT_EQ(!rows.Padded(), calls[0].param == reinterpret_cast<uintptr_t>(frame.Data())) << context;
            EXPECT_EQ(calls[0].instanceId, uint64_t{binding.GetInstanceId()}) << context;
        } else {
            EXPECT_EQ(0u, written) << context;
            EXPECT_TRUE(calls.empty()) << context;
        }
    }
    EXPECT_EQ(log.FlaggedCount(), 0u);
}

// From an input buffer into an output buffer: the input stays as it was, the
// output gets the processed pixels and the input's filler, and nothing at
// all when the frame does not reach the plug-in. The input may end right
// after its rows; the output, where the plug-in works in it, must not.
TEST_F(BindingFrames, FromOneBufferIntoAnother)
{
    constexpr uint8_t kInput = 0x21, kInputFiller = 0x7E, kOutput = 0xC4;
    const struct {
        const char* name;
        uint32_t width, height;
        uint32_t videoCapabilities;
        bool live;
        size_t outputSlack;
        bool processed;
    } cases[] = {
        {"rows without filler", 4, 3, 0, true, kSlack, true},
        {"rows without filler, output without the slack", 4, 3, 0, true, 0, false},
        {"padded rows", 5, 3, 0, true, 0, true},
        {"padded rows, no instance", 5, 3, 0, false, kSlack, false},
        {"32-bit plug-in, rows without filler", 4, 3, k32BitOnly, true, 0, true},
        {"32-bit plug-in, padded rows", 5, 3, k32BitOnly, true, 0, true},
    };
    for (const auto& c : cases) {
        const std::string context = c.name;
        log.Reset();
        ProbeAnswers answers = Processing(c.videoCapabilities);
        if (!c.live) answers.Answer(FF_INSTANTIATE, FF_FAIL);
        binding.SetVideoInfo(Geometry(c.width, c.height));
        LoadProbe(answers);
        const orvane::FrameRows rows = orvane::FrameRows::Of(c.width, c.height);
        GuardedBuffer input(static_cast<size_t>(rows.BufferBytes()));
        for (size_t i = 0; i < input.Size(); ++i) input.Data()[i] = ExpectedByte(rows, i, false, kInput, kInputFiller);
        const std::vector<uint8_t> original(input.Data(), input.Data() + input.Size());
        GuardedBuffer output(input.Size() + c.outputSlack);
        std::fill(output.Data(), output.Data() + output.Size(), kOutput);

        const size_t written =
            binding.ProcessFrame(input.Data(), input.Size(), output.Data(), output.Size(), c.width, c.height);
        EXPECT_EQ(c.processed ? rows.BufferBytes() : 0u, written) << context;
        EXPECT_EQ(original, std::vector<uint8_t>(input.Data(), input.Data() + input.Size())) << context;
        for (size_t i = 0; i < output.Size(); ++i) {
            const uint8_t expected = !c.processed || i >= rows.BufferBytes()
                                         ? kOutput
                                         : ExpectedByte(rows, i, true, kInput, kInputFiller);
            ASSERT_EQ(expected, output.Data()[i]) << context << ": byte " << i;
        }
    }
    EXPECT_EQ(log.FlaggedCount(), 0u);
}

// A plug-in that takes only 32-bit frames is made for 32-bit frames of the
// connected geometry and gets each frame as width 4-byte pixels a row, alpha
// 0xFF, in the binding's buffer with the slack; its alpha is not written
// back, and the frame's filler stays. The probe XORs all four bytes.
TEST_F(BindingFrames, AThirtyTwoBitPluginGetsEachFrameConvertedAndBack)
{
    const VideoInfoStruct geometries[] = {Geometry(5, 3), {16, 2, FF_DEPTH_24, FF_ORIENTATION_TL}};
    for (const VideoInfoStruct& geometry : geometries) {
        const std::string context = ::testing::PrintToString(geometry);
        log.Reset();
        binding.SetVideoInfo(geometry);
        ASSERT_NE(LoadProbe(Processing(k32BitOnly)), FF_FAIL) << context;
        const std::vector<ProbeCall> load = log.Calls();
        ASSERT_EQ(CodesOf(load), (std::vector<uint32_t>{kLoaded, FF_INITIALISE, FF_GETPLUGINCAPS, FF_GETPLUGINCAPS,
                                                        FF_INSTANTIATE}))
            << context;
        EXPECT_EQ(load[2].param, uint64_t{FF_CAP_24BITVIDEO}) << context;
        EXPECT_EQ(load[3].param, uint64_t{FF_CAP_32BITVIDEO}) << context;
        VideoInfoStruct expected = geometry;
        expected.bitDepth = FF_DEPTH_32;
        EXPECT_EQ(load[4].VideoInfo(), expected) << context;
        EXPECT_EQ(binding.GetVideoInfo(), geometry) << context;  // the stream stays 24-bit

        const orvane::FrameRows rows = orvane::FrameRows::Of(geometry.frameWidth, geometry.frameHeight);
        GuardedBuffer frame(static_cast<size_t>(rows.BufferBytes()));  // no slack: the plug-in never sees it
        std::fill(frame.Data(), frame.Data() + frame.Size(), kFill);
        EXPECT_FALSE(binding.ProcessesInPlace(geometry.frameWidth, geometry.frameHeight, frame.Size() + kSlack))
            << context;
        const size_t mark = log.Calls().size();
        EXPECT_EQ(rows.BufferBytes(), binding.ProcessFrame(frame.Data(), frame.Size(), frame.Data(), frame.Size(),
                                                           geometry.frameWidth, geometry.frameHeight))
            << context;
        ASSERT_EQ(CodesOf(CallsFrom(mark)), std::vector<uint32_t>{FF_PROCESSFRAME}) << context;
        EXPECT_NE(CallsFrom(mark)[0].param, reinterpret_cast<uintptr_t>(frame.Data())) << context;
        for (size_t i = 0; i < frame.Size(); ++i)
            ASSERT_EQ(ExpectedByte(rows, i, true, kFill, kFill), frame.Data()[i]) << context << ": byte " << i;
        binding.UnloadPlugin();
    }
    EXPECT_EQ(log.FlaggedCount(), 0u);
}

TEST_F(BindingFrames, NoFrameNoCall)
{
    binding.SetVideoInfo(Geometry(4, 2));
    LoadProbe(ProbeAnswers{});
    const size_t mark = log.Calls().size();
    std::vector<uint8_t> frame(24 + kSlack);
    EXPECT_EQ(0u, binding.ProcessFrame(nullptr, 1u << 20, frame.data(), frame.size(), 4, 2));
    EXPECT_EQ(0u, binding.ProcessFrame(frame.data(), frame.size(), nullptr, 1u << 20, 4, 2));
    EXPECT_TRUE(CallsFrom(mark).empty());
}

TEST_F(BindingFrames, WithoutEntryFramesPassUntouched)
{
    std::vector<uint8_t> frame(24 + kSlack, kFill);
    binding.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), 0, 0);
    binding.LoadPlugin(ModulePath("nomain_library").c_str());
    binding.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), 0, 0);
    EXPECT_FALSE(binding.ProcessesInPlace(0, 0, frame.size()));
    EXPECT_EQ(frame, std::vector<uint8_t>(24 + kSlack, kFill));
}

// The effect fixture of the filter tests: every pixel byte of a 24-bit
// frame comes back inverted, the filler of padded rows as it was.
TEST(InvertAllPlugin, InvertsEveryPixelByteOfAPaddedFrame)
{
    orvane::PluginBinding binding;
    binding.SetVideoInfo(Geometry(5, 3));
    ASSERT_NE(binding.LoadPlugin(ModulePath("invert_all_plugin").c_str()), FF_FAIL);
    std::vector<uint8_t> frame(48);  // rows of 15 bytes padded to 16
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    binding.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), 5, 3);
    for (size_t i = 0; i < frame.size(); ++i) {
        const uint8_t original = static_cast<uint8_t>(i * 7);
        EXPECT_EQ(frame[i], i % 16 < 15 ? static_cast<uint8_t>(~original) : original) << "byte " << i;
    }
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
