// ppmcodecs in the browser: both codecs of the C library, compiled to
// WebAssembly, behind promises. Every call runs in a Web Worker, so the page
// never waits on a codec, and a call can be cancelled at once (its worker is
// ended, which also gives back all of its memory). Workers stay warm between
// calls: only a page's first call pays for starting one.
//
// Inputs and outputs:
//  - an image is { data, width, height }: data holds width x height x 3
//    bytes of 8-bit RGB, rows from the top;
//  - a file or container is bytes: a Uint8Array, an ArrayBuffer, any other
//    typed array or a Blob (a File from an <input> or a drop);
//  - containers come back as a Uint8Array, byte for byte what cmenc or
//    `fsecodec c` writes for the same PPM file.
//
// Options common to the calls: signal, an AbortSignal that cancels the call
// (the promise then rejects with an "AbortError" DOMException); onProgress,
// for the CM calls, called with (rowsDone, rowsTotal) as the image is coded
// (three rows per image row: the G, B and R planes in turn); onTime, called
// with the milliseconds the library took, without the worker's start.
// Calls made at the same time run at the same time, each in its own worker.
//
// Every failure of the library rejects with a CodecError: its message is the
// library's text for the status (ppmc_status_text), status the number.

/** A failure reported by the library: status is its ppmc_status value. */
export class CodecError extends Error {
    constructor(status, message, partial) {
        super(message);
        this.name = "CodecError";
        this.status = status;
        // From a CM data container damaged midway: the bytes restored before
        // the damage, which cmdec also writes. Otherwise undefined.
        this.partial = partial;
    }
}

import { Constants } from "./ppmcodecs-layout.js";

export { Status } from "./ppmcodecs-layout.js";

const WORKER_URL = new URL("./worker.js", import.meta.url);
const WASM_URL = new URL("./ppmcodecs-core.wasm", import.meta.url);

// Whether a buffer was transferred or released: its views then read as
// empty, which must not pass for an empty input.
function isDetached(buffer) {
    if (typeof buffer.detached === "boolean") return buffer.detached;
    try {
        new Uint8Array(buffer);
        return false;
    } catch {
        return true;
    }
}

function refuseDetached(buffer) {
    if (isDetached(buffer)) throw new TypeError("the input's ArrayBuffer is detached (transferred or released): no bytes to read");
}

// The caller's bytes, copied at the call, before anything awaits: the caller
// may reuse or transfer its buffer as soon as the call returns. A typed array
// or DataView of any kind gives the bytes it views, no more. A Blob cannot
// change, so it is read later.
function bytesOf(input) {
    if (input instanceof ArrayBuffer) {
        refuseDetached(input);
        return new Uint8Array(input.slice(0));
    }
    if (ArrayBuffer.isView(input)) {
        refuseDetached(input.buffer);
        return new Uint8Array(input.buffer, input.byteOffset, input.byteLength).slice();
    }
    if (typeof Blob !== "undefined" && input instanceof Blob) return input;
    throw new TypeError("expected bytes: a Uint8Array, an ArrayBuffer or a Blob");
}

// Bytes from bytesOf, read if they are a Blob.
async function read(bytes) {
    return bytes instanceof Uint8Array ? bytes : new Uint8Array(await bytes.arrayBuffer());
}

function imageOf(input) {
    const { data, width, height } = input;
    if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1)
        throw new TypeError("an image needs whole width and height of at least 1");
    if (!(data instanceof ArrayBuffer || ArrayBuffer.isView(data)))
        throw new TypeError("an image's data must be a typed array, a DataView or an ArrayBuffer");
    const pixels = bytesOf(data);
    if (pixels.length !== width * height * 3)
        throw new TypeError(`an image of ${width} x ${height} needs ${width * height * 3} bytes of RGB`);
    return { data: pixels, width, height };
}

// Pixels ({ data, width, height }) or the bytes of a file, taken at the call.
function sourceOf(input) {
    if (input && typeof input === "object" && "width" in input && "height" in input && "data" in input)
        return { pixels: imageOf(input) };
    return { file: bytesOf(input) };
}

