// What a dropped or chosen file is, and its pixels: containers by their
// extension (they carry no magic number), PPM files as the library reads
// them, anything else as the browser decodes it.
import { CodecError, ppmInfo, Status } from "./ppmcodecs/ppmcodecs.js";
import { element } from "./format.js";
import { PageError, rgbOf, TOO_LARGE } from "./pixels.js";

const PPM_NAME = /\.(ppm|pnm)$/i;
const PPM_TYPE = "image/x-portable-pixmap";

/**
 * One of: { kind: "cm" } or { kind: "fse" }, a container to open;
 * { kind: "image", image, bytes } with image the pixels ({ data, width,
 * height }) and bytes the PPM file's (undefined for other images);
 * { kind: "data", bytes, reason }, a file meant as a PPM that the library
 * reads no image from (reason, in its words), which the programs code as
 * data. Throws a PageError for a file that is none of these.
 */
export async function readInput(file, path) {
    const lower = path.toLowerCase();
    if (lower.endsWith(".cm")) return { kind: "cm" };
    if (lower.endsWith(".fsc")) return { kind: "fse" };
    const bytes = new Uint8Array(await file.arrayBuffer());
    let header;
    try {
        header = await ppmInfo(bytes);
    } catch (error) {
        if (!(error instanceof CodecError)) throw error;
        const meantAsPpm = error.status !== Status.NOT_PPM || PPM_NAME.test(path) || file.type === PPM_TYPE;
        if (meantAsPpm) return { kind: "data", bytes, reason: error.message };
        if (!browserImage(bytes, file.type || ""))
            throw new PageError("a file of an unknown kind: not a PPM, PNG or JPEG image, nor a .cm or .fsc file");
        return { kind: "image", image: await decodeInBrowser(file) };
    }
    const end = header.pixelOffset + header.width * header.height * 3;
    return { kind: "image", image: { ...header, data: bytes.subarray(header.pixelOffset, end) }, bytes };
}

// A PNG or JPEG by its first bytes, or another image by its type.
function browserImage(bytes, type) {
    const startsWith = (signature) => signature.every((value, i) => bytes[i] === value);
    return startsWith([0x89, 0x50, 0x4e, 0x47]) || startsWith([0xff, 0xd8, 0xff]) || type.startsWith("image/");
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
