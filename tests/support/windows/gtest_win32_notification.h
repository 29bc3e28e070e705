// Force-included before GoogleTest in the Windows trees. They build with the
// runtime's Win32 thread model (so no module of ours links a thread library
// that leaks a TLS slot each time the module is unloaded), which has no
// std::mutex or std::condition_variable; GoogleTest's own threading is Win32
// already but for this one class, given here over a Win32 event.
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_GTEST_WIN32_NOTIFICATION_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_GTEST_WIN32_NOTIFICATION_H

#ifdef __cplusplus
#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(m_event); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { SetEvent(m_event); }
    void WaitForNotification() { WaitForSingleObject(m_event, INFINITE); }

private:
    HANDLE m_event;
};

}  // namespace internal
}  // namespace testing
#endif

#endif
