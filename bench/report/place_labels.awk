# Places the point labels of one plot panel so that they overlap neither each
# other nor the points. Reads the plot table (tab-separated, header line
# first; column 4 = bits per pixel, column `col` = throughput on a log axis,
# column 2 = label) and prints, per point in input order:
#   label_x  label_y  left_aligned(1/0)
# and finally a line "range XLO XHI YHI" with the axis ranges to use.
# Sizes are in pixels of the plot area (pw x ph), for a label font whose
# characters are about cw wide and ch high.
BEGIN { FS = "\t"; if (!pw) pw = 600; if (!ph) ph = 520; if (!cw) cw = 6.2; if (!ch) ch = 13 }
NR > 1 {
  n++; lx[n] = log($col) / log(10); y[n] = $4; len[n] = length($2)
  if (n == 1 || lx[n] < xmin) xmin = lx[n]
  if (n == 1 || lx[n] > xmax) xmax = lx[n]
  if (n == 1 || y[n] > ymax) ymax = y[n]
}
function overlap(a1, a2, b1, b2, c1, c2, d1, d2) {  # [a1,a2]x[b1,b2] vs [c1,c2]x[d1,d2]
  return a1 < c2 && c1 < a2 && b1 < d2 && d1 < b2
}
END {
  if (!n) exit
  span = xmax - xmin; if (span < 0.5) span = 0.5
  lo = xmin - 0.08 * span; hi = xmax + 0.40 * span
  yhi = ymax * 1.12; if (yhi <= 0) yhi = 1
  ux = (hi - lo) / pw; uy = yhi / ph
  # candidate offsets in pixels: label anchor dx, dy; alignment
  nc = split("8 8 -8 -8 8 8 -8 -8 8 8", cdx, " ")
  split("7 -7 7 -7 20 -20 20 -20 33 -33", cdy, " ")
  split("1 1 0 0 1 1 0 0 1 1", cal, " ")
  placed = 0
  for (i = 1; i <= n; i++) {
    best = 0; bestbad = -1
    w = (len[i] * cw + 2) * ux; h = ch * uy
    for (c = 1; c <= nc; c++) {
      ax = lx[i] + cdx[c] * ux; ay = y[i] + cdy[c] * uy
      if (cal[c]) { x1 = ax; x2 = ax + w } else { x1 = ax - w; x2 = ax }
      y1 = ay - h / 2; y2 = ay + h / 2
      bad = 0
      if (x1 < lo || x2 > hi || y1 < 0 || y2 > yhi) bad += 10
      for (j = 1; j <= n; j++)
        if (j != i && overlap(x1, x2, y1, y2, lx[j] - 6 * ux, lx[j] + 6 * ux, y[j] - 6 * uy, y[j] + 6 * uy)) bad += 3
      for (k = 1; k <= placed; k++)
        if (overlap(x1, x2, y1, y2, bx1[k], bx2[k], by1[k], by2[k])) bad += 5
      bad += (c - 1) * 0.01  # prefer earlier candidates
      if (bestbad < 0 || bad < bestbad) { bestbad = bad; best = c; bax = ax; bay = ay; b1 = x1; b2 = x2; b3 = y1; b4 = y2 }
    }
    placed++; bx1[placed] = b1; bx2[placed] = b2; by1[placed] = b3; by2[placed] = b4
    printf "%.6g\t%.6g\t%d\n", 10 ^ bax, bay, cal[best]
  }
  printf "range %.6g %.6g %.6g\n", 10 ^ lo, 10 ^ hi, yhi
}
