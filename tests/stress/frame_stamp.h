/*
 * Frame stamps: a frame's number written into it at three places (its first
 * bytes, the middle, its last bytes), so a large frame can be told apart and
 * checked as it passes without comparing every byte. Each stamp stays
 * readable after every way a frame may leave the filter: untouched (no
 * plug-in, or one that changes nothing), inverted (the shipped invert effect
 * at full amount) or XORed with the probe plug-in's byte. All three stamps
 * must agree: a frame processed in part shows two looks.
 */
#ifndef ORVANE_TESTS_STRESS_FRAME_STAMP_H
#define ORVANE_TESTS_STRESS_FRAME_STAMP_H

#include <cstddef>
#include <cstdint>

namespace orvane_stress {

enum class FrameLook { Untouched, Inverted, Xored, Unreadable };

struct StampReading {
    FrameLook look = FrameLook::Unreadable;
    uint32_t frame = 0;
};

// Bytes a frame needs to hold the three stamps without overlap.
constexpr size_t kMinStampedFrame = 3 * 8;

// Writes the stamps of frame `number` into a frame of `size` bytes (at least
// kMinStampedFrame).
void WriteStamps(uint8_t* frame, size_t size, uint32_t number);

// Reads the three stamps back; Unreadable unless each reads as one of the
// looks (Xored with `probeXor`) and all three agree in look and number.
StampReading ReadStamps(const uint8_t* frame, size_t size, uint8_t probeXor);

}  // namespace orvane_stress

#endif
