#include "tn_sun.h"

#include "r_bitmapRaw.h"
#include "r_date.h"
#include "r_fileBase.h"
#include "r_geomBase.h"
#include "tn_rowBands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

double clampUnit(double v) {
    if (v > 1) return 1;
    if (v < -1) return -1;
    return v;
}

// Kepler's equation converges in a handful of Newton steps for any eccentricity below 1; the cap
// only guards elements pushed out of range by an instant millennia away.
constexpr int keplerMaxSteps = 100;

} // namespace

// ---- TsunBase2 ----

TsunBase2::TsunBase2() {
    getDateman();
}

void TsunBase2::setDate(TDateTime value) {
    fgmt = value;
    // The time of day is the fraction's magnitude, also for instants before 1899-12-30.
    fGmtHours = std::fabs(value - std::trunc(value)) * 24;
    TdateMan* dm = getDateman();
    julianDate = dm->DateTimeToJulian(value);
    dm->DecodeDateTime(value, year, month, day, hour, minute, second);
    dayofyear = julianDate - dm->EncodeJulian(year, 1, 1, 0.0);
    getParam();
    const double lambda = GetGamma();
    getObl();
    getRaDec(fra, fdec, lambda, 0);
}

void TsunBase2::getParam() {
    const double t = (julianDate - 2415020) / 36525;
    eg = in2pi((279.6966778 + 36000.76892 * t + 0.0003025 * t * t) * pi / 180);
    wg = in2pi((281.2208444 + 1.719175 * t + 0.000452778 * t * t) * pi / 180);
    ecc = 0.01675104 - 0.0000418 * t - 0.000000126 * t * t;
}

double TsunBase2::getR2(double m) const {
    double e = m;
    for (int step = 0; step < keplerMaxSteps; ++step) {
        const double d = e - ecc * std::sin(e) - m;
        if (!(std::fabs(d) > 0.0000001)) break;
        e -= d / (1 - ecc * std::cos(e));
    }
    return e;
}

double TsunBase2::GetGamma() const {
    const double m = in2pi(eg - wg);
    const double e = getR2(m);
    const double nu = 2 * std::atan(std::sqrt((1 + ecc) / (1 - ecc)) * std::tan(e / 2));
    return in2pi(nu + wg);
}

void TsunBase2::getObl() {
    const double t2 = (julianDate - 2451545) / 36525;
    obl = (23.439292 - (46.815 * t2 + 0.0006 * t2 * t2 - 0.00181 * t2 * t2 * t2) / 3600) * pi / 180;
}

void TsunBase2::getRaDec(double& ra, double& dec, double lambda, double beta) {
    const double sinE = std::sin(obl), cosE = std::cos(obl);
    dec = std::asin(clampUnit(std::sin(beta) * cosE + std::cos(beta) * sinE * std::sin(lambda)));
    const double y = std::sin(lambda) * cosE - std::tan(beta) * sinE;
    const double x = std::cos(lambda);
    const double a = ArcTan(std::fabs(y), std::fabs(x));
    double result;
    if (y >= 0)
        result = x >= 0 ? a : pi - a;
    else
        result = x < 0 ? pi + a : 2 * pi - a;
    ra = result;
    raH = result / (2 * pi) * 24;
}

double TsunBase2::correctedTime(double h) {
    if (!std::isfinite(h)) return 0;
    // Far from the day the remainder comes first; near it the steps give the same value.
    if (std::fabs(h) > 24 * 1024) h = std::fmod(h, 24);
    while (h < 0) h += 24;
    while (h >= 24) h -= 24;
    return h;
}

double TsunBase2::GetConstantB() const {
    const double t0 = (julianDate - dayofyear - 2415020) / 36525;
    const double r = 6.6460656 + 2400.051262 * t0 + 0.00002581 * t0 * t0;
    return 24 - r + 24 * (year - 1900);
}

