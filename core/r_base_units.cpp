// Units of measure (TunitsRec, Tunits).
#include "r_base.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

// ==== units of measure ====

Tunits* units = nullptr;

namespace {

// One row of the unit table: a code with its settings name and the names shown to the user.
// Lengths, areas and angles share a single range of codes, so the code alone picks the row and two
// rows must not carry the same one.
struct UnitNameRec {
    int code;
    // Name written to settings. unitNameToCode must know its lower-case form, since the text is
    // read back through that lookup; a row added here without an entry there would be saved but
    // come back as -1000.
    const char* stored;
    const char* longName;
    const char* shortName; // null: the long name
    // When true, LongUnitName returns longName as it stands and does not pass it through unitWord.
    bool longAsIs;
    // The same for the short name, used for symbols such as the degree sign or "rad" that are not
    // to be translated.
    bool shortAsIs;
};

// Codes 79 and 199 take the custom names; codes 80-84 have a stored name only.
constexpr UnitNameRec unitNames[] = {
    {0, "metric", "metric (automatic)", nullptr, false, false},
    {1, "Kilometres", "Kilometre", "km", false, false},
    {2, "metres", "metre", "m", false, false},
    {3, "centimetres", "centimetre", "cm", false, false},
    {4, "millimetres", "millimetre", "mm", false, false},
    {5, "micrometres", "micrometre", "\xC2\xB5m", false, false},
    {6, "nanometres", "nanometre", "nm", false, false},
    {7, "picometres", "picometre", "pm", false, false},
    {50, "imperial", "imperial (automatic)", nullptr, false, false},
    {51, "miles", "mile", "miles", false, false},
    {52, "yards", "yard", "yd", false, false},
    {53, "feet", "foot", "ft", false, false},
    {54, "inches", "inch", "inches", false, false},
    {55, "points", "point", "pt", false, false},
    {56, "feet and inches", "feet and inches", nullptr, true, false},
    {57, "yards and inches", "yards and inches", nullptr, true, false},
    {58, "miles and yards", "miles and yards", nullptr, true, false},
    {59, "miles and feet", "miles and feet", nullptr, true, false},
    {60, "miles, feet and inches", "miles, feet and inches", nullptr, true, false},
    {61, "miles, yards and inches", "miles, yards and inches", nullptr, true, false},
    {62, "US survey feet", "US survey foot", "survey ft", false, false},
    {63, "chains", "chain", "chains", false, false},
    {80, "uk national grid - km", "", "", true, true},
    {81, "uk national grid - 100m", "", "", true, true},
    {82, "uk national grid - 10m", "", "", true, true},
    {83, "uk national grid - metres", "", "", true, true},
    {84, "ordnance survey land parcel", "", "", true, true},
    {100, "metric area", "metric (automatic)", nullptr, false, false},
    {101, "square kilometres", "square kilometre", "km\xC2\xB2", false, false},
    {102, "hectares", "hectare", "ha", false, false},
    {103, "square metres", "square metre", "m\xC2\xB2", false, false},
    {104, "square centimetres", "square centimetre", "cm\xC2\xB2", false, false},
    {105, "square millimetres", "square millimetre", "mm\xC2\xB2", false, false},
    {106, "square micrometres", "square micrometre", "\xC2\xB5m\xC2\xB2", false, false},
    {107, "square nanometres", "square nanometre", "nm\xC2\xB2", false, false},
    {150, "imperial area", "imperial (automatic)", nullptr, false, false},
    {151, "square miles", "square mile", "mile\xC2\xB2", false, false},
    {152, "acres", "acre", "acre", false, false},
    {153, "square yards", "square yard", "yd\xC2\xB2", false, false},
    {154, "square feet", "square foot", "ft\xC2\xB2", false, false},
    {155, "square inches", "square inch", "inch\xC2\xB2", false, false},
    {156, "square survey feet", "square survey foot", "survey ft\xC2\xB2", false, false},
    {200, "degrees", "degree", "\xC2\xB0", false, true},
    {201, "degrees and minutes", "degrees and minutes", nullptr, false, false},
    {202, "degrees, minutes and seconds", "degrees, minutes, and seconds", nullptr, false, false},
    {203, "radians", "radian", "rad", false, true},
    {204, "minutes", "minute", "'", false, true},
    {205, "seconds", "second", "\"", false, true},
    {206, "grads", "grad", "gon", false, true},
    {207, "pixels", "pixel", "px", false, true},
    {250, "objects", "object", "object", false, false},
};

// Linear search that gives null for a code without a row. Codes 79 and 199 have none either, so
// the naming methods test those two before calling this and then test the pointer.
const UnitNameRec* findUnit(int code) {
    for (const UnitNameRec& u : unitNames)
        if (u.code == code) return &u;
    return nullptr;
}

// Translates through os when it exists. An empty term, or a call made before os is set, gives the
// term back, so unit texts can be built in English without it.
std::string unitWord(const std::string& term) {
    if (term.empty() || !os) return term;
    return os->wd("units", term);
}

// Reads a number of decimal places from settings text. Without os the whole trimmed text must be
// one integer that fits: " 3 " gives 3, while "3x" or a value too large for int gives 0.
int placesOf(const std::string& s) {
    if (os) return os->StrToInt(s);
    int v = 0;
    const std::string t = Trim(s);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() ? v : 0;
}

// Uses the global object when there is one, because the custom unit names live in a Tunits. Before
// that a temporary does the lookup; its constructor runs setdef, which calls the member lookup and
// not this function, so there is no recursion.
int codeOfName(const std::string& name) {
    if (units) return units->unitNameToCode(name);
    const Tunits plain;
    return plain.unitNameToCode(name);
}

// Counterpart of codeOfName for saving, with the same choice between the global object and a
// temporary.
std::string storedNameOf(int code) {
    if (units) return units->rawLongUnitsName(code);
    const Tunits plain;
    return plain.rawLongUnitsName(code);
}

// The conversion factor of a code: value in the unit = metric value / factor.
double unitFactor(int code) {
    // Lengths are in metres per unit, areas in square metres per unit, and radians and grads in
    // degrees per unit. Imperial values are built from the yard: a mile is 0.9144 * 1760 =
    // 1609.344, a point is 1/72 inch, or 0.9144 / 2592. Mixed units such as 58 to 61 take the
    // factor of their largest part. The default of 1 serves the base units and also the automatic
    // codes, which are resolved elsewhere before scaling.
    switch (code) {
    case 1: return 1000;
    case 3: return 0.01;
    case 4: return 0.001;
    case 5: return 0.000001;
    case 6: return 1e-9;
    case 7: return 1e-12;
    case 51: case 58: case 59: case 60: case 61: return 0.9144 * 1760;
    case 52: case 57: return 0.9144;
    case 53: case 56: return 0.9144 / 3;
    case 54: return 0.9144 / 36;
    case 55: return 0.9144 / 2592;
    case 62: return 0.304800609;
    case 63: return 0.9144 * 22;
    case 101: return 1000000;
    case 102: return 10000;
    case 104: return 0.0001;
    case 105: return 0.000001;
    case 106: return 1e-12;
    case 107: return 1e-18;
    case 151: return 0.83612736 * 3097600;
    case 152: return 0.83612736 * 4840;
    case 153: return 0.83612736;
    case 154: return 0.83612736 / 9;
    case 155: return 0.83612736 / 1296;
    case 156: return 0.092903411;
    case 203: return 57.29577951308232;
    case 206: return 360.0 / 400;
    default: return 1;
    }
}

// The neat series and the step series of NeatNumber: values times a power of ten, generated from a
// start by multiplying by the ratio of the next series value to the current one in extended
// precision, so that the values below 100 carry the generator's rounding as stored settings expect.
struct NeatSeries {
    const double* values;
    // Must equal the length of values; it is passed as a literal beside the array, so adding an
    // entry to a table means changing the count at each use too.
    int count;
    // Rounds results of 100 and above to whole numbers, which stops the rounding error of the
    // repeated multiplication from building up.
    bool wholeFrom100;
};
// Each table starts at 1, rises and stays below 10; the 10 that closes the decade is supplied by
// NeatStepper::step.
constexpr double neatValues[] = {1, 1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9};
constexpr double neatValues1[] = {1, 1.25, 1.5, 2, 2.5, 3.5, 5, 7.5};
constexpr double neatValues2[] = {1, 1.25, 2.5, 5};
constexpr double neatValues4[] = {1, 2.5, 5};

// Walks a series upward without end. index tells which table entry current stands for, apart from
// its power of ten, so a start must be a power of ten to match index 0.
struct NeatStepper {
    NeatSeries series;
    double current;
    int index = 0;
    void step() {
        // After the last entry the next value is 10, which is entry 0 of the following decade.
        // With {1, 2.5, 5} the ratios are 2.5, 2 and 2, so 1 goes to 2.5, 5, 10, 25 and so on.
        const double next = index + 1 < series.count ? series.values[index + 1] : 10;
        const long double ratio = static_cast<long double>(next) / series.values[index];
        current = static_cast<double>(static_cast<long double>(current) * ratio);
        index = (index + 1) % series.count;
        if (series.wholeFrom100 && current >= 100) current = std::nearbyint(current);
    }
};

// Scales and numbers beyond this have no neat value of their own; the step loops stop there.
constexpr double neatCeiling = 1e300;

// Rounds to seven decimals, removing the noise that the stepper leaves on small values.
double round7(double v) {
    return std::nearbyint(v * 10000000) / 10000000;
}

// The decimal separator of number texts as UTF-8.
std::string utf8Char(char32_t c) {
    std::string s;
    utf8Append(s, c);
    return s;
}

// Whole part of a non-negative finite value as text, without grouping.
std::string wholeText(double v) {
    return os ? os->DoubleToStr(std::trunc(v), 0) : std::to_string(static_cast<long long>(v));
}

} // namespace

