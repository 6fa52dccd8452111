#include "chunks.h"

#include <cstdlib>
#include <cstring>

#include "fse.h"

namespace fsecodec {

namespace {

void putChunkHeader(uint8_t* at, size_t kind, size_t length) {
    at[0] = uint8_t(kind);
    at[1] = uint8_t(kind >> 8);
    at[2] = uint8_t(length);
    at[3] = uint8_t(length >> 8);
}

// One chunk written by writeChunkStreams: coded in a thread's working
// memory, then stored at `slot` (its offset were every chunk before it raw,
// which no coded chunk exceeds) until the chunks are moved together.
struct ChunkJob {
    const uint8_t* source;
    size_t piece;
    size_t slot;
    size_t bytes;  // header and payload
    ppmc_status status;
};

// Writes one chunk's header and payload at `at` from a block the coder put
// in `coded`; returns the bytes written.
size_t storeChunk(uint8_t* at, const uint8_t* source, size_t piece, const uint8_t* coded, size_t codedBytes) {
    uint8_t* payload = at + CHUNK_HEADER_BYTES;
    if (codedBytes == 0) {
        putChunkHeader(at, CHUNK_RAW, piece);
        memcpy(payload, source, piece);
        return CHUNK_HEADER_BYTES + piece;
    }
    if (codedBytes == 1) {
        putChunkHeader(at, CHUNK_RUN, piece);
        payload[0] = source[0];
        return CHUNK_HEADER_BYTES + 1;
    }
    putChunkHeader(at, codedBytes, piece);
    memcpy(payload, coded, codedBytes);
    return CHUNK_HEADER_BYTES + codedBytes;
}

ppmc_status writeChunksSerially(OutputBuffer* out, const PlaneBytes* planes, int planeCount) {
    for (int p = 0; p < planeCount; p++) {
        ppmc_status status = write_chunks(out, planes[p].bytes, planes[p].count);
        if (status != PPMC_OK) return status;
    }
    return PPMC_OK;
}

// A chunk found by readChunkStreams: where its payload lies and which plane
// bytes it restores.
struct ReadJob {
    const uint8_t* payload;
    uint8_t* target;
    uint32_t kind;
    uint32_t length;
    ppmc_status status;
};

// Chunks whose headers are read before their payloads are decoded: the
// headers of a batch are read in stream order, up to the first that does not
// hold, and the batch's payloads are then decoded at once.
constexpr size_t READ_BATCH_CHUNKS = 128;

ppmc_status decodeChunk(const ReadJob& job) {
    if (job.kind == CHUNK_RAW) {
        memcpy(job.target, job.payload, job.length);
    } else if (job.kind == CHUNK_RUN) {
        memset(job.target, *job.payload, job.length);
    } else {
        size_t produced = FSE_decompress(job.target, job.length, job.payload, job.kind);
        if (FSE_isError(produced)) return fseStatus(produced);
        if (produced != job.length) return PPMC_DAMAGED_INPUT;
    }
    return PPMC_OK;
}

// The header checks of read_chunks, in its order; the payload is only
// located. PPMC_OK with job filled when the chunk holds together.
ppmc_status locateChunk(ByteReader* in, uint8_t* target, size_t left, ReadJob* job) {
    const uint8_t* header = takeBytes(in, CHUNK_HEADER_BYTES);
    if (header == nullptr) return PPMC_TRUNCATED_INPUT;
    size_t kind = header[0] | size_t(header[1]) << 8;
    size_t length = header[2] | size_t(header[3]) << 8;
    if (length == 0 || length > left) return PPMC_DAMAGED_INPUT;
    size_t payloadBytes = kind == CHUNK_RAW ? length : kind == CHUNK_RUN ? 1 : kind;
    const uint8_t* payload = takeBytes(in, payloadBytes);
    if (payload == nullptr) return PPMC_TRUNCATED_INPUT;
    *job = ReadJob{payload, target, uint32_t(kind), uint32_t(length), PPMC_OK};
    return PPMC_OK;
}

// At least `bytes` bytes at *memory, which holds *held; false when they
// cannot be had (what was held is then released).
bool holdAtLeast(void** memory, size_t* held, size_t bytes) {
    if (*held >= bytes) return true;
    free(*memory);
    *memory = malloc(bytes);
    *held = *memory == nullptr ? 0 : bytes;
    return *memory != nullptr;
}

}  // namespace

void freeChunkScratch(ChunkScratch* scratch) {
    free(scratch->jobs);
    free(scratch->codeBuffers);
    *scratch = ChunkScratch{};
}

ppmc_status writeChunkStreams(OutputBuffer* out, const PlaneBytes* planes, int planeCount, Workers workers,
                              ChunkScratch* kept) {
    size_t jobCount = 0;
    size_t rawBytes = 0;
    for (int p = 0; p < planeCount; p++) {
        jobCount += chunkCount(planes[p].count);
        rawBytes += planes[p].count + CHUNK_HEADER_BYTES * chunkCount(planes[p].count);
    }
    unsigned threads = workers.count;
    if (threads > jobCount) threads = unsigned(jobCount);
    if (threads <= 1) return writeChunksSerially(out, planes, planeCount);
    if (!reserveOutput(out, rawBytes)) return PPMC_OUT_OF_MEMORY;
    ChunkScratch local{};
    ChunkScratch* scratch = kept != nullptr ? kept : &local;
    if (!holdAtLeast(&scratch->jobs, &scratch->jobBytes, jobCount * sizeof(ChunkJob)) ||
        !holdAtLeast(&scratch->codeBuffers, &scratch->codeBufferBytes, threads * CODE_BUFFER_BYTES)) {
        // One thread needs no more than the output.
        freeChunkScratch(scratch);
        return writeChunksSerially(out, planes, planeCount);
    }
    ChunkJob* jobs = static_cast<ChunkJob*>(scratch->jobs);
    uint8_t* work = static_cast<uint8_t*>(scratch->codeBuffers);
    size_t j = 0;
    size_t slot = 0;
    for (int p = 0; p < planeCount; p++) {
        for (size_t done = 0; done < planes[p].count; j++) {
            size_t left = planes[p].count - done;
            size_t piece = left < MAX_CHUNK_BYTES ? left : MAX_CHUNK_BYTES;
            jobs[j] = ChunkJob{planes[p].bytes + done, piece, slot, 0, PPMC_OK};
            slot += CHUNK_HEADER_BYTES + piece;
            done += piece;
        }
    }
    uint8_t* base = out->bytes + out->size;
    runTasks(Workers{workers.pool, threads}, jobCount, [&](size_t i, unsigned worker) {
        ChunkJob* job = &jobs[i];
        uint8_t* coded = work + size_t(worker) * CODE_BUFFER_BYTES;
        size_t codedBytes = FSE_compress(coded, CODE_BUFFER_BYTES, job->source, job->piece);
        if (FSE_isError(codedBytes)) {
            job->status = fseStatus(codedBytes);
            return;
        }
        job->bytes = storeChunk(base + job->slot, job->source, job->piece, coded, codedBytes);
    });
    ppmc_status status = PPMC_OK;
    size_t end = 0;
    // Each chunk moves down onto the end of the one before it; it never
    // reaches past its own slot, so no chunk is overwritten before it moves.
    for (size_t i = 0; i < jobCount && status == PPMC_OK; i++) {
        status = jobs[i].status;
        if (status != PPMC_OK) break;
        if (end != jobs[i].slot) memmove(base + end, base + jobs[i].slot, jobs[i].bytes);
        end += jobs[i].bytes;
    }
    if (status == PPMC_OK) out->size += end;
    if (scratch == &local) freeChunkScratch(&local);
    return status;
}

ppmc_status readChunkStreams(ByteReader* in, const PlaneBytes* planes, int planeCount, Workers workers) {
    if (workers.count <= 1) {
        for (int p = 0; p < planeCount; p++) {
            ppmc_status status = read_chunks(in, planes[p].bytes, planes[p].count);
            if (status != PPMC_OK) return status;
        }
        return PPMC_OK;
    }
    ReadJob batch[READ_BATCH_CHUNKS];
    int p = 0;
    size_t done = 0;
    for (;;) {
        size_t n = 0;
        ppmc_status stop = PPMC_OK;
        for (; n < READ_BATCH_CHUNKS; n++) {
            while (p < planeCount && done == planes[p].count) {
                p++;
                done = 0;
            }
            if (p == planeCount) break;
            stop = locateChunk(in, planes[p].bytes + done, planes[p].count - done, &batch[n]);
            if (stop != PPMC_OK) break;
            done += batch[n].length;
        }
        runTasks(workers, n, [&](size_t i, unsigned) { batch[i].status = decodeChunk(batch[i]); });
        // A damaged payload comes before the header that stopped the batch.
        for (size_t i = 0; i < n; i++)
            if (batch[i].status != PPMC_OK) return batch[i].status;
        if (stop != PPMC_OK) return stop;
        if (p == planeCount) return PPMC_OK;
    }
}

ppmc_status fseStatus(size_t code) {
    // The FSE statuses stand in the order of the coder's error numbers, which
    // start at 1 for the generic error; an error result is 0 minus its number.
    return ppmc_status(PPMC_FSE_GENERIC - 1 + int(size_t(0) - code));
}

ppmc_status write_chunks(OutputBuffer* out, const uint8_t* bytes, size_t count) {
    for (size_t done = 0; done < count;) {
        size_t piece = count - done < MAX_CHUNK_BYTES ? count - done : MAX_CHUNK_BYTES;
        const uint8_t* source = bytes + done;
        // The block is coded straight into its place behind the chunk header;
        // raw and run chunks then overwrite it.
        if (!reserveOutput(out, CHUNK_HEADER_BYTES + CODE_BUFFER_BYTES)) return PPMC_OUT_OF_MEMORY;
        uint8_t* header = out->bytes + out->size;
        uint8_t* payload = header + CHUNK_HEADER_BYTES;
        size_t coded = FSE_compress(payload, CODE_BUFFER_BYTES, source, piece);
        if (FSE_isError(coded)) return fseStatus(coded);
        size_t payloadBytes = coded;
        if (coded == 0) {
            putChunkHeader(header, CHUNK_RAW, piece);
            memcpy(payload, source, piece);
            payloadBytes = piece;
        } else if (coded == 1) {
            putChunkHeader(header, CHUNK_RUN, piece);
            payload[0] = source[0];
        } else {
            putChunkHeader(header, coded, piece);
        }
        out->size += CHUNK_HEADER_BYTES + payloadBytes;
        done += piece;
    }
    return PPMC_OK;
}

namespace {

// keep: each chunk lands at its place in bytes; otherwise every chunk is
// decoded into bytes' first CHUNK_LENGTH_LIMIT bytes and dropped.
ppmc_status readChunks(ByteReader* in, uint8_t* bytes, size_t count, bool keep) {
    for (size_t done = 0; done < count;) {
        const uint8_t* header = takeBytes(in, CHUNK_HEADER_BYTES);
        if (header == nullptr) return PPMC_TRUNCATED_INPUT;
        size_t kind = header[0] | size_t(header[1]) << 8;
        size_t length = header[2] | size_t(header[3]) << 8;
        if (length == 0 || length > count - done) return PPMC_DAMAGED_INPUT;
        uint8_t* target = keep ? bytes + done : bytes;
        if (kind == CHUNK_RAW) {
            const uint8_t* raw = takeBytes(in, length);
            if (raw == nullptr) return PPMC_TRUNCATED_INPUT;
            memcpy(target, raw, length);
        } else if (kind == CHUNK_RUN) {
            const uint8_t* value = takeBytes(in, 1);
            if (value == nullptr) return PPMC_TRUNCATED_INPUT;
            memset(target, *value, length);
        } else {
            const uint8_t* block = takeBytes(in, kind);
            if (block == nullptr) return PPMC_TRUNCATED_INPUT;
            // The capacity is the chunk's own length: a damaged block can
            // neither write past it nor leave part of it unfilled unnoticed.
            size_t produced = FSE_decompress(target, length, block, kind);
            if (FSE_isError(produced)) return fseStatus(produced);
            if (produced != length) return PPMC_DAMAGED_INPUT;
        }
        done += length;
    }
    return PPMC_OK;
}

}  // namespace

ppmc_status read_chunks(ByteReader* in, uint8_t* bytes, size_t count) {
    return readChunks(in, bytes, count, true);
}

ppmc_status skip_chunks(ByteReader* in, size_t count) {
    ReadJob job{};
    for (size_t done = 0; done < count; done += job.length) {
        const ppmc_status status = locateChunk(in, nullptr, count - done, &job);
        if (status != PPMC_OK) return status;
    }
    return PPMC_OK;
}

ppmc_status check_chunks(ByteReader* in, size_t count) {
    static thread_local uint8_t chunk[CHUNK_LENGTH_LIMIT];
    return readChunks(in, chunk, count, false);
}

}  // namespace fsecodec
