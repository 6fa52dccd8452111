// The page: files in, both codecs on each image, results out. Every codec
// call goes through the ppmcodecs module, which runs it in a Web Worker.
import { about, cmDecode, cmEncode, cmInfo, fseDecode, fseEncode, fseInfo, Status } from "./ppmcodecs/ppmcodecs.js";

const $ = (id) => document.getElementById(id);

// Opened containers may announce any size; beyond these the page refuses
// before decoding. A browser canvas holds at most about 268 million pixels.
const MAX_PIXELS = 200_000_000;
const MAX_BYTES = 1 << 30;
// Files coded at once. Each call has a worker of its own; CM holds about
// 100 MB of model tables while it works.
const CONCURRENCY = Math.max(1, Math.min(2, navigator.hardwareConcurrency || 2));

const CODECS = {
    cm: { label: "CM", extension: ".cm", encode: cmEncode, decode: cmDecode, info: cmInfo, stepwise: true },
    fse: { label: "fsecodec", extension: ".fsc", encode: fseEncode, decode: fseDecode, info: fseInfo, stepwise: false },
};

// ---- Formatting --------------------------------------------------------

const number = new Intl.NumberFormat("en", { maximumFractionDigits: 0 });
const fixed = (value, digits) =>
    new Intl.NumberFormat("en", { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(value);

function bytesText(bytes) {
    if (bytes < 10_000) return `${number.format(bytes)} B`;
    if (bytes < 10_000_000) return `${fixed(bytes / 1e3, 1)} kB`;
    return `${fixed(bytes / 1e6, 2)} MB`;
}

const significant = new Intl.NumberFormat("en", { maximumSignificantDigits: 3 });
const speedText = (rawBytes, ms) => (ms > 0 ? `${significant.format(rawBytes / 1e3 / ms)} MB/s` : "–");
const bppText = (bytes, pixels) => (pixels > 0 ? fixed((bytes * 8) / pixels, 3) : "–");
const ratioText = (raw, bytes) => (bytes > 0 ? `${fixed(raw / bytes, 2)} : 1` : "–");

function secondsText(seconds) {
    if (!Number.isFinite(seconds)) return "";
    if (seconds < 60) return `${Math.ceil(seconds)} s`;
    return `${Math.floor(seconds / 60)} min ${Math.ceil(seconds % 60)} s`;
}

function element(tag, attributes = {}, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes)) {
        if (key === "class") node.className = value;
        else if (key === "text") node.textContent = value;
        else node.setAttribute(key, value);
    }
    node.append(...children);
    return node;
}

// ---- Names and kinds ---------------------------------------------------

