// The view that shows two of the page's images side by side or over each
// other with a slider: every original and every decoded image is offered.
import { $, element } from "./format.js";
import { drawInto } from "./pixels.js";

const comparable = [];

export function offerForComparison(label, image) {
    comparable.push({ label, image });
    $("compare").hidden = false;
    for (const [id, pick] of [["compare-a", 0], ["compare-b", 1]]) {
        const select = $(id);
        select.append(element("option", { value: String(comparable.length - 1), text: label }));
        if (comparable.length - 1 === pick || (pick === 1 && comparable.length === 1)) select.value = String(comparable.length - 1);
    }
    showComparison();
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

/** Connects the view's controls. */
export function setUpComparison() {
    for (const id of ["compare-a", "compare-b", "slider"]) $(id).addEventListener("input", showComparison);
    for (const radio of document.querySelectorAll('input[name="compare-mode"]')) radio.addEventListener("change", showComparison);
}
