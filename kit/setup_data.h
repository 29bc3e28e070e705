/*
 * Setup data: what a module tells the filter mapper about each of its filters
 * (name, merit, pins and their media types), and the two routines that enter
 * it in, or remove it from, the system's list of DirectShow filters.
 * AMOVIESETUP_MEDIATYPE has the layout of REGPINTYPES and AMOVIESETUP_PIN that
 * of REGFILTERPINS, so a pin array goes to the mapper unchanged.
 */
#ifndef ORVANE_KIT_SETUP_DATA_H
#define ORVANE_KIT_SETUP_DATA_H

#include <windows.h>
#include <strmif.h>

typedef REGPINTYPES AMOVIESETUP_MEDIATYPE, *PAMOVIESETUP_MEDIATYPE, *LPAMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN, *PAMOVIESETUP_PIN, *LPAMOVIESETUP_PIN;

typedef struct _AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
} AMOVIESETUP_FILTER, *PAMOVIESETUP_FILTER, *LPAMOVIESETUP_FILTER;

// Registers (bRegister TRUE) or unregisters one filter through IFilterMapper2,
// in the default category of DirectShow filters. Registering first removes any
// earlier registration of the class; unregistering a filter the mapper does not
// know succeeds.
STDAPI AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper2* pIFM2,
                                  BOOL bRegister);

// The same through the older IFilterMapper, for systems without IFilterMapper2.
STDAPI AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper* pIFM,
                                 BOOL bRegister);

#endif
