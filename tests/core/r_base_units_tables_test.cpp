// Units of measure against hand-worked tables: every unit's stored name reads back as its code,
// the neat scale series decade by decade, grid spacings and their subdivisions worked out for map
// scales, subdivisions of steps and decimal places per unit.
#include "coretest.h"
#include "refdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class UnitTables : public OsTest {
  protected:
    void SetUp() override {
        OsTest::SetUp();
        os->UKformatDecimals = true;
    }
    Tunits u;
};

} // namespace

// Each code of the table by its stored name (as settings store it: chains, code 63, were read back
// as no unit), its long name and its short name.
TEST_F(UnitTables, StoredNamesReadBackAsTheirCodes) {
    const struct {
        int code;
        const char* longName;
        const char* shortName;
    } table[] = {
        {0, "metric (automatic)", "metric (automatic)"},
        {1, "Kilometre", "km"},
        {2, "metre", "m"},
        {3, "centimetre", "cm"},
        {4, "millimetre", "mm"},
        {5, "micrometre", "\u00B5m"},
        {6, "nanometre", "nm"},
        {7, "picometre", "pm"},
        {50, "imperial (automatic)", "imperial (automatic)"},
        {51, "mile", "miles"},
        {52, "yard", "yd"},
        {53, "foot", "ft"},
        {54, "inch", "inches"},
        {55, "point", "pt"},
        {56, "feet and inches", "feet and inches"},
        {57, "yards and inches", "yards and inches"},
        {58, "miles and yards", "miles and yards"},
        {59, "miles and feet", "miles and feet"},
        {60, "miles, feet and inches", "miles, feet and inches"},
        {61, "miles, yards and inches", "miles, yards and inches"},
        {62, "US survey foot", "survey ft"},
        {63, "chain", "chains"},
        {80, "", ""},
        {81, "", ""},
        {82, "", ""},
        {83, "", ""},
        {84, "", ""},
        {100, "metric (automatic)", "metric (automatic)"},
        {101, "square kilometre", "km\u00B2"},
        {102, "hectare", "ha"},
        {103, "square metre", "m\u00B2"},
        {104, "square centimetre", "cm\u00B2"},
        {105, "square millimetre", "mm\u00B2"},
        {106, "square micrometre", "\u00B5m\u00B2"},
        {107, "square nanometre", "nm\u00B2"},
        {150, "imperial (automatic)", "imperial (automatic)"},
        {151, "square mile", "mile\u00B2"},
        {152, "acre", "acre"},
        {153, "square yard", "yd\u00B2"},
        {154, "square foot", "ft\u00B2"},
        {155, "square inch", "inch\u00B2"},
        {156, "square survey foot", "survey ft\u00B2"},
        {200, "degree", "\u00B0"},
        {201, "degrees and minutes", "degrees and minutes"},
        {202, "degrees, minutes, and seconds", "degrees, minutes, and seconds"},
        {203, "radian", "rad"},
        {204, "minute", "'"},
        {205, "second", "\""},
        {206, "grad", "gon"},
        {207, "pixel", "px"},
        {250, "object", "object"},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.code);
        const std::string stored = u.rawLongUnitsName(t.code);
        EXPECT_FALSE(stored.empty());
        EXPECT_EQ(u.unitNameToCode(stored), t.code);
        EXPECT_EQ(u.unitNameToCode("  " + UpperCase(stored) + " "), t.code);
        EXPECT_EQ(u.LongUnitName(t.code), t.longName);
        EXPECT_EQ(u.shortUnitName(t.code), t.shortName);
        if (t.code > 0 && t.code < 250 && !std::string(t.longName).empty()) {
            EXPECT_EQ(u.LongUnitsName(1000 + t.code), std::string("per ") + t.longName);
        }
    }
}

// 1, 1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9 times each power of ten from 0.01 to
// 1,000,000: a scale just below a series value gives that value, one just above it the next.
TEST_F(UnitTables, NeatScaleSeriesDecadeByDecade) {
    const double series[] = {1, 1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9, 10};
    for (double decade = 0.01; decade < 2e6; decade *= 10) {
        for (int i = 0; i + 1 < 15; ++i) {
            const double v = series[i] * decade, next = series[i + 1] * decade;
            SCOPED_TRACE(v);
            // Below 100 the series carries its generator's rounding; from 100 on it is whole.
            const double tolerance = v >= 100 ? 0 : v * 1e-12;
            EXPECT_NEAR(u.NeatScale(v * (1 - 1e-9)), v, tolerance);
            EXPECT_NEAR(u.NeatScale(v * (1 + 1e-9)), next, next >= 100 ? 0 : next * 1e-12);
            EXPECT_NEAR(u.NeatScale(v * (1 + 1e-9), -1), v, tolerance);
            EXPECT_NEAR(u.NextNeatScale(v, true), next, next * 1e-12);
            EXPECT_NEAR(u.NextNeatScale(next, false), v, v * 1e-12);
        }
    }
}

// Spacing / scale x 1000 mm no larger than the limit; the spacings step 500000, 250000, 200000,
// 100000, 50000 ... with 5, 5, 4, 10, 5 ... subdivisions.
TEST_F(UnitTables, GridsForMapScales) {
    const struct {
        double scale, maxmm, spacing;
        int subdivs;
    } table[] = {
        {1000000, 50, 50000, 5},     {10000, 20, 200, 4},   {2500, 10, 25, 5},
        {50000, 100, 5000, 5},       {25000, 40, 1000, 10}, {100, 10, 1, 10},
        {5000000, 30, 100000, 10},   {200, 5, 1, 10},       {1250, 12, 10, 10},
        {10000000, 5000, 500000, 5}, {1, 25, 0.025, 5},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(std::to_string(t.scale) + " " + std::to_string(t.maxmm));
        int subdivs = 0;
        EXPECT_EQ(u.appropriateGrid(t.scale, t.maxmm, subdivs), t.spacing);
        EXPECT_EQ(subdivs, t.subdivs);
    }
}

