/*
 * The FreeFrame 1.0 answers of every shipped effect module, loaded by path:
 * identity, capabilities, parameter table, setting and reading values,
 * instances, and refusals of what an effect does not support.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "effect_fixture.h"

namespace orvane_test {
namespace {

using EffectContract = EffectTest;

// Puts a host's questions to each shipped module and compares the answers with its EffectCase. The
// TEST_P cases run once per effect on the EffectTest fixture, which initialises the module before
// the body and deinstantiates the remaining instances after it. The two plain TESTs create their
// own PluginModule objects, because they go through the whole table in one run. Structures and
// texts travel as addresses: Call returns one for the test to cast, and AddressOf passes one in.
TEST_P(EffectContract, InfoNamesAVersion10Effect)
{
    const auto* info = reinterpret_cast<const PluginInfoStruct*>(m_module.Call(FF_GETINFO));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(1u, info->APIMajorVersion);
    EXPECT_EQ(0u, info->APIMinorVersion);
    // The identifier is exactly four characters with no terminator promised, so the length is
    // given explicitly.
    EXPECT_EQ(std::string(m_effect.uniqueId), std::string(reinterpret_cast<const char*>(info->PluginUniqueID), 4));
    const Text16 name = ReadText16(info->PluginName);
    EXPECT_EQ(m_effect.pluginName, name.text);
    EXPECT_TRUE(name.padded);
    EXPECT_EQ(static_cast<FFUInt32>(FF_EFFECT), info->PluginType);

    const auto* extended = reinterpret_cast<const PluginExtendedInfoStruct*>(m_module.Call(FF_GETEXTENDEDINFO));
    ASSERT_NE(nullptr, extended);
    ASSERT_NE(nullptr, extended->Description);
    EXPECT_STRNE("", extended->Description);
}

TEST(EffectIdentity, UniqueIdsDiffer)
{
    std::set<std::string> ids;
    for (const EffectCase& effect : ShippedEffects()) {
        PluginModule module(effect.module);
        ASSERT_TRUE(module.Ready()) << module.Path();
        const auto* info = reinterpret_cast<const PluginInfoStruct*>(module.Call(FF_GETINFO));
        // The set's insert reports false when an earlier effect already used the identifier, and
        // the message then names the later one.
        EXPECT_TRUE(ids.insert(std::string(reinterpret_cast<const char*>(info->PluginUniqueID), 4)).second)
            << effect.module;
    }
}

// Hosts load and free effects as users switch between them, for as long as
// they run: every load must give back what it took. More loads than a
// Windows process has thread-local slots (1088), so a slot kept by each load
// would show.
TEST(EffectReload, LoadsAgainAfterManyUnloads)
{
    constexpr int kLoads = 1200;
    for (const EffectCase& effect : ShippedEffects()) {
        for (int i = 0; i < kLoads; ++i) {
            // Declared inside the loop, so each module object is destroyed before the next is
            // made. The 1200 rounds are run for each effect separately, so each one alone exceeds
            // the slot count.
            PluginModule module(effect.module);
            ASSERT_TRUE(module.Ready()) << module.Path() << ", load " << i;
        }
    }
}

TEST_P(EffectContract, CapsOffer24BitVideoInPlaceOnly)
{
    // The frame-copy answer must agree with the refusal of FF_PROCESSFRAMECOPY in
    // UnsupportedCallsAndNullAddressesFail. The two input-frame caps answer with a count instead
    // of a yes or no.
    const struct {
        FFUInt32 cap;
        uint32_t answer;
    } cases[] = {
        {FF_CAP_16BITVIDEO, FF_UNSUPPORTED},       {FF_CAP_24BITVIDEO, FF_SUPPORTED},
        {FF_CAP_32BITVIDEO, FF_UNSUPPORTED},       {FF_CAP_PROCESSFRAMECOPY, FF_UNSUPPORTED},
        {FF_CAP_MINIMUMINPUTFRAMES, 1},            {FF_CAP_MAXIMUMINPUTFRAMES, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.answer, m_module.Call32(FF_GETPLUGINCAPS, c.cap)) << "cap " << c.cap;
}

TEST_P(EffectContract, ParametersMatchTheirDescription)
{
    // Fatal on a mismatch, since the loop below uses one index for both the expected table and the
    // module's.
    ASSERT_EQ(m_effect.parameters.size(), m_module.Call32(FF_GETNUMPARAMETERS));
    const FFInstanceID id = Instantiate();
    for (FFUInt32 i = 0; i < m_effect.parameters.size(); ++i) {
        const ParameterCase& expected = m_effect.parameters[i];
        const std::string context = expected.name;
        const Text16 name = ReadText16(reinterpret_cast<const void*>(m_module.Call(FF_GETPARAMETERNAME, i)));
        EXPECT_EQ(expected.name, name.text) << context;
        EXPECT_TRUE(name.padded) << context;
        // Compared exactly: a default such as 0.8f must come back as the same float, without a
        // detour through rounding.
        EXPECT_EQ(expected.defaultValue, m_module.CallFloat(FF_GETPARAMETERDEFAULT, i)) << context;
        EXPECT_EQ(expected.type, m_module.Call32(FF_GETPARAMETERTYPE, i)) << context;
        // A new instance starts at the defaults.
        EXPECT_EQ(expected.defaultValue, m_module.CallFloat(FF_GETPARAMETER, i, id)) << context;
        const Text16 display = ReadText16(reinterpret_cast<const void*>(m_module.Call(FF_GETPARAMETERDISPLAY, i, id)));
        EXPECT_EQ(expected.defaultDisplay, display.text) << context;
        EXPECT_TRUE(display.padded) << context;
    }
}

TEST_P(EffectContract, IndexesPastTheTableFail)
{
    const FFInstanceID id = Instantiate();
    const FFUInt32 count = static_cast<FFUInt32>(m_effect.parameters.size());
    // The first index past the end catches an off-by-one check, and the largest catches one that
    // treats the index as signed, where it would pass as -1. For tint, with four parameters, these
    // are 4, 5 and 4294967295.
    for (FFUInt32 index : {count, count + 1, 0xFFFFFFFFu}) {
        const std::string context = "index " + std::to_string(index);
        EXPECT_EQ(FF_FAIL, m_module.Call32(FF_GETPARAMETERNAME, index)) << context;
        EXPECT_EQ(FF_FAIL, m_module.Call32(FF_GETPARAMETERDEFAULT, index)) << context;
        EXPECT_EQ(FF_FAIL, m_module.Call32(FF_GETPARAMETERTYPE, index)) << context;
        EXPECT_EQ(FF_FAIL, m_module.Call32(FF_GETPARAMETER, index, id)) << context;
        EXPECT_EQ(FF_FAIL, m_module.Call32(FF_GETPARAMETERDISPLAY, index, id)) << context;
        EXPECT_EQ(FF_FAIL, SetParameter(id, index, 0.5f)) << context;
    }
}

TEST_P(EffectContract, SetValuesAreClampedAndReadBack)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float set;
        float read;
    } cases[] = {{0.25f, 0.25f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {-0.5f, 0.0f}, {1.5f, 1.0f}, {inf, 1.0f}, {-inf, 0.0f}};
    const FFInstanceID id = Instantiate();
    for (FFUInt32 i = 0; i < m_effect.parameters.size(); ++i) {
        for (const auto& c : cases) {
            const std::string context = (testing::Message() << "parameter " << i << " set to " << c.set).GetString();
            EXPECT_EQ(FF_SUCCESS, SetParameter(id, i, c.set)) << context;
            EXPECT_EQ(c.read, m_module.CallFloat(FF_GETPARAMETER, i, id)) << context;
        }
        // NaN names no value: refused, and the value before it stays.
        EXPECT_EQ(FF_SUCCESS, SetParameter(id, i, 0.25f));
        EXPECT_EQ(FF_FAIL, SetParameter(id, i, std::nanf(""))) << "parameter " << i;
        EXPECT_EQ(0.25f, m_module.CallFloat(FF_GETPARAMETER, i, id)) << "parameter " << i;
    }
    // Display follows the value: the two ends of a parameter read differently.
    const auto display = [&](FFUInt32 index) {
        return ReadText16(reinterpret_cast<const void*>(m_module.Call(FF_GETPARAMETERDISPLAY, index, id))).text;
    };
    for (FFUInt32 i = 0; i < m_effect.parameters.size(); ++i) {
        EXPECT_EQ(FF_SUCCESS, SetParameter(id, i, 0.0f));
        // Held as a string of its own, so the second display call cannot change the text it is
        // compared with.
        const std::string low = display(i);
        EXPECT_EQ(FF_SUCCESS, SetParameter(id, i, 1.0f));
        EXPECT_NE(low, display(i)) << "parameter " << i;
    }
}

TEST_P(EffectContract, InstancesAreIndependent)
{
    const FFInstanceID first = Instantiate();
    const FFInstanceID second = Instantiate();
    ASSERT_NE(first, second);
    for (FFUInt32 i = 0; i < m_effect.parameters.size(); ++i) {
        EXPECT_EQ(FF_SUCCESS, SetParameter(first, i, 0.0f));
        // Both instances are written before either is read, so a value shared between them would
        // make the first read return 1 instead of 0.
        EXPECT_EQ(FF_SUCCESS, SetParameter(second, i, 1.0f));
        EXPECT_EQ(0.0f, m_module.CallFloat(FF_GETPARAMETER, i, first)) << i;
        EXPECT_EQ(1.0f, m_module.CallFloat(FF_GETPARAMETER, i, second)) << i;
    }

    // Once deinstantiated, an identifier names nothing; the other instance lives on.
    Deinstantiate(first);
    uint8_t frame[16 * 4] = {};
    // Index 0 exists in every shipped effect and 0.5 is in range, so only the instance can be the
    // reason for a refusal.
    SetParameterStruct change{0, 0.5f};
    EXPECT_EQ(FF_FAIL, m_module.Call32(FF_DEINSTANTIATE, 0, first));
    EXPECT_EQ(FF_FAIL, m_module.Call32(FF_GETPARAMETER, 0, first));
    EXPECT_EQ(FF_FAIL, m_module.Call32(FF_GETPARAMETERDISPLAY, 0, first));
    EXPECT_EQ(FF_FAIL, m_module.Call32(FF_SETPARAMETER, AddressOf(change), first));
    EXPECT_EQ(FF_FAIL, m_module.Call32(FF_PROCESSFRAME, AddressOf(frame), first));
    EXPECT_EQ(1.0f, m_module.CallFloat(FF_GETPARAMETER, 0, second));
}

TEST_P(EffectContract, UnknownInstancesFail)
{
    uint8_t frame[16 * 4] = {};
    SetParameterStruct change{0, 0.5f};
    int notAnInstance = 0;
    // Zero, the value FF_FAIL itself has, and the address of real memory that holds no instance.
    // The last shows that an identifier must be looked up, not merely found readable.
    const FFInstanceID unknown[] = {0, 0xFFFFFFFFu, reinterpret_cast<FFInstanceID>(&notAnInstance)};
    for (FFInstanceID id : unknown) {
        const std::string context = "instance " + std::to_string(id);
        EXPECT_EQ(FF_FAIL, m_module.Call32(FF_PROCESSFRAME, AddressOf(frame), id)) << context;
        EXPECT_EQ(FF_FAIL, m_module.Call32(FF_SETPARAMETER, AddressOf(change), id)) << context;
        EXPECT_EQ(FF_FAIL, m_module.Call32(FF_GETPARAMETER, 0, id)) << context;
        EXPECT_EQ(FF_FAIL, m_module.Call32(FF_GETPARAMETERDISPLAY, 0, id)) << context;
        EXPECT_EQ(FF_FAIL, m_module.Call32(FF_DEINSTANTIATE, 0, id)) << context;
    }
}

TEST_P(EffectContract, GeometriesOtherThan24BitAreRefused)
{
    // Apart from the all-zero row, the size is an ordinary 8 x 4, so it is the depth or the
    // orientation that has to cause the refusal.
    const VideoInfoStruct refused[] = {
        {8, 4, FF_DEPTH_16, FF_ORIENTATION_BL}, {8, 4, FF_DEPTH_32, FF_ORIENTATION_BL},
        {8, 4, 3, FF_ORIENTATION_TL},           {0, 0, 0, 0},  // what a host sends before it knows the format
        {8, 4, FF_DEPTH_24, 0},                 {8, 4, FF_DEPTH_24, 3},
    };
    for (const VideoInfoStruct& info : refused) {
        // The rows are const, so the module is given the address of a writable copy.
        VideoInfoStruct copy = info;
        EXPECT_EQ(FF_FAIL, m_module.Call32(FF_INSTANTIATE, AddressOf(copy)))
            << "bitDepth " << info.bitDepth << ", orientation " << info.orientation;
    }
    EXPECT_EQ(FF_FAIL, m_module.Call32(FF_INSTANTIATE, 0));
}

TEST_P(EffectContract, UnsupportedCallsAndNullAddressesFail)
{
    // The braces give all list elements one type, which the deduction of the loop's list requires.
    for (FFUInt32 code : {FFUInt32{FF_PROCESSFRAMECOPY}, FFUInt32{FF_GETINPUTSTATUS}, FFUInt32{17}, 0xFFFFFFFFu})
        EXPECT_EQ(FF_FAIL, m_module.Call32(code)) << "code " << code;

    // A live instance, so that the null address alone makes these calls fail.
    const FFInstanceID id = Instantiate();
    EXPECT_EQ(FF_FAIL, m_module.Call32(FF_PROCESSFRAME, 0, id));
    EXPECT_EQ(FF_FAIL, m_module.Call32(FF_SETPARAMETER, 0, id));
}

// Without this the TEST_P cases would not run. An effect added to the table is covered
// automatically, but its module name must be unique and made of letters, digits and underscores,
// because it becomes the test name.
ORVANE_FOR_EVERY_EFFECT(EffectContract);

}  // namespace
}  // namespace orvane_test
