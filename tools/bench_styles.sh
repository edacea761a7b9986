#!/usr/bin/env bash
# The styled map beside cairo drawing the same shapes without antialiasing, in one run with the
# machine's load: styled polygons (a 60 % tint, a 2 mm hatch, a 0.3 mm boundary), solid lines
# (0.5 mm) and dashed lines (0.3 mm) on a 0.9 mm casing, 1920 x 1080 pixels at 4 pixels a
# millimetre. The engine's figures are bench/r_style.cpp's (BM_StyledMap, median of 5); the
# benchmark writes its shapes, which cairo then draws through its C interface and through its
# Python binding (median of 5 runs of at least 2 seconds each). Objects drawn a second.
#   tools/bench_styles.sh [BUILD_DIR]   (default build/test, configured with -DKX_BENCH=ON)
# Run it on one core of its own, for example: taskset -c 7 tools/bench_styles.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
bench="$build/bench/bench_r_style"
[ -x "$bench" ] || { echo "bench: no program $bench (configure with -DKX_BENCH=ON)" >&2; exit 1; }
work="$(mktemp -d /tmp/kxbench-styles-XXXXXX)"
trap 'rm -rf "$work"' EXIT
shapes="$work/shapes.txt"

# The peer through cairo's C interface: the shapes' file, the kind, the least seconds.
cat > "$work/peer.c" <<'EOF'
#include <cairo.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct { int n; int *xy; } shape;
static shape *polys, *lines;
static int npolys, nlines;

