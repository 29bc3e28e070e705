// The instance's frames file in shared memory, see frames_memory.h.
#include "frames_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane_bridge {

// Creates an anonymous memory file, maps it shared, and names it through this process's /proc
// entry for the worker to open. Create must succeed before the other calls are of use, and the
// descriptor stays open until destruction because the path refers to it.
FramesMemory::~FramesMemory()
{
    if (m_bytes) munmap(m_bytes, m_size);
    if (m_fd >= 0) close(m_fd);
}

bool FramesMemory::Create(uint64_t bytes, std::string* error)
{
    m_fd = memfd_create("orvane-frames", MFD_CLOEXEC);
    // A new memfd has no length; ftruncate sets it and supplies the zeros.
    if (m_fd < 0 || ftruncate(m_fd, static_cast<off_t>(bytes)) != 0) {
        *error = std::string("cannot make the frames memory: ") + std::strerror(errno);
        return false;
    }
    void* mapped = mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (mapped == MAP_FAILED) {
        *error = std::string("cannot map the frames memory: ") + std::strerror(errno);
        return false;
    }
    m_bytes = static_cast<uint8_t*>(mapped);
    m_size = static_cast<std::size_t>(bytes);
    return true;
}

std::string FramesMemory::PathForWorker() const
{
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(m_fd);
}

}  // namespace orvane_bridge
