#include "parallel.h"

#include <sched.h>

namespace fsecodec {

namespace {

unsigned allowedProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    int count = CPU_COUNT(&set);
    return count < 1 ? 1 : unsigned(count);
}

}  // namespace

unsigned threadBudget(unsigned requested) {
    unsigned threads = requested == 0 ? allowedProcessors() : requested;
    return threads > MAX_THREADS ? MAX_THREADS : threads;
}

}  // namespace fsecodec
