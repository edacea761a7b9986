#pragma once
// The Sun for an instant of Universal Time: its place on the ecliptic from a Kepler orbit with the
// epoch-1900 elements, right ascension and declination, sidereal time, elevation and bearing seen
// from a place, and the sub-solar point; and the day/night map of the whole Earth made from it.
#include "classes.h"
#include "types.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

class TbitmapBin;
class TfadeSteps;
class TrawBitmap24;

// ---- TsunBase2 ----
// Angles inside are radians; the operations facing the rest of the program take and return
// degrees where their comments say so. Nothing is valid before the first setDate.
class TsunBase2 : public TObject {
    KX_CLASS(TsunBase2, tn_sun)
  public:
    // Makes the calendar manager when it does not exist yet (user-interface thread).
    TsunBase2();

    double ecc = 0;        // eccentricity of the Earth's orbit
    double eg = 0;         // the Sun's mean ecliptic longitude, 0..2 pi
    double wg = 0;         // ecliptic longitude of perigee, 0..2 pi
    double julianDate = 0; // days
    double obl = 0;        // obliquity of the ecliptic
    double dayofyear = 0;  // days since 1 January 0:00 UT of the instant's year
    double fra = 0;        // right ascension, 0..2 pi
    double fdec = 0;       // declination
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    TDateTime fgmt = 0;   // the instant (UT)
    double fGmtHours = 0; // hours of the day of the instant, 0..24
    double raH = 0;       // right ascension in hours, 0..24

    TDateTime gmtDt() const { return fgmt; }
    // Computes everything for the instant (UT). Uses the calendar manager's Julian date, which
    // records the decoded fields in the manager: call it on the user-interface thread.
    void setDate(TDateTime value);
    double ra() const { return fra; }
    double dec() const { return fdec; }

    // Local sidereal time in hours, 0..24, at a longitude in degrees east.
    [[nodiscard]] double GetLocalST(double lng) const;
    // Elevation and bearing (from north through east) in radians of a body at (ThisRA, ThisDec)
    // seen from (obLong, obLat) in degrees.
    void GetBearingElevation(double obLong, double obLat, double ThisRA, double ThisDec,
                             double& thisElevation, double& ThisBearing) const;
    // The sub-solar point in degrees: longitude -180..180 (east positive), latitude -90..90.
    void sunOver(double& lng, double& lat) const;

    // The steps of setDate.
    void getParam();
    [[nodiscard]] double GetGamma() const;
    [[nodiscard]] double getR2(double m) const;
    void getObl();
    // Sets raH with the right ascension it hands back.
    void getRaDec(double& ra, double& dec, double lambda, double beta);
    [[nodiscard]] static double correctedTime(double h);
    [[nodiscard]] double GetConstantB() const;
};

// ---- TsunEle2 ----
// The day/night map: an equirectangular picture of the Earth (longitude -180 at the left edge,
// latitude 90 at the top, twice as wide as high) showing this month's day image blended day by day
// towards next month's, the date line, and the night side moved towards the night image with a
// twilight band around the terminator. Frames 0-11 of the frame file are the day images of January
// to December, frame 12 the night image.
//
// One map at a time: generateMap runs on a map worker thread and touches only this object's
// buffers, its frame-file reader and the target. It reads the sun object only at its start, the
// instant and the sub-solar point together, so that a map is made of one state of it; the
// user-interface thread, which alone changes the sun object, does so only between maps (when it
// starts the next one). While a map is being built the user-interface thread may call sunbase(),
// getNight() (which reads the sun object), ready(), image(), mapWidth() and mapHeight();
// everything else, err and the bitmaps included, belongs to the worker until generateMap has
// returned.
class TsunEle2 : public TObject {
    KX_CLASS(TsunEle2, tn_sun)
  public:
    // Opens the frame file and reads the night image at that width (0, or more than the file's
    // width, takes the file's width); width is handed back as used. A missing file, or one that
    // does not hold thirteen images twice as wide as high, leaves the builder without images:
    // err says why and generateMap makes no map.
    TsunEle2(const std::string& binFile, int& width);
    explicit TsunEle2(const std::string& binFile);
    ~TsunEle2() override;

