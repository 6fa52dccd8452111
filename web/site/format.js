// How the page writes numbers, sizes and speeds, and builds its elements.

const number = new Intl.NumberFormat("en", { maximumFractionDigits: 0 });
const significant = new Intl.NumberFormat("en", { maximumSignificantDigits: 3 });

export const $ = (id) => document.getElementById(id);

export const countText = (value) => number.format(value);

export const fixed = (value, digits) =>
    new Intl.NumberFormat("en", { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(value);

export function bytesText(bytes) {
    if (bytes < 10_000) return `${number.format(bytes)} B`;
    if (bytes < 10_000_000) return `${fixed(bytes / 1e3, 1)} kB`;
    return `${fixed(bytes / 1e6, 2)} MB`;
}

export const speedText = (rawBytes, ms) => (ms > 0 ? `${significant.format(rawBytes / 1e3 / ms)} MB/s` : "–");
export const bppText = (bytes, pixels) => (pixels > 0 ? fixed((bytes * 8) / pixels, 3) : "–");
export const ratioText = (raw, bytes) => (bytes > 0 ? `${fixed(raw / bytes, 2)} : 1` : "–");

export function secondsText(seconds) {
    if (!Number.isFinite(seconds)) return "";
    if (seconds < 60) return `${Math.ceil(seconds)} s`;
    return `${Math.floor(seconds / 60)} min ${Math.ceil(seconds % 60)} s`;
}

export const baseName = (name) => name.replace(/^.*\//, "");
export const stem = (name) => baseName(name).replace(/\.[^.]*$/, "");

export function element(tag, attributes = {}, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes)) {
        if (key === "class") node.className = value;
        else if (key === "text") node.textContent = value;
        else node.setAttribute(key, value);
    }
    node.append(...children);
    return node;
}