// ---- TunitsRec ----

TunitsRec::TunitsRec() {
    clear();
}

// These defaults appear in three places that must agree: here, in the fallbacks of loadFromIni and
// in the def column of defKeys. getdef leaves out values equal to def, and setdef relies on this
// method to bring them back.
void TunitsRec::clear() {
    LinearUnits = 2;
    LinearDecPlaces = 3;
    AreaUnits = 102;
    areaDecPlaces = 2;
    angleUnits = 200;
    angleDecPlaces = 2;
    latlongUnits = 200;
    latlongDecPlaces = 6;
    PaperUnits = 4;
    PaperDecplaces = 2;
    FontUnits = 4;
    FontDecplaces = 2;
    altitudeUnits = 2;
    altitudeDecPlaces = 3;
    osdigits = 8;
}

// A null ini leaves the record as it was. Otherwise every field is assigned, since an absent key
// yields the fallback given here. Units are held as names and go through codeOfName, so custom
// names resolve only if the global object already knows them.
void TunitsRec::loadFromIni(TKXini* ini) {
    if (!ini) return;
    const std::string s = "units";
    LinearUnits = codeOfName(ini->readString(s, "linear", "metres"));
    LinearDecPlaces = ini->readInteger(s, "linear dec places", 3);
    AreaUnits = codeOfName(ini->readString(s, "area", "hectares"));
    areaDecPlaces = ini->readInteger(s, "area dec places", 2);
    angleUnits = codeOfName(ini->readString(s, "angle", "degrees"));
    angleDecPlaces = ini->readInteger(s, "angle dec places", 2);
    latlongUnits = codeOfName(ini->readString(s, "lat long", "degrees"));
    latlongDecPlaces = ini->readInteger(s, "lat long dec places", 6);
    PaperUnits = codeOfName(ini->readString(s, "paper", "millimetres"));
    PaperDecplaces = ini->readInteger(s, "paper dec places", 2);
    FontUnits = codeOfName(ini->readString(s, "font", "millimetres"));
    FontDecplaces = ini->readInteger(s, "font dec places", 2);
    altitudeUnits = codeOfName(ini->readString(s, "altitude", "metres"));
    altitudeDecPlaces = ini->readInteger(s, "altitude dec places", 3);
    osdigits = ini->readInteger(s, "OS digits", 8);
}

// Writes the section that loadFromIni reads, with the same keys. Units are stored as untranslated
// names, so the file does not depend on the language in use or on the numeric codes.
void TunitsRec::saveToIni(TKXini* ini) const {
    if (!ini) return;
    const std::string s = "units";
    ini->writestring(s, "linear", storedNameOf(LinearUnits));
    ini->writeInteger(s, "linear dec places", LinearDecPlaces);
    ini->writestring(s, "area", storedNameOf(AreaUnits));
    ini->writeInteger(s, "area dec places", areaDecPlaces);
    ini->writestring(s, "angle", storedNameOf(angleUnits));
    ini->writeInteger(s, "angle dec places", angleDecPlaces);
    ini->writestring(s, "lat long", storedNameOf(latlongUnits));
    ini->writeInteger(s, "lat long dec places", latlongDecPlaces);
    ini->writestring(s, "paper", storedNameOf(PaperUnits));
    ini->writeInteger(s, "paper dec places", PaperDecplaces);
    ini->writestring(s, "font", storedNameOf(FontUnits));
    ini->writeInteger(s, "font dec places", FontDecplaces);
    ini->writestring(s, "altitude", storedNameOf(altitudeUnits));
    ini->writeInteger(s, "altitude dec places", altitudeDecPlaces);
    ini->writeInteger(s, "OS digits", osdigits);
}

// Gives the section of saveToIni as text lines, with the same keys and order, closed by a blank
// line. A field added to one of the two has to be added to the other and to loadFromIni.
void TunitsRec::saveToList(TStringList* list) const {
    if (!list) return;
    auto i = [](int v) { return std::to_string(v); };
    list->Add("[units]");
    list->Add("linear=" + storedNameOf(LinearUnits));
    list->Add("linear dec places=" + i(LinearDecPlaces));
    list->Add("area=" + storedNameOf(AreaUnits));
    list->Add("area dec places=" + i(areaDecPlaces));
    list->Add("angle=" + storedNameOf(angleUnits));
    list->Add("angle dec places=" + i(angleDecPlaces));
    list->Add("lat long=" + storedNameOf(latlongUnits));
    list->Add("lat long dec places=" + i(latlongDecPlaces));
    list->Add("paper=" + storedNameOf(PaperUnits));
    list->Add("paper dec places=" + i(PaperDecplaces));
    list->Add("font=" + storedNameOf(FontUnits));
    list->Add("font dec places=" + i(FontDecplaces));
    list->Add("altitude=" + storedNameOf(altitudeUnits));
    list->Add("altitude dec places=" + i(altitudeDecPlaces));
    list->Add("OS digits=" + i(osdigits));
    list->Add("");
}

// ---- Tunits: names and storage ----

Tunits::Tunits() {
    // An empty definition means all defaults, so this sets every field of the record and turns
    // fixedDecimal on.
    setdef("");
}

// Untranslated name for settings; unitNameToCode is its inverse. An unknown code gives an empty
// string.
std::string Tunits::rawLongUnitsName(int unittype) const {
    if (unittype == 79) return customLengthUnit;
    if (unittype == 199) return customAreaUnit;
    const UnitNameRec* u = findUnit(unittype);
    return u ? u->stored : "";
}

// Singular name for display, translated unless the row says otherwise. It is empty for an unknown
// code and for codes 80 to 84, which have no display name.
std::string Tunits::LongUnitName(int unittype) const {
    if (unittype == 79) return customLengthUnit;
    if (unittype == 199) return customAreaUnit;
    const UnitNameRec* u = findUnit(unittype);
    if (!u) return "";
    return u->longAsIs ? std::string(u->longName) : unitWord(u->longName);
}

// Falls back to the long name when the row has no short one, as with "miles and feet". The unknown
// code takes the same path and ends as an empty string.
std::string Tunits::shortUnitName(int unittype) const {
    if (unittype == 79) return customLengthUnit;
    if (unittype == 199) return customAreaUnit;
    const UnitNameRec* u = findUnit(unittype);
    if (!u || !u->shortName) return LongUnitName(unittype);
    return u->shortAsIs ? std::string(u->shortName) : unitWord(u->shortName);
}

