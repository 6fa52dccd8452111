// The loops on the AVX2 lanes. Every function the loops are made of carries
// the AVX2 target attribute here, the per-sample definitions that finish the
// rows and the 128-bit row groups of the restoring loop included: this
// file's copies run only on the AVX2 path.
#ifdef __x86_64__
#include "lanes_avx2.h"
#define KERNEL_TARGET FSECODEC_AVX2
#include "kernel_loops.h"

namespace fsecodec {

extern const Kernels AVX2_KERNELS = kernelsFor<Avx2Lanes>();

}  // namespace fsecodec

#endif
