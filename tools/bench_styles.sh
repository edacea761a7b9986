#!/usr/bin/env bash
# The styled map beside cairo drawing the same shapes without antialiasing, on real and realistic
# input: styled polygons (a 60 % tint, a 2 mm hatch, a 0.3 mm boundary), solid lines (0.5 mm) and
# dashed lines (0.3 mm) on a 0.9 mm casing, 1920 x 1080 pixels at 4 pixels a millimetre.
#
# Inputs: the countries of the shapefile tests (tools/shapedata.sh, KX_SHAPE_DIR; default
# build/shapedata) at world scale and at the scale of Europe, their rings as polygons as they are
# and as lines; and lines of 8 points whose steps run 5 to 200 pixels in random directions, with
# ragged polygons of 20 points. bench/r_style.cpp writes each input's shapes once; the engine
# (bench/r_style.cpp) and cairo through its C interface then draw them in processes of their own,
# one after the other on this core, five times each: the first pass of a fresh process (in
# milliseconds, of the wall clock and of processor time: on a shared core other processes can take
# more than the pass) apart from the passes after it (objects a second over 2 seconds), medians.
#   tools/bench_styles.sh [BUILD_DIR]   (default build/test, configured with -DKX_BENCH=ON)
# Run it on one core of its own, for example:
#   flock /work/locks/core7.lock taskset -c 7 tools/bench_styles.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
bench="$build/bench/bench_r_style"
cmake --build "$build" --target bench_r_style >/dev/null
[ -x "$bench" ] || { echo "bench: no program $bench (configure with -DKX_BENCH=ON)" >&2; exit 1; }
export KX_SHAPE_DIR="${KX_SHAPE_DIR:-$root/build/shapedata}"
[ -f "$KX_SHAPE_DIR/files/countries.shp" ] || { echo "bench: no $KX_SHAPE_DIR/files/countries.shp (tools/shapedata.sh)" >&2; exit 1; }
work="$(mktemp -d /tmp/kxbench-styles-XXXXXX)"
trap 'rm -rf "$work"' EXIT
runs=5
seconds=2

# The peer through cairo's C interface: the shapes' file, the kind, the least seconds of the passes
# after the first. Prints what the engine's timing prints.
cat > "$work/peer.c" <<'EOF'
#include <cairo.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct { int rings, *counts, n, *xy; } shape;
static shape *polys, *lines;
static int npolys, nlines, cap = 1 << 20;

