// Colour ranges: bands on a value axis that give colours, sizes and styles, kept as definition
// texts of key=value lines.
#include "r_style.h"

#include "graphics.h"
#include "r_colour.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a colour range as an ordered list of bands and answers which colour, size or style belongs
// to a value. The definition text is the stored form: setdef clears the range and reads the lines,
// handing each band's line to Tbandrec::setdef, and getdef writes the text again, leaving out most
// values that equal the defaults. Lookups find the band with bandAt and the place inside it with
// fraction, then blend the band's two ends. Drawing uses the same shading for colour bands and
// style patches for the other types. The global os must exist before a range is made.
constexpr int white = 0xFFFFFF;

// The colour text's colour and intensity, through the manager's parse (with its gray switch) when
// there is one.
void readColour(const std::string& text, int& colour, int& intensity) {
    if (styleman != nullptr)
        styleman->colourFromName(text, colour, intensity);
    else
        parseColourText(text, colour, intensity, true);
}

// The inverse of readColour. An intensity of 100 is left out, and any other follows a colon, as in
// ":30".
std::string colourText(int colour, int intensity) {
    std::string s = colourNameFromRGB(colour);
    if (intensity != 100) s += ":" + std::to_string(intensity);
    return s;
}

// A number read with a dot; a text that is not a finite number leaves the value as it is.
void readNumber(const std::string& text, double& value) {
    double d = 0;
    if (os->StrToDoubleUK(text, d) && std::isfinite(d)) value = d;
}

// Sizes in millimetres: a number read with a dot, held within 0 and the most a map can use, so
// that no length or font size of a legend or band runs past what pixels can count.
constexpr double mostLength = 10000; // a legend ten metres across
constexpr double mostFontSize = 200;
// Unreadable text keeps the old value, though that is clamped too. With mostLength as the limit,
// -3 becomes 0 and 20000 becomes 10000.
void readSize(const std::string& text, double& value, double most) {
    double d = value;
    readNumber(text, d);
    value = std::clamp(d, 0.0, most);
}

void readInt(const std::string& text, int& value) {
    int i = 0;
    if (os->StrToInt(text, i)) value = i;
}

// A band's text as it reads back once written: trimmed, as an unquoted item is.
std::string readableText(const std::string& v) {
    return Trim(v);
}

