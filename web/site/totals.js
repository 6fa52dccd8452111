// The table of totals over every image each codec finished.
import { $, bppText, bytesText, element, ratioText, speedText } from "./format.js";

const totals = {
    png: { bytes: 0, raw: 0, pixels: 0 },
    cm: { bytes: 0, raw: 0, pixels: 0, encodeMs: 0, decodeMs: 0 },
    fse: { bytes: 0, raw: 0, pixels: 0, encodeMs: 0, decodeMs: 0 },
};

/** Adds one finished image of a codec ("cm", "fse" or "png"). */
export function addToTotals(key, raw, pixels, bytes, encodeMs = 0, decodeMs = 0) {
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
