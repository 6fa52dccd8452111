#include "residual_planes.h"

#include <cstdlib>
#include <cstring>

#include "huge_pages.h"
#include "kernel_path.h"

namespace fsecodec {

namespace {

// Where a wide plane's high bytes go: the caller's scratch, or a block taken
// for the call (*taken, which the caller releases).
uint8_t* highBytes(bool wide, size_t n, uint8_t* scratch, uint8_t** taken) {
    *taken = nullptr;
    if (!wide) return nullptr;
    if (scratch != nullptr) return scratch;
    *taken = static_cast<uint8_t*>(platform::allocateLarge(n));
    return *taken;
}

}  // namespace

bool zigzag_plane(uint16_t* plane, size_t n) { return activeKernels().zigzagPlane(plane, n); }

bool pack_plane(uint16_t* plane, size_t n, bool wide, uint8_t* scratch) {
    // The high bytes need room the plane does not have in place.
    uint8_t* taken;
    uint8_t* high = highBytes(wide, n, scratch, &taken);
    if (wide && high == nullptr) return false;
    activeKernels().packBytes(plane, n, high);
    if (high != nullptr) memcpy(reinterpret_cast<uint8_t*>(plane) + n, high, n);
    free(taken);
    return true;
}

bool unpack_plane(uint16_t* plane, size_t n, bool wide, uint8_t* scratch) {
    const uint8_t* low = reinterpret_cast<const uint8_t*>(plane);
    uint8_t* taken;
    uint8_t* high = highBytes(wide, n, scratch, &taken);
    if (wide && high == nullptr) return false;
    if (wide) memcpy(high, low + n, n);
    activeKernels().unpackBytes(plane, n, high);
    free(taken);
    return true;
}

void unzigzag_plane(uint16_t* plane, size_t n) { activeKernels().unzigzagPlane(plane, n); }

}  // namespace fsecodec
