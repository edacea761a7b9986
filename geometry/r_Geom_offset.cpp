// Simple offsets and symbol lines.
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace r_Geom_internal;

// ---- simple offsets and symbol lines ----

namespace {

// The join step of the simple offsets: each segment offset by w to its left (y upwards), an
// inner corner trimmed at the crossing with the previous offset segment, an outer one bevelled.
class TsimpleWalk {
  public:
    TsimpleWalk(Txyvalues& out, bool whole) : out(out), whole(whole) {}

    void join(double x1, double y1, double x2, double y2, double w) {
        const double dx = x2 - x1, dy = y2 - y1;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len == 0) return;
        double a = trig->arcTan(dx, dy);
        const double ox = -dy * w / len, oy = dx * w / len;
        const double sx = x1 + ox, sy = y1 + oy, ex = x2 + ox, ey = y2 + oy;
        bool trimmed = false;
        if (!first) {
            while (a <= prev - 1.001 * pi) a += 2 * pi;
            while (a > prev + 0.999 * pi) a -= 2 * pi;
            const int n = count(out);
            if (a - prev <= 0 && n >= 2 &&
                sharedLineman().linesCross(out[n - 2].x, out[n - 2].y, out[n - 1].x, out[n - 1].y, sx, sy, ex, ey)) {
                out.pop_back();
                put(sharedLineman().fxc, sharedLineman().fyc);
                trimmed = true;
            }
        }
        if (!trimmed) put(sx, sy);
        put(ex, ey);
        prev = a;
        first = false;
    }

    void restart() { first = true; }

    void put(double x, double y) {
        if (whole) {
            x = std::nearbyint(x);
            y = std::nearbyint(y);
        }
        util->add(out, x, y);
    }

  private:
    Txyvalues& out;
    bool whole;
    bool first = true;
    double prev = 0;
};

} // namespace

void TbufferLite::executeSimpleLine(const Tpoints& xy, double v) {
    resultsi.clear();
    resultsi.emplace_back();
    util->allowduplicates = false;
    Txyvalues out;
    TsimpleWalk walk(out, true);
    const int n = count(xy);
    for (int i = 0; i + 1 < n; ++i) walk.join(xy[i].X, xy[i].Y, xy[i + 1].X, xy[i + 1].Y, v);
    walk.restart();
    for (int i = n - 1; i > 0; --i) walk.join(xy[i].X, xy[i].Y, xy[i - 1].X, xy[i - 1].Y, v);
    if (!out.empty()) out.push_back(out.front());
    for (const xyrec& p : out) resultsi.back().push_back({roundToInt(p.x), roundToInt(p.y)});
}

void TbufferLite::executeSimpleRightLine(const Txyvalues& xy, double v) {
    results.clear();
    results.emplace_back();
    util->allowduplicates = false;
    TsimpleWalk walk(results.back(), false);
    const int n = count(xy);
    if (v >= 0) {
        for (int i = n - 1; i > 0; --i) walk.join(xy[i].x, xy[i].y, xy[i - 1].x, xy[i - 1].y, v);
        std::reverse(results.back().begin(), results.back().end());
    } else {
        for (int i = 0; i + 1 < n; ++i) walk.join(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, -v);
    }
}

void TbufferLite::executeSimpleRightArea(const Txyvalues& xy, double v) {
    results.clear();
    results.emplace_back();
    util->allowduplicates = false;
    Txyvalues& out = results.back();
    TsimpleWalk walk(out, false);
    const int n = count(xy);
    if (v >= 0) {
        for (int i = n - 1; i > 0; --i) walk.join(xy[i].x, xy[i].y, xy[i - 1].x, xy[i - 1].y, v);
        for (int i = 0; i < n; ++i) util->add(out, xy[i].x, xy[i].y);
    } else {
        for (int i = 0; i + 1 < n; ++i) walk.join(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, -v);
        for (int i = n - 1; i >= 0; --i) util->add(out, xy[i].x, xy[i].y);
    }
    if (!out.empty()) out.push_back(out.front());
}

void TbufferLite::symbolLine(const Txyvalues& xy, double step) {
    pendingcnt = 0;
    // A step that does not advance would place symbols without end.
    if (!(step > 0)) return;
    // Nor may a step so small against the chain that the symbols would pass mostStepPoints (a step
    // below the spacing of doubles at the carried distance would not advance at all): none are
    // placed. A segment of no finite length carries none.
    double length = 0;
    for (int i = 0; i + 1 < count(xy); ++i) {
        const double d = trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
        if (std::isfinite(d)) length += d;
    }
    if (!(length / step <= mostStepPoints)) return;
    double c = 0;
    for (int i = 0; i + 1 < count(xy); ++i) {
        const double x1 = xy[i].x, y1 = xy[i].y, x2 = xy[i + 1].x, y2 = xy[i + 1].y;
        const double d = trig->getdistance(x1, y1, x2, y2);
        if (!std::isfinite(d)) continue;
        pendingRot = trig->arcTan(y2 - y1, x2 - x1);
        while (c < d) {
            pendingx = x1 + c / d * (x2 - x1);
            pendingy = y1 + c / d * (y2 - y1);
            if (onSymbol) onSymbol(this);
            ++pendingcnt;
            c += step;
        }
        c -= d;
    }
}

void TbufferLite::symbolLine(const Tpoints& xy, double step) {
    Txyvalues d;
    d.reserve(xy.size());
    for (const TPoint& p : xy) d.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
    symbolLine(d, step);
}