async function readSource(source) {
    return source.file ? { file: await read(source.file) } : source;
}

function limit(value, name) {
    if (value === undefined || value === null) return 0;
    if (!Number.isSafeInteger(value) || value < 0) throw new TypeError(`${name} must be a whole number >= 0`);
    return value;
}

// ---- Warm workers ------------------------------------------------------
//
// The WebAssembly is compiled once per page and every worker instantiates
// that compiled module. A worker that finished a call stays, idle, with its
// instance and memory (CM's model tables among it) ready for the next call;
// calls at the same time each get a worker of their own. A cancelled call's
// worker is ended, and its memory goes with it; so is an idle worker after
// IDLE_MILLISECONDS, and one whose memory grew past WARM_MEMORY_BYTES (a large
// image's), which would otherwise hold that memory while it waits.

const IDLE_MILLISECONDS = 30_000;
const WARM_MEMORY_BYTES = 512 * 1024 * 1024;

// ---- Workers of one call -------------------------------------------------
//
// A banded CM image is coded in several workers at once, each coding a
// contiguous group of its bands. Each of them holds a model of its own,
// about MODEL_BYTES, beside what it codes (the whole input when encoding,
// its rows when decoding), so the count is bounded by the processors, by
// memory and by a fixed cap:
//  - navigator.deviceMemory (GB, rounded and capped at 8 by browsers; absent
//    in some) gives the call an eighth of the device's memory, so that the
//    page, the browser and the rest of the device keep theirs; without it,
//    DEFAULT_MEMORY_BUDGET, an eighth of an 8 GB device;
//  - MAX_WORKERS_PER_CALL, since every worker's memory lies in the page's
//    process, which a browser may end when it takes a few GB, and past
//    eight bands a CM image rarely has more to share (the automatic choice
//    gives one band per 2 megapixels);
//  - MIN_PIXELS_PER_WORKER: a part must outweigh what its worker costs
//    beside the coding: a warm worker lays its model's tables in 20 to 40 ms
//    a call, a worker started for the call takes about 300 ms more (its
//    memory grown, its code made fast), and CM codes about 250,000 pixels a
//    second in Chromium on a 2-core x86 machine. A part of this many pixels
//    (about 60 ms) gains from a warm worker, and the pool keeps them warm;
//    fewer stay with another part's worker.

const MODEL_BYTES = 100 * 1024 * 1024;
const GIGABYTE = 1024 * 1024 * 1024;
const DEFAULT_MEMORY_BUDGET = GIGABYTE;
const MAX_WORKERS_PER_CALL = 8;
const MIN_PIXELS_PER_WORKER = 16384;

function workerLimit(bytesEach = 0) {
    const cores = globalThis.navigator?.hardwareConcurrency || 1;
    const memory = globalThis.navigator?.deviceMemory;
    const budget = memory > 0 ? (memory * GIGABYTE) / 8 : DEFAULT_MEMORY_BUDGET;
    const byMemory = Math.floor(budget / (MODEL_BYTES + bytesEach));
    return Math.max(1, Math.min(cores, byMemory, MAX_WORKERS_PER_CALL));
}

// The idle workers kept: enough for a banded call's parts to find theirs warm.
const MAX_IDLE_WORKERS = Math.max(2, workerLimit());

let compiling;
const idleWorkers = [];

// A failed compile is forgotten, so that a later call tries again.
function compiledModule() {
    compiling ??= (async () => {
        const response = fetch(WASM_URL, { credentials: "same-origin" });
        try {
            return await WebAssembly.compileStreaming(response);
        } catch {
            // A server that sends the file with another type than
            // application/wasm: compiled from its bytes instead.
            return WebAssembly.compile(await (await fetch(WASM_URL, { credentials: "same-origin" })).arrayBuffer());
        }
    })().catch((error) => {
        compiling = undefined;
        throw error;
    });
    return compiling;
}

async function takeWorker() {
    const idle = idleWorkers.pop();
    if (idle) {
        clearTimeout(idle.timer);
        return idle.worker;
    }
    const module = await compiledModule();
    const worker = new Worker(WORKER_URL, { type: "module" });
    worker.postMessage({ type: "start", module });
    return worker;
}

