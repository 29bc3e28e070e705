/*
 * WorkerProcess: one instance's worker, as orvane.so sees it: the process,
 * the pipes of its standard input and output, and the news of its end.
 *
 * Either orvane.so starts it (Start: through the front end, `bin/orvane
 * worker PLUGIN`, which replaces itself with orvane-worker.exe under Wine),
 * or it takes the one a front end started for the process before the host
 * made the instance (TakeHandedOver: bin/orvane apply starts the worker
 * while ffmpeg opens INPUT, so the first frame finds it ready).
 *
 * A worker this library starts runs in a process group of its own, so a
 * Ctrl-C at the host's terminal reaches the host (which ends its instances),
 * not the worker behind its back. It is the child of a waiting thread,
 * which lives until the worker has ended, and it is killed should the host
 * die (PR_SET_PDEATHSIG): nothing outlives the host. It inherits no
 * descriptor of the host but its three pipes. What it writes on stderr
 * (Wine's chatter, and the front end's one `orvane:` line when it cannot
 * start the worker) is read as it comes, so the worker never waits on a full
 * pipe; the last `orvane:` line is kept.
 *
 * A handed-over worker is the front end's child, and the front end's
 * business otherwise (its stderr, its end should the front end die); the
 * environment names the descriptors the host inherited:
 *
 *   ORVANE_WORKER_FDS     "IN OUT ENDED PIDFD": the write end of the
 *                         worker's standard input, the read end of its
 *                         standard output, the read end of a pipe that
 *                         carries its wait status (4 bytes, as waitpid(2)
 *                         gives it) once it has ended, and a pidfd of it
 *   ORVANE_WORKER_PLUGIN  the `plugin` parameter it was started for
 *
 * The first instance of the process whose plug-in is that one takes it;
 * any other starts its own.
 *
 * Either way a worker's end is known from that news (the waiting thread
 * writes it for one this library starts), never from the end of its output:
 * Wine's server and desktop, started by a worker, inherit its pipes and
 * hold them open. It is killed through its pidfd, so never another process
 * that took its number.
 *
 * Writing to a worker that has gone gives false, never SIGPIPE.
 *
 * Threads: one instance's calls come from one thread at a time (frei0r's
 * rule); the waiting thread only records the end.
 */
#ifndef ORVANE_FREI0R_WORKER_PROCESS_H
#define ORVANE_FREI0R_WORKER_PROCESS_H

#include <sys/types.h>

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
    // Takes the worker handed over for `plugin` (see above); false when
    // there is none for it, or another instance has taken it.
    bool TakeHandedOver(const std::string& plugin);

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
    void SignalKill();

    bool m_running = false;  // started or taken, and not yet reaped by Stop
    pid_t m_pid = -1;        // of a worker this library started
    int m_pidfd = -1;
    int m_in = -1;     // the worker's standard input, our end
    int m_out = -1;    // its standard output
    int m_err = -1;    // its standard error, for a worker this library started
    int m_ended = -1;  // its wait status comes here once it has ended
    std::thread m_waiter;
    bool m_finished = false;
    bool m_outClosed = false;  // every writer of the pipe has gone
    bool m_errClosed = true;
    int m_exitCode = -1;
    int m_signal = 0;
    std::string m_errorText;  // stderr's unfinished line
    std::string m_lastMessage;
    uint8_t m_payload[orvane_protocol::kMaxPayload];
};

}  // namespace orvane_bridge

#endif
