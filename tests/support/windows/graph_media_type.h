/*
 * OwnedMediaType: a media type record that owns its format block, copyable
 * and safe to keep after the AM_MEDIA_TYPE it was copied from is freed (the
 * type a sample carried, the type a pin connected with). Also builds the
 * RGB24 video type of a frame format, for sources and explicit connections.
 *
 *   OwnedMediaType type = OwnedMediaType::Rgb24Video({321, -240}, 400000);
 *   hr = graph.ConnectPins(out, in, &type.Get());
 *   const VIDEOINFOHEADER* info = type.VideoInfo();   // null unless FORMAT_VideoInfo
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_GRAPH_MEDIA_TYPE_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_GRAPH_MEDIA_TYPE_H

#include "frames.h"

#include <windows.h>
#include <dshow.h>

#include <vector>

namespace orvane_test {

class OwnedMediaType {
public:
    // All fields zero, no format block.
    OwnedMediaType();
    // A deep copy of type's fields and format block. pUnk is not kept (null).
    explicit OwnedMediaType(const AM_MEDIA_TYPE& type);
    OwnedMediaType(const OwnedMediaType& other);
    OwnedMediaType& operator=(const OwnedMediaType& other);

    // MEDIATYPE_Video, MEDIASUBTYPE_RGB24, fixed samples of ImageSize(format)
    // bytes, FORMAT_VideoInfo with a 40-byte 24-bit BI_RGB header of the format
    // (biSizeImage ImageSize(format)) and the given frame duration (100 ns units).
    static OwnedMediaType Rgb24Video(const FrameFormat& format, REFERENCE_TIME avg_time_per_frame);

    // The record; its pbFormat points into this object and lives as long as it.
    const AM_MEDIA_TYPE& Get() const { return m_type; }

    // The VIDEOINFOHEADER of a FORMAT_VideoInfo type whose block holds one, else null.
    const VIDEOINFOHEADER* VideoInfo() const;

private:
    void PointAtFormat();

    AM_MEDIA_TYPE m_type;
    std::vector<BYTE> m_format;
};

// Frees the format block and releases pUnk of a record the platform filled
// (GetConnectedMediaType, IMediaSample::GetMediaType), and zeroes both.
void FreeMediaTypeFields(AM_MEDIA_TYPE& type);

}  // namespace orvane_test

#endif
