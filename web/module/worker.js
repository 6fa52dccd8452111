// A Web Worker that holds one instance of the library and runs calls on it,
// one at a time, for as long as the module keeps it: the instance's memory
// stays grown between calls, so a call after the first pays for its coding
// only. The page's thread stays free while an image is coded, and ending the
// worker ends a call at once and gives all of its memory back.
//
// Messages in: first { type: "start", module } with the compiled
// WebAssembly.Module, then { type: "call", op, args } for each call. Messages
// out, for each call: { type: "progress", done, total } while a CM image is
// coded, then { type: "result", result, milliseconds, memoryBytes } (the
// call's own time and the instance's memory after it) or
// { type: "error", status, message, partial, memoryBytes } (status null when
// the instance itself failed).
//
// A banded CM call the module spreads over several workers comes as several
// calls: a first one that may answer with a plan ({ kind: "plan", ... })
// instead of coding, the parts the plan names, one per worker, and for an
// encode the join of the parts' containers.
import createCore from "./ppmcodecs-core.js";
import { Constants, Kind, Layout, Status } from "./ppmcodecs-layout.js";

// A CM step is sized to take about this long, so that progress moves smoothly
// without the steps' own cost showing.
const STEP_MILLISECONDS = 100;

class CallError extends Error {
    constructor(status, message, partial) {
        super(message);
        this.status = status;
        this.partial = partial;
    }
}

let core;

function view() {
    return new DataView(core.HEAPU8.buffer);
}

function text(at) {
    const heap = core.HEAPU8;
    let end = at >>> 0;
    while (heap[end] !== 0) end++;
    return new TextDecoder().decode(heap.subarray(at >>> 0, end));
}

function check(status, partial) {
    if (status !== Status.OK) throw new CallError(status, text(core._ppmc_status_text(status)), partial);
}

function alloc(bytes) {
    const at = core._malloc(Math.max(bytes, 1)) >>> 0;
    if (at === 0) check(Status.OUT_OF_MEMORY);
    return at;
}

function copyIn(bytes) {
    const at = alloc(bytes.length);
    core.HEAPU8.set(bytes, at);
    return at;
}

function copyOut(at, size) {
    return core.HEAPU8.slice(at, at + size);
}

// An unsigned value of 4 or 8 bytes, as a Number: exact up to 2^53, far past
// anything a 32-bit instance can hold or a decoder will accept.
function unsigned(at, bytes) {
    return bytes === 8 ? Number(view().getBigUint64(at, true)) : view().getUint32(at, true);
}

function setUnsigned(at, bytes, value) {
    if (bytes === 8) view().setBigUint64(at, BigInt(value), true);
    else view().setUint32(at, value, true);
}

function field(at, struct, name) {
    return unsigned(at + struct[name].offset, struct[name].bytes);
}

// Where a call's outputs land in its scratch block: each slot as wide as the
// header's type, on 8-byte boundaries.
const SLOT_BYTES = { out: Layout.pointer, outSize: Layout.size_t, done: 8, total: 8, coder: Layout.pointer,
                     content: Layout.content.bytes, info: Layout.info.bytes, ppmHeader: Layout.ppm_header.bytes,
                     count: 4, ppmText: Constants.PPM_HEADER_MAX_BYTES };
const SLOTS = {};
let scratchBytes = 0;
for (const [name, bytes] of Object.entries(SLOT_BYTES)) {
    SLOTS[name] = scratchBytes;
    scratchBytes += Math.ceil(bytes / 8) * 8;
}

// Runs body with a scratch block for outputs (its slots' addresses), and
// frees whatever the list of malloc allocations holds when it ends, however
// it ends.
function withScratch(body) {
    const scratch = alloc(scratchBytes);
    core.HEAPU8.fill(0, scratch, scratch + scratchBytes);
    const at = Object.fromEntries(Object.entries(SLOTS).map(([name, offset]) => [name, scratch + offset]));
    const mallocs = [];
    try {
        return body(at, mallocs);
    } finally {
        for (const block of mallocs) core._free(block);
        core._free(scratch);
    }
}

// The output buffer of a call that returns (out, out_size), released after the copy.
function takeOutput(at) {
    const out = unsigned(at.out, Layout.pointer);
    const bytes = copyOut(out, unsigned(at.outSize, Layout.size_t));
    core._ppmc_free(out);
    return bytes;
}

function takeContent(at) {
    const struct = Layout.content;
    const data = field(at.content, struct, "data");
    const bytes = copyOut(data, field(at.content, struct, "size"));
    core._ppmc_free(data);
    if (field(at.content, struct, "kind") !== Kind.IMAGE) return { kind: "bytes", data: bytes };
    return { kind: "image", width: field(at.content, struct, "width"), height: field(at.content, struct, "height"), data: bytes };
}

