/*
 * The probe channel: a named shared-memory block through which the probe
 * plug-in (tests/fixture_plugins/probe) records every call it receives and reads the
 * answers a test wants from it. Both sides open the block by name, creating
 * it when it does not exist yet, so the record and the answers survive the
 * probe being unloaded and loaded again. The block is all zero when created,
 * and all-zero answers are the probe's defaults.
 *
 * The name is the value of ORVANE_PROBE_CHANNEL when that is set, else one
 * derived from the process id: every test process has its own channel, and a
 * child process started with ORVANE_PROBE_CHANNEL inherited writes into its
 * parent's. Windows: a named file mapping, alive while any side holds it.
 * Elsewhere: a POSIX shared-memory object, removed by the last side to close.
 *
 * The layout uses fixed-width fields only, so 32- and 64-bit processes agree.
 * Tests use it through ProbeLog (probe_log.h); the probe compiles this file in.
 */
#ifndef ORVANE_TESTS_SUPPORT_PROBE_CHANNEL_H
#define ORVANE_TESTS_SUPPORT_PROBE_CHANNEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/freeframe.h"

namespace orvane_probe {

// Pseudo function codes: the probe records its own load and unload (process
// attach and detach of the library) in the same sequence as the calls.
constexpr uint32_t kEventLoaded = 0x10000;
constexpr uint32_t kEventUnloaded = 0x10001;

// Why a call broke the host's rules.
enum Flag : uint32_t {
    kFlagNone = 0,
    kFlagInstanceNotLive = 1,  // an instance call for an id that is not a live instance of this load
    kFlagNullFrame = 2,        // FF_PROCESSFRAME without a frame
};

constexpr uint32_t kMaxCalls = 4096;
constexpr uint32_t kMaxParameters = 8;
constexpr uint32_t kMaxOverrides = 4;
constexpr uint32_t kMaxInstanceIds = 4;
constexpr uint32_t kNameBytes = 16;

// One call as the probe received and answered it.
struct ProbeCall {
    uint32_t code;        // function code, or kEventLoaded / kEventUnloaded
    uint32_t flag;        // Flag
    uint64_t param;       // at full width
    uint64_t instanceId;  // at full width
    uint64_t answer;      // what the probe returned, at full width
    uint32_t dataSize;    // bytes of data: 16 for FF_INSTANTIATE, 8 for FF_SETPARAMETER, else 0
    uint8_t data[16];     // the VideoInfoStruct or SetParameterStruct that param pointed to

    VideoInfoStruct VideoInfo() const
    {
        VideoInfoStruct info{};
        std::memcpy(&info, data, sizeof info);
        return info;
    }
    SetParameterStruct Parameter() const
    {
        SetParameterStruct change{};
        std::memcpy(&change, data, sizeof change);
        return change;
    }
};

// "Answer code with this value": the probe records the call and answers the
// value instead of doing what the code asks (no instance is made, no value set).
struct ProbeOverride {
    uint32_t code;
    uint32_t enabled;
    uint64_t answer;
};

// How the probe answers. All zero: FF_INITIALISE succeeds, instances get ids
// 0x5100, 0x5110, 0x5120 ... (one per FF_INSTANTIATE since the last reset), no
// parameters, no display texts, 24-bit video only, frames untouched.
struct ProbeAnswers {
    ProbeOverride overrides[kMaxOverrides];
    uint64_t instanceIds[kMaxInstanceIds];  // ids for the first FF_INSTANTIATEs, in order
    uint32_t instanceIdCount;
    uint32_t parameterCount;
    uint8_t parameterNames[kMaxParameters][kNameBytes];
    float parameterDefaults[kMaxParameters];
    float parameterValues[kMaxParameters];  // current values: FF_SETPARAMETER changes them
    // FF_GETPARAMETERDISPLAY's 16 bytes for a live instance; all zero: FF_FAIL.
    uint8_t parameterDisplays[kMaxParameters][kNameBytes];
    // Nonzero: FF_PROCESSFRAME XORs every byte of the frame (width * height
    // pixels of the instance's depth, 3 or 4 bytes) with its low byte.
    uint32_t frameXor;
    // Nonzero: FF_GETPLUGINCAPS answers FF_TRUE for the FF_CAP_*BITVIDEO whose
    // bit (1 << FF_CAP_...) is set and FF_FALSE for the others.
    uint32_t videoCapabilities;
    // FF_PROCESSFRAME reads and writes back this many bytes after the frame,
    // as plug-ins that move 3-byte pixels 4 bytes at a time do: a buffer that
    // ends sooner faults, or the sanitizers see it.
    uint32_t touchPastFrame;
    uint32_t reserved;

