// What the thread runner asks the system: how many processors the process
// may run on, and which process it is (a forked child is another one).
#pragma once

#include <cstdint>

namespace platform {

// The processors in the calling process's affinity mask; at least 1.
unsigned allowedProcessors();

// The calling process's identifier.
uint64_t processId();

}  // namespace platform