double TsunBase2::GetLocalST(double lng) const {
    const double d = std::trunc(dayofyear);
    return correctedTime(lng / 15 + 0.0657098 * d - GetConstantB() + 1.002738 * fGmtHours);
}

void TsunBase2::GetBearingElevation(double obLong, double obLat, double ThisRA, double ThisDec,
                                    double& thisElevation, double& ThisBearing) const {
    const double h = correctedTime(GetLocalST(obLong) - ThisRA * 24 / (2 * pi)) * 15 * pi / 180;
    const double phi = obLat * pi / 180;
    const double delta = ThisDec;
    const double sinD = std::sin(delta), cosD = std::cos(delta);
    const double sinP = std::sin(phi), cosP = std::cos(phi);
    const double ele = std::asin(clampUnit(sinD * sinP + cosD * cosP * std::cos(h)));
    const double arg = (sinD - sinP * std::sin(ele)) / (cosP * std::cos(ele));
    double bearing = static_cast<double>(ArcCos(arg));
    if (std::sin(h) > 0) bearing = 2 * pi - bearing;
    thisElevation = ele;
    ThisBearing = bearing;
}

void TsunBase2::sunOver(double& lng, double& lat) const {
    lat = inpi(fdec) * 180 / pi;
    lng = inpi(-(correctedTime(GetLocalST(0) - raH) * 15 * pi / 180)) * 180 / pi;
}

// ---- TsunEle2 ----

// The colour fading of the raw bitmaps for one percentage (0..100), expanded for the per-pixel
// passes: a channel moves from a toward b to round(a + (b - a) percent / 100), halves to even.
// The product of each difference b - a (-255..255) and the percentage is made once, as the same
// double the fading works out, so a pixel costs an addition and a rounding per channel (rint
// rounds like nearbyint in the default rounding mode).
class TfadeSteps {
  public:
    void set(double percent) {
        for (int d = -255; d <= 255; ++d) step[d + 255] = d * percent / 100;
    }
    uint8_t operator()(int a, int b) const {
        const double v = std::rint(a + step[b - a + 255]);
        if (!(v >= 0)) return 0;
        return v > 255 ? 255 : static_cast<uint8_t>(v);
    }

  private:
    double step[511];
};

namespace {

// Windows colour 0x0080009B: red 155, green 0, blue 128.
constexpr uint8_t dateLineB = 128, dateLineG = 0, dateLineR = 155;

// The date line from the North Pole to the South Pole, longitude and latitude in thousandths of a
// degree; longitudes above 180000 lie east of the antimeridian.
constexpr int32_t Dateline[21][2] = {
    {180000, 90000},  {180000, 75000},  {190750, 67736},  {190750, 65019}, {170050, 52686}, {180000, 47835},
    {180000, -900},   {200350, -900},   {200350, 2900},   {198150, 2900},  {198150, 5000},  {204050, 5000},
    {209350, -7800},  {209350, -10000}, {203950, -10000}, {203950, -7800}, {181950, -7800}, {187250, -15000},
    {187250, -45000}, {180000, -51181}, {180000, -90000},
};

// A line from (x0, y0) towards (x1, y1), the end pixel left out as a polyline leaves it, pixels
// outside the bitmap skipped.
void plotLine(TrawBitmap24& b, int x0, int y0, int x1, int y1) {
    const int w = b.width(), h = b.height();
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1, stepY = y0 < y1 ? 1 : -1;
    int e = dx + dy;
    while (x0 != x1 || y0 != y1) {
        if (x0 >= 0 && x0 < w && y0 >= 0 && y0 < h) {
            uint8_t* p = b.rowPt(y0) + 3 * x0;
            p[0] = dateLineB;
            p[1] = dateLineG;
            p[2] = dateLineR;
        }
        const int e2 = 2 * e;
        if (e2 >= dy) {
            e += dy;
            x0 += stepX;
        }
        if (e2 <= dx) {
            e += dx;
            y0 += stepY;
        }
    }
}

} // namespace

