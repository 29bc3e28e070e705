// Instances of an effect and the table of the live ones.
#include "instance.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "parameters.h"

namespace orvane_ff {

std::unique_ptr<Instance> Instance::Create(const EffectDefinition& definition, const VideoInfoStruct& info)
{
    FrameGeometry geometry;
    if (!FrameGeometry::FromVideoInfo(info, geometry)) return nullptr;
    return std::make_unique<Instance>(definition, geometry);
}

Instance::Instance(const EffectDefinition& definition, const FrameGeometry& geometry)
    : m_definition(definition),
      m_geometry(geometry),
      m_hostValues(definition.parameterCount),
      m_effectValues(definition.parameterCount),
      m_effect(definition.create())
{
    for (FFUInt32 i = 0; i < definition.parameterCount; ++i) {
        m_hostValues[i] = definition.parameters[i].defaultValue;
        m_effectValues[i] = EffectValue(definition.parameters[i], m_hostValues[i]);
    }
    m_effect->Configure(m_effectValues.data());
}

bool Instance::SetValue(FFUInt32 index, float hostValue)
{
    float clamped;
    if (index >= m_definition.parameterCount || !ClampHostValue(hostValue, clamped)) return false;
    m_hostValues[index] = clamped;
    const float effectValue = EffectValue(m_definition.parameters[index], clamped);
    if (effectValue != m_effectValues[index]) {
        m_effectValues[index] = effectValue;
        m_effect->Configure(m_effectValues.data());
    }
    return true;
}

bool Instance::GetValue(FFUInt32 index, float& hostValue) const
{
    if (index >= m_definition.parameterCount) return false;
    hostValue = m_hostValues[index];
    return true;
}

const char* Instance::Display(FFUInt32 index)
{
    if (index >= m_definition.parameterCount) return nullptr;
    FormatDisplay(m_definition.parameters[index], m_hostValues[index], m_display);
    return m_display;
}

void Instance::ProcessFrame(uint8_t* pixels)
{
    if (m_geometry.Empty()) return;
    m_effect->Process(Frame{pixels, m_geometry});
}

namespace {

// A lock made of one atomic flag. std::mutex would bring the static thread
// library of mingw-w64 into the module, whose thread bookkeeping outlives a
// FreeLibrary and has crashed host processes at exit. The sections it guards
// are a few dozen instructions, so waiting by spinning costs nothing.
class SpinLock {
public:
    void lock()
    {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

struct InstanceTable {
    SpinLock lock;
    std::vector<std::unique_ptr<Instance>> live;

    // Index of the instance, or live.size(); with the lock held.
    std::size_t IndexOf(FFInstanceID id) const
    {
        const auto found = std::find_if(live.begin(), live.end(), [id](const std::unique_ptr<Instance>& instance) {
            return reinterpret_cast<FFInstanceID>(instance.get()) == id;
        });
        return static_cast<std::size_t>(found - live.begin());
    }
};

// At namespace scope, not in a function, so no thread-safe static guard is
// needed either. Instances a host never deinstantiated go with the module
// when it unloads.
InstanceTable g_table;

}  // namespace

FFInstanceID AddInstance(std::unique_ptr<Instance> instance)
{
    InstanceTable& table = g_table;
    const std::lock_guard<SpinLock> hold(table.lock);
    const FFInstanceID id = reinterpret_cast<FFInstanceID>(instance.get());
    table.live.push_back(std::move(instance));
    return id;
}

Instance* FindInstance(FFInstanceID id)
{
    InstanceTable& table = g_table;
    const std::lock_guard<SpinLock> hold(table.lock);
    const std::size_t index = table.IndexOf(id);
    return index < table.live.size() ? table.live[index].get() : nullptr;
}

bool RemoveInstance(FFInstanceID id)
{
    std::unique_ptr<Instance> removed;  // destroyed after the lock is let go
    InstanceTable& table = g_table;
    const std::lock_guard<SpinLock> hold(table.lock);
    const std::size_t index = table.IndexOf(id);
    if (index == table.live.size()) return false;
    removed = std::move(table.live[index]);
    table.live.erase(table.live.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

}  // namespace orvane_ff