TEST_F(UnitTables, SubdivisionsAndDecimalPlaces) {
    const struct {
        double step;
        int subdivs;
    } steps[] = {{0.5, 5}, {1.25, 5}, {2.5, 5}, {1, 10},   {10, 10},   {1.2, 4},  {2, 4},
                 {4, 4},   {1.5, 3},  {3, 3},   {7.5, 1},  {0.004, 4}, {4000, 4}, {120000, 4},
                 {250, 5}, {0.15, 3}, {9, 1},   {5e-7, 5}, {1e12, 10}, {0.3, 3}};
    for (const auto& s : steps) EXPECT_EQ(u.appropriateSubDivs(s.step), s.subdivs) << s.step;

    // Base places by scale (coarse: 1000, 100, 10, 1; fine: 5000, 500, 25, 2.5), then by unit.
    const double scales[] = {0.5, 2, 3, 20, 30, 200, 600, 2000, 6000};
    const int coarse[] = {4, 3, 3, 2, 2, 1, 1, 0, 0};
    const int fine[] = {4, 4, 3, 3, 2, 2, 1, 1, 0};
    const struct {
        int unit;
        int (*adjust)(int);
    } byUnit[] = {
        {2, [](int a) { return a; }},     {1, [](int a) { return a + 3; }},  {3, [](int a) { return a - 2; }},
        {4, [](int a) { return a - 3; }}, {53, [](int a) { return a - 1; }}, {0, [](int) { return 3; }},
        {50, [](int) { return 2; }},      {52, [](int a) { return a; }},
    };
    for (const auto& b : byUnit) {
        u.LinearUnits = b.unit;
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(std::to_string(b.unit) + " at " + std::to_string(scales[i]));
            EXPECT_EQ(u.appropriateDecPlaces(scales[i]), std::max(0, b.adjust(coarse[i])));
            EXPECT_EQ(u.appropriateDecPlaces(scales[i], true), std::max(0, b.adjust(fine[i])));
        }
    }
}

// Neat scales, neat numbers of every option, grids and subdivisions against a model of their rules
// written apart in Python (tools/refdata/scales.py, the series stepped in numpy's extended
// precision), bit for bit, on scales and numbers from a hundredth to hundreds of millions.
TEST_F(UnitTables, NeatValuesAsTheModelStepsThem) {
    KX_NEEDS_REF("scales.tsv");
    int scales = 0, numbers = 0, grids = 0, subdivs = 0;
    for (const auto& r : refRows("scales.tsv")) {
        const double v = refDouble(r[1]);
        SCOPED_TRACE(r[0] + " " + r[1]);
        if (r[0] == "scale") {
            ++scales;
            const double neat = u.NeatScale(v);
            EXPECT_EQ(neat, refDouble(r[2]));
            EXPECT_EQ(u.NeatScale(v, -1), refDouble(r[3]));
            EXPECT_EQ(u.NeatScale(v, 1), refDouble(r[4]));
            EXPECT_EQ(u.NextNeatScale(neat, true), refDouble(r[5]));
            EXPECT_EQ(u.NextNeatScale(neat, false), refDouble(r[6]));
        } else if (r[0] == "number") {
            ++numbers;
            for (int option = 0; option < 5; ++option)
                EXPECT_EQ(u.NeatNumber(v, option), refDouble(r[2 + option])) << "option " << option;
        } else if (r[0] == "grid") {
            ++grids;
            int sub = 0;
            EXPECT_EQ(u.appropriateGrid(v, refDouble(r[2]), sub), refDouble(r[3]));
            EXPECT_EQ(sub, refInt(r[4]));
        } else if (r[0] == "subdivs") {
            ++subdivs;
            EXPECT_EQ(u.appropriateSubDivs(v), refInt(r[2]));
        }
    }
    EXPECT_GT(scales, 500);
    EXPECT_GT(numbers, 500);
    EXPECT_GT(grids, 300);
    EXPECT_GT(subdivs, 300);
}

// Every conversion factor against PROJ's unit table (tools/refdata/units.py): ToMetric of one unit
// is its size, FromMetric of that size is one. The US survey foot is stored with nine decimals,
// as settings and drawings have it: within a few parts in a billion of its definition.
TEST_F(UnitTables, FactorsAsProjHasThem) {
    KX_NEEDS_REF("units.tsv");
    int checked = 0;
    for (const auto& r : refRows("units.tsv")) {
        const int code = refInt(r[0]);
        const double size = refDouble(r[2]);
        const double tolerance = (code == 62 || code == 156 ? 1e-8 : 1e-12) * size;
        SCOPED_TRACE(r[0] + " " + r[1]);
        EXPECT_NEAR(u.ToMetric(1, code), size, tolerance);
        EXPECT_NEAR(u.FromMetric(size, code), 1, tolerance / size);
        EXPECT_NEAR(1 / u.unitfactor(code), size, tolerance);
        ++checked;
    }
    EXPECT_EQ(checked, 36);
}
