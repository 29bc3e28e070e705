// CMediaType and the media type helpers, then the types the pins offer and
// accept: enumeration through the real pins and QueryAccept.
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "case_name.h"
#include "fake_unknowns.h"
#include "kit_capture_renderer.h"
#include "kit_test_env.h"
#include "kit_test_source.h"
#include "kit_test_transform.h"
#include "kit_video_types.h"

namespace kit_test {
namespace {

// Checks media types at two levels: the CMediaType class and its helper functions on their own,
// then the types that real pins enumerate and accept. The first part follows ownership of the
// format block and of pUnk through copying, resizing, assignment and freeing, and compares
// GetBitmapSize with a table that includes wrapping sizes. The second part connects a source to a
// transform, because the transform's output pin has nothing to offer before its input is
// connected. The transform records the types it is handed and can be told what its input check
// answers, which the pin tests use to see behind the pins.
class MediaTypes : public KitTest {};

// The format bytes are copied into a block owned by the returned type, so the parameter may go
// away. An empty vector gives a type of format length 0.
CMediaType WithFormat(std::vector<BYTE> bytes)
{
    CMediaType type(&MEDIATYPE_Video);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetFormat(bytes.data(), static_cast<ULONG>(bytes.size()));
    return type;
}

TEST_F(MediaTypes, NewTypeIsEmptyButFixedSize)
{
    CMediaType type;
    EXPECT_FALSE(type.IsValid());
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_EQ(1u, type.lSampleSize);
    EXPECT_FALSE(type.bTemporalCompression);
    EXPECT_EQ(0u, type.cbFormat);
    EXPECT_EQ(nullptr, type.pbFormat);
    EXPECT_EQ(nullptr, type.pUnk);
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, type.subtype) && IsEqualGUID(GUID_NULL, type.formattype));

    type.SetType(&MEDIATYPE_Video);
    EXPECT_TRUE(type.IsValid());
    // Changes the size, the fixed flag and the format block, so that InitMediaType has something
    // to put back.
    type.SetSampleSize(0);
    type.AllocFormatBuffer(10);
    type.InitMediaType();
    EXPECT_FALSE(type.IsValid());
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_EQ(0u, type.cbFormat);
}

TEST_F(MediaTypes, SampleSizeZeroMeansVariableAndKeepsTheOldSize)
{
    // Size 0 switches to variable samples and leaves lSampleSize as it was: starting at 777, it
    // stays 777. Any other size replaces the old one and sets the fixed flag.
    struct Case {
        ULONG start, size;
        BOOL fixed;
        ULONG sampleSize;
    } cases[] = {{1, 230400, TRUE, 230400}, {777, 0, FALSE, 777}, {230400, 1, TRUE, 1}};
    for (const Case& c : cases) {
        CMediaType type;
        type.lSampleSize = c.start;
        type.SetSampleSize(c.size);
        EXPECT_EQ(c.fixed, type.bFixedSizeSamples) << c.size;
        EXPECT_EQ(c.fixed, type.IsFixedSize()) << c.size;
        EXPECT_EQ(c.sampleSize, type.lSampleSize) << c.size;
        // The getter hides the kept size: with variable samples it returns 0 although lSampleSize
        // still holds 777.
        EXPECT_EQ(c.fixed ? c.sampleSize : 0u, type.GetSampleSize());
    }
    // Variable-size samples, as an encoder proposes them: the old size stays.
    CMediaType variable;
    variable.SetSampleSize(230400);
    variable.SetVariableSize();
    EXPECT_FALSE(variable.IsFixedSize());
    EXPECT_EQ(230400u, variable.lSampleSize);
    EXPECT_EQ(0u, variable.GetSampleSize());

    CMediaType type;
    type.SetTemporalCompression(TRUE);
    EXPECT_TRUE(type.IsTemporalCompressed());
}

