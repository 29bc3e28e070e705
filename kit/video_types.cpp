// The video types of sources and renderers, see video_types.h.
#include "kit/video_types.h"

#include <uuids.h>

// Checks a proposed type before its format block is read as a VIDEOINFOHEADER, and fills in a
// CMediaType as RGB24 video. The check returns a pointer into the type's own block, so it is good
// only while that block lives. The builder allocates first, so on failure it returns before
// setting any GUID.
const VIDEOINFOHEADER* VideoInfoOf(const CMediaType& type, const GUID& subtype)
{
    if (!IsEqualGUID(*type.Type(), MEDIATYPE_Video) || !IsEqualGUID(*type.Subtype(), subtype) ||
        !IsEqualGUID(*type.FormatType(), FORMAT_VideoInfo) || !type.Format() ||
        type.FormatLength() < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
}

VIDEOINFOHEADER* SetRgb24VideoType(CMediaType* type, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame)
{
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!info) return nullptr;
    ZeroMemory(info, sizeof *info);
    info->AvgTimePerFrame = avgTimePerFrame;
    BITMAPINFOHEADER& bitmap = info->bmiHeader;
    bitmap.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.biWidth = width;
    bitmap.biHeight = height;
    bitmap.biPlanes = 1;
    bitmap.biBitCount = 24;
    bitmap.biCompression = BI_RGB;
    // Computed from the width, height and depth, so those must be set first.
    bitmap.biSizeImage = GetBitmapSize(&bitmap);
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&MEDIASUBTYPE_RGB24);
    type->SetFormatType(&FORMAT_VideoInfo);
    type->SetSampleSize(bitmap.biSizeImage);
    type->SetTemporalCompression(FALSE);
    return info;
}