const baseName = (name) => name.replace(/^.*\//, "");
const stem = (name) => baseName(name).replace(/\.[^.]*$/, "");

function startsWith(bytes, signature) {
    return signature.every((value, i) => bytes[i] === value);
}

// What a file is: by its first bytes for images, by its extension for the
// two containers, which carry no magic number.
function kindOf(name, head, type) {
    const lower = name.toLowerCase();
    if (lower.endsWith(".cm")) return "cm";
    if (lower.endsWith(".fsc")) return "fse";
    if (startsWith(head, [0x50, 0x36])) return "ppm";
    if (startsWith(head, [0x89, 0x50, 0x4e, 0x47])) return "browser";
    if (startsWith(head, [0xff, 0xd8, 0xff])) return "browser";
    if (type.startsWith("image/")) return "browser";
    return "unknown";
}

// ---- Pixels ------------------------------------------------------------

class PageError extends Error {}

const TOO_LARGE = "too large for this browser's memory";

// A binary PPM with 8-bit samples: "P6", then width, height and maximum value
// separated by white space (with # comments), one white-space byte, pixels.
function parsePpm(bytes) {
    let at = 2;
    const numbers = [];
    while (numbers.length < 3) {
        while (at < bytes.length && (bytes[at] === 0x23 || bytes[at] <= 0x20)) {
            if (bytes[at] === 0x23) while (at < bytes.length && bytes[at] !== 0x0a) at++;
            else at++;
        }
        let value = 0;
        const start = at;
        while (at < bytes.length && bytes[at] >= 0x30 && bytes[at] <= 0x39) value = value * 10 + bytes[at++] - 0x30;
        if (at === start) throw new PageError("not a PPM image this page can read (its header is damaged)");
        numbers.push(value);
    }
    const [width, height, maxValue] = numbers;
    if (maxValue !== 255) throw new PageError(`a PPM with maximum value ${maxValue}: this page reads 8-bit images`);
    if (width < 1 || height < 1) throw new PageError("a PPM image without pixels");
    const size = width * height * 3;
    at++;
    if (bytes.length - at < size) throw new PageError("a PPM image whose pixels end early");
    return { width, height, data: bytes.subarray(at, at + size) };
}

// PNG, JPEG and whatever else the browser decodes, as RGB; alpha is left out.
async function decodeInBrowser(file) {
    let bitmap;
    try {
        bitmap = await createImageBitmap(file, { premultiplyAlpha: "none", colorSpaceConversion: "none" });
    } catch {
        throw new PageError("not an image this browser can decode, nor a PPM, .cm or .fsc file");
    }
    try {
        const canvas = element("canvas");
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
        const context = canvas.getContext("2d", { willReadFrequently: true });
        if (!context) throw new PageError(`an image of ${bitmap.width} × ${bitmap.height} is ${TOO_LARGE}`);
        context.drawImage(bitmap, 0, 0);
        const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
        return { width: bitmap.width, height: bitmap.height, data: rgbOf(rgba) };
    } catch (error) {
        if (error instanceof PageError) throw error;
        throw new PageError(`an image of ${bitmap.width} × ${bitmap.height} is ${TOO_LARGE}`);
    } finally {
        bitmap.close();
    }
}

function rgbOf(rgba) {
    const rgb = new Uint8Array((rgba.length / 4) * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
        rgb[j] = rgba[i];
        rgb[j + 1] = rgba[i + 1];
        rgb[j + 2] = rgba[i + 2];
    }
    return rgb;
}

function imageDataOf(image) {
    let rgba;
    try {
        rgba = new ImageData(image.width, image.height);
    } catch {
        throw new PageError(`an image of ${image.width} × ${image.height} is ${TOO_LARGE}`);
    }
    const out = rgba.data;
    const rgb = image.data;
    for (let i = 0, j = 0; j < rgb.length; i += 4, j += 3) {
        out[i] = rgb[j];
        out[i + 1] = rgb[j + 1];
        out[i + 2] = rgb[j + 2];
        out[i + 3] = 255;
    }
    return rgba;
}

function canvasOf(image) {
    const canvas = element("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    canvas.getContext("2d").putImageData(imageDataOf(image), 0, 0);
    return canvas;
}

// The browser's own PNG of the pixels.
function pngOf(image) {
    return new Promise((resolve, reject) =>
        canvasOf(image).toBlob((blob) => (blob ? resolve(blob) : reject(new PageError(`PNG: ${TOO_LARGE}`))), "image/png"),
    );
}

// "identical", or where the decoded result first differs from the original.
function comparison(original, decoded) {
    if (decoded.kind !== "image") return original.file && equalBytes(original.file, decoded.data) ? "identical" : "differs: not an image";
    if (decoded.width !== original.width || decoded.height !== original.height)
        return `differs: ${decoded.width} × ${decoded.height} instead of ${original.width} × ${original.height}`;
    const a = original.data;
    const b = decoded.data;
    for (let i = 0; i < a.length; i++) {
        if (a[i] !== b[i]) {
            const pixel = Math.floor(i / 3);
            const x = pixel % original.width;
            const y = Math.floor(pixel / original.width);
            return `differs first at x ${x}, y ${y}, ${"RGB"[i % 3]}: ${b[i]} instead of ${a[i]}`;
        }
    }
    return "identical";
}

function equalBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
}

// ---- Totals ------------------------------------------------------------

const totals = {
    raw: 0,
    pixels: 0,
    png: { bytes: 0, raw: 0, pixels: 0 },
    cm: { bytes: 0, raw: 0, pixels: 0, encodeMs: 0, decodeMs: 0 },
    fse: { bytes: 0, raw: 0, pixels: 0, encodeMs: 0, decodeMs: 0 },
};

function addToTotals(key, raw, pixels, bytes, encodeMs = 0, decodeMs = 0) {
    const entry = totals[key];
    entry.bytes += bytes;
    entry.raw += raw;
    entry.pixels += pixels;
    if ("encodeMs" in entry) {
        entry.encodeMs += encodeMs;
        entry.decodeMs += decodeMs;
    }
    showTotals();
}

function showTotals() {
    $("totals").hidden = false;
    const rows = [
        ["CM", totals.cm],
        ["fsecodec", totals.fse],
        ["Browser PNG", totals.png],
    ].map(([label, entry]) =>
        element(
            "tr",
            {},
            element("th", { scope: "row", text: label }),
            element("td", { text: entry.raw ? bytesText(entry.bytes) : "–" }),
            element("td", { text: bppText(entry.bytes, entry.pixels) }),
            element("td", { text: ratioText(entry.raw, entry.bytes) }),
            element("td", { text: entry.encodeMs ? speedText(entry.raw, entry.encodeMs) : "–" }),
            element("td", { text: entry.decodeMs ? speedText(entry.raw, entry.decodeMs) : "–" }),
        ),
    );
    $("total-rows").replaceChildren(...rows);
    $("total-note").textContent =
        `Over the images each codec finished: sizes against ${bytesText(totals.cm.raw || totals.fse.raw)} of RGB pixels.`;
}

// ---- Compare view ------------------------------------------------------

const comparable = [];

function offerForComparison(label, image) {
    comparable.push({ label, image });
    $("compare").hidden = false;
    for (const [id, pick] of [["compare-a", 0], ["compare-b", 1]]) {
        const select = $(id);
        select.append(element("option", { value: String(comparable.length - 1), text: label }));
        if (comparable.length - 1 === pick || (pick === 1 && comparable.length === 1)) select.value = String(comparable.length - 1);
    }
    showComparison();
}

function drawInto(canvas, image) {
    canvas.width = image.width;
    canvas.height = image.height;
    canvas.getContext("2d").putImageData(imageDataOf(image), 0, 0);
}

function showComparison() {
    const a = comparable[Number($("compare-a").value)];
    const b = comparable[Number($("compare-b").value)];
    if (!a || !b) return;
    try {
        drawInto($("canvas-a"), a.image);
        drawInto($("canvas-b"), b.image);
    } catch (error) {
        $("caption-a").textContent = error.message;
        return;
    }
    $("caption-a").textContent = `${a.label}, ${a.image.width} × ${a.image.height}`;
    $("caption-b").textContent = `${b.label}, ${b.image.width} × ${b.image.height}`;
    const slider = document.querySelector('input[name="compare-mode"]:checked').value === "slider";
    $("compare-view").className = slider ? "compare-slider" : "compare-side";
    $("slider-label").hidden = !slider;
    $("canvas-b").style.clipPath = slider ? `inset(0 0 0 ${$("slider").value}%)` : "";
    // Over each other, both take the left image's shape, so that the split
    // falls on the same place in both.
    for (const id of ["canvas-a", "canvas-b"]) $(id).style.aspectRatio = slider ? `${a.image.width} / ${a.image.height}` : "";
}

// ---- One file ----------------------------------------------------------

// A card in the list of results: the file's name, its facts, one row per codec.
function newCard(path) {
    const card = element("li", { class: "card", "data-state": "waiting" });
    const title = element("h3", { text: baseName(path) });
    const facts = element("p", { class: "facts", text: "waiting" });
    const alert = element("p", { class: "alert", role: "alert" });
    const body = element("div", { class: "card-body" });
    card.append(title, facts, alert, body);
    $("results").append(card);
    return { card, facts, alert, body };
}

function fail(ui, message) {
    ui.alert.textContent = message;
    ui.card.dataset.state = "failed";
}

function downloadLink(name, bytes, type, label) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    return element("a", { href: url, download: name, class: "button" }, label ?? `Download ${name}`);
}

