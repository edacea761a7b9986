// The smooth curve through a chain's points (Tsinuous).
#include "r_Geom.h"
#include "r_Geom_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace r_Geom_internal;

// ---- Tsinuous ----

Tsinuous::~Tsinuous() = default;

// Builds the cubic pieces that getXY samples. Chain point i goes to a[3i] and the two handles of
// piece i to a[3i + 1] and a[3i + 2], so neighbouring pieces share an end: 4 points need 10
// entries.
void Tsinuous::setXY(const Txyvalues& value) {
    fxy = value;
    const int n = count(fxy);
    // control is rebuilt only for three or more points, so the flag that lets getXY search it by
    // halving is dropped here.
    if (n < 3) controlAscending = false;
    if (n < 2) return;
    a.assign(static_cast<size_t>(3 * n - 2), xyrec{});
    for (int i = 0; i < n; ++i) a[static_cast<size_t>(3 * i)] = fxy[i];
    if (n == 2) {
        // Two points have no corner to round. Handles at the thirds make the cubic run evenly
        // along the line: from x = 0 to 9 they stand at 3 and 6, and t = 0.5 gives 4.5.
        const double dx = fxy[1].x - fxy[0].x, dy = fxy[1].y - fxy[0].y;
        a[1] = {fxy[0].x + dx / 3, fxy[0].y + dy / 3};
        a[2] = {fxy[0].x + 2 * dx / 3, fxy[0].y + 2 * dy / 3};
        total = trig->getdistance(fxy[0].x, fxy[0].y, fxy[1].x, fxy[1].y);
        return;
    }
    isClosed = fxy[0] == fxy[n - 1];
    Tdlist turn(static_cast<size_t>(n), 0);
    for (int i = 1; i <= n - 2; ++i)
        turn[i] = trig->changeOfDirection(fxy[i - 1].x, fxy[i - 1].y, fxy[i].x, fxy[i].y, fxy[i + 1].x,
                                          fxy[i + 1].y);
    if (isClosed) {
        // The last point repeats the first, so the point before this corner is fxy[n - 2], and
        // both ends take the one turn.
        turn[0] = trig->changeOfDirection(fxy[n - 2].x, fxy[n - 2].y, fxy[0].x, fxy[0].y, fxy[1].x, fxy[1].y);
        turn[n - 1] = turn[0];
    } else {
        // An open end has no turn of its own and borrows its neighbour's; at the far end endchange
        // takes precedence unless it is -1.
        turn[0] = turn[1];
        turn[n - 1] = endchange != -1 ? endchange : turn[n - 2];
    }
    total = 0;
    lengths.assign(static_cast<size_t>(n - 1), 0);
    for (int i = 0; i < n - 1; ++i) {
        const xyrec& p = fxy[i];
        const xyrec& q = fxy[i + 1];
        const double arm = 0.35 * trig->getdistance(p.x, p.y, q.x, q.y);
        const double b = trig->arcTan(q.x - p.x, q.y - p.y);
        double s = 0, c = 0;
        trig->sinCos(b - turn[i] / 2, s, c);
        // Bearings run from the y axis, hence sine for x and cosine for y. Each handle is swung by
        // half the corner's turn, which puts the handles on both sides of a corner on one line:
        // for bearings 0 and then pi/2, a turn of pi/2, the outgoing handle points at pi/4 and the
        // incoming one at pi + pi/4.
        a[3 * i + 1] = {p.x + arm * s, p.y + arm * c};
        trig->sinCos(b + pi + turn[i + 1] / 2, s, c);
        a[3 * i + 2] = {q.x + arm * s, q.y + arm * c};
        lengths[i] = getBezierLength(a[3 * i].x, a[3 * i].y, a[3 * i + 1].x, a[3 * i + 1].y, a[3 * i + 2].x,
                                     a[3 * i + 2].y, a[3 * i + 3].x, a[3 * i + 3].y);
        total += lengths[i];
    }
    control.assign(static_cast<size_t>(n), 0);
    double sum = 0;
    for (int i = 0; i < n - 1; ++i) {
        // control[i + 1] is the share of the length used up at point i + 1: lengths 1 and 3 give
        // 0, 0.25 and 1.
        sum += lengths[i];
        // A curve of no length is spread evenly over its points rather than divided by 0.
        control[i + 1] = total > 0 ? sum / total : static_cast<double>(i + 1) / (n - 1);
    }
    // Set outright because rounding in the sum could leave it just off 1.
    control[n - 1] = 1;
    // is_sorted can accept a list holding NaN, as comparisons with NaN are false, while
    // upper_bound needs a real order.
    controlAscending = std::is_sorted(control.begin(), control.end()) &&
                       std::none_of(control.begin(), control.end(), [](double c) { return std::isnan(c); });
}

