// The paths of caption pointers: from a caption's anchor to the spot it points at.
#include "r_style.h"

#include "r_Geom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Works out the points of a caption's pointer and the angle of its arrowhead, without drawing
// anything. ArrowPath first settles the automatic path type, then builds a straight line, an
// elbow, a curve or a path fitted to the caption's extent. Distances are taken in doubles through
// diff, and results return to pixels through roundi and shifted, which hold them within what an
// int can carry. Angles run clockwise from 0 for up: pi / 2 is right and pi is down.
int roundi(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -1e9, 1e9)));
}

// Differences and moved anchors are worked in doubles: pixel coordinates far off the canvas must not
// wrap round (a wrapped difference picks the wrong path type or moves the anchor the wrong way).
double diff(int a, int b) {
    return static_cast<double>(a) - b;
}

int shifted(int v, int by) {
    return static_cast<int>(std::clamp(static_cast<double>(v) + by, -2147483648.0, 2147483647.0));
}

} // namespace

// Replaces whatever a held. An unknown path type leaves it empty and arrowangle unchanged.
void TstyleMan::ArrowPath(TCanvas* /*canvas*/, int tipsize, int x, int y, int tipx, int tipy, int pathType,
                          double labelRotation, const TRect& extent, Tpoints& a, double& arrowangle) const {
    constexpr double pi = std::numbers::pi;
    a.clear();
    // The longer direction decides: 100 across and 20 down gives type 4, which reaches the tip
    // vertically. A tie gives 3.
    if (pathType == 5) pathType = std::abs(diff(x, tipx)) > std::abs(diff(y, tipy)) ? 4 : 3;
    const int keep = roundi(1.5 * tipsize);
    switch (pathType) {
    case 0:
        a = {{x, y}, {tipx, tipy}};
        arrowangle = std::atan2(static_cast<double>(tipx) - x, static_cast<double>(y) - tipy);
        break;
    case 1:
        // Keeps the last leg long enough for the arrowhead: with tip size 10, tipx 100 and x 105,
        // x moves to 115.
        if (x > tipx && diff(x, tipx) < 1.5 * tipsize) x = shifted(tipx, keep);
        if (x < tipx && diff(tipx, x) < 1.5 * tipsize) x = shifted(tipx, -keep);
        a = {{x, y}, {x, tipy}, {tipx, tipy}};
        arrowangle = tipx >= x ? pi / 2 : -pi / 2;
        break;
    case 2:
        if (y > tipy && diff(y, tipy) < 1.5 * tipsize) y = shifted(tipy, keep);
        if (y < tipy && diff(tipy, y) < 1.5 * tipsize) y = shifted(tipy, -keep);
        a = {{x, y}, {tipx, y}, {tipx, tipy}};
        arrowangle = y < tipy ? pi : 0;
        break;
    case 3:
    case 4: {
        // The curve ends a tip's size short of the tip, then runs straight to it.
        const bool across = pathType == 3;
        double px = tipx, py = tipy;
        if (across)
            px = x <= tipx ? tipx - static_cast<double>(tipsize) : tipx + static_cast<double>(tipsize);
        else
            py = y <= tipy ? tipy - static_cast<double>(tipsize) : tipy + static_cast<double>(tipsize);
        // A quarter of the distance, so the control points sit half of it from the label and a
        // quarter from the curve's end.
        const double s = std::hypot(px - x, py - y) / 4;
        const double sr = std::sin(labelRotation), cr = std::cos(labelRotation);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (across) {
            // The curve leaves along the label's own vertical: at rotation 0, x1 equals x.
            x1 = y < tipy ? x - 2 * s * sr : x + 2 * s * sr;
            y1 = y < tipy ? y + 2 * s * cr : y - 2 * s * cr;
            x2 = x <= tipx ? px - s : px + s;
            y2 = tipy;
            arrowangle = tipx < x ? -pi / 2 : pi / 2;
        } else {
            x1 = x < tipx ? x + 2 * s * cr : x - 2 * s * cr;
            y1 = x < tipx ? y + 2 * s * sr : y - 2 * s * sr;
            x2 = tipx;
            y2 = tipy < y ? py + s : py - s;
            arrowangle = tipy < y ? 0 : pi;
        }
        Tsinuous curve;
        for (int i = 0; i <= 20; ++i) {
            double cx = 0, cy = 0;
            curve.GetBezier(cx, cy, i / 20.0, x, y, x1, y1, x2, y2, px, py);
            a.push_back(TPoint{roundi(cx), roundi(cy)});
        }
        // With no tip size the curve already ends on the tip, and this point would repeat it.
        if (tipsize > 0) a.push_back(TPoint{tipx, tipy});
        break;
    }
    case 6:
        if (tipy < extent.Top || tipy > extent.Bottom) {
            // For an extent from 0 to 100, tips from 25 to 75 get a straight vertical line. Beyond
            // the extent the path goes sideways first, and in the outer quarters vertically first.
            const double g = std::trunc(diff(extent.Right, extent.Left) / 4);
            if (tipx >= extent.Left + g && tipx <= extent.Right - g) {
                a = {{tipx, y}, {tipx, tipy}};
                arrowangle = tipy >= y ? pi : 0;
            } else if (tipx < extent.Left || tipx > extent.Right) {
                a = {{x, y}, {tipx, y}, {tipx, tipy}};
                arrowangle = tipy >= y ? pi : 0;
            } else {
                a = {{x, y}, {x, tipy}, {tipx, tipy}};
                arrowangle = tipx >= x ? pi / 2 : -pi / 2;
            }
        } else {
            // A tip level with the extent gets a horizontal line at its own height, so y is not
            // used.
            a = {{x, tipy}, {tipx, tipy}};
            arrowangle = tipx >= x ? pi / 2 : -pi / 2;
        }
        break;
    default:
        break;
    }
}