// Codes above 1000 mean "per unit": 1002 is 1000 + 2 and gives "per metre", built from the
// singular name. Up to 1000 the result is the translated settings name. A "per" code whose unit
// has no singular name gives an empty string.
std::string Tunits::LongUnitsName(int unittype) const {
    if (unittype <= 1000) return unitWord(rawLongUnitsName(unittype));
    const std::string one = LongUnitName(unittype - 1000);
    return one.empty() ? "" : "per " + one;
}

// Inverse of rawLongUnitsName, not sensitive to case. The text passes through three steps: "per "
// prefixes are counted, anything up to a colon is dropped, and the rest is looked up in the
// tables. The empty name counts as metres, and -1000 stands for no match.
int Tunits::unitNameToCode(const std::string& name) const {
    std::string s = name.empty() ? "metres" : LowerCase(name);
    // "per X" is 1000 + the code of "Xs". A name of many "per " (a damaged settings file) is read
    // in one pass: one level of recursion per "per " ran out of stack on a long enough value.
    int per = 0;
    size_t from = 0;
    while (s.compare(from, 4, "per ") == 0) {
        from += 4;
        if (per == 0) {
            // These singulars do not become the stored plural by adding an "s" ("foot" and
            // "feet"), so they are answered here before the general rule below.
            const std::string rest = s.substr(from);
            if (rest == "foot") return 1053;
            if (rest == "square foot") return 1154;
            if (rest == "square survey foot") return 1156;
            if (rest == "inch") return 1054;
            if (rest == "square inch") return 1155;
        }
        ++per;
    }
    if (per > 0) {
        // No unit is per a thousand others; the code would soon leave the integers.
        if (per > 1000) return -1000;
        // The singular becomes the plural the tables hold: "per metre" turns into "metres", code
        // 2, and the result is 1000 + 2 = 1002. The call below cannot recurse further, because no
        // "per " is left at the front.
        s = s.substr(from) + std::string(static_cast<size_t>(per), 's');
        return 1000 * per + unitNameToCode(s);
    }
    // Text up to the first colon is a label and is ignored, so "length: km" is read as "km". The
    // blanks left behind it go in the trim that follows.
    const size_t colon = s.find(':');
    if (colon != std::string::npos) s.erase(0, colon + 1);
    s = Trim(s);
    // A name that is only blanks (or a prefix with nothing after it) is metres, like the empty
    // name: an unnamed custom unit must not catch it.
    if (s.empty()) return 2;
    struct Entry {
        const char* name;
        int code;
    };
    // Names in these tables must be in lower case, because s was lowered above and the comparison
    // is exact. Several names may lead to one code, such as "hectares" and "ha".
    static constexpr Entry first[] = {
        {"metric", 0},
        {"metric area", 100},
        {"imperial", 50},
        {"imperial area", 150},
        {"objects", 250},
        {"none", 250},
        {"square kilometres", 101},
        {"hectares", 102},
        {"ha", 102},
        {"square metres", 103},
        {"square centimetres", 104},
        {"square millimetres", 105},
        {"square micrometres", 106},
        {"square nanometres", 107},
        {"square miles", 151},
        {"acres", 152},
        {"square yards", 153},
        {"square feet", 154},
        {"square inches", 155},
        {"square survey feet", 156},
    };
    static constexpr Entry lengths[] = {
        {"kilometres", 1},
        {"km", 1},
        {"metres", 2},
        {"m", 2},
        {"centimetres", 3},
        {"cm", 3},
        {"millimetres", 4},
        {"mm", 4},
        {"micrometres", 5},
        {"nanometres", 6},
        {"picometres", 7},
        {"miles", 51},
        {"yards", 52},
        {"yd", 52},
        {"feet", 53},
        {"ft", 53},
        {"'", 53},
        {"inches", 54},
        {"\"", 54},
        {"points", 55},
        {"pt", 55},
        {"feet and inches", 56},
        {"yards and inches", 57},
        {"miles and yards", 58},
        {"miles and feet", 59},
        {"miles, feet and inches", 60},
        {"miles, yards and inches", 61},
        {"us survey feet", 62},
        // Not in the lookup the names came from, though saved settings hold it: chains were read
        // back as no unit at all.
        {"chains", 63},
        {"uk national grid - metres", 83},
        {"uk national grid - 10m", 82},
        {"uk national grid - 100m", 81},
        {"uk national grid - km", 80},
        {"ordnance survey land parcel", 84},
    };
    static constexpr Entry angles[] = {
        {"degrees", 200},
        {"minutes", 204},
        {"seconds", 205},
        {"degrees and minutes", 201},
        {"degrees, minutes and seconds", 202},
        {"radians", 203},
        {"grads", 206},
        {"pixels", 207},
    };
    // The order of the searches settles clashes of names. A custom length called "miles" is still
    // read as 51, since lengths come before it, but one called "degrees" is read as 79, since
    // angles come after it.
    for (const Entry& e : first)
        if (s == e.name) return e.code;
    // Custom names are compared in lower case too, so a name with capitals is found again.
    if (!customAreaUnit.empty() && s == LowerCase(Trim(customAreaUnit))) return 199;
    for (const Entry& e : lengths)
        if (s == e.name) return e.code;
    if (!customLengthUnit.empty() && s == LowerCase(Trim(customLengthUnit))) return 79;
    for (const Entry& e : angles)
        if (s == e.name) return e.code;
    // No table and no custom name matched. The value lies outside the codes of the unit table, so
    // findUnit has no row for it.
    return -1000;
}

namespace {

// Ties one key of the compact definition text to a field of the record through a member pointer,
// so that getdef and setdef share a single list and cannot drift apart.
struct DefKey {
    const char* key;
    int TunitsRec::*field;
    // Value that getdef leaves out; it has to equal what clear() assigns, or the setting would
    // change on a round trip.
    int def;
    // True for a unit code, written by name; false for a plain number.
    bool isUnit;
};
// The keys differ from those of the ini section ("linear places" here, "linear dec places" there),
// so the two formats cannot be read by each other's loader. Keys must be in lower case, as setdef
// lowers what it reads.
constexpr DefKey defKeys[] = {
    {"linear", &TunitsRec::LinearUnits, 2, true},
    {"linear places", &TunitsRec::LinearDecPlaces, 3, false},
    {"area", &TunitsRec::AreaUnits, 102, true},
    {"area places", &TunitsRec::areaDecPlaces, 2, false},
    {"angle", &TunitsRec::angleUnits, 200, true},
    {"angle places", &TunitsRec::angleDecPlaces, 2, false},
    {"latlong", &TunitsRec::latlongUnits, 200, true},
    {"latlong places", &TunitsRec::latlongDecPlaces, 6, false},
    {"paper", &TunitsRec::PaperUnits, 4, true},
    {"paper places", &TunitsRec::PaperDecplaces, 2, false},
    {"font", &TunitsRec::FontUnits, 4, true},
    {"font places", &TunitsRec::FontDecplaces, 2, false},
    {"altitude", &TunitsRec::altitudeUnits, 2, true},
    {"altitude places", &TunitsRec::altitudeDecPlaces, 3, false},
    {"os digits", &TunitsRec::osdigits, 8, false},
};

} // namespace

// Lists only the fields that differ from the defaults, one "key=value" per line. With LinearUnits
// at 1 and the rest unchanged the result is the single line "linear=Kilometres"; with nothing
// changed it is empty.
std::string Tunits::getdef() const {
    std::string result;
    for (const DefKey& k : defKeys) {
        const int v = this->*k.field;
        if (v == k.def) continue;
        result += std::string(k.key) + "=" + (k.isUnit ? rawLongUnitsName(v) : std::to_string(v)) + sLineBreak;
    }
    return result;
}

