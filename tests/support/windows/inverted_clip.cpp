// A clip played inverted through a created Orvane filter: see inverted_clip.h.
#include "inverted_clip.h"

#include <cstring>
#include <vector>

#include "avi_file.h"
#include "com_ptr.h"
#include "frames.h"
#include "graph_clip.h"
#include "orvane.h"

namespace orvane_test {

::testing::AssertionResult PlaysTheClipInverted(IBaseFilter* filter, const std::string& folder,
                                                const std::string& plugin_path)
{
    const FrameFormat format{64, 48};
    const uint32_t frames = 4;
    const std::string clip = folder + "clip.avi";
    if (!WriteAvi(clip, PatternClip(format, frames))) return ::testing::AssertionFailure() << "writing " << clip;
    ClipGraph graph;
    ::testing::AssertionResult built = graph.Build(clip, filter, L"Orvane Filter");
    if (!built) return built;

    ComPtr<IPluginPath> pluginPath;
    HRESULT hr = filter->QueryInterface(IID_IPluginPath, pluginPath.PutVoid());
    if (FAILED(hr)) return StepFailed("asking the filter for IPluginPath", hr);
    PluginPath path = {};
    // A path exactly as long as the array is refused too: path starts all zero, so one byte left
    // over keeps the copied text terminated.
    if (plugin_path.size() >= sizeof path.szPath) return ::testing::AssertionFailure() << "too long: " << plugin_path;
    std::memcpy(path.szPath, plugin_path.c_str(), plugin_path.size());
    hr = pluginPath->SetPluginPath(path);
    // Only S_OK passes, so another success code such as S_FALSE fails the step too.
    if (hr != S_OK) return StepFailed("SetPluginPath(" + plugin_path + ")", hr);

    GraphEvent ending;
    ::testing::AssertionResult ran = graph.RunToEnd(&ending);
    if (!ran) return ran;
    // A run that ended is not yet a run that succeeded: EC_ERRORABORT and EC_USERABORT also end a
    // stream, so the event code decides.
    if (ending.code != EC_COMPLETE)
        return ::testing::AssertionFailure() << "the stream ended with event " << ending.code;
    const std::vector<CapturedSample> samples = graph.Sink().Samples();
    // The count has to match before the loop, which indexes samples by the clip's frame number.
    if (samples.size() != frames) return ::testing::AssertionFailure() << samples.size() << " frames of " << frames;
    for (uint32_t i = 0; i < frames; ++i) {
        std::vector<uint8_t> negative = SplitterFrame(format, i);
        // Every byte can be inverted because the rows have no padding: 64 pixels of 3 bytes are
        // 192, already a multiple of four. A byte of 10 must come back as 245.
        for (uint8_t& byte : negative) byte = static_cast<uint8_t>(255 - byte);
        ::testing::AssertionResult same = FrameBytesEqual(SplitterFormat(format), i, negative, samples[i].bytes);
        if (!same) return same;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace orvane_test
