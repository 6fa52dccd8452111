// One card per file: its name, a line of facts, an alert for what failed,
// and what was made of the file. An image is coded with both codecs, each
// container offered and decoded again to check it; a container is opened.
import { cmDecode, cmEncode, cmInfo, fseDecode, fseEncode, fseInfo, Status } from "./ppmcodecs/ppmcodecs.js";
import {
    $,
    baseName,
    bppText,
    bytesText,
    countText,
    element,
    fixed,
    ratioText,
    secondsText,
    speedText,
    stem,
} from "./format.js";
import { offerForComparison } from "./compare.js";
import { readInput } from "./image-input.js";
import { canvasOf, PageError, pngOf, TOO_LARGE } from "./pixels.js";
import { addToTotals } from "./totals.js";

// Opened containers may announce any size; beyond these the page refuses
// before decoding. A browser canvas holds at most about 268 million pixels.
const MAX_PIXELS = 200_000_000;
const MAX_BYTES = 1 << 30;

const CODECS = {
    cm: { label: "CM", extension: ".cm", encode: cmEncode, decode: cmDecode, info: cmInfo, stepwise: true, banded: true },
    fse: { label: "fsecodec", extension: ".fsc", encode: fseEncode, decode: fseDecode, info: fseInfo, stepwise: false },
};

// The CM container chosen on the page: undefined for the plain one, else
// the bands option ("auto" or a count).
function bandsChoice() {
    const value = $("cm-bands").value;
    if (value === "") return undefined;
    return value === "auto" ? "auto" : Number(value);
}

/** A card in the list of results, waiting for its turn. */
export function newCard(path) {
    const card = element("li", { class: "card", "data-state": "waiting" });
    const title = element("h3", { text: baseName(path) });
    const facts = element("p", { class: "facts" });
    const alert = element("p", { class: "alert", role: "alert" });
    const body = element("div", { class: "card-body" });
    card.append(title, facts, alert, body);
    $("results").append(card);
    const ui = { card, facts, alert, body };
    showStep(ui, "waiting");
    return ui;
}

// A step the file is in ("waiting", "reading…"): it stands in the facts'
// place until facts replace it, and goes when the file fails, so that a
// failed card shows its failure alone.
function showStep(ui, text) {
    ui.facts.textContent = text;
    ui.facts.dataset.step = "true";
}

function showFacts(ui, text) {
    ui.facts.textContent = text;
    delete ui.facts.dataset.step;
}