// Inverse of getdef. Everything is reset first, because keys missing from the text stand for their
// defaults; without the reset old values would survive. Unknown keys and lines without "=" are
// skipped, and for a repeated key the last line wins.
void Tunits::setdef(const std::string& value) {
    clear();
    fixedDecimal = true;
    size_t start = 0;
    while (start < value.size()) {
        // Either line-break character ends a line, so a CR LF pair produces an empty line in
        // between, which the test for "=" skips.
        size_t end = value.find_first_of("\r\n", start);
        if (end == std::string::npos) end = value.size();
        const std::string line = value.substr(start, end - start);
        start = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = LowerCase(Trim(line.substr(0, eq)));
        const std::string v = line.substr(eq + 1);
        for (const DefKey& k : defKeys) {
            if (key != k.key) continue;
            // Blank text needs care for the area: unitNameToCode reads an empty name as metres,
            // which is a length, so an empty area value is set to hectares instead.
            if (!k.isUnit)
                this->*k.field = placesOf(v);
            else if (Trim(v).empty() && key == "area")
                AreaUnits = 102;
            else
                this->*k.field = unitNameToCode(v);
            break;
        }
    }
}

// ---- Tunits: numbers and scales ----

std::string Tunits::decimalSep() const {
    // Must be the separator that os puts into numbers, because LinearDim and LengthStrLeast search
    // for it to trim zeros. It is returned as a string since it can take more than one byte in
    // UTF-8.
    if (!os || os->UKformatDecimals) return ".";
    return utf8Char(os->decimalseparator);
}

std::string Tunits::word(const std::string& term) const {
    return unitWord(term);
}

// Includes the blank before the unit, so callers can append the result as it is whether units are
// wanted or not.
std::string Tunits::suffix(const std::string& term, bool withUnits) const {
    return withUnits ? " " + unitWord(term) : std::string();
}

// Groups the digits before the decimal separator in threes. Texts of up to two characters need no
// grouping and return at once, which also keeps the empty string away from the body[0] below.
std::string Tunits::commaize(const std::string& s) const {
    if (utf8Length(s) <= 2) return s;
    std::string dec = ".", thou = ",";
    if (os && !os->UKformatDecimals) {
        dec = utf8Char(os->decimalseparator);
        thou = utf8Char(os->thousandseparator);
    }
    std::string body = s;
    const bool negative = body[0] == '-';
    // The sign is set aside so that it does not count as a digit; otherwise "-123456" would become
    // "-,123,456".
    if (negative) body.erase(0, 1);
    // Positions count from 0 here; the digits before the decimal separator are ASCII.
    const size_t d = std::min(body.find(dec), body.size());
    std::string result;
    result.reserve(body.size() + body.size() / 3 + 1);
    for (size_t p = 0; p < body.size(); ++p) {
        // A separator goes in where the number of digits still to come before the decimal point is
        // a multiple of three. For "1234567.89" d is 7, so it falls before positions 1 and 4:
        // "1,234,567.89". Decimals have p >= d and are left alone.
        if (p > 0 && p < d && (d - p) % 3 == 0) result += thou;
        result += body[p];
    }
    return negative ? "-" + result : result;
}

std::string Tunits::scalestr(double scale) const {
    if (!std::isfinite(scale) || !os) return "";
    // Fewer decimals as the scale grows: 2.5 gets up to 4, 25 up to 2, and from 100 on there are
    // none.
    const int places = scale < 0.5 ? 6 : scale < 1 ? 5 : scale < 4 ? 4 : scale < 10 ? 3 : scale < 40 ? 2 : scale < 100 ? 1 : 0;
    return "1: " + commaize(os->DoubleToString(scale, places));
}

// Takes a value already converted to its unit. A negative decplaces means 2, and unlike
// simplelengthStrEx it does not look at fixedDecimal.
std::string Tunits::simpleareaStrEx(double value, int decplaces) const {
    if (!os) return "";
    return commaize(os->DoubleToStr(value, decplaces < 0 ? 2 : decplaces));
}

std::string Tunits::areaStr(double value, bool withUnits) const {
    return areaStrEx(value, areaDecPlaces, withUnits);
}

// ---- Tunits: length, area, coordinate and angle text ----

std::string Tunits::simplelengthStrEx(double value, int decplaces) const {
    // Takes a value already converted to its unit; angles use it too. With a negative decplaces
    // the number of places is left to os, and fixedDecimal chooses between the two formatting
    // calls of os.
    if (!os) return "";
    if (decplaces < 0) decplaces = os->getdecplaces(value, 2);
    return commaize(fixedDecimal ? os->DoubleToStr(value, decplaces) : os->DoubleToString(value, decplaces));
}

// Formats a length given in metres, or an angle in radians for codes 200 to 202. The work is done
// on the absolute value and the sign is put back at the end, so the size thresholds and the
// splitting into whole and remaining parts need not handle negatives. A value that is not finite
// gives an empty string.
std::string Tunits::LengthStrEx(double value, int decPlaces, int linearUnits, bool withUnits) {
    if (!std::isfinite(value)) return "";
    const bool negative = value < 0;
    const double v = std::fabs(value);
    const std::string q = "\"";
    std::string s;
    switch (linearUnits) {
    case 0:
        if (v >= 1000) {
            // wantdecplaces is set by CoordStr while it runs, so that coordinates keep the places
            // asked for. Otherwise kilometres get 3 places below 100 km and none from there on.
            const int places = wantdecplaces ? decPlaces : v < 100000 ? 3 : 0;
            s = simplelengthStrEx(v / 1000, places) + suffix("km", withUnits);
        } else if (v >= 1)
            s = simplelengthStrEx(v, decPlaces) + suffix("m", withUnits);
        else if (v >= 0.001)
            s = simplelengthStrEx(v * 1000, decPlaces) + suffix("mm", withUnits);
        else if (v >= 1e-6)
            s = simplelengthStrEx(v * 1e6, decPlaces) + suffix("\xC2\xB5m", withUnits);
        else if (v >= 1e-9)
            s = simplelengthStrEx(v * 1e9, decPlaces) + suffix("nm", withUnits);
        else if (v >= 1e-12)
            s = simplelengthStrEx(v * 1e12, decPlaces) + suffix("pm", withUnits);
        break;
    case 50: {
        // Automatic imperial works in yards. From 176000 yards (100 miles) miles are whole, from
        // 1760 they have decimals, from 100 feet the text is in yards, from 1 foot in feet, and
        // below that in inches.
        const double y = v / 0.9144;
        if (y >= 176000)
            s = simplelengthStrEx(y / 1760, 0) + suffix("miles", withUnits);
        else if (y >= 1760)
            s = simplelengthStrEx(y / 1760, decPlaces) + suffix("miles", withUnits);
        else if (3 * y >= 100)
            s = simplelengthStrEx(y, decPlaces) + suffix("yds", withUnits);
        else if (3 * y >= 1)
            s = simplelengthStrEx(3 * y, decPlaces) + suffix("ft", withUnits);
        else
            s = simplelengthStrEx(36 * y, decPlaces) + suffix(q, withUnits);
        break;
    }
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
    case 51: case 52: case 53: case 54: case 55: case 62: case 63: case 79: case 207: {
        static const std::pair<int, const char*> words[] = {
            {1, "km"}, {2, "m"}, {3, "cm"}, {4, "mm"}, {5, "\xC2\xB5m"}, {6, "nm"}, {7, "pm"}, {51, "miles"},
            {52, "yd"}, {53, "ft"}, {54, "\""}, {55, "pt"}, {62, "ft US"}};
        if (linearUnits == 79) {
            // The custom factor is units per metre, so it multiplies, whereas unitFactor is metres
            // per unit and divides.
            s = simpleareaStrEx(v * customLengthFactor, decPlaces);
            if (withUnits) s += " " + customLengthUnit;
            break;
        }
        s = simplelengthStrEx(v / unitFactor(linearUnits), decPlaces);
        for (const auto& [code, w] : words)
            if (code == linearUnits) s += suffix(w, withUnits);
        break;
    }
    case 56: {
        // The length in feet is split into whole feet and a remainder in inches: 1.9 m is 6.2336
        // ft, so 6 ft and 0.2336 * 12 = 2.80 inches, written "6:2.80" without units at two places.
        const double f = v / 0.9144 * 3;
        const double feet = std::trunc(f);
        const std::string inches = simplelengthStrEx((f - feet) * 12, decPlaces);
        s = withUnits ? simplelengthStrEx(feet, 0) + suffix("ft", true) + " " + inches + " " + q
                      : simplelengthStrEx(feet, 0) + ":" + inches;
        break;
    }
    case 57: {
        const double y = v / 0.9144;
        const double yards = std::trunc(y);
        s = simplelengthStrEx(yards, 0) + " " + word("yd") + " " + simplelengthStrEx((y - yards) * 36, decPlaces) + q;
        break;
    }
    case 58: case 59: case 60: case 61: {
        // Whole miles come first and the fraction is spread over the smaller units. For 2000 m the
        // rest after 1 mile is 427.23 yards, which code 58 writes as "1:427.23". Code 61 splits
        // once more into 427 yards and 0.2266 * 36 = 8.16 inches, giving "1:427:8.16".
        const double m = v / 1609.344;
        const double miles = std::trunc(m);
        const double frac = m - miles;
        const std::string whole = simplelengthStrEx(miles, 0);
        if (linearUnits == 58 || linearUnits == 59) {
            const bool yards = linearUnits == 58;
            const std::string rest = simplelengthStrEx(frac * (yards ? 1760 : 5280), decPlaces);
            s = withUnits ? whole + suffix("miles", true) + " " + rest + suffix(yards ? "yd" : "ft", true)
                          : whole + ":" + rest;
        } else {
            const bool feet = linearUnits == 60;
            const double parts = frac * (feet ? 5280 : 1760);
            const double wholeParts = std::trunc(parts);
            const std::string mid = simplelengthStrEx(wholeParts, 0);
            const std::string inches = simplelengthStrEx((parts - wholeParts) * (feet ? 12 : 36), decPlaces);
            s = withUnits ? whole + suffix("miles", true) + " " + mid + suffix(feet ? "ft" : "yd", true) + " " +
                                inches + q
                          : whole + ":" + mid + ":" + inches;
        }
        break;
    }
    case 200: case 201: case 202:
        // Radians become degrees here. The form of the text then follows angleUnits and
        // angleDecPlaces, not linearUnits or decPlaces.
        s = anglestr(v * 57.29577951308232, withUnits);
        break;
    default:
        s = simplelengthStrEx(v, decPlaces);
        break;
    }
    // An empty text stays empty and gets no sign of its own. It arises in automatic metric when
    // the value is below 1e-12, zero included.
    return negative && !s.empty() ? "-" + s : s;
}