// As many workers as asked for, or none: those taken go back if any fails.
async function takeWorkers(count) {
    const taken = await Promise.allSettled(Array.from({ length: count }, takeWorker));
    const failed = taken.find((outcome) => outcome.status === "rejected");
    if (!failed) return taken.map((outcome) => outcome.value);
    for (const outcome of taken) if (outcome.status === "fulfilled") putBack(outcome.value, 0);
    throw new Error(`the codec could not be loaded: ${failed.reason.message}`);
}

function putBack(worker, memoryBytes) {
    if (idleWorkers.length >= MAX_IDLE_WORKERS || memoryBytes > WARM_MEMORY_BYTES) {
        worker.terminate();
        return;
    }
    const entry = { worker };
    entry.timer = setTimeout(() => {
        idleWorkers.splice(idleWorkers.indexOf(entry), 1);
        worker.terminate();
    }, IDLE_MILLISECONDS);
    idleWorkers.push(entry);
}

function aborted(signal) {
    return signal.reason ?? new DOMException("cancelled", "AbortError");
}

// Runs one operation in a worker: promise settles with { result,
// milliseconds } or the call's error, and the worker goes back to the pool
// (or is ended, if its instance failed); stop() ends a worker still at work.
function runIn(worker, { op, args, transfer }, onProgress) {
    let running = true;
    const end = (keep, memoryBytes) => {
        running = false;
        worker.onmessage = worker.onerror = null;
        if (keep) putBack(worker, memoryBytes);
        else worker.terminate();
    };
    const promise = new Promise((resolve, reject) => {
        worker.onmessage = ({ data }) => {
            if (data.type === "progress") {
                onProgress(data.done, data.total);
                return;
            }
            // A codec that stopped (status null) leaves its instance unusable.
            end(data.type === "result" || data.status !== null, data.memoryBytes ?? 0);
            if (data.type === "result") resolve({ result: data.result, milliseconds: data.milliseconds });
            else if (data.status === null) reject(new Error(`the codec stopped: ${data.message}`));
            else reject(new CodecError(data.status, data.message, data.partial));
        };
        // The worker itself failed: its module did not load, or the
        // WebAssembly instance stopped (it cannot grow its memory, say).
        worker.onerror = (event) => {
            event.preventDefault();
            end(false);
            reject(new Error(`the codec stopped: ${event.message || "the worker failed to load"}`));
        };
        // A part's input that other parts also take is copied to it, not handed over.
        worker.postMessage({ type: "call", op, args }, transfer ? transferablesOf(args) : []);
    });
    return { promise, stop: () => running && end(false) };
}

// Runs tasks ({ op, args, transfer }), each in a worker of the pool, all at
// once; resolves with their { result, milliseconds } in order. Progress is
// the sum of the tasks' rows, reported once each has said how many it has.
// A cancel ends every worker of the call at once; the first failure rejects
// the call with its error and ends the other workers.
async function inWorkers(tasks, { signal, onProgress } = {}) {
    if (signal?.aborted) throw aborted(signal);
    const workers = await takeWorkers(tasks.length);
    if (signal?.aborted) {
        for (const worker of workers) putBack(worker, 0);
        throw aborted(signal);
    }
    const rows = tasks.map(() => undefined);
    const report = (task, done, total) => {
        rows[task] = { done, total };
        if (!onProgress || rows.includes(undefined)) return;
        onProgress(
            rows.reduce((sum, part) => sum + part.done, 0),
            rows.reduce((sum, part) => sum + part.total, 0),
        );
    };
    const runs = tasks.map((task, i) => runIn(workers[i], task, (done, total) => report(i, done, total)));
    const stopAll = () => runs.forEach((run) => run.stop());
    return new Promise((resolve, reject) => {
        const cancel = () => {
            stopAll();
            reject(aborted(signal));
        };
        signal?.addEventListener("abort", cancel, { once: true });
        Promise.all(runs.map((run) => run.promise)).then(
            (results) => {
                signal?.removeEventListener("abort", cancel);
                resolve(results);
            },
            (error) => {
                signal?.removeEventListener("abort", cancel);
                stopAll();
                reject(error);
            },
        );
    });
}

