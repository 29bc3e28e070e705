/*
 * The filter's media-type rules over plain records: which input types it
 * accepts, which output types it takes, the one output type it proposes and
 * the frame geometry stored with it, and the output buffers it asks for.
 *
 * The filter's CheckInputType, CheckTransform, GetMediaType and
 * DecideBufferSize overrides are thin adapters over these functions; nothing
 * here knows the platform's classes, so the rules build and run natively.
 *
 * The buffer size is the base classes' GetBitmapSize (kit/bitmap_size.h,
 * which includes nothing), 32-bit arithmetic that wraps as the platform's
 * does. The other sizes are computed without wrapping: intermediate products
 * are 64-bit and a size beyond 32 bits saturates at 0xFFFFFFFF.
 * CheckInputType refuses every type whose sizes would not fit a signed 32-bit
 * buffer size, or whose buffer size wrapped, so the filter never meets
 * either.
 */
#ifndef ORVANE_CORE_MEDIA_RULES_H
#define ORVANE_CORE_MEDIA_RULES_H

#include <cstdint>

#include "core/frame_rows.h"
#include "core/freeframe.h"
#include "core/media_records.h"

namespace orvane {

// Length of the one format block the proposal carries: a VIDEOINFOHEADER.
constexpr ULONG kProposalFormatSize = sizeof(VIDEOINFOHEADER);

// Copies the VIDEOINFOHEADER at the start of the type's format block. False,
// reading nothing, unless formattype is FORMAT_VideoInfo and the block holds
// a whole VIDEOINFOHEADER (pbFormat set, cbFormat >= 88).
bool ReadVideoInfo(const AM_MEDIA_TYPE& type, VIDEOINFOHEADER* info);

// Video, subtype RGB24, and a VIDEOINFOHEADER block with biBitCount 24. The
// format block is read only when both identifiers match.
bool IsRgb24(const AM_MEDIA_TYPE& type);

// E_INVALIDARG unless formattype is FORMAT_VideoInfo; E_FAIL unless IsRgb24,
// and for a negative biWidth or a frame whose image (with the slack after it)
// does not fit a signed 32-bit buffer size or whose GetBitmapSize wrapped;
// otherwise S_OK.
HRESULT CheckInputType(const AM_MEDIA_TYPE& type);

// VFW_E_TYPE_NOT_ACCEPTED unless IsRgb24(input) and the output's subtype is the
// input's; otherwise S_OK. Nothing else of the output type is looked at.
HRESULT CheckTransform(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output);

// GetMediaType's first three steps: E_UNEXPECTED, E_INVALIDARG,
// VFW_S_NO_MORE_ITEMS, or S_OK to go on and fill the proposal.
HRESULT CheckProposalPosition(bool inputConnected, int position);

// Fills `proposal` from the connected input type. The caller has made the
// format block kProposalFormatSize bytes long (pbFormat set, cbFormat 88);
// all 88 bytes are written, and nothing when the block is missing or short.
// An input without a usable VIDEOINFOHEADER is read as an all-zero one, and a
// negative biWidth (which CheckInputType refuses) counts as 0 in the sizes and
// the geometry.
// bFixedSizeSamples and lSampleSize follow CMediaType::SetSampleSize (a sample
// size of 0 clears bFixedSizeSamples and leaves lSampleSize); pUnk and
// cbFormat are left as they are. Returns the geometry to store, InputGeometry.
VideoInfoStruct FillOutputProposal(const AM_MEDIA_TYPE& input, AM_MEDIA_TYPE& proposal);

// The geometry a plug-in instance for frames of the input type is made with:
// biWidth (a negative one as 0), |biHeight|, 24-bit, and bottom-up for a
// biHeight of 0 or more, else top-down. An input without a usable
// VIDEOINFOHEADER is read as an all-zero one.
VideoInfoStruct InputGeometry(const AM_MEDIA_TYPE& input);

// The sizes of one frame described by a bitmap header. A negative biWidth
// counts as 0; the height is |biHeight|.
//
// Whole bytes per pixel; the buffer size is GetBitmapSize's, which counts bits.
struct FrameSizes {
    uint32_t bytesPerPixel;  // biBitCount / 8
    uint32_t rowStride;      // bytes per row, padded to a multiple of 4
    uint32_t imageSize;      // rowStride * |biHeight|
    uint32_t sampleSize;     // |biHeight| * biWidth * bytesPerPixel, rows unpadded
};
FrameSizes ComputeFrameSizes(const BITMAPINFOHEADER& header);

// Bits per second of frames of `imageSize` bytes every `avgTimePerFrame`
// 100-ns units; 0 for a time of 0 or less, saturating at 0xFFFFFFFF.
uint32_t ComputeBitRate(uint32_t imageSize, REFERENCE_TIME avgTimePerFrame);

// Width and |height| of the connected input, for the frame call; false when
// the type has no usable VIDEOINFOHEADER or its width is negative.
bool FrameDimensions(const AM_MEDIA_TYPE& input, uint32_t* width, uint32_t* height);

// The output buffer size for an input type: GetBitmapSize of its header and
// kFrameSlackBytes after it, so a plug-in may work in the buffer itself
// (core/frame_rows.h). S_OK with the size; E_UNEXPECTED when the type has no
// usable VIDEOINFOHEADER; E_FAIL when the size does not fit the signed 32-bit
// cbBuffer.
HRESULT OutputBufferSize(const AM_MEDIA_TYPE& input, LONG* bufferSize);

// Asks `allocator` for one buffer of one frame of the connected input type,
// with the slack after it (OutputBufferSize); samples still carry one frame.
// `Allocator` is anything with IMemAllocator's
// SetProperties(ALLOCATOR_PROPERTIES*, ALLOCATOR_PROPERTIES*).
// E_UNEXPECTED, request untouched, while the input is unconnected (`input`
// null). Otherwise cBuffers and cbBuffer of the request are written (cbAlign
// and cbPrefix stay as the caller set them) before SetProperties, whose
// failure comes back unchanged; E_FAIL when fewer buffers or smaller ones are
// granted.
template <class Allocator>
HRESULT DecideBufferSize(const AM_MEDIA_TYPE* input, Allocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!input) return E_UNEXPECTED;
    if (!allocator || !request) return E_POINTER;
    LONG bufferSize = 0;
    HRESULT hr = OutputBufferSize(*input, &bufferSize);
    if (FAILED(hr)) return hr;

    const LONG bufferCount = 1;
    request->cBuffers = bufferCount;
    request->cbBuffer = bufferSize;
    // Zeroed, so an allocator that reports nothing counts as granting nothing.
    ALLOCATOR_PROPERTIES granted = {};
    hr = allocator->SetProperties(request, &granted);
    if (FAILED(hr)) return hr;
    // Against what we asked for, not the request record, which the allocator could have touched.
    if (granted.cBuffers < bufferCount || granted.cbBuffer < bufferSize) return E_FAIL;
    return S_OK;
}

}  // namespace orvane

#endif  // ORVANE_CORE_MEDIA_RULES_H