TEST_F(MediaTypes, ReallocKeepsLeadingBytesAndSetsExactLength)
{
    // Growing, shrinking, the same length, growing from no block and shrinking to none.
    struct Case {
        ULONG from, to;
    } cases[] = {{88, 100}, {100, 88}, {88, 88}, {0, 40}, {40, 0}};
    for (const Case& c : cases) {
        std::vector<BYTE> bytes(c.from);
        // Starts at 1, so no byte is 0 and a merely zeroed block would fail the comparison.
        for (ULONG i = 0; i < c.from; ++i) bytes[i] = static_cast<BYTE>(i + 1);
        CMediaType type = WithFormat(bytes);
        // May dangle once the block is resized, so it is compared just in the case where the
        // length stays the same.
        BYTE* before = type.Format();
        BYTE* after = type.ReallocFormatBuffer(c.to);
        EXPECT_EQ(c.to, type.FormatLength());
        EXPECT_EQ(c.to, type.cbFormat);
        // Length 0 frees the block and returns null, which here is the right result and not an
        // allocation failure.
        if (c.to == 0) {
            EXPECT_EQ(nullptr, after);
            continue;
        }
        ASSERT_NE(nullptr, after);
        if (c.from == c.to) {
            EXPECT_EQ(before, after) << "same length, same block";
        }
        // The shorter length bounds the comparison: 88 bytes both for 88 to 100 and for 100 to 88.
        // What the 12 added bytes hold is not checked.
        const ULONG kept = c.from < c.to ? c.from : c.to;
        EXPECT_EQ(0, std::memcmp(bytes.data(), after, kept)) << c.from << " -> " << c.to;
    }
}

TEST_F(MediaTypes, EqualityLooksAtTypesAndFormatBytes)
{
    const CMediaType base = Rgb24Type(320, 240);
    CMediaType same = base;
    EXPECT_TRUE(same == base);
    EXPECT_NE(base.pbFormat, same.pbFormat) << "a copy owns its own block";
    // Sample sizes and flags do not take part.
    same.SetSampleSize(0);
    same.SetTemporalCompression(TRUE);
    EXPECT_TRUE(same == base);

    CMediaType otherMajor = base, otherSub = base, otherFormatType = base, otherBytes = base,
               otherLength = base;
    otherMajor.SetType(&MEDIATYPE_Audio);
    otherSub.SetSubtype(&MEDIASUBTYPE_RGB32);
    otherFormatType.SetFormatType(&FORMAT_VideoInfo2);
    // A single flipped bit at an unchanged length, which only a comparison of the bytes can find.
    otherBytes.Format()[50] ^= 1;
    // The leading bytes still agree, so the length itself has to be compared.
    otherLength.ReallocFormatBuffer(base.cbFormat + 4);
    for (const CMediaType* differs : {&otherMajor, &otherSub, &otherFormatType, &otherBytes, &otherLength}) {
        EXPECT_TRUE(*differs != base);
    }
}

TEST_F(MediaTypes, PartialTypesMatchOnTheFieldsTheyName)
{
    const CMediaType full = Rgb24Type(320, 240);
    CMediaType anything;
    CMediaType video(&MEDIATYPE_Video);
    CMediaType rgb32;
    rgb32.SetSubtype(&MEDIASUBTYPE_RGB32);
    CMediaType sameFormat = full;
    CMediaType otherFormat = Rgb24Type(321, 240);
    CMediaType audio(&MEDIATYPE_Audio);
    // A field left at GUID_NULL matches anything: the empty type matches, and so does one naming
    // just video. A named field must agree, so a lone RGB32 subtype fails against RGB24. The last
    // column asks whether the type leaves fields open, which is separate from whether it matches.
    struct Case {
        const CMediaType* partial;
        BOOL matches, partiallySpecified;
    } cases[] = {{&anything, TRUE, TRUE},     {&video, TRUE, TRUE},         {&rgb32, FALSE, TRUE},
                 {&sameFormat, TRUE, FALSE},  {&otherFormat, FALSE, FALSE}, {&audio, FALSE, TRUE}};
    for (const Case& c : cases) {
        // The index is the distance from the start of the array, which works because c is a
        // reference to the element and not a copy.
        EXPECT_EQ(c.matches, full.MatchesPartial(c.partial)) << (&c - cases);
        EXPECT_EQ(c.partiallySpecified, c.partial->IsPartiallySpecified()) << (&c - cases);
    }
}

