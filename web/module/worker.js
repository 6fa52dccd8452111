// One call of the library, run in its own Web Worker: the page's thread stays
// free while an image is coded, and ending the worker ends the call at once
// and gives all of its memory back.
//
// Messages in: { op, args }. Messages out: { type: "progress", done, total }
// while a CM image is coded, then { type: "result", result, milliseconds }
// (the call's own time, without the worker's start) or
// { type: "error", status, message, partial }.
import createCore from "./ppmcodecs-core.js";

// Offsets in the scratch block that receives the calls' outputs; the
// layouts are those of the C structs on wasm32 (pointers and size_t 4 bytes).
const OUT_PTR = 0;
const OUT_SIZE = 4;
const DONE = 8; // uint64_t
const TOTAL = 16; // uint64_t
const CODER = 24;
const CONTENT = 32; // ppmc_content: kind, width, height, data, size
const INFO = 56; // ppmc_info: kind, width, height, (padding), uint64_t size
const SCRATCH_BYTES = 96;

const KIND_IMAGE = 1;
const OUT_OF_MEMORY = 2;
const DAMAGED_INPUT = 7;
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

function statusText(status) {
    const at = core._ppmc_status_text(status) >>> 0;
    const heap = core.HEAPU8;
    let end = at;
    while (heap[end] !== 0) end++;
    return new TextDecoder().decode(heap.subarray(at, end));
}

function check(status, partial) {
    if (status !== 0) throw new CallError(status, statusText(status), partial);
}

