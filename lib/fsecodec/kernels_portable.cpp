// The per-sample definitions alone, for targets without a vector path and
// for comparing the vector paths against (tests force it on every target).
#define KERNEL_TARGET
#include "kernel_loops.h"

namespace fsecodec {

namespace {

struct PortableLanes {
    static constexpr bool VECTOR = false;
};

}  // namespace

extern const Kernels PORTABLE_KERNELS = kernelsFor<PortableLanes>();

}  // namespace fsecodec