TsunEle2::TsunEle2(const std::string& binFile, int& width) : fgmt(std::numeric_limits<double>::quiet_NaN()) {
    open(binFile, width);
}

TsunEle2::TsunEle2(const std::string& binFile) : fgmt(std::numeric_limits<double>::quiet_NaN()) {
    int width = 0;
    open(binFile, width);
}

TsunEle2::~TsunEle2() = default;

void TsunEle2::open(const std::string& binFile, int& width) {
    bb = std::make_unique<TbitmapBin>();
    night = std::make_unique<TrawBitmap24>();
    bm1 = std::make_unique<TrawBitmap24>();
    bm2 = std::make_unique<TrawBitmap24>();
    bm = std::make_unique<TrawBitmap24>();
    target = std::make_unique<TrawBitmap24>();
    if (!bb->open(binFile)) {
        int f = -1;
        if (!r_fileBase::FileExists(binFile))
            err = "the frame file " + binFile + " is missing";
        else if (!r_fileBase::fileOpen(f, binFile))
            err = "the frame file " + binFile + " cannot be read";
        else
            err = "the frame file " + binFile + " is damaged: cut short, or not a frame file";
        r_fileBase::FileClose(f);
        return;
    }
    if (bb->count() < 13 || bb->depth() != 24) {
        err = "the frame file " + binFile + " does not hold thirteen 24-bit images";
        bb->close();
        return;
    }
    if (width <= 0 || width > bb->width()) width = bb->width();
    const int h = width / 2;
    // The day images of the months are read when a day's blend is made (setDate).
    for (TrawBitmap24* b : {night.get(), bm.get(), target.get()}) b->setsize(width, h);
    if (h < 1 || !bb->extract(*night, 12, width) || night->width() != width || night->height() != h) {
        err = "the images of the frame file " + binFile + " are not twice as wide as high";
        bb->close();
        for (TrawBitmap24* b : {night.get(), bm1.get(), bm2.get(), bm.get(), target.get()}) b->setsize(0, 0);
        return;
    }
    fmapW = width;
    fmapH = h;
    fready = true;
}

void TsunEle2::setDate(TDateTime value) {
    if (value == fgmt) return;
    fgmt = value;
    int year, month, day, hour, minute, second;
    getDateman()->DecodeDateTime(value, year, month, day, hour, minute, second);
    if (!fready) return;
    // The year counts too, so that February's length follows it; a new month needs a new blend
    // whatever the day of the month.
    if (month != lastmonth || year != lastyear) {
        lastmonth = month;
        lastyear = year;
        daysInMonth = getDateman()->DaysInMonth(year, month);
        lastday = -1;
    }
    if (day != lastday) {
        // The day images of this and the next month are read for the day's blend and let go after
        // it: kept, they would hold twice a map's memory for the rest of the day.
        const int next = month == 12 ? 1 : month + 1;
        const bool ok = bb->extract(*bm1, month - 1, fmapW) && bb->extract(*bm2, next - 1, fmapW);
        if (!ok || bm1->width() != fmapW || bm1->height() != fmapH || bm2->width() != fmapW ||
            bm2->height() != fmapH) {
            err = "the day images could not be read from the frame file";
            fready = false;
            bm1->setsize(0, 0);
            bm2->setsize(0, 0);
            return;
        }
        const bool blended = blendDay(static_cast<double>(day - 1) / daysInMonth);
        bm1->setsize(0, 0);
        bm2->setsize(0, 0);
        if (!blended) {
            // Nothing is made for the instant: the next call tries again.
            err = "no pixel memory for the day image";
            lastday = -1;
            fgmt = std::numeric_limits<double>::quiet_NaN();
            return;
        }
        lastday = day;
        drawDateLine();
    }
}

