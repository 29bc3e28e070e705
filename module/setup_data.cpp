/*
 * The filter's registration data: any video on both pins, merit
 * MERIT_DO_NOT_USE so automatic graph building never inserts it by itself.
 * The pin names exist only here; the pins made at run time are the
 * transform filter's "XForm In" and "XForm Out".
 */
#include "module/setup_data.h"

#include <uuids.h>

#include "orvane.h"

const AMOVIESETUP_MEDIATYPE g_PinMediaType = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};

const AMOVIESETUP_PIN g_PinSetup[2] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &g_PinMediaType},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &g_PinMediaType},
};

const AMOVIESETUP_FILTER g_FilterSetup = {&CLSID_PluginHostFilter, L"Orvane Filter", MERIT_DO_NOT_USE, 2,
                                          g_PinSetup};
