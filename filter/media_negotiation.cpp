/*
 * Which types the pins take and offer, and which buffers the output asks for.
 * The rules live in the core over plain records; these overrides hand them
 * the pins' state. The connected input and the proposal also give the frame
 * geometry, for which the bound plug-in is instantiated.
 */
#include "filter/plugin_host_filter.h"

#include "core/media_rules.h"
#include "kit/transform_pins.h"

HRESULT CPluginHostFilter::CheckInputType(const CMediaType* mtIn)
{
    if (!mtIn) return E_POINTER;
    return orvane::CheckInputType(*mtIn);
}

HRESULT CPluginHostFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut)
{
    if (!mtIn || !mtOut) return E_POINTER;
    return orvane::CheckTransform(*mtIn, *mtOut);
}

HRESULT CPluginHostFilter::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    HRESULT hr = orvane::CheckProposalPosition(InputConnected(), iPosition);
    if (hr != S_OK) return hr;
    if (!pMediaType) return E_POINTER;
    if (!pMediaType->ReallocFormatBuffer(orvane::kProposalFormatSize)) return E_OUTOFMEMORY;
    m_Plugin.SetVideoInfo(orvane::FillOutputProposal(m_pInput->CurrentMediaType(), *pMediaType));
    return S_OK;
}

HRESULT CPluginHostFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest)
{
    return orvane::DecideBufferSize(ConnectedInputType(), pAllocator, pRequest);
}

HRESULT CPluginHostFilter::CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin)
{
    // A plug-in set before the input was connected was made for no frame size
    // at all, and the output may connect with a type of the downstream pin's
    // without ever asking for our proposal.
    if (direction == PINDIR_INPUT) m_Plugin.SetVideoInfo(orvane::InputGeometry(m_pInput->CurrentMediaType()));
    return CTransformFilter::CompleteConnect(direction, pReceivePin);
}