bool TsunEle2::blendDay(double f) {
    if (!bm1->getPt() || !bm2->getPt() || !bm->getPt()) return false;
    const size_t rowBytes = static_cast<size_t>(fmapW) * 3;
    TfadeSteps fade;
    fade.set(std::clamp(f * 100, 0.0, 100.0));
    // Rows in bands on several threads: each row is blended on its own.
    inRowBands(fmapH, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const uint8_t* a = bm1->rowPt(y);
            const uint8_t* b = bm2->rowPt(y);
            uint8_t* out = bm->rowPt(y);
            if (f == 0) {
                std::memcpy(out, a, rowBytes);
                continue;
            }
            for (size_t k = 0; k < rowBytes; ++k) out[k] = fade(a[k], b[k]);
        }
    });
    return true;
}

void TsunEle2::drawDateLine() {
    const int w = bm->width(), h = bm->height();
    int xs[21], ys[21];
    for (int k = 0; k < 21; ++k) {
        xs[k] = static_cast<int>(std::nearbyint((Dateline[k][0] / 1000.0 + 180) * w / 360)) + 2;
        ys[k] = static_cast<int>(std::nearbyint((90 - Dateline[k][1] / 1000.0) * h / 180));
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k + 1 < 21; ++k) plotLine(*bm, xs[k], ys[k], xs[k + 1], ys[k + 1]);
        // The part beyond the right edge again at the left edge.
        for (int& x : xs) x -= w;
    }
}

void TsunEle2::setSunLat(double lat) {
    sx = 0;
    sy = std::cos(lat * pi / 180);
    sz = std::sin(lat * pi / 180);
    sunlat = lat;
}

void TsunEle2::setSunLong(double lng) {
    fsunLong = lng;
    // Whole turns are taken off first (exactly), so that the columns always fit an integer; a
    // longitude within one turn is used as it is.
    if (fmapW > 0)
        xoffset =
            std::isfinite(lng) ? static_cast<int>(std::nearbyint(std::fmod(lng, 360) * fmapW / 360)) : 0;
}

double TsunEle2::elevation(double lat, double lng) const {
    return elevationFrom(std::sin(lng * pi / 180), std::cos(lng * pi / 180), std::sin(lat * pi / 180),
                         std::cos(lat * pi / 180));
}

void TsunEle2::eleMap(int width) {
    if (width <= 0) {
        fwidth = 0;
        buf.clear();
        return;
    }
    fwidth = width;
    const int h = width / 2;
    buf.resize(static_cast<size_t>(width) * h);
    // The longitude of a column and the latitude of a row are worked out as for every pixel, so
    // their sines and cosines are those elevation takes.
    colSin.resize(width);
    colCos.resize(width);
    for (int j = 0; j < width; ++j) {
        const double lng = static_cast<double>(j) / width * 360 - 180;
        colSin[j] = std::sin(lng * pi / 180);
        colCos[j] = std::cos(lng * pi / 180);
    }
    // With the Sun over longitude 0 a column and its mirror image about the Sun's meridian (j and
    // width - j) get the same value whenever their sines are exact opposites and their cosines
    // equal: the east-west term is squared. Such columns copy their mirror's value.
    mirrored.assign(width, 0);
    for (int j = width / 2 + 1; j < width; ++j)
        mirrored[j] = colSin[j] == -colSin[width - j] && colCos[j] == colCos[width - j];
    const double* cs = colSin.data();
    const double* cc = colCos.data();
    const uint8_t* mirror = mirrored.data();
    uint8_t* table = buf.data();
    // Rows in bands on several threads: a row reads the mirror images of its own columns only.
    inRowBands(h, [this, cs, cc, mirror, table, width, h](int first, int last) {
        for (int i = first; i < last; ++i) {
            const double lat = 90 - static_cast<double>(i) / h * 180;
            const double sinLat = std::sin(lat * pi / 180), cosLat = std::cos(lat * pi / 180);
            uint8_t* out = table + static_cast<size_t>(i) * width;
            for (int j = 0; j < width; ++j) {
                if (mirror[j]) {
                    out[j] = out[width - j];
                    continue;
                }
                const double v = elevationFrom(cs[j], cc[j], sinLat, cosLat);
                double e;
                if (v > 94)
                    e = (v - 94) / (180 - 94) * 55 + 200;
                else if (v < 86)
                    e = v / 86 * 55;
                else {
                    const double t = (v - 86) / (94 - 86) * 2 - 1;
                    e = (std::sin(pi * t / 2) + 1) / 2 * 145 + 55;
                }
                const double r = std::rint(e);
                out[j] = r > 0 ? (r < 255 ? static_cast<uint8_t>(r) : 255) : 0; // NaN (a Sun nowhere) as 0
            }
        }
    });
}

