// Frame stamps: a number, its complement and a marker byte, at three places.
#include "frame_stamp.h"

namespace orvane_stress {

namespace {

// One stamp: a marker byte (0 as written), the number's low three bytes and
// their complements, and the top byte. The marker tells the look: 0x00
// untouched, 0xFF inverted, the probe's byte XORed.
constexpr size_t kStampBytes = 8;

void WriteStamp(uint8_t* at, uint32_t number)
{
    at[0] = 0x00;
    for (int i = 0; i < 3; ++i) {
        at[1 + i] = static_cast<uint8_t>(number >> (8 * i));
        at[4 + i] = static_cast<uint8_t>(~at[1 + i]);
    }
    at[7] = static_cast<uint8_t>(number >> 24);
}

StampReading ReadStamp(const uint8_t* at, uint8_t probeXor)
{
    StampReading reading;
    uint8_t undo = 0;
    if (at[0] == 0x00) {
        reading.look = FrameLook::Untouched;
    } else if (at[0] == 0xFF) {
        reading.look = FrameLook::Inverted;
        undo = 0xFF;
    } else if (probeXor != 0 && at[0] == probeXor) {
        reading.look = FrameLook::Xored;
        undo = probeXor;
    } else {
        return StampReading{};
    }
    uint32_t number = 0;
    for (int i = 0; i < 3; ++i) {
        const uint8_t byte = static_cast<uint8_t>(at[1 + i] ^ undo);
        if (static_cast<uint8_t>(at[4 + i] ^ undo) != static_cast<uint8_t>(~byte)) return StampReading{};
        number |= uint32_t{byte} << (8 * i);
    }
    number |= uint32_t{static_cast<uint8_t>(at[7] ^ undo)} << 24;
    reading.frame = number;
    return reading;
}

// Where the three stamps go in a frame of `size` bytes.
void StampOffsets(size_t size, size_t offsets[3])
{
    offsets[0] = 0;
    offsets[1] = (size / 2) & ~(kStampBytes - 1);
    offsets[2] = size - kStampBytes;
}

}  // namespace

void WriteStamps(uint8_t* frame, size_t size, uint32_t number)
{
    if (size < kMinStampedFrame) return;
    size_t offsets[3];
    StampOffsets(size, offsets);
    for (size_t offset : offsets) WriteStamp(frame + offset, number);
}

StampReading ReadStamps(const uint8_t* frame, size_t size, uint8_t probeXor)
{
    if (!frame || size < kMinStampedFrame) return StampReading{};
    size_t offsets[3];
    StampOffsets(size, offsets);
    const StampReading first = ReadStamp(frame + offsets[0], probeXor);
    for (int i = 1; i < 3; ++i) {
        const StampReading other = ReadStamp(frame + offsets[i], probeXor);
        if (other.look != first.look || other.frame != first.frame) return StampReading{};
    }
    return first;
}

}  // namespace orvane_stress