function codecMessage(error) {
    if (error.status === Status.OUT_OF_MEMORY) return `${error.message}: the image is ${TOO_LARGE}`;
    return error.message;
}

// One codec on one image: compress, offer the file, decode it again and
// compare. Returns the container, or null when it failed or was cancelled.
async function codeWith(key, ui, table, source, original, name, astro) {
    const codec = CODECS[key];
    const raw = original.width * original.height * 3;
    const pixels = original.width * original.height;
    const row = element("tr", { "data-codec": key });
    const cells = {
        size: element("td", { text: "…" }),
        bpp: element("td"),
        ratio: element("td"),
        encode: element("td"),
        decode: element("td"),
        check: element("td", { class: "check" }),
    };
    row.append(element("th", { scope: "row", text: codec.label }), ...Object.values(cells));
    table.append(row);

    const progressOptions = (verb) => {
        if (!codec.stepwise) return {};
        const controller = new AbortController();
        const progress = element("progress", { max: "1", value: "0", "aria-label": `CM ${verb} ${name}` });
        const label = element("span", { class: "quiet", text: `${verb}…` });
        const cancel = element("button", { type: "button", class: "cancel", text: "Cancel" });
        cancel.addEventListener("click", () => controller.abort());
        cells.check.replaceChildren(progress, label, cancel);
        const begun = performance.now();
        return {
            signal: controller.signal,
            onProgress(done, total) {
                progress.max = total || 1;
                progress.value = done;
                const left = done > 0 ? ((performance.now() - begun) / done) * (total - done) / 1000 : NaN;
                label.textContent = `${verb}: ${number.format(done)} of ${number.format(total)} rows` +
                    (done > 0 && done < total ? `, ${secondsText(left)} left` : "");
            },
        };
    };

    let encodeMs = 0;
    let decodeMs = 0;
    let container;
    try {
        container = await codec.encode(source, {
            astro,
            ...progressOptions("compressing"),
            onTime: (ms) => (encodeMs = ms),
        });
        cells.size.textContent = bytesText(container.length);
        cells.bpp.textContent = `${bppText(container.length, pixels)} bpp`;
        cells.ratio.textContent = ratioText(raw, container.length);
        cells.encode.textContent = speedText(raw, encodeMs);
        const link = downloadLink(name + codec.extension, container, "application/octet-stream");
        cells.size.append(" ", link);
        const decoded = await codec.decode(container, {
            ...progressOptions("checking"),
            onTime: (ms) => (decodeMs = ms),
        });
        cells.decode.textContent = speedText(raw, decodeMs);
        const verdict = comparison(original, decoded);
        cells.check.replaceChildren(element("span", { class: verdict === "identical" ? "ok" : "bad", text: verdict }));
        if (decoded.kind === "image") offerForComparison(`${baseName(name)} (${codec.label}, decoded)`, decoded);
        addToTotals(key, raw, pixels, container.length, encodeMs, decodeMs);
        return container;
    } catch (error) {
        if (error.name === "AbortError") {
            cells.check.replaceChildren(element("span", { class: "quiet", text: "cancelled" }));
            row.dataset.state = "cancelled";
            return null;
        }
        cells.check.replaceChildren(element("span", { class: "bad", text: "failed" }));
        ui.alert.textContent = `${codec.label}: ${error.status !== undefined ? codecMessage(error) : error.message}`;
        return null;
    }
}