std::string Tunits::LengthStrEx(double value, int decPlaces, bool withUnits) {
    return LengthStrEx(value, decPlaces, LinearUnits, withUnits);
}

std::string Tunits::LengthStr(double value, bool withUnits) {
    return LengthStrEx(value, LinearDecPlaces, LinearUnits, withUnits);
}

// Shortest form of a length: the text of LengthStrEx is taken apart, zeros at the end of the
// decimals are dropped and the unit is put back. For example 12.500 m becomes "12.5 m".
std::string Tunits::LengthStrLeast(double value, bool withUnits) {
    std::string s = LengthStrEx(value, LinearDecPlaces, LinearUnits, withUnits);
    std::string unit;
    if (withUnits) {
        // The unit is split off first because the trimming below looks at the end of the number.
        const size_t blank = s.find(' ');
        if (blank != std::string::npos) {
            unit = s.substr(blank + 1);
            s.erase(blank);
        }
    }
    const std::string sep = decimalSep();
    // Trimming goes on only while a decimal separator is present. Once the separator itself is
    // removed the loop ends, so the zeros of a whole number such as "1,200" survive.
    while (s.find(sep) != std::string::npos && !s.empty() &&
           (s.back() == '0' || (s.size() >= sep.size() && s.compare(s.size() - sep.size(), sep.size(), sep) == 0))) {
        if (s.back() == '0')
            s.pop_back();
        else
            s.erase(s.size() - sep.size());
    }
    // The grouped thousands are three digits and the locale's group separator, which may take
    // several bytes (U+00A0, U+202F): four characters, not four bytes.
    const int chars = utf8Length(s);
    // Whole thousands of metres are turned into kilometres by cutting the last group from the
    // text: "5,000" loses its four last characters and becomes "5" with the unit "Km". The length
    // test makes sure that something is left in front of that group.
    if (LinearUnits == 2 && value > 0 && std::fmod(value, 1000) == 0 && chars > 4) {
        s.erase(utf8Offset(s, chars - 4));
        unit = "Km";
    }
    return withUnits ? s + " " + unit : s;
}

std::string Tunits::altitudeStr(double value, bool withunits) {
    return LengthStrEx(value, altitudeDecPlaces, altitudeUnits, withunits);
}

std::string Tunits::altitudeStr(double value, int decplaces, bool withunits) {
    return LengthStrEx(value, decplaces, altitudeUnits, withunits);
}

// Formats an area given in square metres in the unit of AreaUnits. Automatic codes choose the unit
// by size; the other codes divide by unitFactor or multiply by its inverse. Codes that are not
// areas, and values that are not finite, give an empty string.
std::string Tunits::areaStrEx(double value, int decplaces, bool withUnits) const {
    if (!std::isfinite(value)) return "";
    const std::string sq = "\xC2\xB2";
    auto num = [&](double v, int places, const std::string& w) {
        return simpleareaStrEx(v, places) + suffix(w, withUnits);
    };
    switch (AreaUnits) {
    case 0:
    case 100:
        // Steps are tested from the largest down, so their order matters. Hectares begin at 1000
        // square metres, so 2500 is written as 0.25 ha. Values below 1e-18, zero and negatives
        // among them, reach the empty string at the end.
        if (value >= 1e8) return num(value / 1e6, 0, "km" + sq);
        if (value >= 1e6) return num(value / 1e6, 2, "km" + sq);
        if (value >= 1000) return num(value / 10000, decplaces, "ha");
        if (value >= 1) return num(value, decplaces, "m" + sq);
        if (value >= 1e-4) return num(value * 10000, decplaces, "cm" + sq);
        if (value >= 1e-6) return num(value * 1e6, decplaces, "mm" + sq);
        if (value >= 1e-12) return num(value * 1e12, decplaces, "\xC2\xB5m" + sq);
        if (value >= 1e-18) return num(value * 1e18, decplaces, "nm" + sq);
        return "";
    // The imperial automatic area is written the same whether it is stored as 50 or as 150.
    case 50:
    case 150: {
        // The value in square yards, compared with 100 square miles (309760000), one square mile
        // (3097600) and one acre (4840). The tests are strict, so exactly one acre is still
        // written in square yards.
        const double y = value / 0.83612736;
        if (y > 309760000) return num(y / 3097600, 0, "mile" + sq);
        if (y > 3097600) return num(y / 3097600, 2, "mile" + sq);
        if (y > 4840) return num(y / 4840, decplaces, "acres");
        if (y > 1) return num(y, decplaces, "yd" + sq);
        if (9 * y > 1) return num(9 * y, decplaces, "ft" + sq);
        return num(1296 * y, decplaces, "inch" + sq);
    }
    case 101: return num(value / unitFactor(101), decplaces, "km" + sq);
    case 102: return num(value / unitFactor(102), decplaces, "ha");
    case 103: return num(value, decplaces, "m" + sq);
    case 104: return num(value / unitFactor(104), decplaces, "cm" + sq);
    case 105: return num(value / unitFactor(105), decplaces, "mm" + sq);
    case 106: return num(value / unitFactor(106), decplaces, "\xC2\xB5m" + sq);
    case 107: return num(value * 1e18, decplaces, "nm" + sq);
    case 151: return num(value / unitFactor(151), decplaces, "mile" + sq);
    case 152: return num(value / unitFactor(152), decplaces, "acres");
    case 153: return num(value / unitFactor(153), decplaces, "yd" + sq);
    case 154: return num(value / unitFactor(154), decplaces, "ft" + sq);
    case 155: return num(value / unitFactor(155), decplaces, "inch" + sq);
    case 156: return num(value / unitFactor(156), decplaces, "ft" + sq + " US");
    // customAreaFactor is units per square metre, hence the multiplication. The name is the user's
    // own and is not translated.
    case 199: return simpleareaStrEx(value * customAreaFactor, decplaces) + (withUnits ? " " + customAreaUnit : "");
    default: return "";
    }
}