    // Answers `code` with `answer`. At most kMaxOverrides codes.
    void Answer(uint32_t code, uint64_t answer)
    {
        for (ProbeOverride& o : overrides) {
            if (!o.enabled || o.code == code) {
                o = ProbeOverride{code, 1, answer};
                return;
            }
        }
    }
    // The next FF_INSTANTIATE without an id of its own answers `id`.
    void AddInstanceId(uint64_t id)
    {
        if (instanceIdCount < kMaxInstanceIds) instanceIds[instanceIdCount++] = id;
    }
    // Adds a parameter; exactly 16 bytes are read from name16 and from
    // display16 (when given), NULs included.
    void AddParameter(const char* name16, float defaultValue, float value, const char* display16 = nullptr)
    {
        if (parameterCount >= kMaxParameters) return;
        std::memcpy(parameterNames[parameterCount], name16, kNameBytes);
        if (display16 != nullptr) std::memcpy(parameterDisplays[parameterCount], display16, kNameBytes);
        parameterDefaults[parameterCount] = defaultValue;
        parameterValues[parameterCount] = value;
        ++parameterCount;
    }
};

// The shared block. Every field below `lock` is read and written only while
// the lock is held.
struct ProbeChannelBlock {
    uint32_t lock;      // spin lock, 0 = free
    uint32_t openers;   // sides that have the block open (POSIX: the last removes the name)
    uint32_t removed;   // POSIX: the name is gone; an opener must create a new block
    uint32_t callCount;   // calls stored in `calls`
    uint32_t totalCalls;  // calls received, stored or not
    uint32_t flaggedCount;  // flagged calls received, stored or not
    uint32_t instantiateCount;
    uint32_t reserved;
    ProbeAnswers answers;
    ProbeCall calls[kMaxCalls];
};

static_assert(sizeof(ProbeCall) == 56, "ProbeCall has one layout for 32- and 64-bit sides");
static_assert(sizeof(ProbeAnswers) == 440, "ProbeAnswers has one layout for 32- and 64-bit sides");

// A view of this process's channel. Deliberately trivially destructible: the
// probe keeps one in static storage and closes it itself when it unloads,
// after recording the unload, which a static destructor run first would lose.
// ProbeLog is the owner on the test side.
class ProbeChannel {
public:
    constexpr ProbeChannel() = default;
    ProbeChannel(const ProbeChannel&) = delete;
    ProbeChannel& operator=(const ProbeChannel&) = delete;

    // Opens the channel named by ChannelName(), creating it when needed.
    bool Open();
    // Closes the view; harmless when not open.
    void Close();
    ProbeChannelBlock* Block() const { return m_block; }
    const char* Name() const { return m_name; }

    // The channel's name: ORVANE_PROBE_CHANNEL, or one made from the process id.
    static void ChannelName(char* name, size_t size);

private:
    bool MapOnce();
    void Unmap();

    ProbeChannelBlock* m_block = nullptr;
    char m_name[128] = {};
#if defined(_WIN32)
    void* m_mapping = nullptr;
#endif
};

// Holds the block's spin lock for its lifetime.
class ProbeChannelLock {
public:
    explicit ProbeChannelLock(ProbeChannelBlock* block);
    ~ProbeChannelLock();
    ProbeChannelLock(const ProbeChannelLock&) = delete;
    ProbeChannelLock& operator=(const ProbeChannelLock&) = delete;

private:
    ProbeChannelBlock* m_block;
};

// Clears the record and restores the default answers. Call with the lock held.
void ResetBlock(ProbeChannelBlock* block);

// Clears the record alone. Call with the lock held.
void ClearCalls(ProbeChannelBlock* block);

// Appends one call to the record. Call with the lock held.
void RecordCall(ProbeChannelBlock* block, const ProbeCall& call);

}  // namespace orvane_probe

#endif
