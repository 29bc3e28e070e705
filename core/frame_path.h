/*
 * The filter's per-frame path: TransformSample hands the frame to the
 * plug-in's frame call and has the input sample, bytes and properties, copied
 * into the output sample; CopySample is that copy.
 *
 * Templates over any sample type with IMediaSample's method names and
 * signatures, so they run against IMediaSample on Windows and against a
 * recording fake natively. They take no lock and allocate nothing. A frame
 * costs one byte copy, from the input buffer to the output buffer (CopySample's,
 * or the frame call's when it writes the output); padded rows that the plug-in
 * processes cost two, packing and unpacking, and frames of a plug-in that
 * takes only 32-bit ones two, the conversions there and back, and no more.
 */
#ifndef ORVANE_CORE_FRAME_PATH_H
#define ORVANE_CORE_FRAME_PATH_H

#include <cstddef>
#include <cstring>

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

// A sample's GetMediaType hands out a copy of its type change, which the
// caller frees; this holds it until then.
template <class FreeMediaType>
class SampleTypeCopy {
public:
    explicit SampleTypeCopy(FreeMediaType& freeType) : m_freeType(freeType) {}
    ~SampleTypeCopy()
    {
        if (m_type) m_freeType(m_type);
    }
    SampleTypeCopy(const SampleTypeCopy&) = delete;
    SampleTypeCopy& operator=(const SampleTypeCopy&) = delete;

    AM_MEDIA_TYPE** Receive() { return &m_type; }
    AM_MEDIA_TYPE* Get() const { return m_type; }

private:
    FreeMediaType& m_freeType;
    AM_MEDIA_TYPE* m_type = nullptr;
};

// GetSize(), with a negative size read as 0.
template <class Sample>
size_t SizeOf(Sample* sample)
{
    const LONG size = sample->GetSize();
    return size > 0 ? static_cast<size_t>(size) : 0;
}

}  // namespace frame_path_detail

// Where the frame call leaves the processed frame.
enum class FrameTarget {
    // In the input buffer, rewritten in place; CopySample then copies it out.
    // For an input the filter may write whose rows the plug-in takes as they
    // are, in a buffer that leaves the plug-in its slack after the frame.
    Input,
    // In the output buffer: the frame call reads the input buffer and writes
    // the output buffer, and CopySample copies only what the call left out.
    // The input buffer is never written. For an input whose allocator is
    // read-only (its buffers may be shared, by a tee for instance), for input
    // buffers without the slack, and for frames the plug-in gets packed or
    // converted anyway.
    Output,
};

// Copies the source sample into the destination: bytes, time stamps (only when
// GetTime answers exactly S_OK), media times (likewise), sync point, media type
// (SetMediaType with whatever GetMediaType gave, null included; the copy is
// then freed with freeType), preroll, discontinuity, and last the length.
// bytesInPlace: the leading bytes of the destination that already hold the
// frame (the frame call wrote them); only the bytes after them are copied.
//
// S_OK; E_UNEXPECTED at once when a flag query answers neither S_OK nor
// S_FALSE (what came before it is set, the rest is not); E_POINTER, touching
// nothing, when either sample is null or has no buffer. The copy never writes
// past the destination's GetSize(): it copies what fits and sets that length,
// and a negative source length copies nothing and sets 0.
template <class Sample, class FreeMediaType>
HRESULT CopySample(Sample* source, Sample* dest, FreeMediaType&& freeType, size_t bytesInPlace = 0)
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
    const size_t copyEnd = static_cast<size_t>(length);
    if (bytesInPlace < copyEnd) std::memmove(to + bytesInPlace, from + bytesInPlace, copyEnd - bytesInPlace);

    REFERENCE_TIME start = 0, stop = 0;
    if (source->GetTime(&start, &stop) == S_OK) dest->SetTime(&start, &stop);
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (source->GetMediaTime(&mediaStart, &mediaStop) == S_OK) dest->SetMediaTime(&mediaStart, &mediaStop);

    BOOL flag = FALSE;
    if (!ReadFlag(source->IsSyncPoint(), &flag)) return E_UNEXPECTED;
    dest->SetSyncPoint(flag);

    {
        SampleTypeCopy<FreeMediaType> type(freeType);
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

// The filter's Transform: the plug-in's frame call, then the copy.
//
// process(const BYTE* source, size_t sourceSize, BYTE* dest, size_t destSize)
// is the frame call. It gets the input buffer as source and, by `target`,
// either the input buffer again as dest (FrameTarget::Input: in place) or the
// output buffer (FrameTarget::Output); sizes are the buffers' GetSize(), a
// negative one as 0. It returns the leading bytes of dest that hold the
// processed frame, 0 when it wrote nothing.
//
// copy(Sample* source, Sample* dest, size_t bytesInPlace) is CopySample with
// the platform's way of freeing a media type, for instance
// [](Sample* s, Sample* d, size_t n) { return CopySample(s, d, DeleteMediaType, n); }.
// It gets bytesInPlace 0 after a call in place, else what process returned.
//
// E_POINTER, with no frame call and no copy, when either sample is null or
// has no buffer; otherwise copy's result.
template <class Sample, class ProcessFrame, class Copy>
HRESULT TransformSample(Sample* input, Sample* output, FrameTarget target, ProcessFrame&& process, Copy&& copy)
{
    using namespace frame_path_detail;
    if (!input || !output) return E_POINTER;
    BYTE* in = BufferOf(input);
    BYTE* out = BufferOf(output);
    if (!in || !out) return E_POINTER;
    const size_t inSize = SizeOf(input);
    if (target == FrameTarget::Input) {
        process(static_cast<const BYTE*>(in), inSize, in, inSize);
        return copy(input, output, size_t{0});
    }
    const size_t written = process(static_cast<const BYTE*>(in), inSize, out, SizeOf(output));
    return copy(input, output, written);
}

}  // namespace orvane

#endif  // ORVANE_CORE_FRAME_PATH_H