    std::unique_ptr<TbitmapBin> bb;
    TDateTime fgmt;                       // instant of the last setDate; none at first
    std::atomic<TsunBase2*> fsb{nullptr}; // the sun object of the last map; not owned
    // Frame 12, the day images of this and the next month (read for a day's blend, empty
    // otherwise), today's blend with the date line, and the map made when no other target is
    // given. All of the map's size (or empty).
    std::unique_ptr<TrawBitmap24> night, bm1, bm2, bm, target;
    double sx = 0, sy = 0, sz = 0; // unit vector towards the Sun over longitude 0
    double sunlat = 0;
    int xoffset = 0; // the sub-solar longitude in pixel columns
    int lastmonth = -1, lastday = -1;
    int daysInMonth = 0;
    int fwidth = 0; // width of the shade table
    double fsunLong = 0;
    // Shade table, fwidth x (fwidth div 2) bytes row by row: 0 opposite the Sun, 55 at a solar
    // elevation of -4 degrees, 200 at +4, 255 with the Sun at the zenith.
    std::vector<uint8_t> buf;
    std::string err;

    TsunBase2* sunbase() const { return fsb.load(std::memory_order_acquire); }
    void setSunbase(TsunBase2* value) { fsb.store(value, std::memory_order_release); }
    TrawBitmap24* image() const { return target.get(); }
    // True when the frame file gave the images a map is made from.
    [[nodiscard]] bool ready() const { return fready.load(std::memory_order_acquire); }
    [[nodiscard]] int mapWidth() const { return fmapW; }
    [[nodiscard]] int mapHeight() const { return fmapH; }

    // Prepares this month's and next month's images and today's blend for the instant.
    void setDate(TDateTime value);
    void setSunLat(double lat);
    void setSunLong(double lng);
    // 90 plus the solar elevation in degrees, for a Sun over longitude 0 at latitude sunlat.
    [[nodiscard]] double elevation(double lat, double lng) const;
    void eleMap(int width);
    // The Sun's elevation in degrees at a place for the instant of the last map's sun object;
    // 0 before any map.
    [[nodiscard]] double getNight(double lng, double lat) const;
    // Makes the map for the sun object's instant into target, which must have the map's size.
    // False, with err set and target untouched, without images, sun object, a fitting target or
    // pixel memory for the bitmaps.
    bool generateMap(TsunBase2* sunbase, TrawBitmap24* atarget);
    bool generateMap(TsunBase2* sunbase);

  private:
    std::atomic<bool> fready{false};
    int fmapW = 0, fmapH = 0;
    int lastyear = 0;
    // sin and cos of each column's longitude, for the shade table.
    std::vector<double> colSin, colCos;
    std::vector<uint8_t> mirrored; // 1 where a column takes its mirror's shade
    // The fading toward the night image for each shade value below 255.
    std::unique_ptr<TfadeSteps[]> nightFade;

    void open(const std::string& binFile, int& width);
    [[nodiscard]] double elevationFrom(double sinLng, double cosLng, double sinLat, double cosLat) const {
        const double dx = sx - sinLng * cosLat;
        const double dy = sy - cosLng * cosLat;
        const double dz = sz - sinLat;
        // Rounding can take the chord a hair past the diameter, where the arcsine has no value.
        const double half = std::min(std::sqrt(dx * dx + dy * dy + dz * dz) / 2, 1.0);
        return 180 - 2 * std::asin(half) * 180 / std::numbers::pi;
    }
    // False, with nothing changed, when a bitmap has no pixel memory.
    bool blendDay(double f);
    void drawDateLine();
};
