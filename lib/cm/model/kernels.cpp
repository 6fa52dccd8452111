/*
 * Binds the portable and 128-bit kernels to fixed lengths of 48 and 16 lanes, so tests and
 * benchmarks can call each path by name.
 */
#include "kernels.h"

#include "kernels_portable.h"
#include "kernels_vec128.h"

namespace cm {

int32_t dot48Portable(const int16_t* x, const int16_t* w) { return dotPortable(x, w, 48); }
int32_t dot16Portable(const int16_t* x, const int16_t* w) { return dotPortable(x, w, 16); }
void train48Portable(const int16_t* x, int16_t* w, int32_t err) { trainPortable(x, w, 48, err); }
void train16Portable(const int16_t* x, int16_t* w, int32_t err) { trainPortable(x, w, 16, err); }

#ifdef PLATFORM_VEC128
// Built only where the 128-bit layer exists.
int32_t dot48Vec128(const int16_t* x, const int16_t* w) { return dotVec128(x, w, 48); }
int32_t dot16Vec128(const int16_t* x, const int16_t* w) { return dotVec128(x, w, 16); }
void train48Vec128(const int16_t* x, int16_t* w, int32_t err) { trainVec128(x, w, 48, err); }
void train16Vec128(const int16_t* x, int16_t* w, int32_t err) { trainVec128(x, w, 16, err); }
#endif

}  // namespace cm
