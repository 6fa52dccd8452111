"""The codec settings the report compares, and how each one is run.

A command is a list of arguments with the placeholders {in} (the input PPM),
{out} (the compressed file) and {dec} (the decoded image); a tool that only
writes to standard output has it sent to the file named by `enc_stdout` or
`dec_stdout`. `check` says how a round trip is checked: "pixels" compares
width, height and pixel bytes of the decoded image (PPM or PGM) with the
input's, "bytes" wants the input file back byte for byte.
"""
import dataclasses


@dataclasses.dataclass(frozen=True)
class Setting:
    id: str
    label: str
    colour: str
    slow: bool  # timed with fewer runs (-s)
    ours: bool
    ext: str
    check: str
    enc: tuple
    dec: tuple
    enc_stdout: str | None = None
    dec_stdout: str | None = None

    @property
    def tools(self):
        return sorted({self.enc[0], self.dec[0]})

    def argv(self, which, paths):
        """The command line of "enc" or "dec" with the placeholders filled in,
        and the file its standard output goes to (or None)."""
        words = self.enc if which == "enc" else self.dec
        stdout = self.enc_stdout if which == "enc" else self.dec_stdout
        return [w.format(**paths) for w in words], stdout.format(**paths) if stdout else None

    def shown(self, which):
        """The command as the report shows it, with IN.ppm, OUT.ext and DEC.ppm."""
        names = {"in": "IN.ppm", "out": f"OUT.{self.ext}", "dec": "DEC.ppm"}
        argv, stdout = self.argv(which, names)
        return " ".join(argv) + (f" > {stdout}" if stdout else "")


def _s(id, label, colour, ext, enc, dec, slow=False, ours=False, check="pixels", **kw):
    return Setting(id, label, colour, slow, ours, ext, check, tuple(enc.split()), tuple(dec.split()), **kw)


JXL_THREADS = "--num_threads=0 --quiet"
SETTINGS = [
    _s("cm", "cmenc/cmdec", "#C00000", "cm", "cmenc {in} {out}", "cmdec {out} {dec}", slow=True, ours=True),
    _s("fse", "fsecodec", "#FF7F0E", "fsc", "fsecodec c {in} {out}", "fsecodec d {out} {dec}", ours=True),
    _s("fse-astro", "fsecodec astro", "#E6550D", "fsc", "fsecodec c {in} {out}", "fsecodec d {out} {dec}",
       ours=True),
    _s("png", "optipng -o2", "#2CA02C", "png", "optipng -quiet -o2 -out {out} {in}", "pngtopnm {out}",
       dec_stdout="{dec}"),
    _s("webp-z1", "cwebp -z 1", "#9467BD", "webp", "cwebp -quiet -lossless -z 1 {in} -o {out}",
       "dwebp -quiet {out} -ppm -o {dec}"),
    _s("webp-z9", "cwebp -z 9", "#6A3D9A", "webp", "cwebp -quiet -lossless -z 9 {in} -o {out}",
       "dwebp -quiet {out} -ppm -o {dec}", slow=True),
    _s("jxl-e1", "cjxl -e 1", "#6BAED6", "jxl", f"cjxl {{in}} {{out}} -d 0 -e 1 {JXL_THREADS}",
       f"djxl {{out}} {{dec}} {JXL_THREADS}"),
    _s("jxl-e7", "cjxl -e 7", "#2171B5", "jxl", f"cjxl {{in}} {{out}} -d 0 -e 7 {JXL_THREADS}",
       f"djxl {{out}} {{dec}} {JXL_THREADS}"),
    _s("jxl-e9", "cjxl -e 9", "#08306B", "jxl", f"cjxl {{in}} {{out}} -d 0 -e 9 {JXL_THREADS}",
       f"djxl {{out}} {{dec}} {JXL_THREADS}", slow=True),
    _s("jpegls", "JPEG-LS", "#17BECF", "jls", "jls_codec c {in} {out}", "jls_codec d {out} {dec}"),
    _s("j2k", "JPEG 2000", "#BCBD22", "j2k", "opj_compress -i {in} -o {out} -threads 1",
       "opj_decompress -i {out} -o {dec} -threads 1"),
    _s("zstd-3", "zstd -3", "#A0A0A0", "zst", "zstd -q -3 -T1 {in} -o {out}", "zstd -q -d {out} -o {dec}",
       check="bytes"),
    _s("zstd-19", "zstd -19", "#707070", "zst", "zstd -q -19 -T1 {in} -o {out}", "zstd -q -d {out} -o {dec}",
       check="bytes"),
    _s("xz-9", "xz -9", "#404040", "xz", "xz -9 -T1 -c {in}", "xz -d -c {out}", check="bytes",
       enc_stdout="{out}", dec_stdout="{dec}"),
]
BY_ID = {s.id: s for s in SETTINGS}
