/*
 * Entering a filter's setup data in the system's list of DirectShow filters,
 * and removing it again, through IFilterMapper2 or the older IFilterMapper.
 * Both routines leave COM initialisation and the mapper's creation to the
 * caller (AMovieDllRegisterServer2).
 */
#include "kit/setup_data.h"

#include <uuids.h>

namespace {

// The mapper's answer for a filter it does not know: nothing to remove.
const HRESULT kFilterNotRegistered = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

HRESULT RemovedOrAbsent(HRESULT hr)
{
    return hr == kFilterNotRegistered ? S_OK : hr;
}

HRESULT RegisterPinsWithOldMapper(const AMOVIESETUP_FILTER& setup, IFilterMapper* pIFM)
{
    for (UINT i = 0; i < setup.nPins; ++i) {
        const AMOVIESETUP_PIN& pin = setup.lpPin[i];
        HRESULT hr = pIFM->RegisterPin(*setup.clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero,
                                       pin.bMany, pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL,
                                       pin.strConnectsToPin);
        if (FAILED(hr)) return hr;
        for (UINT t = 0; t < pin.nMediaTypes; ++t) {
            const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[t];
            hr = pIFM->RegisterPinType(*setup.clsID, pin.strName,
                                       type.clsMajorType ? *type.clsMajorType : GUID_NULL,
                                       type.clsMinorType ? *type.clsMinorType : GUID_NULL);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

}  // namespace

STDAPI AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper2* pIFM2,
                                  BOOL bRegister)
{
    if (!psetupdata) return S_FALSE;  // a class without setup data has nothing to enter
    if (!pIFM2 || !psetupdata->clsID) return E_POINTER;

    // Registering replaces: the earlier record goes first, whatever its pins
    // were. When registering, a failed removal shows in RegisterFilter's result.
    HRESULT hr = RemovedOrAbsent(pIFM2->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr,
                                                         *psetupdata->clsID));
    if (!bRegister) return hr;

    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = psetupdata->dwMerit;
    rf2.cPins = psetupdata->nPins;
    rf2.rgPins = psetupdata->lpPin;
    return pIFM2->RegisterFilter(*psetupdata->clsID, psetupdata->strName, nullptr, &CLSID_LegacyAmFilterCategory,
                                 nullptr, &rf2);
}

STDAPI AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper* pIFM,
                                 BOOL bRegister)
{
    if (!psetupdata) return S_FALSE;
    if (!pIFM || !psetupdata->clsID) return E_POINTER;

    // IFilterMapper::UnregisterFilter takes the filter's pins and types with it.
    HRESULT hr = RemovedOrAbsent(pIFM->UnregisterFilter(*psetupdata->clsID));
    if (!bRegister) return hr;

    hr = pIFM->RegisterFilter(*psetupdata->clsID, psetupdata->strName, psetupdata->dwMerit);
    if (FAILED(hr)) return hr;
    hr = RegisterPinsWithOldMapper(*psetupdata, pIFM);
    // A filter listed without all its pins would mislead graph building: take it out again.
    if (FAILED(hr)) pIFM->UnregisterFilter(*psetupdata->clsID);
    return hr;
}