async function processImage(ui, file, path, kind) {
    ui.facts.textContent = "reading…";
    const bytes = new Uint8Array(await file.arrayBuffer());
    const original = kind === "ppm" ? parsePpm(bytes) : await decodeInBrowser(file);
    if (kind === "ppm") original.file = bytes;
    const raw = original.width * original.height * 3;
    const name = stem(path);
    const astro = $("astro").checked || path.includes("astro");
    ui.facts.textContent = `${original.width} × ${original.height} pixels, ${bytesText(raw)} of RGB` +
        (astro ? "; fsecodec in astro mode" : "");

    const table = element("table", { class: "figures" });
    table.append(
        element(
            "thead",
            {},
            element(
                "tr",
                {},
                ...["Codec", "Size", "Bits per pixel", "Ratio", "Compress", "Decompress", "Check"].map((text) =>
                    element("th", { scope: "col", text }),
                ),
            ),
        ),
    );
    const tbody = element("tbody");
    table.append(tbody);
    ui.body.append(table);

    const pngRow = element("tr", { "data-codec": "png" });
    tbody.append(pngRow);
    try {
        const png = await pngOf(original);
        pngRow.append(
            element("th", { scope: "row", text: "Browser PNG" }),
            element("td", { text: bytesText(png.size) }),
            element("td", { text: `${bppText(png.size, raw / 3)} bpp` }),
            element("td", { text: ratioText(raw, png.size) }),
            element("td", { colspan: "3", class: "quiet", text: "canvas.toBlob, for comparison" }),
        );
        addToTotals("png", raw, raw / 3, png.size);
    } catch (error) {
        pngRow.append(element("th", { scope: "row", text: "Browser PNG" }), element("td", { colspan: "6", text: error.message }));
    }
    offerForComparison(`${baseName(path)} (original)`, original);

    // Programs take the PPM file as it is; other images go in as pixels.
    const source = kind === "ppm" ? bytes : original;
    await codeWith("fse", ui, tbody, source, original, name, astro);
    await codeWith("cm", ui, tbody, source, original, name, astro);
}

