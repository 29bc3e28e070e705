/*
 * libFuzzer target for the media-type rules and the byte copy of the frame
 * path, built by the fuzz tree (clang). scripts/test runs it for a few
 * seconds, scripts/fuzz for as long as asked (scripts/fuzz 10m media_rules_fuzz).
 *
 * The input becomes a media type (identifiers picked from a few, a format
 * block of the input's own length) and two sample sizes. Besides the
 * sanitizers' own findings it checks what the filter relies on: an accepted
 * input has sizes that fit a signed 32-bit buffer, and one buffer of the
 * requested size always holds the frame the geometry describes.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frame_path.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/plain_sample.h"
#include "core/media_rules.h"

namespace {

using orvane_test::FuzzInput;

const GUID* Pick(uint8_t choice, std::initializer_list<const GUID*> guids)
{
    return guids.begin()[choice % guids.size()];
}

void Require(bool condition)
{
    if (!condition) std::abort();
}

struct GrantAll {
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
    {
        *actual = *request;
        return S_OK;
    }
};

void FuzzCopy(FuzzInput& in)
{
    // Buffers of at most 255 bytes, with the lengths and sizes they report left free.
    const uint8_t sourceBytes = in.Take<uint8_t>(), destBytes = in.Take<uint8_t>();
    // Storage of exactly the reported bytes, plus one so an empty buffer still has an address.
    orvane_test::PlainSample source{std::vector<BYTE>(sourceBytes + 1u, 1), sourceBytes, in.Take<LONG>()};
    orvane_test::PlainSample dest{std::vector<BYTE>(destBytes + 1u, 2), in.Take<LONG>(), 0};
    // A real sample's length never exceeds its buffer, nor its size the buffer;
    // below that, lengths and sizes (negative ones too) are the fuzzer's.
    if (source.length > source.size) source.length = source.size;
    if (dest.size > destBytes) dest.size = destBytes;
    Require(orvane::CopySample(&source, &dest, [](AM_MEDIA_TYPE*) { std::abort(); }) == S_OK);
    Require(dest.length >= 0 && dest.length <= (dest.size > 0 ? dest.size : 0));
    Require(dest.memory.back() == 2);  // nothing written past the reported size
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    FuzzCopy(in);

    AM_MEDIA_TYPE type = {};
    const uint8_t choices = in.Take<uint8_t>();
    type.majortype = *Pick(choices, {&MEDIATYPE_Video, &MEDIATYPE_Audio});
    type.subtype = *Pick(choices >> 1, {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_YUY2});
    type.formattype = *Pick(choices >> 3, {&FORMAT_VideoInfo, &FORMAT_VideoInfo2});
    const bool missingBlock = (choices >> 4) & 1;  // cbFormat 88 without a block
    std::vector<BYTE> block = in.Rest();
    type.cbFormat = static_cast<ULONG>(block.size());
    type.pbFormat = block.empty() ? nullptr : block.data();
    if (missingBlock && type.pbFormat == nullptr) type.cbFormat = sizeof(VIDEOINFOHEADER);

    const bool accepted = orvane::CheckInputType(type) == S_OK;
    orvane::IsRgb24(type);
    orvane::CheckTransform(type, type);
    uint32_t width = 0, height = 0;
    const bool usable = orvane::FrameDimensions(type, &width, &height);

    std::vector<BYTE> proposalBlock(orvane::kProposalFormatSize);
    AM_MEDIA_TYPE proposal = {};
    proposal.cbFormat = orvane::kProposalFormatSize;
    proposal.pbFormat = proposalBlock.data();
    const VideoInfoStruct geometry = orvane::FillOutputProposal(type, proposal);

    GrantAll allocator;
    ALLOCATOR_PROPERTIES request = {};
    const HRESULT decided = orvane::DecideBufferSize(&type, &allocator, &request);

    if (accepted) {
        Require(usable && width == geometry.frameWidth && height == geometry.frameHeight);
        Require(decided == S_OK && request.cBuffers == 1 && request.cbBuffer >= 0);
        VIDEOINFOHEADER info;
        std::memcpy(&info, proposalBlock.data(), sizeof info);
        Require(info.bmiHeader.biSizeImage <= 0x7FFFFFFFu);
        Require(proposal.bFixedSizeSamples == FALSE || proposal.lSampleSize <= info.bmiHeader.biSizeImage);
        // One buffer holds every pixel of the geometry the plug-in is made for.
        Require(uint64_t(geometry.frameWidth) * geometry.frameHeight * 3 <= uint64_t(request.cbBuffer));
    }
    return 0;
}
