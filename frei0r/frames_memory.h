/*
 * FramesMemory: the frames file of one instance (protocol/frame_protocol.h),
 * a memfd mapped into orvane.so, which the worker maps too by the path
 * /proc/<our pid>/fd/<its fd> (on Wine's Z: drive). It has no name in any
 * folder, so nothing is left behind however the host ends: the memory goes
 * with the last process that maps it.
 */
#ifndef ORVANE_FREI0R_FRAMES_MEMORY_H
#define ORVANE_FREI0R_FRAMES_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane_bridge {

class FramesMemory {
public:
    FramesMemory() = default;
    FramesMemory(const FramesMemory&) = delete;
    FramesMemory& operator=(const FramesMemory&) = delete;
    ~FramesMemory();

    // `bytes` of zeroed shared memory; false with the reason in *error.
    bool Create(uint64_t bytes, std::string* error);
    uint8_t* Bytes() const { return m_bytes; }
    // The path by which another process of this user opens the same memory.
    std::string PathForWorker() const;

private:
    int m_fd = -1;
    uint8_t* m_bytes = nullptr;
    std::size_t m_size = 0;
};

}  // namespace orvane_bridge

#endif
