#include <windows.h>

#include "processors.h"

namespace platform {

// The process's affinity mask covers its processor group (at most 64
// processors), which is where its threads start.
unsigned allowedProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    const int count = __builtin_popcountll(uint64_t(process));
    return count < 1 ? 1 : unsigned(count);
}

uint64_t processId() { return GetCurrentProcessId(); }

}  // namespace platform
