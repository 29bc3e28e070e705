/*
 * What the filter does with each frame, on the upstream filter's streaming
 * thread under the kit's receive lock: the plug-in processes the frame, then
 * the input sample is copied into the output sample. An input the filter may
 * write, whose rows a 24-bit plug-in takes as they are and whose buffer
 * leaves the slack plug-ins may touch after a frame, is processed in place
 * and copied out. Every other frame is processed into the output buffer
 * (requested with that slack) and the input is left as it came: a read-only
 * input (whose buffers may be shared downstream of a tee), an input buffer
 * without slack, padded rows (packed for the plug-in anyway) and frames for a
 * plug-in that takes only 32-bit ones (converted anyway). Takes no lock of
 * the filter; the binding serialises the frame call with plug-in replacement
 * on its own.
 */
#include "filter/plugin_host_filter.h"

#include "core/frame_path.h"
#include "core/media_rules.h"
#include "kit/media_type.h"
#include "kit/transform_pins.h"

HRESULT CPluginHostFilter::Transform(IMediaSample* pIn, IMediaSample* pOut)
{
    if (!pIn || !pOut) return E_POINTER;
    // The input type and the allocator's read-only flag are fixed while
    // streaming: connections change only when stopped.
    uint32_t width = 0, height = 0;
    const bool known = orvane::FrameDimensions(m_pInput->CurrentMediaType(), &width, &height);
    const LONG inSize = pIn->GetSize();
    const bool inPlace = known && !m_pInput->IsReadOnly() && inSize > 0 &&
                         m_Plugin.ProcessesInPlace(width, height, static_cast<size_t>(inSize));
    const orvane::FrameTarget target = inPlace ? orvane::FrameTarget::Input : orvane::FrameTarget::Output;
    auto processFrame = [&](const BYTE* source, size_t sourceSize, BYTE* dest, size_t destSize) -> size_t {
        return known ? m_Plugin.ProcessFrame(source, sourceSize, dest, destSize, width, height) : 0;
    };
    return orvane::TransformSample(pIn, pOut, target, processFrame, CopySample);
}

HRESULT CPluginHostFilter::CopySample(IMediaSample* pSource, IMediaSample* pDest, size_t cbInPlace)
{
    return orvane::CopySample(pSource, pDest, DeleteMediaType, cbInPlace);
}
