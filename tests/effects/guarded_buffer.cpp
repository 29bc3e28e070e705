// Buffers followed by an inaccessible page.
#include "guarded_buffer.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orvane_test {

namespace {

constexpr uint8_t kLead = 0xA5;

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

GuardedBuffer::GuardedBuffer(std::size_t size) : m_size(size)
{
    const std::size_t page = PageSize();
    // The size is rounded up to whole pages, then one more page is added, so some lead exists even
    // when the size is an exact multiple. With 4096-byte pages, 100 bytes give 8192 usable and
    // 12288 mapped.
    const std::size_t usable = (size + page - 1) / page * page + page;  // at least one page of lead
    m_mapped = usable + page;
#ifdef _WIN32
    m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, m_mapped, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    // Going on without the inaccessible page would let overruns pass unnoticed, so a failure ends
    // the process.
    if (m_base == nullptr || !VirtualProtect(m_base + usable, page, PAGE_NOACCESS, &old)) std::abort();
#else
    void* mapped = mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) std::abort();
    m_base = static_cast<uint8_t*>(mapped);
    if (mprotect(m_base + usable, page, PROT_NONE) != 0) std::abort();
#endif
    // The bytes are pushed against the inaccessible page, so their start is generally unaligned:
    // 100 bytes in 8192 begin at offset 8092.
    m_data = m_base + usable - size;
    for (uint8_t* p = m_base; p < m_data; ++p) *p = kLead;
}

GuardedBuffer::~GuardedBuffer()
{
#ifdef _WIN32
    // MEM_RELEASE demands a size of zero and the address VirtualAlloc returned, hence m_base and
    // not m_data.
    VirtualFree(m_base, 0, MEM_RELEASE);
#else
    munmap(m_base, m_mapped);
#endif
}

bool GuardedBuffer::LeadUntouched() const
{
    for (const uint8_t* p = m_base; p < m_data; ++p)
        if (*p != kLead) return false;
    return true;
}

}  // namespace orvane_test
