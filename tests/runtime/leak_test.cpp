/*
 * The leak measurement: each row of leak_cases.h runs its cycle many times,
 * and the process must hold no more committed private memory, handles or TLS
 * slots afterwards than before, within limits. The goal is 1 MiB, 8 handles
 * and 8 TLS slots over 10,000 cycles; a shorter run is held to the memory limit
 * scaled to its length, but never below a floor that heap growth in whole
 * blocks can reach without any leak.
 *
 *   leak_tests.exe                   the short form (ctest, scripts/test)
 *   leak_tests.exe --cycles=10000    the long form (scripts/stress)
 *
 * Either way each row prints its figures, before and after:
 *   leaks: swap_by_LoadPlugin, 10000 cycles: private 6291456 -> 6295552 bytes (+4096), handles 31 -> 31 (+0),
 *   TLS slots 9 -> 9 (+0)
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "case_name.h"
#include "com_init.h"
#include "leak_cases.h"
#include "process_usage.h"

namespace orvane_test {
namespace {

constexpr uint32_t kGoalCycles = 10000;
constexpr int64_t kGoalPrivateBytes = 1 << 20;
constexpr int64_t kPrivateBytesFloor = 256 << 10;
constexpr int64_t kGoalHandles = 8;
// TLS slots are scarcer than handles: held to the same few.
constexpr int64_t kGoalTlsSlots = 8;

uint32_t g_cycles = 200;

// Cycles before the first measurement: the loader, COM and the graph fill
// their caches on the first ones.
uint32_t WarmUpCycles(uint32_t cycles)
{
    return std::max<uint32_t>(20, cycles / 50);
}

int64_t PrivateBytesLimit(uint32_t cycles)
{
    return std::max<int64_t>(kGoalPrivateBytes * cycles / kGoalCycles, kPrivateBytesFloor);
}

class LeakTest : public ::testing::TestWithParam<LeakCase> {};

TEST_P(LeakTest, CyclesGiveBackWhatTheyTake)
{
    const LeakCase& row = GetParam();
    ComInit com;
    ASSERT_TRUE(SUCCEEDED(com.Result())) << row.name;

    std::unique_ptr<LeakCycle> cycle = row.make();
    std::string failure = cycle->Start();
    ASSERT_EQ("", failure) << row.name << ": setting up";
    for (uint32_t i = 0; i < WarmUpCycles(g_cycles); ++i) {
        failure = cycle->Run(i);
        ASSERT_EQ("", failure) << row.name << ": warm-up cycle " << i;
    }

    const ProcessUsage before = MeasureProcessUsage();
    for (uint32_t i = 0; i < g_cycles; ++i) {
        failure = cycle->Run(i);
        ASSERT_EQ("", failure) << row.name << ": cycle " << i;
    }
    const ProcessUsage after = MeasureProcessUsage();

    const int64_t privateGrowth = static_cast<int64_t>(after.privateBytes) - static_cast<int64_t>(before.privateBytes);
    const int64_t handleGrowth = static_cast<int64_t>(after.handles) - static_cast<int64_t>(before.handles);
    const int64_t slotGrowth = static_cast<int64_t>(after.tlsSlots) - static_cast<int64_t>(before.tlsSlots);
    std::printf("leaks: %s, %u cycles: private %llu -> %llu bytes (%+lld), handles %u -> %u (%+lld), "
                "TLS slots %u -> %u (%+lld)\n",
                row.name.c_str(), g_cycles, static_cast<unsigned long long>(before.privateBytes),
                static_cast<unsigned long long>(after.privateBytes), static_cast<long long>(privateGrowth),
                before.handles, after.handles, static_cast<long long>(handleGrowth), before.tlsSlots,
                after.tlsSlots, static_cast<long long>(slotGrowth));
    EXPECT_LE(privateGrowth, PrivateBytesLimit(g_cycles)) << row.name << ": committed private memory grew";
    EXPECT_LE(handleGrowth, kGoalHandles) << row.name << ": handles stayed open";
    EXPECT_LE(slotGrowth, kGoalTlsSlots) << row.name << ": TLS slots stayed taken";
}

INSTANTIATE_TEST_SUITE_P(Rows, LeakTest, ::testing::ValuesIn(LeakCases()), CaseName());

}  // namespace
}  // namespace orvane_test

int main(int argc, char** argv)
{
    // A crash loses no line already printed.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* value = std::strncmp(argv[i], "--cycles=", 9) == 0 ? argv[i] + 9 : nullptr;
        const long cycles = value ? std::strtol(value, nullptr, 10) : 0;
        if (cycles <= 0) {
            std::fprintf(stderr, "usage: %s [--cycles=N] [gtest options]\n", argv[0]);
            return 2;
        }
        orvane_test::g_cycles = static_cast<uint32_t>(cycles);
    }
    return RUN_ALL_TESTS();
}
