/*
 * RowTeam: a job over a frame's rows shared by a few threads, the caller
 * among them. The conversions between the host's frame and the worker's
 * are bound by what one core can move to and from memory (a 4K frame's pack
 * and unpack move some 150 MB); a few cores move it in a fraction of the
 * time.
 *
 * Run splits the rows into chunks that the threads take as they come, the
 * caller first: a helper that the system is slow to wake leaves its share
 * to the others, and the call returns once every chunk is done. A team of
 * one thread runs the job on the caller, whole.
 *
 * Threads: one thread calls Run at a time (an instance's frei0r calls come
 * one at a time); the helpers wait between calls and are joined by the
 * destructor. Nothing is allocated per call.
 */
#ifndef ORVANE_FREI0R_ROW_TEAM_H
#define ORVANE_FREI0R_ROW_TEAM_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane_bridge {

class RowTeam {
public:
    // `threads` in all, the caller included; fewer when the system starts
    // no more.
    explicit RowTeam(unsigned threads);
    RowTeam(const RowTeam&) = delete;
    RowTeam& operator=(const RowTeam&) = delete;
    ~RowTeam();

    unsigned Threads() const { return static_cast<unsigned>(m_helpers.size()) + 1; }

    // job(first, count) for runs of rows that together are [0, rows), each
    // once; returns when all are done.
    template <class Job>
    void Run(uint32_t rows, Job& job)
    {
        RunCalls(rows, [](void* context, uint32_t first, uint32_t count) { (*static_cast<Job*>(context))(first, count); },
                 &job);
    }

private:
    using Call = void (*)(void* context, uint32_t first, uint32_t count);

    void RunCalls(uint32_t rows, Call call, void* context);
    void Help();
    // Takes and does chunks of round `round` while there are any.
    void Work(uint32_t round);

    std::vector<std::thread> m_helpers;
    std::mutex m_lock;
    std::condition_variable m_started;   // a round, or the end
    std::condition_variable m_finished;  // every chunk of the round done
    bool m_quit = false;
    // The round's number (high half) and its next chunk (low half): a helper
    // takes a chunk only of the round it read the job for.
    std::atomic<uint64_t> m_next{0};
    std::atomic<Call> m_call{nullptr};
    std::atomic<void*> m_context{nullptr};
    std::atomic<uint32_t> m_rows{0};
    std::atomic<uint32_t> m_chunks{0};
    std::atomic<uint32_t> m_done{0};
};

}  // namespace orvane_bridge

#endif
