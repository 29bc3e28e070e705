/*
 * What the filter's tests stand on: a CPluginHostFilter made the way the
 * module's class factory makes it, with its three custom interfaces at hand;
 * plug-in path records; the fixture plug-ins' paths; and the remembered path
 * in the user's profile, saved before each test and put back after it.
 *
 *   class Streaming : public filter_test::FilterTest {};
 *   TEST_F(Streaming, ...) {
 *       orvane_test::ProbeLog log;            // before the filter, so its unload is recorded
 *       HostFilter host = HostFilter::Create();
 *       EXPECT_HR(S_OK, host.path->SetPluginPath(MakePluginPath(ProbePath())));
 *   }
 */
#ifndef ORVANE_TESTS_WINDOWS_FILTER_FILTER_FIXTURE_H
#define ORVANE_TESTS_WINDOWS_FILTER_FILTER_FIXTURE_H

#include <optional>
#include <string>
#include <vector>

#include "captured_sample.h"
#include "com_ptr.h"
#include "filter/plugin_host_filter.h"
#include "frames.h"
#include "graph_manager.h"
#include "hresult_checks.h"
#include "kit/media_type.h"
#include "kit_test_env.h"
#include "kit_test_source.h"
#include "orvane.h"
#include "probe_log.h"

namespace filter_test {

using orvane_test::ComPtr;
using orvane_test::HexResult;

// The profile value the filter remembers its path in.
constexpr char kProfileSection[] = "Orvane";
constexpr char kProfileKey[] = "param1";

// The remembered path as the profile holds it; nullopt when the key is missing.
std::optional<std::string> ReadProfilePath();
// Sets the remembered path, or removes the key for nullopt.
void WriteProfilePath(const std::optional<std::string>& value);

// Every filter test: COM, no kit object left alive afterwards, and the
// profile value as it was before the test.
class FilterTest : public kit_test::KitTest {
protected:
    FilterTest() : m_savedProfilePath(ReadProfilePath()) {}
    ~FilterTest() override { WriteProfilePath(m_savedProfilePath); }

private:
    const std::optional<std::string> m_savedProfilePath;
};

// One filter with the first reference taken by the test, as the class factory
// takes it, and its interfaces. `object` is the C++ object, for comparing the
// interface pointers that QueryInterface hands out with the ones expected.
struct HostFilter {
    static HostFilter Create();

    CPluginHostFilter* object = nullptr;
    ComPtr<IBaseFilter> filter;
    ComPtr<IPluginPath> path;
    ComPtr<IPluginParams> params;

    // The filter's pins; the first request creates both.
    ComPtr<IPin> Input() const;
    ComPtr<IPin> Output() const;
    // GetPluginPath's text.
    std::string CurrentPath() const;
    // SetPluginPath of text that fits a PluginPath.
    HRESULT SetPath(const std::string& text) const;
};

// The kit's push source of `frames` known-pixel frames of `format`, held;
// *raw (when given) is the C++ object, for its settings and records.
ComPtr<IBaseFilter> PushSource(const orvane_test::FrameFormat& format, uint32_t frames,
                               kit_test::CTestSource** raw = nullptr);

// Creates graph, adds `source` and the filter, and connects the source to the
// filter's input; the output pin stays free.
::testing::AssertionResult ConnectInput(orvane_test::TestGraph& graph, IBaseFilter* source, const HostFilter& host);

// Every type the pin's enumerator hands out, in order.
std::vector<CMediaType> EnumeratedTypes(IPin* pin);

// A PluginPath record holding text (that fits one) and zeros after it.
PluginPath MakePluginPath(const std::string& text);

// The fixture plug-ins built beside the tests, and a path that loads nothing.
std::string ProbePath();
std::string InvertPath();
std::string Rgb32OnlyPath();
std::string PastFramePath();
std::string NoMainPath();
std::string MissingPath();

// The 32 bits of a float, to compare parameter values bit for bit.
uint32_t FloatBits(float value);

// A frame of `format` as a plug-in that XORs every byte it is given with
// `value` leaves it: each pixel byte XORed, the filler after each row's
// pixels as it was (the plug-in gets the rows packed).
std::vector<uint8_t> PixelsXored(const orvane_test::FrameFormat& format, std::vector<uint8_t> frame, uint8_t value);

// The geometry a plug-in instance for frames of `format` is made with.
VideoInfoStruct GeometryOf(const orvane_test::FrameFormat& format);

// Clears the probe's record and has it XOR every byte of each frame it is
// given with `value`, its other answers the defaults.
void ProbeXorsFrames(orvane_test::ProbeLog& log, uint8_t value);

// Success when `samples` are the `frames` known-pixel frames of `format` as
// ProbeXorsFrames(value) leaves them, and the probe's record shows each frame
// call going to an instance made for `format` (FramesWentToAnInstanceFor).
::testing::AssertionResult ProbeXoredEveryFrame(const orvane_test::FrameFormat& format, uint8_t value,
                                                const std::vector<orvane_test::CapturedSample>& samples,
                                                const std::vector<orvane_test::ProbeCall>& calls, uint32_t frames);

// Success when the probe's record holds exactly `frames` FF_PROCESSFRAME
// calls, each for the instance that the last FF_INSTANTIATE before it made,
// with `geometry`, and no call the probe flagged.
::testing::AssertionResult FramesWentToAnInstanceFor(const std::vector<orvane_test::ProbeCall>& calls,
                                                     const VideoInfoStruct& geometry, size_t frames);

// An entry no plug-in has: what an out-pointer holds before a call that must
// overwrite it.
DWORD_PTR __stdcall UnusedEntry(DWORD functionCode, DWORD_PTR param, DWORD_PTR instanceId);

}  // namespace filter_test

#endif
