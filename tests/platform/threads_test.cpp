// The thread runner: every task runs exactly once, on a worker below the
// thread count, and one pool serves runs of any size in turn.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "threads.h"

namespace {

// Runs of different sizes through one pool: more threads than tasks, one
// task, none, many; the helpers started for a large run sit out a smaller
// one and come back for the next.
TEST(Threads, EveryTaskRunsOnceOnAWorkerBelowTheCount) {
    const struct {
        unsigned threads;
        size_t tasks;
    } runs[] = {{2, 1000}, {8, 3}, {4, 0}, {1, 50}, {3, 1}, {8, 5000}, {2, 7}, {64, 200}, {100, 10}};
    platform::TaskPool* pool = platform::createTaskPool();
    ASSERT_NE(pool, nullptr);
    for (const auto& run : runs) {
        SCOPED_TRACE(std::to_string(run.threads) + " threads, " + std::to_string(run.tasks) + " tasks");
        std::vector<std::atomic<int>> done(run.tasks);
        std::atomic<bool> workerInRange{true};
        std::vector<std::thread::id> byWorker(platform::MAX_THREADS);
        std::atomic<bool> workerIsOneThread{true};
        platform::runTasks(pool, run.threads, run.tasks, [&](size_t i, unsigned worker) {
            done[i]++;
            if (worker >= run.threads || worker >= platform::MAX_THREADS) {
                workerInRange = false;
                return;
            }
            // A worker index is one thread's for the whole run.
            if (byWorker[worker] == std::thread::id()) byWorker[worker] = std::this_thread::get_id();
            if (byWorker[worker] != std::this_thread::get_id()) workerIsOneThread = false;
        });
        for (size_t i = 0; i < run.tasks; i++) EXPECT_EQ(done[i], 1) << "task " << i;
        EXPECT_TRUE(workerInRange);
        EXPECT_TRUE(workerIsOneThread);
    }
    platform::freeTaskPool(pool);
    platform::freeTaskPool(nullptr);
}

// One thread, or no pool, runs the tasks in order on the calling thread.
TEST(Threads, OneThreadRunsInOrderOnTheCaller) {
    platform::TaskPool* pool = platform::createTaskPool();
    const std::thread::id caller = std::this_thread::get_id();
    const struct {
        platform::TaskPool* pool;
        unsigned threads;
    } cases[] = {{pool, 1}, {nullptr, 1}, {nullptr, 4}};
    for (const auto& c : cases) {
        std::vector<size_t> order;
        platform::runTasks(c.pool, c.threads, 6, [&](size_t i, unsigned worker) {
            EXPECT_EQ(worker, 0u);
            EXPECT_EQ(std::this_thread::get_id(), caller);
            order.push_back(i);
        });
        EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    }
    platform::freeTaskPool(pool);
}

TEST(Threads, BudgetCountsTheAllowedProcessorsAndCapsTheRest) {
    EXPECT_GE(platform::threadBudget(0), 1u);
    EXPECT_LE(platform::threadBudget(0), platform::MAX_THREADS);
    EXPECT_EQ(platform::threadBudget(1), 1u);
    EXPECT_EQ(platform::threadBudget(5), 5u);
    EXPECT_EQ(platform::threadBudget(1000), platform::MAX_THREADS);
}

}  // namespace
