// Residuals to byte planes. A residual v becomes its zig-zag value
// z = 2v (v >= 0) or -2v - 1 (v < 0). A plane whose z all fit a byte is
// narrow: one byte per sample. Otherwise it is wide: n low bytes followed by
// n high bytes. The byte plane lives in the plane's own buffer (2n bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fsecodec {

// Replaces each residual by its z; true when the plane must be wide.
bool zigzag_plane(uint16_t* plane, size_t n);
// Both need n bytes of working memory for a wide plane: `scratch` when
// given, else taken for the call. false when it cannot be had (the plane is
// then unchanged).
bool pack_plane(uint16_t* plane, size_t n, bool wide, uint8_t* scratch = nullptr);
bool unpack_plane(uint16_t* plane, size_t n, bool wide, uint8_t* scratch = nullptr);
void unzigzag_plane(uint16_t* plane, size_t n);

}  // namespace fsecodec