function readInfo(at) {
    const struct = Layout.info;
    return {
        kind: field(at.info, struct, "kind") === Kind.IMAGE ? "image" : "bytes",
        width: field(at.info, struct, "width"),
        height: field(at.info, struct, "height"),
        size: field(at.info, struct, "size"),
    };
}

// Codes rows in steps of about STEP_MILLISECONDS, reporting after each.
function runSteps(codeRows, coder, at) {
    let rows = 1;
    for (;;) {
        const started = performance.now();
        check(codeRows(coder, rows, at.done, at.total));
        const done = unsigned(at.done, 8);
        const total = unsigned(at.total, 8);
        self.postMessage({ type: "progress", done, total });
        if (done >= total) return;
        const spent = performance.now() - started;
        const perRow = Math.max(spent, 0.01) / rows;
        rows = Math.max(1, Math.min(1 << 20, Math.round(STEP_MILLISECONDS / perRow)));
    }
}

// Splits items of the given weights, in order, into count contiguous groups
// (count at most the items) of about equal weight: [first item, items] each.
function groupsOf(weights, count) {
    const total = weights.reduce((sum, weight) => sum + weight, 0);
    const groups = [];
    let next = 0;
    let weightSoFar = 0;
    for (let group = 0; group < count; group++) {
        const first = next;
        const target = (total * (group + 1)) / count;
        // Each group takes one item at least and leaves one for each group
        // after it; within that, the items whose middle falls before the
        // group's share of the weight (the last group: all the rest).
        const end = weights.length - (count - group - 1);
        weightSoFar += weights[next++];
        while (next < end && (group === count - 1 || weightSoFar + weights[next] / 2 <= target))
            weightSoFar += weights[next++];
        groups.push([first, next - first]);
    }
    return groups;
}

// The band table: { firstRow, rows } of each band; none for a plain container.
function readBands(copy, size, at) {
    check(core._ppmc_cm_bands(copy, size, at.count, 0, 0));
    const count = unsigned(at.count, 4);
    if (count === 0) return [];
    const struct = Layout.cm_band;
    const table = alloc(count * struct.bytes);
    try {
        check(core._ppmc_cm_bands(copy, size, at.count, table, count));
        return Array.from({ length: count }, (_, i) => ({
            firstRow: field(table + i * struct.bytes, struct, "first_row"),
            rows: field(table + i * struct.bytes, struct, "rows"),
        }));
    } finally {
        core._free(table);
    }
}

// The header cmdec writes before an image's pixels, from the library.
function ppmHeader(width, height, at) {
    check(core._ppmc_ppm_write_header(width, height, at.ppmText, Constants.PPM_HEADER_MAX_BYTES, at.outSize));
    return copyOut(at.ppmText, unsigned(at.outSize, Layout.size_t));
}

// How a banded image's rows (all, or rows: [first, count]) are decoded in
// several workers: { kind: "plan", width, height, header, parts } with parts
// the [first row, rows] each worker decodes, contiguous and in order, and
// header the PPM header of a file of the rows (file form only). null when
// one worker decodes them: a plain container, the data kind, rows in one
// band, too few pixels for a second worker, or rows the library refuses
// (which it then says).
//
// The limits are checked here, for all the rows, before any worker takes
// memory for its part; they mean what the library's header says they mean
// (max_pixels: width x rows, max_bytes: width x rows x 3, the PPM header
// not counted), and as the library does, they hold for the rows asked for
// and then for the whole bands holding them, which are what is decoded.
function planDecode(copy, size, maxPixels, maxBytes, file, rows, split, at) {
    check(core._ppmc_cm_info(copy, size, at.info));
    const info = readInfo(at);
    if (info.kind !== "image") return null;
    const [first, count] = rows ?? [0, info.height];
    if (count < 1 || first >= info.height || count > info.height - first) return null;
    const withinLimits = (rowCount) => {
        const pixels = info.width * rowCount;
        const over = (maxPixels > 0 && pixels > maxPixels) || (maxBytes > 0 && pixels * 3 > maxBytes);
        if (over) check(Status.OVER_LIMIT);
    };
    withinLimits(count);
    const holding = readBands(copy, size, at).filter(
        (band) => band.firstRow < first + count && band.firstRow + band.rows > first,
    );
    if (holding.length < 2) return null;
    const decodedRows = holding.reduce((sum, band) => sum + band.rows, 0);
    withinLimits(decodedRows);
    const workers = Math.min(split.workers, holding.length, Math.floor((info.width * decodedRows) / split.minPixels));
    if (workers < 2) return null;
    const parts = groupsOf(holding.map((band) => band.rows), workers).map(([band, bands]) => {
        const last = holding[band + bands - 1];
        const from = Math.max(first, holding[band].firstRow);
        return [from, Math.min(first + count, last.firstRow + last.rows) - from];
    });
    const header = file ? ppmHeader(info.width, count, at) : undefined;
    return { kind: "plan", width: info.width, height: count, header, parts };
}

