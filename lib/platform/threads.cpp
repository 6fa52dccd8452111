#include "threads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "processors.h"

namespace platform {

namespace {

// A WebAssembly build without threads runs everything on the calling thread,
// whatever the caller asks for: no other thread could be started.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool CAN_START_THREADS = false;
#else
constexpr bool CAN_START_THREADS = true;
#endif

}  // namespace

unsigned threadBudget(unsigned requested) {
    if (!CAN_START_THREADS) return 1;
    unsigned threads = requested == 0 ? allowedProcessors() : requested;
    return threads > MAX_THREADS ? MAX_THREADS : threads;
}

// A run is a round: the caller posts the tasks and a round number, wakes the
// helpers, takes tasks itself, and waits until every helper the round wanted
// has run out of tasks. Helpers beyond the round's count go back to sleep.
struct TaskPool {
    std::mutex lock;
    std::condition_variable roundPosted;
    std::condition_variable helpersDone;
    std::thread helpers[MAX_THREADS - 1];
    unsigned started = 0;
    bool stopping = false;
    uint64_t process = processId();  // whose threads the helpers are

    uint64_t round = 0;
    unsigned helpersWanted = 0;
    unsigned helpersFinished = 0;
    TaskFunction function = nullptr;
    const void* context = nullptr;
    size_t count = 0;
    std::atomic<size_t> next{0};
};

namespace {

void takeTasks(TaskPool* pool, unsigned worker) {
    for (size_t i; (i = pool->next.fetch_add(1, std::memory_order_relaxed)) < pool->count;)
        pool->function(pool->context, i, worker);
}

// Helper `index` (worker index + 1). `seen` is the round posted before the
// helper was started, which it must not join.
void helperLoop(TaskPool* pool, unsigned index, uint64_t seen) {
    std::unique_lock<std::mutex> held(pool->lock);
    for (;;) {
        pool->roundPosted.wait(held, [&] { return pool->stopping || pool->round != seen; });
        if (pool->stopping) return;
        seen = pool->round;
        if (index >= pool->helpersWanted) continue;
        held.unlock();
        takeTasks(pool, index + 1);
        held.lock();
        if (++pool->helpersFinished == pool->helpersWanted) pool->helpersDone.notify_one();
    }
}

// A process forked from the pool's has the pool's memory but none of its
// threads, and the fork may have caught one of them holding the lock: the
// child forgets them, with a fresh lock, and starts helpers of its own.
void forgetThreadsOfParent(TaskPool* pool) {
    if (pool->process == processId()) return;
    new (&pool->lock) std::mutex;
    new (&pool->roundPosted) std::condition_variable;
    new (&pool->helpersDone) std::condition_variable;
    for (unsigned i = 0; i < pool->started; i++) new (&pool->helpers[i]) std::thread;
    pool->started = 0;
    pool->process = processId();
}

// Starts helpers until `wanted` run; returns how many run.
unsigned startHelpers(TaskPool* pool, unsigned wanted) {
    try {
        for (; pool->started < wanted; pool->started++)
            pool->helpers[pool->started] = std::thread(helperLoop, pool, pool->started, pool->round);
    } catch (...) {
        // Too few system resources for another thread: the ones running
        // share the work.
    }
    return pool->started;
}

}  // namespace

TaskPool* createTaskPool() { return new (std::nothrow) TaskPool; }

void freeTaskPool(TaskPool* pool) {
    if (pool == nullptr) return;
    forgetThreadsOfParent(pool);
    {
        std::lock_guard<std::mutex> held(pool->lock);
        pool->stopping = true;
    }
    pool->roundPosted.notify_all();
    for (unsigned i = 0; i < pool->started; i++) pool->helpers[i].join();
    delete pool;
}

void runTaskList(TaskPool* pool, unsigned threads, size_t count, TaskFunction function, const void* context) {
    forgetThreadsOfParent(pool);
    unsigned wanted = threads > MAX_THREADS ? MAX_THREADS - 1 : threads - 1;
    unsigned helpers = startHelpers(pool, wanted);
    if (helpers > wanted) helpers = wanted;
    {
        std::lock_guard<std::mutex> held(pool->lock);
        pool->function = function;
        pool->context = context;
        pool->count = count;
        pool->next.store(0, std::memory_order_relaxed);
        pool->helpersWanted = helpers;
        pool->helpersFinished = 0;
        pool->round++;
    }
    if (helpers > 0) pool->roundPosted.notify_all();
    takeTasks(pool, 0);
    std::unique_lock<std::mutex> held(pool->lock);
    pool->helpersDone.wait(held, [&] { return pool->helpersFinished == pool->helpersWanted; });
}

}  // namespace platform
