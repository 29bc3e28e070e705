/*
 * What the filter does with each frame, on the upstream filter's streaming
 * thread under the kit's receive lock: the plug-in rewrites the input buffer
 * in place, then the input sample is copied into the output sample. Takes no
 * lock of the filter; the binding serialises the frame call with plug-in
 * replacement on its own.
 */
#include "filter/plugin_host_filter.h"

#include "core/frame_path.h"
#include "core/media_rules.h"
#include "kit/media_type.h"
#include "kit/transform_pins.h"

HRESULT CPluginHostFilter::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    if (!pIn || !pOut) return E_POINTER;
    // The input type is fixed while streaming: connections change only when stopped.
    uint32_t width = 0, height = 0;
    bool known = orvane::FrameDimensions(m_pInput->CurrentMediaType(), &width, &height);
    auto processFrame = [&](BYTE* buffer, long bufferSize) {
        if (known) m_Plugin.ProcessFrame(buffer, bufferSize > 0 ? static_cast<size_t>(bufferSize) : 0, width, height);
    };
    return orvane::TransformSample(pIn, pOut, processFrame, DeleteMediaType);
}

HRESULT CPluginHostFilter::CopySample(IMediaSample* pSource, IMediaSample* pDest)
{
    if (!pSource || !pDest) return E_POINTER;
    return orvane::CopySample(pSource, pDest, DeleteMediaType);
}
