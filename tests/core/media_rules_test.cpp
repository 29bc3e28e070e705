/*
 * The media-type rules: which input types are accepted, what the output
 * proposal holds byte for byte, the geometry stored with it, the frame sizes
 * and the buffer request. Compiled into the native test program (records
 * declared by the core) and into the Windows one (mingw-w64's records).
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/media_rules.h"
#include "hresult_checks.h"
#include "plain_media_type.h"

namespace {

using orvane_test::PlainMediaType;
using orvane_test::TypeFields;

// Sets only the dimensions and leaves the other fields at the TypeFields defaults, which the tests
// count on to describe an accepted 24-bit type. A negative height means a top-down frame.
TypeFields Rgb24(LONG width, LONG height)
{
    TypeFields fields;
    fields.width = width;
    fields.height = height;
    return fields;
}

// A null identifier keeps what the fields already hold, so calls nest: With(WithBitCount(16),
// nullptr, &MEDIASUBTYPE_YUY2, nullptr) changes the bit count and the subtype and nothing else.
// The fields come in by value, so the caller's own stay as they were.
TypeFields With(TypeFields fields, const GUID* majortype, const GUID* subtype, const GUID* formattype)
{
    if (majortype) fields.majortype = majortype;
    if (subtype) fields.subtype = subtype;
    if (formattype) fields.formattype = formattype;
    return fields;
}

// Changes the header's bit count but not the subtype, so WithBitCount(32) describes a type whose
// subtype and header contradict each other.
TypeFields WithBitCount(WORD bitCount)
{
    TypeFields fields;
    fields.bitCount = bitCount;
    return fields;
}

// The stated length and the presence of the block are set apart, so that a type can claim 88 bytes
// and have no block behind them.
TypeFields WithFormatBlock(ULONG cbFormat, bool present)
{
    TypeFields fields;
    fields.cbFormat = cbFormat;
    fields.hasFormatBlock = present;
    return fields;
}

// The three answers are separate columns because the checks look at different things: a width of
// -320 still passes IsRgb24 and CheckTransform, while CheckInputType refuses it.
struct AcceptanceCase {
    const char* name;
    TypeFields input;
    HRESULT checkInput;
    bool isRgb24;
    HRESULT checkTransform;  // against an RGB24 output type
};

// The limit is a signed 32-bit cbBuffer, at most 2147483647. At 4 pixels a row takes 12 bytes:
// 178956965 rows make 2147483580 bytes, 2147483644 with the slack, which fits; one more row makes
// 2147483656, which does not. The wrapping row has 178956971 * 24 = 2^32 + 8 bits, so 32-bit
// arithmetic would see only 8 of them. The 65536 square takes 196608 * 65536 = 3 * 2^32 bytes,
// which would wrap to 0 and look like an empty frame.
TEST(MediaRules, InputTypesAcceptedOrRefused)
{
    const AcceptanceCase cases[] = {
        {"bottom-up 320x240", Rgb24(320, 240), S_OK, true, S_OK},
        {"top-down 320x240", Rgb24(320, -240), S_OK, true, S_OK},
        {"321 wide", Rgb24(321, 240), S_OK, true, S_OK},
        {"width 0", Rgb24(0, 240), S_OK, true, S_OK},
        {"height 0", Rgb24(320, 0), S_OK, true, S_OK},
        {"VideoInfo2 format", With({}, nullptr, nullptr, &FORMAT_VideoInfo2), E_INVALIDARG, false,
         VFW_E_TYPE_NOT_ACCEPTED},
        {"RGB32 subtype, 24 bits", With({}, nullptr, &MEDIASUBTYPE_RGB32, nullptr), E_FAIL, false,
         VFW_E_TYPE_NOT_ACCEPTED},
        {"RGB24 subtype, 32 bits", WithBitCount(32), E_FAIL, false, VFW_E_TYPE_NOT_ACCEPTED},
        {"YUY2", With(WithBitCount(16), nullptr, &MEDIASUBTYPE_YUY2, nullptr), E_FAIL, false,
         VFW_E_TYPE_NOT_ACCEPTED},
        {"audio major type", With({}, &MEDIATYPE_Audio, nullptr, nullptr), E_FAIL, false, VFW_E_TYPE_NOT_ACCEPTED},
        {"no format block", WithFormatBlock(88, false), E_FAIL, false, VFW_E_TYPE_NOT_ACCEPTED},
        {"format block one byte short", WithFormatBlock(87, true), E_FAIL, false, VFW_E_TYPE_NOT_ACCEPTED},
        {"format block longer than needed", WithFormatBlock(88 + 1024, true), S_OK, true, S_OK},
        // IsRgb24 looks at the identifiers and the bit count only; the size limits are the input check's.
        {"negative width", Rgb24(-320, 240), E_FAIL, true, S_OK},
        // Rows of 12 bytes, and the 64 bytes of slack after the frame.
        {"largest frame a cbBuffer holds", Rgb24(4, 178956965), S_OK, true, S_OK},
        {"one row more than a cbBuffer holds", Rgb24(4, 178956966), E_FAIL, true, S_OK},
        {"row wider than 32 bits", Rgb24(INT32_MAX, 1), E_FAIL, true, S_OK},
        // 536,870,916 bytes fit a cbBuffer, but GetBitmapSize's 32-bit row of bits wraps to 4 bytes.
        {"row whose bit count wraps 32 bits", Rgb24(178956971, 1), E_FAIL, true, S_OK},
        {"height INT32_MIN", Rgb24(1, INT32_MIN), E_FAIL, true, S_OK},
        {"65536 square, a multiple of 2^32 bytes", Rgb24(65536, 65536), E_FAIL, true, S_OK},
    };
    for (const AcceptanceCase& c : cases) {
        const std::string context = c.name;
        PlainMediaType input(c.input);
        // The output is the same default RGB24 type in each case, so a refusal by CheckTransform
        // here comes from the input alone.
        PlainMediaType output(TypeFields{});
        EXPECT_HR(c.checkInput, orvane::CheckInputType(input.Type())) << context;
        EXPECT_EQ(c.isRgb24, orvane::IsRgb24(input.Type())) << context;
        EXPECT_HR(c.checkTransform, orvane::CheckTransform(input.Type(), output.Type())) << context;
    }
}

// Acceptance must rest on the identifiers, the bit count and the dimensions. Input types that
// state odd values elsewhere still have to connect.
TEST(MediaRules, InputCheckIgnoresFieldsOutsideTheRules)
{
    PlainMediaType input(Rgb24(320, 240));
    VIDEOINFOHEADER* info = input.VideoInfo();
    info->AvgTimePerFrame = -1;
    info->bmiHeader.biCompression = 0x32595559;
    // The frame really takes 320 * 3 * 240 = 230400 bytes, so a check that believed the stated
    // image size, or the sample size of 0 below, would refuse this type.
    info->bmiHeader.biSizeImage = 7;
    input.Type().bFixedSizeSamples = FALSE;
    input.Type().lSampleSize = 0;
    EXPECT_HR(S_OK, orvane::CheckInputType(input.Type()));
}

// The counterpart of the acceptance table: here the input stays good and the output varies. The
// second case gets everything but the subtype wrong and still passes, so a refusal on the output
// side can come only from the subtype.
TEST(MediaRules, TransformComparesOnlyTheOutputSubtype)
{
    PlainMediaType input(Rgb24(320, 240));
    struct {
        const char* name;
        TypeFields output;
        HRESULT expected;
    } cases[] = {
        {"RGB24, other dimensions", Rgb24(640, -480), S_OK},
        {"RGB24, audio major type, VideoInfo2, no format block",
         With(WithFormatBlock(0, false), &MEDIATYPE_Audio, nullptr, &FORMAT_VideoInfo2), S_OK},
        {"RGB32", With({}, nullptr, &MEDIASUBTYPE_RGB32, nullptr), VFW_E_TYPE_NOT_ACCEPTED},
    };
    for (const auto& c : cases) {
        const std::string context = c.name;
        PlainMediaType output(c.output);
        EXPECT_HR(c.expected, orvane::CheckTransform(input.Type(), output.Type())) << context;
    }
}

// The connection is tested before the position, so an unconnected input with position -1 answers
// E_UNEXPECTED and not E_INVALIDARG. There is one proposal, at position 0. The answer past it,
// VFW_S_NO_MORE_ITEMS, is a success code, so a caller cannot find the end of the list with
// FAILED().
TEST(MediaRules, ProposalPositions)
{
    const struct {
        bool connected;
        int position;
        HRESULT expected;
    } cases[] = {
        {false, 0, E_UNEXPECTED},  {false, -1, E_UNEXPECTED}, {false, 1, E_UNEXPECTED},
        {true, -1, E_INVALIDARG},  {true, INT_MIN, E_INVALIDARG}, {true, 1, VFW_S_NO_MORE_ITEMS},
        {true, INT_MAX, VFW_S_NO_MORE_ITEMS}, {true, 0, S_OK},
    };
    for (const auto& c : cases) {
        const std::string context =
            (testing::Message() << "connected " << c.connected << ", position " << c.position).GetString();
        EXPECT_HR(c.expected, orvane::CheckProposalPosition(c.connected, c.position)) << context;
    }
}

// A proposal as the platform's type enumerator hands it over, with its format
// block already made 88 bytes long (stale bytes in it) by the filter.
class Proposal {
public:
    // The 0xCD filling makes a byte that FillOutputProposal leaves unwritten show up in a
    // comparison, where a zeroed block would hide it. The type points into this object's own
    // block, so use a Proposal where it was made: a copy's type would still point into the first
    // one.
    Proposal() : m_block(orvane::kProposalFormatSize, 0xCD)
    {
        m_type = AM_MEDIA_TYPE{};
        // Start values that differ from the results expected later: for an empty frame the flag
        // has to turn FALSE while the sample size stays at 1.
        m_type.bFixedSizeSamples = TRUE;
        m_type.lSampleSize = 1;
        m_type.pUnk = reinterpret_cast<IUnknown*>(&m_block);  // a marker, never called
        m_type.cbFormat = orvane::kProposalFormatSize;
        m_type.pbFormat = m_block.data();
    }
    AM_MEDIA_TYPE& Type() { return m_type; }
    // Copies the header out of the byte block, so the result is a snapshot: call it after
    // FillOutputProposal, since later writes to the block do not reach it.
    VIDEOINFOHEADER Info() const
    {
        VIDEOINFOHEADER info;
        std::memcpy(&info, m_block.data(), sizeof info);
        return info;
    }
    // The value the constructor put in pUnk, for checking that filling the proposal left that
    // pointer alone.
    IUnknown* Marker() { return reinterpret_cast<IUnknown*>(&m_block); }

private:
    std::vector<BYTE> m_block;
    AM_MEDIA_TYPE m_type;
};

// Grants what a case tells it and remembers what it was asked.
struct FakeAllocator {
    // The test cases initialise these fields by position, so their order matters: {S_OK, 1, 1, -1}
    // is the answer, the buffer count, the factor and the delta.
    HRESULT answer = S_OK;
    LONG grantedBuffers = 1;
    // For a request of 230464 bytes, factor 1 with delta -1 grants 230463, factor 2 with delta 0
    // grants 460928, and factor 0 with delta -1 grants -1 whatever was asked.
    LONG sizeFactor = 1, sizeDelta = 0;  // granted size = requested * factor + delta
    int calls = 0;
    ALLOCATOR_PROPERTIES received = {};

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
    {
        ++calls;
        // Recorded before the failure return, so that a test can see the request even when the
        // call fails. On failure `actual` is left unwritten.
        received = *request;
        if (FAILED(answer)) return answer;
        *actual = *request;
        // Only the count and the size can differ from the request; alignment and prefix are
        // granted as asked.
        actual->cBuffers = grantedBuffers;
        actual->cbBuffer = request->cbBuffer * sizeFactor + sizeDelta;
        return answer;
    }
};

// sampleSize counts pixel bytes alone and imageSize counts the padded rows. They part at 321
// pixels: 963 * 240 = 231120 against 964 * 240 = 231360. The geometry holds the height without its
// sign and gives the direction in its last number, 2 for bottom-up and 1 for top-down.
struct ProposalCase {
    const char* name;
    TypeFields input;
    BOOL fixedSize;
    ULONG sampleSize;
    DWORD imageSize;
    VideoInfoStruct geometry;
};

// Takes each input through the proposal, the frame dimensions and the buffer request in turn,
// since the three have to agree on one frame.
TEST(MediaRules, ProposalGeometryAndBufferFollowTheInput)
{
    const ProposalCase cases[] = {
        {"bottom-up 320x240", Rgb24(320, 240), TRUE, 230400, 230400, {320, 240, 1, 2}},
        {"top-down 320x240", Rgb24(320, -240), TRUE, 230400, 230400, {320, 240, 1, 1}},
        {"321 wide: rows padded to 964 bytes", Rgb24(321, 240), TRUE, 231120, 231360, {321, 240, 1, 2}},
        // A sample size of 0 leaves lSampleSize as the enumerator set it.
        {"width 0", Rgb24(0, 240), FALSE, 1, 0, {0, 240, 1, 2}},
        {"height 0", Rgb24(320, 0), FALSE, 1, 0, {320, 0, 1, 2}},
    };
    for (const ProposalCase& c : cases) {
        const std::string context = c.name;
        PlainMediaType input(c.input);
        Proposal proposal;
        VideoInfoStruct geometry = orvane::FillOutputProposal(input.Type(), proposal.Type());

        const AM_MEDIA_TYPE& type = proposal.Type();
        EXPECT_TRUE(type.majortype == MEDIATYPE_Video) << context;
        EXPECT_TRUE(type.subtype == MEDIASUBTYPE_RGB24) << context;
        EXPECT_TRUE(type.formattype == FORMAT_VideoInfo) << context;
        EXPECT_EQ(c.fixedSize, type.bFixedSizeSamples) << context;
        EXPECT_EQ(c.sampleSize, type.lSampleSize) << context;
        EXPECT_EQ(FALSE, type.bTemporalCompression) << context;
        EXPECT_EQ(proposal.Marker(), type.pUnk) << context;
        EXPECT_EQ(88u, type.cbFormat) << context;
        const VIDEOINFOHEADER info = proposal.Info();
        EXPECT_EQ(c.imageSize, info.bmiHeader.biSizeImage) << context;
        EXPECT_EQ(c.input.width, info.bmiHeader.biWidth) << context;
        // The header keeps the sign of the height, so a top-down input is proposed as -240 while
        // the geometry below says 240.
        EXPECT_EQ(c.input.height, info.bmiHeader.biHeight) << context;
        EXPECT_EQ(c.input.avgTimePerFrame, info.AvgTimePerFrame) << context;

        EXPECT_EQ(c.geometry.frameWidth, geometry.frameWidth) << context;
        EXPECT_EQ(c.geometry.frameHeight, geometry.frameHeight) << context;
        EXPECT_EQ(c.geometry.bitDepth, geometry.bitDepth) << context;
        EXPECT_EQ(c.geometry.orientation, geometry.orientation) << context;

        uint32_t width = 0, height = 0;
        // An ASSERT, because the two comparisons after it mean nothing when the dimensions were
        // not written.
        ASSERT_TRUE(orvane::FrameDimensions(input.Type(), &width, &height)) << context;
        EXPECT_EQ(c.geometry.frameWidth, width) << context;
        EXPECT_EQ(c.geometry.frameHeight, height) << context;

        FakeAllocator allocator;
        ALLOCATOR_PROPERTIES request = {};
        // The request follows the padded image size, not lSampleSize: 231360 + 64 = 231424 bytes
        // for the 321 wide frame. An empty frame still asks for the 64 bytes of slack, so the size
        // is never 0 here.
        EXPECT_HR(S_OK, orvane::DecideBufferSize(&input.Type(), &allocator, &request)) << context;
        EXPECT_EQ(1, request.cBuffers) << context;
        // One frame and the slack plug-ins may touch after it.
        EXPECT_EQ(static_cast<LONG>(c.imageSize + orvane::kFrameSlackBytes), request.cbBuffer) << context;
    }
}

// The input's other fields get values that differ from the expected ones, so that a field copied
// by mistake changes the comparison at the end.
TEST(MediaRules, ProposalWritesEvery88BytesFromTheInputOnly)
{
    PlainMediaType input(Rgb24(320, 240));
    VIDEOINFOHEADER* in = input.VideoInfo();
    // Fields of the input that must not reach the proposal.
    in->rcSource = {1, 2, 3, 4};
    in->rcTarget = {5, 6, 7, 8};
    in->dwBitRate = 9;
    in->dwBitErrorRate = 10;
    in->bmiHeader.biSize = 1064;
    in->bmiHeader.biPlanes = 3;
    in->bmiHeader.biCompression = 11;
    in->bmiHeader.biSizeImage = 12;
    in->bmiHeader.biXPelsPerMeter = 13;
    in->bmiHeader.biYPelsPerMeter = 14;
    in->bmiHeader.biClrUsed = 15;
    in->bmiHeader.biClrImportant = 16;

    Proposal proposal;
    orvane::FillOutputProposal(input.Type(), proposal.Type());

    VIDEOINFOHEADER expected;
    // Cleared as a whole because memcmp looks at each byte: the rectangles, the error rate, the
    // resolution and the colour counts are not set below and must come out as 0.
    std::memset(&expected, 0, sizeof expected);
    expected.dwBitRate = 55296055;  // 230400 bytes * 8 bits * 10^7 / 333333 units of 100 ns
    expected.AvgTimePerFrame = 333333;
    expected.bmiHeader.biSize = 40;
    expected.bmiHeader.biWidth = 320;
    expected.bmiHeader.biHeight = 240;
    expected.bmiHeader.biPlanes = 1;
    expected.bmiHeader.biBitCount = 24;
    expected.bmiHeader.biCompression = BI_RGB;
    // A row of 320 * 3 = 960 bytes is already a multiple of 4, so there is no filler and the size
    // is 960 * 240.
    expected.bmiHeader.biSizeImage = 230400;
    EXPECT_EQ(0, std::memcmp(&expected, proposal.Type().pbFormat, sizeof expected));
}

// With 87 bytes a full header would run one byte over the end. The block must then stay wholly
// untouched, not partly filled, while the geometry is still worked out from the input.
TEST(MediaRules, ProposalNeverWritesPastItsFormatBlock)
{
    PlainMediaType input(Rgb24(320, 240));
    std::vector<BYTE> shortBlock(orvane::kProposalFormatSize - 1, 0xCD);
    AM_MEDIA_TYPE proposal = {};
    proposal.cbFormat = static_cast<ULONG>(shortBlock.size());
    proposal.pbFormat = shortBlock.data();
    VideoInfoStruct geometry = orvane::FillOutputProposal(input.Type(), proposal);
    EXPECT_EQ(std::vector<BYTE>(shortBlock.size(), 0xCD), shortBlock);
    EXPECT_EQ(320u, geometry.frameWidth);

    // Now the length is right but there is no block, so testing cbFormat alone would lead to a
    // write through null.
    proposal.pbFormat = nullptr;
    proposal.cbFormat = orvane::kProposalFormatSize;
    geometry = orvane::FillOutputProposal(input.Type(), proposal);
    EXPECT_EQ(240u, geometry.frameHeight);
    EXPECT_TRUE(proposal.subtype == MEDIASUBTYPE_RGB24);
}

// The rate is size * 8 * 10^7 / time, cut to a whole number: 1 byte every 3 units gives 80000000 /
// 3 = 26666666. A time of 0 or below gives 0 instead of a division. At 80000000 units the factor
// is exactly 1, so the largest size comes back unchanged; one unit less passes 32 bits and is held
// at the maximum.
TEST(MediaRules, BitRateIsBitsPerSecondAndSaturates)
{
    const struct {
        uint32_t imageSize;
        REFERENCE_TIME avgTimePerFrame;
        uint32_t expected;
    } cases[] = {
        {230400, 333333, 55296055},  {230400, 10000000, 1843200}, {1, 3, 26666666},
        {230400, 0, 0},              {230400, -1, 0},             {1, INT64_MAX, 0},
        {0xFFFFFFFFu, 80000000, 0xFFFFFFFFu},  // exactly the largest value
        {0xFFFFFFFFu, 80000000 - 1, 0xFFFFFFFFu},  // just beyond it
        {0xFFFFFFFFu, 1, 0xFFFFFFFFu},             // far beyond it
    };
    for (const auto& c : cases) {
        const std::string context =
            (testing::Message() << c.imageSize << " bytes every " << c.avgTimePerFrame).GetString();
        EXPECT_EQ(c.expected, orvane::ComputeBitRate(c.imageSize, c.avgTimePerFrame)) << context;
    }
}

// A size that does not fit 32 bits is held at the largest value. A wrapped one would be a small
// number, and a buffer made from it could not hold the frame.
TEST(MediaRules, FrameSizesNeverWrap)
{
    const uint32_t kFull = 0xFFFFFFFFu;
    // The buffer size of these headers is GetBitmapSize's (tests/kit/media_types_test.cpp).
    const struct {
        WORD bitCount;
        LONG width, height;
        // For 16 bits and 3 x -2, a row of 6 bytes is padded to 8, so the image is 16 bytes and
        // the sample 12. The last case gives 12 * 178956971 = 2147483652, which fits unsigned 32
        // bits and is reported as it is, though it is beyond a signed cbBuffer; refusing it is
        // left to CheckInputType.
        orvane::FrameSizes expected;  // bytesPerPixel, rowStride, imageSize, sampleSize
    } cases[] = {
        {24, 321, 240, {3, 964, 231360, 231120}},
        {24, 321, -240, {3, 964, 231360, 231120}},
        {32, 5, 1, {4, 20, 20, 20}},
        {16, 3, -2, {2, 8, 16, 12}},
        {1, 3, 2, {0, 0, 0, 0}},  // whole bytes per pixel; GetBitmapSize counts bits (8 here)
        {24, -4, 10, {3, 0, 0, 0}},
        {24, 1, INT32_MIN, {3, 4, kFull, kFull}},
        {24, INT32_MAX, 1, {3, kFull, kFull, kFull}},
        {24, 65536, 65536, {3, 196608, kFull, kFull}},
        {24, 4, 178956971, {3, 12, 2147483652u, 2147483652u}},
    };
    for (const auto& c : cases) {
        const std::string context =
            (testing::Message() << c.bitCount << " bits, " << c.width << " x " << c.height).GetString();
        BITMAPINFOHEADER header = {};
        header.biBitCount = c.bitCount;
        header.biWidth = c.width;
        header.biHeight = c.height;
        const orvane::FrameSizes sizes = orvane::ComputeFrameSizes(header);
        EXPECT_EQ(c.expected.bytesPerPixel, sizes.bytesPerPixel) << context;
        EXPECT_EQ(c.expected.rowStride, sizes.rowStride) << context;
        EXPECT_EQ(c.expected.imageSize, sizes.imageSize) << context;
        EXPECT_EQ(c.expected.sampleSize, sizes.sampleSize) << context;
    }
}

// This asks only whether the header can be read, not whether the frame is of a usable size. A
// height of INT32_MIN gives 2147483648, which an unsigned value holds but a negated LONG could
// not, although CheckInputType refuses such a height.
TEST(MediaRules, FrameDimensionsNeedAUsableHeader)
{
    const struct {
        const char* name;
        TypeFields input;
        bool usable;
        uint32_t width, height;
    } cases[] = {
        {"top-down", Rgb24(320, -240), true, 320, 240},
        {"height INT32_MIN", Rgb24(2, INT32_MIN), true, 2, 0x80000000u},
        {"negative width", Rgb24(-320, 240), false, 0, 0},
        {"no format block", WithFormatBlock(88, false), false, 0, 0},
        {"short format block", WithFormatBlock(40, true), false, 0, 0},
        {"VideoInfo2 format", With({}, nullptr, nullptr, &FORMAT_VideoInfo2), false, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string context = c.name;
        PlainMediaType input(c.input);
        // The start value of 7 shows that a refused call leaves both results as the caller had
        // them.
        uint32_t width = 7, height = 7;
        EXPECT_EQ(c.usable, orvane::FrameDimensions(input.Type(), &width, &height)) << context;
        EXPECT_EQ(c.usable ? c.width : 7u, width) << context;
        EXPECT_EQ(c.usable ? c.height : 7u, height) << context;
    }
}

// A grant is enough when it has at least one buffer and at least the requested size. More is fine,
// and a failure code from SetProperties is passed on unchanged.
TEST(MediaRules, BufferRequestAgainstWhatTheAllocatorGrants)
{
    const struct {
        const char* name;
        FakeAllocator allocator;
        HRESULT expected;
    } cases[] = {
        {"exactly what was asked", {}, S_OK},
        {"a success code other than S_OK", {S_FALSE}, S_OK},
        {"no buffer", {S_OK, 0}, E_FAIL},
        {"a negative buffer count", {S_OK, -1}, E_FAIL},
        // A whole frame, but not the slack: the base classes then try their own allocator.
        {"one byte less", {S_OK, 1, 1, -1}, E_FAIL},
        {"a negative size", {S_OK, 1, 0, -1}, E_FAIL},
        {"4 buffers of twice the size", {S_OK, 4, 2, 0}, S_OK},
        {"SetProperties fails", {E_OUTOFMEMORY}, E_OUTOFMEMORY},
    };
    PlainMediaType input(Rgb24(320, 240));
    for (const auto& c : cases) {
        const std::string context = c.name;
        // Copied because the cases are const and SetProperties records into the allocator.
        FakeAllocator allocator = c.allocator;
        // The count 7 and the size 9 have to be replaced by 1 and 230464, while the alignment 16
        // and the prefix 8 pass through as they came.
        ALLOCATOR_PROPERTIES request = {7, 9, 16, 8};
        EXPECT_HR(c.expected, orvane::DecideBufferSize(&input.Type(), &allocator, &request)) << context;
        // The request is written before the allocator sees it, whatever the outcome.
        const ALLOCATOR_PROPERTIES asked = {1, 230400 + 64, 16, 8};
        // Comparing both also shows that the grant is not written back: after 4 buffers of twice
        // the size the request still says 1 buffer of 230464 bytes.
        for (const ALLOCATOR_PROPERTIES& record : {request, allocator.received}) {
            EXPECT_EQ(asked.cBuffers, record.cBuffers) << context;
            EXPECT_EQ(asked.cbBuffer, record.cbBuffer) << context;
            EXPECT_EQ(asked.cbAlign, record.cbAlign) << context;
            EXPECT_EQ(asked.cbPrefix, record.cbPrefix) << context;
        }
        // A grant that falls short is an error at once; the allocator is not asked again.
        EXPECT_EQ(1, allocator.calls) << context;
    }
}

// Without a frame size there is nothing to ask for, so the call must stop before it changes the
// request or reaches the allocator. A connected input whose type has no format block counts the
// same as none.
TEST(MediaRules, BufferRequestNeedsAConnectedUsableInput)
{
    const struct {
        const char* name;
        bool connected;
        TypeFields input;
    } cases[] = {
        {"input unconnected", false, Rgb24(320, 240)},
        {"input without format block", true, WithFormatBlock(88, false)},
    };
    for (const auto& c : cases) {
        const std::string context = c.name;
        PlainMediaType input(c.input);
        FakeAllocator allocator;
        ALLOCATOR_PROPERTIES request = {7, 9, 16, 8};
        // A null type stands for the unconnected input.
        EXPECT_HR(E_UNEXPECTED, orvane::DecideBufferSize(c.connected ? &input.Type() : nullptr, &allocator, &request)) << context;
        EXPECT_EQ(0, allocator.calls) << context;
        EXPECT_EQ(7, request.cBuffers) << context;
        EXPECT_EQ(9, request.cbBuffer) << context;
    }
}

}  // namespace
