// One-call decompressor: header, decoding table, then the bitstream read
// backwards from its end mark with two interleaved states.
#include <cstring>

#include "fse.h"
#include "fse_bits.h"
#include "fse_error.h"
#include "fse_header.h"
#include "fse_tables.h"

namespace {

// Short streams are copied into a zeroed buffer of this size so that the
// 8-byte loads never leave the block.
constexpr size_t WINDOW_BYTES = 8;
// Bits that four symbols can take at most (table log 12).
constexpr int64_t QUAD_BITS = 4 * FSE_MAX_TABLE_LOG;

// Backwards reader. p counts the unread bits, which are the bits below p of
// the stream seen as one little-endian number; a read takes the top ones.
// The 64-bit window starts at byte q and holds p - 8q >= 56 of them after a
// refill (all of them near the start of the stream).
struct BackReader {
  const uint8_t* bytes;
  uint64_t window;
  int64_t q;
  int64_t rel;  // unread bits inside the window: p = 8q + rel
};

inline int64_t unread(const BackReader* r) { return 8 * r->q + r->rel; }

// Only for p >= 0.
inline void refill(BackReader* r) {
  const int64_t p = unread(r);
  r->q = p >= 64 ? (p - 56) >> 3 : 0;
  r->window = fse_load_le64(r->bytes + r->q);
  r->rel = p - 8 * r->q;
}

// Requires rel >= nb.
inline uint32_t take(BackReader* r, unsigned nb) {
  r->rel -= nb;
  return static_cast<uint32_t>(r->window >> r->rel) & ((1u << nb) - 1);
}

}  // namespace

size_t FSE_decompress(void* dst, size_t dstCapacity, const void* cSrc, size_t cSrcSize) {
  const uint8_t* block = static_cast<const uint8_t*>(cSrc);
  uint8_t* out = static_cast<uint8_t*>(dst);

  FseHeader h;
  const size_t parsed = fse_read_header(&h, block, cSrcSize);
  if (FSE_isError(parsed)) return parsed;
  if (h.table_log > FSE_MAX_TABLE_LOG) return fse_error(FSE_ERR_TABLE_LOG_TOO_LARGE);

  const size_t length = cSrcSize - h.length;
  const uint8_t* stream = block + h.length;
  if (length == 0) return fse_error(FSE_ERR_SRC_SIZE_WRONG);
  const uint8_t last = stream[length - 1];
  if (last == 0)
    return fse_error(length >= WINDOW_BYTES ? FSE_ERR_GENERIC : FSE_ERR_CORRUPTION_DETECTED);

  FseDecodeCell table[FSE_MAX_TABLE_SIZE];
  fse_build_decode_table(table, h.norm, h.max_symbol, h.table_log);

  uint8_t padded[WINDOW_BYTES] = {};
  BackReader r;
  r.bytes = stream;
  if (length < WINDOW_BYTES) {
    std::memcpy(padded, stream, length);
    r.bytes = padded;
  }
  // Everything below the end mark is stream.
  r.q = 0;
  r.rel = 8 * static_cast<int64_t>(length - 1) + fse_highbit(last);
  refill(&r);

  // Initial states; a stream too short to hold them yields state 0.
  const unsigned tl = h.table_log;
  uint32_t a = 0, b = 0;
  if (unread(&r) >= tl) {
    a = take(&r, tl);
  } else {
    r.rel -= tl;
  }
  if (unread(&r) >= 0) refill(&r);
  if (unread(&r) >= tl) {
    b = take(&r, tl);
  } else {
    r.rel -= tl;
  }

  size_t n = 0;
  // Fast part: no read among the next four can pass the stream start, and
  // there is room for four symbols.
  while (unread(&r) >= QUAD_BITS && dstCapacity - n >= 4) {
    refill(&r);
    FseDecodeCell e = table[a];
    out[n] = e.symbol;
    a = e.base + take(&r, e.nb_bits);
    e = table[b];
    out[n + 1] = e.symbol;
    b = e.base + take(&r, e.nb_bits);
    e = table[a];
    out[n + 2] = e.symbol;
    a = e.base + take(&r, e.nb_bits);
    e = table[b];
    out[n + 3] = e.symbol;
    b = e.base + take(&r, e.nb_bits);
    n += 4;
  }

  // Exact part: a read that would pass the first bit of the stream ends it,
  // after one more symbol from the other state. Cells that read no bits can
  // keep it going; the capacity ends that.
  for (;;) {
    if (n == dstCapacity) return fse_error(FSE_ERR_DST_SIZE_TOO_SMALL);
    FseDecodeCell e = table[a];
    out[n++] = e.symbol;
    if (e.nb_bits > unread(&r)) {
      if (n == dstCapacity) return fse_error(FSE_ERR_DST_SIZE_TOO_SMALL);
      out[n++] = table[b].symbol;
      break;
    }
    refill(&r);
    a = e.base + take(&r, e.nb_bits);

    if (n == dstCapacity) return fse_error(FSE_ERR_DST_SIZE_TOO_SMALL);
    e = table[b];
    out[n++] = e.symbol;
    if (e.nb_bits > unread(&r)) {
      if (n == dstCapacity) return fse_error(FSE_ERR_DST_SIZE_TOO_SMALL);
      out[n++] = table[a].symbol;
      break;
    }
    refill(&r);
    b = e.base + take(&r, e.nb_bits);
  }
  return n;
}
