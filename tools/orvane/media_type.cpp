/*
 * Media type ownership helpers, see media_type.h.
 */
#include "media_type.h"

#include <uuids.h>

// Either pointer may be null. Both are cleared afterwards, so a second call on the same record
// does nothing.
void FreeMediaTypeContents(AM_MEDIA_TYPE* type)
{
    CoTaskMemFree(type->pbFormat);
    type->cbFormat = 0;
    type->pbFormat = nullptr;
    if (type->pUnk) type->pUnk->Release();
    type->pUnk = nullptr;
}

void MediaTypeDeleter::operator()(AM_MEDIA_TYPE* type) const
{
    FreeMediaTypeContents(type);
    CoTaskMemFree(type);
}

const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type)
{
    // The format type alone does not prove the size, so the length is tested before the cast. The
    // result points into the record and lives no longer than its format block.
    if (type.formattype != FORMAT_VideoInfo || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}