const operations = {
    // bands: undefined for the plain container, else the band choice
    // (Constants.CM_BANDS_AUTO or a count). With split (the most workers the
    // module would code in), a banded image of 2 or more bands is not coded
    // here: the answer is the plan of contiguous groups of bands, one per
    // worker, each of which a call with select ([first band, count]) codes
    // into a banded container of its own rows, for cmJoinBands to stack.
    cmEncode({ pixels, file, bands, split, select }) {
        return withScratch((at, mallocs) => {
            let status;
            if (file) {
                // The encoder codes in the copy made here (rearranging it while
                // it works), so the file is held once in the module's memory.
                const copy = copyIn(file);
                mallocs.push(copy);
                status = core._ppmc_cm_encoder_start_file_in_place(copy, file.length, at.coder);
            } else {
                const copy = copyIn(pixels.data);
                status = core._ppmc_cm_encoder_start(copy, 0, pixels.width, pixels.height, at.coder);
                core._free(copy); // the encoder took its own copy
            }
            check(status);
            const encoder = unsigned(at.coder, Layout.pointer);
            try {
                if (bands !== undefined) {
                    // One thread: a worker is one thread, and the module's
                    // parallelism is its workers.
                    check(core._ppmc_cm_encoder_set_bands(encoder, bands, 1));
                    if (split >= 2) {
                        check(core._ppmc_cm_encoder_bands(encoder, at.count));
                        const count = unsigned(at.count, 4);
                        const workers = Math.min(split, count);
                        // A single band, or the data kind (no bands), is coded here.
                        if (workers >= 2) return { kind: "plan", parts: groupsOf(new Array(count).fill(1), workers) };
                    }
                    if (select) check(core._ppmc_cm_encoder_select_bands(encoder, select[0], select[1]));
                }
                runSteps(core._ppmc_cm_encoder_code_rows, encoder, at);
                check(core._ppmc_cm_encoder_finish(encoder, at.out, at.outSize));
                return takeOutput(at);
            } finally {
                core._ppmc_cm_encoder_free(encoder);
            }
        });
    },

    // Stacks the banded containers of an image's groups of bands, in order,
    // into the image's container.
    cmJoinBands({ parts }) {
        return withScratch((at, mallocs) => {
            const pointers = alloc(parts.length * Layout.pointer);
            mallocs.push(pointers);
            const sizes = alloc(parts.length * Layout.size_t);
            mallocs.push(sizes);
            parts.forEach((part, i) => {
                const copy = copyIn(part);
                mallocs.push(copy);
                setUnsigned(pointers + i * Layout.pointer, Layout.pointer, copy);
                setUnsigned(sizes + i * Layout.size_t, Layout.size_t, part.length);
            });
            check(core._ppmc_cm_join_bands(pointers, sizes, parts.length, at.out, at.outSize));
            return takeOutput(at);
        });
    },

    fseEncode({ pixels, file, astro }) {
        return withScratch((at, mallocs) => {
            const copy = copyIn(file || pixels.data);
            mallocs.push(copy);
            const mode = astro ? 1 : 0;
            check(
                file
                    ? core._ppmc_fse_encode_file(copy, file.length, mode, 1, at.out, at.outSize)
                    : core._ppmc_fse_encode_image(copy, 0, pixels.width, pixels.height, mode, 1, at.out, at.outSize),
            );
            return takeOutput(at);
        });
    },

    // The decoder runs in steps for progress; as a file, the library adds
    // what cmdec writes around the pixels. rows ([first, count]) decodes
    // those rows only, into an image of them. With split ({ workers,
    // minPixels }), a banded image whose rows lie in 2 or more bands that
    // are worth a worker each is not decoded here: the answer is the plan
    // (see planDecode), whose parts are decoded with rows.
    cmDecode({ container, maxPixels, maxBytes, file, rows, split }) {
        return withScratch((at, mallocs) => {
            const copy = copyIn(container);
            mallocs.push(copy);
            const limits = [BigInt(maxPixels), BigInt(maxBytes)];
            if (split?.workers >= 2) {
                const plan = planDecode(copy, container.length, maxPixels, maxBytes, file, rows, split, at);
                if (plan) return plan;
            }
            if (rows) {
                const [first, count] = rows;
                check(core._ppmc_cm_decoder_start_rows(copy, container.length, first, count, ...limits, at.coder, at.info));
            } else {
                const start = file ? core._ppmc_cm_decoder_start_file : core._ppmc_cm_decoder_start;
                check(start(copy, container.length, ...limits, at.coder, at.info));
            }
            core._free(mallocs.pop()); // the decoder took its own copy
            const decoder = unsigned(at.coder, Layout.pointer);
            // Only the data kind hands out bytes from a damaged container; a
            // damaged image gives none.
            const partialOf = (status, bytes) =>
                status === Status.DAMAGED_INPUT && field(at.info, Layout.info, "kind") !== Kind.IMAGE ? bytes : undefined;
            try {
                runSteps(core._ppmc_cm_decoder_code_rows, decoder, at);
                if (file && !rows) {
                    const status = core._ppmc_cm_decoder_finish_file(decoder, at.out, at.outSize);
                    const bytes = status === Status.OK || status === Status.DAMAGED_INPUT ? takeOutput(at) : undefined;
                    check(status, partialOf(status, bytes));
                    return bytes;
                }
                const status = core._ppmc_cm_decoder_finish(decoder, at.content);
                const content = takeContent(at);
                check(status, partialOf(status, content.data));
                if (!file) return content;
                // Some rows as a file: the PPM header of an image of them.
                const header = ppmHeader(content.width, content.height, at);
                const bytes = new Uint8Array(header.length + content.data.length);
                bytes.set(header);
                bytes.set(content.data, header.length);
                return bytes;
            } finally {
                core._ppmc_cm_decoder_free(decoder);
            }
        });
    },

    fseDecode({ container, maxPixels, maxBytes, file }) {
        return withScratch((at, mallocs) => {
            const copy = copyIn(container);
            mallocs.push(copy);
            const limits = [BigInt(maxPixels), BigInt(maxBytes), 1];
            if (file) {
                check(core._ppmc_fse_decode_file(copy, container.length, ...limits, at.out, at.outSize));
                return takeOutput(at);
            }
            const status = core._ppmc_fse_decode(copy, container.length, ...limits, at.content);
            const content = takeContent(at);
            check(status);
            return content;
        });
    },

    // With bands: how many the band table has (0 for the plain container
    // and the data kind); a damaged table is refused as a decoder refuses it.
    cmInfo({ container }) {
        return withScratch((at, mallocs) => {
            const copy = copyIn(container);
            mallocs.push(copy);
            check(core._ppmc_cm_info(copy, container.length, at.info));
            check(core._ppmc_cm_bands(copy, container.length, at.count, 0, 0));
            return { ...readInfo(at), bands: unsigned(at.count, 4) };
        });
    },

    fseInfo({ container }) {
        return info(core._ppmc_fse_info, container);
    },

    ppmInfo({ file }) {
        return withScratch((at, mallocs) => {
            const copy = copyIn(file);
            mallocs.push(copy);
            check(core._ppmc_ppm_info(copy, file.length, at.ppmHeader));
            const struct = Layout.ppm_header;
            return {
                width: field(at.ppmHeader, struct, "width"),
                height: field(at.ppmHeader, struct, "height"),
                pixelOffset: field(at.ppmHeader, struct, "pixel_offset"),
            };
        });
    },

    about() {
        return { version: text(core._ppmc_version_string()), kernelPath: text(core._ppmc_cm_kernel_path()) };
    },
};

