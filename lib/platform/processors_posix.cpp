/*
 * Counts the processors in the affinity mask and gives the process identifier.
 */
#include <sched.h>
#include <unistd.h>

#include "processors.h"

namespace platform {

unsigned allowedProcessors() {
    cpu_set_t set;
    // A failed query counts as one processor.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    int count = CPU_COUNT(&set);
    return count < 1 ? 1 : unsigned(count);
}

uint64_t processId() { return uint64_t(getpid()); }

}  // namespace platform
