/*
 * Chain: test source -> CTestTransform -> capture renderer in Wine's real
 * filter graph manager, the shape most kit tests stand on. The filters are
 * made at once; the test adjusts their settings, then builds.
 *
 *   Chain chain({320, -240}, 5);
 *   chain.transform->m_onTransform = ...;
 *   ASSERT_HR(S_OK, chain.Build());           // add, connect both links, no clock
 *   ASSERT_TRUE(chain.RunToEnd(&ending));
 *
 * Or, for pin-level checks, ConnectWithoutGraph and change the states by hand.
 */
#ifndef ORVANE_TESTS_WINDOWS_KIT_HELPERS_KIT_CHAIN_H
#define ORVANE_TESTS_WINDOWS_KIT_HELPERS_KIT_CHAIN_H

#include <gtest/gtest.h>

#include "com_ptr.h"
#include "graph_manager.h"
#include "kit_capture_renderer.h"
#include "kit_test_source.h"
#include "kit_test_transform.h"

namespace kit_test {

using orvane_test::ComPtr;

class Chain {
public:
    explicit Chain(const orvane_test::FrameFormat& format = {320, 240}, uint32_t frames = 5);
    // Without a graph, stops the filters and breaks the links ConnectWithoutGraph made.
    ~Chain();
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // Creates the graph and adds the three filters.
    HRESULT AddFilters();
    // The two links, each through the graph's ConnectDirect.
    HRESULT ConnectUpstream(const AM_MEDIA_TYPE* type = nullptr);
    HRESULT ConnectDownstream(const AM_MEDIA_TYPE* type = nullptr);
    // AddFilters, both links, and no reference clock.
    HRESULT Build();
    // Both links pin to pin, with no graph at all (no event sink, no clock),
    // for driving the pins by hand.
    HRESULT ConnectWithoutGraph();
    // Runs until the graph reports the end of the stream (EC_COMPLETE or an
    // error, in *ending), then stops.
    ::testing::AssertionResult RunToEnd(orvane_test::GraphEvent* ending);

    ComPtr<IPin> SourceOut() const { return ComPtr<IPin>(source->Output()); }
    ComPtr<IPin> TransformIn() const { return ComPtr<IPin>(transform->Input()); }
    ComPtr<IPin> TransformOut() const { return ComPtr<IPin>(transform->Output()); }
    ComPtr<IPin> RendererIn() const { return ComPtr<IPin>(renderer->Input()); }

    const orvane_test::FrameFormat format;
    CTestSource* const source;
    CTestTransform* const transform;
    CCaptureRenderer* const renderer;

private:
    // Declared before the graph, so the graph (which stops itself) goes first.
    ComPtr<IBaseFilter> m_sourceRef, m_transformRef, m_rendererRef;

public:
    orvane_test::TestGraph graph;
};

}  // namespace kit_test

#endif