function alloc(bytes) {
    const at = core._malloc(Math.max(bytes, 1)) >>> 0;
    if (at === 0) check(OUT_OF_MEMORY);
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

function u32(at) {
    return view().getUint32(at, true);
}

function u64(at) {
    return Number(view().getBigUint64(at, true));
}

// Runs body with a scratch block for outputs, and frees whatever the list of
// library and malloc allocations holds when it ends, however it ends.
function withScratch(body) {
    const scratch = alloc(SCRATCH_BYTES);
    core.HEAPU8.fill(0, scratch, scratch + SCRATCH_BYTES);
    const mallocs = [];
    try {
        return body(scratch, mallocs);
    } finally {
        for (const at of mallocs) core._free(at);
        core._free(scratch);
    }
}

// The output buffer of a call that returns (out, out_size), released after the copy.
function takeOutput(scratch) {
    const at = u32(scratch + OUT_PTR);
    const bytes = copyOut(at, u32(scratch + OUT_SIZE));
    core._ppmc_free(at);
    return bytes;
}

function takeContent(scratch) {
    const at = scratch + CONTENT;
    const data = u32(at + 12);
    const content = {
        kind: u32(at) === KIND_IMAGE ? "image" : "bytes",
        width: u32(at + 4),
        height: u32(at + 8),
        data: copyOut(data, u32(at + 16)),
    };
    core._ppmc_free(data);
    if (content.kind === "bytes") return { kind: "bytes", data: content.data };
    return content;
}

function readInfo(scratch) {
    const at = scratch + INFO;
    const kind = u32(at) === KIND_IMAGE ? "image" : "bytes";
    return { kind, width: u32(at + 4), height: u32(at + 8), size: u64(at + 16) };
}

// Codes rows in steps of about STEP_MILLISECONDS, reporting after each.
function runSteps(codeRows, coder, scratch) {
    let rows = 1;
    for (;;) {
        const started = performance.now();
        check(codeRows(coder, rows, scratch + DONE, scratch + TOTAL));
        const done = u64(scratch + DONE);
        const total = u64(scratch + TOTAL);
        self.postMessage({ type: "progress", done, total });
        if (done >= total) return;
        const spent = performance.now() - started;
        const perRow = Math.max(spent, 0.01) / rows;
        rows = Math.max(1, Math.min(1 << 20, Math.round(STEP_MILLISECONDS / perRow)));
    }
}

const PPM_HEADER = (width, height) => new TextEncoder().encode(`P6\n${width} ${height}\n255\n`);

const operations = {
    cmEncode({ pixels, file }) {
        return withScratch((scratch, mallocs) => {
            let status;
            if (file) {
                // The encoder codes in the copy made here (rearranging it while
                // it works), so the file is held once in the module's memory.
                const at = copyIn(file);
                mallocs.push(at);
                status = core._ppmc_cm_encoder_start_file_in_place(at, file.length, scratch + CODER);
            } else {
                const at = copyIn(pixels.data);
                status = core._ppmc_cm_encoder_start(at, 0, pixels.width, pixels.height, scratch + CODER);
                core._free(at); // the encoder took its own copy
            }
            check(status);
            const encoder = u32(scratch + CODER);
            try {
                runSteps(core._ppmc_cm_encoder_code_rows, encoder, scratch);
                check(core._ppmc_cm_encoder_finish(encoder, scratch + OUT_PTR, scratch + OUT_SIZE));
                return takeOutput(scratch);
            } finally {
                core._ppmc_cm_encoder_free(encoder);
            }
        });
    },

    fseEncode({ pixels, file, astro }) {
        return withScratch((scratch, mallocs) => {
            const source = file || pixels.data;
            const at = copyIn(source);
            mallocs.push(at);
            const mode = astro ? 1 : 0;
            check(
                file
                    ? core._ppmc_fse_encode_file(at, file.length, mode, 1, scratch + OUT_PTR, scratch + OUT_SIZE)
                    : core._ppmc_fse_encode_image(
                          at, 0, pixels.width, pixels.height, mode, 1, scratch + OUT_PTR, scratch + OUT_SIZE),
            );
            return takeOutput(scratch);
        });
    },

    // The decoder runs in steps for progress; as a file, an image gets the
    // header cmdec writes before its pixels.
    cmDecode({ container, maxPixels, maxBytes, file }) {
        return withScratch((scratch, mallocs) => {
            const at = copyIn(container);
            mallocs.push(at);
            check(
                core._ppmc_cm_decoder_start(
                    at, container.length, BigInt(maxPixels), BigInt(maxBytes), scratch + CODER, scratch + INFO),
            );
            core._free(mallocs.pop()); // the decoder took its own copy
            const decoder = u32(scratch + CODER);
            let content;
            try {
                runSteps(core._ppmc_cm_decoder_code_rows, decoder, scratch);
                const status = core._ppmc_cm_decoder_finish(decoder, scratch + CONTENT);
                content = takeContent(scratch);
                check(status, status === DAMAGED_INPUT ? content.data : undefined);
            } finally {
                core._ppmc_cm_decoder_free(decoder);
            }
            if (!file) return content;
            if (content.kind === "bytes") return content.data;
            const header = PPM_HEADER(content.width, content.height);
            const bytes = new Uint8Array(header.length + content.data.length);
            bytes.set(header);
            bytes.set(content.data, header.length);
            return bytes;
        });
    },

    fseDecode({ container, maxPixels, maxBytes, file }) {
        return withScratch((scratch, mallocs) => {
            const at = copyIn(container);
            mallocs.push(at);
            const limits = [BigInt(maxPixels), BigInt(maxBytes), 1];
            if (file) {
                check(
                    core._ppmc_fse_decode_file(
                        at, container.length, ...limits, scratch + OUT_PTR, scratch + OUT_SIZE),
                );
                return takeOutput(scratch);
            }
            const status = core._ppmc_fse_decode(at, container.length, ...limits, scratch + CONTENT);
            const content = takeContent(scratch);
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

    about() {
        const text = (at) => {
            const heap = core.HEAPU8;
            let end = at >>> 0;
            while (heap[end] !== 0) end++;
            return new TextDecoder().decode(heap.subarray(at >>> 0, end));
        };
        return { version: text(core._ppmc_version_string()), kernelPath: text(core._ppmc_web_kernel_path()) };
    },
};

function info(call, container) {
    return withScratch((scratch, mallocs) => {
        const at = copyIn(container);
        mallocs.push(at);
        check(call(at, container.length, scratch + INFO));
        return readInfo(scratch);
    });
}

function transferables(result) {
    if (result instanceof Uint8Array) return [result.buffer];
    if (result && result.data instanceof Uint8Array) return [result.data.buffer];
    return [];
}

self.onmessage = async ({ data: { op, args } }) => {
    try {
        core ??= await createCore();
        const started = performance.now();
        const result = operations[op](args);
        const milliseconds = performance.now() - started;
        self.postMessage({ type: "result", result, milliseconds }, transferables(result));
    } catch (error) {
        if (error instanceof CallError) {
            const partial = error.partial;
            self.postMessage(
                { type: "error", status: error.status, message: error.message, partial },
                partial ? [partial.buffer] : [],
            );
        } else {
            self.postMessage({ type: "error", status: null, message: String(error && error.message ? error.message : error) });
        }
    }
};
