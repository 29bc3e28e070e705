// One instance's worker process, see worker_process.h.
#include "worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace orvane_bridge {

namespace {

constexpr std::size_t kMostErrorText = 4096;  // an unfinished stderr line longer than this is dropped
constexpr char kOrvanePrefix[] = "orvane: ";

int64_t NowMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void CloseFd(int* fd)
{
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeWorker(char* const* argv, pid_t parent, int in, int out, int err)
{
    // Killed with its parent thread, so nothing outlives the host.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    // The host's other descriptors are not the worker's to hold open.
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
        for (int fd = 3; fd < 65536; ++fd) close(fd);
    execv(argv[0], argv);
    _exit(127);
}

// The fork's answer, handed from the waiting thread to the starting one.
struct Forked {
    std::mutex lock;
    std::condition_variable done;
    bool answered = false;
    pid_t pid = -1;
    int error = 0;
};

}  // namespace

WorkerProcess::~WorkerProcess()
{
    Stop(0);
}

bool WorkerProcess::Start(const std::vector<std::string>& argv, std::string* error)
{
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    m_ended = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_ended < 0 || pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        *error = std::string("cannot make the worker's pipes: ") + std::strerror(errno);
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) CloseFd(fd);
        CloseFd(&m_ended);
        return false;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();

    // The thread that forks is the child's parent for PR_SET_PDEATHSIG: it
    // waits for the child and so lives as long as it does.
    Forked forked;
    std::atomic<int>* status = &m_status;
    const int ended = m_ended;
    m_waiter = std::thread([&forked, &args, parent, in, out, err, status, ended] {
        const pid_t pid = fork();
        if (pid == 0) BecomeWorker(args.data(), parent, in[0], out[1], err[1]);
        const int forkError = errno;
        {
            // Told under the lock: once it is released, `forked` (the
            // starting thread's) is not touched again.
            std::lock_guard<std::mutex> hold(forked.lock);
            forked.pid = pid;
            forked.error = forkError;
            forked.answered = true;
            forked.done.notify_one();
        }
        if (pid < 0) return;
        int waited = 0;
        while (waitpid(pid, &waited, 0) < 0 && errno == EINTR) {
        }
        status->store(waited);
        const uint64_t one = 1;
        const ssize_t written = write(ended, &one, sizeof one);
        (void)written;
    });
    {
        std::unique_lock<std::mutex> hold(forked.lock);
        forked.done.wait(hold, [&forked] { return forked.answered; });
    }
    CloseFd(&in[0]);
    CloseFd(&out[1]);
    CloseFd(&err[1]);
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    if (forked.pid < 0) {
        *error = std::string("cannot start the worker: ") + std::strerror(forked.error);
        m_waiter.join();
        CloseFd(&m_in);
        CloseFd(&m_out);
        CloseFd(&m_err);
        CloseFd(&m_ended);
        return false;
    }
    m_pid = forked.pid;
    fcntl(m_out, F_SETFL, fcntl(m_out, F_GETFL) | O_NONBLOCK);
    fcntl(m_err, F_SETFL, fcntl(m_err, F_GETFL) | O_NONBLOCK);
    return true;
}

