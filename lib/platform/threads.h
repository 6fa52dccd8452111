// Work spread over threads: a list of independent tasks run by the calling
// thread and helpers kept in a pool. Which thread runs a task, and when, is
// left open, so a caller whose tasks do not depend on each other gets the
// same results on any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Most threads one run of tasks uses, the caller's among them.
constexpr unsigned MAX_THREADS = 64;

// Threads a call may use: `requested`, or when it is 0 the processors the
// calling process may run on (its affinity mask); between 1 and MAX_THREADS.
unsigned threadBudget(unsigned requested);

// Helper threads for runs of tasks. A pool starts no thread until a run
// needs one, keeps the threads it has started, sleeping, until it is freed,
// and serves one caller at a time. In a process forked from the one that
// started them, the pool starts helpers of its own.
struct TaskPool;

// nullptr when the memory cannot be had; runs then stay on the calling thread.
TaskPool* createTaskPool();
// Ends and joins the pool's threads; nullptr is allowed.
void freeTaskPool(TaskPool* pool);

// task(context, i, worker) for one task; worker names the thread (0 for the
// caller), for per-thread working memory.
using TaskFunction = void (*)(const void* context, size_t task, unsigned worker);

// Runs tasks 0 .. count-1 on the calling thread and up to threads - 1 of the
// pool's helpers, handed out in increasing order, and returns when all have
// run; worker is below `threads`. A helper that cannot be started leaves its
// share to the others.
void runTaskList(TaskPool* pool, unsigned threads, size_t count, TaskFunction function, const void* context);

// The same for a callable task(i, worker). One thread, or one task, runs
// them in turn on the calling thread: no thread is started.
template <typename Task>
void runTasks(TaskPool* pool, unsigned threads, size_t count, const Task& task) {
    if (threads > count) threads = unsigned(count);
    if (threads <= 1 || pool == nullptr) {
        for (size_t i = 0; i < count; i++) task(i, 0u);
        return;
    }
    runTaskList(
        pool, threads, count,
        [](const void* context, size_t i, unsigned worker) {
            (*static_cast<const Task*>(context))(i, worker);
        },
        &task);
}

}  // namespace platform