async function openContainer(ui, file, path, key) {
    const codec = CODECS[key];
    const container = new Uint8Array(await file.arrayBuffer());
    const name = baseName(path).slice(0, -codec.extension.length);
    let info;
    try {
        info = await codec.info(container);
    } catch (error) {
        throw new PageError(`not a usable ${codec.label} file: ${error.message}`);
    }
    const pixels = info.width * info.height;
    if (info.kind === "image" && pixels > MAX_PIXELS)
        throw new PageError(`announces ${info.width} × ${info.height} pixels: ${TOO_LARGE}`);
    ui.facts.textContent = info.kind === "image"
        ? `${codec.label} image, ${info.width} × ${info.height} pixels, ${bytesText(container.length)}`
        : `${codec.label} container of data (not an image), ${bytesText(container.length)}`;

    const options = { file: true, maxPixels: MAX_PIXELS, maxBytes: MAX_BYTES };
    const status = element("p", { class: "quiet", text: "decoding…" });
    ui.body.append(status);
    if (codec.stepwise) {
        const controller = new AbortController();
        const progress = element("progress", { max: "1", value: "0", "aria-label": `decoding ${name}` });
        const cancel = element("button", { type: "button", class: "cancel", text: "Cancel" });
        cancel.addEventListener("click", () => controller.abort());
        status.replaceChildren(progress, " decoding… ", cancel);
        options.signal = controller.signal;
        options.onProgress = (done, total) => {
            progress.max = total || 1;
            progress.value = done;
        };
    }
    let restored;
    let ms = 0;
    try {
        restored = await codec.decode(container, { ...options, onTime: (t) => (ms = t) });
    } catch (error) {
        status.remove();
        if (error.name === "AbortError") {
            ui.body.append(element("p", { class: "quiet", text: "cancelled" }));
            return;
        }
        throw new PageError(error.status !== undefined ? `cannot be decoded: ${codecMessage(error)}` : error.message);
    }
    status.textContent = `decoded in ${fixed(ms / 1000, 2)} s` + (info.kind === "image" ? `, ${speedText(pixels * 3, ms)}` : "");
    const links = element("p", { class: "links" });
    if (info.kind !== "image") {
        links.append(downloadLink(name, restored, "application/octet-stream", `Download the restored data (${bytesText(restored.length)})`));
        ui.body.append(links);
        return;
    }
    const image = { width: info.width, height: info.height, data: restored.subarray(restored.length - pixels * 3) };
    links.append(downloadLink(`${name}.ppm`, restored, "image/x-portable-pixmap"));
    ui.body.append(links);
    const preview = canvasOf(image);
    preview.className = "preview";
    // Small images are enlarged to be seen, large ones fit the column.
    preview.style.width = `clamp(12rem, ${image.width}px, 28rem)`;
    preview.setAttribute("role", "img");
    preview.setAttribute("aria-label", `${name}, decoded`);
    ui.body.append(preview);
    const png = await pngOf(image);
    links.append(" ", downloadLink(`${name}.png`, png, "image/png"));
    offerForComparison(`${baseName(path)} (decoded)`, image);
}

