/*
 * CPosPassThru: IMediaSeeking and IMediaPosition for a filter that does not
 * seek itself. Every call goes to the pin connected to a given pin of ours
 * (a transform filter's input pin), so a graph finds the duration and seeks
 * through the filter. Without an upstream pin, or one that does not seek,
 * calls answer E_NOTIMPL.
 *
 * The object is aggregated by the pin that hands it out (the transform
 * output pin): its IUnknown methods reach that pin, and so the filter.
 */
#ifndef ORVANE_KIT_POSITION_PASSTHRU_H
#define ORVANE_KIT_POSITION_PASSTHRU_H

#include <windows.h>
#include <strmif.h>
#include <control.h>

#include "kit/com_object.h"

class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
public:
    // pPin: the pin of ours whose peer answers the calls; not counted (it
    // belongs to the same filter as the aggregating pin).
    CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin);
    ~CPosPassThru() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                              DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

    // IDispatch of IMediaPosition, from the system's DirectShow type library.
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // IMediaPosition
    STDMETHODIMP get_Duration(REFTIME* plength) override;
    STDMETHODIMP put_CurrentPosition(REFTIME llTime) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* pllTime) override;
    STDMETHODIMP get_StopTime(REFTIME* pllTime) override;
    STDMETHODIMP put_StopTime(REFTIME llTime) override;
    STDMETHODIMP get_PrerollTime(REFTIME* pllTime) override;
    STDMETHODIMP put_PrerollTime(REFTIME llTime) override;
    STDMETHODIMP put_Rate(double dRate) override;
    STDMETHODIMP get_Rate(double* pdRate) override;
    STDMETHODIMP CanSeekForward(LONG* pCanSeekForward) override;
    STDMETHODIMP CanSeekBackward(LONG* pCanSeekBackward) override;

private:
    // The peer's interface iid with one reference, or E_NOTIMPL.
    HRESULT GetPeer(REFIID iid, void** ppv);
    template <class Interface, class Call>
    HRESULT PassThrough(REFIID iid, Call call);
    template <class Call>
    HRESULT PassSeeking(Call call);
    template <class Call>
    HRESULT PassPosition(Call call);
    HRESULT GetPositionTypeInfo(ITypeInfo** ppTInfo);

    IPin* const m_pPin;
    ITypeInfo* volatile m_pTypeInfo;  // counted, loaded on first use
};

// Makes a pass-through aggregated by pAgg and returns its non-delegating
// IUnknown through ppPassThru.
STDAPI CreatePosPassThru(LPUNKNOWN pAgg, IPin* pPin, IUnknown** ppPassThru);

#endif
