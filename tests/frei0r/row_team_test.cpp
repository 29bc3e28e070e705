// RowTeam: every row of a job done exactly once, round after round of jobs
// of other sizes, by teams of one and of several threads; and the helpers
// really take a share.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "frei0r/row_team.h"

namespace {

using orvane_bridge::RowTeam;

struct TeamCase {
    unsigned threads;
    uint32_t rows[3];  // the rounds go through these in turn
};

// Row counts below two chunks (run on the caller), just above, odd, and a
// 4K frame's.
const TeamCase kTeams[] = {
    {1, {1080, 1, 7}},
    {2, {33, 1080, 31}},
    {4, {1, 2160, 1000}},
    {7, {2160, 32, 1081}},
};

TEST(RowTeam, EveryRowOnceInEveryRound)
{
    for (const TeamCase& c : kTeams) {
        RowTeam team(c.threads);
        EXPECT_EQ(c.threads, team.Threads());
        std::vector<std::atomic<int>> done(2160);
        std::atomic<bool> outside{false};
        for (int round = 0; round < 300; ++round) {
            const uint32_t rows = c.rows[round % 3];
            for (auto& row : done) row.store(0);
            auto job = [&](uint32_t first, uint32_t count) {
                if (count == 0 || first + count > rows) outside = true;
                for (uint32_t y = first; y < first + count && y < rows; ++y) done[y].fetch_add(1);
            };
            team.Run(rows, job);
            ASSERT_FALSE(outside) << c.threads << " threads, " << rows << " rows, round " << round;
            for (uint32_t y = 0; y < done.size(); ++y)
                ASSERT_EQ(y < rows ? 1 : 0, done[y].load())
                    << c.threads << " threads, " << rows << " rows, round " << round << ", row " << y;
        }
    }
}

// The caller holds its first chunk until another thread has done one: a
// team whose helpers never join in would fail here rather than hang.
TEST(RowTeam, HelpersTakeChunksWhileTheCallerWorks)
{
    RowTeam team(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> helped{false};
    std::atomic<bool> waited{false};
    auto job = [&](uint32_t, uint32_t) {
        if (std::this_thread::get_id() != caller) {
            helped = true;
            return;
        }
        if (waited.exchange(true)) return;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!helped && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    };
    team.Run(1080, job);
    EXPECT_TRUE(helped);
}

}  // namespace
