/*
 * The filter's media-type rules: acceptance, the proposal, the geometry and
 * the buffer size, over plain records (see media_rules.h).
 */
#include "media_rules.h"

#include <cstring>

#include "kit/bitmap_size.h"

namespace orvane {

namespace {

// Both the largest unclamped 32-bit size and the value a clamped one takes, so a result of
// 0xFFFFFFFF may stand for something larger.
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;
constexpr uint64_t kMaxBufferSize = 0x7FFFFFFFu;  // what a signed 32-bit cbBuffer holds
constexpr int64_t kUnitsPerSecond = 10000000;      // REFERENCE_TIME counts 100 ns

// a * b, or 0xFFFFFFFF when the product does not fit 32 bits. Both factors
// are below 2^48 here, so the test itself cannot overflow.
uint32_t SaturatingProduct(uint64_t a, uint64_t b)
{
    // Dividing the limit avoids multiplying before the test; a zero `a` skips the division and
    // yields 0. For a = 5760 and b = 1080 the quotient is 745654, so the product 6220800 is
    // returned as it is.
    if (a != 0 && b > kMaxSize / a) return static_cast<uint32_t>(kMaxSize);
    return static_cast<uint32_t>(a * b);
}

// |biHeight| without overflow: INT32_MIN gives 2^31.
uint64_t AbsoluteHeight(LONG height)
{
    // Widening to 64 bits before the unsigned subtraction is what keeps INT32_MIN exact; -1080
    // becomes 2^64 - 1080, and 0 minus that wraps round to 1080.
    return height < 0 ? uint64_t(0) - static_cast<uint64_t>(static_cast<int64_t>(height))
                      : static_cast<uint64_t>(height);
}

uint64_t NonNegativeWidth(LONG width) { return width > 0 ? static_cast<uint64_t>(width) : 0; }

}  // namespace

bool ReadVideoInfo(const AM_MEDIA_TYPE& type, VIDEOINFOHEADER* info)
{
    // On false, `info` is left untouched, so a caller that goes on regardless must zero it first.
    // Bytes beyond the header in a longer block are ignored.
    if (type.formattype != FORMAT_VideoInfo || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    // A copy, because a format block promises no alignment.
    std::memcpy(info, type.pbFormat, sizeof(VIDEOINFOHEADER));
    return true;
}

bool IsRgb24(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Video || type.subtype != MEDIASUBTYPE_RGB24) return false;
    VIDEOINFOHEADER info;
    // The order matters: `info` is uninitialised until the read succeeds.
    return ReadVideoInfo(type, &info) && info.bmiHeader.biBitCount == 24;
}

HRESULT CheckInputType(const AM_MEDIA_TYPE& type)
{
    // Tested ahead of IsRgb24, which would also refuse this type, so that a wrong format gets its
    // own error code.
    if (type.formattype != FORMAT_VideoInfo) return E_INVALIDARG;
    if (!IsRgb24(type)) return E_FAIL;
    VIDEOINFOHEADER info;
    // The result needs no check, since IsRgb24 has just read the same block.
    ReadVideoInfo(type, &info);
    // No width below 0, and no frame whose buffer the allocator could not be
    // asked for: the image and the slack after it fit a signed 32-bit
    // cbBuffer, and the buffer size GetBitmapSize computes in 32 bits is that
    // image (it is, unless it wrapped).
    if (info.bmiHeader.biWidth < 0) return E_FAIL;
    const FrameSizes sizes = ComputeFrameSizes(info.bmiHeader);
    if (sizes.imageSize + kFrameSlackBytes > kMaxBufferSize || GetBitmapSize(&info.bmiHeader) != sizes.imageSize)
        return E_FAIL;
    return S_OK;
}

HRESULT CheckTransform(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output)
{
    if (!IsRgb24(input)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (output.subtype != input.subtype) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CheckProposalPosition(bool inputConnected, int position)
{
    if (!inputConnected) return E_UNEXPECTED;
    if (position < 0) return E_INVALIDARG;
    // This is a success code, so a caller has to compare with S_OK; SUCCEEDED would also let it
    // through.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return S_OK;
}

VideoInfoStruct FillOutputProposal(const AM_MEDIA_TYPE& input, AM_MEDIA_TYPE& proposal)
{
    VIDEOINFOHEADER in = {};
    ReadVideoInfo(input, &in);
    const BITMAPINFOHEADER& header = in.bmiHeader;
    const FrameSizes sizes = ComputeFrameSizes(header);

    proposal.majortype = MEDIATYPE_Video;
    proposal.subtype = MEDIASUBTYPE_RGB24;
    proposal.formattype = FORMAT_VideoInfo;
    // The sample size counts unpadded rows: a 5 x 2 frame at 24 bits gives 30 here, while
    // biSizeImage below gets 32.
    if (sizes.sampleSize != 0) {
        proposal.bFixedSizeSamples = TRUE;
        proposal.lSampleSize = sizes.sampleSize;
    } else {
        proposal.bFixedSizeSamples = FALSE;
    }
    proposal.bTemporalCompression = FALSE;

    // Zeroed because the whole struct is copied out: the source and target rectangles, the error
    // rate and the palette counts go out as 0, not as the input has them.
    VIDEOINFOHEADER out = {};
    out.dwBitRate = ComputeBitRate(sizes.imageSize, in.AvgTimePerFrame);
    out.AvgTimePerFrame = in.AvgTimePerFrame;
    out.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    out.bmiHeader.biWidth = header.biWidth;
    // The sign is kept, so the proposal describes the same row order as the input.
    out.bmiHeader.biHeight = header.biHeight;
    out.bmiHeader.biPlanes = 1;
    out.bmiHeader.biBitCount = static_cast<WORD>(8 * sizes.bytesPerPixel);
    out.bmiHeader.biCompression = BI_RGB;
    out.bmiHeader.biSizeImage = sizes.imageSize;
    if (proposal.pbFormat && proposal.cbFormat >= sizeof out)
        std::memcpy(proposal.pbFormat, &out, sizeof out);

    return InputGeometry(input);
}

VideoInfoStruct InputGeometry(const AM_MEDIA_TYPE& input)
{
    VIDEOINFOHEADER in = {};
    ReadVideoInfo(input, &in);
    const BITMAPINFOHEADER& header = in.bmiHeader;
    VideoInfoStruct geometry;
    // Neither cast loses bits: the width is at most 2^31 - 1 and the height at most 2^31.
    geometry.frameWidth = static_cast<FFUInt32>(NonNegativeWidth(header.biWidth));
    geometry.frameHeight = static_cast<FFUInt32>(AbsoluteHeight(header.biHeight));
    geometry.bitDepth = FF_DEPTH_24;
    geometry.orientation = header.biHeight >= 0 ? FF_ORIENTATION_BL : FF_ORIENTATION_TL;
    return geometry;
}

FrameSizes ComputeFrameSizes(const BITMAPINFOHEADER& header)
{
    const uint64_t width = NonNegativeWidth(header.biWidth);
    const uint64_t height = AbsoluteHeight(header.biHeight);
    FrameSizes sizes;
    sizes.bytesPerPixel = header.biBitCount / 8u;
    const uint64_t rowBytes = width * sizes.bytesPerPixel;  // below 2^44
    // Rounds up to a multiple of 4: 15 bytes give 18, masked to 16, and 16 stays 16. The mask is
    // 64 bits wide because a 32-bit one would clear the upper half of a long row.
    const uint64_t stride = (rowBytes + 3) & ~uint64_t(3);
    sizes.rowStride = stride > kMaxSize ? static_cast<uint32_t>(kMaxSize) : static_cast<uint32_t>(stride);
    // Uses the 64-bit stride, not the clamped rowStride, so clamping happens once, on the final
    // product.
    sizes.imageSize = SaturatingProduct(stride, height);
    sizes.sampleSize = SaturatingProduct(rowBytes, height);
    return sizes;
}

uint32_t ComputeBitRate(uint32_t imageSize, REFERENCE_TIME avgTimePerFrame)
{
    // Keeps zero out of the division below, and a negative time from turning into a huge unsigned
    // divisor.
    if (avgTimePerFrame <= 0) return 0;
    // Below 2^32 * 8 * 10^7 < 2^59: no overflow.
    const uint64_t bitsPerUnitTime = static_cast<uint64_t>(imageSize) * 8 * kUnitsPerSecond;
    // Rounds down. A 640 x 480 frame of 921600 bytes every 400000 units gives 184320000 bits per
    // second.
    const uint64_t rate = bitsPerUnitTime / static_cast<uint64_t>(avgTimePerFrame);
    return rate > kMaxSize ? static_cast<uint32_t>(kMaxSize) : static_cast<uint32_t>(rate);
}

bool FrameDimensions(const AM_MEDIA_TYPE& input, uint32_t* width, uint32_t* height)
{
    VIDEOINFOHEADER info;
    // Every check precedes the first write, so both outputs keep their values on false.
    if (!width || !height || !ReadVideoInfo(input, &info) || info.bmiHeader.biWidth < 0) return false;
    *width = static_cast<uint32_t>(info.bmiHeader.biWidth);
    *height = static_cast<uint32_t>(AbsoluteHeight(info.bmiHeader.biHeight));
    return true;
}

HRESULT OutputBufferSize(const AM_MEDIA_TYPE& input, LONG* bufferSize)
{
    VIDEOINFOHEADER info;
    if (!ReadVideoInfo(input, &info)) return E_UNEXPECTED;
    // Widened before the addition, so the slack cannot wrap a size near 2^32 back to a small one
    // that would pass the test below.
    const uint64_t size = uint64_t{GetBitmapSize(&info.bmiHeader)} + kFrameSlackBytes;
    if (size > kMaxBufferSize) return E_FAIL;
    *bufferSize = static_cast<LONG>(size);
    return S_OK;
}

}  // namespace orvane
