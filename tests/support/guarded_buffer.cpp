// Buffers followed or preceded by an inaccessible page.
#include "guarded_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orvane_test {

namespace {

constexpr uint8_t kFiller = 0xA5;

std::size_t PageSize()
{
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

GuardedBuffer::GuardedBuffer(std::size_t size, Guarded side) : m_size(size)
{
    const std::size_t page = PageSize();
    const std::size_t usable = (size + page - 1) / page * page + page;  // at least one page of filler
    m_mapped = usable + page;
    // The usable pages, then the guard page; or the guard page first.
    const std::size_t guard = side == Guarded::End ? usable : 0;
#ifdef _WIN32
    m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, m_mapped, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    if (m_base == nullptr || !VirtualProtect(m_base + guard, page, PAGE_NOACCESS, &old)) std::abort();
#else
    void* mapped = mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) std::abort();
    m_base = static_cast<uint8_t*>(mapped);
    if (mprotect(m_base + guard, page, PROT_NONE) != 0) std::abort();
#endif
    m_usable = side == Guarded::End ? m_base : m_base + page;
    m_data = side == Guarded::End ? m_base + usable - size : m_usable;
    for (uint8_t* p = m_usable; p < m_usable + usable; ++p) *p = kFiller;
    m_usableSize = usable;
}

GuardedBuffer::~GuardedBuffer()
{
#ifdef _WIN32
    VirtualFree(m_base, 0, MEM_RELEASE);
#else
    munmap(m_base, m_mapped);
#endif
}

bool GuardedBuffer::FillerUntouched() const
{
    // Compared a page at a time with a page of filler: checked after every
    // stretch of every loop test, so kept quick.
    static const std::vector<uint8_t> filler(PageSize(), kFiller);
    const auto untouched = [](const uint8_t* from, const uint8_t* to) {
        for (; from < to; from += filler.size()) {
            const std::size_t n = std::min<std::size_t>(filler.size(), static_cast<std::size_t>(to - from));
            if (std::memcmp(from, filler.data(), n) != 0) return false;
        }
        return true;
    };
    return untouched(m_usable, m_data) && untouched(m_data + m_size, m_usable + m_usableSize);
}

}  // namespace orvane_test
