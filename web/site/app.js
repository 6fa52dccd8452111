// The page: files in, both codecs on each image, results out. The parts:
// format.js (numbers and elements), image-input.js (what a file is, its
// pixels), queue.js (files coded a few at a time), cards.js (one card of
// results per file), totals.js and compare.js (the views over all files).
// Every codec call goes through the ppmcodecs module, which runs it in a
// Web Worker.
import { about } from "./ppmcodecs/ppmcodecs.js";
import { newCard, processFile } from "./cards.js";
import { setUpComparison } from "./compare.js";
import { $ } from "./format.js";
import { enqueue } from "./queue.js";

function addFiles(entries) {
    for (const { file, path } of entries) {
        const ui = newCard(path);
        enqueue(() => processFile(ui, file, path));
    }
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

setUpComparison();

// Also starts the module's first worker, which the first file then finds warm.
about().then(
    ({ version, kernelPath }) => ($("engine").textContent = `Library ${version} in WebAssembly; CM mixer: ${kernelPath} path.`),
    (error) => ($("engine").textContent = `The codecs could not be loaded: ${error.message}`),
);
