/*
 * ProbeLog: the test side of the probe plug-in (tests/fixture_plugins/probe). A test
 * holds one while it drives a host that loads the probe, tells the probe how to
 * answer, and reads back every call the probe received, in order, with the
 * probe's own loads and unloads among them. The record and the answers live
 * in the probe channel (probe_channel.h), so they survive the probe being
 * unloaded and loaded again, and they are shared with the probe wherever it
 * runs in this process (a binding, a filter inside a graph) or in a child
 * process started while the ProbeLog exists.
 *
 *   orvane_test::ProbeLog log;              // before anything loads the probe
 *   log.Reset();
 *   orvane_probe::ProbeAnswers answers{};
 *   answers.Answer(FF_INITIALISE, 0x80004005);
 *   log.SetAnswers(answers);
 *   ... load and drive the probe ...
 *   EXPECT_EQ(log.Codes(), (std::vector<uint32_t>{orvane_probe::kEventLoaded, FF_INITIALISE}));
 *   EXPECT_EQ(log.FlaggedCount(), 0u);
 *
 * Declare the ProbeLog before the object that holds the probe, so the probe's
 * unload is still recorded when both go out of scope.
 */
#ifndef ORVANE_TESTS_SUPPORT_PROBE_LOG_H
#define ORVANE_TESTS_SUPPORT_PROBE_LOG_H

#include <cstdint>
#include <vector>

#include "probe_channel.h"

namespace orvane_test {

using orvane_probe::ProbeAnswers;
using orvane_probe::ProbeCall;

class ProbeLog {
public:
    // Opens this process's channel, creating it when needed, and sets
    // ORVANE_PROBE_CHANNEL so child processes use the same one. Keeps the
    // record and answers as they are; call Reset() to start clean.
    ProbeLog();
    ~ProbeLog();
    ProbeLog(const ProbeLog&) = delete;
    ProbeLog& operator=(const ProbeLog&) = delete;

    // Forgets every recorded call and restores the default answers. Instances
    // live in a loaded probe stay live.
    void Reset();
    // Forgets every recorded call, keeping the answers.
    void ClearCalls();
    // Replaces the answers; the probe uses them from its next call on.
    void SetAnswers(const ProbeAnswers& answers);

    // The recorded calls in the order they arrived (the first
    // orvane_probe::kMaxCalls of them).
    std::vector<ProbeCall> Calls() const;
    // Their codes alone, for checking an order.
    std::vector<uint32_t> Codes() const;
    // The recorded calls that broke the host's rules (ProbeCall::flag set).
    std::vector<ProbeCall> FlaggedCalls() const;
    // Every call and every flagged call since Reset(), also those beyond the record.
    uint32_t TotalCalls() const;
    uint32_t FlaggedCount() const;

private:
    orvane_probe::ProbeChannel m_channel;
};

}  // namespace orvane_test

#endif
