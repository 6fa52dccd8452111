"""The report's plot: bits per pixel against compression and decompression
throughput, one point per codec setting, each labelled where its label
overlaps neither another label nor a point."""
import itertools

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

# Label offsets from the point in typographic points (right, up), nearest
# first; the first that collides with nothing wins.
OFFSETS = [(7, 0), (-7, 0), (7, 8), (-7, 8), (7, -8), (-7, -8), (0, 11), (0, -11)] + [
    (dx, dy) for r in (16, 24, 32) for dx, dy in itertools.product((7, -7), (r, -r))
]
POINT_HALF = 5  # half the side of the square kept free around a point, in display pixels


def _overlaps(a, b):
    return a.x0 < b.x1 and b.x0 < a.x1 and a.y0 < b.y1 and b.y0 < a.y1


def _collisions(box, taken, axes_box):
    inside = axes_box.x0 <= box.x0 and box.x1 <= axes_box.x1 and axes_box.y0 <= box.y0 and box.y1 <= axes_box.y1
    return sum(_overlaps(box, t) for t in taken) + (0 if inside else 100)


def place_labels(ax, xs, ys, labels, colours):
    """Labels the points (xs, ys) of ax; returns the labels' boxes in display
    pixels. Each label takes the first offset of OFFSETS that overlaps no
    point and no label placed before it, or failing that the one with the
    fewest overlaps."""
    fig = ax.figure
    renderer = fig.canvas.get_renderer()
    to_display = ax.transData.transform
    points = []
    for x, y in zip(xs, ys):
        px, py = to_display((x, y))
        points.append(matplotlib.transforms.Bbox(
            [[px - POINT_HALF, py - POINT_HALF], [px + POINT_HALF, py + POINT_HALF]]))
    axes_box = ax.get_window_extent(renderer)
    placed = []
    # Points in crowded places first, while they still have room.
    crowd = [sum(abs(a.x0 - b.x0) + abs(a.y0 - b.y0) < 120 for b in points) for a in points]
    for i in sorted(range(len(xs)), key=lambda i: -crowd[i]):
        best = None
        for dx, dy in OFFSETS:
            text = ax.annotate(labels[i], (xs[i], ys[i]), xytext=(dx, dy), textcoords="offset points",
                               ha="left" if dx > 0 else "right" if dx < 0 else "center", va="center",
                               fontsize=9, color=colours[i])
            box = text.get_window_extent(renderer).expanded(1.04, 1.1)
            others = [p for j, p in enumerate(points) if j != i] + [b for _, b in placed]
            score = _collisions(box, others, axes_box)
            if best is None or score < best[0]:
                if best is not None:
                    best[1].remove()
                best = (score, text, box)
            else:
                text.remove()
            if score == 0:
                break
        placed.append((i, best[2]))
    return [box for _, box in sorted(placed, key=lambda p: p[0])]


def plot(points, heading, path):
    """Writes the two-panel plot to path. points: dicts with label, colour,
    ours, bpp, enc and dec (MB/s)."""
    fig, axes = plt.subplots(1, 2, figsize=(14, 6.4), dpi=100, sharey=True)
    fig.suptitle(heading, fontsize=12)
    top = max(p["bpp"] for p in points) * 1.12
    for ax, key, what in zip(axes, ("enc", "dec"), ("compression", "decompression")):
        xs = [p[key] for p in points]
        for p in points:
            ax.scatter(p[key], p["bpp"], s=70 if p["ours"] else 36, marker="o" if p["ours"] else "s",
                       color=p["colour"], zorder=3)
        ax.set_xscale("log")
        lo, hi = min(xs), max(xs)
        # Room on both sides for labels: the log axis is widened by a fixed share.
        span = max(hi / lo, 3.0)
        ax.set_xlim(lo / span ** 0.12, hi * span ** 0.3)
        ax.set_ylim(0, top)
        ax.xaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: f"{v:g}"))
        # Over less than two decades the powers of ten are too few to read
        # the axis by: 2 and 5 times them are labelled too.
        few = hi * span ** 0.3 / (lo / span ** 0.12) < 100
        ax.xaxis.set_minor_formatter(matplotlib.ticker.FuncFormatter(
            lambda v, _: f"{v:g}" if few and f"{v:.0e}"[0] in "25" else ""))
        ax.grid(True, which="both", color="#e4e4e4")
        ax.set_axisbelow(True)
        ax.set_title(what.capitalize())
        ax.set_xlabel(f"{what} throughput, MB of PPM per second (log scale, higher is better)")
    axes[0].set_ylabel("bits per pixel (lower is better)")
    fig.tight_layout()
    for ax, key in zip(axes, ("enc", "dec")):
        place_labels(ax, [p[key] for p in points], [p["bpp"] for p in points], [p["label"] for p in points],
                     [p["colour"] for p in points])
    fig.savefig(path)
    plt.close(fig)