// Formats an angle given in degrees. The parameter angleUnits hides the member of the same name,
// so the form comes from the argument alone. The sign is taken off first, so that truncation
// splits degrees and minutes the same way on both sides of zero.
std::string Tunits::anglestr(double value, int decplaces, bool withUnits, int angleUnits) const {
    if (!std::isfinite(value)) return "";
    const double a = std::fabs(value);
    const std::string sign = value < 0 ? "-" : "";
    const std::string deg = "\xC2\xB0";
    switch (angleUnits) {
    case 200:
        return sign + simplelengthStrEx(a, decplaces) + (withUnits ? deg : "");
    case 202: {
        double d = std::trunc(a);
        const double minutes = (a - d) * 60;
        double m = std::trunc(minutes);
        std::string sec = simplelengthStrEx((minutes - m) * 60, decplaces);
        // The seconds are below 60 as a number, so a text starting with "60" comes from rounding
        // and has to be carried. 59.999999 degrees leaves 59 minutes and 59.9964 seconds; at two
        // places that is "60.00", so the seconds become zero, the minutes pass 59 and the degrees
        // go to 60.
        if (sec.rfind("60", 0) == 0) {
            sec = simplelengthStrEx(0, decplaces);
            m += 1;
            if (m >= 60) {
                m = 0;
                d += 1;
            }
        }
        std::string mm = wholeText(m);
        // Minutes have two digits, so 5 is written "05".
        if (mm.size() < 2) mm = "0" + mm;
        return withUnits ? sign + wholeText(d) + deg + " " + mm + "' " + sec + "\""
                         : sign + wholeText(d) + ":" + mm + ":" + sec;
    }
    case 203:
        // Degrees times pi / 180.
        return sign + simplelengthStrEx(a * 0.017453292519943295, decplaces) + suffix("radians", withUnits);
    case 206:
        return sign + simplelengthStrEx(a * 400 / 360, decplaces) + suffix("grads", withUnits);
    default: {
        double d = std::trunc(a);
        std::string mm = simplelengthStrEx((a - d) * 60, decplaces);
        // The same carry for degrees and minutes: at two places 12.99999 degrees would show 60.00
        // minutes and is written as 13 degrees and zero minutes instead.
        if (mm.rfind("60", 0) == 0) {
            mm = simplelengthStrEx(0, decplaces);
            d += 1;
        }
        return withUnits ? sign + wholeText(d) + deg + mm + "'" : sign + wholeText(d) + ":" + mm;
    }
    }
}

std::string Tunits::angleStr(double value, int decplaces, bool withUnits) const {
    return anglestr(value, decplaces, withUnits, angleUnits);
}

std::string Tunits::anglestr(double value, bool withUnits) const {
    return anglestr(value, angleDecPlaces, withUnits, angleUnits);
}

namespace {

// The word, or its first character only.
std::string compassWord(const std::string& w, bool longformat) {
    // Cuts by character and not by byte, since a translated word can start with a letter of
    // several bytes.
    return longformat ? w : utf8Copy(w, 0, 1);
}

} // namespace

// The direction word takes the place of the sign, so the number is formatted from the absolute
// value. Zero counts as east.
std::string Tunits::EastWestStr(double value, int latLongUnits, int decplaces, bool longformat) {
    const int saved = angleUnits;
    // angleStr reads its unit from the member, so the member is swapped for the call and put back
    // right after.
    angleUnits = latLongUnits;
    const std::string s = angleStr(std::fabs(value), decplaces, true);
    angleUnits = saved;
    const bool east = value >= 0 || std::isnan(value);
    return s + " " + compassWord(word(east ? "East" : "West"), longformat);
}

// Works like the east-west method with the other pair of words; zero counts as north.
std::string Tunits::NorthSouthStr(double value, int latlongunits, int decplaces, bool longformat) {
    const int saved = angleUnits;
    angleUnits = latlongunits;
    const std::string s = angleStr(std::fabs(value), decplaces, true);
    angleUnits = saved;
    const bool north = value >= 0 || std::isnan(value);
    return s + " " + compassWord(word(north ? "North" : "South"), longformat);
}

std::string Tunits::EastWestStr(double value) {
    return EastWestStr(value, latlongUnits, latlongDecPlaces, false);
}

std::string Tunits::NorthSouthStr(double value) {
    return NorthSouthStr(value, latlongUnits, latlongDecPlaces, false);
}

std::string Tunits::EastWestStr(double value, int decplaces) {
    return EastWestStr(value, latlongUnits, decplaces, false);
}

std::string Tunits::NorthSouthStr(double value, int decplaces) {
    return NorthSouthStr(value, latlongUnits, decplaces, false);
}

// Formats a pair of coordinates. The format picks the form: 80 to 87 a grid reference, 200 to 202
// longitude and latitude, others two lengths in LinearUnits. Settings are passed to the called
// methods through members, which are changed here and restored before the return, so the code
// between must not return early.
std::string Tunits::CoordStr(double x, double y, double scale, int format, bool withunits, int decplaces) {
    wantdecplaces = true;
    const int savedPlaces = LinearDecPlaces;
    // Explicit places win; 0 means not given, and then a scale other than 0 decides through
    // appropriateDecPlaces. With neither, the current LinearDecPlaces stays in force.
    if (decplaces != 0)
        LinearDecPlaces = decplaces;
    else if (scale != 0)
        LinearDecPlaces = appropriateDecPlaces(scale);
    if (LinearDecPlaces < 0) LinearDecPlaces = 0;
    std::string result;
    if (format >= 80 && format <= 87) {
        result = OrdnanceSurveyStr(x, y, format);
    } else if (format >= 200 && format <= 202) {
        // The short EastWestStr and NorthSouthStr take unit and places from these members.
        const int savedUnits = latlongUnits, savedLL = latlongDecPlaces;
        latlongUnits = format;
        latlongDecPlaces = decplaces;
        result = EastWestStr(x) + ",  " + NorthSouthStr(y);
        latlongUnits = savedUnits;
        latlongDecPlaces = savedLL;
    } else {
        result = LengthStr(x, withunits) + ", " + LengthStr(y, withunits);
    }
    LinearDecPlaces = savedPlaces;
    wantdecplaces = false;
    return result;
}

std::string Tunits::CoordStr(double x, double y, double scale, int format, bool withunits) {
    return CoordStr(x, y, scale, format, withunits, 0);
}

std::string Tunits::CoordStr(double x, double y, int format, bool withunits) {
    return CoordStr(x, y, 0, format, withunits, 0);
}

std::string Tunits::CoordStr(double x, double y, bool withunits) {
    return CoordStr(x, y, 0, coordinateFormat, withunits, 0);
}

std::string Tunits::CoordStr(double x, double y) {
    return CoordStr(x, y, 0, coordinateFormat, true, 0);
}

std::string Tunits::CoordStr(double x, double y, int decplaces) {
    const int saved = LinearDecPlaces;
    // The member is set instead of passing decplaces on, because the called method takes 0 as not
    // given. This way lengths can be written with no decimals at all.
    LinearDecPlaces = decplaces;
    const std::string result = CoordStr(x, y, 0, coordinateFormat, true, 0);
    LinearDecPlaces = saved;
    return result;
}

