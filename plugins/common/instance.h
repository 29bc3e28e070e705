/*
 * One instance of an effect: the frame geometry it was created for, its
 * parameter values and the effect object with its tables. FF_INSTANTIATE
 * hands the host the address of an Instance as the instance identifier.
 */
#ifndef ORVANE_PLUGINS_COMMON_INSTANCE_H
#define ORVANE_PLUGINS_COMMON_INSTANCE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "effect.h"
#include "frame.h"

namespace orvane_ff {

class Instance {
public:
    // Null when the geometry is not one the effects process.
    static std::unique_ptr<Instance> Create(const EffectDefinition& definition, const VideoInfoStruct& info);

    Instance(const EffectDefinition& definition, const FrameGeometry& geometry);

    // False for an index out of range or a NaN value; other values are clamped to 0..1.
    bool SetValue(FFUInt32 index, float hostValue);
    // False for an index out of range.
    bool GetValue(FFUInt32 index, float& hostValue) const;
    // The 16-byte text of a parameter's current value, valid until the next
    // call for this instance; null for an index out of range.
    const char* Display(FFUInt32 index);

    // Rewrites a frame of this instance's geometry in place.
    void ProcessFrame(uint8_t* pixels);

private:
    const EffectDefinition& m_definition;
    const FrameGeometry m_geometry;
    std::vector<float> m_hostValues;
    std::vector<float> m_effectValues;
    std::unique_ptr<Effect> m_effect;
    char m_display[16] = {};
};

// The live instances of this module. Several hosts in one process may share a
// loaded plug-in, each on its own thread, so the table itself is locked; calls
// into one instance must still not overlap, as FreeFrame asks of every host.
FFInstanceID AddInstance(std::unique_ptr<Instance> instance);
// Null for an identifier that names no live instance.
Instance* FindInstance(FFInstanceID id);
// False for an identifier that names no live instance.
bool RemoveInstance(FFInstanceID id);

}  // namespace orvane_ff

#endif