bool WorkerProcess::Send(const uint8_t* bytes, std::size_t size)
{
    if (m_in < 0) return false;
    // A worker that has gone must not end the host with SIGPIPE.
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    bool ok = true;
    while (size > 0) {
        const ssize_t written = write(m_in, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            ok = false;
            if (errno == EPIPE) {
                const timespec now = {0, 0};
                sigtimedwait(&pipeSignal, nullptr, &now);
            }
            break;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

void WorkerProcess::DrainErrors()
{
    char chunk[4096];
    while (!m_errClosed) {
        const ssize_t got = read(m_err, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) m_errClosed = true;
        if (got <= 0) return;
        m_errorText.append(chunk, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = m_errorText.find('\n')) != std::string::npos) {
            std::string line = m_errorText.substr(0, end);
            m_errorText.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.compare(0, sizeof kOrvanePrefix - 1, kOrvanePrefix) == 0)
                m_lastMessage = line.substr(sizeof kOrvanePrefix - 1);
        }
        if (m_errorText.size() > kMostErrorText) m_errorText.clear();
    }
}

void WorkerProcess::NoteEnd()
{
    if (m_finished) return;
    uint64_t count;
    const ssize_t got = read(m_ended, &count, sizeof count);
    (void)got;
    const int status = m_status.load();
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    m_finished = true;
    DrainErrors();
}

WorkerProcess::Wait WorkerProcess::WaitFor(int fd, int milliseconds)
{
    const int64_t deadline = milliseconds < 0 ? -1 : NowMilliseconds() + milliseconds;
    for (;;) {
        // A pipe whose writers have all gone would poll ready for ever: it is left out.
        pollfd polled[3] = {{m_ended, POLLIN, 0},
                            {m_errClosed ? -1 : m_err, POLLIN, 0},
                            {fd >= 0 ? fd : (m_outClosed ? -1 : m_out), POLLIN, 0}};
        int wait = -1;
        if (deadline >= 0) {
            const int64_t left = deadline - NowMilliseconds();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = poll(polled, 3, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (polled[1].revents) DrainErrors();
        if (polled[0].revents & POLLIN) return Wait::Ended;
        if (polled[2].revents) {
            if (fd >= 0) return Wait::Ready;
            // Waiting only for the end: what the worker still writes is dropped, so it never blocks.
            char discard[4096];
            ssize_t got;
            while ((got = read(m_out, discard, sizeof discard)) > 0) {
            }
            if (got == 0) m_outClosed = true;
        }
        if (ready == 0 && deadline >= 0 && NowMilliseconds() >= deadline) return Wait::TimedOut;
    }
}

WorkerProcess::Reply WorkerProcess::ReadExact(uint8_t* bytes, std::size_t count, int64_t deadline)
{
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = read(m_out, bytes + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) m_outClosed = true;
        if (n == 0 || errno != EAGAIN || m_finished) {
            // The end of the output, or nothing more to come from a worker that has ended.
            if (!m_finished && WaitFor(-1, 1000) == Wait::Ended) NoteEnd();
            return Reply::Ended;
        }
        int left = -1;
        if (deadline >= 0) {
            const int64_t remaining = deadline - NowMilliseconds();
            if (remaining <= 0) return Reply::TimedOut;
            left = static_cast<int>(remaining);
        }
        const Wait wait = WaitFor(m_out, left);
        if (wait == Wait::TimedOut) return Reply::TimedOut;
        // What it wrote before it ended is read out first.
        if (wait == Wait::Ended) NoteEnd();
    }
    return Reply::Received;
}

WorkerProcess::Reply WorkerProcess::Receive(orvane_protocol::Message* reply, int milliseconds)
{
    if (m_out < 0) return Reply::Ended;
    const int64_t deadline = milliseconds < 0 ? -1 : NowMilliseconds() + milliseconds;
    uint8_t header[orvane_protocol::kHeaderBytes];
    Reply result = ReadExact(header, sizeof header, deadline);
    if (result != Reply::Received) return result;
    orvane_protocol::MessageType type;
    uint32_t payloadBytes = 0;
    if (!orvane_protocol::DecodeHeader(header, &type, &payloadBytes)) return Reply::Malformed;
    result = ReadExact(m_payload, payloadBytes, deadline);
    if (result != Reply::Received) return result;
    const bool decoded =
        orvane_protocol::DecodeMessage(orvane_protocol::Direction::Reply, type, m_payload, payloadBytes, reply);
    return decoded ? Reply::Received : Reply::Malformed;
}

void WorkerProcess::CloseInput()
{
    CloseFd(&m_in);
}

void WorkerProcess::Stop(int milliseconds)
{
    CloseInput();
    if (m_pid > 0 && !m_finished) {
        if (WaitFor(-1, milliseconds) != Wait::Ended) {
            kill(m_pid, SIGKILL);
            WaitFor(-1, -1);
        }
        NoteEnd();
    }
    if (m_waiter.joinable()) m_waiter.join();
    m_pid = -1;
    CloseFd(&m_out);
    CloseFd(&m_err);
    CloseFd(&m_ended);
}

}  // namespace orvane_bridge
