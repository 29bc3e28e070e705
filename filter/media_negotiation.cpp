/*
 * Which types the pins take and offer, and which buffers the output asks for.
 * The rules live in the core over plain records; these overrides hand them
 * the pins' state. The proposal also stores the frame geometry with which the
 * next plug-in is instantiated.
 */
#include "filter/plugin_host_filter.h"

#include "core/media_rules.h"
#include "kit/transform_pins.h"

bool CPluginHostFilter::IsRgb24(const CMediaType* pmt)
{
    return pmt && orvane::IsRgb24(*pmt);
}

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
    if (!InputConnected()) return E_UNEXPECTED;
    if (!pAllocator || !pRequest) return E_POINTER;
    return orvane::DecideBufferSize(true, m_pInput->CurrentMediaType(), pAllocator, pRequest);
}
