// One instance's worker process, see worker_process.h.
#include "worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

int PidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int PidfdSignal(int pidfd, int number)
{
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0));
}

// A descriptor of this process that is a pipe's end of the given access mode.
bool IsPipeEnd(int fd, int access)
{
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == access && fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

// A pidfd: signal 0 goes to its process, or finds it ended (ESRCH).
bool IsPidfd(int fd)
{
    return PidfdSignal(fd, 0) == 0 || errno == ESRCH;
}

// One worker is handed over to a process, for its first instance of the plug-in.
std::mutex g_handOverLock;
bool g_handedOver = false;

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
    int pidfd = -1;
    int error = 0;
};

}  // namespace

WorkerProcess::~WorkerProcess()
{
    Stop(0);
}

bool WorkerProcess::Start(const std::vector<std::string>& argv, std::string* error)
{
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, ended[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
        pipe2(ended, O_CLOEXEC) != 0) {
        *error = std::string("cannot make the worker's pipes: ") + std::strerror(errno);
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1], &ended[0], &ended[1]}) CloseFd(fd);
        return false;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();

    // The thread that forks is the child's parent for PR_SET_PDEATHSIG: it
    // waits for the child and so lives as long as it does.
    Forked forked;
    m_waiter = std::thread([&forked, &args, parent, in, out, err, ended] {
        const pid_t pid = fork();
        if (pid == 0) BecomeWorker(args.data(), parent, in[0], out[1], err[1]);
        const int forkError = errno;
        // Before the child can be reaped: its number is surely its own.
        const int pidfd = pid > 0 ? PidfdOpen(pid) : -1;
        {
            // Told under the lock: once it is released, `forked` (the
            // starting thread's) is not touched again.
            std::lock_guard<std::mutex> hold(forked.lock);
            forked.pid = pid;
            forked.pidfd = pidfd;
            forked.error = forkError;
            forked.answered = true;
            forked.done.notify_one();
        }
        if (pid > 0) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            const ssize_t written = write(ended[1], &status, sizeof status);
            (void)written;
        }
        close(ended[1]);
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
    m_ended = ended[0];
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
    m_pidfd = forked.pidfd;
    m_running = true;
    m_errClosed = false;
    fcntl(m_out, F_SETFL, fcntl(m_out, F_GETFL) | O_NONBLOCK);
    fcntl(m_err, F_SETFL, fcntl(m_err, F_GETFL) | O_NONBLOCK);
    return true;
}

bool WorkerProcess::TakeHandedOver(const std::string& plugin)
{
    const char* fds = std::getenv("ORVANE_WORKER_FDS");
    const char* startedFor = std::getenv("ORVANE_WORKER_PLUGIN");
    if (!fds || !startedFor || plugin != startedFor) return false;
    int in = -1, out = -1, ended = -1, pidfd = -1;
    char rest = 0;
    if (std::sscanf(fds, "%d %d %d %d%c", &in, &out, &ended, &pidfd, &rest) != 4) return false;
    std::lock_guard<std::mutex> hold(g_handOverLock);
    // Numbers that do not name the pipes and the pidfd they stand for were
    // not handed to this process (an environment passed on to another).
    if (g_handedOver || !IsPipeEnd(in, O_WRONLY) || !IsPipeEnd(out, O_RDONLY) || !IsPipeEnd(ended, O_RDONLY) ||
        !IsPidfd(pidfd))
        return false;
    g_handedOver = true;
    for (int fd : {in, out, ended, pidfd}) fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_in = in;
    m_out = out;
    m_ended = ended;
    m_pidfd = pidfd;
    m_running = true;
    fcntl(m_out, F_SETFL, fcntl(m_out, F_GETFL) | O_NONBLOCK);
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
    int status = 0;
    ssize_t got;
    while ((got = read(m_ended, &status, sizeof status)) < 0 && errno == EINTR) {
    }
    if (got == sizeof status) {
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    } else {
        // The one who waited for it has gone without a word, and took the
        // worker with it (PR_SET_PDEATHSIG).
        m_exitCode = -1;
        m_signal = SIGKILL;
    }
    m_finished = true;
    DrainErrors();
}

void WorkerProcess::SignalKill()
{
    if (m_pidfd >= 0)
        PidfdSignal(m_pidfd, SIGKILL);
    else if (m_pid > 0)
        kill(m_pid, SIGKILL);  // a kernel without pidfds: the waiting thread has not reaped it yet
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
        if (polled[0].revents) return Wait::Ended;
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
    if (m_running && !m_finished) {
        if (WaitFor(-1, milliseconds) != Wait::Ended) {
            SignalKill();
            WaitFor(-1, -1);
        }
        NoteEnd();
    }
    if (m_waiter.joinable()) m_waiter.join();
    m_running = false;
    m_pid = -1;
    CloseFd(&m_pidfd);
    CloseFd(&m_out);
    CloseFd(&m_err);
    CloseFd(&m_ended);
}

}  // namespace orvane_bridge
