// Map views (Tview) and the canvas transform stack (Ttrans).
#include "r_base.h"
#include "r_date.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Pixels per millimetre of the screen: the environment object's, else the layer's 96 dots an inch.
double screenPpmm() {
    return os && os->fppmm > 0 ? os->fppmm : ScreenPixelsPerInch / 25.4;
}

// Pixel positions from reals stay inside the drawing layer's coordinate range; not a number is 0.
constexpr double pixelLimit = 1073741823.0;
int toPixel(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -pixelLimit, pixelLimit)));
}

// The bearing of (dx, dy) from the +y axis toward +x, and the point at a bearing and distance.
void turnAbout(double cx, double cy, double& x, double& y, double byRadians) {
    const long double dx = x - cx, dy = y - cy;
    const double d = static_cast<double>(std::sqrt(dx * dx + dy * dy));
    const double b = std::atan2(static_cast<double>(dx), static_cast<double>(dy)) + byRadians;
    x = cx + d * std::sin(b);
    y = cy + d * std::cos(b);
}

} // namespace

// ---- Tview ----

Tview::Tview() {
    fppmm = screenPpmm();
    fIsScreen = true;
    snapPixels = 3;
    magnify = 1.0;
    units = ::units;
    setscale(10000);
}

Tview::~Tview() {
    clear();
}

void Tview::clear() {
    views.clear();
    xyValues.clear();
    extent = boxrec{};
    magnify = 1.0;
    fLongTime.reset();
}

TlongTime* Tview::getLongTime() {
    if (!fLongTime) fLongTime = std::make_unique<TlongTime>();
    return fLongTime.get();
}

void Tview::setscale(double x) {
    fscale = x;
    if (!(fscale >= 0.001) || !std::isfinite(fscale)) fscale = 0.001;
    if (neatScale && units) fscale = units->NeatScale(fscale);
    fmp = fscale / (fppmm * 1000);
    mpy = 0;
    fsnap = snapPixels * fmp;
    if (onScale) {
        recordView();
        onScale(this);
    }
}

void Tview::setmp(double x) {
    fmp = x;
    setscale(x * 1000 * fppmm);
}

void Tview::setppmm(double value) {
    fppmm = value;
    fIsScreen = value == screenPpmm();
    setscale(fscale);
}

double Tview::leftx() const {
    return centrex - width() / 2.0 * fmp;
}

double Tview::rightx() const {
    return centrex + width() / 2.0 * fmp;
}

double Tview::topy() const {
    return centrey + height() / 2.0 * my();
}

double Tview::bottomy() const {
    return centrey - height() / 2.0 * my();
}

void Tview::worldXY(double& x, double& y, double xi, double yi) const {
    x = leftx() + (xi - box.Left) * fmp;
    y = topy() - (yi - box.Top) * my();
    rotateXY(x, y);
}

void Tview::screenXYd(double x, double y, double& xd, double& yd) const {
    if (rotation != 0) turnAbout(centrex, centrey, x, y, rotation * M_PI / 180);
    xd = (x - leftx()) / fmp + box.Left;
    yd = (topy() - y) / my() + box.Top;
}

void Tview::screenXY(double x, double y, int& xi, int& yi) const {
    double xd = 0, yd = 0;
    screenXYd(x, y, xd, yd);
    xi = toPixel(xd);
    yi = toPixel(yd);
}

void Tview::screenXYd(const Txyvalues& world, Txyvalues& screen) const {
    screen.resize(world.size());
    for (size_t i = 0; i < world.size(); ++i) screenXYd(world[i].x, world[i].y, screen[i].x, screen[i].y);
}

bool Tview::screenXY(const TpolyXyValues& xy, int& xi, int& yi) const {
    if (xy.empty() || xy[0].empty()) return false;
    screenXY(xy[0][0].x, xy[0][0].y, xi, yi);
    return true;
}

