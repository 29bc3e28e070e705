/*
 * The frame call: which frames reach the plug-in (only those of the live
 * instance's geometry, in buffers large enough for its rows), and how: as
 * FreeFrame 1.0 defines a 24-bit frame, packed rows of width * 3 bytes, so a
 * frame whose rows are padded is packed for the call and unpacked after it,
 * the filler bytes kept as the input had them; in place, or from an input
 * buffer into an output buffer. Runs natively and under Wine.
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
    {"padded rows in a larger buffer", Geometry(5, 3), kNone, 5, 3, 60, true},
    {"one byte short", Geometry(5, 3), kNone, 5, 3, 47, false},
    {"packed size of padded rows", Geometry(5, 3), kNone, 5, 3, 45, false},
    {"other width", Geometry(4, 2), kNone, 3, 2, 24, false},
    {"other height", Geometry(4, 2), kNone, 4, 1, 24, false},
    // 65536 * 65536 * 3 wraps to 0 in 32 bits.
    {"size that wraps 32 bits", Geometry(65536, 65536), kNone, 65536, 65536, 16, false},
    // A new geometry re-creates the instance for it.
    {"old geometry after a new one", Geometry(4, 2), Geometry(8, 8), 4, 2, 24, false},
    {"new geometry", Geometry(4, 2), Geometry(8, 8), 8, 8, 192, true},
    {"padded geometry after an unpadded one", Geometry(4, 2), Geometry(7, 3), 7, 3, 72, true},
};

// Byte i of a buffer of `rows` after the frame call: pixel bytes processed
// (when `processed`) from `pixels`, filler and bytes beyond the frame from `rest`.
uint8_t ExpectedByte(const orvane::FrameRows& rows, size_t i, bool processed, uint8_t pixels, uint8_t rest)
{
    const bool pixel = i < rows.BufferBytes() && i % rows.stride < rows.rowBytes;
    return pixel ? static_cast<uint8_t>(processed ? pixels ^ kXor : pixels) : rest;
}

using BindingFrames = ProbeBindingTest;

TEST_F(BindingFrames, OnlyFramesOfTheLiveInstancesGeometryReachThePluginAsPackedRows)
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
        const size_t written = binding.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), c.width,
                                                    c.height);

        const orvane::FrameRows rows = orvane::FrameRows::Of(c.width, c.height);
        const std::vector<ProbeCall> calls = CallsFrom(mark);
        for (size_t i = 0; i < frame.size(); ++i)
            ASSERT_EQ(ExpectedByte(rows, i, c.processed, kFill, kFill), frame[i]) << context << ": byte " << i;
        if (c.processed) {
            EXPECT_EQ(rows.BufferBytes(), written) << context;
            ASSERT_EQ(CodesOf(calls), std::vector<uint32_t>{FF_PROCESSFRAME}) << context;
            // Rows without filler are processed where they are; padded ones elsewhere.
            EXPECT_EQ(!rows.Padded(), calls[0].param == reinterpret_cast<uintptr_t>(frame.data())) << context;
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
// all when the frame does not reach the plug-in.
TEST_F(BindingFrames, FromOneBufferIntoAnother)
{
    constexpr uint8_t kInput = 0x21, kInputFiller = 0x7E, kOutput = 0xC4;
    const struct {
        const char* name;
        uint32_t width, height;
        bool live;
    } cases[] = {
        {"rows without filler", 4, 3, true},
        {"padded rows", 5, 3, true},
        {"padded rows, no instance", 5, 3, false},
    };
    for (const auto& c : cases) {
        const std::string context = c.name;
        log.Reset();
        ProbeAnswers answers{};
        answers.frameXor = kXor;
        if (!c.live) answers.Answer(FF_INSTANTIATE, FF_FAIL);
        binding.SetVideoInfo(Geometry(c.width, c.height));
        LoadProbe(answers);
        const orvane::FrameRows rows = orvane::FrameRows::Of(c.width, c.height);
        std::vector<uint8_t> input(static_cast<size_t>(rows.BufferBytes()));
        for (size_t i = 0; i < input.size(); ++i) input[i] = ExpectedByte(rows, i, false, kInput, kInputFiller);
        const std::vector<uint8_t> original = input;
        std::vector<uint8_t> output(input.size() + 4, kOutput);

        const size_t written =
            binding.ProcessFrame(input.data(), input.size(), output.data(), output.size(), c.width, c.height);
        EXPECT_EQ(c.live ? rows.BufferBytes() : 0u, written) << context;
        EXPECT_EQ(original, input) << context;
        for (size_t i = 0; i < output.size(); ++i) {
            const uint8_t expected = !c.live || i >= rows.BufferBytes()
                                         ? kOutput
                                         : ExpectedByte(rows, i, true, kInput, kInputFiller);
            ASSERT_EQ(expected, output[i]) << context << ": byte " << i;
        }
    }
    EXPECT_EQ(log.FlaggedCount(), 0u);
}

TEST_F(BindingFrames, NoFrameNoCall)
{
    binding.SetVideoInfo(Geometry(4, 2));
    LoadProbe(ProbeAnswers{});
    const size_t mark = log.Calls().size();
    std::vector<uint8_t> frame(24);
    EXPECT_EQ(0u, binding.ProcessFrame(nullptr, 1u << 20, frame.data(), frame.size(), 4, 2));
    EXPECT_EQ(0u, binding.ProcessFrame(frame.data(), frame.size(), nullptr, 1u << 20, 4, 2));
    EXPECT_TRUE(CallsFrom(mark).empty());
}

TEST_F(BindingFrames, WithoutEntryFramesPassUntouched)
{
    std::vector<uint8_t> frame(24, kFill);
    binding.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), 0, 0);
    binding.LoadPlugin(ModulePath("nomain_library").c_str());
    binding.ProcessFrame(frame.data(), frame.size(), frame.data(), frame.size(), 0, 0);
    EXPECT_EQ(frame, std::vector<uint8_t>(24, kFill));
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
