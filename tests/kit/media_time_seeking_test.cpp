// CMediaTimeSeeking, the media-time, normal-rate part of a source pin's
// IMediaSeeking: what it answers for media time and for other formats, for
// null pointers, for rates and for capabilities checked against the pin's.
#include "case_name.h"
#include "kit_test_env.h"

namespace kit_test {
namespace {

// Puts questions to CMediaTimeSeeking through IMediaSeeking and compares each result code, and the
// value written if there is one, with a table. A minimal pin supplies the capabilities, and the
// base class answers the questions in the table. Small helpers preset an out value, make the call
// and fold both outcomes into one Answer, so a single parameterized test covers calls with quite
// different signatures. A new case is a new row, plus a helper if its out value has a new type.
constexpr DWORD kPinCapabilities = AM_SEEKING_CanGetDuration | AM_SEEKING_CanGetCurrentPos;
// What an out value holds before the call: a call that must not write keeps it.
constexpr LONGLONG kUntouched = 0x5EED;

// A pin's own part, as small as it can be: its capabilities, nothing else.
class CCapabilitiesOnly : public CMediaTimeSeeking {
public:
    // Nothing in the table queries for another interface, so refusing is enough.
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts suit an object on the test's stack: Release must never delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // The pin's answer that the capability cases are measured against.
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override
    {
        *pCapabilities = kPinCapabilities;
        return S_OK;
    }
    // This and the other position methods are there because the interface demands them. No row of
    // the table calls them.
    STDMETHODIMP GetDuration(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
};

// One shape for all calls, which lets the test compare two fields whatever was asked.
struct Answer {
    HRESULT hr;
    LONGLONG value;  // what the call wrote, kUntouched when nothing
};

// A GUID written as a value: 1 media time, 0 any other, kUntouched none.
LONGLONG FormatValue(const GUID& format)
{
    // Must come before the media time check. The callers preset GUID_NULL, so finding it means
    // that nothing was written, and without this line that would read as 0, some other format.
    if (IsEqualGUID(format, GUID_NULL)) return kUntouched;
    return IsEqualGUID(format, TIME_FORMAT_MEDIA_TIME) ? 1 : 0;
}

Answer Check(IMediaSeeking* s, DWORD asked)
{
    DWORD caps = asked;
    // A braced list is evaluated from left to right, so caps is read after the call has changed
    // it. The helpers below rely on the same order, which function arguments in parentheses would
    // not give.
    return {s->CheckCapabilities(&caps), caps};
}
Answer QueryPreferred(IMediaSeeking* s)
{
    GUID format = GUID_NULL;
    return {s->QueryPreferredFormat(&format), FormatValue(format)};
}
Answer TimeFormat(IMediaSeeking* s)
{
    GUID format = GUID_NULL;
    return {s->GetTimeFormat(&format), FormatValue(format)};
}
Answer Convert(IMediaSeeking* s, const GUID* target, const GUID* source)
{
    // Stays in the answer when the conversion is refused, which shows that a failing call leaves
    // the out value alone.
    LONGLONG value = kUntouched;
    // A negative time that no preset uses: it must come back with sign and value unchanged.
    return {s->ConvertTimeFormat(&value, target, -12345, source), value};
}
Answer Rate(IMediaSeeking* s)
{
    // An impossible rate as preset: if GetRate wrote nothing, the answer would hold -1000.
    double rate = -1;
    // Scaled to thousandths to fit the integer field, so 1.0 becomes 1000 and a fraction such as
    // 0.5 would still show as 500.
    return {s->GetRate(&rate), static_cast<LONGLONG>(rate * 1000)};
}
Answer Preroll(IMediaSeeking* s)
{
    LONGLONG preroll = kUntouched;
    return {s->GetPreroll(&preroll), preroll};
}
// For calls that have no out value or are given a null one. The expected rows hold kUntouched as
// well, so the value comparison passes.
Answer Only(HRESULT hr) { return {hr, kUntouched}; }

struct SeekingCase {
    const char* name;
    // A plain function pointer: named helpers such as Rate fit as they are, and lambdas convert as
    // long as they capture nothing.
    Answer (*ask)(IMediaSeeking*);
    Answer expected;
};

// The capability rows show three outcomes. The pin has duration and current position. Asking for
// duration and absolute seeking keeps duration alone and gives S_FALSE. Asking for absolute
// seeking alone keeps 0 and gives E_FAIL. Asking for nothing also keeps 0 but gives S_OK, because
// nothing asked for is lacking. For formats, a question about an unsupported one gets S_FALSE, a
// success code, while trying to set or convert it gets E_INVALIDARG.
const SeekingCase kCases[] = {
    // Capabilities: what the pin reports is kept of what is asked.
    {"CheckAllOfThePins", [](IMediaSeeking* s) { return Check(s, kPinCapabilities); }, {S_OK, kPinCapabilities}},
    {"CheckNothing", [](IMediaSeeking* s) { return Check(s, 0); }, {S_OK, 0}},
    {"CheckSomeOfThePins",
     [](IMediaSeeking* s) { return Check(s, AM_SEEKING_CanGetDuration | AM_SEEKING_CanSeekAbsolute); },
     {S_FALSE, AM_SEEKING_CanGetDuration}},
    {"CheckNoneOfThePins", [](IMediaSeeking* s) { return Check(s, AM_SEEKING_CanSeekAbsolute); }, {E_FAIL, 0}},
    {"CheckNull", [](IMediaSeeking* s) { return Only(s->CheckCapabilities(nullptr)); }, {E_POINTER, kUntouched}},

    // Formats: media time alone.
    {"SupportsMediaTime", [](IMediaSeeking* s) { return Only(s->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME)); },
     {S_OK, kUntouched}},
    {"SupportsNoFrames", [](IMediaSeeking* s) { return Only(s->IsFormatSupported(&TIME_FORMAT_FRAME)); },
     {S_FALSE, kUntouched}},
    {"SupportsNoFormatNone", [](IMediaSeeking* s) { return Only(s->IsFormatSupported(&TIME_FORMAT_NONE)); },
     {S_FALSE, kUntouched}},
    {"SupportsNull", [](IMediaSeeking* s) { return Only(s->IsFormatSupported(nullptr)); }, {E_POINTER, kUntouched}},
    {"PrefersMediaTime", QueryPreferred, {S_OK, 1}},
    {"PreferredNull", [](IMediaSeeking* s) { return Only(s->QueryPreferredFormat(nullptr)); },
     {E_POINTER, kUntouched}},
    {"UsesMediaTime", TimeFormat, {S_OK, 1}},
    {"UsesNull", [](IMediaSeeking* s) { return Only(s->GetTimeFormat(nullptr)); }, {E_POINTER, kUntouched}},
    {"IsUsingMediaTime", [](IMediaSeeking* s) { return Only(s->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME)); },
     {S_OK, kUntouched}},
    {"IsNotUsingFrames", [](IMediaSeeking* s) { return Only(s->IsUsingTimeFormat(&TIME_FORMAT_FRAME)); },
     {S_FALSE, kUntouched}},
    {"IsUsingNull", [](IMediaSeeking* s) { return Only(s->IsUsingTimeFormat(nullptr)); }, {E_POINTER, kUntouched}},
    {"SetsMediaTime", [](IMediaSeeking* s) { return Only(s->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME)); },
     {S_OK, kUntouched}},
    {"SetsNoFrames", [](IMediaSeeking* s) { return Only(s->SetTimeFormat(&TIME_FORMAT_FRAME)); },
     {E_INVALIDARG, kUntouched}},
    {"SetsNoFormatNone", [](IMediaSeeking* s) { return Only(s->SetTimeFormat(&TIME_FORMAT_NONE)); },
     {E_INVALIDARG, kUntouched}},
    {"SetsNull", [](IMediaSeeking* s) { return Only(s->SetTimeFormat(nullptr)); }, {E_POINTER, kUntouched}},