void Tsinuous::setXYi(const Tpoints& value) {
    Txyvalues xy;
    xy.reserve(value.size());
    for (const TPoint& p : value) xy.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
    setXY(xy);
}

void Tsinuous::GetBezier(double& x, double& y, double control, double x0, double y0, double x1, double y1,
                         double x2, double y2, double x3, double y3) const {
    const double t = control;
    const double cx = 3 * (x1 - x0);
    const double bx = 3 * (x2 - x1) - cx;
    const double ax = x3 - x0 - cx - bx;
    const double cy = 3 * (y1 - y0);
    const double by = 3 * (y2 - y1) - cy;
    const double ay = y3 - y0 - cy - by;
    x = ax * t * t * t + bx * t * t + cx * t + x0;
    y = ay * t * t * t + by * t * t + cy * t + y0;
}

double Tsinuous::getBezierLength(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                                 double y3) const {
    // The sum of 20 chords, which cut across the bends and so come out slightly short on a curved
    // piece.
    double result = 0;
    double px = x0, py = y0;
    for (int k = 1; k <= 20; ++k) {
        double x = 0, y = 0;
        GetBezier(x, y, k / 20.0, x0, y0, x1, y1, x2, y2, x3, y3);
        result += trig->getdistance(px, py, x, y);
        px = x;
        py = y;
    }
    return result;
}

void Tsinuous::getXY(double& x, double& y, double u) {
    // NaN passes both range tests, so it is caught by name and treated as the start.
    if (std::isnan(u) || u < 0) u = 0;
    if (u > 1) u = 1;
    // localU and controlIndex are members that keep the place last sampled, so each call
    // overwrites them.
    localU = u;
    controlIndex = 0;
    const int n = count(fxy);
    if (n == 0) {
        x = 0;
        y = 0;
        return;
    }
    if (u == 1 || n == 1) {
        x = fxy[n - 1].x;
        y = fxy[n - 1].y;
        localU = 0;
        controlIndex = static_cast<int>(control.size()) - 1;
        return;
    }
    if (n == 2) {
        x = fxy[0].x + (fxy[1].x - fxy[0].x) * u;
        y = fxy[0].y + (fxy[1].y - fxy[0].y) * u;
        return;
    }
    // The highest i with control[i] <= u (0 when none), as a search down from the last entry finds
    // it; by halving where setXY left control ascending (a walk down for every point made the
    // sampling of a long curve cost the square of its points).
    int i = static_cast<int>(control.size()) - 1;
    if (controlAscending && static_cast<int>(control.size()) == n)
        i = std::max(
            0, static_cast<int>(std::upper_bound(control.begin(), control.end(), u) - control.begin()) - 1);
    else
        while (i > 0 && control[i] > u) --i;
    // Piece n - 2 is the last with an end point after it. With control 0, 0.25, 1 and u = 0.625, i
    // is 1 and localU is 0.375 / 0.75 = 0.5.
    i = std::min(i, n - 2);
    const double span = control[i + 1] - control[i];
    localU = span > 0 ? (u - control[i]) / span : 0;
    controlIndex = i;
    getXY(x, y, localU, i);
}

void Tsinuous::getXY(double& x, double& y, double localU, int controlIndex) const {
    const size_t i = static_cast<size_t>(3 * controlIndex);
    // A piece reads four entries from 3 * controlIndex on; an index without all four gives the
    // origin.
    if (controlIndex < 0 || i + 3 >= a.size()) {
        x = 0;
        y = 0;
        return;
    }
    GetBezier(x, y, localU, a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, a[i + 2].x, a[i + 2].y, a[i + 3].x,
              a[i + 3].y);
}

double Tsinuous::getDirection(double u) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    // The direction is that of the chord between two samples. getXY clamps u, so at either end the
    // chord reaches to one side only, and localU and controlIndex are left at the second sample.
    getXY(ax, ay, u - 0.005);
    getXY(bx, by, u + 0.005);
    return trig->arcTan(ay - by, bx - ax);
}

void Tsinuous::GetXY(Txyvalues& curve, double maxstep) {
    curve.clear();
    // A step that is not positive, or so small that the points would pass mostStepPoints, gives
    // the ends only: a count that the step sets, not the curve, would bound neither time nor memory.
    double steps = maxstep > 0 ? std::trunc(total / maxstep) : 0;
    if (!(steps >= 0 && steps <= mostStepPoints)) steps = 0;
    // One interval more than fit whole, plus the closing point: total 10 and maxstep 3 give 3
    // steps, 5 points and intervals of 2.5. n is at least 2, so the division by n - 1 below holds.
    const int n = static_cast<int>(steps) + 2;
    curve.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        double x = 0, y = 0;
        getXY(x, y, static_cast<double>(k) / (n - 1));
        curve.push_back({x, y});
    }
}
