/*
 * ProbeLog over the probe channel's shared block.
 */
#include "probe_log.h"

#include <cerrno>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace orvane_test {

using orvane_probe::ProbeChannelLock;

// Opens the channel in the constructor or throws, so the other methods can use the block without a
// null check. Each access to the block then takes its spin lock for that one call. Codes() and
// FlaggedCalls() filter the copy Calls() returns and must not hold the lock themselves: it is not
// recursive, and a second take would spin forever.
ProbeLog::ProbeLog()
{
    if (!m_channel.Open()) {
#if defined(_WIN32)
        const unsigned long error = GetLastError();
#else
        const unsigned long error = static_cast<unsigned long>(errno);
#endif
        throw std::runtime_error(std::string("the probe channel ") + m_channel.Name() + " cannot be opened (error " +
                                 std::to_string(error) + ")");
    }
#if defined(_WIN32)
    SetEnvironmentVariableA("ORVANE_PROBE_CHANNEL", m_channel.Name());
#else
    // A name made from this process's id must be published too, or a child would derive another
    // from its own id and open a different block.
    setenv("ORVANE_PROBE_CHANNEL", m_channel.Name(), 1);
#endif
}

ProbeLog::~ProbeLog()
{
    m_channel.Close();
}

void ProbeLog::Reset()
{
    ProbeChannelLock lock(m_channel.Block());
    orvane_probe::ResetBlock(m_channel.Block());
}

void ProbeLog::ClearCalls()
{
    ProbeChannelLock lock(m_channel.Block());
    orvane_probe::ClearCalls(m_channel.Block());
}

void ProbeLog::SetAnswers(const ProbeAnswers& answers)
{
    ProbeChannelLock lock(m_channel.Block());
    m_channel.Block()->answers = answers;
}

std::vector<ProbeCall> ProbeLog::Calls() const
{
    ProbeChannelLock lock(m_channel.Block());
    const orvane_probe::ProbeChannelBlock* block = m_channel.Block();
    // callCount stops at kMaxCalls, which keeps the range inside the array; the vector is built
    // before the lock's destructor runs.
    return std::vector<ProbeCall>(block->calls, block->calls + block->callCount);
}

std::vector<uint32_t> ProbeLog::Codes() const
{
    std::vector<uint32_t> codes;
    for (const ProbeCall& call : Calls()) codes.push_back(call.code);
    return codes;
}

std::vector<ProbeCall> ProbeLog::FlaggedCalls() const
{
    std::vector<ProbeCall> flagged;
    for (const ProbeCall& call : Calls())
        if (call.flag != orvane_probe::kFlagNone) flagged.push_back(call);
    return flagged;
}

uint32_t ProbeLog::TotalCalls() const
{
    ProbeChannelLock lock(m_channel.Block());
    return m_channel.Block()->totalCalls;
}

uint32_t ProbeLog::FlaggedCount() const
{
    ProbeChannelLock lock(m_channel.Block());
    return m_channel.Block()->flaggedCount;
}

}  // namespace orvane_test