    // Converting: media time to itself, null naming the format in use.
    {"ConvertsMediaTime",
     [](IMediaSeeking* s) { return Convert(s, &TIME_FORMAT_MEDIA_TIME, &TIME_FORMAT_MEDIA_TIME); },
     {S_OK, -12345}},
    {"ConvertsNullFormats", [](IMediaSeeking* s) { return Convert(s, nullptr, nullptr); }, {S_OK, -12345}},
    {"ConvertsToNull", [](IMediaSeeking* s) { return Convert(s, nullptr, &TIME_FORMAT_MEDIA_TIME); },
     {S_OK, -12345}},
    {"ConvertsNoFramesOut", [](IMediaSeeking* s) { return Convert(s, &TIME_FORMAT_FRAME, nullptr); },
     {E_INVALIDARG, kUntouched}},
    {"ConvertsNoFramesIn", [](IMediaSeeking* s) { return Convert(s, &TIME_FORMAT_MEDIA_TIME, &TIME_FORMAT_FRAME); },
     {E_INVALIDARG, kUntouched}},
    {"ConvertsIntoNull",
     [](IMediaSeeking* s) { return Only(s->ConvertTimeFormat(nullptr, nullptr, 1, nullptr)); },
     {E_POINTER, kUntouched}},

    // Rates: the normal one alone.
    {"RateIsNormal", Rate, {S_OK, 1000}},
    {"RateNull", [](IMediaSeeking* s) { return Only(s->GetRate(nullptr)); }, {E_POINTER, kUntouched}},
    {"SetsTheNormalRate", [](IMediaSeeking* s) { return Only(s->SetRate(1.0)); }, {S_OK, kUntouched}},
    {"SetsNoDoubleRate", [](IMediaSeeking* s) { return Only(s->SetRate(2.0)); }, {E_INVALIDARG, kUntouched}},
    {"SetsNoHalfRate", [](IMediaSeeking* s) { return Only(s->SetRate(0.5)); }, {E_INVALIDARG, kUntouched}},
    {"SetsNoZeroRate", [](IMediaSeeking* s) { return Only(s->SetRate(0.0)); }, {E_INVALIDARG, kUntouched}},
    {"SetsNoBackwardRate", [](IMediaSeeking* s) { return Only(s->SetRate(-1.0)); }, {E_INVALIDARG, kUntouched}},

    // Preroll: none.
    {"PrerollIsNone", Preroll, {S_OK, 0}},
    {"PrerollNull", [](IMediaSeeking* s) { return Only(s->GetPreroll(nullptr)); }, {E_POINTER, kUntouched}},
};

class MediaTimeSeekingTest : public ::testing::TestWithParam<SeekingCase> {};

TEST_P(MediaTimeSeekingTest, Answers)
{
    const SeekingCase& c = GetParam();
    // A new pin per case, so a format or rate set by one row cannot reach another.
    CCapabilitiesOnly pin;
    const Answer answer = c.ask(&pin);
    EXPECT_HR(c.expected.hr, answer.hr) << c.name;
    EXPECT_EQ(c.expected.value, answer.value) << c.name;
}

// GoogleTest wants test names that are unique and made of letters, digits and underscores, so keep
// the row names within that.
INSTANTIATE_TEST_SUITE_P(Cases, MediaTimeSeekingTest, ::testing::ValuesIn(kCases), orvane_test::CaseName());

}  // namespace
}  // namespace kit_test
