// DirectChain: push source -> capture renderer in Wine's graph.
#include "kit_direct_chain.h"

#include "graph_clip.h"
#include "kit_test_env.h"

namespace kit_test {

// Makes both filters at construction and leaves the graph to Build, so settings can be changed in
// between. The references are declared before the raw pointers and so are initialised first, which
// the casts here rely on.
DirectChain::DirectChain(const orvane_test::FrameFormat& format, uint32_t frames)
    : m_sourceRef(Hold(CTestSource::Create(format, frames))),
      m_rendererRef(Hold(CCaptureRenderer::Create())),
      source(static_cast<CTestSource*>(m_sourceRef.Get())),
      renderer(static_cast<CCaptureRenderer*>(m_rendererRef.Get()))
{
}

::testing::AssertionResult DirectChain::Build()
{
    using orvane_test::StepFailed;
    HRESULT hr = graph.Create();
    if (FAILED(hr)) return StepFailed("creating the filter graph manager", hr);
    hr = graph.AddFilter(m_sourceRef.Get(), L"Source");
    if (FAILED(hr)) return StepFailed("adding the source", hr);
    hr = graph.AddFilter(m_rendererRef.Get(), L"Renderer");
    if (FAILED(hr)) return StepFailed("adding the renderer", hr);
    // Both filters must be in the graph by now. FAILED lets success codes other than S_OK through,
    // so only real errors end the build.
    hr = graph.Connect(m_sourceRef.Get(), m_rendererRef.Get());
    if (FAILED(hr)) return StepFailed("connecting the source to the renderer", hr);
    hr = graph.RemoveClock();
    if (FAILED(hr)) return StepFailed("removing the clock", hr);
    return ::testing::AssertionSuccess();
}

}  // namespace kit_test
