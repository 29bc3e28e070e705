/*
 * OwnedMediaType: copies of media type records with their own format block.
 */
#include "graph_media_type.h"

#include <uuids.h>

namespace orvane_test {

OwnedMediaType::OwnedMediaType() : m_type()
{
}

OwnedMediaType::OwnedMediaType(const AM_MEDIA_TYPE& type) : m_type(type)
{
    // The pointer was copied without AddRef, so it is dropped rather than kept as a reference this
    // object does not own. With it null, records can be copied field by field.
    m_type.pUnk = nullptr;
    // A null pointer or a zero size both mean no block; PointAtFormat then sets both fields to
    // match.
    if (type.pbFormat && type.cbFormat) m_format.assign(type.pbFormat, type.pbFormat + type.cbFormat);
    PointAtFormat();
}

OwnedMediaType::OwnedMediaType(const OwnedMediaType& other) : m_type(other.m_type), m_format(other.m_format)
{
    // The copied record still points into other's block and would dangle once other is gone.
    PointAtFormat();
}

OwnedMediaType& OwnedMediaType::operator=(const OwnedMediaType& other)
{
    m_type = other.m_type;
    m_format = other.m_format;
    PointAtFormat();
    return *this;
}

void OwnedMediaType::PointAtFormat()
{
    // Size and pointer are both taken from m_format, so they always agree. Call this after any
    // change to the vector, which may move its storage.
    m_type.cbFormat = static_cast<ULONG>(m_format.size());
    m_type.pbFormat = m_format.empty() ? nullptr : m_format.data();
}

OwnedMediaType OwnedMediaType::Rgb24Video(const FrameFormat& format, REFERENCE_TIME avg_time_per_frame)
{
    VIDEOINFOHEADER info = {};
    info.AvgTimePerFrame = avg_time_per_frame;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = format.width;
    info.bmiHeader.biHeight = format.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = ImageSize(format);

    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = ImageSize(format);
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof info;
    // info is a local, which is fine because the constructor copies the block before this function
    // returns.
    type.pbFormat = reinterpret_cast<BYTE*>(&info);
    return OwnedMediaType(type);
}

const VIDEOINFOHEADER* OwnedMediaType::VideoInfo() const
{
    // The size check keeps the cast from reading past a block shorter than the header.
    if (m_type.formattype != FORMAT_VideoInfo || m_format.size() < sizeof(VIDEOINFOHEADER)) return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(m_format.data());
}

void FreeMediaTypeFields(AM_MEDIA_TYPE& type)
{
    // Only for blocks from the COM task allocator, never for the record of an OwnedMediaType,
    // whose block belongs to a vector. A null pointer is accepted, so a second call does nothing.
    CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk) type.pUnk->Release();
    type.pUnk = nullptr;
}

}  // namespace orvane_test