// Runs one operation in a worker of the pool. The arguments' bytes are
// handed over to the worker (they are the module's own copies) unless keep
// is set (the caller needs them again). Resolves with { result,
// milliseconds }.
async function timedCall(op, args, options = {}, keep = false) {
    const [outcome] = await inWorkers([{ op, args, transfer: !keep }], options);
    return outcome;
}

async function call(op, args, options = {}) {
    const { result, milliseconds } = await timedCall(op, args, options);
    options.onTime?.(milliseconds);
    return result;
}

function transferablesOf(args) {
    return [args.file, args.container, args.pixels?.data, ...(args.parts ?? [])]
        .filter((bytes) => bytes instanceof Uint8Array)
        .map((bytes) => bytes.buffer);
}

// The workers a call may use: its option, within what the device allows.
function workersOption(value) {
    if (value === undefined || value === null) return Infinity;
    if (!Number.isSafeInteger(value) || value < 1) throw new TypeError("workers must be a whole number >= 1");
    return value;
}

function bandsOption(value) {
    if (value === undefined) return undefined;
    if (value === "auto") return Constants.CM_BANDS_AUTO;
    if (!Number.isInteger(value) || value < 1 || value > Constants.CM_MAX_BANDS)
        throw new TypeError(`bands must be "auto" or a whole number from 1 to ${Constants.CM_MAX_BANDS}`);
    return value;
}

function rowsOption(value) {
    if (value === undefined || value === null) return undefined;
    const whole = (n) => Number.isInteger(n) && n >= 0 && n <= 0xffffffff;
    if (!Array.isArray(value) || value.length !== 2 || !value.every(whole))
        throw new TypeError("rows must be [first, count], whole numbers >= 0");
    return [value[0], value[1]];
}

// The parts' time one after another: the first call's, the slowest part's
// (the parts run side by side), and the join's.
const partsTime = (first, parts, last = 0) => first + Math.max(0, ...parts.map((part) => part.milliseconds)) + last;

/**
 * Codes with the CM codec: an image, or a file's bytes as cmenc decides (a
 * PPM image it accepts as an image, anything else as LZW data).
 * Options: bands (absent: the plain container; "auto" or 1 to 4096: the
 * banded container, as `cmenc --bands`), workers (the most workers a banded
 * image is coded in; default as many as the device allows), signal,
 * onProgress(rowsDone, rowsTotal), onTime(ms).
 */
export async function cmEncode(input, options = {}) {
    const source = sourceOf(input);
    const bands = bandsOption(options.bands);
    const workers = workersOption(options.workers);
    const args = await readSource(source);
    if (bands === undefined) return call("cmEncode", args, options);
    const bytes = (args.file ?? args.pixels.data).length;
    const split = Math.min(workers, workerLimit(bytes), Math.floor(bytes / 3 / MIN_PIXELS_PER_WORKER));
    if (split < 2) return call("cmEncode", { ...args, bands }, options);
    // The first worker finds how many bands the image has, and codes it
    // itself when they are fewer than two (or the file is data); else every
    // group of bands is coded from the whole input in a worker of its own,
    // and one worker stacks the groups' containers.
    const first = await timedCall("cmEncode", { ...args, bands, split }, options, true);
    if (first.result.kind !== "plan") {
        options.onTime?.(first.milliseconds);
        return first.result;
    }
    const plan = first.result.parts;
    const parts = await inWorkers(
        plan.map((select, i) => ({ op: "cmEncode", args: { ...args, bands, select }, transfer: i === plan.length - 1 })),
        options,
    );
    const joined = await timedCall("cmJoinBands", { parts: parts.map((part) => part.result) }, { signal: options.signal });
    options.onTime?.(partsTime(first.milliseconds, parts, joined.milliseconds));
    return joined.result;
}

/**
 * Codes with fsecodec: an image, or a file's bytes as `fsecodec c` does (a
 * PPM image it can hold is coded, anything else stored unchanged).
 * Options: astro (false: normal mode), signal.
 */
