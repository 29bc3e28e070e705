/*
 * DirectChain: the kit's push source straight into its capture renderer in
 * Wine's real filter graph manager, the shape the tests of those two support
 * filters stand on. The filters are made at once; the test adjusts their
 * settings, then builds.
 *
 *   DirectChain chain({16, 16}, 3);
 *   ASSERT_TRUE(chain.Build()) << c.name;  // both added and connected, no clock
 *   ASSERT_TRUE(SUCCEEDED(chain.graph.Run())) << c.name;
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_KIT_DIRECT_CHAIN_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_KIT_DIRECT_CHAIN_H

#include <gtest/gtest.h>

#include "com_ptr.h"
#include "frames.h"
#include "graph_manager.h"
#include "kit_capture_renderer.h"
#include "kit_test_source.h"

namespace kit_test {

class DirectChain {
public:
    DirectChain(const orvane_test::FrameFormat& format, uint32_t frames);
    DirectChain(const DirectChain&) = delete;
    DirectChain& operator=(const DirectChain&) = delete;

    // Creates the graph, adds both filters, connects them and removes the
    // clock; on failure names the step and its HRESULT.
    ::testing::AssertionResult Build();

private:
    // Held before the graph, so the graph goes first and stops them.
    orvane_test::ComPtr<IBaseFilter> m_sourceRef;
    orvane_test::ComPtr<IBaseFilter> m_rendererRef;

public:
    CTestSource* const source;
    CCaptureRenderer* const renderer;
    orvane_test::TestGraph graph;
};

}  // namespace kit_test

#endif