// A text in double quotes, its own quotes doubled, so that it reads back whole.
std::string quoted(const std::string& s) {
    // The text a"b comes out as "a""b".
    std::string q = "\"";
    for (const char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string quotedIfNeeded(const std::string& s) {
    // A comma would end the item and a quote could be dropped on reading, so these two force the
    // quoted form.
    return s.find_first_of(",\"") == std::string::npos ? s : quoted(s);
}

// The next comma-separated item of a band definition, split into key and value. A value in double
// quotes whose own quotes are doubled, closed by a quote before a comma or the end (as written
// now), reads back whole and sets verbatim; such a value opens right after the item's key, at its
// first "=" (an "=\"" later in the item, as in "caption=size=\"large\"", belongs to an unquoted
// value). Any other item is taken as definitions written before quotes were doubled have always
// been read (their quotes dropped), so that those read as before.
struct TbandItem {
    std::string key, value;
    // Tells setdef that the quotes were already resolved, so any left in the value belong to the
    // text.
    bool verbatim = false;
};
// Takes the first item off the front of s and leaves the rest there. From style="a,b",min=3 it
// returns the key style with the value a,b, and s becomes min=3. The caller loops until s is
// empty, so a call has to shorten it.
TbandItem nextBandItem(std::string& s) {
    TbandItem item;
    std::string t = s;
    if (!t.empty() && (t.front() == ' ' || t.back() == ' ')) t = Trim(t);
    const size_t open = t.find("=\"");
    const size_t comma = t.find(',');
    // The quote must follow the item's first equals sign, and no comma may come before it;
    // otherwise the match belongs to a value or to a later item.
    if (open != std::string::npos && open == t.find('=') && (comma == std::string::npos || comma > open)) {
        std::string value;
        for (size_t i = open + 2;;) {
            const size_t q = t.find('"', i);
            // No closing quote means this is not the quoted form. s has not been touched yet, so
            // the older reading below starts from the full text.
            if (q == std::string::npos) break;
            value += t.substr(i, q - i);
            // A doubled quote stands for one quote inside the value, and the scan goes on after
            // the pair.
            if (q + 1 < t.size() && t[q + 1] == '"') {
                value += '"';
                i = q + 2;
                continue;
            }
            // A lone quote followed by anything but a comma does not close a value written by
            // quoted, so the item falls to the older reading.
            if (q + 1 < t.size() && t[q + 1] != ',') break;
            item.key = Trim(t.substr(0, open));
            std::erase(item.key, '"');
            item.value = value;
            item.verbatim = true;
            // Skips the closing quote and the comma after it; nothing is left when the quote ended
            // the text.
            s = q + 2 < t.size() ? Trim(t.substr(q + 2)) : std::string();
            return item;
        }
    }
    const std::string text = os->getnext(s);
    const size_t eq = text.find('=');
    // Without an equals sign find gives npos, so the whole text becomes the key and the value
    // stays empty.
    item.key = text.substr(0, eq);
    if (eq != std::string::npos) item.value = text.substr(eq + 1);
    return item;
}

// The unit's long name, or its plural when only that reads back to the unit (the singular names of
// some units are not read as names).
std::string unitText(int code) {
    const std::string name = units->LongUnitName(code);
    if (units->unitNameToCode(name) == code) return name;
    const std::string plural = units->LongUnitsName(code);
    // When neither name reads back to the code, the singular is written all the same.
    return units->unitNameToCode(plural) == code ? plural : name;
}

} // namespace

// ==== Tbandrec ====

std::string Tbandrec::getdef() const {
    // Colours are written unconditionally, since setdef leaves a missing colour as it was.
    std::string s = "mincolour=" + colourText(minColour, minIntensity);
    // A number is written when its text differs from a new band's, so that a value that rounds to
    // the default reads back as the default and is written the same way again.
    const std::string minsizeText = os->DoubleToStringUK(minsize, 4);
    if (minsizeText != "5") s += ",minsize=" + minsizeText;
    s += ",maxcolour=" + colourText(maxColour, maxIntensity);
    const std::string maxsizeText = os->DoubleToStringUK(maxsize, 4);
    if (maxsizeText != "5") s += ",maxsize=" + maxsizeText;
    // Mode 0 is written by leaving the item out, which works because setdef starts from mode 0.
    if (mode == 1) s += ",mode=use max";
    if (mode == 2) s += ",mode=use next min";
    if (!stylename.empty() && stylename != "default") s += ",style=" + quoted(stylename);
    const std::string minText = os->DoubleToStringUK(min, 6);
    // A tiny negative start can round to the text -0, which counts as the default like 0.
    if (minText != "0" && minText != "-0") s += ",min=" + minText;
    if (!strValue.empty()) s += ",string=" + quotedIfNeeded(strValue);
    if (!caption.empty()) s += ",caption=" + quotedIfNeeded(caption);
    return s;
}

// Resets intensities, mode and style name, but leaves colours, sizes, start value, string and
// caption alone when their items are missing. Reading into a fresh band, as TcolourRange::setdef
// does, gives those the values of a new band.
void Tbandrec::setdef(const std::string& value) {
    minIntensity = 100;
    maxIntensity = 100;
    // A band made by add has mode 2, so a text without a mode item must be set back to solid here.
    mode = 0;
    stylename = "default";
    std::string s = value;
    while (!s.empty()) {
        const TbandItem item = nextBandItem(s);
        const std::string& key = item.key;
        const std::string& v = item.value;
        if (key == "mincolour") {
            readColour(v, minColour, minIntensity);
        } else if (key == "maxcolour") {
            readColour(v, maxColour, maxIntensity);
        } else if (key == "minsize") {
            readSize(v, minsize, mostLength);
        } else if (key == "maxsize") {
            readSize(v, maxsize, mostLength);
        } else if (key == "min") {
            readNumber(v, min);
        } else if (key == "mode") {
            // An unknown mode word matches none of the three and leaves the band solid unless an
            // earlier item set its mode.
            if (v == "solid") mode = 0;
            if (v == "use max") mode = 1;
            if (v == "use next min") mode = 2;
        } else if (key == "style") {
            std::string n = v;
            // An item read the older way may still carry its enclosing quotes. A verbatim value
            // must keep its quotes, because they are part of the name.
            if (!item.verbatim && !n.empty() && n.front() == '"') n.erase(0, 1);
            if (!item.verbatim && !n.empty() && n.back() == '"') n.pop_back();
            stylename = n;
        } else if (key == "string") {
            // Trimmed as the next reading of the written text trims it: bytes that are no UTF-8
            // can leave control characters at the ends of an item.
            strValue = readableText(v);
        } else if (key == "caption") {
            caption = readableText(v);
        }
    }
}

// ==== TcolourRange ====

TcolourRange::TcolourRange() {
    clear();
}

TcolourRange::~TcolourRange() {
    clear();
}

// Gives null outside the list. The range keeps ownership, and the pointer survives insert and swap
// because the list holds pointers, but not deleteBand or clear.
Tbandrec* TcolourRange::getItem(int index) const {
    if (index < 0 || index >= getCount()) return nullptr;
    return bands[static_cast<size_t>(index)].get();
}

double TcolourRange::getmin() const {
    return bands.empty() ? 0 : bands.front()->min;
}

// The start of the last band, not topvalue, where that band ends.
double TcolourRange::getmax() const {
    return bands.empty() ? 0 : bands.back()->min;
}

// Goes through setdef, so it does more than change the type: the existing bands are dropped, the
// settings return to their defaults and a single new band is added.
void TcolourRange::setType(const std::string& value) {
    setdef("range type=" + value);
}

// These values are the ones getdef compares with when it leaves a line out, for example 80 for
// legWidth. A default changed here has to change there too, or an omitted line reads back as a
// different value.
void TcolourRange::clear() {
    bands.clear();
    fType = "colour";
    topvalue = 100.0;
    snap = 5.0;
    asStrings = false;
    withcontours = true;
    withseacontour = false;
    contourColour = "172,113,106";
    withedges = false;
    hidden = false;
    contourspacing = 50.0;
    singlecontour = -9999.0;
    units = 0;
    slopemin = 3;
    slopemax = 25;
    altPercent = 40;
    slopePercent = 20;
    bearPercent = 20;
    allOtherStr = os->wd("styles", "Unspecified");
    defaultcolour = 0;
    defaultintensity = 30;
    defaultstyle = "default";
    legTitle.clear();
    legUserUnits.clear();
    legWidth = 80;
    legHeight = 80;
    legMargin = 6;
    legColWidth = 30;
    legTitleFont = os->fontname();
    legTitleFontColour = "black";
    Legbackcolour = "none";
    legTitleBold = false;
    legTitleItalic = false;
    legTitleFontSize = 4.0;
    legFont = os->fontname();
    legFontColour = "black";
    legBold = false;
    legItalic = false;
    legFontSize = 3.0;
    LegTerrain = false;
    LegUnits = 0;
}

// Produces the text that setdef reads, one key=value per line with a carriage return and line feed
// between lines and none at the end.
std::string TcolourRange::getdef() const {
    std::vector<std::string> lines{"type=range"};
    const auto put = [&lines](const std::string& key, const std::string& value) { lines.push_back(key + "=" + value); };
    // Numbers are compared as written, so that one that rounds to its default is not written.
    const auto putReal = [&](const std::string& key, double value, double deflt) {
        const std::string text = os->DoubleToStrUK(value, 6);
        if (text != os->DoubleToStrUK(deflt, 6)) put(key, text);
    };
    // Whole numbers need no rounding, so they are compared directly.
    const auto putInt = [&](const std::string& key, int value, int deflt) {
        if (value != deflt) put(key, std::to_string(value));
    };
    if (fType != "colour") put("range type", fType);
    if (!name.empty()) put("name", name);
    // A range of strings has no top value. It stores what unmatched strings get instead: a colour
    // for a colour range, a style for the other types.
    if (asStrings) {
        put("as strings", "yes");
        if (fType == "colour") {
            // Written when it differs from a cleared range's (0 at 30), which is what reading
            // without the line gives.
            if (defaultcolour != 0 || defaultintensity != 30)
                put("default colour", std::to_string(defaultcolour) + ":" + std::to_string(defaultintensity));
        } else if (defaultstyle != "default") {
            put("default style", "\"" + defaultstyle + "\"");
        }
    } else {
        // Written even at its default, unlike most of the numbers below.
        put("top value", os->DoubleToStrUK(topvalue, 6));
    }
    // The number after "band" is for the reader: setdef ignores it and takes the bands in the
    // order of their lines.
    for (size_t i = 0; i < bands.size(); ++i) put("band " + std::to_string(i), bands[i]->getdef());
    if (!withcontours) put("with contours", "no");
    if (withseacontour) put("with sea contour", "yes");
    putReal("contour spacing", contourspacing, 50);
    if (contourColour != "172,113,106") put("contour colour", contourColour);
    putReal("single contour", singlecontour, -9999);
    putInt("altitude intensity", altPercent, 40);
    putInt("slope intensity", slopePercent, 20);
    putInt("slope min", slopemin, 3);
    putInt("slope max", slopemax, 25);
    putInt("direction of slope intensity", bearPercent, 20);
    if (withedges) put("with edges", "yes");
    // A code of 0 means no unit was set and writes no line.
    if (units > 0) put("units", unitText(units));
    if (hidden) put("hidden", "yes");
    if (!legTitle.empty()) put("legend title", legTitle);
    if (legTitleFontColour != "black") put("legend title font colour", legTitleFontColour);
    if (!legUserUnits.empty()) put("legend user units", legUserUnits);
    putReal("legend width", legWidth, 80);
    putReal("legend height", legHeight, 80);
    putReal("legend margin", legMargin, 6);
    putReal("legend column width", legColWidth, 30);
    if (LegTerrain) put("legend style", "terrain");
    if (LegUnits > 0) put("legend units", unitText(LegUnits));
    if (!legFont.empty()) put("legend font", legFont);
    if (legFontColour != "black") put("legend font colour", legFontColour);
    if (legBold) put("legend bold", "yes");
    if (legItalic) put("legend italic", "yes");
    if (legUnderline) put("legend underline", "yes");
    putReal("legend font size", legFontSize, 3);
    if (!legTitleFont.empty()) put("legend title font", legTitleFont);
    if (legTitleBold) put("legend title bold", "yes");
    if (legTitleItalic) put("legend title italic", "yes");
    if (legTitleUnderline) put("legend title underline", "yes");
    putReal("legend title font size", legTitleFontSize, 4);
    if (Legbackcolour != "none") put("legend back colour", Legbackcolour);
    if (allOtherStr != "Unspecified") put("all others", allOtherStr);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

// Starts from a cleared range, so a missing line gives the default. Unknown keys are skipped, and
// the range ends up with at least one band.
void TcolourRange::setdef(const std::string& value) {
    clear();
    fType = "colour";
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= value.size()) {
        // Either character ends a line and empty pieces are dropped, so the pair written by getdef
        // counts as a single break.
        size_t end = value.find_first_of("\r\n", start);
        if (end == std::string::npos) end = value.size();
        if (end > start) lines.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    bool anyBand = false;
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        // Splits at the first equals sign alone. A band's value is itself a list of key=value
        // items and has to arrive whole.
        const std::string key = line.substr(0, eq);
        const std::string v = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        // The prefix is tested rather than the whole key because a number follows it.
        if (line.starts_with("band")) {
            bands[static_cast<size_t>(add())]->setdef(v);
            anyBand = true;
            continue;
        }
        if (key == "range type") {
            fType = v;
        } else if (key == "name") {
            name = v;
        } else if (key == "top value") {
            readNumber(v, topvalue);
        } else if (key == "as strings") {
            asStrings = v == "yes";
        } else if (key == "default style") {
            defaultstyle = v;
            if (!v.empty() && v.front() == '"') {
                // Drops the opening quote and then the last character, taken to be the closing
                // one. A value of a single quote becomes an empty name.
                defaultstyle = v.substr(1);
                if (!defaultstyle.empty()) defaultstyle.pop_back();
            }
        } else if (key == "default colour") {
            readColour(v, defaultcolour, defaultintensity);
        } else if (key == "with contours") {
            withcontours = os->StrAsBool(v);
        } else if (key == "with sea contour") {
            withseacontour = os->StrAsBool(v);
        } else if (key == "with edges") {
            withedges = os->StrAsBool(v);
        } else if (key == "hidden") {
            hidden = os->StrAsBool(v);
        } else if (key == "contour colour") {
            contourColour = v;
        } else if (key == "all others") {
            allOtherStr = v;
        } else if (key == "contour spacing") {
            readNumber(v, contourspacing);
        } else if (key == "single contour") {
            readNumber(v, singlecontour);
        } else if (key == "altitude intensity") {
            readInt(v, altPercent);
        } else if (key == "slope intensity") {
            readInt(v, slopePercent);
        } else if (key == "slope min") {
            readInt(v, slopemin);
        } else if (key == "slope max") {
            readInt(v, slopemax);
        } else if (key == "direction of slope intensity") {
            readInt(v, bearPercent);
        } else if (key == "units") {
            // The member units hides the global unit table of the same name, hence the leading
            // colons.
            units = ::units->unitNameToCode(v);
        } else if (key.starts_with("legend")) {
            // Seven characters are "legend" and the space after it, so "legend title" leaves
            // "title". A bare "legend" gives an empty name that matches nothing.
            const std::string k = key.size() > 7 ? key.substr(7) : std::string();
            if (k == "title") legTitle = v;
            else if (k == "user units") legUserUnits = v;
            else if (k == "width")
                readSize(v, legWidth, mostLength);
            else if (k == "height")
                readSize(v, legHeight, mostLength);
            else if (k == "margin")
                readSize(v, legMargin, mostLength);
            else if (k == "column width")
                readSize(v, legColWidth, mostLength);
            // An empty font name keeps the environment's font, which is what is written again.
            else if (k == "title font") { if (!v.empty()) legTitleFont = v; }
            else if (k == "title font colour") legTitleFontColour = v;
            else if (k == "title font size")
                readSize(v, legTitleFontSize, mostFontSize);
            else if (k == "title bold") legTitleBold = os->StrAsBool(v);
            else if (k == "title italic") legTitleItalic = os->StrAsBool(v);
            else if (k == "title underline") legTitleUnderline = os->StrAsBool(v);
            else if (k == "font") { if (!v.empty()) legFont = v; }
            else if (k == "font colour") legFontColour = v;
            else if (k == "font size")
                readSize(v, legFontSize, mostFontSize);
            else if (k == "bold") legBold = os->StrAsBool(v);
            else if (k == "italic") legItalic = os->StrAsBool(v);
            else if (k == "underline") legUnderline = os->StrAsBool(v);
            else if (k == "style") LegTerrain = v == "terrain";
            else if (k == "units") LegUnits = ::units->unitNameToCode(v);
            else if (k == "back colour") Legbackcolour = v;
        }
    }
    // Without a band line the range still gets one. For colours it ends in white, and as the last
    // band with mode 2 it grades to that end colour.
    if (!anyBand) {
        const int i = add();
        if (fType == "colour") bands[static_cast<size_t>(i)]->maxColour = white;
    }
}

// An intensity of 100 leaves the colour as it is, and 30 moves it 70 percent of the way to white.
int TcolourRange::shade(int colour, int intensity) const {
    return os->FadeColour(colour, white, 100.0 - intensity);
}

// The position of a value within a band as a share of its width: for a band from 0 with the next
// at 50, the value 10 gives 0.2. The last band ends at topvalue. The result is not clamped, so a
// value beyond the band's end gives more than 1. The index must be that of an existing band.
double TcolourRange::fraction(size_t index, double value) const {
    const double lo = bands[index]->min;
    const double hi = index + 1 < bands.size() ? bands[index + 1]->min : topvalue;
    const double span = hi - lo;
    // Two bands may start at the same value, and dividing by their zero width must not happen.
    if (span == 0) return 0;
    // Extreme limits can overflow to infinity or leave no number; such a result counts as the
    // band's start.
    const double f = (value - lo) / span;
    return std::isfinite(f) ? f : 0;
}

// The last band in the list that starts at or below the value. Every band is looked at, so of two
// with the same start the later wins, and a value below them all gives 0.
size_t TcolourRange::bandAt(double value) const {
    size_t i = 0;
    for (size_t j = 0; j < bands.size(); ++j)
        if (bands[j]->min <= value) i = j;
    return i;
}

// Returns white for an empty range. The result is turned grey at the end when grayscale is set,
// after any blending.
int TcolourRange::getColour(double value) const {
    if (bands.empty()) return white;
    const auto gray = [this](int c) { return grayscale ? colourToGray(c) : c; };
    // Values below the first band take its start colour instead of being extrapolated.
    if (value <= bands.front()->min) return gray(bands.front()->minColour);
    size_t i = bandAt(value);
    // A band that grades to its own end colour owns its upper boundary.
    if (i > 0 && i + 1 < bands.size() && value == bands[i]->min && bands[i - 1]->mode == 1) --i;
    const Tbandrec& b = *bands[i];
    // The last band runs up to the top value, where a graded one reaches its end colour, as its
    // legend shows it; a solid one keeps its start colour throughout.
    const bool last = i + 1 == bands.size();
    if (last && bands.size() >= 2 && b.mode == 0) return gray(b.minColour);
    // FadeColour takes a percentage. With the last band starting at 80 and a top value of 100, the
    // value 90 gives 50, and 150 is held at 100.
    const double f = (last ? std::clamp(fraction(i, value), 0.0, 1.0) : fraction(i, value)) * 100.0;
    const int startColour = shade(b.minColour, b.minIntensity);
    const int endColour = shade(b.maxColour, b.maxIntensity);
    // Points disregard the mode: their colour runs from the band's start to its end, just as
    // getSize runs from minsize to maxsize.
    if (fType == "point") return gray(os->FadeColour(startColour, endColour, f));
    switch (b.mode) {
    case 0:
        return gray(startColour);
    case 1:
        return gray(os->FadeColour(startColour, endColour, f));
    case 2: {
        // In the last band there is no next start colour to grade to, so its own end colour
        // serves.
        if (i + 1 >= bands.size()) return gray(os->FadeColour(startColour, endColour, f));
        const Tbandrec& next = *bands[i + 1];
        return gray(os->FadeColour(startColour, shade(next.minColour, next.minIntensity), f));
    }
    default:
        return gray(white);
    }
}

// The size grows in proportion across the band. With sizes 2 and 6 in a band from 0 to 100, the
// value 25 gives 3. An empty range gives 1.
double TcolourRange::getSize(double value) const {
    if (bands.empty()) return 1.0;
    if (value <= bands.front()->min) return bands.front()->minsize;
    // Caught here because fraction would run past 1 above the top value and overshoot maxsize.
    if (value >= topvalue) return bands.back()->maxsize;
    const size_t i = bandAt(value);
    const Tbandrec& b = *bands[i];
    return b.minsize + (b.maxsize - b.minsize) * fraction(i, value);
}

// Uses the same limits as getSize, but a style cannot be blended, so the band's name holds over
// its whole width.
std::string TcolourRange::getStyle(double value) const {
    if (bands.empty()) return {};
    if (value <= bands.front()->min) return bands.front()->stylename;
    if (value >= topvalue) return bands.back()->stylename;
    return bands[bandAt(value)]->stylename;
}

// The search does not stop at a match, so when several bands share a string the last one decides.
// With no match the default style is returned.
std::string TcolourRange::getStrStyle(const std::string& value) const {
    std::string result = defaultstyle;
    for (const auto& b : bands)
        if (b->strValue == value) result = b->stylename;
    return result;
}

// Appends a band and returns its index for immediate use. Mode 2 makes a new band grade into the
// one that follows it.
int TcolourRange::add() {
    auto b = std::make_unique<Tbandrec>();
    b->mode = 2;
    b->minIntensity = 100;
    b->maxIntensity = 100;
    bands.push_back(std::move(b));
    return getCount() - 1;
}

// Splits a band in two. The new band goes in front and takes the lower half, and the old one moves
// up to start at the middle: a band from 0 with the next at 100 becomes one from 0 and one from
// 50. An index outside the list does nothing.
void TcolourRange::insert(int index) {
    if (index < 0 || index >= getCount()) return;
    const auto at = static_cast<size_t>(index);
    Tbandrec& old = *bands[at];
    const bool hasNext = at + 1 < bands.size();
    const double upper = hasNext ? bands[at + 1]->min : topvalue;
    // Read before the old band's start colour changes. The halfway colour lies between that start
    // and this target, which for the last band is its own end colour.
    const int target = hasNext ? bands[at + 1]->minColour : old.maxColour;
    auto b = std::make_unique<Tbandrec>();
    b->mode = old.mode;
    b->min = old.min;
    b->minColour = old.minColour;
    b->minIntensity = old.minIntensity;
    b->maxIntensity = old.minIntensity;
    const double middle = (old.min + upper) / 2;
    // The sum can overflow for huge limits; the old band then keeps its start.
    if (std::isfinite(middle)) old.min = middle;
    const int mid = os->FadeColour(old.minColour, target, 50);
    old.minColour = mid;
    b->maxColour = mid;
    bands.insert(bands.begin() + index, std::move(b));
}

// The last remaining band may go too; the lookups have their own answers for an empty list.
void TcolourRange::deleteBand(int index) {
    if (index < 0 || index >= getCount()) return;
    bands.erase(bands.begin() + index);
}

// Whole bands change places, and their start values move with them.
void TcolourRange::swap(int a, int b) {
    if (a < 0 || b < 0 || a >= getCount() || b >= getCount()) return;
    std::swap(bands[static_cast<size_t>(a)], bands[static_cast<size_t>(b)]);
}

// Spreads the colours evenly so that the first starts at min and the last at max: five colours
// from 0 to 100 start at 0, 25, 50, 75 and 100.
void TcolourRange::initRange(const TiList& colours, double min, double max, int mode) {
    clear();
    const size_t n = colours.size();
    for (size_t i = 0; i < n; ++i) {
        Tbandrec& b = *bands[static_cast<size_t>(add())];
        b.minColour = colours[i];
        b.maxColour = colours[i];
        b.mode = mode;
        // A single colour would divide by zero, so it simply starts at min.
        b.min = n < 2 ? min : min + static_cast<double>(i) * (max - min) / static_cast<double>(n - 1);
    }
}

// Appends the preset, each band starting and ending in its own colour. The range must have been
// cleared before, since the second band is then reached by its fixed index, and the preset needs
// at least two entries.
void TcolourRange::addTerrain(std::span<const Preset> preset) {
    for (const Preset& p : preset) {
        Tbandrec& b = *bands[static_cast<size_t>(add())];
        b.minColour = p.colour;
        b.maxColour = p.colour;
        b.min = p.from;
    }
    // The shallow sea grades to near white.
    bands[1]->maxColour = 0xFFF5F0;
    // Mode 1 makes this band run to its own end colour instead of the next band's start, so the
    // colour jumps where the land begins.
    bands[1]->mode = 1;
}

// Places the six colours evenly about zero: a maxz of 3000 gives starts at -3000, -1000, 0, 1000,
// 2000 and 3000.
void TcolourRange::TerrainColours(double maxz) {
    clear();
    const Preset preset[] = {{0x400000, -maxz},   {0xFF8080, -maxz / 3},    {0x008000, 0},
                             {0x90BCD0, maxz / 3}, {0x409CC0, 2 * maxz / 3}, {0xFFD0D8, maxz}};
    addTerrain(preset);
    // The last band starts at this same value and so has no width; fraction gives 0 for it.
    topvalue = maxz;
}

void TcolourRange::UKterraincolours() {
    clear();
    const Preset preset[] = {{0x400000, -100}, {0xFF8080, -10}, {0x46EBB4, 0},   {0x32D264, 150},
                             {0x90BCD0, 300},  {0x409CC0, 450}, {0xFFD0D8, 1000}};
    addTerrain(preset);
    topvalue = 1500;
}

void TcolourRange::DataSurface(double minz, double maxz) {
    clear();
    // Equal limits would give a band of no width, so a wide fixed span is used instead.
    if (minz == maxz) {
        minz = -8000;
        maxz = 8000;
    }
    Tbandrec& first = *bands[static_cast<size_t>(add())];
    first.min = minz;
    first.maxColour = 0xF42400;
    Tbandrec& second = *bands[static_cast<size_t>(add())];
    second.min = maxz;
}

// Draws one band's legend box. Index -1 stands for values that match no band and shows the default
// colour or style. Any other index outside the list, or a null canvas, draws nothing.
void TcolourRange::DrawBand(TCanvas* canvas, int index, const TRect& box, double ppmm) {
    if (canvas == nullptr || index < -1 || index >= getCount()) return;
    if (fType != "colour") {
        drawStyleBand(canvas, index, box, ppmm);
        return;
    }
    if (!grad) grad = std::make_unique<Tgradient>();
    const auto fill = [canvas, &box](int colour) {
        canvas->Brush.Style = bsSolid;
        canvas->Brush.Color = static_cast<TColor>(colour);
        canvas->FillRect(box);
    };
    if (index == -1) {
        // Fading from white by the intensity gives the same kind of tint as shade, seen from the
        // other end: 30 goes 30 percent of the way to the colour.
        fill(os->FadeColour(white, defaultcolour, defaultintensity));
        return;
    }
    const auto at = static_cast<size_t>(index);
    const Tbandrec& b = *bands[at];
    const int startColour = shade(b.minColour, b.minIntensity);
    // Strings have no position between two limits, so their bands are plain whatever the mode
    // says.
    if (asStrings || b.mode == 0) {
        fill(startColour);
    } else if (b.mode == 1 || at + 1 >= bands.size()) {
        // The end colour is passed first and the start colour second, the reverse of the gradBoxH
        // calls in RangePatch.
        grad->gradBox(canvas, box, shade(b.maxColour, b.maxIntensity), startColour);
    } else if (b.mode == 2) {
        const Tbandrec& next = *bands[at + 1];
        grad->gradBox(canvas, box, shade(next.minColour, next.minIntensity), startColour);
    }
}

// Draws a band of a style range through the manager, and nothing without one. The box is a copy,
// so widening it by a pixel does not affect the caller.
void TcolourRange::drawStyleBand(TCanvas* canvas, int index, TRect box, double ppmm) {
    if (!styleman) return;
    TstyleMan& m = *styleman;
    box.Left -= 1;
    box.Right += 1;
    box.Bottom += 1;
    // Legend symbols appear at the sizes the range gives them, not scaled to the box. The flag is
    // cleared at the end, so an early return added below would leave it set for later patches.
    m.actualSizePointsInPatch = true;
    if (index == -1) {
        // The default style has no band behind it, so -1 and 0 are passed where a band would give
        // its colour and size.
        stylePatch(canvas, defaultstyle, box, ppmm, -1, 0);
    } else {
        const Tbandrec& b = *bands[static_cast<size_t>(index)];
        const int start = shade(b.minColour, b.minIntensity);
        if (fType == "point" &&
            (b.minsize != b.maxsize || b.minColour != b.maxColour || b.minIntensity != b.maxIntensity)) {
            // A point band with different ends shows both, the start in the left half and the end
            // in the right.
            const int mid = (box.Left + box.Right) / 2;
            stylePatch(canvas, b.stylename, TRect{box.Left, box.Top, mid, box.Bottom}, ppmm, start, b.minsize);
            stylePatch(canvas, b.stylename, TRect{mid, box.Top, box.Right, box.Bottom}, ppmm,
                       shade(b.maxColour, b.maxIntensity), b.maxsize);
            // The arrow's size follows the resolution, 12 at 4 pixels per millimetre, and is held
            // between 1 and 1000 so the conversion to int stays in range.
            TstyleMan::arrowBetween(canvas, mid, (box.Top + box.Bottom) / 2,
                                    static_cast<int>(std::lround(std::clamp(3 * ppmm, 1.0, 1000.0))));
        } else {
            stylePatch(canvas, b.stylename, box, ppmm, start, b.minsize);
        }
    }
    canvas->Font.Name = os->fontname();
    m.actualSizePointsInPatch = false;
}
