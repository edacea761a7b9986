#pragma once
// The Sun for an instant of Universal Time: its place on the ecliptic from a Kepler orbit with the
// epoch-1900 elements, right ascension and declination, sidereal time, elevation and bearing seen
// from a place, and the sub-solar point.
#include "classes.h"
#include "types.h"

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
