/*
 * What one FreeFrame effect of ours consists of: its identity, its parameter
 * table and a class with the pixel loop. The dispatch in plug_main.h turns an
 * EffectDefinition into a complete plugMain; an effect's own source holds
 * nothing but its parameters, its tables and its loop.
 */
#ifndef ORVANE_PLUGINS_COMMON_EFFECT_H
#define ORVANE_PLUGINS_COMMON_EFFECT_H

#include <cstddef>
#include <memory>

#include "core/freeframe.h"
#include "frame.h"

namespace orvane_ff {

// A FreeFrame name: 16 bytes, NUL-padded. At most 15 characters, so a host
// that reads it as a C string still finds its end inside the 16 bytes.
struct Name16 {
    char text[16];

    template <std::size_t N>
    constexpr Name16(const char (&name)[N]) : text{}
    {
        static_assert(N <= 16, "a FreeFrame name holds at most 15 characters here");
        for (std::size_t i = 0; i + 1 < N; ++i) text[i] = name[i];
    }
};

// How a parameter's 0..1 host value becomes the value the effect works with.
enum class Units {
    Linear,    // low + value * (high - low), shown with two decimals
    Offset,    // the same, shown with its sign: "+0.25"
    PowerOf4,  // the same, an exponent: shown as the factor 4 to its power, "x1.41"
    Whole,     // the same, rounded to a whole number, shown as one
    Switch,    // 0 below one half, 1 from one half on, shown as Off / On
};

struct ParameterInfo {
    Name16 name;
    float defaultValue;  // host value, 0..1
    FFUInt32 type;       // FF_TYPE_*
    Units units;
    float low;   // effect value at host value 0 (all but Switch)
    float high;  // effect value at host value 1 (all but Switch)
};

// One instance's pixel work. Configure runs when the instance is created and
// after every parameter change, so tables are built there and never per frame.
class Effect {
public:
    virtual ~Effect() = default;
    // effectValues[i] is parameter i in the effect's own units.
    virtual void Configure(const float* effectValues) = 0;
    // Rewrites the frame in place; called only for frames of at least one pixel.
    virtual void Process(const Frame& frame) = 0;
};

struct EffectDefinition {
    PluginInfoStruct info;
    PluginExtendedInfoStruct extendedInfo;
    const ParameterInfo* parameters;
    FFUInt32 parameterCount;
    std::unique_ptr<Effect> (*create)();
};

template <class EffectClass>
std::unique_ptr<Effect> CreateEffect()
{
    return std::make_unique<EffectClass>();
}

// id: the 4-byte unique identifier; name: the 16-byte plug-in name.
template <std::size_t ParameterCount>
constexpr EffectDefinition DefineEffect(const char (&id)[5], Name16 name, const char* description,
                                        const ParameterInfo (&parameters)[ParameterCount],
                                        std::unique_ptr<Effect> (*create)())
{
    EffectDefinition definition{};
    definition.info.APIMajorVersion = 1;
    definition.info.APIMinorVersion = 0;
    for (int i = 0; i < 4; ++i) definition.info.PluginUniqueID[i] = static_cast<uint8_t>(id[i]);
    for (int i = 0; i < 16; ++i) definition.info.PluginName[i] = static_cast<uint8_t>(name.text[i]);
    definition.info.PluginType = FF_EFFECT;
    definition.extendedInfo.PluginMajorVersion = 1;
    definition.extendedInfo.PluginMinorVersion = 0;
    definition.extendedInfo.Description = description;
    definition.extendedInfo.About = "Orvane";
    definition.parameters = parameters;
    definition.parameterCount = static_cast<FFUInt32>(ParameterCount);
    definition.create = create;
    return definition;
}

}  // namespace orvane_ff

#endif
