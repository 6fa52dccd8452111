# Bits per pixel against compression and decompression throughput, one point
# per codec setting. Called by run_report.sh:
#   gnuplot -e "datafile='plot.tsv'; outfile='benchmark.png'; subtitle='...';
#               cxlo=..; cxhi=..; dxlo=..; dxhi=..; yhi=.." plot.gp
# datafile columns (tab-separated, header line first):
#   1 id  2 label  3 colour (0xRRGGBB as decimal)  4 bits per pixel
#   5 compression MB/s  6 decompression MB/s  7 ours (1) or peer (0)
#   8-10 compression panel label x, y, left-aligned (1) or right-aligned (0)
#   11-13 the same for the decompression panel (see place_labels.awk)
# The x ranges and yhi come from place_labels.awk, which sized the labels
# for this terminal.
set terminal pngcairo size 1400,640 font "DejaVu Sans,10"
set output outfile
set datafile separator "\t"
set key off
set logscale x 10
set grid xtics ytics mxtics lc rgb "#e4e4e4"
set format x "%g"
set ylabel "bits per pixel (lower is better)"
set yrange [0:yhi]
pt(ours) = ours > 0 ? 7 : 5
ps(ours) = ours > 0 ? 1.8 : 1.2

if (!exists("heading")) heading = "Lossless compression of the PPM corpus"
set multiplot layout 1,2 title heading." — ".subtitle font ",12"
set title "Compression"
set xlabel "compression throughput, MB of PPM per second (log scale, higher is better)"
set xrange [cxlo:cxhi]
plot datafile skip 1 using 5:4:(ps($7)):(pt($7)):3 with points ps variable pt variable lc rgb variable, \
     '' skip 1 using 8:($10 > 0 ? $9 : NaN):2:3 with labels left font ",9" tc rgb variable, \
     '' skip 1 using 8:($10 > 0 ? NaN : $9):2:3 with labels right font ",9" tc rgb variable
set title "Decompression"
set xlabel "decompression throughput, MB of PPM per second (log scale, higher is better)"
set xrange [dxlo:dxhi]
plot datafile skip 1 using 6:4:(ps($7)):(pt($7)):3 with points ps variable pt variable lc rgb variable, \
     '' skip 1 using 11:($13 > 0 ? $12 : NaN):2:3 with labels left font ",9" tc rgb variable, \
     '' skip 1 using 11:($13 > 0 ? NaN : $12):2:3 with labels right font ",9" tc rgb variable
unset multiplot
