#include "parallel.h"

#include <sched.h>

namespace fsecodec {

// A WebAssembly build without threads runs everything on the calling thread,
// whatever the caller asks for: no other thread could be started.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)

unsigned threadBudget(unsigned) { return 1; }

#else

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

#endif

}  // namespace fsecodec
