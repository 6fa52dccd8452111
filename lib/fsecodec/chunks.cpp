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
    Code status;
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

Code writeChunksSerially(OutputBuffer* out, const PlaneBytes* planes, int planeCount) {
    for (int p = 0; p < planeCount; p++) {
        Code status = write_chunks(out, planes[p].bytes, planes[p].count);
        if (isError(status)) return status;
    }
    return Code::OK;
}

// A chunk found by readChunkStreams: where its payload lies and which plane
// bytes it restores.
struct ReadJob {
    const uint8_t* payload;
    uint8_t* target;
    uint32_t kind;
    uint32_t length;
    Code status;
};

// Chunks whose headers are read before their payloads are decoded: the
// headers of a batch are read in stream order, up to the first that does not
// hold, and the batch's payloads are then decoded at once.
constexpr size_t READ_BATCH_CHUNKS = 128;

Code decodeChunk(const ReadJob& job) {
    if (job.kind == CHUNK_RAW) {
        memcpy(job.target, job.payload, job.length);
    } else if (job.kind == CHUNK_RUN) {
        memset(job.target, *job.payload, job.length);
    } else {
        // The capacity is the chunk's own length: a damaged block can
        // neither write past it nor leave part of it unfilled unnoticed.
        size_t produced = 0;
        const Code decoded = fse::decompressBlock(job.target, job.length, job.payload, job.kind, &produced);
        if (isError(decoded)) return decoded;
        if (produced != job.length) return Code::DAMAGED_INPUT;
    }
    return Code::OK;
}

// The header checks of read_chunks, in its order; the payload is only
// located. Code::OK with job filled when the chunk holds together.
Code locateChunk(ByteReader* in, uint8_t* target, size_t left, ReadJob* job) {
    const uint8_t* header = takeBytes(in, CHUNK_HEADER_BYTES);
    if (header == nullptr) return Code::TRUNCATED_INPUT;
    size_t kind = header[0] | size_t(header[1]) << 8;
    size_t length = header[2] | size_t(header[3]) << 8;
    if (length == 0 || length > left) return Code::DAMAGED_INPUT;
    size_t payloadBytes = kind == CHUNK_RAW ? length : kind == CHUNK_RUN ? 1 : kind;
    const uint8_t* payload = takeBytes(in, payloadBytes);
    if (payload == nullptr) return Code::TRUNCATED_INPUT;
    *job = ReadJob{payload, target, uint32_t(kind), uint32_t(length), Code::OK};
    return Code::OK;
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

Code writeChunkStreams(OutputBuffer* out, const PlaneBytes* planes, int planeCount, Workers workers,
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
    if (!reserveOutput(out, rawBytes)) return Code::OUT_OF_MEMORY;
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
            jobs[j] = ChunkJob{planes[p].bytes + done, piece, slot, 0, Code::OK};
            slot += CHUNK_HEADER_BYTES + piece;
            done += piece;
        }
    }
    uint8_t* base = out->bytes + out->size;
    runTasks(Workers{workers.pool, threads}, jobCount, [&](size_t i, unsigned worker) {
        ChunkJob* job = &jobs[i];
        uint8_t* coded = work + size_t(worker) * CODE_BUFFER_BYTES;
        size_t codedBytes = 0;
        job->status = fse::compressBlock(coded, CODE_BUFFER_BYTES, job->source, job->piece, &codedBytes);
        if (isError(job->status)) return;
        job->bytes = storeChunk(base + job->slot, job->source, job->piece, coded, codedBytes);
    });
    Code status = Code::OK;
    size_t end = 0;
    // Each chunk moves down onto the end of the one before it; it never
    // reaches past its own slot, so no chunk is overwritten before it moves.
    for (size_t i = 0; i < jobCount && !isError(status); i++) {
        status = jobs[i].status;
        if (isError(status)) break;
        if (end != jobs[i].slot) memmove(base + end, base + jobs[i].slot, jobs[i].bytes);
        end += jobs[i].bytes;
    }
    if (!isError(status)) out->size += end;
    if (scratch == &local) freeChunkScratch(&local);
    return status;
}

Code readChunkStreams(ByteReader* in, const PlaneBytes* planes, int planeCount, Workers workers) {
    if (workers.count <= 1) {
        for (int p = 0; p < planeCount; p++) {
            Code status = read_chunks(in, planes[p].bytes, planes[p].count);
            if (isError(status)) return status;
        }
        return Code::OK;
    }
    ReadJob batch[READ_BATCH_CHUNKS];
    int p = 0;
    size_t done = 0;
    for (;;) {
        size_t n = 0;
        Code stop = Code::OK;
        for (; n < READ_BATCH_CHUNKS; n++) {
            while (p < planeCount && done == planes[p].count) {
                p++;
                done = 0;
            }
            if (p == planeCount) break;
            stop = locateChunk(in, planes[p].bytes + done, planes[p].count - done, &batch[n]);
            if (isError(stop)) break;
            done += batch[n].length;
        }
        runTasks(workers, n, [&](size_t i, unsigned) { batch[i].status = decodeChunk(batch[i]); });
        // A damaged payload comes before the header that stopped the batch.
        for (size_t i = 0; i < n; i++)
            if (isError(batch[i].status)) return batch[i].status;
        if (isError(stop)) return stop;
        if (p == planeCount) return Code::OK;
    }
}

Code write_chunks(OutputBuffer* out, const uint8_t* bytes, size_t count) {
    for (size_t done = 0; done < count;) {
        size_t piece = count - done < MAX_CHUNK_BYTES ? count - done : MAX_CHUNK_BYTES;
        const uint8_t* source = bytes + done;
        // The block is coded straight into its place behind the chunk header;
        // raw and run chunks then overwrite it.
        if (!reserveOutput(out, CHUNK_HEADER_BYTES + CODE_BUFFER_BYTES)) return Code::OUT_OF_MEMORY;
        uint8_t* header = out->bytes + out->size;
        uint8_t* payload = header + CHUNK_HEADER_BYTES;
        size_t coded = 0;
        const Code status = fse::compressBlock(payload, CODE_BUFFER_BYTES, source, piece, &coded);
        if (isError(status)) return status;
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
    return Code::OK;
}

namespace {

// keep: each chunk lands at its place in bytes; otherwise every chunk is
// decoded into bytes' first CHUNK_LENGTH_LIMIT bytes and dropped.
Code readChunks(ByteReader* in, uint8_t* bytes, size_t count, bool keep) {
    for (size_t done = 0; done < count;) {
        ReadJob job;
        const Code located = locateChunk(in, keep ? bytes + done : bytes, count - done, &job);
        if (isError(located)) return located;
        const Code decoded = decodeChunk(job);
        if (isError(decoded)) return decoded;
        done += job.length;
    }
    return Code::OK;
}

}  // namespace

Code read_chunks(ByteReader* in, uint8_t* bytes, size_t count) { return readChunks(in, bytes, count, true); }

Code skip_chunks(ByteReader* in, size_t count) {
    ReadJob job{};
    for (size_t done = 0; done < count; done += job.length) {
        const Code status = locateChunk(in, nullptr, count - done, &job);
        if (isError(status)) return status;
    }
    return Code::OK;
}

Code check_chunks(ByteReader* in, size_t count) {
    static thread_local uint8_t chunk[CHUNK_LENGTH_LIMIT];
    return readChunks(in, chunk, count, false);
}

}  // namespace fsecodec