static void readShapes(const char *file) {
    FILE *f = fopen(file, "r");
    if (!f) { perror(file); exit(1); }
    polys = calloc(100000, sizeof(shape));
    lines = calloc(100000, sizeof(shape));
    char kind;
    int n;
    while (fscanf(f, " %c %d", &kind, &n) == 2) {
        shape s = {n, malloc(sizeof(int) * 2 * n)};
        for (int i = 0; i < 2 * n; ++i)
            if (fscanf(f, "%d", &s.xy[i]) != 1) exit(2);
        if (kind == 'P') polys[npolys++] = s; else lines[nlines++] = s;
    }
    fclose(f);
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

/* Pixel centres are at half-integers: odd-width strokes are drawn through them. */
static void path(cairo_t *cr, const shape *s, double off) {
    cairo_move_to(cr, s->xy[0] + off, s->xy[1] + off);
    for (int i = 1; i < s->n; ++i) cairo_line_to(cr, s->xy[2 * i] + off, s->xy[2 * i + 1] + off);
}

static void drawPolygons(cairo_t *cr) {
    const double across = 8 * sqrt(2.0);
    for (int k = 0; k < npolys; ++k) {
        const shape *s = &polys[k];
        int l = s->xy[0], r = l, t = s->xy[1], b = t;
        for (int i = 1; i < s->n; ++i) {
            if (s->xy[2 * i] < l) l = s->xy[2 * i];
            if (s->xy[2 * i] > r) r = s->xy[2 * i];
            if (s->xy[2 * i + 1] < t) t = s->xy[2 * i + 1];
            if (s->xy[2 * i + 1] > b) b = s->xy[2 * i + 1];
        }
        cairo_save(cr);
        path(cr, s, 0);
        cairo_close_path(cr);
        cairo_clip_preserve(cr);
        cairo_set_source_rgba(cr, 0xDC / 255.0, 1, 0xDC / 255.0, 0.6);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0x80 / 255.0, 0);
        cairo_set_line_width(cr, 1);
        for (double c = floor((l - b) / across) * across; c <= r - t; c += across) {
            cairo_move_to(cr, t + c + 0.5, t + 0.5);
            cairo_line_to(cr, b + c + 0.5, b + 0.5);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
        path(cr, s, 0.5);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0, 0, 0x80 / 255.0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

static void drawSolid(cairo_t *cr) {
    cairo_set_source_rgb(cr, 0, 0, 0x80 / 255.0);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int k = 0; k < nlines; ++k) {
        path(cr, &lines[k], 0);
        cairo_stroke(cr);
    }
}

static void drawDashed(cairo_t *cr) {
    const double dash[] = {8, 4};
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int k = 0; k < nlines; ++k) {
        cairo_set_dash(cr, NULL, 0, 0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_source_rgb(cr, 1, 1, 0xDC / 255.0);
        cairo_set_line_width(cr, 4);
        path(cr, &lines[k], 0);
        cairo_stroke(cr);
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_set_line_width(cr, 1);
        path(cr, &lines[k], 0.5);
        cairo_stroke(cr);
    }
}

int main(int argc, char **argv) {
    if (argc < 4) return 1;
    readShapes(argv[1]);
    cairo_surface_t *sf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1920, 1080);
    cairo_t *cr = cairo_create(sf);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    void (*draw)(cairo_t *) = !strcmp(argv[2], "polygons") ? drawPolygons
                              : !strcmp(argv[2], "solid") ? drawSolid : drawDashed;
    const int count = draw == drawPolygons ? npolys : nlines;
    draw(cr);
    int passes = 0;
    const double t0 = now();
    double t;
    do {
        draw(cr);
        cairo_surface_flush(sf);
        ++passes;
        t = now() - t0;
    } while (t < atof(argv[3]));
    printf("%.0f\n", passes * (double)count / t);
    cairo_destroy(cr);
    cairo_surface_destroy(sf);
    return 0;
}
EOF
cc -O2 -o "$work/peer" "$work/peer.c" $(pkg-config --cflags --libs cairo) -lm

# The same through the Python binding.
cat > "$work/peer.py" <<'EOF'
import cairo, math, sys, time
polys, lines = [], []
for line in open(sys.argv[1]):
    v = line.split()
    pts = [(int(v[2 + 2 * i]), int(v[3 + 2 * i])) for i in range(int(v[1]))]
    (polys if v[0] == "P" else lines).append(pts)
def path(cr, pts, off):
    cr.move_to(pts[0][0] + off, pts[0][1] + off)
    for x, y in pts[1:]:
        cr.line_to(x + off, y + off)
def draw_polygons(cr):
    across = 8 * math.sqrt(2)
    for pts in polys:
        xs = [p[0] for p in pts]; ys = [p[1] for p in pts]
        l, r, t, b = min(xs), max(xs), min(ys), max(ys)
        cr.save()
        path(cr, pts, 0); cr.close_path(); cr.clip_preserve()
        cr.set_source_rgba(0xDC / 255, 1, 0xDC / 255, 0.6); cr.fill()
        cr.set_source_rgb(0, 0x80 / 255, 0); cr.set_line_width(1)
        c = math.floor((l - b) / across) * across
        while c <= r - t:
            cr.move_to(t + c + 0.5, t + 0.5); cr.line_to(b + c + 0.5, b + 0.5); c += across
        cr.stroke(); cr.restore()
        path(cr, pts, 0.5); cr.close_path()
        cr.set_source_rgb(0, 0, 0x80 / 255); cr.set_line_width(1); cr.stroke()
def draw_solid(cr):
    cr.set_source_rgb(0, 0, 0x80 / 255); cr.set_line_width(2)
    cr.set_line_cap(cairo.LINE_CAP_BUTT); cr.set_line_join(cairo.LINE_JOIN_ROUND)
    for pts in lines:
        path(cr, pts, 0); cr.stroke()
def draw_dashed(cr):
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    for pts in lines:
        cr.set_dash([]); cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_source_rgb(1, 1, 0xDC / 255); cr.set_line_width(4); path(cr, pts, 0); cr.stroke()
        cr.set_dash([8, 4]); cr.set_line_cap(cairo.LINE_CAP_BUTT)
        cr.set_source_rgb(1, 0, 0); cr.set_line_width(1); path(cr, pts, 0.5); cr.stroke()
kind = sys.argv[2]
draw = {"polygons": draw_polygons, "solid": draw_solid, "dashed": draw_dashed}[kind]
count = len(polys) if kind == "polygons" else len(lines)
sf = cairo.ImageSurface(cairo.FORMAT_RGB24, 1920, 1080)
cr = cairo.Context(sf)
cr.set_antialias(cairo.ANTIALIAS_NONE)
cr.set_source_rgb(1, 1, 1); cr.paint()
draw(cr)
passes, t0 = 0, time.perf_counter()
while True:
    draw(cr); sf.flush(); passes += 1
    t = time.perf_counter() - t0
    if t >= float(sys.argv[3]):
        break
print("%.0f" % (passes * count / t))
EOF

echo "machine: $(nproc --all) cores, $(nproc) for this run; $(uptime)"
# The engine: its benchmark writes the shapes first, then times them.
KX_STYLED_MAP_SHAPES="$shapes" "$bench" --benchmark_filter='BM_StyledMap/kind:(0|2|4)/' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true > "$work/ours.txt" 2>/dev/null
ours() { # kind: objects a second, from the benchmark's "items_per_second=91.8k/s"
  awk -v k="kind:$1/" '$1 ~ k && $1 ~ /_median$/ {
    for (i = 1; i <= NF; ++i) if ($i ~ /^items_per_second=/) {
      v = $i; sub(/items_per_second=/, "", v); sub(/\/s$/, "", v)
      m = 1; if (v ~ /k$/) m = 1e3; if (v ~ /M$/) m = 1e6; sub(/[kM]$/, "", v)
      print v * m } }' "$work/ours.txt"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
peer() { # program..., kind
  for _ in 1 2 3 4 5; do "$@" 2; done | median
}
kthousands() { awk '{ printf "%.1f k", $1 / 1000 }'; }
printf "%-44s %12s %12s %14s\n" "objects a second" "engine" "cairo (C)" "cairo (Python)"
for row in "polygons 0 styled polygons (60 % tint, 2 mm hatch, 0.3 mm line)" "solid 2 solid lines (0.5 mm)" \
  "dashed 4 dashed lines on a casing (0.3 mm, 0.9 mm)"; do
  read -r kind arg label <<< "$row"
  c=$(peer "$work/peer" "$shapes" "$kind" | kthousands)
  py=$(peer /usr/bin/python3 "$work/peer.py" "$shapes" "$kind" | kthousands)
  printf "%-44s %12s %12s %14s\n" "$label" "$(ours "$arg" | kthousands)/s" "$c/s" "$py/s"
done
echo "after: $(uptime)"