function fail(ui, message) {
    if (ui.facts.dataset.step) showFacts(ui, "");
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

// The progress of one CM call with its Cancel button: the node to show and
// the options that connect the call to it.
function progressView(verb, name) {
    const controller = new AbortController();
    const progress = element("progress", { max: "1", value: "0", "aria-label": `CM ${verb} ${name}` });
    const label = element("span", { class: "quiet", text: `${verb}…` });
    const cancel = element("button", { type: "button", class: "cancel", text: "Cancel" });
    cancel.addEventListener("click", () => controller.abort());
    const begun = performance.now();
    const onProgress = (done, total) => {
        progress.max = total || 1;
        progress.value = done;
        const left = done > 0 ? (((performance.now() - begun) / done) * (total - done)) / 1000 : NaN;
        label.textContent =
            `${verb}: ${countText(done)} of ${countText(total)} rows` +
            (done > 0 && done < total ? `, ${secondsText(left)} left` : "");
    };
    const node = element("span", { class: "progress-view" }, progress, " ", label, " ", cancel);
    return { node, options: { signal: controller.signal, onProgress } };
}

// "identical", or where the decoded result first differs from what was coded.
function comparison(subject, decoded) {
    if (decoded.kind !== "image")
        return subject.file && equalBytes(subject.file, decoded.data) ? "identical" : "differs: not an image";
    const original = subject.image;
    // A header only cmenc's narrower reading takes (a separator other than
    // white space): CM codes an image the page has no pixels to compare with.
    if (!original) return "an image: cmenc reads this header; not compared";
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

// One codec on what a file holds (subject: { image, file, raw, pixels }):
// compress, offer the container, decode it again and compare.
async function codeWith(key, ui, table, subject, name, astro) {
    const codec = CODECS[key];
    const { raw, pixels } = subject;
    const row = element("tr", { "data-codec": key });
    const cells = {
        size: element("td", { text: "…" }),
        bpp: element("td"),
        ratio: element("td"),
        encode: element("td"),
        decode: element("td"),
        check: element("td", { class: "check" }),
    };
    // The container is chosen when the file's turn comes.
    const bands = codec.banded ? bandsChoice() : undefined;
    const label = bands === undefined ? codec.label : `${codec.label}, ${bands === "auto" ? "bands by size" : `${bands} bands`}`;
    row.append(element("th", { scope: "row", text: label }), ...Object.values(cells));
    table.append(row);

    // Progress in the check cell, for the codec that codes in steps.
    const progressOptions = (verb) => {
        if (!codec.stepwise) return {};
        const view = progressView(verb, name);
        cells.check.replaceChildren(view.node);
        return view.options;
    };

    let encodeMs = 0;
    let decodeMs = 0;
    try {
        // The programs take a file as it is; other images go in as pixels.
        const container = await codec.encode(subject.file ?? subject.image, {
            astro,
            bands,
            ...progressOptions("compressing"),
            onTime: (ms) => (encodeMs = ms),
        });
        cells.size.textContent = bytesText(container.length);
        cells.bpp.textContent = pixels ? `${bppText(container.length, pixels)} bpp` : "–";
        cells.ratio.textContent = ratioText(raw, container.length);
        cells.encode.textContent = speedText(raw, encodeMs);
        cells.size.append(" ", downloadLink(name + codec.extension, container, "application/octet-stream"));
        const decoded = await codec.decode(container, {
            ...progressOptions("checking"),
            onTime: (ms) => (decodeMs = ms),
        });
        cells.decode.textContent = speedText(raw, decodeMs);
        const verdict = comparison(subject, decoded);
        const verdictClass = verdict === "identical" ? "ok" : subject.image || decoded.kind !== "image" ? "bad" : "quiet";
        cells.check.replaceChildren(element("span", { class: verdictClass, text: verdict }));
        if (decoded.kind === "image") offerForComparison(`${name} (${codec.label}, decoded)`, decoded);
        if (pixels) addToTotals(key, raw, pixels, container.length, encodeMs, decodeMs);
    } catch (error) {
        if (error.name === "AbortError") {
            cells.check.replaceChildren(element("span", { class: "quiet", text: "cancelled" }));
            row.dataset.state = "cancelled";
            return;
        }
        cells.check.replaceChildren(element("span", { class: "bad", text: "failed" }));
        ui.alert.textContent = `${codec.label}: ${error.status !== undefined ? codecMessage(error) : error.message}`;
    }
}

function figuresTable(ui) {
    const table = element("table", { class: "figures" });
    const head = ["Codec", "Size", "Bits per pixel", "Ratio", "Compress", "Decompress", "Check"];
    table.append(element("thead", {}, element("tr", {}, ...head.map((text) => element("th", { scope: "col", text })))));
    const tbody = element("tbody");
    table.append(tbody);
    ui.body.append(table);
    return tbody;
}

// The browser's PNG of the pixels, for comparison.
async function pngRow(tbody, image, raw) {
    const row = element("tr", { "data-codec": "png" });
    tbody.append(row);
    try {
        const png = await pngOf(image);
        row.append(
            element("th", { scope: "row", text: "Browser PNG" }),
            element("td", { text: bytesText(png.size) }),
            element("td", { text: `${bppText(png.size, raw / 3)} bpp` }),
            element("td", { text: ratioText(raw, png.size) }),
            element("td", { colspan: "3", class: "quiet", text: "canvas.toBlob, for comparison" }),
        );
        addToTotals("png", raw, raw / 3, png.size);
    } catch (error) {
        row.append(element("th", { scope: "row", text: "Browser PNG" }), element("td", { colspan: "6", text: error.message }));
    }
}

async function processImage(ui, input, path) {
    const { image } = input;
    const raw = image.width * image.height * 3;
    const astro = $("astro").checked || path.includes("astro");
    showFacts(
        ui,
        `${image.width} × ${image.height} pixels, ${bytesText(raw)} of RGB` + (astro ? "; fsecodec in astro mode" : ""),
    );
    const tbody = figuresTable(ui);
    await pngRow(tbody, image, raw);
    offerForComparison(`${baseName(path)} (original)`, image);
    const subject = { image, file: input.bytes, raw, pixels: raw / 3 };
    await codeWith("fse", ui, tbody, subject, stem(path), astro);
    await codeWith("cm", ui, tbody, subject, stem(path), astro);
}

// A file meant as a PPM that holds no image the library reads: the programs
// code its bytes as data, and so does the page, saying why.
async function processData(ui, input, path) {
    showFacts(ui, `${bytesText(input.bytes.length)}, no image: ${input.reason}; coded as data, as the programs do`);
    const tbody = figuresTable(ui);
    const subject = { file: input.bytes, raw: input.bytes.length, pixels: 0 };
    await codeWith("fse", ui, tbody, subject, stem(path), false);
    await codeWith("cm", ui, tbody, subject, stem(path), false);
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
    const banded = info.bands > 0 ? `, banded: ${countText(info.bands)} ${info.bands === 1 ? "band" : "bands"}` : "";
    showFacts(
        ui,
        info.kind === "image"
            ? `${codec.label} image, ${info.width} × ${info.height} pixels${banded}, ${bytesText(container.length)}`
            : `${codec.label} container of data (not an image), ${bytesText(container.length)}`,
    );

    const options = { file: true, maxPixels: MAX_PIXELS, maxBytes: MAX_BYTES };
    const status = element("p", { class: "quiet", text: "decoding…" });
    ui.body.append(status);
    if (codec.stepwise) {
        const view = progressView("decoding", name);
        status.replaceChildren(view.node);
        Object.assign(options, view.options);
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

/** Does what the file calls for, and leaves its card done or failed. */
export async function processFile(ui, file, path) {
    ui.card.dataset.state = "working";
    showStep(ui, "reading…");
    try {
        const input = await readInput(file, path);
        if (input.kind === "cm" || input.kind === "fse") await openContainer(ui, file, path, input.kind);
        else if (input.kind === "image") await processImage(ui, input, path);
        else await processData(ui, input, path);
        ui.card.dataset.state = ui.alert.textContent ? "failed" : "done";
    } catch (error) {
        fail(ui, error instanceof PageError ? error.message : `failed: ${error.message}`);
    }
}
