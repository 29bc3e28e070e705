/*
 * RunChecker: what reaches the renderer during one run of the stress graph,
 * checked frame by frame as it passes. A run streams the frames
 * [first, end) from the source's start position; each seek while the run is
 * on flushes the stream and starts a new segment at the seek's frame. Within
 * a segment every frame must come once, in order, with readable stamps (a
 * frame the plug-in processed in part shows two looks and reads as
 * unreadable); a run that completes ends its last segment at the last frame.
 *
 * The renderer's hooks call OnSample (streaming thread) and OnEndFlush (the
 * seeking thread); the controller calls the rest while it drives the graph.
 */
#ifndef ORVANE_TESTS_STRESS_RUN_CHECKER_H
#define ORVANE_TESTS_STRESS_RUN_CHECKER_H

#include <windows.h>
#include <strmif.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame_stamp.h"
#include "test_lock.h"

namespace orvane_stress {

// How many frames of each look have passed, over every run.
struct LookCounts {
    uint64_t untouched = 0;
    uint64_t inverted = 0;
    uint64_t xored = 0;
};

class RunChecker {
public:
    explicit RunChecker(uint8_t probeXor) : m_probeXor(probeXor) {}

    // With the graph stopped: the next run streams [first, end).
    void StartRun(uint32_t first, uint32_t end);
    // Before a seek to `first` while the run is on: the segment after the
    // flush it causes starts there.
    void ExpectSeek(uint32_t first);

    // Renderer hooks.
    void OnSample(IMediaSample* sample);
    void OnEndFlush();

    // Waits until the current segment holds `count` frames or the run's last
    // frame, at most timeoutMs (a guard); false when the time ran out.
    bool WaitForFrames(uint32_t count, DWORD timeoutMs);
    // The current segment has reached the run's last frame.
    bool ReachedEnd();

    // After the run, with the graph stopped: every segment began where it
    // should and ran on frame by frame; `complete`: the last one reached the end.
    ::testing::AssertionResult CheckRun(bool complete);

    // The run's segments so far, for a report: "from 2: 2..5; from 4: 4..".
    std::string Describe();

    uint64_t FramesDelivered();
    LookCounts Looks();

private:
    struct Segment {
        uint32_t first;     // the frame it must start with
        uint32_t count;     // frames seen
        uint32_t next;      // the frame expected next
    };
    void Fail(const std::string& what);

    const uint8_t m_probeXor;
    orvane_test::TestLock m_lock;
    orvane_test::TestCondition m_arrived;
    uint32_t m_end = 0;
    uint32_t m_pendingSeek = 0;
    std::vector<Segment> m_segments;
    std::string m_failure;  // the first fault of this run
    uint64_t m_delivered = 0;
    LookCounts m_looks;
};

}  // namespace orvane_stress

#endif