export async function fseEncode(input, options = {}) {
    const source = sourceOf(input);
    return call("fseEncode", { ...(await readSource(source)), astro: Boolean(options.astro) }, options);
}

function decodeArgs(container, options) {
    return {
        container: bytesOf(container),
        maxPixels: limit(options.maxPixels, "maxPixels"),
        maxBytes: limit(options.maxBytes, "maxBytes"),
        file: Boolean(options.file),
    };
}

/**
 * Decodes a CM container into { kind: "image", data, width, height } or
 * { kind: "bytes", data } (the data kind). With file: true, into the bytes
 * of the file cmdec writes (a PPM image, or the restored data). A banded
 * container's bands are decoded in several workers, each checked against
 * its checksum: a damaged band rejects with Status.DAMAGED_INPUT and gives
 * no pixels.
 * Options: maxPixels, maxBytes (0 or absent: no limit; set them for files
 * from strangers), file, rows ([first, count]: those rows only, as an
 * image of count rows; of a banded container only the bands holding them
 * are decoded), workers (the most workers; default as many as the device
 * allows), signal, onProgress(rowsDone, rowsTotal), onTime(ms).
 */
export async function cmDecode(container, options = {}) {
    const args = { ...decodeArgs(container, options), rows: rowsOption(options.rows) };
    const workers = Math.min(workersOption(options.workers), workerLimit());
    args.container = await read(args.container);
    if (workers < 2) return call("cmDecode", args, options);
    // The first worker reads the header and band table, and decodes the
    // container itself unless its rows are worth several workers.
    const split = { workers, minPixels: MIN_PIXELS_PER_WORKER };
    const first = await timedCall("cmDecode", { ...args, split }, options, true);
    if (first.result.kind !== "plan") {
        options.onTime?.(first.milliseconds);
        return first.result;
    }
    const plan = first.result;
    // The rows, top to bottom, behind the library's PPM header for a file:
    // room taken before the workers start, so that an image too large for
    // the page fails before they work.
    const header = plan.header ?? new Uint8Array(0);
    const data = new Uint8Array(header.length + plan.width * plan.height * 3);
    const parts = await inWorkers(
        plan.parts.map((rows, i) => ({
            op: "cmDecode",
            args: { ...args, file: false, rows },
            transfer: i === plan.parts.length - 1,
        })),
        options,
    );
    data.set(header);
    let at = header.length;
    for (const { result } of parts) {
        data.set(result.data, at);
        at += result.data.length;
    }
    options.onTime?.(partsTime(first.milliseconds, parts));
    return args.file ? data : { kind: "image", width: plan.width, height: plan.height, data };
}

/**
 * Decodes an fsecodec container, as cmDecode does (bytes for the
 * pass-through form). With file: true, into what `fsecodec d` writes.
 * Options: maxPixels, maxBytes, file, signal.
 */
export async function fseDecode(container, options = {}) {
    const args = decodeArgs(container, options);
    return call("fseDecode", { ...args, container: await read(args.container) }, options);
}

/**
 * What a CM container's header says: { kind, width, height, size, bands },
 * bands the count of a banded container's bands (0 for the plain container
 * and the data kind), whose table is checked as a decoder checks it.
 */
export async function cmInfo(container, options = {}) {
    const bytes = bytesOf(container);
    return call("cmInfo", { container: await read(bytes) }, options);
}

/** What an fsecodec container's header says: { kind, width, height, size }. */
export async function fseInfo(container, options = {}) {
    const bytes = bytesOf(container);
    return call("fseInfo", { container: await read(bytes) }, options);
}

/**
 * Where a binary PPM file's image lies, as the library reads the file:
 * { width, height, pixelOffset } (width x height x 3 bytes of RGB from
 * pixelOffset on). A file that holds no such image rejects with a
 * CodecError saying why (Status.NOT_PPM, PPM_UNSUPPORTED, PPM_TRUNCATED).
 */
export async function ppmInfo(file, options = {}) {
    const bytes = bytesOf(file);
    return call("ppmInfo", { file: await read(bytes) }, options);
}

/** The library's version and the CM mixer's kernel path in this build. */
export async function about() {
    return call("about", {});
}
