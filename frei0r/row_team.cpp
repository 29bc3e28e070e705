// A job over a frame's rows on a few threads, see row_team.h.
#include "row_team.h"

#include <algorithm>
#include <system_error>

namespace orvane_bridge {

namespace {

// Chunks of fewer rows are not worth a thread's taking; a few chunks a
// thread let the quicker ones take the share of a late one.
constexpr uint32_t kChunkRows = 16;
constexpr uint32_t kChunksPerThread = 4;

uint32_t RoundOf(uint64_t next)
{
    return static_cast<uint32_t>(next >> 32);
}

}  // namespace

RowTeam::RowTeam(unsigned threads)
{
    for (unsigned i = 1; i < threads; ++i) {
        try {
            m_helpers.emplace_back([this] { Help(); });
        } catch (const std::system_error&) {
            break;  // the team is smaller
        }
    }
}

RowTeam::~RowTeam()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
    }
    m_started.notify_all();
    for (std::thread& helper : m_helpers) helper.join();
}

void RowTeam::RunCalls(uint32_t rows, Call call, void* context)
{
    if (m_helpers.empty() || rows < 2 * kChunkRows) return call(context, 0, rows);
    const uint32_t chunks = std::min(rows / kChunkRows, Threads() * kChunksPerThread);
    uint32_t round;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_call.store(call, std::memory_order_relaxed);
        m_context.store(context, std::memory_order_relaxed);
        m_rows.store(rows, std::memory_order_relaxed);
        m_chunks.store(chunks, std::memory_order_relaxed);
        m_done.store(0, std::memory_order_relaxed);
        round = RoundOf(m_next.load(std::memory_order_relaxed)) + 1;
        m_next.store(uint64_t{round} << 32, std::memory_order_release);
    }
    m_started.notify_all();
    Work(round);
    std::unique_lock<std::mutex> hold(m_lock);
    m_finished.wait(hold, [&] { return m_done.load(std::memory_order_acquire) == chunks; });
}

void RowTeam::Help()
{
    uint32_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_started.wait(hold, [&] { return m_quit || RoundOf(m_next.load(std::memory_order_relaxed)) != seen; });
            if (m_quit) return;
            seen = RoundOf(m_next.load(std::memory_order_relaxed));
        }
        Work(seen);
    }
}

void RowTeam::Work(uint32_t round)
{
    uint64_t next = m_next.load(std::memory_order_acquire);
    for (;;) {
        // The job read here is this round's while a chunk of it is still to take: the
        // next round's is written only once every chunk of this one is done.
        const uint32_t chunks = m_chunks.load(std::memory_order_relaxed);
        const uint32_t chunk = static_cast<uint32_t>(next);
        if (RoundOf(next) != round || chunk >= chunks) return;
        if (!m_next.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) continue;
        const uint64_t rows = m_rows.load(std::memory_order_relaxed);
        const uint32_t first = static_cast<uint32_t>(rows * chunk / chunks);
        const uint32_t end = static_cast<uint32_t>(rows * (chunk + 1) / chunks);
        m_call.load(std::memory_order_relaxed)(m_context.load(std::memory_order_relaxed), first, end - first);
        if (m_done.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_finished.notify_one();
        }
        next = m_next.load(std::memory_order_acquire);
    }
}

}  // namespace orvane_bridge
