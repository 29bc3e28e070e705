/*
 * WorkerProcess: one instance's worker, as orvane.so sees it: the process
 * (started through the front end, `bin/orvane worker ...`, which replaces
 * itself with orvane-worker.exe under Wine), its three pipes, and a thread
 * that waits for it to end.
 *
 * The process starts in a process group of its own, so a Ctrl-C at the
 * host's terminal reaches the host (which ends its instances), not the
 * worker behind its back. It is the child of that waiting thread, which
 * lives until the worker has ended, and it is killed should the host die
 * (PR_SET_PDEATHSIG): nothing outlives the host. It inherits no descriptor
 * of the host but its three pipes.
 *
 * A worker's end is known from the thread (waitpid), never from the end of
 * its output: Wine's server, started by a worker, inherits the worker's
 * pipes and holds them open. What the worker writes on stderr (Wine's
 * chatter, and the front end's one `orvane:` line when it cannot start the
 * worker) is read as it comes, so the worker never waits on a full pipe;
 * the last `orvane:` line is kept.
 *
 * Writing to a worker that has gone gives false, never SIGPIPE.
 *
 * Threads: one instance's calls come from one thread at a time (frei0r's
 * rule); the waiting thread only records the end and signals it.
 */
#ifndef ORVANE_FREI0R_WORKER_PROCESS_H
#define ORVANE_FREI0R_WORKER_PROCESS_H

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "protocol/frame_protocol.h"

namespace orvane_bridge {

class WorkerProcess {
public:
    WorkerProcess() = default;
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;
    // Stops the worker (see Stop) if it still runs.
    ~WorkerProcess();

    // Starts argv[0] with argv; false with the reason in *error.
    bool Start(const std::vector<std::string>& argv, std::string* error);

    // Writes one whole message to the worker's input; false when it has gone.
    bool Send(const uint8_t* bytes, std::size_t size);

    enum class Reply {
        Received,   // *reply holds the next reply
        Ended,      // the worker ended first (ExitCode / Signal say how)
        TimedOut,   // no whole reply within the time
        Malformed,  // a reply orvane.so cannot read
    };
    // The next reply within `milliseconds` (negative: no limit).
    Reply Receive(orvane_protocol::Message* reply, int milliseconds);

    // Closes the worker's input, which tells it to end; its replies can
    // still be read.
    void CloseInput();
    // Ends the worker: closes its input (its normal end), waits up to
    // `milliseconds` for it to exit, kills it otherwise, and reaps it.
    void Stop(int milliseconds);
    // Kills the worker at once and reaps it.
    void Kill() { Stop(0); }

    // After the end: the exit code, or -1 when a signal ended it (Signal).
    int ExitCode() const { return m_exitCode; }
    int Signal() const { return m_signal; }
    // The last `orvane:` line the worker wrote on stderr, without the
    // prefix; empty when there was none.
    const std::string& LastMessage() const { return m_lastMessage; }

private:
    enum class Wait { Ready, Ended, TimedOut };
    // Until `fd` can be read (Ready), the worker ends, or the time is up;
    // reads stderr meanwhile. fd -1 waits only for the end.
    Wait WaitFor(int fd, int milliseconds);
    // Fills `count` bytes from the worker's output within the deadline.
    Reply ReadExact(uint8_t* bytes, std::size_t count, int64_t deadline);
    void DrainErrors();
    void NoteEnd();

    pid_t m_pid = -1;
    int m_in = -1;     // the worker's standard input, our end
    int m_out = -1;    // its standard output
    int m_err = -1;    // its standard error
    int m_ended = -1;  // eventfd: readable once the worker has ended
    std::thread m_waiter;
    std::atomic<int> m_status{0};  // waitpid's, set by the waiter before m_ended
    bool m_finished = false;
    bool m_outClosed = false;  // every writer of the pipe has gone
    bool m_errClosed = false;
    int m_exitCode = -1;
    int m_signal = 0;
    std::string m_errorText;  // stderr's unfinished line
    std::string m_lastMessage;
    uint8_t m_payload[orvane_protocol::kMaxPayload];
};

}  // namespace orvane_bridge

#endif
