#include "scratch.h"

#include <sys/mman.h>

#include "big_buffer.h"
#include "report.h"

namespace fsecodec {

namespace {

constexpr size_t SCRATCH_BYTES = 2 * STREAM_BUFFER_BYTES + TRANSFER_BLOCK_BYTES + CODE_BUFFER_BYTES;
static_assert(SCRATCH_BYTES <= HUGE_PAGE_BYTES);

// One huge page, aligned inside a mapping twice its size. The mapping is made
// here rather than by the plane allocator: it lasts the whole process and is
// never handed back.
Scratch takeScratch() {
    void* mapping =
        mmap(nullptr, 2 * HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) report_and_exit("cant allocate memory");
    uintptr_t start =
        (reinterpret_cast<uintptr_t>(mapping) + HUGE_PAGE_BYTES - 1) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
    uint8_t* base = reinterpret_cast<uint8_t*>(start);
    hintHugePages(base, HUGE_PAGE_BYTES);
    Scratch s;
    s.inStream = reinterpret_cast<char*>(base);
    s.outStream = s.inStream + STREAM_BUFFER_BYTES;
    s.transfer = base + 2 * STREAM_BUFFER_BYTES;
    s.code = s.transfer + TRANSFER_BLOCK_BYTES;
    return s;
}

}  // namespace

const Scratch& scratch() {
    static const Scratch s = takeScratch();
    return s;
}

}  // namespace fsecodec