TEST_F(MediaTypes, CopiesCountPunkAndOwnTheirBlocks)
{
    // Counts who holds the type's pUnk.
    orvane_test::CountedUnknown counted;
    CMediaType type = Rgb24Type(320, 240);
    type.pUnk = &counted;
    // Assigning the raw pointer counts nothing, so the reference the type will later release is
    // taken by hand.
    type.pUnk->AddRef();
    ASSERT_EQ(1u, counted.References());
    {
        CMediaType copy(type);
        EXPECT_EQ(2u, counted.References());
        AM_MEDIA_TYPE* created = CreateMediaType(&type);
        ASSERT_NE(nullptr, created);
        EXPECT_EQ(3u, counted.References());
        EXPECT_NE(type.pbFormat, created->pbFormat);
        EXPECT_EQ(0, std::memcmp(type.pbFormat, created->pbFormat, type.cbFormat));
        // Frees what the type holds and the structure itself, which CreateMediaType allocated.
        DeleteMediaType(created);
        EXPECT_EQ(2u, counted.References());

        // Left uninitialized on purpose of the call: CopyMediaType fills the whole structure and
        // does not release old contents.
        AM_MEDIA_TYPE plain;
        ASSERT_HR(S_OK, CopyMediaType(&plain, &type));
        EXPECT_EQ(3u, counted.References());
        // Releases the contents alone, since the structure is on the stack. It also nulls both
        // pointers.
        FreeMediaType(plain);
        EXPECT_EQ(nullptr, plain.pbFormat);
        EXPECT_EQ(nullptr, plain.pUnk);
        EXPECT_EQ(2u, counted.References());

        copy = Rgb24Type(10, 10);  // assignment lets go of what the copy held
        EXPECT_EQ(1u, counted.References());
        copy = type;
        EXPECT_EQ(2u, counted.References());
        // Self-assignment must not let go of the block and pUnk before copying from them. The
        // count stays at 2.
        copy = copy;
        EXPECT_EQ(2u, counted.References());
    }
    EXPECT_EQ(1u, counted.References());
    DeleteMediaType(nullptr);
    // Because freeing nulls the pointers, the type's destructor finds nothing left to release and
    // the count ends at 0, not below.
    FreeMediaType(type);
    EXPECT_EQ(0u, counted.References());
}

// GetBitmapSize: rows of width x bits padded to 32 bits, times |height|, in
// unsigned 32-bit arithmetic as the platform computes it. The last rows, a
// negative width and sizes beyond 32 bits, wrap; the filter's input check
// refuses every such frame (tests/core/media_rules_test.cpp).
struct BitmapSizeCase {
    const char* name;
    LONG width, height;
    WORD bits;
    DWORD size;
};

class BitmapSizeTest : public ::testing::TestWithParam<BitmapSizeCase> {};

TEST_P(BitmapSizeTest, PadsRowsToFourBytesIn32Bits)
{
    const BitmapSizeCase& c = GetParam();
    // Zeroed, so the result can depend on nothing but the three fields set below.
    BITMAPINFOHEADER header = {};
    header.biWidth = c.width;
    header.biHeight = c.height;
    header.biBitCount = c.bits;
    EXPECT_EQ(c.size, GetBitmapSize(&header));
}

