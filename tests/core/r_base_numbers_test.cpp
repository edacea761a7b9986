/*
 * Checks how numbers, booleans, colours and file names are turned into text and back through the
 * os object, mostly with tables of input and expected result. Reading and writing depend on
 * separators stored in os, which the tests change in place, so the setting made last governs the
 * calls after it. Calls with UK in their name keep the point as decimal separator whatever those
 * fields hold. Failure is reported differently by each reader: a false result, a fixed mark, a
 * zero, an untouched output or an exception, and the tests pin down which.
 */
#include "coretest.h"

#include "graphics.h"
#include "sysutils.h"

#include <cmath>
#include <limits>

namespace {

class NumbersTest : public OsTest {
  protected:
    // A locale with ',' as decimal separator and '.' for thousands.
    void commaLocale() {
        // Both fields change together: were the point left as decimal separator, "1.234,5" could
        // not be read as 1234.5.
        os->decimalseparator = U',';
        os->thousandseparator = U'.';
    }
};

// ---- fixed decimals ----

// Half-way values round away from zero on their 18 significant digits, unlike Round (halves to
// even); values whose binary form lies below the half round down.
TEST_F(NumbersTest, FixedDecimalsRoundHalvesAwayFromZero) {
    struct Case {
        double d;
        int decplaces;
        const char* text;
    };
    // 2.675 is stored as 2.67499999999999982..., so it gives 2.67, while 0.005 is stored slightly
    // above the half and gives 0.01. Rounding may carry into a new digit, as in 99.5 to 100. A
    // result that rounds to zero loses its minus sign, and a negative count of decimals acts as 0.
    const Case cases[] = {
        {0.5, 0, "1"},
        {1.5, 0, "2"},
        {2.5, 0, "3"},
        {3.5, 0, "4"},
        {-0.5, 0, "-1"},
        {-2.5, 0, "-3"},
        {0.125, 2, "0.13"},
        {0.375, 2, "0.38"},
        {-0.125, 2, "-0.13"},
        {1.0625, 3, "1.063"},
        {99.5, 0, "100"},
        {9.5, 0, "10"},
        {0.005, 2, "0.01"},
        {2.675, 2, "2.67"},
        {1.005, 2, "1.00"},
        {0.045, 2, "0.04"},
        {-0.4, 0, "0"},
        {-0.0, 2, "0.00"},
        {-0.001, 2, "0.00"},
        {1234.5, 6, "1234.500000"},
        {999.9999996, 6, "1000.000000"},
        {0.1 + 0.2, 17, "0.30000000000000004"},
        // 18 significant digits, then zeros.
        {1.0 + std::numeric_limits<double>::epsilon(), 20, "1.00000000000000022000"},
        {1e20, 0, "100000000000000000000"},
        {123456789012345678901.0, 0, "123456789012345684000"},
        {1e-7, 6, "0.000000"},
        {0, 0, "0"},
        {7, -2, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(os->DoubleToStrUK(c.d, c.decplaces), c.text);
    }
    EXPECT_EQ(std::nearbyint(2.5), 2.0); // what Round does with the same value
    // Without a count, six decimals are written; the two special values below give words instead
    // of digits.
    EXPECT_EQ(os->DoubleToStrUK(1234.5), "1234.500000");
    EXPECT_EQ(os->DoubleToStrUK(std::nan("")), "NAN");
    EXPECT_EQ(os->DoubleToStrUK(-HUGE_VAL, 2), "-INF");
}

TEST_F(NumbersTest, SeparatorsOfTheLocaleAndStoredForms) {
    EXPECT_EQ(os->DoubleToStr(3.14159, 2, U','), "3,14");
    // A char as second argument is taken as the separator and leaves the default six decimals,
    // whereas an int there, as in the calls with 1, sets the number of decimals.
    EXPECT_EQ(os->DoubleToStr(3.14159, ','), "3,141590");
    EXPECT_EQ(os->DoubleToStr(-2.0, 1, U'٫'), "-2٫0");
    // With no decimals the separator is left out too.
    EXPECT_EQ(os->DoubleToStr(2.5, 0, U','), "3");
    commaLocale();
    EXPECT_EQ(os->DoubleToStr(2.5, 1), "2,5");
    EXPECT_EQ(os->DoubleToStr(1234567.25), "1234567,250000"); // no thousands separators
    EXPECT_EQ(os->DoubleToStrUK(2.5, 1), "2.5");
    // Here 3 is an upper limit: 2.500 loses its trailing zeros, unlike the fixed count of
    // DoubleToStr.
    EXPECT_EQ(os->DoubleToString(2.5, 3), "2,5");
    EXPECT_EQ(os->DoubleToStringUK(2.5, 3), "2.5");
    // The flag overrides the comma separators still set in os, for reading as well as writing.
    // Without it, the point in "1,234.5" would be dropped as a thousands separator.
    os->UKformatDecimals = true;
    EXPECT_EQ(os->DoubleToStr(2.5, 1), "2.5");
    double d = 0;
    EXPECT_TRUE(os->StrToDouble("1,234.5", d)); // the UK form throughout
    EXPECT_EQ(d, 1234.5);
}

TEST_F(NumbersTest, OnlyTheDecimalsNeeded) {
    struct Case {
        double d;
        int max;
        int decimals;
        const char* text;
    };
    // The value is rounded to max places before trailing zeros are dropped, so 2.99999 becomes
    // 3.000 and needs 0 decimals, while 0.0005 becomes 0.001 and needs all 3.
    const Case cases[] = {
        {2.5, 3, 1, "2.5"},
        {2.0, 3, 0, "2"},
        {2.99999, 3, 0, "3"},
        {0.1, 10, 1, "0.1"},
        {-1.25, 3, 2, "-1.25"},
        {1.23456, 0, 0, "1"},
        {0.0004, 3, 0, "0"},
        {0.0005, 3, 3, "0.001"},
        {1.0 / 3, 12, 12, "0.333333333333"},
        {1e15 + 0.5, 2, 1, "1000000000000000.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(os->getdecplaces(c.d, c.max), c.decimals);
        EXPECT_EQ(os->DoubleToStringUK(c.d, c.max), c.text);
        EXPECT_EQ(os->DoubleToString(c.d, c.max, U'.'), c.text);
    }
    EXPECT_EQ(os->getdecplaces(0.1), 1);
    // A third never ends, so the result shows the default limit of 10.
    EXPECT_EQ(os->getdecplaces(1.0 / 3), 10);
    EXPECT_EQ(os->CardinalToStr(4294967295u), "4294967295");
}

// ---- reading numbers ----

TEST_F(NumbersTest, ReadsDoublesInBothForms) {
    struct Case {
        const char* name;
        const char* s;
        bool locale; // read with the ',' locale, else the UK form
        bool ok;
        double d;
    };
    // Thousands separators are dropped without checking the grouping, which is why "1,5" reads as
    // 15 in the UK form. Blanks may lead but not trail. A value too small for a double succeeds as
    // 0, but one too large fails.
    const Case cases[] = {
        {"locale with thousands", "1.234,5", true, true, 1234.5},
        {"locale point is a thousands separator", "1.5", true, true, 15},
        {"UK with thousands", "1,234.5", false, true, 1234.5},
        {"UK comma dropped", "1,5", false, true, 15},
        {"leading blanks", "  -2.5", false, true, -2.5},
        {"plus sign and exponent", "+1.5e3", false, true, 1500},
        {"fraction only", "-.5", false, true, -0.5},
        {"point at the end", "3.", false, true, 3},
        {"tiny value", "1e-400", false, true, 0},
        {"trailing blank", "2.5 ", false, false, 0},
        {"empty", "", false, false, 0},
        {"point alone", ".", false, false, 0},
        {"exponent without digits", "1e", false, false, 0},
        {"overflow", "1e400", false, false, 0},
        {"words", "nan", false, false, 0},
        {"hexadecimal", "0x10", false, false, 0},
        {"two points", "1.2.3", false, false, 0},
        {"non-ASCII digit", "١", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.locale) {
            commaLocale();
        } else {
            // The separators persist in os from one row to the next, so a row after a comma row
            // has to set them back.
            os->decimalseparator = U'.';
            os->thousandseparator = U',';
        }
        double d = -7;
        const bool ok = c.locale ? os->StrToDouble(c.s, d) : os->StrToDoubleUK(c.s, d);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(d, c.d);
        }
        // The one-argument form returns 0 on failure, so its caller cannot tell bad text from a
        // real zero.
        EXPECT_EQ(c.locale ? os->StrToDouble(c.s) : os->StrToDoubleUK(c.s), c.ok ? c.d : 0.0);
    }
    double d = -7;
    EXPECT_FALSE(os->StrToDouble("", d));
    EXPECT_EQ(d, -7); // left alone
    // Both separators lie outside ASCII and take several bytes in UTF-8, so they must be matched
    // as whole characters, not single bytes.
    os->decimalseparator = U'٫';
    os->thousandseparator = U'\u202F';
    EXPECT_EQ(os->StrToDouble("1\u202F234٫5"), 1234.5);
    EXPECT_TRUE(os->IsNumeric("12٫5"));
    EXPECT_FALSE(os->IsNumeric("12.5x"));
}

// Stored numbers keep their value through text whatever the locale's separators.
TEST_F(NumbersTest, StoredNumbersRoundTripUnderACommaLocale) {
    commaLocale();
    const double values[] = {0, 1, -1, 0.5, 2.25, -1234.125, 1e-6, 123456789.123456, -0.000001, 98765.4321};
    for (double v : values) {
        SCOPED_TRACE(v);
        const std::string stored = os->DoubleToStrUK(v);
        EXPECT_EQ(stored.find(','), std::string::npos);
        // Six decimals are written, so rounding moves a value by at most half of 0.000001, which
        // is the tolerance here.
        EXPECT_NEAR(os->StrToDoubleUK(stored), v, 5e-7);
        const std::string shown = os->DoubleToStr(v);
        EXPECT_EQ(shown.find('.'), std::string::npos);
        EXPECT_NEAR(os->StrToDouble(shown), v, 5e-7);
        // Exact equality holds for these values, which have at most six decimals: 98765.4321 is
        // written back as just that. Ten decimals would not be enough for a value such as 1.0 / 3.
        EXPECT_EQ(os->StrToDoubleUK(os->DoubleToStringUK(v, 10)), v);
    }
}

TEST_F(NumbersTest, ReadsIntegers) {
    struct Case {
        const char* s;
        bool ok;
        int value;
    };
    // Hexadecimal input may fill all 32 bits and wraps to a signed value, so "$FFFFFFFF" is -1,
    // but decimal input must fit the signed range: "2147483648" fails.
    const Case cases[] = {
        {"42", true, 42},
        {"  -7", true, -7},
        {"+7", true, 7},
        {"007", true, 7},
        {"$FF", true, 255},
        {"$ff", true, 255},
        {"0xFF", true, 255},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"42 ", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"- 5", false, 0},
        {"٣", false, 0},
        {"-99999999", false, -99999999}, // the failure mark itself counts as a failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        int i = 5;
        EXPECT_EQ(os->StrToInt(c.s, i), c.ok);
        // A failed read overwrites the 5 with the mark -99999999, unlike StrToDouble, which leaves
        // its output alone.
        EXPECT_EQ(i, c.ok ? c.value : -99999999);
        // Bad text gives 0 here, but "-99999999" is a valid number and comes back as itself,
        // though the two-argument form reports it as failed.
        EXPECT_EQ(os->StrToInt(c.s), c.ok || c.value == -99999999 ? c.value : 0);
    }
}

TEST_F(NumbersTest, ReadsCardinals) {
    struct Case {
        const char* s;
        bool ok;
        uint32_t value;
    };
    // Values above 32 bits are cut to their low 32 bits rather than refused: 4294967297 is 2^32 +
    // 1 and gives 1. Text that is negative or reaches 2^63 fails.
    const Case cases[] = {
        {"4294967295", true, 4294967295u}, {"4294967296", true, 0}, {"4294967297", true, 1},
        {"$FFFFFFFF", true, 4294967295u},  {"-1", false, 0},        {"abc", false, 0},
        {"9223372036854775808", false, 0}, {" 12", true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        uint32_t v = 99;
        EXPECT_EQ(os->StrToCardinal(c.s, v), c.ok);
        // On failure the 99 must survive, so a caller may preset a default.
        EXPECT_EQ(v, c.ok ? c.value : 99u);
    }
    EXPECT_EQ(os->StrToCardinal("-1"), 4294967295u); // the one-argument form cuts negatives too
    EXPECT_EQ(os->StrToCardinal("4294967296"), 0u);
    EXPECT_THROW(os->StrToCardinal("abc"), EConvertError);
    EXPECT_THROW(os->StrToCardinal("1 "), EConvertError);
}

// ---- booleans and colours ----

TEST_F(NumbersTest, BooleanTexts) {
    EXPECT_EQ(os->BoolAsStr(true), "yes");
    EXPECT_EQ(os->BoolAsStr(false), "no");
    // Case is ignored but blanks are not trimmed, and whatever is not recognised as true counts as
    // false.
    for (const char* t : {"yes", "Yes", "TRUE", "1", "y", "T"}) EXPECT_TRUE(os->StrAsBool(t)) << t;
    for (const char* f : {" yes", "no", "", "2", "ja", "yes "}) EXPECT_FALSE(os->StrAsBool(f)) << f;
    struct Case {
        const char* s;
        uint8_t v;
    };
    // The codes are 0 for no, 1 for yes, 2 for unknown and 3 for maybe; empty and unrecognised
    // text both give 2, and so does not pass for a no.
    const Case fuzzy[] = {{"YES", 1}, {"t", 1},     {"False", 0}, {"0", 0},
                          {"n", 0},   {"Maybe", 3}, {"", 2},      {"x", 2}};
    for (const Case& c : fuzzy) EXPECT_EQ(os->StrAsFuzzyBool(c.s), c.v) << c.s;
    EXPECT_EQ(os->fuzzyBoolAsStr(0), "no");
    EXPECT_EQ(os->fuzzyBoolAsStr(1), "yes");
    EXPECT_EQ(os->fuzzyBoolAsStr(2), "unknown");
    EXPECT_EQ(os->fuzzyBoolAsStr(3), "maybe");
    EXPECT_EQ(os->fuzzyBoolAsStr(200), "unknown");
}

TEST_F(NumbersTest, ColourFromThreeIntegers) {
    struct Case {
        const char* s;
        int colour;
    };
    // The first number fills the lowest byte: "0,128,255" is 128 * 256 + 255 * 65536 = 16744448.
    // Each part keeps its low 8 bits, so 300 becomes 44. Missing or unreadable parts count as 0,
    // as does the quoted "1,2", which forms a single part.
    const Case cases[] = {
        {"0,128,255", 16744448}, {"255", 255},  {"", 0},         {" 1 , 2 , 3 ", 0x030201},
        {"300,0,0", 44},         {"x,1,", 256}, {"$10,0,0", 16}, {"\"1,2\",3,4", 0x040300},
    };
    for (const Case& c : cases) EXPECT_EQ(os->strToRGB(c.s), c.colour) << c.s;
}

TEST_F(NumbersTest, ToleranceAndLocaleCharacters) {
    // These two lines place the default snap between 0.0000005 and 0.0000011.
    EXPECT_TRUE(os->isEqual(1.0, 1.0000005));
    EXPECT_FALSE(os->isEqual(1.0, 1.0000011));
    EXPECT_FALSE(os->isEqual(0, 1, 1)); // the difference must be below the snap
    EXPECT_TRUE(os->isEqual(0, 0.99, 1));
    // An unknown locale item returns the fallback passed in.
    EXPECT_EQ(os->GetLocaleChar(0x7777, U'?'), U'?');
    EXPECT_EQ(os->GetLocaleChar(LOCALE_SDECIMAL, U'?'), FormatSettings().DecimalSeparator);
}

TEST_F(NumbersTest, ShortenedFileNames) {
    // One unit per character shows the steps of the shortening.
    auto chars = [](const std::string& s) { return static_cast<int>(s.size()); };
    const std::string name = "/home/user/maps/europe/file.dra";
    EXPECT_EQ(MinimizeName(name, 100, chars), name);
    // The full name has 31 characters. Leading directories go one at a time until the rest fits:
    // keeping user would take 30, dropping it leaves 25, within 27. At 12 the leading slash goes
    // too, and the bare file name is returned even when it is wider than the limit.
    EXPECT_EQ(MinimizeName(name, 27, chars), "/.../maps/europe/file.dra");
    EXPECT_EQ(MinimizeName(name, 20, chars), "/.../europe/file.dra");
    EXPECT_EQ(MinimizeName(name, 13, chars), "/.../file.dra");
    EXPECT_EQ(MinimizeName(name, 12, chars), ".../file.dra");
    EXPECT_EQ(MinimizeName(name, 3, chars), "file.dra");
    EXPECT_EQ(MinimizeName("file.dra", 1, chars), "file.dra");

    TCanvas canvas;
    EXPECT_EQ(os->shortenedFilename(&canvas, 10, ""), "");
    EXPECT_EQ(os->shortenedFilename(&canvas, 100000, name), name);
    const std::string small = os->shortenedFilename(&canvas, 5, name);
    EXPECT_EQ(small, "file.dra");
    // Measured with the canvas's own font, so that a limit one below this width forces at least
    // one directory out whatever font is in use.
    const int full = FontTextWidth(canvas.Font.Name, canvas.Font.Size(), false, false, name);
    ASSERT_GT(full, 0);
    const std::string middle = os->shortenedFilename(&canvas, full - 1, name);
    EXPECT_EQ(middle.substr(0, 5), "/.../");
    EXPECT_LE(FontTextWidth(canvas.Font.Name, canvas.Font.Size(), false, false, middle), full - 1);
}

} // namespace
