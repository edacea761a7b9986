// Units of measure: names and codes, storage, neat scales and grids, and the texts of lengths,
// areas, angles and coordinates.
#include "coretest.h"
#include "unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// These are the two UTF-8 bytes of the degree sign U+00B0, so the expected texts compare byte for
// byte with the UTF-8 that the unit texts return.
const std::string deg = "\xC2\xB0";
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The fixture works on its own Tunits, separate from the shared `units` object, so a test that
// changes fields of `u` starts from defaults again in the next one.
class UnitsTest : public OsTest {
  protected:
    void SetUp() override {
        // The base set-up has to run first because the line after it writes through `os`.
        OsTest::SetUp();
        // UK format fixes the separators at a comma for groups and a point for decimals. Without
        // it the expected texts would depend on the separators held in `os`.
        os->UKformatDecimals = true;
    }
    Tunits u;
};

TEST_F(UnitsTest, NamesToCodes) {
    struct Case {
        const char* name;
        const char* text;
        int code;
    };
    // A leading "per " adds 1000 to the code of the plural unit, so "per hectare" is 1000 + 102.
    // An unknown name is -1000, and the addition still happens: "per km" gives -1000 + 1000 = 0,
    // and "per per metre" gives -1000 + 2000 = 1000. Blank text counts as metres, code 2, not as
    // unknown.
    const Case cases[] = {
        {"capital", "Metres", 2},
        {"blanks around", " metres ", 2},
        {"prefix and colon", "length: metres", 2},
        {"empty", "", 2},
        {"only blanks", "   ", 2},
        {"unknown", "furlongs", -1000},
        {"per hectare", "per hectare", 1102},
        {"per metre", "per metre", 1002},
        {"per acre", "per acre", 1152},
        {"per foot", "per foot", 1053},
        {"per km has no plural", "per km", 0},
        {"apostrophe", "'", 53},
        {"double quote", "\"", 54},
        {"none", "none", 250},
        {"objects", "objects", 250},
        {"ha", "ha", 102},
        {"grid", "uk national grid - 10m", 82},
        {"dms", "degrees, minutes and seconds", 202},
        {"survey feet", "US survey feet", 62},
        {"per square inch", "per square inch", 1155},
        {"per per metre", "per per metre", 1000},
        {"per per foot", "per per foot", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(u.unitNameToCode(c.text), c.code);
    }
    // A damaged settings value of many "per ": each is 1000 more up to a thousand of them, and
    // beyond that no unit; the name comes back (it ran out of stack, one call per "per ").
    std::string many;
    // A thousand prefixes are the most that still count. The unit behind them is not found, so the
    // result is 1000 × 1000 less the 1000 for an unknown name, which is 999000.
    for (int i = 0; i < 1000; ++i) many += "per ";
    EXPECT_EQ(u.unitNameToCode(many + "metre"), 1000 * 1000 - 1000);
    // This brings the total to 100,000 prefixes, far past the limit, so the plain unknown code
    // comes back with nothing added.
    for (int i = 0; i < 99000; ++i) many += "per ";
    EXPECT_EQ(u.unitNameToCode(many + "metre"), -1000);
}

TEST_F(UnitsTest, NamesOfCodes) {
    EXPECT_EQ(u.shortUnitName(53), "ft");
    EXPECT_EQ(u.shortUnitName(62), "survey ft");
    EXPECT_EQ(u.shortUnitName(201), "degrees and minutes");
    EXPECT_EQ(u.shortUnitName(200), deg);
    // Code 80 has no short name, and an empty text is the answer for it, as it is below for the
    // long names of 999 and 1080.
    EXPECT_EQ(u.shortUnitName(80), "");
    EXPECT_EQ(u.LongUnitName(202), "degrees, minutes, and seconds");
    // The raw name lacks the comma before "and" that LongUnitName writes. This raw spelling is the
    // one that NamesToCodes looks up for code 202.
    EXPECT_EQ(u.rawLongUnitsName(202), "degrees, minutes and seconds");
    EXPECT_EQ(u.rawLongUnitsName(999), "");
    EXPECT_EQ(u.LongUnitsName(1002), "per metre");
    EXPECT_EQ(u.LongUnitsName(1080), "");
    EXPECT_EQ(u.LongUnitsName(1), "Kilometres");
}

TEST_F(UnitsTest, DefinitionText) {
    // Only settings that differ from the defaults are written, so an untouched object has an empty
    // definition. After the two changes below exactly two lines appear, each closed by sLineBreak.
    EXPECT_EQ(u.definition(), "");
    EXPECT_TRUE(u.fixedDecimal);
    u.LinearUnits = 53;
    u.osdigits = 6;
    EXPECT_EQ(u.definition(), std::string("linear=feet") + sLineBreak + "os digits=6" + sLineBreak);
    Tunits back;
    back.setDefinition(u.definition());
    EXPECT_EQ(back.LinearUnits, 53);
    EXPECT_EQ(back.osdigits, 6);
    // Bad entries must not stop the good ones after them. The empty area falls back to 102, the
    // unreadable number of places becomes 0, the unknown key is ignored, and the angle on the last
    // line is still taken as 203.
    back.setDefinition("area=\nlinear places=many\nbogus=1\nangle=radians");
    EXPECT_EQ(back.AreaUnits, 102);
    EXPECT_EQ(back.LinearDecPlaces, 0);
    EXPECT_EQ(back.angleUnits, 203);
    EXPECT_EQ(back.LinearUnits, 2) << "setting a definition starts from the defaults";
}

// Units are stored by name and not by code, so a round trip depends on unitNameToCode finding each
// written name again. Codes 79 and 199 stand for the custom length and area, whose names live in
// the shared `units` object.
TEST_F(UnitsTest, IniAndListStorage) {
    // Custom names with capitals must be found again when the settings are loaded.
    units->customLengthUnit = "Rods";
    units->customAreaUnit = "Roods";
    u.LinearUnits = 79;
    u.AreaUnits = 199;
    u.angleUnits = 202;
    u.latlongDecPlaces = 4;
    u.osdigits = 10;
    TKXini ini("", true);
    u.saveToIni(&ini);
    // The stored text keeps the capital of the custom name, which is what makes the lookup on
    // loading worth testing.
    EXPECT_EQ(ini.readString("units", "linear", ""), "Rods");
    Tunits back;
    back.loadFromIni(&ini);
    EXPECT_EQ(back.LinearUnits, 79);
    EXPECT_EQ(back.AreaUnits, 199);
    EXPECT_EQ(back.angleUnits, 202);
    EXPECT_EQ(back.latlongDecPlaces, 4);
    EXPECT_EQ(back.osdigits, 10);
    // `back` still holds the values loaded above. Loading from an ini without entries must replace
    // them with the defaults, for example 79 by 2 and 10 digits by 8, and not leave them standing.
    TKXini empty("", true);
    back.loadFromIni(&empty);
    EXPECT_EQ(back.LinearUnits, 2);
    EXPECT_EQ(back.AreaUnits, 102);
    EXPECT_EQ(back.osdigits, 8);

    TStringList list;
    u.saveToList(&list);
    // The list opens with the section header at index 0 and closes with an empty line at index 16.
    // The positions are fixed, so a setting added or moved in saveToList shifts the indexes below.
    ASSERT_EQ(list.Count(), 17);
    EXPECT_EQ(list.Strings(0), "[units]");
    EXPECT_EQ(list.Strings(1), "linear=Rods");
    EXPECT_EQ(list.Strings(15), "OS digits=10");
    EXPECT_EQ(list.Strings(16), "");
}

TEST_F(UnitsTest, GroupingAndScaleText) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A minus sign must not count as a digit when groups of three are formed, otherwise "-123"
    // would become "-,123". Digits after the decimal point are not grouped.
    const Case cases[] = {{"1234567.891", "1,234,567.891"}, {"-1234", "-1,234"}, {"123", "123"},
                          {"12", "12"},                     {"1000.5", "1,000.5"}, {"-123", "-123"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(u.commaize(c.in), c.out);
    }
    // The locale's separators when the UK format is off; a comma is then the decimal separator.
    os->UKformatDecimals = false;
    // With a comma as decimal separator, commaize has to look for that comma to find where the
    // whole part ends. In "1234567,891" only the seven digits before it are grouped.
    os->decimalseparator = U',';
    os->thousandseparator = U'\u00A0';
    EXPECT_EQ(u.commaize("1234567,891"), "1\u00A0234\u00A0567,891");
    EXPECT_EQ(u.LengthStrLeast(1250, true), "1\u00A0250 m");
    EXPECT_EQ(u.LinearDim(12.5, 3, true), "12,5");
    // The scale texts below expect commas again, so the UK format has to be back on before them.
    os->UKformatDecimals = true;
    EXPECT_EQ(u.scalestr(25000), "1: 25,000");
    EXPECT_EQ(u.scalestr(1250), "1: 1,250");
    EXPECT_EQ(u.scalestr(0.25), "1: 0.25");
    // The text is rounded to six decimal places, where 0.1234567 becomes 0.123457. A shorter
    // fraction such as 0.25 gets no padding zeros.
    EXPECT_EQ(u.scalestr(0.1234567), "1: 0.123457");
}

TEST_F(UnitsTest, NeatScales) {
    // A scale between two neat values goes up to the next one, here 123456 to 125000, while 25000
    // is already neat and stays.
    EXPECT_EQ(u.NeatScale(123456), 125000);
    EXPECT_EQ(u.NeatScale(25000), 25000);
    // EXPECT_EQ compares doubles exactly, so the expected value includes the rounding error of the
    // calculation. Reordering the arithmetic in NeatScale can change the last digits and fail this
    // line.
    EXPECT_EQ(u.NeatScale(1.1), 1.2500000000000009);
    // The second argument moves along the neat scales from the one found: 2500 is neat itself, -1
    // gives the one below it, 2000, and 1 the one above, 3000.
    EXPECT_EQ(u.NeatScale(2500, -1), 2000);
    EXPECT_EQ(u.NeatScale(2500, 1), 3000);
    EXPECT_EQ(u.NextNeatScale(9000, true), 10000);
    EXPECT_EQ(u.NextNeatScale(1.25, false), 1);
    EXPECT_EQ(u.NextNeatScale(10, true), 12.5);
    EXPECT_EQ(u.NextNeatScale(2500, true), 3000);
    // Stepping down from 10000 undoes the step up from 9000 above, so the steps agree across a
    // power of ten.
    EXPECT_EQ(u.NextNeatScale(10000, false), 9000);
    // The option selects which numbers count as neat, and the result can lie on either side of the
    // input: 3 becomes 3.5 or 5 under options 1 and 2, but 2.5 under 3 and 4. An option outside
    // the known ones gives 0.001.
    EXPECT_DOUBLE_EQ(u.NeatNumber(3, 1), 3.5);
    EXPECT_EQ(u.NeatNumber(3, 2), 5);
    EXPECT_EQ(u.NeatNumber(3, 3), 2.5);
    EXPECT_EQ(u.NeatNumber(3, 4), 2.5);
    EXPECT_EQ(u.NeatNumber(3, 9), 0.001);
}

// Every step loop ends on input outside the real range and gives a defined value.
TEST_F(UnitsTest, StepLoopsEndOnBadInput) {
    // Zero and negative values never reach a positive target by multiplying, comparisons with NaN
    // are false, and 1e308 overflows to infinity after one more factor of ten. Each of these can
    // keep a loop from meeting its end condition.
    for (double bad : {0.0, -5.0, nan, inf, -inf, 1e308}) {
        SCOPED_TRACE(bad);
        const double s = u.NeatScale(bad);
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_TRUE(std::isfinite(u.NeatScale(bad, 1)));
        for (int option = 0; option <= 4; ++option) EXPECT_TRUE(std::isfinite(u.NeatNumber(bad, option)));
        int subdivs = -1;
        const double g = u.appropriateGrid(bad, 20, subdivs);
        EXPECT_TRUE(std::isfinite(g));
        EXPECT_TRUE(std::isfinite(u.appropriateGrid(10000, bad, subdivs)));
        // At least one subdivision is required even for bad input, so a caller may divide a grid
        // interval by the result.
        EXPECT_GE(u.appropriateSubDivs(bad), 1);
        (void)u.NextNeatScale(bad, true);
    }
    // The lowest neat scale is 0.001, and a step of -1 from there does not go below it.
    EXPECT_EQ(u.NeatScale(0), 0.001);
    EXPECT_EQ(u.NeatScale(-1, -1), 0.001);
    int subdivs = 0;
    // A grid of 0 is the answer when either the scale or the wanted spacing is not positive.
    EXPECT_EQ(u.appropriateGrid(0, 20, subdivs), 0);
    EXPECT_EQ(u.appropriateGrid(10000, -1, subdivs), 0);
}

TEST_F(UnitsTest, GridsAndPlaces) {
    int subdivs = 0;
    // The results fit a spacing in millimetres on paper turned into metres on the ground: 10000 ×
    // 20 / 1000 = 200, and 1000000 × 50 / 1000 = 50000.
    EXPECT_EQ(u.appropriateGrid(10000, 20, subdivs), 200);
    EXPECT_EQ(subdivs, 4);
    EXPECT_EQ(u.appropriateGrid(1000000, 50, subdivs), 50000);
    EXPECT_EQ(subdivs, 5);
    // The subdivisions follow the leading digits and not the size of the interval: 200 is cut into
    // 4 parts, 50000 and 0.25 into 5, and 3000 into 3. An interval such as 7, with no neat
    // division, stays whole.
    EXPECT_EQ(u.appropriateSubDivs(0.25), 5);
    EXPECT_EQ(u.appropriateSubDivs(3000), 3);
    EXPECT_EQ(u.appropriateSubDivs(7), 1);
    EXPECT_EQ(u.appropriateDecPlaces(250), 1);
    u.LinearUnits = 1;
    // A kilometre is a thousand metres, so the same precision needs three more places than the 1
    // found in metres. For the small unit 4 the count stops at 0 and does not go negative.
    EXPECT_EQ(u.appropriateDecPlaces(250), 4);
    u.LinearUnits = 4;
    EXPECT_EQ(u.appropriateDecPlaces(250), 0);
    u.LinearUnits = 2;
    int places = -1;
    // The value is in metres. The function returns the unit code and hands the number of places
    // back through its second argument.
    EXPECT_EQ(u.appropriateLengthUnits(0.03, places), 4);
    EXPECT_EQ(places, 2);
    EXPECT_EQ(u.appropriateLengthUnits(12000, places), 1);
    EXPECT_EQ(places, 2);
}

TEST_F(UnitsTest, Dimensions) {
    // The third argument drops trailing zeros and a decimal point left bare, so 12 with three
    // places is "12". Zeros of the whole part must stay, which is why 100 with no places is tried
    // too.
    EXPECT_EQ(u.LinearDim(12.5, 3, true), "12.5");
    EXPECT_EQ(u.LinearDim(12, 3, true), "12");
    EXPECT_EQ(u.LinearDim(100, 0, true), "100");
    EXPECT_EQ(u.LinearDim(12.5, 3), "12.500");
    EXPECT_EQ(u.AppropriateLinearDim(2500, 1, true), "2.5km");
    // The dimension above was written in kilometres, yet the object's own unit must still be
    // metres afterwards.
    EXPECT_EQ(u.LinearUnits, 2);
    // Unlike the length, the area keeps its trailing zero although the same flag is passed: 50000
    // square metres are 5.0 ha.
    EXPECT_EQ(u.AppropriateAreaDim(50000, 1, true), "5.0 ha");
    EXPECT_EQ(u.LinearValue("abc"), 0);
    u.LinearUnits = 1;
    // LinearValue reads text in the current unit and returns metres, so 1.5 in kilometres is 1500.
    // Text that is no number reads as 0.
    EXPECT_EQ(u.LinearValue("1.5"), 1500);
    EXPECT_EQ(u.imperialDim(3), "");
}

TEST_F(UnitsTest, LengthTexts) {
    const std::string q = "\"";
    struct Case {
        const char* name;
        double value;
        int places, code;
        bool withUnits;
        std::string expect;
    };
    // Values are in metres. Codes 0 and 50 choose a metric or imperial unit by size, and far
    // distances lose their decimals. Compound units split the rest downwards: 2414.016 m is 1.5
    // miles, so 1 mile and 0.5 × 1760 = 880 yards, and 1.6764 m is 5.5 feet, so 5 ft 6 in. Code
    // 200 takes the value as radians. Values that are not finite give an empty text.
    const Case cases[] = {
        {"auto zero", 0, 3, 0, true, ""},
        {"auto km", -2500, 3, 0, true, "-2.500 km"},
        {"auto far km whole", 250000, 3, 0, true, "250 km"},
        {"auto mm", 0.0125, 1, 0, true, "12.5 mm"},
        {"imperial inches", 0.2, 1, 50, true, "7.9 " + q},
        {"imperial feet", 10, 1, 50, true, "32.8 ft"},
        {"imperial yards", 50, 1, 50, true, "54.7 yds"},
        {"imperial miles", 2000, 2, 50, true, "1.24 miles"},
        {"imperial far miles", 200000, 2, 50, true, "124 miles"},
        {"miles and yards", 2414.016, 2, 58, true, "1 miles 880.00 yd"},
        {"miles and yards bare", 2414.016, 2, 58, false, "1:880.00"},
        {"miles", 1609.344, 2, 51, true, "1.00 miles"},
        {"feet and inches", 1.6764, 1, 56, true, "5 ft 6.0 " + q},
        {"yards and inches", 1.0, 1, 57, false, "1 yd 3.4" + q},
        {"miles feet inches", 1609.344 + 0.3048 * 10.5, 1, 60, true, "1 miles 10 ft 6.0" + q},
        {"chains no suffix", 20.1168, 1, 63, true, "1.0"},
        {"kilometres", 1234567, 1, 1, true, "1,234.6 km"},
        {"radians as angle", M_PI, 2, 200, true, "180.00" + deg},
        {"not finite", nan, 2, 2, true, ""},
        {"infinite", inf, 2, 58, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(u.LengthStrEx(c.value, c.places, c.code, c.withUnits), c.expect);
    }
    // The factor is custom units per metre, so 3 metres become 3 × 2 = 6.0 rods. The name comes
    // from `u` here, not from the shared `units`.
    u.customLengthFactor = 2;
    u.customLengthUnit = "rods";
    EXPECT_EQ(u.LengthStrEx(3, 1, 79, true), "6.0 rods");
}

TEST_F(UnitsTest, ShortestLength) {
    // Kilometres are used only when they come out whole: 3000 is shorter as "3 Km", while 2500
    // would need a decimal and stays in metres.
    EXPECT_EQ(u.LengthStrLeast(2500, true), "2,500 m");
    EXPECT_EQ(u.LengthStrLeast(3000, true), "3 Km");
    EXPECT_EQ(u.LengthStrLeast(1250.000, true), "1,250 m");
    EXPECT_EQ(u.LengthStrLeast(12.5, false), "12.5");
}

// The group and decimal separators of every locale Qt offers (QLocale::matchingLocales): whole
// kilometres lose their grouped thousands by characters, and every text stays UTF-8.
TEST_F(UnitsTest, ShortestLengthInEveryLocale) {
    struct Case {
        const char* name;
        char32_t group, decimal;
    };
    // Several of these separators take two or three bytes in UTF-8. Cutting off a grouped ",000"
    // as four bytes works for the comma and the point only, and would leave part of a character
    // behind for the others.
    const Case cases[] = {
        {"English", U',', U'.'},        {"German", U'.', U','},
        {"French", U'\u202F', U','},    {"Russian", U'\u00A0', U','},
        {"Afrikaans", U'\u00A0', U'.'}, {"Arabic", U'\u066C', U'\u066B'},
        {"Swiss", U'\u2019', U'.'},     {"Swiss Romansh", U'\u2019', U','},
        {"Albanian", U'\u2E41', U'.'},
    };
    os->UKformatDecimals = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os->thousandseparator = c.group;
        os->decimalseparator = c.decimal;
        std::string g, d;
        utf8Append(g, c.group);
        utf8Append(d, c.decimal);
        EXPECT_EQ(u.LengthStrLeast(3000, true), "3 Km");
        // Only one group of zeros may go: a million metres is "1,000,000", and in kilometres
        // "1,000" has to remain.
        EXPECT_EQ(u.LengthStrLeast(1000000, true), "1" + g + "000 Km");
        // Without units the text is still in kilometres, so 123456000 metres give 123456 with its
        // separator.
        EXPECT_EQ(u.LengthStrLeast(123456000, false), "123" + g + "456");
        EXPECT_EQ(u.LengthStrLeast(2500.5, true), "2" + g + "500" + d + "5 m");
        // Each unit code meets values that are zero, below one, on and around a thousand,
        // negative, and large enough for several groups, so that separators appear in many
        // positions.
        for (const int code : {0, 1, 2, 4, 50, 51, 52, 53, 56, 57, 58, 59, 60, 61, 62, 79, 200, 202})
            for (const double v : {0.0, 0.25, 999.5, 1000.0, 1234.5678, 1e6, -3e7, 1e9 + 0.5}) {
                // LengthStrLeast takes no unit code, so the unit reaches it through the field.
                u.LinearUnits = code;
                const std::string texts[] = {u.LengthStrLeast(v, true), u.LengthStrLeast(v, false),
                                             u.LengthStrEx(v, 2, code, true),
                                             u.CoordStr(v, v, 0, code, true, 2)};
                for (const std::string& t : texts)
                    EXPECT_TRUE(isValidUtf8(t)) << code << " " << v << " " << t;
            }
        // The next locale starts with texts expected in metres, so the last code of the loop must
        // not stay set.
        u.LinearUnits = 2;
    }
}

TEST_F(UnitsTest, AreaTexts) {
    const std::string sq = "\xC2\xB2";
    // Area unit 0 chooses by size. 5e-4 square metres are 5 cm², and a tenth of that is shown as
    // 50 mm² and not as 0.50 cm². Areas of zero or less have no text.
    u.AreaUnits = 0;
    EXPECT_EQ(u.areaStrEx(5e-4, 2, true), "5.00 cm" + sq);
    EXPECT_EQ(u.areaStrEx(5e-5, 2, true), "50.00 mm" + sq);
    EXPECT_EQ(u.areaStrEx(0, 2, true), "");
    EXPECT_EQ(u.areaStrEx(-5, 2, true), "");
    EXPECT_EQ(u.areaStrEx(2.5e8, 2, true), "250 km" + sq);
    EXPECT_EQ(u.areaStrEx(5000, 2, true), "0.50 ha");
    u.AreaUnits = 150;
    // An acre is 4046.8564224 square metres, so ten of them must come out as exactly 10.0.
    EXPECT_EQ(u.areaStrEx(4046.8564224 * 10, 1, true), "10.0 acres");
    u.AreaUnits = 102;
    EXPECT_EQ(u.areaStr(12345, true), "1.23 ha");
    // A code that is no area unit gives an empty text, not a bare number.
    u.AreaUnits = 999;
    EXPECT_EQ(u.areaStrEx(12345, 2, true), "");
}

TEST_F(UnitsTest, AngleTexts) {
    // The fraction 0.9999999 is 3599.99964 seconds, which rounds to 3600. The carry has to run
    // through minutes into degrees, or the text would read 10 degrees 59 minutes 60 seconds. The
    // minutes format below needs the same carry from 59.99994.
    EXPECT_EQ(u.anglestr(10.9999999, 0, true, 202), "11" + deg + " 00' 0\"");
    // The sign is written once in front, and the parts behind it are those of the positive angle.
    EXPECT_EQ(u.anglestr(-10.5, 0, false, 202), "-10:30:0");
    EXPECT_EQ(u.anglestr(10.999999, 1, true, 201), "11" + deg + "0.0'");
    EXPECT_EQ(u.anglestr(180, 3, true, 203), "3.142 radians");
    EXPECT_EQ(u.anglestr(90, 0, false, 206), "100");
    EXPECT_EQ(u.anglestr(nan, 2, true, 202), "");
    EXPECT_EQ(u.anglestr(1e300, 0, false, 202).substr(0, 3), "100") << "huge angles are written, not cast";
    // The letter replaces the sign: a negative longitude is written as a positive number with W.
    // The last argument selects the full word in place of the letter.
    EXPECT_EQ(u.EastWestStr(-0.5, 200, 2, false), "0.50" + deg + " W");
    EXPECT_EQ(u.NorthSouthStr(12.25, 200, 2, true), "12.25" + deg + " North");
    // NaN is not less than zero, so the side falls to E while the number itself stays empty.
    EXPECT_EQ(u.EastWestStr(nan, 200, 2, false), " E");
}

TEST_F(UnitsTest, Coordinates) {
    u.LinearDecPlaces = 3;
    u.latlongDecPlaces = 6;
    // The two places passed here override the fields, which were set to 3 and 6 beforehand to show
    // below that CoordStr leaves them as they were.
    const std::string s = u.CoordStr(-1.5, 51.25, 0, 200, true, 2);
    EXPECT_EQ(s, "1.50" + deg + " W,  51.25" + deg + " N");
    EXPECT_EQ(u.LinearDecPlaces, 3);
    EXPECT_EQ(u.latlongDecPlaces, 6);
    EXPECT_EQ(u.CoordStr(1000.5, 20, 0, 0, true, 1), "1,000.5 m, 20.0 m");
    // Without a number of places the text has one decimal, the same count that
    // appropriateDecPlaces(250) gives in metres.
    EXPECT_EQ(u.CoordStr(1000.5, 20, 250.0, 0, false), "1,000.5, 20.0");
    EXPECT_FALSE(u.wantdecplaces);
}

TEST_F(UnitsTest, NationalGrid) {
    // The letters TG name the 100 km square whose corner is at 600000, 300000. The rest, 51409 and
    // 13177, gives the digits, cut to the cell size of the format: format 80 keeps whole
    // kilometres, 51 and 13.
    EXPECT_EQ(u.OrdnanceSurveyStr(651409, 313177, 83), "TG5140913177");
    EXPECT_EQ(u.OrdnanceSurveyStr(651409, 313177, 87), "TG 51409 13177");
    EXPECT_EQ(u.OrdnanceSurveyStr(651409, 313177, 80), "TG5113");
    // Format 84 has no letters and holds only the hundreds and tens digits of each rest: 40 from
    // 51409 and 17 from 13177.
    EXPECT_EQ(u.OrdnanceSurveyStr(651409, 313177, 84), "4017");
    double x = 0, y = 0;
    EXPECT_TRUE(u.OrdnanceSurveyToXY("TG5140913177", x, y));
    EXPECT_EQ(x, 651409);
    EXPECT_EQ(y, 313177);
    // Lower case and blanks are accepted. Three digits an axis mean a 100 m cell, and the point
    // returned is its south-west corner.
    EXPECT_TRUE(u.OrdnanceSurveyToXY("tg 514 131", x, y));
    EXPECT_EQ(x, 651400);
    EXPECT_EQ(y, 313100);
    // Refused are empty and too short texts, an odd number of digits, which cannot be split
    // between two axes, the letter I, which the grid does not use, squares starting with O or J,
    // and six digits an axis, finer than a metre.
    for (const char* bad : {"", "OV1234", "JA1234", "T", "TG1", "TI1234", "SV123456789012"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(u.OrdnanceSurveyToXY(bad, x, y));
    }
    // At a square's edge the digits name the cell the point lies in, never the next square's.
    EXPECT_EQ(u.OrdnanceSurveyStr(470400.43, 899840.03, 80), "NK7099");
    // Rounding to whole metres would give 500000 on both axes, which belongs to another square, so
    // the fraction has to be cut off.
    EXPECT_EQ(u.OrdnanceSurveyStr(499999.5, 499999.5, 83), "SE9999999999");
    // Far away the reference is still made at once and holds the reduced square.
    EXPECT_EQ(u.OrdnanceSurveyStr(1e18, 1e18, 83).substr(0, 2), "JV");
    EXPECT_EQ(u.OrdnanceSurveyStr(nan, 0, 83), "");
}

// Text, point, text: each reference reads back to the south-west corner of the cell it was made
// from, which gives the same text again; points lie on and beside the edges of cells and squares.
TEST_F(UnitsTest, NationalGridReadsBackToItsCell) {
    struct Format {
        int format;
        // The side of one cell in metres, used below as the allowed distance to the corner read
        // back. Format 84 is left out because its text lacks the square's letters and cannot be
        // placed again.
        double cell;
    };
    const Format formats[] = {{80, 1000}, {81, 100}, {82, 10}, {83, 1}, {85, 100}, {86, 10}, {87, 1}};
    // The offsets sit on, just after and just before cell edges. The 1e-9 survives being added to
    // the largest northing, since doubles near 1.3 million are about 2e-10 apart.
    const double offsets[] = {0,     1e-7,    0.4,     0.5,          0.6,   1,           9.5,   49.5,
                              99.5,  499.5,   500,     999.5,        999.6, 1000 - 1e-9, 50000, 99499.5,
                              99950, 99999.5, 99999.6, 100000 - 1e-9};
    int failures = 0;
    for (const Format& f : formats)
        for (int sx = 0; sx < 7; ++sx)
            for (int sy = 0; sy < 13; ++sy) {
                // "O" and "J", east of 500 km above the southern squares, are not read back.
                if (sx >= 5 && sy >= 5) continue;
                for (const double dx : offsets)
                    for (const double dy : offsets) {
                        const double x = sx * 100000.0 + dx, y = sy * 100000.0 + dy;
                        const std::string text = u.OrdnanceSurveyStr(x, y, f.format);
                        double rx = -1, ry = -1;
                        const bool read = u.OrdnanceSurveyToXY(text, rx, ry);
                        // The test is half open: the corner may equal the point, but the point
                        // must lie less than one cell beyond it. With format 80, 651409 reads back
                        // as 651000, which is 409 away and within 1000.
                        const bool inCell = read && rx <= x && x < rx + f.cell && ry <= y && y < ry + f.cell;
                        // Failures are counted and only the first ten are reported, because the
                        // loops make 7 × 75 × 400 = 210,000 round trips.
                        if (!inCell || u.OrdnanceSurveyStr(rx, ry, f.format) != text) {
                            if (++failures <= 10)
                                ADD_FAILURE() << f.format << ": " << x << ", " << y << " -> " << text
                                              << " -> " << rx << ", " << ry;
                        }
                    }
            }
    EXPECT_EQ(failures, 0);
}

// Values and places as a damaged settings file or drawing may hold them, through every text of
// every unit code: each call ends, and the texts stay short (no text grows with the places asked).
TEST_F(UnitsTest, TextsOfBadValuesInEveryUnit) {
    // Besides the values that are not finite there are the largest magnitudes, the smallest
    // positive double, and negative zero, which can leave a stray minus sign.
    const double values[] = {nan, inf, -inf, 1e308, -1e308, 5e-324, -0.0, 1e15, 123.456};
    const int places[] = {-1000000, -1, 0, 3, 1000000};
    std::vector<int> codes;
    for (int code = -2; code <= 260; ++code) codes.push_back(code);
    // These add codes beyond the continuous range, among them "per" units and both ends of int.
    // The minimum is written as a subtraction because 2147483648 does not fit an int literal.
    for (int code : {999, 1002, 1102, 1200, 2147483647, -2147483647 - 1}) codes.push_back(code);
    size_t longest = 0;
    auto keep = [&](const std::string& s) { longest = std::max(longest, s.size()); };
    for (const int code : codes) {
        SCOPED_TRACE(code);
        u.LinearUnits = code;
        // areaStrEx and the dimension functions take no unit code, so the code under test has to
        // be put into the fields as well.
        u.AreaUnits = code;
        u.angleUnits = code;
        u.latlongUnits = code;
        u.PaperUnits = code;
        u.FontUnits = code;
        keep(u.LongUnitsName(code));
        keep(u.shortUnitName(code));
        for (const double v : values) {
            keep(u.LengthStrEx(v, 3, code, true));
            keep(u.areaStrEx(v, 3, true));
            keep(u.anglestr(v, 3, true, code));
            keep(u.EastWestStr(v, code, 3, true));
            keep(u.NorthSouthStr(v, code, 3, false));
            keep(u.CoordStr(v, -v, 1000, code, true, 3));
            keep(u.OrdnanceSurveyStr(v, v, code));
            (void)u.FromMetric(v, code);
            (void)u.ToMetric(v, code);
            for (const int p : places) {
                keep(u.LinearDim(v, p, true));
                keep(u.AppropriateLinearDim(v, p, true));
                keep(u.AppropriateAreaDim(v, p, true));
                keep(u.LengthStrEx(v, p, code, false));
                keep(u.areaStrEx(v, p, false));
                keep(u.anglestr(v, p, false, code));
            }
        }
    }
    // 1e308 written out has 309 digits, about 411 characters with its commas, and a coordinate
    // holds two such numbers. The limit leaves room for that but not for a million decimal places.
    EXPECT_LT(longest, 2000u);
}

TEST_F(UnitsTest, Conversions) {
    EXPECT_DOUBLE_EQ(u.ToMetric(1, 51), 1609.344);
    EXPECT_DOUBLE_EQ(u.FromMetric(1609.344, 51), 1);
    // FromMetric is called for its side effect: with a code that chooses by size it records the
    // chosen unit, which autoUnit then returns. 1500 metres are short of a mile, so the choice is
    // 52 and not 51.
    u.FromMetric(1500, 50);
    EXPECT_EQ(u.autoUnit(), 52);
    u.FromMetric(2500, 0);
    EXPECT_EQ(u.autoUnit(), 1);
    u.FromMetric(50000, 100);
    EXPECT_EQ(u.autoUnit(), 102);
    EXPECT_TRUE(u.isMetric(103));
    EXPECT_FALSE(u.isMetric(53));
    EXPECT_FALSE(u.isMetric(250));
    u.customLengthFactor = 5;
    // The factor multiplies on the way out of metres and divides on the way back: 2 × 5 = 10 and
    // 10 / 5 = 2.
    EXPECT_EQ(u.FromMetric(2, 79), 10);
    EXPECT_EQ(u.ToMetric(10, 79), 2);
    EXPECT_DOUBLE_EQ(u.unitfactor(1), 0.001);
}

} // namespace
