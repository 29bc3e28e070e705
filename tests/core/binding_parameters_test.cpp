/*
 * The parameter pass-throughs: what reaches the plug-in, what is written back
 * to the caller and when, and the raw answer as the result. Runs natively and
 * under Wine against the real probe library.
 */
#include <functional>

#include "binding_fixture.h"

namespace orvane_test {
namespace {

using orvane::kResultPointer;
using orvane::PluginBinding;

// Lets floats be compared by representation. With == a NaN would differ from itself and -0 would
// equal 0, so a changed bit could pass or a correct copy fail.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The inverse of Bits, used to build values such as a NaN with a chosen payload that a literal
// cannot express.
float FromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Outputs that every call below may write, preset to values no plug-in answers.
struct Outputs {
    uint32_t count = 0xC0C0C0C0u;
    // All 16 bytes are filled and none is a NUL, so even a lone terminator written at any position
    // shows.
    char buffer[16] = {'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd', '-', '-', '-', '-', '-', '-', '!'};
    // Points into this same object, so pass Outputs by reference: a copy's `name` would still
    // point at the original's buffer.
    char* name = buffer;
    float value = -42.0f;
    FFMixed result = 0xC0C0C0C0u;

    // Compares with a newly built Outputs, so the presets are stated only once. `name` is the
    // exception: it is checked against this object's own buffer, since the fresh object's pointer
    // differs by nature.
    bool Untouched() const
    {
        Outputs fresh;
        return count == fresh.count && std::memcmp(buffer, fresh.buffer, 16) == 0 && name == buffer &&
               Bits(value) == Bits(fresh.value) && result == fresh.result;
    }
};

// One binding call reduced to a common shape, so that a test can run them all in a loop and check
// the same Outputs after each.
struct ParameterCall {
    const char* name;
    std::function<uint32_t(PluginBinding&, Outputs&)> call;
};

const std::vector<ParameterCall>& ParameterCalls()
{
    static const std::vector<ParameterCall> calls = {
        {"GetNumParameters", [](PluginBinding& b, Outputs& o) { return b.GetNumParameters(&o.count); }},
        {"GetParameterName", [](PluginBinding& b, Outputs& o) { return b.GetParameterName(0, &o.name); }},
        {"GetParameterDefault", [](PluginBinding& b, Outputs& o) { return b.GetParameterDefault(0, &o.value); }},
        {"GetParameter", [](PluginBinding& b, Outputs& o) { return b.GetParameter(0, &o.value); }},
        {"SetParameter", [](PluginBinding& b, Outputs&) { return b.SetParameter(0, 0.5f); }},
        {"CallPlugMain", [](PluginBinding& b, Outputs& o) { return b.CallPlugMain(FF_GETINFO, 0, 0, &o.result); }},
    };
    return calls;
}

// Three parameters; the name of the second is five letters with other bytes behind it.
constexpr char kGain[17] = "Gain\0\0\0\0\0\0\0\0\0\0\0\0";
// Five letters, a NUL, "tail" and six more bytes make exactly 16. A copy that stops at the NUL, as
// strcpy does, would lose the last ten.
constexpr char kShade[17] = "Shade\0tail\x01\x02\x03\xFE\xFF\x7F";
// Exactly 16 characters: the name fills its field and the NUL is the array's 17th byte, outside
// what the plug-in hands over.
constexpr char kMix[17] = "Mix of all three";

// AddParameter takes the name, the default and then the current value. The two numbers differ in
// every parameter, so a default query answered with the value, or the reverse, is noticed.
ProbeAnswers ThreeParameters()
{
    ProbeAnswers answers{};
    answers.AddParameter(kGain, 0.25f, 0.75f);
    answers.AddParameter(kShade, 0.5f, 0.125f);
    answers.AddParameter(kMix, 1.0f, 0.0f);
    return answers;
}

class BindingParameters : public ProbeBindingTest {
protected:
    // Loads the probe with three parameters plus `extra` overrides, and
    // forgets the load's calls. `context` names the case in a failure.
    void LoadWith(const std::function<void(ProbeAnswers&)>& extra = nullptr, const std::string& context = {})
    {
        ProbeAnswers answers = ThreeParameters();
        // Runs after the three parameters are filled in, so a case can override or extend them
        // before the probe is loaded.
        if (extra) extra(answers);
        // A failed ASSERT returns from LoadWith only, not from the test that called it; `context`
        // is what identifies the case in the output.
        ASSERT_NE(LoadProbe(answers), FF_FAIL) << context;
        ASSERT_TRUE(binding.HasLiveInstance()) << context;
        log.ClearCalls();
    }