function info(call, container) {
    return withScratch((at, mallocs) => {
        const copy = copyIn(container);
        mallocs.push(copy);
        check(call(copy, container.length, at.info));
        return readInfo(at);
    });
}

function transferables(result) {
    if (result instanceof Uint8Array) return [result.buffer];
    if (result && result.data instanceof Uint8Array) return [result.data.buffer];
    return [];
}

// The instance is made from the module the page compiled once, so that no
// worker fetches or compiles it again.
let ready;

function start(module) {
    ready = createCore({
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
            return {};
        },
    }).then((instance) => (core = instance));
}

async function run(op, args) {
    try {
        await ready;
        const started = performance.now();
        const result = operations[op](args);
        const milliseconds = performance.now() - started;
        self.postMessage({ type: "result", result, milliseconds, memoryBytes: core.HEAPU8.length }, transferables(result));
    } catch (error) {
        if (error instanceof CallError) {
            const partial = error.partial;
            self.postMessage(
                { type: "error", status: error.status, message: error.message, partial, memoryBytes: core.HEAPU8.length },
                partial ? [partial.buffer] : [],
            );
        } else {
            self.postMessage({ type: "error", status: null, message: String(error && error.message ? error.message : error) });
        }
    }
}

self.onmessage = ({ data }) => {
    if (data.type === "start") start(data.module);
    else run(data.op, data.args);
};
