// Native definitions of the type identifiers that mingw-w64's libstrmiids
// supplies on Windows, with the published values listed in media_records.h.
#include "media_records.h"

#if !defined(_WIN32)

#define ORVANE_DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    const GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};
ORVANE_MEDIA_GUIDS(ORVANE_DEFINE_GUID)
#undef ORVANE_DEFINE_GUID

#endif
