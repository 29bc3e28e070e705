// CMediaTimeSeeking: media time only, the normal rate only, see media_time_seeking.h.
#include "kit/media_time_seeking.h"

#include <uuids.h>

namespace {

// Answers the format, rate and preroll calls from constants: a getter reports the one value in
// use, and a setter accepts that value and stores nothing. Format checks come down to one GUID
// comparison, which ConvertTimeFormat widens to admit null. CheckCapabilities alone depends on the
// derived pin, whose GetCapabilities it calls.
bool IsMediaTime(const GUID& format)
{
    return IsEqualGUID(format, TIME_FORMAT_MEDIA_TIME) != 0;
}

// In ConvertTimeFormat, null names the format in use.
bool NamesMediaTime(const GUID* format)
{
    return !format || IsMediaTime(*format);
}

}  // namespace

STDMETHODIMP CMediaTimeSeeking::CheckCapabilities(DWORD* pCapabilities)
{
    if (!pCapabilities) return E_POINTER;
    DWORD ours = 0;
    // Asks into a local, so a failure leaves the caller's mask untouched.
    HRESULT hr = GetCapabilities(&ours);
    if (FAILED(hr)) return hr;
    const DWORD asked = *pCapabilities;
    *pCapabilities &= ours;
    // Asked 0x5 of a pin that has 0x4, the mask becomes 0x4 and the answer S_FALSE; asked 0x2, it
    // becomes 0 and E_FAIL. An empty request comes back equal, so it is S_OK.
    if (*pCapabilities == asked) return S_OK;
    return *pCapabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP CMediaTimeSeeking::IsFormatSupported(const GUID* pFormat)
{
    if (!pFormat) return E_POINTER;
    return IsMediaTime(*pFormat) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaTimeSeeking::QueryPreferredFormat(GUID* pFormat)
{
    return GetTimeFormat(pFormat);
}

STDMETHODIMP CMediaTimeSeeking::GetTimeFormat(GUID* pFormat)
{
    if (!pFormat) return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CMediaTimeSeeking::IsUsingTimeFormat(const GUID* pFormat)
{
    // With one format, in use and supported are the same question.
    return IsFormatSupported(pFormat);
}

STDMETHODIMP CMediaTimeSeeking::SetTimeFormat(const GUID* pFormat)
{
    if (!pFormat) return E_POINTER;
    return IsMediaTime(*pFormat) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CMediaTimeSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                                  const GUID* pSourceFormat)
{
    if (!pTarget) return E_POINTER;
    if (!NamesMediaTime(pTargetFormat) || !NamesMediaTime(pSourceFormat)) return E_INVALIDARG;
    *pTarget = Source;
    return S_OK;
}

STDMETHODIMP CMediaTimeSeeking::SetRate(double dRate)
{
    return dRate == 1.0 ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CMediaTimeSeeking::GetRate(double* pdRate)
{
    if (!pdRate) return E_POINTER;
    *pdRate = 1.0;
    return S_OK;
}

STDMETHODIMP CMediaTimeSeeking::GetPreroll(LONGLONG* pllPreroll)
{
    if (!pllPreroll) return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}
