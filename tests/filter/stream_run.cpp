// StreamGraph: a clip from an AVI file or the push source, through the filter, into the capture.
#include "stream_run.h"

#include "avi_file.h"
#include "filter_fixture.h"
#include "test_paths.h"

namespace filter_test {

using orvane_test::StepFailed;

::testing::AssertionResult StreamGraph::Build(const StreamCase& c, IBaseFilter* filter)
{
    if (c.source == SourceKind::AviFile) {
        const std::string path = orvane_test::ScratchDir(std::string("filter_") + c.name) + "clip.avi";
        ::testing::AssertionResult written = orvane_test::WriteAvi(path, orvane_test::PatternClip(c.format, c.frames, kAviFramesPerSecond));
        if (!written) return written;
        // m_clip is set only on this path, and the other methods test it to choose between the
        // clip's graph and sink and this object's own m_graph and m_sink.
        m_clip = std::make_unique<orvane_test::ClipGraph>();
        return m_clip->Build(path, filter);
    }

    m_pushSource = kit_test::CTestSource::Create(c.format, c.frames);
    // m_pushSource stays a plain pointer to the object m_source holds, so it is good only as long
    // as m_source is; a null from Create stays null through the cast and is caught by the check
    // below.
    m_source = orvane_test::ComPtr<IBaseFilter>::Adopt(static_cast<IBaseFilter*>(m_pushSource));
    if (!m_source) return ::testing::AssertionFailure() << "no push source";
    HRESULT hr = m_graph.Create();
    if (FAILED(hr)) return StepFailed("creating the filter graph manager", hr);
    hr = m_graph.AddFilter(m_source.Get(), L"Push Source");
    if (FAILED(hr)) return StepFailed("adding the push source", hr);
    return orvane_test::FinishChain(m_graph, m_source.Get(), "the push source", filter, L"Filter under test", &m_sink);
}

::testing::AssertionResult StreamGraph::RunToEnd(orvane_test::GraphEvent* ending)
{
    if (m_clip) return m_clip->RunToEnd(ending);
    return orvane_test::RunToEnd(m_graph, m_sink, ending);
}

// Call after Build: until an AVI case has set m_clip this answers m_graph, and afterwards the
// reference belongs to the clip and lives no longer than this StreamGraph.
orvane_test::TestGraph& StreamGraph::Graph()
{
    return m_clip ? m_clip->Graph() : m_graph;
}

orvane_test::CaptureSink& StreamGraph::Sink()
{
    return m_clip ? m_clip->Sink() : m_sink;
}

}  // namespace filter_test