static void readShapes(const char *file) {
    FILE *f = fopen(file, "r");
    if (!f) { perror(file); exit(1); }
    polys = calloc(cap, sizeof(shape));
    lines = calloc(cap, sizeof(shape));
    char kind;
    int n, box[4];
    while (fscanf(f, " %c %d", &kind, &n) == 2) {
        shape s = {1, NULL, 0, NULL};
        if (kind == 'P') {
            s.rings = n;
            s.counts = malloc(sizeof(int) * n);
            for (int i = 0; i < n; ++i) {
                if (fscanf(f, "%d", &s.counts[i]) != 1) exit(2);
                s.n += s.counts[i];
            }
        } else {
            s.counts = malloc(sizeof(int));
            s.counts[0] = s.n = n;
        }
        s.xy = malloc(sizeof(int) * 2 * (s.n + 1));
        for (int i = 0; i < 2 * s.n; ++i)
            if (fscanf(f, "%d", &s.xy[i]) != 1) exit(2);
        if (fscanf(f, "%d %d %d %d", &box[0], &box[1], &box[2], &box[3]) != 4) exit(2);
        if (kind == 'P') polys[npolys++] = s; else lines[nlines++] = s;
        if (npolys == cap || nlines == cap) exit(3);
    }
    fclose(f);
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static double cpu(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

/* Pixel centres are at half-integers: odd-width strokes are drawn through them. */
static void path(cairo_t *cr, const int *xy, int n, double off, int close) {
    cairo_move_to(cr, xy[0] + off, xy[1] + off);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, xy[2 * i] + off, xy[2 * i + 1] + off);
    if (close) cairo_close_path(cr);
}

static void drawPolygons(cairo_t *cr) {
    const double across = 8 * sqrt(2.0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (int k = 0; k < npolys; ++k) {
        const shape *s = &polys[k];
        if (s->n < 4) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_rectangle(cr, s->xy[0], s->xy[1], 1, 1);
            cairo_fill(cr);
            continue;
        }
        int l = s->xy[0], r = l, t = s->xy[1], b = t;
        for (int i = 1; i < s->n; ++i) {
            if (s->xy[2 * i] < l) l = s->xy[2 * i];
            if (s->xy[2 * i] > r) r = s->xy[2 * i];
            if (s->xy[2 * i + 1] < t) t = s->xy[2 * i + 1];
            if (s->xy[2 * i + 1] > b) b = s->xy[2 * i + 1];
        }
        cairo_save(cr);
        for (int i = 0, at = 0; i < s->rings; at += s->counts[i++])
            if (s->counts[i] > 1) path(cr, s->xy + 2 * at, s->counts[i], 0, 1);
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
        cairo_set_source_rgb(cr, 0, 0, 0x80 / 255.0);
        cairo_set_line_width(cr, 1);
        for (int i = 0, at = 0; i < s->rings; at += s->counts[i++])
            if (s->counts[i] > 1) {
                path(cr, s->xy + 2 * at, s->counts[i], 0.5, 0);
                cairo_stroke(cr);
            }
    }
}

static void drawSolid(cairo_t *cr) {
    cairo_set_source_rgb(cr, 0, 0, 0x80 / 255.0);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int k = 0; k < nlines; ++k) {
        path(cr, lines[k].xy, lines[k].n, 0, 0);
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
        path(cr, lines[k].xy, lines[k].n, 0, 0);
        cairo_stroke(cr);
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_set_line_width(cr, 1);
        path(cr, lines[k].xy, lines[k].n, 0.5, 0);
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
    const double c0 = cpu();
    const double t0 = now();
    draw(cr);
    cairo_surface_flush(sf);
    const double t1 = now();
    const double c1 = cpu();
    int passes = 0;
    double t;
    do {
        draw(cr);
        cairo_surface_flush(sf);
        ++passes;
        t = now() - t1;
    } while (t < atof(argv[3]));
    printf("first=%.3f cpufirst=%.3f later=%.0f passes=%d objects=%d\n", (t1 - t0) * 1000, (c1 - c0) * 1000,
           passes * (double)count / t, passes, count);
    cairo_destroy(cr);
    cairo_surface_destroy(sf);
    return 0;
}
EOF
cc -O2 -o "$work/peer" "$work/peer.c" $(pkg-config --cflags --libs cairo) -lm

field() { sed -n "s/^\(.* \)\{0,1\}$1=\([0-9.]*\).*/\2/p"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "machine: $(nproc --all) cores, $(nproc) for this run; $(uptime)"
printf "%-8s %-9s %8s | %12s %12s | %12s %12s | %12s %12s | %7s %7s %7s\n" input kind objects "engine 1st" \
  "cairo 1st" "engine 1st" "cairo 1st" "engine/s" "cairo/s" "1st" "1st" "later"
printf "%-8s %-9s %8s | %12s %12s | %12s %12s | %12s %12s | %7s %7s %7s\n" "" "" "" "ms" "ms" "cpu ms" "cpu ms" \
  "objects" "objects" "ratio" "cpu" "ratio"
for input in world europe varied; do
  shapes="$work/$input.txt"
  KX_STYLED_MAP_WRITE="$input:$shapes" "$bench" >/dev/null
  for kind in polygons solid dashed; do
    : > "$work/ours" && : > "$work/peer.out"
    for _ in $(seq $runs); do
      KX_STYLED_MAP_TIME="$shapes:$kind:$seconds" "$bench" 2>/dev/null >> "$work/ours"
      "$work/peer" "$shapes" "$kind" "$seconds" >> "$work/peer.out"
    done
    of1=$(field first < "$work/ours" | median); ol=$(field later < "$work/ours" | median)
    pf1=$(field first < "$work/peer.out" | median); pl=$(field later < "$work/peer.out" | median)
    oc1=$(field cpufirst < "$work/ours" | median); pc1=$(field cpufirst < "$work/peer.out" | median)
    n=$(field objects < "$work/ours" | head -1)
    printf "%-8s %-9s %8s | %12.1f %12.1f | %12.1f %12.1f | %12.0f %12.0f | %7.2f %7.2f %7.2f\n" "$input" "$kind" \
      "$n" "$of1" "$pf1" "$oc1" "$pc1" "$ol" "$pl" "$(awk -v a="$pf1" -v b="$of1" 'BEGIN { print a / b }')" \
      "$(awk -v a="$pc1" -v b="$oc1" 'BEGIN { print a / b }')" "$(awk -v a="$ol" -v b="$pl" 'BEGIN { print a / b }')"
  done
done
echo "ratios: cairo's time over the engine's (first pass: wall clock, then processor time), the engine's pace over cairo's (later passes); 1 or more is at or ahead of cairo"
echo "after: $(uptime)"