// Builds a grid reference from metres east and north. The first letter names a 500 km square, the
// second a 100 km square in it, and the digits give the position inside that. For x 530000 and y
// 180000 the letters are T and Q with remainders 30000 and 80000, so format 80 gives "TQ3080" and
// format 81 "TQ300800".
std::string Tunits::OrdnanceSurveyStr(double x, double y, int format) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return "";
    std::string result;
    if (x < 500000)
        result = y < 500000 ? "S" : y < 1000000 ? "N" : "H";
    else
        result = y < 500000 ? "T" : y < 1000000 ? "O" : "J";
    const bool negX = x < 0, negY = y < 0;
    // The remainder stands for the repeated subtraction, which would take forever far away.
    const double e = std::fmod(std::fabs(x), 500000);
    const double n = std::fmod(std::fabs(y), 500000);
    const int c = std::clamp(static_cast<int>(e / 100000), 0, 4);
    const int r = std::clamp(static_cast<int>(n / 100000), 0, 4);
    static const char* rows[] = {"VWXYZ", "QRSTU", "LMNOP", "FGHJK", "ABCDE"};
    result += rows[r][c];
    // Digits and divisor belong together: digits * their cell size covers the 100 km square, as
    // with 2 digits of 1000 m or 5 digits of 1 m.
    int digits = 5;
    double divisor = 1;
    switch (format) {
    case 80: digits = 2; divisor = 1000; break;
    case 81: case 85: digits = 3; divisor = 100; break;
    case 82: case 86: digits = 4; divisor = 10; break;
    default: break;
    }
    // A reference names the cell whose south-west corner it gives: the digits are truncated, as
    // rounding would name the next cell up, or a number of one digit too many at a square's edge.
    auto part = [&](double metres, bool negative) {
        double cells = std::floor(metres / divisor);
        if (cells * divisor > metres) cells -= 1; // the quotient rounded up to the next whole cell
        std::string s = std::to_string(static_cast<long long>(cells));
        // Leading zeros are part of the reference: 123 m at five digits is "00123". Without them
        // the two halves could not be told apart when joined.
        if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
        return negative ? "-" + s : s;
    };
    const std::string es = part(e - c * 100000.0, negX);
    const std::string ns = part(n - r * 100000.0, negY);
    // The land parcel form keeps only the third and fourth of five digits, the hundreds and tens
    // of metres: "30123" gives "12".
    if (format == 84) return es.substr(2, 2) + ns.substr(2, 2);
    // These formats separate letters, eastings and northings with blanks; 85, 86 and 87 have 3, 4
    // and 5 digits.
    if (format >= 85 && format <= 87) return result + " " + es + " " + ns;
    return result + es + ns;
}

// Reads a reference back into metres, ignoring blanks and case. The result is the south-west
// corner of the named cell. On false x and y are untouched, because they are assigned only after
// all checks have passed.
bool Tunits::OrdnanceSurveyToXY(const std::string& name, double& x, double& y) const {
    std::string s;
    for (char ch : UpperCase(name))
        if (ch != ' ') s += ch;
    if (s.size() < 2) return false;
    double ox = 0, oy = 0;
    // Origin of the 500 km square. References that start with a letter other than these four are
    // refused.
    switch (s[0]) {
    case 'H': oy = 1000000; break;
    case 'N': oy = 500000; break;
    case 'S': break;
    case 'T': ox = 500000; break;
    default: return false;
    }
    static const char* rows[] = {"VWXYZ", "QRSTU", "LMNOP", "FGHJK", "ABCDE"};
    int row = -1, col = -1;
    for (int r = 0; r < 5 && row < 0; ++r)
        for (int c = 0; c < 5; ++c)
            if (rows[r][c] == s[1]) {
                row = r;
                col = c;
                break;
            }
    // The letter I is not used by the grid, and the second character must be a grid letter.
    if (row < 0) return false;
    const std::string digits = s.substr(2);
    // Half of the digits belong to each axis, and their number sets the cell size: 2 digits mean
    // 1000 m, 5 digits 1 m. Fewer than 2 or more than 5 are refused.
    const size_t n = digits.size() / 2;
    double scale = 0;
    switch (n) {
    case 2: scale = 1000; break;
    case 3: scale = 100; break;
    case 4: scale = 10; break;
    case 5: scale = 1; break;
    default: return false;
    }
    auto number = [](const std::string& t) {
        long long v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return static_cast<double>(v);
    };
    // "TQ3080" gives column 0 and row 1, so x = 500000 + 0 + 30 * 1000 = 530000 and y = 0 + 100000
    // + 80 * 1000 = 180000.
    x = ox + col * 100000.0 + number(digits.substr(0, n)) * scale;
    y = oy + row * 100000.0 + number(digits.substr(n, n)) * scale;
    return true;
}

double Tunits::ToMetric(double value, int unitType) const {
    // The custom units are given per metre (per square metre), so metres are the value divided.
    if (unitType == 79) return customLengthFactor != 0 ? value / customLengthFactor : value;
    if (unitType == 199) return customAreaFactor != 0 ? value / customAreaFactor : value;
    // Inverse of the default branch of FromMetric: 2.5 with code 1 gives 2500 metres.
    return value * unitFactor(unitType);
}

// Converts from metres or square metres. For the automatic codes 0, 50, 100 and 150 it also picks
// a unit by size and leaves it in defaultUnit, which AppropriateLinearDim and AppropriateAreaDim
// read afterwards. Other codes leave defaultUnit alone.
double Tunits::FromMetric(double value, int unitType) {
    switch (unitType) {
    case 0:
        // For example 1500 selects code 1 and returns 1.5, and 0.25 selects code 4 and returns
        // 250. Values below 1e-12, negatives included, keep code 0, whose factor is 1.
        defaultUnit = value >= 1000 ? 1 : value >= 1 ? 2 : value >= 0.001 ? 4 : value >= 1e-6 ? 5 : value >= 1e-9 ? 6
                    : value >= 1e-12 ? 7 : 0;
        break;
    case 100:
        defaultUnit = value >= 1e6 ? 101 : value >= 10000 ? 102 : value >= 1 ? 103 : value >= 1e-6 ? 105 : 106;
        break;
    case 50:
        defaultUnit = value >= 1760 / 0.9144 ? 51 : value >= 1 / 0.9144 ? 52 : value >= 1.0 / 3 / 0.9144 ? 53 : 54;
        break;
    case 150:
        defaultUnit = value >= 3097600 / 0.83612736 ? 151 : value >= 4840 / 0.83612736 ? 152
                    : value >= 1 / 0.83612736 ? 153 : value >= 1.0 / 9 / 0.83612736 ? 154 : 155;
        break;
    case 79: return value * customLengthFactor;
    case 199: return value * customAreaFactor;
    default: return value / unitFactor(unitType);
    }
    return value / unitFactor(defaultUnit);
}

double Tunits::unitfactor(int code) {
    // Units per metre, the reciprocal of the unitFactor function: 0.001 for kilometres. An
    // automatic code changes defaultUnit on the way.
    return FromMetric(1, code);
}

// ---- Tunits: neat scales, grids and dimensions ----

double Tunits::NeatScale(double scale, int roundUp) const {
    // Finds the first neat scale that is not below the given one. A roundUp of -1 returns the step
    // before it and 1 the step after: 1300 gives 1500, 1250 or 2000. Since the loop starts at
    // 0.001, that is the smallest result, and a value that is not a number gets it too.
    if (std::isnan(scale) || scale <= 0.001) return 0.001;
    scale = std::min(scale, neatCeiling);
    NeatStepper s{{neatValues, 14, true}, 0.001};
    double before = 0.001;
    while (scale > s.current) {
        before = s.current;
        s.step();
    }
    if (roundUp == -1) return before;
    if (roundUp == 1) s.step();
    return s.current;
}

// Moves one place up or down the neat series from a scale already in it. The scale is brought into
// the range above 1 up to 10 with its power of ten in e, then its place in the table is moved by
// one. Values that are not positive and finite come back unchanged.
double Tunits::NextNeatScale(double currentNeatScale, bool goingUp) const {
    double x = currentNeatScale;
    if (!std::isfinite(x) || x <= 0) return currentNeatScale;
    int e = 0;
    while (x > 10) {
        x /= 10;
        ++e;
    }
    while (x <= 1) {
        x *= 10;
        --e;
    }
    static constexpr double table[] = {1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9, 10};
    static constexpr int keys[] = {0, 15, 20, 25, 30, 35, 40, 50, 60, 70, 75, 80, 90, 100};
    // Comparing ten times the value as an integer avoids exact comparison of doubles.
    const int i = static_cast<int>(std::nearbyint(x * 10));
    // Place 0 has no usable key, as 12.5 is not an integer. It is what remains when no other key
    // fits, so a value outside the series is treated as 1.25.
    int pos = 0;
    for (int k = 1; k < 14; ++k)
        if (keys[k] == i) pos = k;
    pos += goingUp ? 1 : -1;
    // Leaving the table at either end changes the decade. Down from 1.25 goes to entry 10 with e
    // at -1, which is 1; up from 10 goes to 1.25 with e at 1, which is 12.5.
    if (pos < 0) {
        pos = 13;
        --e;
    } else if (pos > 13) {
        pos = 0;
        ++e;
    }
    // Dividing by a power of ten keeps 10 x 10^-1 an exact 1.
    return e >= 0 ? table[pos] * std::pow(10.0, e) : table[pos] / std::pow(10.0, -e);
}

