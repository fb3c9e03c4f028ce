// The job's threads: every unit of every round done once, on no more
// workers than asked for, one round after another on the same threads, and
// an exception of a unit reaching the caller.
#include "interp/WorkerPool.h"

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(WorkerPool, DoesEveryUnitOnceOnTheWorkersAskedForRoundAfterRound)
{
    WorkerPool pool(4);
    ASSERT_GE(pool.size(), 1);
    struct Round
    {
        int32_t units;
        int32_t workers;
    };
    const Round rounds[] = {{1000, 4}, {0, 4}, {1, 4}, {37, 2}, {500, 1}, {64, 9}};
    std::set<std::thread::id> threadsSeen;
    std::mutex seenLock;
    for (const Round& round : rounds) {
        SCOPED_TRACE(std::to_string(round.units) + " units on " + std::to_string(round.workers) + " workers");
        std::vector<std::atomic<int>> done(static_cast<size_t>(round.units));
        std::atomic<int32_t> highestWorker{0};
        pool.run(round.units, round.workers, [&](int32_t worker, int32_t unit) {
            ++done[static_cast<size_t>(unit)];
            int32_t seen = highestWorker.load();
            while (worker > seen && !highestWorker.compare_exchange_weak(seen, worker)) {
            }
            const std::lock_guard<std::mutex> guard(seenLock);
            threadsSeen.insert(std::this_thread::get_id());
        });
        for (int32_t unit = 0; unit < round.units; ++unit)
            EXPECT_EQ(done[static_cast<size_t>(unit)].load(), 1) << "unit " << unit;
        EXPECT_LT(highestWorker.load(), std::max(1, std::min(round.workers, pool.size())));
    }
    // The same threads served every round.
    EXPECT_LE(threadsSeen.size(), static_cast<size_t>(pool.size()));
}

TEST(WorkerPool, AnExceptionOfAUnitReachesTheCallerAndThePoolGoesOn)
{
    WorkerPool pool(3);
    EXPECT_THROW(pool.run(100, 3,
                          [](int32_t, int32_t unit) {
                              if (unit == 42)
                                  throw std::runtime_error("unit 42");
                          }),
                 std::runtime_error);
    std::atomic<int32_t> units{0};
    pool.run(50, 3, [&](int32_t, int32_t) { ++units; });
    EXPECT_EQ(units.load(), 50);
}

// Each worker of a round is called once, with its own number, the calling
// thread as worker 0, and none beyond those asked for.
TEST(WorkerPool, RunsTheFunctionOnceOnEachWorkerAskedFor)
{
    WorkerPool pool(5);
    for (const int32_t workers : {1, 3, 5, 9}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const int32_t expected = std::min(workers, pool.size());
        std::vector<std::atomic<int>> calls(static_cast<size_t>(pool.size()));
        std::atomic<bool> callerIsZero{false};
        const std::thread::id caller = std::this_thread::get_id();
        pool.runOnEach(workers, [&](int32_t worker) {
            ASSERT_LT(worker, expected);
            ++calls[static_cast<size_t>(worker)];
            if (worker == 0)
                callerIsZero = std::this_thread::get_id() == caller;
        });
        for (int32_t worker = 0; worker < pool.size(); ++worker)
            EXPECT_EQ(calls[static_cast<size_t>(worker)].load(), worker < expected ? 1 : 0) << worker;
        EXPECT_TRUE(callerIsZero);
    }
    // An exception of the last worker reaches the caller.
    const int32_t last = std::min(5, pool.size()) - 1;
    EXPECT_THROW(pool.runOnEach(5,
                                [last](int32_t worker) {
                                    if (worker == last)
                                        throw std::runtime_error("worker");
                                }),
                 std::runtime_error);
}
