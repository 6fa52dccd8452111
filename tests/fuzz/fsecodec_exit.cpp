/*
 * Stands in for the codec's exit and big-buffer allocator in the fuzz targets. runCodec arms a
 * jump point and runs compress or decompress on memory streams, and a failed run jumps back
 * through report_and_exit instead of ending the process. Big buffers live in a fixed table of 16
 * slots, so releaseBigBuffers can free the ones a jump left behind.
 */
#include "fsecodec_exit.h"

#include <cstdint>
#include <cstdlib>

#include "big_buffer.h"
#include "fuzz_support.h"
#include "report.h"

jmp_buf fsecodecExit;
bool fsecodecArmed = false;

namespace {
constexpr int MAX_LIVE = 16;
void* live[MAX_LIVE];
}  // namespace

void fsecodec::report_and_exit(const char*) {
    // A report outside an armed run would jump to a stale point, so it is caught here; disarming
    // first means only one report per run can jump.
    FUZZ_CHECK(fsecodecArmed);
    fsecodecArmed = false;
    longjmp(fsecodecExit, 1);
}

void* fsecodec::bigBufferAlloc(size_t bytes) {
    if (bytes > BIG_BUFFER_LIMIT) return nullptr;
    for (int i = 0; i < MAX_LIVE; i++) {
        if (live[i] == nullptr) {
            // A zero-byte request still gets a distinct non-null pointer, because a null slot
            // marks the slot as free.
            live[i] = malloc(bytes == 0 ? 1 : bytes);
            return live[i];
        }
    }
    FUZZ_CHECK(!"more big buffers than any run holds");
    return nullptr;
}

void fsecodec::bigBufferFree(void* buffer) {
    if (buffer == nullptr) return;
    for (int i = 0; i < MAX_LIVE; i++) {
        if (live[i] == buffer) {
            live[i] = nullptr;
            free(buffer);
            return;
        }
    }
    FUZZ_CHECK(!"freeing a buffer that is not live");
}

void releaseBigBuffers() {
    for (int i = 0; i < MAX_LIVE; i++) {
        free(live[i]);
        live[i] = nullptr;
    }
}

bool runCodec(bool compress, const uint8_t* data, size_t size, fsecodec::CodecFlags* flags,
              CodecOutput* out) {
    FILE* in = openBytes(data, size);
    out->bytes = nullptr;
    out->size = 0;
    FILE* outStream = open_memstream(&out->bytes, &out->size);
    // volatile keeps the value defined when setjmp returns a second time through longjmp.
    volatile bool finished = false;
    if (setjmp(fsecodecExit) == 0) {
        fsecodecArmed = true;
        if (compress)
            fsecodec::compress_file(in, outStream, flags);
        else
            fsecodec::decompress_file(in, outStream, flags);
        fsecodecArmed = false;
        finished = true;
    }
    // Runs after both a finished and a failed run, freeing whatever the run left live before the
    // streams close.
    releaseBigBuffers();
    fclose(in);
    fclose(outStream);
    return finished;
}
