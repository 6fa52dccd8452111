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
const MAX_IDLE_WORKERS = 2;
const WARM_MEMORY_BYTES = 512 * 1024 * 1024;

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

// Runs one operation in a worker of the pool. The arguments' bytes are
// handed over to the worker (they are the module's own copies).
async function call(op, args, { signal, onProgress, onTime } = {}) {
    if (signal?.aborted) throw aborted(signal);
    let worker;
    try {
        worker = await takeWorker();
    } catch (error) {
        throw new Error(`the codec could not be loaded: ${error.message}`);
    }
    if (signal?.aborted) {
        putBack(worker, 0);
        throw aborted(signal);
    }
    return new Promise((resolve, reject) => {
        const end = (keep, memoryBytes) => {
            signal?.removeEventListener("abort", cancel);
            worker.onmessage = worker.onerror = null;
            if (keep) putBack(worker, memoryBytes);
            else worker.terminate();
        };
        const cancel = () => {
            end(false);
            reject(aborted(signal));
        };
        signal?.addEventListener("abort", cancel, { once: true });
        worker.onmessage = ({ data }) => {
            if (data.type === "progress") {
                onProgress?.(data.done, data.total);
                return;
            }
            // A codec that stopped (status null) leaves its instance unusable.
            end(data.type === "result" || data.status !== null, data.memoryBytes ?? 0);
            if (data.type === "result") {
                onTime?.(data.milliseconds);
                resolve(data.result);
            }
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
        worker.postMessage({ type: "call", op, args }, transferablesOf(args));
    });
}

function transferablesOf(args) {
    return [args.file, args.container, args.pixels?.data]
        .filter((bytes) => bytes instanceof Uint8Array)
        .map((bytes) => bytes.buffer);
}

/**
 * Codes with the CM codec: an image, or a file's bytes as cmenc decides (a
 * PPM image it accepts as an image, anything else as LZW data).
 * Options: signal, onProgress(rowsDone, rowsTotal).
 */
export async function cmEncode(input, options = {}) {
    const source = sourceOf(input);
    return call("cmEncode", await readSource(source), options);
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
 * of the file cmdec writes (a PPM image, or the restored data).
 * Options: maxPixels, maxBytes (0 or absent: no limit; set them for files
 * from strangers), file, signal, onProgress(rowsDone, rowsTotal).
 */
export async function cmDecode(container, options = {}) {
    const args = decodeArgs(container, options);
    return call("cmDecode", { ...args, container: await read(args.container) }, options);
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

/** What a CM container's header says: { kind, width, height, size }. */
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
