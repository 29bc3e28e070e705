/*
 * How the fixture plug-ins keep their instances: one at a time under a fixed
 * id, as the simplest plug-ins do, or a table of slots whose addresses are the
 * ids, each slot with the geometry it was created for. Neither locks: the
 * fixture decides whether its calls are serialised. SlotInstanceCalls and
 * OneInstanceCalls are the instance calls of the fixtures that need nothing
 * more of them.
 */
#ifndef ORVANE_TESTS_FIXTURE_PLUGINS_COMMON_FIXTURE_INSTANCES_H
#define ORVANE_TESTS_FIXTURE_PLUGINS_COMMON_FIXTURE_INSTANCES_H

#include "core/freeframe.h"
#include "fixture_main.h"

namespace orvane_fixture {

class SingleInstance {
public:
    explicit constexpr SingleInstance(FFInstanceID id) : m_id(id) {}

    bool Live() const { return m_live; }
    bool IsLive(FFInstanceID id) const { return m_live && id == m_id; }
    // Makes the instance live and answers its id; callers check Live() first.
    FFMixed Claim()
    {
        m_live = true;
        return m_id;
    }
    FFMixed Release(FFInstanceID id)
    {
        if (!IsLive(id)) return FF_FAIL;
        m_live = false;
        return FF_SUCCESS;
    }

private:
    const FFInstanceID m_id;
    bool m_live = false;
};

template <unsigned Count>
class InstanceSlots {
public:
    // The id of a new instance of `info`, or FF_FAIL when every slot is taken.
    FFMixed Add(const VideoInfoStruct& info)
    {
        for (Slot& slot : m_slots) {
            if (!slot.used) {
                slot.used = true;
                slot.info = info;
                return reinterpret_cast<FFMixed>(&slot);
            }
        }
        return FF_FAIL;
    }
    // The geometry of a live instance; null for an id that names none.
    const VideoInfoStruct* Find(FFInstanceID id)
    {
        const Slot* slot = SlotOf(id);
        return slot != nullptr ? &slot->info : nullptr;
    }
    FFMixed Remove(FFInstanceID id)
    {
        Slot* slot = SlotOf(id);
        if (slot == nullptr) return FF_FAIL;
        slot->used = false;
        return FF_SUCCESS;
    }

private:
    struct Slot {
        bool used;
        VideoInfoStruct info;
    };

    Slot* SlotOf(FFInstanceID id)
    {
        for (Slot& slot : m_slots)
            if (slot.used && reinterpret_cast<FFInstanceID>(&slot) == id) return &slot;
        return nullptr;
    }

    Slot m_slots[Count] = {};
};

// FF_INSTANTIATE and FF_DEINSTANTIATE of a fixture that keeps its instances
// in slots and takes frames of one depth only (FF_DEPTH_24 or FF_DEPTH_32).
template <unsigned Count, FFUInt32 Depth>
struct SlotInstanceCalls {
    static inline InstanceSlots<Count> slots;

    static FFMixed Instantiate(FFMixed param)
    {
        VideoInfoStruct info;
        if (!ReadVideoInfo(param, &info) || info.bitDepth != Depth) return FF_FAIL;
        return slots.Add(info);
    }
    static FFMixed Deinstantiate(FFInstanceID instanceId) { return slots.Remove(instanceId); }
};

// The instance calls of a fixture with one instance at a time, under `Id`,
// whose frames pass as they came.
template <FFInstanceID Id>
struct OneInstanceCalls {
    static inline SingleInstance instance{Id};

    static FFMixed Instantiate(FFMixed param)
    {
        return instance.Live() || param == 0 ? FFMixed{FF_FAIL} : instance.Claim();
    }
    static FFMixed Deinstantiate(FFInstanceID instanceId) { return instance.Release(instanceId); }
    static FFMixed PassFrame(FFInstanceID instanceId, FFMixed)
    {
        return instance.IsLive(instanceId) ? FFMixed{FF_SUCCESS} : FFMixed{FF_FAIL};
    }
};

}  // namespace orvane_fixture

#endif