async function processFile(ui, file, path) {
    ui.card.dataset.state = "working";
    try {
        const head = new Uint8Array(await file.slice(0, 8).arrayBuffer());
        const kind = kindOf(path, head, file.type || "");
        if (kind === "unknown") throw new PageError("a file of an unknown kind: not a PPM, PNG or JPEG image, nor a .cm or .fsc file");
        if (kind === "cm" || kind === "fse") await openContainer(ui, file, path, kind);
        else await processImage(ui, file, path, kind);
        ui.card.dataset.state = ui.alert.textContent ? "failed" : "done";
    } catch (error) {
        fail(ui, error instanceof PageError ? error.message : `failed: ${error.message}`);
    }
}

// ---- The queue and the inputs --------------------------------------------

const queue = [];
let running = 0;

function pump() {
    while (running < CONCURRENCY && queue.length > 0) {
        const task = queue.shift();
        running++;
        document.body.dataset.busy = "true";
        task().finally(() => {
            running--;
            if (running === 0 && queue.length === 0) delete document.body.dataset.busy;
            pump();
        });
    }
}

function addFiles(entries) {
    for (const { file, path } of entries) {
        const ui = newCard(path);
        queue.push(() => processFile(ui, file, path));
    }
    pump();
}

$("files").addEventListener("change", (event) => {
    addFiles([...event.target.files].map((file) => ({ file, path: file.webkitRelativePath || file.name })));
    event.target.value = "";
});

// A dropped folder is walked; its path counts for astro mode, as the
// program's input path does.
async function entriesOf(entry) {
    if (entry.isFile) return [{ file: await new Promise((resolve, reject) => entry.file(resolve, reject)), path: entry.fullPath.replace(/^\//, "") }];
    const reader = entry.createReader();
    const found = [];
    for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0) break;
        for (const child of batch) found.push(...(await entriesOf(child)));
    }
    return found.sort((a, b) => a.path.localeCompare(b.path));
}

const drop = $("drop");
for (const type of ["dragenter", "dragover"])
    document.addEventListener(type, (event) => {
        event.preventDefault();
        drop.classList.add("dragging");
    });
document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) drop.classList.remove("dragging");
});
document.addEventListener("drop", async (event) => {
    event.preventDefault();
    drop.classList.remove("dragging");
    const items = [...event.dataTransfer.items].map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
    if (items.length === 0) {
        addFiles([...event.dataTransfer.files].map((file) => ({ file, path: file.name })));
        return;
    }
    const found = [];
    for (const entry of items) found.push(...(await entriesOf(entry)));
    addFiles(found);
});

for (const id of ["compare-a", "compare-b", "slider"]) $(id).addEventListener("input", showComparison);
for (const radio of document.querySelectorAll('input[name="compare-mode"]')) radio.addEventListener("change", showComparison);

about().then(
    ({ version, kernelPath }) => ($("engine").textContent = `Library ${version} in WebAssembly; CM mixer: ${kernelPath} path.`),
    (error) => ($("engine").textContent = `The codecs could not be loaded: ${error.message}`),
);