double TsunEle2::getNight(double lng, double lat) const {
    const TsunBase2* sun = fsb.load(std::memory_order_acquire);
    if (!sun) return 0;
    double ele = 0, bearing = 0;
    sun->GetBearingElevation(lng, lat, sun->ra(), sun->dec(), ele, bearing);
    return ele * 180 / pi;
}

bool TsunEle2::generateMap(TsunBase2* sunbase) {
    return generateMap(sunbase, target.get());
}

bool TsunEle2::generateMap(TsunBase2* sunbase, TrawBitmap24* atarget) {
    if (!sunbase) {
        err = "no sun object for the day/night map";
        return false;
    }
    if (!fready) {
        if (err.empty()) err = "no frame file images for the day/night map";
        return false;
    }
    if (!atarget || atarget->width() != fmapW || atarget->height() != fmapH) {
        err = "the day/night map's target is not " + std::to_string(fmapW) + " x " + std::to_string(fmapH);
        return false;
    }
    // The pixel memory this pass reads and writes; the day images check their own.
    if (!bm->getPt() || !night->getPt() || !atarget->getPt()) {
        err = "no pixel memory for the day/night map";
        return false;
    }
    fsb.store(sunbase, std::memory_order_release);
    // All the map needs of the sun object is taken here, at once: the instant and the point under
    // the Sun of one and the same state.
    const TDateTime when = sunbase->gmtDt();
    double lng = 0, lat = 0;
    sunbase->sunOver(lng, lat);
    setDate(when);
    if (!fready || lastday < 0) return false;
    setSunLat(lat);
    setSunLong(lng);
    eleMap(bm->width());

    // The share of the night image for each shade value below 255 (255 keeps the day image); the
    // steps are the same for every map.
    if (!nightFade) {
        nightFade = std::make_unique<TfadeSteps[]>(255);
        for (int v = 0; v < 255; ++v) nightFade[v].set((255.0 - v) / 255 * 70);
    }
    const int w = fmapW;
    // The table is made for a Sun over longitude 0: column x reads table column x - xoffset,
    // wrapped, which is one run from start to the right edge and one from the left edge on.
    int start = -xoffset % w;
    if (start < 0) start += w;
    const TfadeSteps* fades = nightFade.get();
    // Rows in bands on several threads: each row of the map is made on its own.
    inRowBands(fmapH, [this, atarget, fades, w, start](int first, int last) {
        for (int y = first; y < last; ++y) {
            const uint8_t* shade = buf.data() + static_cast<size_t>(y) * w;
            const uint8_t* day = bm->rowPt(y);
            const uint8_t* dark = night->rowPt(y);
            uint8_t* out = atarget->rowPt(y);
            int c = start;
            for (int x = 0; x < w; ++x, ++c) {
                if (c == w) c = 0;
                const uint8_t s = shade[c];
                const int k = 3 * x;
                if (s == 255) {
                    out[k] = day[k];
                    out[k + 1] = day[k + 1];
                    out[k + 2] = day[k + 2];
                } else {
                    const TfadeSteps& fade = fades[s];
                    out[k] = fade(day[k], dark[k]);
                    out[k + 1] = fade(day[k + 1], dark[k + 1]);
                    out[k + 2] = fade(day[k + 2], dark[k + 2]);
                }
            }
        }
    });
    return true;
}
