/*
 * The remembered plug-in path in the user's profile (win.ini, section
 * "Orvane", key "param1"): read by each new filter, cut to fit a PluginPath,
 * only held (never loaded), and written back by its destruction; a path set
 * through IPluginPath is what is written, a plug-in loaded through
 * IPluginParams changes nothing of it.
 */
#include "filter_fixture.h"
#include "graph_clip.h"
#include "loaded_library.h"
#include "probe_log.h"
#include "stream_run.h"

namespace filter_test {
namespace {

class Profile : public FilterTest {};

std::string LongValue(size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

TEST_F(Profile, ReadAtCreationAndWrittenAtDestruction)
{
    orvane_test::ProbeLog log;
    const std::string remembered = "C:\\remembered\\effect.dll";
    const std::string cut = LongValue(300).substr(0, 255);
    enum class Action { None, SetPath, LoadPlugin };
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        Action action;
        std::string actionPath;
        std::string handedOut;  // by GetPluginPath after the action
        std::string written;    // by the destruction
    } cases[] = {
        // A missing key reads as empty and is written as an empty value.
        {"no key", std::nullopt, Action::None, "", "", ""},
        {"300 characters", LongValue(300), Action::None, "", cut, cut},
        // A path whose plug-in does not load is still the current path.
        {"path that does not load", remembered, Action::SetPath, MissingPath(), MissingPath(), MissingPath()},
        {"plug-in loaded directly", remembered, Action::LoadPlugin, ProbePath(), remembered, remembered},
    };
    for (const Case& c : cases) {
        const std::string context = c.name;
        log.Reset();
        WriteProfilePath(c.stored);
        {
            HostFilter host = HostFilter::Create();
            switch (c.action) {
            case Action::None:
                break;
            case Action::SetPath:
                EXPECT_HR(S_OK, host.SetPath(c.actionPath)) << context;
                break;
            case Action::LoadPlugin:
                // It did load: the result is the probe's first instance id.
                EXPECT_HR(0x5100, host.params->LoadPlugin(c.actionPath.c_str())) << context;
                break;
            }
            EXPECT_EQ(c.handedOut, host.CurrentPath()) << context;
            // Nothing is written before the filter goes.
            EXPECT_EQ(c.stored, ReadProfilePath()) << context;
        }
        EXPECT_EQ(std::optional<std::string>(c.written), ReadProfilePath()) << context;
    }
}

TEST_F(Profile, RememberedPathIsOnlyHeld)
{
    orvane_test::ProbeLog log;
    log.Reset();
    orvane_test::ProbeAnswers answers{};
    answers.frameXor = 0xFF;  // a frame the probe saw would come out changed
    log.SetAnswers(answers);
    WriteProfilePath(ProbePath());
    const StreamCase clip = {"remembered_path", SourceKind::AviFile, {32, 24}, 3};
    {
        HostFilter host = HostFilter::Create();
        EXPECT_EQ(ProbePath(), host.CurrentPath());
        EXPECT_FALSE(orvane_test::IsLibraryLoaded(ProbePath()));
        PLUGMAINPROC entry = UnusedEntry;
        EXPECT_HR(S_OK, host.params->GetPlugMainEntry(&entry));
        EXPECT_EQ(nullptr, entry);

        StreamGraph graph;
        ASSERT_TRUE(graph.Build(clip, host.filter.Get()));
        orvane_test::GraphEvent ending;
        ASSERT_TRUE(graph.RunToEnd(&ending));
        const std::vector<orvane_test::CapturedSample> samples = graph.Sink().Samples();
        ASSERT_EQ(clip.frames, samples.size());
        const orvane_test::FrameFormat delivered = orvane_test::SplitterFormat(clip.format);
        for (uint32_t i = 0; i < clip.frames; ++i)
            EXPECT_TRUE(orvane_test::FrameBytesEqual(delivered, i, orvane_test::SplitterFrame(clip.format, i),
                                                     samples[i].bytes));
    }
    // Not even loaded and unloaded: the probe heard nothing at all.
    EXPECT_EQ(0u, log.TotalCalls());
    EXPECT_EQ(std::optional<std::string>(ProbePath()), ReadProfilePath());
}

}  // namespace
}  // namespace filter_test
