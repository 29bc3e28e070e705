// RunChecker: each segment of a run in order and whole, checked as frames pass.
#include "run_checker.h"

#include <mutex>

namespace orvane_stress {

// Opens the run with one empty segment whose next frame is `first`. The pending seek gets the same
// value, so a flush with no ExpectSeek before it restarts there. m_delivered and m_looks are left
// alone, as they add up over runs.
void RunChecker::StartRun(uint32_t first, uint32_t end)
{
    std::lock_guard<orvane_test::TestLock> hold(m_lock);
    m_end = end;
    m_pendingSeek = first;
    m_segments.assign(1, Segment{first, 0, first});
    m_failure.clear();
}

// Only notes the frame. The segment opens in OnEndFlush, so frames that arrive before the flush
// ends still count against the old one.
void RunChecker::ExpectSeek(uint32_t first)
{
    std::lock_guard<orvane_test::TestLock> hold(m_lock);
    m_pendingSeek = first;
}

// Takes no lock itself: the caller must hold m_lock. Later faults are dropped, since one lost
// frame makes those after it mismatch too.
void RunChecker::Fail(const std::string& what)
{
    if (m_failure.empty()) m_failure = what;
}

void RunChecker::OnSample(IMediaSample* sample)
{
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data))) data = nullptr;
    // A null pointer or a length of zero or less reads as Unreadable, so it fails the run below.
    const StampReading reading =
        ReadStamps(data, length > 0 ? static_cast<size_t>(length) : 0, m_probeXor);

    std::lock_guard<orvane_test::TestLock> hold(m_lock);
    ++m_delivered;
    Segment& segment = m_segments.back();
    switch (reading.look) {
    case FrameLook::Untouched: ++m_looks.untouched; break;
    case FrameLook::Inverted: ++m_looks.inverted; break;
    case FrameLook::Xored: ++m_looks.xored; break;
    case FrameLook::Unreadable:
        Fail("a frame after frame " + std::to_string(segment.next) + " of segment " +
             std::to_string(m_segments.size()) + " has unreadable or disagreeing stamps");
        break;
    }
    if (segment.next >= m_end) {
        Fail("segment " + std::to_string(m_segments.size()) + " went on past the last frame");
    } else if (reading.look != FrameLook::Unreadable && reading.frame != segment.next) {
        Fail("segment " + std::to_string(m_segments.size()) + " (from frame " + std::to_string(segment.first) +
             "): frame " + std::to_string(reading.frame) + " came where frame " + std::to_string(segment.next) +
             " was due");
    }
    // Moves on by one even after a mismatch: if 2, 3, 5 arrive, 5 fails where 4 was due, and 5 is
    // due next.
    ++segment.count;
    ++segment.next;
    m_arrived.NotifyAll();
}

void RunChecker::OnEndFlush()
{
    std::lock_guard<orvane_test::TestLock> hold(m_lock);
    m_segments.push_back(Segment{m_pendingSeek, 0, m_pendingSeek});
    m_arrived.NotifyAll();
}

bool RunChecker::WaitForFrames(uint32_t count, DWORD timeoutMs)
{
    std::lock_guard<orvane_test::TestLock> hold(m_lock);
    // The segment is looked up on each check, as a flush may have added one. With the end at 10, a
    // segment from 8 satisfies a count of 5 after two frames.
    return m_arrived.Wait(m_lock, timeoutMs, [&] {
        const Segment& segment = m_segments.back();
        return segment.count >= count || segment.next >= m_end;
    });
}

bool RunChecker::ReachedEnd()
{
    std::lock_guard<orvane_test::TestLock> hold(m_lock);
    return m_segments.back().next >= m_end;
}

::testing::AssertionResult RunChecker::CheckRun(bool complete)
{
    std::lock_guard<orvane_test::TestLock> hold(m_lock);
    if (!m_failure.empty()) return ::testing::AssertionFailure() << m_failure;
    const Segment& last = m_segments.back();
    // Only the last segment must reach the end, since a seek may cut earlier ones short.
    if (complete && last.next != m_end) {
        return ::testing::AssertionFailure() << "the run completed with segment " << m_segments.size() << " (from frame "
                                             << last.first << ") ending before frame " << last.next << " of "
                                             << m_end;
    }
    return ::testing::AssertionSuccess();
}

// Segments {2, 4, 6} and {4, 1, 5} give "from 2: 4 frames; from 4: 1 frames", then the end.
std::string RunChecker::Describe()
{
    std::lock_guard<orvane_test::TestLock> hold(m_lock);
    std::string text;
    for (const Segment& segment : m_segments) {
        if (!text.empty()) text += "; ";
        text += "from " + std::to_string(segment.first) + ": " + std::to_string(segment.count) + " frames";
    }
    return text + " (the run ends before frame " + std::to_string(m_end) + ")";
}

uint64_t RunChecker::FramesDelivered()
{
    std::lock_guard<orvane_test::TestLock> hold(m_lock);
    return m_delivered;
}

// The three counts can sum to less than FramesDelivered, which includes unreadable frames.
LookCounts RunChecker::Looks()
{
    std::lock_guard<orvane_test::TestLock> hold(m_lock);
    return m_looks;
}

}  // namespace orvane_stress
