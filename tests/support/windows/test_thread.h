// TestThread: runs a function on a new Win32 thread and joins it when asked or
// when destroyed. The Windows trees use the runtime's Win32 thread model, which
// has no std::thread. Check results on the test's own thread: assertions are
// not made from other threads.
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_TEST_THREAD_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_TEST_THREAD_H

#include <windows.h>
#include <process.h>

#include <functional>
#include <utility>

namespace orvane_test {

class TestThread {
public:
    explicit TestThread(std::function<void()> body) : m_body(std::move(body))
    {
        m_handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &TestThread::Run, this, 0, nullptr));
    }
    ~TestThread() { Join(); }
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    // False when the thread could not be started.
    bool Started() const { return m_handle != nullptr; }

    void Join()
    {
        if (!m_handle) return;
        WaitForSingleObject(m_handle, INFINITE);
        CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    static unsigned __stdcall Run(void* self)
    {
        static_cast<TestThread*>(self)->m_body();
        return 0;
    }

    std::function<void()> m_body;
    HANDLE m_handle = nullptr;
};

}  // namespace orvane_test

#endif
