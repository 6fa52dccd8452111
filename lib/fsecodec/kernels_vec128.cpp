// The loops on the 128-bit lanes. Their instructions belong to the baseline
// of every target that has them, so the loops are plain code.
#define KERNEL_TARGET
#include "kernel_loops.h"
#include "lanes_vec128.h"

#ifdef PLATFORM_VEC128

namespace fsecodec {

extern const Kernels VEC128_KERNELS = kernelsFor<Vec128Lanes>();

}  // namespace fsecodec

#endif