bool Tview::screenXY(const Txyvalues& xy, Tpoints& a) {
    a.resize(xy.size());
    int cnt = 0;
    for (const xyrec& p : xy) {
        TPoint pt;
        screenXY(p.x, p.y, pt.X, pt.Y);
        if (cnt > 0 && a[cnt - 1] == pt) continue;
        if (cnt == 0)
            xyBox = TRect{pt.X, pt.Y, pt.X, pt.Y};
        else {
            xyBox.Left = std::min(xyBox.Left, pt.X);
            xyBox.Top = std::min(xyBox.Top, pt.Y);
            xyBox.Right = std::max(xyBox.Right, pt.X);
            xyBox.Bottom = std::max(xyBox.Bottom, pt.Y);
        }
        a[cnt++] = pt;
    }
    rawXYbox = xyBox;
    xyBox.Left = std::max(xyBox.Left, box.Left);
    xyBox.Top = std::max(xyBox.Top, box.Top);
    xyBox.Right = std::min(xyBox.Right, box.Right);
    xyBox.Bottom = std::min(xyBox.Bottom, box.Bottom);
    a.resize(cnt);
    return cnt > 1;
}

namespace {

const Txyvalues& ringOf(const Txyvalues& r) {
    return r;
}
const Txyvalues& ringOf(const PxyValues& r) {
    static const Txyvalues none;
    return r ? *r : none;
}

} // namespace

// Rings after the first with 3 points or fewer are skipped; one that lost points on the way and
// kept 3 or fewer is taken back. A pixel equal to the last one kept is dropped, across rings too.
template <class Rings>
bool Tview::ringsToPixels(const Rings& xy, Tpoints& a, TiList& polys, int& aCnt, int& pCnt, bool growOnly) {
    size_t total = 0;
    for (const auto& r : xy) total += ringOf(r).size();
    if (!growOnly || a.size() < total) a.resize(total);
    if (!growOnly || polys.size() < xy.size()) polys.resize(xy.size());
    int cnt = 0, pc = 0;
    bool boxStarted = false;
    for (size_t r = 0; r < xy.size(); ++r) {
        const Txyvalues& ring = ringOf(xy[r]);
        if (r > 0 && ring.size() <= 3) continue;
        const int start = cnt;
        for (const xyrec& p : ring) {
            TPoint pt;
            screenXY(p.x, p.y, pt.X, pt.Y);
            if (cnt > 0 && a[cnt - 1] == pt) continue;
            if (!boxStarted) {
                xyBox = TRect{pt.X, pt.Y, pt.X, pt.Y};
                boxStarted = true;
            } else {
                xyBox.Left = std::min(xyBox.Left, pt.X);
                xyBox.Top = std::min(xyBox.Top, pt.Y);
                xyBox.Right = std::max(xyBox.Right, pt.X);
                xyBox.Bottom = std::max(xyBox.Bottom, pt.Y);
            }
            a[cnt++] = pt;
        }
        const int kept = cnt - start;
        if (r > 0 && kept < static_cast<int>(ring.size()) && kept <= 3) {
            cnt = start;
            continue;
        }
        polys[pc++] = kept;
    }
    rawXYbox = xyBox;
    xyBox.Left = std::max(xyBox.Left, box.Left);
    xyBox.Top = std::max(xyBox.Top, box.Top);
    xyBox.Right = std::min(xyBox.Right, box.Right);
    xyBox.Bottom = std::min(xyBox.Bottom, box.Bottom);
    if (!growOnly) {
        a.resize(cnt);
        polys.resize(pc);
    }
    aCnt = cnt;
    pCnt = pc;
    return pc > 0;
}

bool Tview::screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys) {
    int aCnt = 0, pCnt = 0;
    return ringsToPixels(xy, a, polys, aCnt, pCnt, false);
}

bool Tview::screenXY(const TPpolyXYvalues& xy, Tpoints& a, TiList& polys) {
    int aCnt = 0, pCnt = 0;
    return ringsToPixels(xy, a, polys, aCnt, pCnt, false);
}

bool Tview::screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys, int& aCnt, int& pCnt) {
    return ringsToPixels(xy, a, polys, aCnt, pCnt, true);
}

void Tview::rotateXY(double& x, double& y) const {
    if (rotation != 0) turnAbout(centrex, centrey, x, y, -rotation * M_PI / 180);
}

void Tview::RotatedExtent(double& x1, double& y1, double& x2, double& y2) const {
    if (rotation == 0) {
        x1 = leftx();
        y1 = bottomy();
        x2 = rightx();
        y2 = topy();
        return;
    }
    x1 = x2 = centrex;
    y1 = y2 = centrey;
    const double cx[] = {leftx(), rightx(), rightx(), leftx()};
    const double cy[] = {topy(), topy(), bottomy(), bottomy()};
    for (int i = 0; i < 4; ++i) {
        double x = cx[i], y = cy[i];
        rotateXY(x, y);
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
    }
}

