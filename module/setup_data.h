// What the module tells the filter mapper about the filter.
#ifndef ORVANE_MODULE_SETUP_DATA_H
#define ORVANE_MODULE_SETUP_DATA_H

#include "kit/setup_data.h"

extern const AMOVIESETUP_MEDIATYPE g_PinMediaType;
extern const AMOVIESETUP_PIN g_PinSetup[2];
extern const AMOVIESETUP_FILTER g_FilterSetup;

#endif