// Rounds a number to a series chosen by NeatOption. Options 0 to 2 give the first value not below
// it, options 3 and 4 the last one strictly below it. For 26 the results are 30, 35, 50, 25 and
// 25. An unknown option gives 0.001.
double Tunits::NeatNumber(double number, int NeatOption) const {
    NeatSeries series{};
    double start = 0.001;
    bool lastBelow = false;
    bool rounded = false;
    switch (NeatOption) {
    case 0: series = {neatValues, 14, true}; break;
    case 1: series = {neatValues1, 8, true}; break;
    // This option starts three decades lower than the rest, so it can return values below 0.001.
    case 2: series = {neatValues2, 4, false}; start = 0.000001; rounded = true; break;
    case 3: series = {neatValues2, 4, false}; lastBelow = true; rounded = true; break;
    case 4: series = {neatValues4, 3, false}; lastBelow = true; rounded = true; break;
    default: return 0.001;
    }
    // Not a number, zero and negative numbers give the start; beyond the ceiling the ceiling's step.
    if (std::isnan(number)) number = start;
    number = std::min(number, neatCeiling);
    NeatStepper s{series, start};
    double before = start;
    while (number > s.current) {
        before = s.current;
        s.step();
    }
    const double result = lastBelow ? before : s.current;
    return rounded ? round7(result) : result;
}

// Finds a grid spacing in metres that is at most maxmm millimetres on paper at the given scale,
// and the number of subdivisions that goes with it. At scale 10000 and 60 mm it stops at 500 m,
// which is 50 mm, with 5 subdivisions.
double Tunits::appropriateGrid(double scale, double maxmm, int& subdivs) const {
    subdivs = 1;
    // The spacing only shrinks toward maxmm; without a positive scale and size there is no grid.
    if (!(scale > 0) || !(maxmm > 0) || std::isinf(scale)) return 0;
    double spacing = 500000;
    subdivs = 5;
    int k = 0;
    while (spacing / scale * 1000 > maxmm && spacing > 0) {
        // Four steps make up one decade: 500, 250, 200, 100 and then 50. Each sets subdivisions
        // that divide the new spacing evenly, such as 200 into 4 parts of 50, so the order of the
        // cases and the start of 500000 belong together.
        switch (k % 4) {
        case 0: spacing /= 2; subdivs = 5; break;
        case 1: spacing *= 0.8; subdivs = 4; break;
        case 2: spacing /= 2; subdivs = 10; break;
        default: spacing /= 2; subdivs = 5; break;
        }
        ++k;
    }
    return spacing;
}

double Tunits::appropriateGrid(double scale, double maxmm) const {
    int subdivs = 0;
    return appropriateGrid(scale, maxmm, subdivs);
}

int Tunits::appropriateSubDivs(double step) const {
    if (!(step > 0) || !std::isfinite(step)) return 1;
    while (step < 50) step *= 10;
    while (step >= 500) step /= 10;
    switch (static_cast<int>(std::nearbyint(step))) {
    case 50: case 125: case 250: return 5;
    case 100: return 10;
    case 120: case 200: case 400: return 4;
    case 150: case 300: return 3;
    default: return 1;
    }
}

// Decimal places that suit a drawing scale: the larger the scale number, the coarser the drawing
// and the fewer the places. fine moves the limits so that more places are kept.
int Tunits::appropriateDecPlaces(double scale, bool fine) const {
    int a;
    if (fine)
        a = scale >= 5000 ? 0 : scale >= 500 ? 1 : scale >= 25 ? 2 : scale >= 2.5 ? 3 : 4;
    else
        a = scale >= 1000 ? 0 : scale >= 100 ? 1 : scale >= 10 ? 2 : scale >= 1 ? 3 : 4;
    // The places above are for metres and are shifted for the size of the unit: at scale 50 metres
    // get 2, kilometres 2 + 3 = 5, and millimetres 2 - 3 = -1, which the last line raises to 0.
    // Automatic units have a fixed number.
    switch (LinearUnits) {
    case 0: a = 3; break;
    case 1: a += 3; break;
    case 3: a -= 2; break;
    case 4: a -= 3; break;
    case 50: a = 2; break;
    case 53: a -= 1; break;
    default: break;
    }
    return std::max(a, 0);
}

// Chooses metres, kilometres or millimetres by size and returns the code, with places that shrink
// as the number grows: 25 m gets 2 and 12000 m is kilometres with 2. The ends 1 and 1000 both
// belong to metres.
int Tunits::appropriateLengthUnits(double metres, int& decplaces) const {
    if (metres >= 1 && metres <= 1000) {
        decplaces = metres < 10 ? 3 : metres < 50 ? 2 : metres < 100 ? 1 : 0;
        return 2;
    }
    if (metres > 1000) {
        decplaces = metres < 10000 ? 3 : metres < 50000 ? 2 : metres < 100000 ? 1 : 0;
        return 1;
    }
    decplaces = metres < 0.05 ? 2 : metres < 0.1 ? 1 : 0;
    return 4;
}

std::string Tunits::LinearDim(double metres, int decplaces, bool trim) {
    std::string s = LengthStrEx(metres, decplaces, LinearUnits, false);
    const std::string sep = decimalSep();
    // Zeros go only from decimals, and only when more than one place was asked for: "12.500"
    // becomes "12.5" and "12.000" becomes "12", but a single place stays as "12.0".
    if (trim && decplaces > 1 && s.find(sep) != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (s.size() >= sep.size() && s.compare(s.size() - sep.size(), sep.size(), sep) == 0) s.erase(s.size() - sep.size());
    }
    return s;
}

std::string Tunits::imperialDim(double) const {
    return "";
}

std::string Tunits::AppropriateLinearDim(double metres, int decplaces, bool withUnits) {
    // Called for its effect on defaultUnit; the returned number is not used. LinearUnits then
    // holds that unit while the text and unit string are made, because both depend on the member,
    // and is put back afterwards.
    FromMetric(metres, 0);
    const int saved = LinearUnits;
    LinearUnits = defaultUnit;
    std::string s = LinearDim(metres, decplaces);
    if (withUnits) s += LinearUnitStr();
    LinearUnits = saved;
    return s;
}

std::string Tunits::AppropriateAreaDim(double metres, int decplaces, bool withUnits) {
    // The same method for areas: FromMetric with code 100 leaves the unit in defaultUnit, and
    // AreaUnits holds it only while areaStrEx runs.
    FromMetric(metres, 100);
    const int saved = AreaUnits;
    AreaUnits = defaultUnit;
    const std::string s = areaStrEx(metres, decplaces, withUnits);
    AreaUnits = saved;
    return s;
}

std::string Tunits::PaperDim(double metres) {
    return LengthStrEx(metres, PaperDecplaces, PaperUnits, false);
}

std::string Tunits::FontDim(double metres) {
    return LengthStrEx(metres, FontDecplaces, FontUnits, false);
}

namespace {

// Turns user text into metres or square metres through the given unit. Text that is not a number
// gives 0, so callers cannot tell it from a typed zero.
double valueIn(const Tunits& u, const std::string& s, int code) {
    double d = 0;
    return os && os->StrToDouble(s, d) ? u.ToMetric(d, code) : 0;
}

} // namespace

// Reads text in the current linear unit, as the reverse of LinearDim: with kilometres set, "2.5"
// gives 2500.
double Tunits::LinearValue(const std::string& s) const {
    return valueIn(*this, s, LinearUnits);
}

double Tunits::AreaValue(const std::string& s) const {
    return valueIn(*this, s, AreaUnits);
}

double Tunits::PaperValue(const std::string& s) const {
    return valueIn(*this, s, PaperUnits);
}

double Tunits::FontValue(const std::string& s) const {
    return valueIn(*this, s, FontUnits);
}

// ==== end of units of measure ====
