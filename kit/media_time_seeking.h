/*
 * CMediaTimeSeeking: the parts of IMediaSeeking that every source pin which
 * counts in media time only and plays at the normal rate only answers alike:
 * the time formats (media time alone; in ConvertTimeFormat a null format
 * names the one in use), the rate (1.0 only), the preroll (none), and
 * CheckCapabilities (against the pin's own GetCapabilities).
 *
 * A source pin derives from it beside CBaseOutputPin, hands it out for
 * IID_IMediaSeeking in its NonDelegatingQueryInterface, takes IUnknown from
 * the pin (DECLARE_IUNKNOWN), and answers the rest itself: GetCapabilities,
 * the duration, the positions, GetAvailable and SetPositions. A pin whose
 * answer differs overrides that method (each is virtual through
 * IMediaSeeking).
 *
 * Threads: it keeps no state, so any thread may call it at any time;
 * CheckCapabilities calls the pin's GetCapabilities on the caller's thread,
 * under no lock of its own.
 */
#ifndef ORVANE_KIT_MEDIA_TIME_SEEKING_H
#define ORVANE_KIT_MEDIA_TIME_SEEKING_H

#include <windows.h>
#include <strmif.h>

class CMediaTimeSeeking : public IMediaSeeking {
public:
    // Keeps what GetCapabilities reports of the asked ones: S_OK all of
    // them, S_FALSE some, E_FAIL none.
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    // S_OK for media time, S_FALSE for any other format.
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    // E_INVALIDARG for any format but media time.
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    // Media time to media time is the same value; E_INVALIDARG for any other format.
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    // E_INVALIDARG for any rate but 1.0.
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;
};

#endif
