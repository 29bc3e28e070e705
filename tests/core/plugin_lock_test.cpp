/*
 * The plug-in lock hands over in the order the threads asked. A replacement
 * loop holds the lock for most of each turn and asks again at once; the
 * streaming thread waiting for its frame call must go before that next turn.
 * Natively and under Wine (the Windows lock is its own code).
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "case_name.h"
#include "core/plugin_lock.h"

#if defined(_WIN32)
#include "test_thread.h"
#else
#include <thread>
#endif

namespace orvane_test {
namespace {

#if defined(_WIN32)
using Thread = TestThread;
#else
// std::thread with the join TestThread has.
class Thread {
public:
    template <class Body>
    explicit Thread(Body body) : m_thread(body)
    {
    }
    void Join() { m_thread.join(); }

private:
    std::thread m_thread;
};
#endif

// Waits until `count` threads are queued on the lock. A bounded yield loop:
// the guard of a harness, never a measurement.
bool WaitForWaiters(orvane::PluginLock& lock, uint32_t count)
{
    for (long spins = 0; spins < 100000000L; ++spins) {
        if (lock.Waiters() == count) return true;
#if defined(_WIN32)
        Sleep(0);
#else
        std::this_thread::yield();
#endif
    }
    return false;
}

struct HandOverCase {
    const char* name;
    unsigned waiters;  // threads queued, one after another, while the holder works
};

void PrintTo(const HandOverCase& c, std::ostream* out)
{
    *out << c.name;
}

class PluginLockHandOver : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(PluginLockHandOver, QueuedThreadsGoBeforeTheHolderTakesItAgain)
{
    const HandOverCase& c = GetParam();
    orvane::PluginLock lock;
    std::vector<int> turns;  // written only by the lock's holder
    lock.Lock();

    std::vector<std::unique_ptr<Thread>> threads;
    bool queued = true;
    for (unsigned i = 0; i < c.waiters && queued; ++i) {
        threads.push_back(std::make_unique<Thread>([&lock, &turns, i] {
            orvane::PluginLockGuard hold(lock);
            turns.push_back(static_cast<int>(i));
        }));
        // Each one queued before the next asks, so the order asked is known.
        queued = WaitForWaiters(lock, i + 1);
        EXPECT_TRUE(queued) << c.name << ": thread " << i << " never queued";
    }
    // The holder lets go and asks again at once, as a replacement loop does.
    lock.Unlock();
    lock.Lock();
    turns.push_back(-1);
    lock.Unlock();
    for (std::unique_ptr<Thread>& thread : threads) thread->Join();
    if (!queued) return;

    std::vector<int> expected;
    for (unsigned i = 0; i < c.waiters; ++i) expected.push_back(static_cast<int>(i));
    expected.push_back(-1);
    EXPECT_EQ(expected, turns) << c.name << ": turns in the order taken (-1: the holder's second turn)";
    EXPECT_EQ(0u, lock.Waiters()) << c.name;
}

const HandOverCase kHandOverCases[] = {
    {"one_waiting", 1},
    {"three_waiting", 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, PluginLockHandOver, ::testing::ValuesIn(kHandOverCases), CaseName());

}  // namespace
}  // namespace orvane_test