// Width 321 at 24 bits is 7704 bits, padded to 7712, which is 964 bytes, and 240 rows make 231360.
// At 1 bit, 3 pixels still fill a 4-byte row. For wrapping, 178956971 pixels of 24 bits are 2^32 +
// 8 bits, so 8 remain and pad to 4 bytes. Width -4 gives 2^32 - 96 bits, or 536870900 bytes a row,
// and ten rows wrap to 1073741704.
const BitmapSizeCase kBitmapSizeCases[] = {
    {"BottomUp320x240", 320, 240, 24, 230400},
    {"Width321RowsPaddedTo964", 321, 240, 24, 231360},
    {"TopDownCountsRowsOnce", 321, -240, 24, 231360},
    {"WidthZero", 0, 240, 24, 0},
    {"HeightZero", 320, 0, 24, 0},
    {"OnePixelOf24Bits", 1, 1, 24, 4},
    {"OnePixelOf32Bits", 1, 1, 32, 4},
    {"EightBitRows", 3, 2, 8, 8},
    {"OneBitRowsCountBits", 3, 2, 1, 8},
    {"SixteenBitTopDown", 3, -2, 16, 16},
    {"FivePixelsOf32Bits", 5, 1, 32, 20},
    {"Beyond31BitsWithoutWrapping", 4, 178956971, 24, 2147483652u},
    // A negative width and sizes beyond 32 bits wrap.
    {"NegativeWidthReadAsUnsigned", -4, 10, 24, 1073741704u},
    {"RowBitsWrapToEight", 178956971, 1, 24, 4},
    {"RowOfExactly2To32Bits", 134217728, 1, 32, 0},
    {"RowPaddingWraps", 0x7FFFFFF8, 1, 2, 0},
    {"WidestRowWrapsBeforePadding", INT32_MAX, 1, 24, 0},
    {"HeightInt32MinIs2To31Rows", 1, INT32_MIN, 24, 0},
    {"Square65536Is3Times2To32", 65536, 65536, 24, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, BitmapSizeTest, ::testing::ValuesIn(kBitmapSizeCases), orvane_test::CaseName());

// Pin-level: the types each pin offers and takes.
class PinTypes : public KitTest {
protected:
    // Members are initialized in the order declared, so each raw pointer must stand before the
    // ComPtr made from it. The raw pointers stay usable for as long as those ComPtrs live.
    CTestTransform* m_transform = CTestTransform::Create();
    ComPtr<IBaseFilter> m_filter = Hold(m_transform);
    CTestSource* m_source = CTestSource::Create({320, 240}, 1);
    ComPtr<IBaseFilter> m_sourceFilter = Hold(m_source);

    void ConnectInput()
    {
        // A null type leaves the choice to the pins. A failing ASSERT returns from this helper
        // alone, and the calling test goes on.
        ASSERT_HR(S_OK, AsPin(m_source->Output())->Connect(AsPin(m_transform->Input()).Get(), nullptr));
    }
    ~PinTypes() override
    {
        // Connected pins hold references to each other, which would keep both filters alive. The
        // destructor body runs before the ComPtr members let go, so the pins still exist here.
        m_source->Output()->Disconnect();
        m_transform->Input()->Disconnect();
    }
};

// Collects owned copies of the types a pin enumerates, up to the first Next that does not return
// S_OK.
std::vector<CMediaType> AllTypes(IPin* pin)
{
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> types_enum;
    // A failed enumeration also comes back empty, so an empty result does not tell the two apart.
    if (FAILED(pin->EnumMediaTypes(types_enum.Put()))) return types;
    AM_MEDIA_TYPE* type = nullptr;
    while (types_enum->Next(1, &type, nullptr) == S_OK) {
        // The vector keeps its own copy. The enumerated type belongs to the caller and is deleted
        // at once.
        types.emplace_back(*type);
        DeleteMediaType(type);
    }
    return types;
}

TEST_F(PinTypes, InputOffersNoTypesAndOutputNoneUntilTheInputConnects)
{
    EXPECT_TRUE(AllTypes(AsPin(m_transform->Input()).Get()).empty());
    EXPECT_TRUE(AllTypes(AsPin(m_transform->Output()).Get()).empty());
    EXPECT_TRUE(m_transform->m_getMediaTypeInputs.empty()) << "the filter is not asked while the input is free";

    ConnectInput();
    std::vector<CMediaType> offered = AllTypes(AsPin(m_transform->Output()).Get());
    ASSERT_EQ(1u, offered.size());
    EXPECT_TRUE(offered[0] == Rgb24Type(320, 240));
    EXPECT_TRUE(AllTypes(AsPin(m_transform->Input()).Get()).empty());
}

TEST_F(PinTypes, EnumeratorHandsAFreshTypePerPositionAndStopsAtTheFirstRefusal)
{
    ConnectInput();
    ComPtr<IEnumMediaTypes> types;
    ASSERT_HR(S_OK, AsPin(m_transform->Output())->EnumMediaTypes(types.Put()));
    AM_MEDIA_TYPE* got[3] = {};
    ULONG fetched = 0;
    // Asks for three where one exists: S_FALSE reports the shortfall, and fetched tells how many
    // entries are filled and must be deleted.
    EXPECT_HR(S_FALSE, types->Next(3, got, &fetched));
    ASSERT_EQ(1u, fetched);
    DeleteMediaType(got[0]);
    // Goes on from position 1 and asks the filter again, which makes the third recorded request.
    EXPECT_HR(S_FALSE, types->Next(1, got, &fetched));
    EXPECT_EQ(0u, fetched);

    // Positions 0 and 1, then position 1 again: never 2, each a new empty type.
    ASSERT_EQ(3u, m_transform->m_getMediaTypeInputs.size());
    for (const CMediaType& handed : m_transform->m_getMediaTypeInputs) {
        EXPECT_TRUE(handed == CMediaType());
        EXPECT_TRUE(handed.bFixedSizeSamples);
        EXPECT_EQ(1u, handed.lSampleSize);
        EXPECT_FALSE(handed.bTemporalCompression);
        EXPECT_EQ(nullptr, handed.pUnk);
    }
}

TEST_F(PinTypes, EnumeratorSkipsClonesAndNoticesChangedTypes)
{
    ConnectInput();
    ComPtr<IEnumMediaTypes> types;
    ASSERT_HR(S_OK, AsPin(m_transform->Output())->EnumMediaTypes(types.Put()));
    EXPECT_HR(S_OK, types->Skip(1));
    EXPECT_HR(S_FALSE, types->Skip(1));
    ASSERT_HR(S_OK, types->Reset());
    ComPtr<IEnumMediaTypes> clone;
    // Cloned after the Reset, so the clone starts at position 0 and still finds the one type.
    ASSERT_HR(S_OK, types->Clone(clone.Put()));
    AM_MEDIA_TYPE* got = nullptr;
    ASSERT_HR(S_OK, clone->Next(1, &got, nullptr));
    DeleteMediaType(got);
    AM_MEDIA_TYPE* two[2] = {};
    // The fetched pointer may be null just when a single type is asked for; with two, the caller
    // could not tell how many came.
    EXPECT_HR(E_POINTER, types->Next(2, two, nullptr));

    // Makes the open enumerator stale. It refuses Next, Skip and Clone until Reset brings it up to
    // the pin's current version.
    m_transform->Output()->IncrementTypeVersion();
    ULONG fetched = 0;
    EXPECT_HR(VFW_E_ENUM_OUT_OF_SYNC, types->Next(1, &got, &fetched));
    EXPECT_HR(VFW_E_ENUM_OUT_OF_SYNC, types->Skip(1));
    EXPECT_HR(VFW_E_ENUM_OUT_OF_SYNC, types->Clone(clone.Put()));
    ASSERT_HR(S_OK, types->Reset());
    ASSERT_HR(S_OK, types->Next(1, &got, nullptr));
    DeleteMediaType(got);
}

TEST_F(PinTypes, QueryAcceptAnswersOnlySOkOrSFalse)
{
    CMediaType videoInfo2 = Rgb24Type(320, 240);
    videoInfo2.SetFormatType(&FORMAT_VideoInfo2);
    const CMediaType rgb24 = Rgb24Type(640, 480), rgb32 = VideoType(MEDIASUBTYPE_RGB32, 32, 320, 240);
    ComPtr<IPin> input = AsPin(m_transform->Input()), output = AsPin(m_transform->Output());

    // The output pin takes nothing while the input is free.
    EXPECT_HR(S_FALSE, output->QueryAccept(&rgb24));
    // In inputAnswer, S_OK lets the filter's own check decide, so RGB32 is still refused. Another
    // value is what the input check is made to return. Whatever the filter's code, the caller of
    // QueryAccept sees S_OK or S_FALSE.
    struct Case {
        IPin* pin;
        const CMediaType* type;
        HRESULT inputAnswer;
        HRESULT result;
    } cases[] = {
        {input.Get(), &rgb24, S_OK, S_OK},
        {input.Get(), &rgb32, S_OK, S_FALSE},
        {input.Get(), &videoInfo2, S_OK, S_FALSE},                     // E_INVALIDARG from the filter
        {input.Get(), &rgb24, VFW_S_NO_MORE_ITEMS, S_FALSE},           // a success code that is not S_OK
        {input.Get(), &rgb24, E_UNEXPECTED, S_FALSE},
        {output.Get(), &rgb24, S_OK, S_OK},                            // other dimensions are fine
        {output.Get(), &rgb32, S_OK, S_FALSE},
    };
    // Done after the check on the free input and before the table, whose output rows need a
    // connected input.
    ConnectInput();
    for (const Case& c : cases) {
        // Set anew for each row, so a forced answer does not carry over to the next.
        m_transform->m_inputTypeAnswer = c.inputAnswer;
        EXPECT_HR(c.result, c.pin->QueryAccept(c.type)) << (&c - cases);
    }
}

}  // namespace
}  // namespace kit_test
