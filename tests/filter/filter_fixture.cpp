// The filter tests' ground: filters made as the class factory makes them, paths, the profile.
#include "filter_fixture.h"

#include <cstring>

#include "graph_manager.h"
#include "test_paths.h"

namespace filter_test {

namespace {

// A default no profile value can hold, to tell a missing key from an empty one.
constexpr char kMissing[] = "\x01missing\x01";

}  // namespace

std::optional<std::string> ReadProfilePath()
{
    char text[1024] = {};
    // The default comes back only when the key is absent; a key with an empty value gives an empty
    // string. Values longer than the buffer are cut to 1023 characters.
    GetProfileStringA(kProfileSection, kProfileKey, kMissing, text, sizeof text);
    if (std::strcmp(text, kMissing) == 0) return std::nullopt;
    return std::string(text);
}

void WriteProfilePath(const std::optional<std::string>& value)
{
    // A null value deletes the key, so writing back what ReadProfilePath returned also restores a
    // key that was absent, while an empty string stays an empty value.
    WriteProfileStringA(kProfileSection, kProfileKey, value ? value->c_str() : nullptr);
}

HostFilter HostFilter::Create()
{
    HostFilter host;
    HRESULT hr = S_OK;
    CUnknown* unknown = CPluginHostFilter::CreateInstance(nullptr, &hr);
    // Non-fatal checks are used throughout because GoogleTest's ASSERT macros return without a
    // value and cannot stand in a function that returns a HostFilter.
    EXPECT_HR(S_OK, hr);
    if (!unknown) {
        ADD_FAILURE() << "CreateInstance gave no filter";
        return host;
    }
    // The factory's own steps: a reference while it asks for the interface,
    // given back afterwards, so the caller holds the only one.
    unknown->NonDelegatingAddRef();
    EXPECT_HR(S_OK, unknown->NonDelegatingQueryInterface(IID_IBaseFilter, host.filter.PutVoid()));
    unknown->NonDelegatingRelease();
    // The downcast is unchecked; it holds because CreateInstance of this very class made the
    // object.
    host.object = static_cast<CPluginHostFilter*>(unknown);
    EXPECT_HR(S_OK, host.filter.As(IID_IPluginPath, &host.path));
    EXPECT_HR(S_OK, host.filter.As(IID_IPluginParams, &host.params));
    return host;
}

ComPtr<IPin> HostFilter::Input() const
{
    return orvane_test::FindPin(filter.Get(), PINDIR_INPUT);
}

ComPtr<IPin> HostFilter::Output() const
{
    return orvane_test::FindPin(filter.Get(), PINDIR_OUTPUT);
}

std::string HostFilter::CurrentPath() const
{
    char text[sizeof(PluginPath)] = {};
    EXPECT_HR(S_OK, path->GetPluginPath(text));
    // The length is bounded by the buffer, so a record filled to its last byte without a
    // terminator is still read within its limits.
    return std::string(text, strnlen(text, sizeof text));
}

HRESULT HostFilter::SetPath(const std::string& text) const
{
    return path->SetPluginPath(MakePluginPath(text));
}

// The returned pointer takes over the reference from Create. The optional raw pointer names the
// same object with no reference added here, so keep the returned one, or another reference, while
// using it.
ComPtr<IBaseFilter> PushSource(const orvane_test::FrameFormat& format, uint32_t frames, kit_test::CTestSource** raw)
{
    kit_test::CTestSource* source = kit_test::CTestSource::Create(format, frames);
    if (raw) *raw = source;
    return ComPtr<IBaseFilter>::Adopt(static_cast<IBaseFilter*>(source));
}

::testing::AssertionResult ConnectInput(orvane_test::TestGraph& graph, IBaseFilter* source, const HostFilter& host)
{
    HRESULT hr = graph.Create();
    // Each step runs only if those before it succeeded, so hr ends up holding the first failure
    // and the message reports that one.
    if (SUCCEEDED(hr)) hr = graph.AddFilter(source, L"Push Source");
    if (SUCCEEDED(hr)) hr = graph.AddFilter(host.filter.Get(), L"Orvane");
    if (SUCCEEDED(hr)) hr = graph.Connect(source, host.filter.Get());
    if (FAILED(hr)) return ::testing::AssertionFailure() << "connecting the source to the filter: " << HexResult(hr);
    return ::testing::AssertionSuccess();
}

std::vector<CMediaType> EnumeratedTypes(IPin* pin)
{
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> types_enum;
    EXPECT_HR(S_OK, pin->EnumMediaTypes(types_enum.Put()));
    if (!types_enum) return types;
    AM_MEDIA_TYPE* type = nullptr;
    // Next hands over a type that the caller must free. The vector takes its own CMediaType copy
    // first, then DeleteMediaType releases the format block and the structure, and the pointer is
    // cleared so that a stale one cannot pass the loop's test.
    while (types_enum->Next(1, &type, nullptr) == S_OK && type) {
        types.emplace_back(*type);
        DeleteMediaType(type);
        type = nullptr;
    }
    return types;
}

PluginPath MakePluginPath(const std::string& text)
{
    PluginPath record = {};
    EXPECT_LT(text.size(), sizeof record.szPath) << "the text must fit the record";
    // The check above does not stop the function, so the copy is limited as well. Leaving out the
    // last byte keeps the zero from the initialisation as terminator, even for a text that is too
    // long.
    std::memcpy(record.szPath, text.data(), std::min(text.size(), sizeof record.szPath - 1));
    return record;
}

std::string ProbePath()
{
    return orvane_test::ModulePath("probe_plugin");
}

std::string InvertPath()
{
    return orvane_test::ModulePath("invert_all_plugin");
}

std::string Rgb32OnlyPath()
{
    return orvane_test::ModulePath("rgb32_only_plugin");
}

std::string PastFramePath()
{
    return orvane_test::ModulePath("past_frame_plugin");
}

std::string NoMainPath()
{
    return orvane_test::ModulePath("nomain_library");
}

std::string MissingPath()
{
    return orvane_test::BinDir() + "no_such_plugin.dll";
}

uint32_t FloatBits(float value)
{
    // Copying the bytes avoids the aliasing trouble of a pointer cast. Comparing bits is exact:
    // 1.0f gives 0x3F800000, and 0.0f differs from -0.0f.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

DWORD_PTR __stdcall UnusedEntry(DWORD, DWORD_PTR, DWORD_PTR)
{
    return 0;
}

std::vector<uint8_t> PixelsXored(const orvane_test::FrameFormat& format, std::vector<uint8_t> frame, uint8_t value)
{
    // Only colour bytes change, not the padding at the end of a row. At width 33 a row has 99
    // colour bytes in a stride of 100, so byte 99 stays as it was and byte 100 starts the next
    // row.
    const size_t stride = orvane_test::RowStride(format.width), pixels = 3u * static_cast<size_t>(format.width);
    for (size_t i = 0; i < frame.size(); ++i)
        if (i % stride < pixels) frame[i] = static_cast<uint8_t>(frame[i] ^ value);
    return frame;
}

VideoInfoStruct GeometryOf(const orvane_test::FrameFormat& format)
{
    // The sign of the height chooses the orientation: {64, 48} is bottom-left, {33, -24} is
    // top-left.
    return VideoInfoStruct{static_cast<FFUInt32>(format.width), orvane_test::RowCount(format), FF_DEPTH_24,
                           format.height >= 0 ? FFUInt32{FF_ORIENTATION_BL} : FFUInt32{FF_ORIENTATION_TL}};
}

::testing::AssertionResult FramesWentToAnInstanceFor(const std::vector<orvane_test::ProbeCall>& calls,
                                                     const VideoInfoStruct& geometry, size_t frames)
{
    // Replays the log in order, remembering only the latest instantiation. Removal of an instance
    // is not tracked here; a frame sent to one that is gone shows through the probe's flag
    // instead. Since instanceFits starts false, a frame call before any instantiation fails too.
    size_t frameCalls = 0;
    bool instanceFits = false;
    uint64_t instanceId = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const orvane_test::ProbeCall& call = calls[i];
        if (call.flag != orvane_probe::kFlagNone)
            return ::testing::AssertionFailure() << "call " << i << " (code " << call.code << ") was flagged "
                                                 << call.flag;
        if (call.code == FF_INSTANTIATE) {
            // The geometry is compared byte for byte, so size, depth and orientation must all
            // agree. A refused or differing instantiation replaces an earlier good one, and the
            // next frame call then fails.
            instanceFits = call.answer != FF_FAIL &&
                           std::memcmp(&call.data, &geometry, sizeof geometry) == 0;
            instanceId = call.answer;
        }
        if (call.code != FF_PROCESSFRAME) continue;
        ++frameCalls;
        if (!instanceFits || call.instanceId != instanceId)
            return ::testing::AssertionFailure() << "frame call " << frameCalls << " (call " << i
                                                 << ") went to instance " << call.instanceId
                                                 << ", not one made for the clip's geometry";
    }
    // An exact count catches frames that skipped the plug-in as well as frames sent to it twice;
    // with no frame calls at all, the loop alone would have found nothing wrong.
    if (frameCalls != frames)
        return ::testing::AssertionFailure() << frameCalls << " frame calls, expected " << frames;
    return ::testing::AssertionSuccess();
}

void ProbeXorsFrames(orvane_test::ProbeLog& log, uint8_t value)
{
    // The reset comes first so that calls from an earlier test do not count towards this one's
    // frames.
    log.Reset();
    orvane_test::ProbeAnswers answers{};
    answers.frameXor = value;
    log.SetAnswers(answers);
}

::testing::AssertionResult ProbeXoredEveryFrame(const orvane_test::FrameFormat& format, uint8_t value,
                                                const std::vector<orvane_test::CapturedSample>& samples,
                                                const std::vector<orvane_test::ProbeCall>& calls, uint32_t frames)
{
    // This must precede the loop, which indexes samples up to the expected number of frames.
    if (samples.size() != frames)
        return ::testing::AssertionFailure() << samples.size() << " samples captured, expected " << frames;
    for (uint32_t i = 0; i < frames; ++i) {
        // The source frame is generated again from its format and index, so a dropped or swapped
        // frame shows as a mismatch wherever the contents differ.
        const std::vector<uint8_t> expected = PixelsXored(format, orvane_test::MakeFrame(format, i), value);
        const ::testing::AssertionResult same = orvane_test::FrameBytesEqual(format, i, expected, samples[i].bytes);
        if (!same) return ::testing::AssertionFailure() << "frame " << i << ": " << same.message();
    }
    // Correct pixels alone do not tell which instance made them, so the call log is checked as
    // well.
    return FramesWentToAnInstanceFor(calls, GeometryOf(format), frames);
}

}  // namespace filter_test