void Tview::bounds(double& x1, double& y1, double& x2, double& y2) const {
    if (rotation == 0) {
        x1 = leftx();
        y1 = bottomy();
        x2 = rightx();
        y2 = topy();
        return;
    }
    worldXY(x1, y1, box.Left, box.Top);
    x2 = x1;
    y2 = y1;
    const int px[] = {box.Right, box.Left, box.Right};
    const int py[] = {box.Top, box.Bottom, box.Bottom};
    for (int i = 0; i < 3; ++i) {
        double x = 0, y = 0;
        worldXY(x, y, px[i], py[i]);
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
    }
}

bool Tview::InView(double x, double y, int marginPx) const {
    int xi = 0, yi = 0;
    screenXY(x, y, xi, yi);
    const TRect r{box.Left - marginPx, box.Top - marginPx, box.Right + marginPx, box.Bottom + marginPx};
    return xi >= r.Left && xi < r.Right && yi >= r.Top && yi < r.Bottom;
}

bool Tview::needsClip(double x1, double y1, double x2, double y2, int marginPx) const {
    if (rotation == 0) {
        const double c = marginPx * fmp;
        return !(x1 >= leftx() - c && y1 >= bottomy() - c && x2 <= rightx() + c && y2 <= topy() + c);
    }
    return !(InView(x1, y1, marginPx) && InView(x1, y2, marginPx) && InView(x2, y2, marginPx) &&
             InView(x2, y1, marginPx));
}

bool Tview::reallyMoved() const {
    return std::abs(cursorx - downx) > 3 || std::abs(cursory - downy) > 3;
}

void Tview::saveView(ViewRec& v) const {
    v.centrex = centrex;
    v.centrey = centrey;
    v.rotation = rotation;
    v.ppmm = fppmm;
    v.box = box;
    v.scale = fscale;
    v.canvas = canvas;
}

void Tview::restoreView(const ViewRec& v) {
    box = v.box;
    setppmm(v.ppmm);
    rotation = v.rotation;
    centrex = v.centrex;
    centrey = v.centrey;
    setscale(v.scale);
    canvas = v.canvas;
}

bool Tview::equalView(const ViewRec& v) const {
    return centrex == v.centrex && centrey == v.centrey && rotation == v.rotation && fscale == v.scale &&
           box == v.box;
}

void Tview::recordView() {
    if (!recordViews) return;
    if (views.empty() || views.back().x != centrex || views.back().y != centrey || views.back().z != fmp)
        views.push_back(xyzrec{centrex, centrey, fmp});
}

void Tview::GoToPriorView() {
    if (!recordViews) return;
    const size_t n = views.size();
    if (n < 2) return;
    const xyzrec prior = views[n - 2];
    centrex = prior.x;
    centrey = prior.y;
    views.resize(n - 2);
    setmp(prior.z);
}

void Tview::ZoomToExtent() {
    if (!(extent.left < extent.right && extent.bottom < extent.top) || width() <= 0 || height() <= 0) return;
    centrex = (extent.left + extent.right) / 2;
    centrey = (extent.top + extent.bottom) / 2;
    rotation = 0;
    setmp(std::max((extent.top - extent.bottom) / height(), (extent.right - extent.left) / width()));
}

void Tview::ZoomToExtentPlus() {
    if (!(extent.left < extent.right && extent.bottom < extent.top) || width() <= 0 || height() <= 0) return;
    centrex = (extent.left + extent.right) / 2;
    centrey = (extent.top + extent.bottom) / 2;
    double w = extent.right - extent.left, h = extent.top - extent.bottom;
    if (rotation != 0) {
        const double r = std::hypot(extent.right - extent.left, extent.top - extent.bottom) / 2;
        const double t = std::atan2(extent.right - extent.left, extent.top - extent.bottom);
        const double R = rotation * M_PI / 180;
        const double b[] = {t + R, M_PI - t + R, t + M_PI + R, R - t};
        double minx = 0, maxx = 0, miny = 0, maxy = 0;
        for (int i = 0; i < 4; ++i) {
            const double x = centrex + r * std::sin(b[i]), y = centrey + r * std::cos(b[i]);
            minx = i == 0 ? x : std::min(minx, x);
            maxx = i == 0 ? x : std::max(maxx, x);
            miny = i == 0 ? y : std::min(miny, y);
            maxy = i == 0 ? y : std::max(maxy, y);
        }
        w = maxx - minx;
        h = maxy - miny;
    }
    const double m = std::max(w / width(), h / height());
    const double s = m * fppmm * 1000;
    setscale(units ? units->NeatScale(s) : s);
}

