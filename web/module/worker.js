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
import createCore from "./ppmcodecs-core.js";
import { Kind, Layout, Status } from "./ppmcodecs-layout.js";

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

function field(at, struct, name) {
    return unsigned(at + struct[name].offset, struct[name].bytes);
}

// Where a call's outputs land in its scratch block: each slot as wide as the
// header's type, on 8-byte boundaries.
const SLOT_BYTES = { out: Layout.pointer, outSize: Layout.size_t, done: 8, total: 8, coder: Layout.pointer,
                     content: Layout.content.bytes, info: Layout.info.bytes, ppmHeader: Layout.ppm_header.bytes };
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

const operations = {
    cmEncode({ pixels, file }) {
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
                runSteps(core._ppmc_cm_encoder_code_rows, encoder, at);
                check(core._ppmc_cm_encoder_finish(encoder, at.out, at.outSize));
                return takeOutput(at);
            } finally {
                core._ppmc_cm_encoder_free(encoder);
            }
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
    // what cmdec writes around the pixels.
    cmDecode({ container, maxPixels, maxBytes, file }) {
        return withScratch((at, mallocs) => {
            const copy = copyIn(container);
            mallocs.push(copy);
            const start = file ? core._ppmc_cm_decoder_start_file : core._ppmc_cm_decoder_start;
            check(start(copy, container.length, BigInt(maxPixels), BigInt(maxBytes), at.coder, at.info));
            core._free(mallocs.pop()); // the decoder took its own copy
            const decoder = unsigned(at.coder, Layout.pointer);
            try {
                runSteps(core._ppmc_cm_decoder_code_rows, decoder, at);
                if (file) {
                    const status = core._ppmc_cm_decoder_finish_file(decoder, at.out, at.outSize);
                    const bytes = status === Status.OK || status === Status.DAMAGED_INPUT ? takeOutput(at) : undefined;
                    check(status, status === Status.DAMAGED_INPUT ? bytes : undefined);
                    return bytes;
                }
                const status = core._ppmc_cm_decoder_finish(decoder, at.content);
                const content = takeContent(at);
                check(status, status === Status.DAMAGED_INPUT ? content.data : undefined);
                return content;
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

    cmInfo({ container }) {
        return info(core._ppmc_cm_info, container);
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
