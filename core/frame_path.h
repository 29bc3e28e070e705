/*
 * The filter's per-frame path: TransformSample lets the plug-in rewrite the
 * input frame in place, then CopySample copies the input sample, bytes and
 * properties, into the output sample.
 *
 * Templates over any sample type with IMediaSample's method names and
 * signatures, so they run against IMediaSample on Windows and against a
 * recording fake natively. They take no lock and allocate nothing; the one
 * byte copy per frame is CopySample's.
 */
#ifndef ORVANE_CORE_FRAME_PATH_H
#define ORVANE_CORE_FRAME_PATH_H

#include <cstring>
#include <utility>

#include "core/media_records.h"

namespace orvane {

namespace frame_path_detail {

// The three-way answer of a flag query: S_OK is TRUE, S_FALSE is FALSE, and
// anything else is no answer at all.
inline bool ReadFlag(HRESULT answer, BOOL* flag)
{
    if (answer == S_OK) {
        *flag = TRUE;
        return true;
    }
    if (answer == S_FALSE) {
        *flag = FALSE;
        return true;
    }
    return false;
}

// The buffer of a sample, or null when GetPointer fails or hands out none.
template <class Sample>
BYTE* BufferOf(Sample* sample)
{
    BYTE* buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer))) return nullptr;
    return buffer;
}

// Owns the media type copy that a sample's GetMediaType handed out.
template <class FreeMediaType>
class OwnedMediaType {
public:
    explicit OwnedMediaType(FreeMediaType& freeType) : m_freeType(freeType) {}
    ~OwnedMediaType()
    {
        if (m_type) m_freeType(m_type);
    }
    OwnedMediaType(const OwnedMediaType&) = delete;
    OwnedMediaType& operator=(const OwnedMediaType&) = delete;

    AM_MEDIA_TYPE** Receive() { return &m_type; }
    AM_MEDIA_TYPE* Get() const { return m_type; }

private:
    FreeMediaType& m_freeType;
    AM_MEDIA_TYPE* m_type = nullptr;
};

}  // namespace frame_path_detail

// Copies the source sample into the destination: bytes, time stamps (only when
// GetTime answers exactly S_OK), media times (likewise), sync point, media type
// (SetMediaType with whatever GetMediaType gave, null included; the copy is
// then freed with freeType), preroll, discontinuity, and last the length.
//
// S_OK; E_UNEXPECTED at once when a flag query answers neither S_OK nor
// S_FALSE (what came before it is set, the rest is not); E_POINTER, touching
// nothing, when either sample is null or has no buffer. The copy never writes
// past the destination's GetSize(): it copies what fits and sets that length,
// and a negative source length copies nothing and sets 0.
template <class Sample, class FreeMediaType>
HRESULT CopySample(Sample* source, Sample* dest, FreeMediaType&& freeType)
{
    using namespace frame_path_detail;
    if (!source || !dest) return E_POINTER;
    const LONG sourceLength = source->GetActualDataLength();
    const LONG destSize = dest->GetSize();
    BYTE* from = BufferOf(source);
    if (!from) return E_POINTER;
    BYTE* to = BufferOf(dest);
    if (!to) return E_POINTER;

    LONG length = sourceLength < destSize ? sourceLength : destSize;
    if (length < 0) length = 0;
    // memmove: two samples of a graph never share a buffer, but a sample copied
    // onto itself stays defined.
    if (length > 0) std::memmove(to, from, static_cast<size_t>(length));

    REFERENCE_TIME start = 0, stop = 0;
    if (source->GetTime(&start, &stop) == S_OK) dest->SetTime(&start, &stop);
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (source->GetMediaTime(&mediaStart, &mediaStop) == S_OK) dest->SetMediaTime(&mediaStart, &mediaStop);

    BOOL flag = FALSE;
    if (!ReadFlag(source->IsSyncPoint(), &flag)) return E_UNEXPECTED;
    dest->SetSyncPoint(flag);

    {
        OwnedMediaType<FreeMediaType> type(freeType);
        source->GetMediaType(type.Receive());
        dest->SetMediaType(type.Get());
    }

    if (!ReadFlag(source->IsPreroll(), &flag)) return E_UNEXPECTED;
    dest->SetPreroll(flag);
    if (!ReadFlag(source->IsDiscontinuity(), &flag)) return E_UNEXPECTED;
    dest->SetDiscontinuity(flag);

    // The length of what was copied, which is the source's own whenever it fits.
    dest->SetActualDataLength(length);
    return S_OK;
}

// The filter's Transform: the plug-in's frame call on the input buffer, in
// place, then CopySample. process(BYTE* buffer, long bufferSize) receives the
// input's buffer and its GetSize() (a negative size as 0). E_POINTER, with no
// frame call and no copy, when either sample is null or has no buffer;
// otherwise CopySample's result.
template <class Sample, class ProcessFrame, class FreeMediaType>
HRESULT TransformSample(Sample* input, Sample* output, ProcessFrame&& process, FreeMediaType&& freeType)
{
    using namespace frame_path_detail;
    if (!input || !output) return E_POINTER;
    BYTE* frame = BufferOf(input);
    if (!frame || !BufferOf(output)) return E_POINTER;
    const long size = input->GetSize();
    process(frame, size > 0 ? size : 0L);
    return CopySample(input, output, std::forward<FreeMediaType>(freeType));
}

}  // namespace orvane

#endif  // ORVANE_CORE_FRAME_PATH_H
