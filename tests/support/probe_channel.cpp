/*
 * The probe channel's shared block: naming, mapping, the spin lock and the
 * record. Compiled into the test support library and into the probe plug-in;
 * it depends on nothing but the platform, so it is safe in DllMain.
 */
#include "probe_channel.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orvane_probe {

namespace {

void YieldThread()
{
#if defined(_WIN32)
    SwitchToThread();
#else
    sched_yield();
#endif
}

}  // namespace

void ProbeChannel::ChannelName(char* name, size_t size)
{
#if defined(_WIN32)
    DWORD n = GetEnvironmentVariableA("ORVANE_PROBE_CHANNEL", name, static_cast<DWORD>(size));
    if (n > 0 && n < size) return;
    std::snprintf(name, size, "orvane_probe_%lu", static_cast<unsigned long>(GetCurrentProcessId()));
#else
    const char* chosen = std::getenv("ORVANE_PROBE_CHANNEL");
    if (chosen != nullptr && chosen[0] != '\0') {
        std::snprintf(name, size, "%s", chosen);
        return;
    }
    std::snprintf(name, size, "/orvane_probe_%ld", static_cast<long>(getpid()));
#endif
}

bool ProbeChannel::Open()
{
    if (m_block != nullptr) return true;
    ChannelName(m_name, sizeof m_name);
    // POSIX: a block whose last user removed its name while we opened it is
    // dead; open again, which creates a fresh one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!MapOnce()) return false;
        bool removed;
        {
            ProbeChannelLock lock(m_block);
            removed = m_block->removed != 0;
            if (!removed) ++m_block->openers;
        }
        if (!removed) return true;
        Unmap();
    }
    return false;
}

void ProbeChannel::Close()
{
    if (m_block == nullptr) return;
    {
        ProbeChannelLock lock(m_block);
        --m_block->openers;
#if !defined(_WIN32)
        // Windows frees the mapping with its last handle; a POSIX name stays
        // until removed.
        if (m_block->openers == 0) {
            m_block->removed = 1;
            shm_unlink(m_name);
        }
#endif
    }
    Unmap();
}

#if defined(_WIN32)

bool ProbeChannel::MapOnce()
{
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(ProbeChannelBlock), m_name);
    if (mapping == nullptr) return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ProbeChannelBlock));
    if (view == nullptr) {
        CloseHandle(mapping);
        return false;
    }
    m_mapping = mapping;
    m_block = static_cast<ProbeChannelBlock*>(view);
    return true;
}

void ProbeChannel::Unmap()
{
    UnmapViewOfFile(m_block);
    CloseHandle(static_cast<HANDLE>(m_mapping));
    m_mapping = nullptr;
    m_block = nullptr;
}

#else

bool ProbeChannel::MapOnce()
{
    int fd = shm_open(m_name, O_RDWR | O_CREAT, 0600);
    if (fd < 0) return false;
    // Both sides size it alike; a new object reads as zeros.
    void* view = MAP_FAILED;
    if (ftruncate(fd, sizeof(ProbeChannelBlock)) == 0)
        view = mmap(nullptr, sizeof(ProbeChannelBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (view == MAP_FAILED) return false;
    m_block = static_cast<ProbeChannelBlock*>(view);
    return true;
}

void ProbeChannel::Unmap()
{
    munmap(m_block, sizeof(ProbeChannelBlock));
    m_block = nullptr;
}

#endif

ProbeChannelLock::ProbeChannelLock(ProbeChannelBlock* block) : m_block(block)
{
    while (__atomic_exchange_n(&m_block->lock, 1u, __ATOMIC_ACQUIRE) != 0) YieldThread();
}

ProbeChannelLock::~ProbeChannelLock()
{
    __atomic_store_n(&m_block->lock, 0u, __ATOMIC_RELEASE);
}

void ResetBlock(ProbeChannelBlock* block)
{
    ClearCalls(block);
    block->instantiateCount = 0;
    block->answers = ProbeAnswers{};
}

void ClearCalls(ProbeChannelBlock* block)
{
    block->callCount = 0;
    block->totalCalls = 0;
    block->flaggedCount = 0;
}

void RecordCall(ProbeChannelBlock* block, const ProbeCall& call)
{
    ++block->totalCalls;
    if (call.flag != kFlagNone) ++block->flaggedCount;
    if (block->callCount < kMaxCalls) block->calls[block->callCount++] = call;
}

}  // namespace orvane_probe