void Tview::assign(Tview* source) {
    if (!source || source == this) return;
    canvas = source->canvas;
    fppmm = source->fppmm != 0 ? source->fppmm : screenPpmm();
    fmp = source->fmp != 0 ? source->fmp : source->fscale / (fppmm * 1000);
    fscale = source->fscale != 0 ? source->fscale : fmp * 1000 * fppmm;
    centrex = source->centrex;
    centrey = source->centrey;
    worldx = source->worldx;
    worldy = source->worldy;
    cursorx = source->cursorx;
    cursory = source->cursory;
    box = source->box;
    rotation = source->rotation;
    crop = source->crop;
    tag = source->tag;
    mpy = source->mpy;
    extent = source->extent;
    xyValues = source->xyValues;
    if (source->fLongTime)
        getLongTime()->assign(source->fLongTime.get());
    else
        fLongTime.reset();
}

// ---- Ttrans ----

void Ttrans::move(TCanvas* canvas, double dx, double dy, double sing, double cosg, double multiplyX,
                  double multiplyY) {
    if (!canvas) return;
    fcanvas = canvas;
    const HDC dc = canvas->Handle();
    XformRec entry;
    entry.mode = SetGraphicsMode(dc, GM_ADVANCED);
    GetWorldTransform(dc, &entry.form);
    a.push_back(entry);
    space.eM11 = static_cast<float>(cosg * multiplyX);
    space.eM12 = static_cast<float>(sing * multiplyX);
    space.eM21 = static_cast<float>(-sing * multiplyY);
    space.eM22 = static_cast<float>(cosg * multiplyY);
    space.eDx = static_cast<float>(dx);
    space.eDy = static_cast<float>(dy);
    ModifyWorldTransform(dc, &space, MWT_LEFTMULTIPLY);
    SetStretchBltMode(dc, HALFTONE);
}

void Ttrans::move(TCanvas* canvas, double dx, double dy, double sing, double cosg, double multiply) {
    move(canvas, dx, dy, sing, cosg, multiply, multiply);
}

void Ttrans::move(TCanvas* canvas, double dx, double dy, double sing, double cosg) {
    move(canvas, dx, dy, sing, cosg, 1, 1);
}

void Ttrans::move(TCanvas* canvas, double dx, double dy, double rotation) {
    if (!trig) trig = new Ttrig();
    double s = 0, c = 1;
    trig->sinCos(rotation, s, c);
    move(canvas, dx, dy, s, c, 1, 1);
}

bool Ttrans::clear() {
    if (a.empty()) return false;
    if (fcanvas) {
        const HDC dc = fcanvas->Handle();
        // The transform goes back while the advanced mode is still on.
        SetWorldTransform(dc, &a.back().form);
        SetGraphicsMode(dc, a.back().mode);
    }
    a.pop_back();
    return true;
}

void Ttrans::clearAll() {
    while (clear()) {
    }
}

HDC Ttrans::pushClip(TCanvas* canvas) {
    canvas->Refresh();
    const HDC dc = canvas->Handle();
    dcr.push_back(dcRec{canvas, SaveDC(dc)});
    return dc;
}

void Ttrans::clip(TCanvas* canvas, int x1, int y1, int x2, int y2) {
    if (!canvas) return;
    IntersectClipRect(pushClip(canvas), x1, y1, x2, y2);
}

bool Ttrans::clipToPath(TCanvas* canvas, bool outside) {
    if (!canvas) return false;
    const HDC dc = pushClip(canvas);
    if (outside) return true;
    if (!SelectClipPath(dc, RGN_AND)) {
        unclip();
        return false;
    }
    return true;
}

void Ttrans::saveclip(TCanvas* canvas) {
    if (canvas) pushClip(canvas);
}

void Ttrans::unclip() {
    if (dcr.empty()) return;
    const dcRec e = dcr.back();
    RestoreDC(e.canvas->Handle(), e.saved);
    e.canvas->Refresh();
    dcr.pop_back();
}

// ==== end of map view and canvas transform stack ====
