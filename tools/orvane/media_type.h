/*
 * Ownership of AM_MEDIA_TYPE records that DirectShow hands out: a record
 * allocated with CoTaskMemAlloc (enumerators), or only its format block and
 * pUnk (ConnectionMediaType into our own record). Also the view of a video
 * type that the tool needs.
 */
#ifndef ORVANE_TOOLS_ORVANE_MEDIA_TYPE_H
#define ORVANE_TOOLS_ORVANE_MEDIA_TYPE_H

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>

#include <memory>

// Frees the format block and pUnk of a record, leaving it empty.
void FreeMediaTypeContents(AM_MEDIA_TYPE* type);

struct MediaTypeDeleter {
    void operator()(AM_MEDIA_TYPE* type) const;
};
// A record from an enumerator: contents and record are freed.
using MediaTypePtr = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;

// A record of our own that receives a type (ConnectionMediaType): its
// contents are freed when it goes.
class MediaTypeRecord {
public:
    MediaTypeRecord() = default;
    MediaTypeRecord(const MediaTypeRecord&) = delete;
    MediaTypeRecord& operator=(const MediaTypeRecord&) = delete;
    ~MediaTypeRecord() { FreeMediaTypeContents(&m_type); }

    AM_MEDIA_TYPE* Get() { return &m_type; }
    const AM_MEDIA_TYPE& operator*() const { return m_type; }

private:
    AM_MEDIA_TYPE m_type = {};
};

// The VIDEOINFOHEADER of a video type, or null when its format block is not one.
const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type);

#endif
