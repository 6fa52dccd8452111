// RGB images ({ data, width, height }) to and from the browser's canvas.
import { element } from "./format.js";

/** A failure the page explains itself; its message is shown as it is. */
export class PageError extends Error {}

export const TOO_LARGE = "too large for this browser's memory";

export function rgbOf(rgba) {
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

export function drawInto(canvas, image) {
    canvas.width = image.width;
    canvas.height = image.height;
    canvas.getContext("2d").putImageData(imageDataOf(image), 0, 0);
}

export function canvasOf(image) {
    const canvas = element("canvas");
    drawInto(canvas, image);
    return canvas;
}

// The browser's own PNG of the pixels.
export function pngOf(image) {
    return new Promise((resolve, reject) =>
        canvasOf(image).toBlob((blob) => (blob ? resolve(blob) : reject(new PageError(`PNG: ${TOO_LARGE}`))), "image/png"),
    );
}
