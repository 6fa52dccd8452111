"""The report generator's parts that decide what the report says: image
reading for the lossless check, rows kept from an earlier run, totals, and
label placement on the plot."""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "report"))
import render  # noqa: E402
import report  # noqa: E402


def test_read_pnm_compares_pixels_whatever_the_header(tmp_path):
    rgb = bytes([7, 7, 7, 200, 200, 200])
    cases = {
        "plain.ppm": b"P6\n2 1\n255\n" + rgb,
        "comments.ppm": b"P6 # made by a decoder\n2  1\n# more\n255\n" + rgb,
        "grey.pgm": b"P5\n2 1\n255\n" + bytes([7, 200]),
    }
    for name, data in cases.items():
        (tmp_path / name).write_bytes(data)
        assert report.read_pnm(str(tmp_path / name)) == (2, 1, rgb), name
    for bad in (b"P6\n2 1\n65535\n" + rgb * 2, b"P6\n2 1\n255\n" + rgb[:5], b"P3\n2 1\n255\n"):
        (tmp_path / "bad").write_bytes(bad)
        with pytest.raises(ValueError):
            report.read_pnm(str(tmp_path / "bad"))


def row(image, setting, run, bytes_=100, check="ok"):
    return {"image": image, "setting": setting, "run": run, "bytes": bytes_, "check": check, "runs": 1,
            "compress_s": [1.0, 1.0, 1.0], "decompress_s": [0.5, 0.5, 0.5],
            "compress_peak_kib": 2048, "decompress_peak_kib": 1024}


def test_kept_rows_keep_the_run_that_measured_them():
    old_runs = [{"date": "first"}, {"date": "second"}, {"date": "unused now"}]
    earlier = {"runs": old_runs, "rows": [row("a", "png", 0), row("a", "cm", 1), row("b", "png", 0),
                                          row("a", "xz-9", 2)]}
    doc = {"images": [{"name": "a"}], "runs": [], "rows": []}
    report.keep_rows(doc, earlier, measured={"cm", "xz-9"})
    report.add_rows(doc, [row("a", "cm", None)], {"date": "now"})
    assert [(r["setting"], doc["runs"][r["run"]]["date"]) for r in doc["rows"]] == [("cm", "now"), ("png", "first")]
    assert len(doc["runs"]) == 2


def test_totals_weigh_images_by_size_and_refuse_failures():
    doc = {"images": [{"name": "a", "width": 10, "height": 10, "ppm_bytes": 1_000_000},
                      {"name": "b", "width": 30, "height": 10, "ppm_bytes": 3_000_000}],
           "rows": [row("a", "png", 0, bytes_=100), row("b", "png", 0, bytes_=500),
                    row("a", "cm", 0), row("b", "cm", 0, check="FAIL: pixels differ")]}
    (cm, cm_total), (png, png_total) = render.totals(doc)
    assert (cm.id, cm_total) == ("cm", {"bad": 1})
    assert png_total["bpp"] == pytest.approx(600 * 8 / 400)
    assert png_total["enc"] == pytest.approx(4.0 / 2.0) and png_total["dec"] == pytest.approx(4.0 / 1.0)
    assert png_total["enc_peak"] == 2.0


def test_plot_labels_overlap_neither_each_other_nor_the_axes_edge(tmp_path):
    plot = pytest.importorskip("plot")  # needs matplotlib
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(7, 6), dpi=100)
    # A crowd: eight settings within a few percent of each other.
    xs = [10, 10.5, 11, 10.2, 10.8, 11.5, 9.5, 12]
    ys = [5.0, 5.05, 4.95, 5.1, 4.9, 5.0, 5.02, 4.97]
    ax.scatter(xs, ys)
    ax.set_xscale("log")
    ax.set_xlim(1, 100)
    ax.set_ylim(0, 8)
    boxes = plot.place_labels(ax, xs, ys, [f"setting number {i}" for i in range(len(xs))], ["k"] * len(xs))
    edge = ax.get_window_extent(fig.canvas.get_renderer())
    for i, a in enumerate(boxes):
        assert edge.x0 <= a.x0 and a.x1 <= edge.x1 and edge.y0 <= a.y0 and a.y1 <= edge.y1
        for b in boxes[i + 1:]:
            assert not plot._overlaps(a, b)
    plt.close(fig)
