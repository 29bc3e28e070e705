/*
 * AviChain: Wine's File Source (Async) -> AVI Splitter -> CTestTransform ->
 * capture renderer, for what only a real upstream shows: seeking, flushing
 * and segments coming from the splitter, the duration of a file.
 *
 *   AviChain chain;
 *   ASSERT_HR(S_OK, chain.Build(path));   // no reference clock
 */
#ifndef ORVANE_TESTS_WINDOWS_KIT_HELPERS_KIT_AVI_CHAIN_H
#define ORVANE_TESTS_WINDOWS_KIT_HELPERS_KIT_AVI_CHAIN_H

#include <string>

#include "com_ptr.h"
#include "graph_manager.h"
#include "kit_capture_renderer.h"
#include "kit_test_transform.h"

namespace kit_test {

// A path for the running test's clip, in a scratch folder of its own (tests
// run side by side, each in its own process).
std::string TestClipPath();

class AviChain {
public:
    AviChain();

    // Builds and connects the chain for the AVI file at path.
    HRESULT Build(const std::string& path);

    CTestTransform* const transform;
    CCaptureRenderer* const renderer;
    IBaseFilter* Splitter() const { return m_splitter.Get(); }

private:
    orvane_test::ComPtr<IBaseFilter> m_transformRef, m_rendererRef, m_fileSource, m_splitter;

public:
    // Declared last, so it stops and goes first.
    orvane_test::TestGraph graph;
};

}  // namespace kit_test

#endif