    // The one call the probe received since LoadWith.
    ProbeCall OnlyCall(uint32_t code, const std::string& context = {}) const
    {
        const std::vector<ProbeCall> calls = log.Calls();
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. With an empty
        // log the caller gets a zeroed ProbeCall, not an access past the end.
        EXPECT_EQ(CodesOf(calls), std::vector<uint32_t>{code}) << context;
        return calls.empty() ? ProbeCall{} : calls[0];
    }
};

// Covers three ways to have no entry: nothing loaded, a library without one, and a live plug-in
// lost to a failed load. In each the calls answer 0, the same as success with nothing to report,
// so the result alone does not reveal that nothing is bound.
TEST_F(BindingParameters, WithoutEntryEveryCallAnswersZeroAndWritesNothing)
{
    enum class State { NeverLoaded, LibraryWithoutEntry, LoadFailed };
    for (State state : {State::NeverLoaded, State::LibraryWithoutEntry, State::LoadFailed}) {
        PluginBinding fresh;
        if (state == State::LibraryWithoutEntry) fresh.LoadPlugin(ModulePath("nomain_library").c_str());
        if (state == State::LoadFailed) {
            fresh.LoadPlugin(probePath.c_str());
            // The null path fails to load, but only after the probe has been torn down, which
            // leaves the binding without an entry.
            fresh.LoadPlugin(nullptr);
        }
        log.Reset();
        for (const ParameterCall& c : ParameterCalls()) {
            const std::string context =
                (::testing::Message() << c.name << " in state " << static_cast<int>(state)).GetString();
            Outputs out;
            EXPECT_HR(0, c.call(fresh, out)) << context;
            EXPECT_TRUE(out.Untouched()) << context;
        }
        // Even with null out-pointers: nothing is bound, so nothing is written.
        char* nullName = nullptr;
        // The missing entry is noticed before the null pointer. With a plug-in bound the same
        // calls answer kResultPointer, as ANullOutPointerIsRefusedWithoutACall shows.
        EXPECT_HR(0, fresh.GetNumParameters(nullptr));
        EXPECT_HR(0, fresh.GetParameterName(0, nullptr));
        EXPECT_HR(0, fresh.GetParameterName(0, &nullName));
        EXPECT_HR(0, fresh.GetParameterDefault(0, nullptr));
        EXPECT_HR(0, fresh.GetParameter(0, nullptr));
        EXPECT_HR(0, fresh.CallPlugMain(FF_GETINFO, 0, 0, nullptr));
        EXPECT_EQ(fresh.GetPlugMainEntry(), nullptr);
        EXPECT_TRUE(log.Calls().empty());
    }
}

TEST_F(BindingParameters, CountAndNameArriveAsThePluginGaveThem)
{
    LoadWith();
    const uint64_t id = binding.GetInstanceId();
    Outputs out;
    // The count arrives twice, as the result and through the pointer, because the result is the
    // plug-in's raw answer.
    EXPECT_HR(3, binding.GetNumParameters(&out.count));
    EXPECT_EQ(out.count, 3u);
    const ProbeCall countCall = OnlyCall(FF_GETNUMPARAMETERS);
    EXPECT_EQ(countCall.param, 0u);
    EXPECT_EQ(countCall.instanceId, id);

    log.ClearCalls();
    const uint32_t result = binding.GetParameterName(1, &out.name);
    const ProbeCall nameCall = OnlyCall(FF_GETPARAMETERNAME);
    EXPECT_EQ(nameCall.param, 1u);
    EXPECT_EQ(nameCall.instanceId, id);
    // The result is the plug-in's address of the name; all 16 bytes come
    // over, those behind the short name's NUL included.
    EXPECT_NE(result, FF_FAIL);
    // On 64-bit the result holds only the low half of the address, so it serves as a status and
    // cannot be used as a pointer.
    EXPECT_HR(static_cast<uint32_t>(nameCall.answer), result);
    // The explicit length makes both strings 16 bytes long; built from char pointers alone they
    // would end at the first NUL and hide a short copy.
    EXPECT_EQ(std::string(out.buffer, 16), std::string(kShade, 16));
}

// Failures come from three sources here: an overridden answer, an index of 7 with only three
// parameters present, and a name address of 0. The plug-in's answer becomes the result in each and
// the caller's memory stays as it was.
TEST_F(BindingParameters, AFailingAnswerIsTheResultAndWritesNothing)
{
    const struct {
        const char* name;
        uint32_t overrideCode;  // 0: none, the index is out of range
        uint64_t overrideAnswer;
        std::function<uint32_t(PluginBinding&, Outputs&)> call;
        // Not FF_FAIL in every row: a null name address is returned as 0, yet nothing is copied. A
        // caller of GetParameterName therefore has to treat 0 as "no name" too.
        uint32_t result;
    } cases[] = {
        {"count fails", FF_GETNUMPARAMETERS, FF_FAIL, [](PluginBinding& b, Outputs& o) { return b.GetNumParameters(&o.count); }, FF_FAIL},
        {"count fails in the low 32 bits", FF_GETNUMPARAMETERS, 0x00000003FFFFFFFFull,
         [](PluginBinding& b, Outputs& o) { return b.GetNumParameters(&o.count); }, FF_FAIL},
        {"unknown name", 0, 0, [](PluginBinding& b, Outputs& o) { return b.GetParameterName(7, &o.name); }, FF_FAIL},
        {"null name address", FF_GETPARAMETERNAME, 0,
         [](PluginBinding& b, Outputs& o) { return b.GetParameterName(0, &o.name); }, 0},
        {"unknown default", 0, 0, [](PluginBinding& b, Outputs& o) { return b.GetParameterDefault(7, &o.value); }, FF_FAIL},
        {"unknown value", 0, 0, [](PluginBinding& b, Outputs& o) { return b.GetParameter(7, &o.value); }, FF_FAIL},
    };
    for (const auto& c : cases) {
        const std::string context = c.name;
        LoadWith([&](ProbeAnswers& a) {
            if (c.overrideCode != 0) a.Answer(c.overrideCode, c.overrideAnswer);
        }, context);
        Outputs out;
        EXPECT_HR(c.result, c.call(binding, out)) << context;
        EXPECT_TRUE(out.Untouched()) << context;
        // Exactly one call shows that the refusal came from the plug-in. The binding does not
        // check the index itself.
        EXPECT_EQ(log.Calls().size(), 1u) << context;
    }
}

// A float answer travels as its bit pattern in the low half of the answer. For example
// 0xDEADBEEF3E800000 is cut to 0x3E800000, which is 0.25f; converting the integer's numeric value
// instead would give a huge number.
TEST_F(BindingParameters, FloatAnswersAreTheirLow32Bits)
{
    const struct {
        const char* name;
        uint64_t answer;  // 0: the probe's own answer
        std::function<uint32_t(PluginBinding&, float*)> call;
        uint32_t code;
        float expected;
    } cases[] = {
        {"default", 0, [](PluginBinding& b, float* v) { return b.GetParameterDefault(1, v); }, FF_GETPARAMETERDEFAULT, 0.5f},
        {"value", 0, [](PluginBinding& b, float* v) { return b.GetParameter(1, v); }, FF_GETPARAMETER, 0.125f},
        {"default with a high half", 0xDEADBEEF3F000000ull,
         [](PluginBinding& b, float* v) { return b.GetParameterDefault(1, v); }, FF_GETPARAMETERDEFAULT, 0.5f},
        {"value with a high half", 0xDEADBEEF3E800000ull,
         [](PluginBinding& b, float* v) { return b.GetParameter(1, v); }, FF_GETPARAMETER, 0.25f},
    };
    for (const auto& c : cases) {
        const std::string context = c.name;
        LoadWith([&](ProbeAnswers& a) {
            if (c.answer != 0) a.Answer(c.code, c.answer);
        }, context);
        float value = -1.0f;
        // The result is the same bit pattern, so a successful read of 0.5f returns 0x3F000000 and
        // not 0. Callers must compare with FF_FAIL rather than test for zero.
        EXPECT_HR(Bits(c.expected), c.call(binding, &value)) << context;
        EXPECT_EQ(Bits(value), Bits(c.expected)) << context;
        const ProbeCall call = OnlyCall(c.code, context);
        EXPECT_EQ(call.param, 1u) << context;
        EXPECT_EQ(call.instanceId, uint64_t{binding.GetInstanceId()}) << context;
    }
}

// The value passes through a struct on the way in and through the answer on the way back, and must
// keep its bits on both paths.
TEST_F(BindingParameters, SetParameterHandsOverTheIndexAndTheValueBitForBit)
{
    const uint32_t values[] = {Bits(0.5f), 0x7FC12345u /* a NaN with a payload */, 0x80000000u /* -0 */};
    for (uint32_t bits : values) {
        const std::string context = (::testing::Message() << std::hex << bits).GetString();
        LoadWith(nullptr, context);
        EXPECT_HR(FF_SUCCESS, binding.SetParameter(2, FromBits(bits))) << context;
        const ProbeCall call = OnlyCall(FF_SETPARAMETER, context);
        EXPECT_EQ(call.instanceId, uint64_t{binding.GetInstanceId()}) << context;
        // The size is asserted first because call.Parameter() reads the recorded data as a
        // SetParameterStruct.
        ASSERT_EQ(call.dataSize, sizeof(SetParameterStruct)) << context;
        EXPECT_EQ(call.Parameter().index, 2u) << context;
        EXPECT_EQ(Bits(call.Parameter().value), bits) << context;

        float value = 0;
        // Reads back only after OnlyCall has looked at the log, since this adds a second call to
        // it.
        EXPECT_HR(bits, binding.GetParameter(2, &value)) << context;
        EXPECT_EQ(Bits(value), bits) << context;
    }
}

TEST_F(BindingParameters, SetParameterReturnsWhateverThePluginAnswered)
{
    LoadWith([](ProbeAnswers& a) { a.Answer(FF_SETPARAMETER, 0x12345678u); });
    EXPECT_HR(0x12345678u, binding.SetParameter(0, 1.0f));
}

// GetParameterName has two levels that can be null, the pointer to the buffer pointer and the
// buffer pointer itself, and both are refused. The empty log shows that the check comes before the
// plug-in is called.
TEST_F(BindingParameters, ANullOutPointerIsRefusedWithoutACall)
{
    LoadWith();
    char* nullBuffer = nullptr;
    const std::function<uint32_t()> calls[] = {
        [&] { return binding.GetNumParameters(nullptr); },
        [&] { return binding.GetParameterName(0, nullptr); },
        [&] { return binding.GetParameterName(0, &nullBuffer); },
        [&] { return binding.GetParameterDefault(0, nullptr); },
        [&] { return binding.GetParameter(0, nullptr); },
        [&] { return binding.CallPlugMain(FF_GETINFO, 0, 0, nullptr); },
    };
    for (const auto& call : calls) EXPECT_HR(kResultPointer, call());
    EXPECT_TRUE(log.Calls().empty());
}

// The display text is an instance call: it goes to the live instance or
// nowhere, and its 16 bytes come over whole, those behind a NUL included.
TEST_F(BindingParameters, DisplayTextComesFromTheLiveInstance)
{
    static constexpr char kLevels[17] = "8\0levels\0\x01\x02\x03\xFE\xFF\x7F";
    const struct {
        const char* name;
        uint32_t index;
        // A separate flag is needed because 0 is itself an answer under test here, the null
        // address, and so cannot mean "not overridden".
        bool overridden;
        uint64_t answer;  // when overridden
        // Unlike GetParameterName, a display text answers FF_SUCCESS rather than the address, and
        // a null address becomes FF_FAIL rather than 0.
        uint32_t result;
    } cases[] = {
        {"a text", 1, false, 0, FF_SUCCESS},
        {"no text", 0, false, 0, FF_FAIL},
        {"unknown index", 7, false, 0, FF_FAIL},
        {"null address", 1, true, 0, FF_FAIL},
        {"FF_FAIL in the low 32 bits", 1, true, 0x00000003FFFFFFFFull, FF_FAIL},
    };
    for (const auto& c : cases) {
        const std::string context = c.name;
        LoadWith([&](ProbeAnswers& a) {
            // Only parameter 1 gets a text. Parameter 0 exists but has none, which makes "no text"
            // a different case from the unknown index 7.
            std::memcpy(a.parameterDisplays[1], kLevels, 16);
            if (c.overridden) a.Answer(FF_GETPARAMETERDISPLAY, c.answer);
        }, context);
        Outputs out;
        EXPECT_HR(c.result, binding.GetParameterDisplay(c.index, out.buffer)) << context;
        if (c.result == FF_SUCCESS)
            EXPECT_EQ(std::string(out.buffer, 16), std::string(kLevels, 16)) << context;
        else
            EXPECT_TRUE(out.Untouched()) << context;
        // The call reaches the plug-in in the failing cases as well, so each of those refusals is
        // based on its answer.
        const ProbeCall call = OnlyCall(FF_GETPARAMETERDISPLAY, context);
        EXPECT_EQ(call.param, uint64_t{c.index}) << context;
        EXPECT_EQ(call.instanceId, uint64_t{binding.GetInstanceId()}) << context;
        EXPECT_EQ(log.FlaggedCount(), 0u) << context;
    }
}

// Without an instance the answer is FF_FAIL even when nothing was ever loaded, whereas the other
// getters answer 0 in that state. InstantiateRefused is the telling case: the entry is bound, yet
// the call must not go out.
TEST_F(BindingParameters, DisplayTextWithoutLiveInstanceOrBufferIsRefusedWithoutACall)
{
    enum class State { NeverLoaded, LibraryWithoutEntry, InstantiateRefused, Unloaded };
    for (State state : {State::NeverLoaded, State::LibraryWithoutEntry, State::InstantiateRefused, State::Unloaded}) {
        const std::string context = (::testing::Message() << "state " << static_cast<int>(state)).GetString();
        PluginBinding fresh;
        ProbeAnswers answers = ThreeParameters();
        // Parameter 0 has a text, so the probe would have answered had it been asked; the refusal
        // can only come from the binding.
        std::memcpy(answers.parameterDisplays[0], "text\0\0\0\0\0\0\0\0\0\0\0", 16);
        if (state == State::InstantiateRefused) answers.Answer(FF_INSTANTIATE, FF_FAIL);
        log.SetAnswers(answers);
        if (state == State::LibraryWithoutEntry) fresh.LoadPlugin(ModulePath("nomain_library").c_str());
        if (state == State::InstantiateRefused || state == State::Unloaded) fresh.LoadPlugin(probePath.c_str());
        if (state == State::Unloaded) fresh.UnloadPlugin();
        log.ClearCalls();
        Outputs out;
        EXPECT_HR(FF_FAIL, fresh.GetParameterDisplay(0, out.buffer)) << context;
        EXPECT_TRUE(out.Untouched()) << context;
        EXPECT_TRUE(log.Calls().empty()) << context;
    }
    // The null buffer is tried on a live instance, where kResultPointer can only be about the
    // buffer.
    LoadWith();
    EXPECT_HR(kResultPointer, binding.GetParameterDisplay(0, nullptr));
    EXPECT_TRUE(log.Calls().empty());
}

TEST_F(BindingParameters, CallPlugMainPassesTheCallersOwnValuesAndTheFullAnswer)
{
    LoadWith();
    // Deliberately not the binding's own id, so that the check below fails if CallPlugMain puts
    // its stored id in place of the caller's.
    const FFInstanceID foreignId = static_cast<FFInstanceID>(0x0000777700000BADull);
    FFMixed result = 0;
    const uint32_t answer = binding.CallPlugMain(FF_GETPARAMETERNAME, 2, foreignId, &result);
    const ProbeCall call = OnlyCall(FF_GETPARAMETERNAME);
    EXPECT_EQ(call.param, 2u);
    EXPECT_EQ(call.instanceId, uint64_t{foreignId});
    // An address: full width to the result, its low 32 bits as the HRESULT.
    EXPECT_EQ(uint64_t{result}, call.answer);
    EXPECT_HR(static_cast<uint32_t>(call.answer), answer);
    // Using the result as a pointer works only at full width and while the probe is loaded, since
    // the name lies in the plug-in's memory.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(result), kMix, 16), 0);

    // The result is written whatever the answer, FF_FAIL included.
    EXPECT_HR(FF_FAIL, binding.CallPlugMain(0x7777, 0, 0, &result));
    // The parameter getters leave their output alone on FF_FAIL; this raw call overwrites it, so
    // the earlier address is gone.
    EXPECT_EQ(result, FFMixed{FF_FAIL});
}

TEST_F(BindingParameters, ThePlugMainEntryIsTheLibrarysOwnUntilUnload)
{
    LoadWith();
    FF_Main_FuncPtr entry = binding.GetPlugMainEntry();
    ASSERT_NE(entry, nullptr);
    // Called directly, past the binding, to show that the pointer is the plug-in's real entry: it
    // reports the three parameters set by LoadWith.
    EXPECT_EQ(entry(FF_GETNUMPARAMETERS, 0, 0), FFMixed{3});
    binding.UnloadPlugin();
    // The binding forgets the entry, but the local `entry` still holds the old address. It must
    // not be called from here on, because the library behind it has been released.
    EXPECT_EQ(binding.GetPlugMainEntry(), nullptr);
}

}  // namespace
}  // namespace orvane_test
