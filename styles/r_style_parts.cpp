// The style parts: strokes, ornaments, line ends, composite lines and caption pointers; symbols,
// fonts, panels, captions and fills. Each part's keys stand in one table (how the value reads, its
// place in the editor's list, how it is applied and whether it slides); the parts with sub-parts
// route a dotted key once, for applying, sliding and telling how a value reads.
#include "r_colour.h"
#include "r_style_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

using namespace r_style_internal;

// ==== what the parts share ====

namespace r_style_internal {

// Without os this yields 0, as the other readers here fall back to a neutral value, so a part can
// be filled before os exists. Setters with a floor then replace that 0: a line "width" read as 0
// goes through positiveOr and becomes 0.1.
double number(const std::string& value) {
    return os ? os->StrToDoubleUK(value) : 0;
}

int integer(const std::string& value) {
    return os ? os->StrToInt(value) : 0;
}

bool yesNo(const std::string& value) {
    return os && os->StrAsBool(value);
}

// Splits a colour value into the two numbers a part stores, the colour and its tint. Inside the
// body the parameter colour hides the function's own name. Parts that keep a tint beside the
// colour use this form; fadedColour serves those with a single number.
void colour(const std::string& value, int& colour, int& tint) {
    manager().colourFromName(value, colour, tint);
}

// For parts without a tint field, such as the arrow: the manager's one-argument form gives a
// single colour number, so no tint is left over to store.
int fadedColour(const std::string& value) {
    return manager().colourFromName(value);
}

// Goes the other way from colour(): a stored colour and tint are put into a Tcolour, and its
// getcol combines them into one number.
int painted(int colour, int tint) {
    Tcolour c;
    c.setColour(colour, tint);
    return c.getcol();
}

// Linear step from old towards target. With old 2, target 6 and percent 25 the result is 2 + 4 *
// 25 / 100 = 3. Percent is not clamped: 0 keeps old, 100 gives target, and 150 overshoots to 8.
double slid(double old, double target, double percent) {
    return old + (target - old) * percent / 100;
}

// The target arrives as a double because sliding passes all values as doubles. The range is tested
// before the cast, since casting a NaN or an out-of-range double to int is undefined; a NaN fails
// both comparisons and so takes the -1 branch. Without os there is nothing to blend with and the
// old colour stays.
int fadedTowards(int old, double target, double percent) {
    if (!os) return old;
    // A target that is no colour value (NaN, out of range) is no colour.
    const int t = target >= INT_MIN && target <= INT_MAX ? static_cast<int>(std::nearbyint(target)) : -1;
    return os->FadeColour(old, t, percent);
}

// Cuts a key at its first dot and leaves later dots in rest: "right.effect.width" gives first
// "right" and rest "effect.width". When there is no dot the result is false and neither output is
// touched, so a caller that goes on to read rest has to set it itself, as the route functions do.
bool splitKey(const std::string& key, std::string& first, std::string& rest) {
    const size_t dot = key.find('.');
    if (dot == std::string::npos) return false;
    // GetnextEx takes the leading segment out of the string it is given, so it works on a copy in
    // rest and what remains there is the tail.
    rest = key;
    if (os) {
        first = os->GetnextEx(rest, U'.');
    } else {
        // The same cut by hand for when os is missing; the dot itself goes into neither half.
        first = key.substr(0, dot);
        rest = key.substr(dot + 1);
    }
    return true;
}

// Adds one "key=default" line to an editor's list, with the parent in front of the key when there
// is one: parent "border", key "width" and default "1" give "border.width=1". A null list is
// ignored.
void listProperty(TStrings* list, const std::string& parent, const std::string& key, const std::string& def,
                  int id) {
    if (!list) return;
    const std::string line = (parent.empty() ? key : parent + "." + key) + "=" + def;
    if (os)
        os->addListID(list, line, id);
    else
        list->AddId(line, id);
}

// Formats a default for the lists. Without os it is empty, so the listed line ends right after its
// equals sign.
std::string listedNumber(double value) {
    return os ? os->DoubleToString(value, 6) : std::string();
}

// Keeps line breaks out of a stored description, which TstyleMan::setProperty writes as the value
// of one key. Other keys, and descriptions without a break, pass through unchanged. Each remaining
// CR or LF becomes its own bar, so without os "a\r\nb" is stored as "a||b"; with os Bartext runs
// first and the two replacements catch what it leaves.
std::string storedValue(const std::string& key, const std::string& value) {
    if (key != "description" || value.find_first_of("\r\n") == std::string::npos) return value;
    std::string s = os ? os->Bartext(value) : value;
    std::replace(s.begin(), s.end(), '\r', '|');
    std::replace(s.begin(), s.end(), '\n', '|');
    return s;
}

} // namespace r_style_internal

namespace {

// The prefix of a sub-part's keys in a list.
std::string subParent(const std::string& parent, const char* segment) {
    // An empty parent must not leave a leading dot: "start" stays "start", while under the parent
    // "line" it becomes "line.start".
    return parent.empty() ? std::string(segment) : parent + "." + segment;
}

// Zero and negative numbers take the fallback, and so does NaN, because the comparison with it is
// false.
double positiveOr(double v, double fallback) {
    return v > 0 ? v : fallback;
}

} // namespace

// ==== TLineData ====

namespace {

// Gives the text listed for a stroke's "type": the default first, then the choices in brackets.
// The parent decides which default applies. It is searched for a side's name with the dot before
// it, so "line.right" lists "none", in line with needSide, which starts such strokes switched off.
std::string lineTypeDefault(const TLineData*, const std::string& parent) {
    // The side and centre strokes of a composite line are off unless set.
    for (const char* side : {".right", ".left", ".centre"})
        if (parent.find(side) != std::string::npos)
            return "none (none, solid, dashed, dots, dot dash, dot dot dash)";
    std::string s = "solid (";
    // The choices are taken from lineName for the codes 19 to 27, so a name changed there shows up
    // here too. A line code outside that range has to widen this loop to be offered.
    for (int code = 19; code <= 27; ++code) {
        if (code > 19) s += ", ";
        s += TstyleMan::lineName(code);
    }
    return s + ")";
}

// Row order: key, kind of value, place in the list, fixed default text, function giving the
// default, setter, slider. A row has either the text or the function, and a null slider marks a
// key that does not slide. Width, dash, gap and spacing swap a value of zero or less for a fixed
// positive one. A colour row's setter fills colour and tint together, while its slider is bound to
// the colour field alone.
constexpr TpartKey<TLineData> lineKeys[] = {
    {"type", pcCode, 0, nullptr, lineTypeDefault,
     [](TLineData& p, const std::string& v) { p.linetype = TstyleMan::lineCode(v); }, nullptr},
    {"width", pcNumber, 1, nullptr,
     [](const TLineData*, const std::string&) { return listedNumber(manager().defLineWidth); },
     [](TLineData& p, const std::string& v) { p.width = positiveOr(number(v), 0.1); },
     slideNumber<TLineData, &TLineData::width>},
    {"dash", pcNumber, 2, nullptr,
     [](const TLineData*, const std::string&) { return listedNumber(manager().defLineDash); },
     [](TLineData& p, const std::string& v) { p.dash = positiveOr(number(v), 3); },
     slideNumber<TLineData, &TLineData::dash>},
    {"gap", pcNumber, 3, nullptr,
     [](const TLineData*, const std::string&) { return listedNumber(manager().defLineGap); },
     [](TLineData& p, const std::string& v) { p.gap = positiveOr(number(v), 1.5); },
     slideNumber<TLineData, &TLineData::gap>},
    {"dot", pcNumber, 4, nullptr,
     [](const TLineData*, const std::string&) { return listedNumber(manager().defLineDot); },
     [](TLineData& p, const std::string& v) {
         // This is a lower limit, not a fallback: a dot of "0.05" is raised to 0.1, whereas a
         // width of "0.05" is kept because it is positive.
         const double d = number(v);
         p.dot = d < 0.1 ? 0.1 : d;
     },
     slideNumber<TLineData, &TLineData::dot>},
    {"spacing", pcNumber, 5, "3", nullptr,
     [](TLineData& p, const std::string& v) { p.spacing = positiveOr(number(v), 2); },
     slideNumber<TLineData, &TLineData::spacing>},
    {"back extra width", pcNumber, 6, "0", nullptr, setNumber<TLineData, &TLineData::backextrawidth>,
     slideNumber<TLineData, &TLineData::backextrawidth>},
    {"colour", pcColour, 7, "black", nullptr, setColour<TLineData, &TLineData::colour, &TLineData::tint>,
     slideColour<TLineData, &TLineData::colour>},
    {"back colour", pcColour, 8, "black", nullptr,
     setColour<TLineData, &TLineData::backcolour, &TLineData::backtint>,
     slideColour<TLineData, &TLineData::backcolour>},
    {"dot colour", pcColour, 9, "-1", nullptr,
     setColour<TLineData, &TLineData::dotcolour, &TLineData::dottint>,
     slideColour<TLineData, &TLineData::dotcolour>},
    {"back line", pcYesNo, -1, "", nullptr, setYesNo<TLineData, &TLineData::withBackLine>, nullptr},
    {"autocolour", pcInteger, -1, "", nullptr, setInteger<TLineData, &TLineData::autocolour>, nullptr},
};

} // namespace

// The starting values are read through manager(), so they are the manager's defaults at the moment
// the stroke is made. Changing those defaults later does not reach an existing stroke until it is
// cleared.
TLineData::TLineData(Tstyledef* sd) : fsd(sd) {
    clear();
}

// Resets the stroke's values but keeps fsd, so the stroke still belongs to the same definition. It
// sets linetype to 20, also on a side stroke that needSide had set to 19, so an owner that clears
// such a stroke in place has to switch it off again.
void TLineData::clear() {
    const TstyleMan& m = manager();
    linetype = 20;
    colour = 0;
    tint = 100;
    width = m.defLineWidth;
    dot = m.defLineDot;
    dash = m.defLineDash;
    gap = m.defLineGap;
    spacing = 3;
    withBackLine = false;
    // The same -1 that the "dot colour" row lists as its default; the stroke's other two colours
    // start at 0.
    dotcolour = -1;
    dottint = 100;
    backcolour = 0;
    backtint = 100;
    backextrawidth = 0;
    autocolour = 0;
}

// The result of applyKey is dropped, so a key that the table does not hold raises no error here.
// Owners depend on that: TFancyLineData hands over undotted keys without checking that the stroke
// knows them.
void TLineData::setProperty(const std::string& key, const std::string& value) {
    applyKey<TLineData>(lineKeys, *this, key, value);
}

void TLineData::slideProperty(const std::string& key, double value, double percent) {
    slideKey<TLineData>(lineKeys, *this, key, value, percent);
}

// Static: it lists what a stroke can have, not the values of one stroke. The default functions
// therefore get a null part and may use only the parent and the manager, never the pointer.
void TLineData::properties(const std::string& parent, TStrings* list, int parentCode) {
    listKeys<TLineData>(lineKeys, nullptr, parent, list, parentCode);
}

// Also static, so an owner can ask how a dotted key's value reads before the sub-part exists. The
// answer comes from the kind of value in the key's row.
bool TLineData::readsReal(const std::string& key) {
    return keyReadsReal<TLineData>(lineKeys, key);
}

// ==== TeffectData ====

namespace {

// Lists the effect names for the codes 0 to 28 and skips codes without a name. The flag, not the
// code number, decides about the comma, since the first code that has a name need not be 0.
std::string effectTypeDefault(const TeffectData*, const std::string&) {
    std::string s = "none (";
    bool first = true;
    for (int code = 0; code <= 28; ++code) {
        const std::string name = TstyleMan::EffectFromCode(code);
        if (name.empty()) continue;
        if (!first) s += ", ";
        s += name;
        first = false;
    }
    return s + ")";
}

// Unlike the colours of a stroke, "colour" is kept here as the text it was given, with no tint and
// no slider. The two random amounts are whole numbers and do not slide either.
constexpr TpartKey<TeffectData> effectKeys[] = {
    {"type", pcCode, 901, nullptr, effectTypeDefault,
     [](TeffectData& p, const std::string& v) { p.effectType = TstyleMan::EffectFromName(v); }, nullptr},
    {"width", pcNumber, 902, "6", nullptr, setNumber<TeffectData, &TeffectData::width>,
     slideNumber<TeffectData, &TeffectData::width>},
    {"spacing", pcNumber, 903, "10", nullptr, setNumber<TeffectData, &TeffectData::spacing>,
     slideNumber<TeffectData, &TeffectData::spacing>},
    {"random width", pcInteger, 904, "0", nullptr, setInteger<TeffectData, &TeffectData::randomwidth>,
     nullptr},
    {"random spacing", pcInteger, 905, "0", nullptr, setInteger<TeffectData, &TeffectData::randomspacing>,
     nullptr},
    {"colour", pcText, 906, "0", nullptr, setText<TeffectData, &TeffectData::colourStr>, nullptr},
};

} // namespace

TeffectData::TeffectData(Tstyledef* sd) : fsd(sd) {
    clear();
}

void TeffectData::clear() {
    effectType = 0;
    colourStr = "0";
    width = 6;
    spacing = 10;
    randomspacing = 0;
    randomwidth = 0;
}

// Copies the values but not fsd, so the copy stays with its own definition. A null source leaves
// the defaults. Because clear runs before the copying, the source must be another object: passing
// the effect itself would reset it. A new field has to be added both here and in clear.
void TeffectData::assign(const TeffectData* source) {
    clear();
    if (!source) return;
    effectType = source->effectType;
    colourStr = source->colourStr;
    width = source->width;
    spacing = source->spacing;
    randomspacing = source->randomspacing;
    randomwidth = source->randomwidth;
}

void TeffectData::setProperty(const std::string& key, const std::string& value) {
    applyKey<TeffectData>(effectKeys, *this, key, value);
}

// Of the effect's keys, width and spacing have sliders; the rows of the other four hold a null
// there.
void TeffectData::slideProperty(const std::string& key, double value, double percent) {
    slideKey<TeffectData>(effectKeys, *this, key, value, percent);
}

void TeffectData::properties(const std::string& parent, TStrings* list, int parentCode) {
    listKeys<TeffectData>(effectKeys, nullptr, parent, list, parentCode);
}

bool TeffectData::readsReal(const std::string& key) {
    return keyReadsReal<TeffectData>(effectKeys, key);
}

// ==== TlineEndData ====

namespace {

// Both sliders are null, in keeping with TFancyLineData::slideProperty, which drops keys for line
// ends.
constexpr TpartKey<TlineEndData> lineEndKeys[] = {
    {"type", pcCode, 701,
     "none (none, blob, ring, arrow, squat arrow, fine arrow, medium arrow, junction, roundabout, road "
     "junction, "
     "hammerhead)",
     nullptr, [](TlineEndData& p, const std::string& v) { p.endType = TstyleMan::endtypeCode(v); }, nullptr},
    {"size", pcNumber, 702, "3", nullptr, setNumber<TlineEndData, &TlineEndData::size>, nullptr},
};

} // namespace

TlineEndData::TlineEndData(Tstyledef* sd) : fsd(sd) {
    clear();
}

void TlineEndData::clear() {
    endType = 0;
    size = 3;
}

void TlineEndData::setProperty(const std::string& key, const std::string& value) {
    applyKey<TlineEndData>(lineEndKeys, *this, key, value);
}

void TlineEndData::properties(const std::string& parent, TStrings* list, int parentCode) {
    listKeys<TlineEndData>(lineEndKeys, nullptr, parent, list, parentCode);
}

bool TlineEndData::readsReal(const std::string& key) {
    return keyReadsReal<TlineEndData>(lineEndKeys, key);
}

// ==== TFancyLineData ====

namespace {

// The composite line's own keys; its other keys without a dot are the base stroke's.
constexpr TpartKey<TFancyLineData> fancyLineKeys[] = {
    {"symbol orientation", pcCode, 801,
     "upright (upright, vertical axis follows line, horizontal axis follows line)", nullptr,
     [](TFancyLineData& p, const std::string& v) { p.symbolOrientation = TstyleMan::alignmentCode(v); },
     nullptr},
    {"max gap", pcNumber, 802, "10", nullptr, setNumber<TFancyLineData, &TFancyLineData::maxgap>, nullptr},
    {"curved", pcYesNo, 803, "no (yes, no)", nullptr, setYesNo<TFancyLineData, &TFancyLineData::curved>,
     nullptr},
    {"has second symbol", pcYesNo, -1, "", nullptr,
     setYesNo<TFancyLineData, &TFancyLineData::hassecondsymbol>, nullptr},
};

// Where a key of a composite line goes.
enum TlineRoute : uint8_t {
    // Marks a dotted key whose first segment names no sub-part. Setting and sliding then do
    // nothing, and no sub-part is created for it.
    lrNone,
    lrOwn,
    lrBase,
    lrStart,
    lrFinish,
    lrRight,
    lrLeft,
    lrCentre,
    lrRightEffect,
    lrLeftEffect,
    lrCentreEffect,
    lrSymbol,
    lrSymbol2
};

// rest receives the key that the receiver reads.
TlineRoute routeLineKey(const std::string& key, std::string& rest) {
    // Setting, sliding and readsReal share this one decision, so a key reaches the same kind of
    // part in each. "right.width" gives lrRight with "width"; "right.effect.width" gives
    // lrRightEffect with "width"; "start.size" gives lrStart with "size".
    std::string first;
    if (!splitKey(key, first, rest)) {
        // splitKey leaves rest alone when there is no dot, so the whole key is copied here. The
        // composite line's own table is asked first; whatever it lacks, such as "width" or an
        // unknown word, goes to the base stroke.
        rest = key;
        return findKey<TFancyLineData>(fancyLineKeys, key) ? lrOwn : lrBase;
    }
    if (first == "start") return lrStart;
    if (first == "finish") return lrFinish;
    if (first == "symbol") return lrSymbol;
    if (first == "symbol2") return lrSymbol2;
    // Tested before the effect prefix is removed, so the last return can stand for "centre"
    // without comparing again.
    if (first != "right" && first != "left" && first != "centre") return lrNone;
    // The dot is part of the prefix, and 7 is the length of "effect." with it. A bare
    // "right.effect" is thus not an effect key: it goes to the right stroke as "effect", a key the
    // stroke's table does not have.
    const bool effect = rest.starts_with("effect.");
    if (effect) rest.erase(0, 7);
    if (first == "right") return effect ? lrRightEffect : lrRight;
    if (first == "left") return effect ? lrLeftEffect : lrLeft;
    return effect ? lrCentreEffect : lrCentre;
}

} // namespace

// No sub-part is made here. Each appears when a key first addresses it or when the properties are
// listed, so a null pointer means that part has not been asked for since the last clear.
TFancyLineData::TFancyLineData(Tstyledef* sd) : fsd(sd) {
    clear();
}

// Defaulted here instead of in the class, because deleting through unique_ptr needs the sub-parts'
// complete types.
TFancyLineData::~TFancyLineData() = default;

// Sub-parts are released, not reset in place, so a reference obtained from needBase, needSide or
// the other need functions is dead after this call.
void TFancyLineData::clear() {
    startEnd.reset();
    finishEnd.reset();
    base.reset();
    right.reset();
    left.reset();
    righteffect.reset();
    lefteffect.reset();
    centreeffect.reset();
    centre.reset();
    symbol.reset();
    symbol2.reset();
    symbolOrientation = 0;
    curved = false;
    maxgap = 10;
}

// Creates the base stroke on first use, with fsd passed on so that it belongs to the same
// definition. The other need functions follow the same pattern and return a reference into the
// unique_ptr, which keeps ownership.
TLineData& TFancyLineData::needBase() {
    if (!base) base = std::make_unique<TLineData>(fsd);
    return *base;
}

TLineData& TFancyLineData::needSide(std::unique_ptr<TLineData>& side) {
    if (!side) {
        // The stroke's constructor sets linetype 20, so the 19 has to be written after it. Setting
        // just "right.width" therefore gives a right stroke with that width that is still off,
        // until "right.type" is set.
        side = std::make_unique<TLineData>(fsd);
        side->linetype = 19; // a side or centre stroke is off until its type is set
    }
    return *side;
}

TeffectData& TFancyLineData::needEffect(std::unique_ptr<TeffectData>& effect) {
    if (!effect) effect = std::make_unique<TeffectData>(fsd);
    return *effect;
}

// The new symbol part takes its style set from fsd. If fsd has none, TSymbolData::setProperty
// ignores what is sent to it, though the part itself exists.
TSymbolData& TFancyLineData::needSymbol(std::unique_ptr<TSymbolData>& s) {
    if (!s) s = std::make_unique<TSymbolData>(fsd);
    return *s;
}

TlineEndData& TFancyLineData::needEnd(std::unique_ptr<TlineEndData>& end) {
    if (!end) end = std::make_unique<TlineEndData>(fsd);
    return *end;
}

// Sends the value to the part that the key names and creates that part if needed. Keys can arrive
// in any order as far as creation goes, since no sub-part waits for another to be there.
void TFancyLineData::setProperty(const std::string& key, const std::string& value) {
    std::string rest;
    switch (routeLineKey(key, rest)) {
    case lrOwn:
        applyKey<TFancyLineData>(fancyLineKeys, *this, rest, value);
        break;
    case lrBase:
        needBase().setProperty(rest, value);
        // Checked after the stroke has taken the value, because linetype may just have changed.
        // The test runs for each base key, not only "type"; a symbol already set through a
        // "symbol." key is kept.
        if (base->linetype == 25 && !symbol) needSymbol(symbol); // a line of symbols
        break;
    case lrStart:
        needEnd(startEnd).setProperty(rest, value);
        break;
    case lrFinish:
        needEnd(finishEnd).setProperty(rest, value);
        break;
    case lrRight:
        needSide(right).setProperty(rest, value);
        break;
    case lrLeft:
        needSide(left).setProperty(rest, value);
        break;
    case lrCentre:
        needSide(centre).setProperty(rest, value);
        break;
    case lrRightEffect:
        needEffect(righteffect).setProperty(rest, value);
        break;
    case lrLeftEffect:
        needEffect(lefteffect).setProperty(rest, value);
        break;
    case lrCentreEffect:
        needEffect(centreeffect).setProperty(rest, value);
        break;
    case lrSymbol:
        needSymbol(symbol).setProperty(rest, value);
        break;
    case lrSymbol2:
        needSymbol(symbol2).setProperty(rest, value);
        break;
    case lrNone:
        break;
    }
}

// Uses the same routes as setProperty and also creates missing sub-parts, so a slide on a part not
// yet set starts from that part's defaults.
void TFancyLineData::slideProperty(const std::string& key, double value, double percent) {
    std::string rest;
    switch (routeLineKey(key, rest)) {
    // The base stroke's table has no row named "max gap", "curved", "symbol orientation" or "has
    // second symbol", so the composite line's own keys are not slid as such.
    case lrOwn: // every key without a dot slides the base stroke
    case lrBase:
        needBase().slideProperty(rest, value, percent);
        break;
    case lrRight:
        needSide(right).slideProperty(rest, value, percent);
        break;
    case lrLeft:
        needSide(left).slideProperty(rest, value, percent);
        break;
    case lrCentre:
        needSide(centre).slideProperty(rest, value, percent);
        break;
    case lrRightEffect:
        needEffect(righteffect).slideProperty(rest, value, percent);
        break;
    case lrLeftEffect:
        needEffect(lefteffect).slideProperty(rest, value, percent);
        break;
    case lrCentreEffect:
        needEffect(centreeffect).slideProperty(rest, value, percent);
        break;
    case lrSymbol:
        needSymbol(symbol).slideProperty(rest, value, percent);
        break;
    case lrSymbol2:
        needSymbol(symbol2).slideProperty(rest, value, percent);
        break;
    case lrStart: // line ends do not slide
    case lrFinish:
    case lrNone:
        break;
    }
}

// Lists the whole tree of keys and changes the object while doing so: the base stroke, the start
// end, the right effect and the first symbol are created if missing. Each group is given its own
// offset to parentCode, for example 11000 for "start" and 11500 for "finish", so that the same key
// in two sub-parts can be told apart. A new group needs an offset that is still free.
void TFancyLineData::properties(const std::string& parent, TStrings* list, int parentCode) {
    needBase();
    TLineData::properties(parent, list, parentCode + 10000);
    listKeys<TFancyLineData>(fancyLineKeys, this, parent, list, parentCode);
    needEnd(startEnd);
    TlineEndData::properties(subParent(parent, "start"), list, parentCode + 11000);
    TlineEndData::properties(subParent(parent, "finish"), list, parentCode + 11500);
    // With a parent such as "line", the prefix becomes "line.right", and that is what makes
    // lineTypeDefault offer "none" as the type of the side strokes.
    TLineData::properties(subParent(parent, "right"), list, parentCode + 12000);
    TLineData::properties(subParent(parent, "left"), list, parentCode + 13000);
    TLineData::properties(subParent(parent, "centre"), list, parentCode + 14000);
    needEffect(righteffect);
    TeffectData::properties(subParent(parent, "right.effect"), list, parentCode + 15000);
    TeffectData::properties(subParent(parent, "left.effect"), list, parentCode + 16000);
    TeffectData::properties(subParent(parent, "centre.effect"), list, parentCode + 17000);
    needSymbol(symbol);
    TSymbolData::properties(subParent(parent, "symbol"), list, parentCode + 18000);
    TSymbolData::properties(subParent(parent, "symbol2"), list, parentCode + 19000);
}

// Follows the routes of setProperty, so the answer describes the part that would receive the
// value. Both ends share one table, as do all strokes, all effects and both symbols, hence the
// grouped cases. It asks the static functions and creates nothing.
bool TFancyLineData::readsReal(const std::string& key) {
    std::string rest;
    switch (routeLineKey(key, rest)) {
    case lrOwn:
        return keyReadsReal<TFancyLineData>(fancyLineKeys, rest);
    case lrBase:
    case lrRight:
    case lrLeft:
    case lrCentre:
        return TLineData::readsReal(rest);
    case lrStart:
    case lrFinish:
        return TlineEndData::readsReal(rest);
    case lrRightEffect:
    case lrLeftEffect:
    case lrCentreEffect:
        return TeffectData::readsReal(rest);
    case lrSymbol:
    case lrSymbol2:
        return TSymbolData::readsReal(rest);
    case lrNone:
        break;
    }
    return false;
}

// ==== TarrowData ====

namespace {

// The listed type is that of the arrow being listed, or code 4, the starting tip, when there is
// none. The colour goes through fadedColour because the arrow has no tint. "curved" compares with
// the exact text "yes", so any other spelling counts as no, unlike rows that use setYesNo. Nothing
// here slides.
constexpr TpartKey<TarrowData> arrowKeys[] = {
    {"type", pcCode, 401, nullptr,
     [](const TarrowData* p, const std::string&) { return TstyleMan::arrowName(p ? p->tipType : 4); },
     [](TarrowData& p, const std::string& v) { p.tipType = TstyleMan::arrowCode(v); }, nullptr},
    {"colour", pcColour, 402, "black", nullptr,
     [](TarrowData& p, const std::string& v) { p.colour = fadedColour(v); }, nullptr},
    {"line width", pcNumber, 403, "0.4", nullptr, setNumber<TarrowData, &TarrowData::linewidth>, nullptr},
    {"size", pcNumber, 404, "3", nullptr, setNumber<TarrowData, &TarrowData::size>, nullptr},
    {"curved", pcYesNo, 405, "no", nullptr,
     [](TarrowData& p, const std::string& v) { p.curved = v == "yes"; }, nullptr},
};

} // namespace

TarrowData::TarrowData(Tstyledef* sd) : fsd(sd) {
    clear();
}

void TarrowData::clear() {
    tipType = 4;
    colour = 0;
    curved = false;
    linewidth = 0.4;
    size = 3;
}

void TarrowData::setProperty(const std::string& key, const std::string& value) {
    applyKey<TarrowData>(arrowKeys, *this, key, value);
}

// Passes the arrow itself, not null, so that the "type" row can show its current tip. The other
// rows list fixed defaults whatever the arrow holds.
void TarrowData::properties(const std::string& parent, TStrings* list, int parentCode) const {
    listKeys<TarrowData>(arrowKeys, this, parent, list, parentCode);
}

bool TarrowData::readsReal(const std::string& key) {
    return keyReadsReal<TarrowData>(arrowKeys, key);
}

// ==== TSymbolData ====

namespace {

// The default symbol's name, then the choices: a placeholder for a custom name followed by the
// named codes from 0 to 200. The placeholder always comes first, so each name can put its comma in
// front without a first-item test.
std::string symbolTypeDefault(const TSymbolData*, const std::string&) {
    std::string s = TstyleMan::SymbolName(manager().defSymbolCode) + " ({custom symbol name}";
    for (int code = 0; code <= 200; ++code) {
        const std::string name = TstyleMan::SymbolName(code);
        if (!name.empty()) s += ", " + name;
    }
    return s + ")";
}

constexpr TpartKey<TSymbolData> symbolKeys[] = {
    {"type", pcText, 101, nullptr, symbolTypeDefault, setText<TSymbolData, &TSymbolData::symbolType>,
     nullptr},
    {"size", pcNumber, 102, nullptr,
     [](const TSymbolData*, const std::string&) { return listedNumber(manager().defSymbolSize); },
     [](TSymbolData& p, const std::string& v) {
         // A size of zero or less is ignored and the earlier size stays, where the stroke's widths
         // would take a fixed fallback. Setting "4" and then "0" leaves 4.
         const double d = number(v);
         if (d > 0) p.size = d;
     },
     slideNumber<TSymbolData, &TSymbolData::size>},
    {"spacing", pcNumber, 103, "5", nullptr, setNumber<TSymbolData, &TSymbolData::spacing>,
     slideNumber<TSymbolData, &TSymbolData::spacing>},
    {"rotation", pcNumber, 104, "0", nullptr, setNumber<TSymbolData, &TSymbolData::rotation>,
     slideNumber<TSymbolData, &TSymbolData::rotation>},
    {"colour", pcColour, 105, "black", nullptr,
     setColour<TSymbolData, &TSymbolData::colour, &TSymbolData::tint>,
     slideColour<TSymbolData, &TSymbolData::colour>},
    {"font", pcText, 106, "", nullptr, setText<TSymbolData, &TSymbolData::fontname>, nullptr},
    {"transparent", pcYesNo, 107, "yes (yes, no)", nullptr, setYesNo<TSymbolData, &TSymbolData::transparent>,
     nullptr},
    {"bold", pcYesNo, 108, "no (yes, no)", nullptr, setYesNo<TSymbolData, &TSymbolData::bold>, nullptr},
    {"italic", pcYesNo, 109, "no (yes, no)", nullptr, setYesNo<TSymbolData, &TSymbolData::italic>, nullptr},
    {"char", pcText, -1, "", nullptr, setText<TSymbolData, &TSymbolData::ch>, nullptr},
    {"filename", pcText, -1, "", nullptr, setText<TSymbolData, &TSymbolData::filename>, nullptr},
};

} // namespace

TSymbolData::TSymbolData(Tstyledef* sd)
    : fsd(sd), ssr(sd ? sd->ssr : nullptr), symb(std::make_unique<Tsymbol>()) {
    // Must come after fsd and symb are set: clear chooses the default symbol through setProperty,
    // which reads fsd and copies the symbol into symb.
    clear();
}

TSymbolData::~TSymbolData() = default;

void TSymbolData::clear() {
    const TstyleMan& m = manager();
    // Goes through setProperty so that symb is filled as well as the name. Without a definition or
    // a style set that call does nothing, so symbolType and symb keep what they had, while the
    // plain values below are reset in any case.
    setProperty("type", TstyleMan::SymbolName(m.defSymbolCode));
    symbolset.clear();
    fontname = "Arial";
    ch = " ";
    filename.clear();
    // Just forgotten, not deleted: resolvePicture takes the pointer from the style set's picture
    // list, and this part does not own it.
    bm = nullptr;
    colour = 0;
    tint = 100;
    transparent = true;
    size = m.defSymbolSize;
    rotation = 0;
    spacing = 5;
    bold = false;
    italic = false;
}

void TSymbolData::setProperty(const std::string& key, const std::string& value) {
    // A symbol means something only among the symbols of a style set.
    if (!fsd || !fsd->ssr) return;
    // The text is stored before it is looked up, as both resolve functions read the field and not
    // the value. A key that was not applied ends here, so nothing is looked up for it.
    if (!applyKey<TSymbolData>(symbolKeys, *this, key, value)) return;
    if (key == "type")
        resolveSymbol();
    else if (key == "filename")
        resolvePicture();
}

// Needs no check for a style set: the two keys that look something up there, "type" and
// "filename", have no slider.
void TSymbolData::slideProperty(const std::string& key, double value, double percent) {
    slideKey<TSymbolData>(symbolKeys, *this, key, value, percent);
}

void TSymbolData::properties(const std::string& parent, TStrings* list, int parentCode) {
    listKeys<TSymbolData>(symbolKeys, nullptr, parent, list, parentCode);
}

bool TSymbolData::readsReal(const std::string& key) {
    return keyReadsReal<TSymbolData>(symbolKeys, key);
}

// The symbol of the name `symbolType` copied into `symb`: a symbol style of the set by its global
// id, else a basic symbol ("solid circle" for a name that is none).
void TSymbolData::resolveSymbol() {
    // getSymbol hands its result back through this pointer, so it starts as null to make "nothing
    // found" recognisable. An unknown name leaves symbolType holding the new text while symb keeps
    // the earlier symbol.
    Tsymbol* sym = nullptr;
    try {
        manager().getSymbol(fsd->ssr, symbolType, sym);
    } catch (const std::exception&) {
        // A symbol that cannot be read counts as not found: the part keeps its symbol.
        sym = nullptr;
    }
    // The symbol is copied, so later changes to the found symbol do not reach this part. The
    // comparison keeps symb from being assigned to itself.
    if (sym && sym != symb.get()) symb->assign(*sym);
}

// The style set's picture named `filename` as `bm`, which otherwise keeps its picture.
void TSymbolData::resolvePicture() {
    // fsd and its set are used unchecked because setProperty, the caller, has returned already if
    // either is missing.
    const TStringList* pictures = fsd->ssr->bitmaps();
    const int i = pictures->IndexOf(filename);
    // The part borrows the picture and the list keeps it, so bm is valid only as long as the set
    // holds that picture.
    if (i >= 0) bm = static_cast<TBitmap*>(pictures->Objects(i));
}

// ==== TFontData ====

namespace {

// Both justify keys are read by the same JustifyCode. Colours, outline width and height slide;
// opacity and percent size are whole numbers without a slider.
constexpr TpartKey<TFontData> fontKeys[] = {
    {"font", pcText, 201, nullptr, [](const TFontData*, const std::string&) { return manager().defFontName; },
     setText<TFontData, &TFontData::font>, nullptr},
    {"bold", pcYesNo, 202, "no (yes, no)", nullptr, setYesNo<TFontData, &TFontData::bold>, nullptr},
    {"italic", pcYesNo, 203, "no (yes, no)", nullptr, setYesNo<TFontData, &TFontData::italic>, nullptr},
    {"outline", pcYesNo, 204, "no (yes, no)", nullptr, setYesNo<TFontData, &TFontData::outline>, nullptr},
    {"underline", pcYesNo, 205, "no (yes, no)", nullptr, setYesNo<TFontData, &TFontData::underline>, nullptr},
    {"colour", pcColour, 206, "black", nullptr, setColour<TFontData, &TFontData::colour, &TFontData::tint>,
     slideColour<TFontData, &TFontData::colour>},
    {"opacity", pcInteger, 207, "100", nullptr, setInteger<TFontData, &TFontData::opacity>, nullptr},
    {"outline colour", pcColour, 208, "black", nullptr,
     setColour<TFontData, &TFontData::outlinecolour, &TFontData::outlinetint>,
     slideColour<TFontData, &TFontData::outlinecolour>},
    {"outline width", pcNumber, 209, "3", nullptr, setNumber<TFontData, &TFontData::outlinewidth>,
     slideNumber<TFontData, &TFontData::outlinewidth>},
    {"height", pcNumber, 210, nullptr,
     [](const TFontData*, const std::string&) { return listedNumber(manager().defFontSize); },
     setNumber<TFontData, &TFontData::height>, slideNumber<TFontData, &TFontData::height>},
    {"hjustify", pcCode, 211, "centre (left, centre, right)", nullptr,
     [](TFontData& p, const std::string& v) { p.hJustify = TstyleMan::JustifyCode(v); }, nullptr},
    {"vjustify", pcCode, 212, "centre (top, centre, bottom)", nullptr,
     [](TFontData& p, const std::string& v) { p.vjustify = TstyleMan::JustifyCode(v); }, nullptr},
    {"percent size", pcInteger, 213, "100", nullptr, setInteger<TFontData, &TFontData::percentSize>, nullptr},
    {"effect", pcCode, 214, "none (none, halo, gray halo, black halo)", nullptr,
     [](TFontData& p, const std::string& v) { p.effect = TstyleMan::TextEffectFromName(v); }, nullptr},
};

} // namespace

TFontData::TFontData(Tstyledef* sd) : fsd(sd) {
    clear();
}

// Face and height come from the manager, the rest are fixed. The values should agree with the
// defaults listed in fontKeys, since an editor shows those for a key that is not set.
void TFontData::clear() {
    const TstyleMan& m = manager();
    font = m.defFontName;
    bold = false;
    italic = false;
    outline = false;
    underline = false;
    colour = 0;
    tint = 100;
    opacity = 100;
    outlinecolour = 0;
    outlinetint = 100;
    outlinewidth = 3;
    height = m.defFontSize;
    hJustify = 0;
    vjustify = 0;
    percentSize = 100;
    effect = 0;
}

// Copies the same fields that clear resets and leaves fsd, so the font stays with its own
// definition. Nothing is cleared first, so assigning a font to itself changes nothing. A new field
// belongs in clear, here and in fontKeys.
void TFontData::assign(const TFontData& fd) {
    font = fd.font;
    bold = fd.bold;
    italic = fd.italic;
    outline = fd.outline;
    underline = fd.underline;
    colour = fd.colour;
    tint = fd.tint;
    opacity = fd.opacity;
    outlinecolour = fd.outlinecolour;
    outlinetint = fd.outlinetint;
    outlinewidth = fd.outlinewidth;
    height = fd.height;
    hJustify = fd.hJustify;
    vjustify = fd.vjustify;
    percentSize = fd.percentSize;
    effect = fd.effect;
}

void TFontData::setProperty(const std::string& key, const std::string& value) {
    applyKey<TFontData>(fontKeys, *this, key, value);
}

void TFontData::slideProperty(const std::string& key, double value, double percent) {
    slideKey<TFontData>(fontKeys, *this, key, value, percent);
}

void TFontData::properties(const std::string& parent, TStrings* list, int parentCode) {
    listKeys<TFontData>(fontKeys, nullptr, parent, list, parentCode);
}

bool TFontData::readsReal(const std::string& key) {
    return keyReadsReal<TFontData>(fontKeys, key);
}

// ==== TpanelData ====

namespace {

constexpr TpartKey<TpanelData> panelKeys[] = {
    {"type", pcCode, 301, nullptr,
     [](const TpanelData*, const std::string&) {
         // Code 1 is also the backType that clear sets, so the listed default and the real one
         // must be changed together.
         return TstyleMan::captionbackName(1) + " (none, rectangular panel, round cornered panel)";
     },
     [](TpanelData& p, const std::string& v) { p.backType = TstyleMan::captionbackCode(v); }, nullptr},
    {"colour", pcColour, 302, "white", nullptr, setColour<TpanelData, &TpanelData::colour, &TpanelData::tint>,
     slideColour<TpanelData, &TpanelData::colour>},
    {"opacity", pcInteger, 303, "100", nullptr, setInteger<TpanelData, &TpanelData::opacity>, nullptr},
    {"vmargin", pcNumber, 304, "0.8", nullptr, setNumber<TpanelData, &TpanelData::vmargin>, nullptr},
    {"hmargin", pcNumber, 305, "1.5", nullptr, setNumber<TpanelData, &TpanelData::hmargin>, nullptr},
    {"shadow", pcNumber, 306, "0", nullptr, setNumber<TpanelData, &TpanelData::shadow>, nullptr},
};

} // namespace

// The border stroke is made in the initialiser list because clear, called in the body, uses
// linedata without a null test. Setting and sliding rely on it as well.
TpanelData::TpanelData(Tstyledef* sd) : fsd(sd), linedata(std::make_unique<TLineData>(sd)) {
    clear();
}

TpanelData::~TpanelData() = default;

void TpanelData::clear() {
    colour = 0xFFFFFF;
    tint = 100;
    opacity = 100;
    shadow = 0;
    vmargin = 0.8;
    hmargin = 1.5;
    // The border is reset in place and keeps its address, unlike the sub-parts of a composite
    // line, which are released on clear.
    linedata->clear();
    backType = 1;
}

// An undotted key is the panel's own, and "border.width" reaches the border stroke as "width". A
// key with any other first segment is dropped.
void TpanelData::setProperty(const std::string& key, const std::string& value) {
    std::string first, rest;
    if (!splitKey(key, first, rest))
        applyKey<TpanelData>(panelKeys, *this, key, value);
    else if (first == "border")
        linedata->setProperty(rest, value);
}

void TpanelData::slideProperty(const std::string& key, double value, double percent) {
    std::string first, rest;
    if (!splitKey(key, first, rest))
        slideKey<TpanelData>(panelKeys, *this, key, value, percent);
    else if (first == "border")
        linedata->slideProperty(rest, value, percent);
}

void TpanelData::properties(const std::string& parent, TStrings* list, int parentCode) {
    listKeys<TpanelData>(panelKeys, nullptr, parent, list, parentCode);
    // Stroke places run from 0 to 9 and the panel's own from 301 to 306, so an offset of 20 keeps
    // the two groups apart within one parentCode.
    TLineData::properties(subParent(parent, "border"), list, parentCode + 20);
}

bool TpanelData::readsReal(const std::string& key) {
    std::string first, rest;
    if (!splitKey(key, first, rest)) return keyReadsReal<TpanelData>(panelKeys, key);
    // Any first segment but "border" answers false, matching setProperty, which drops such keys.
    return first == "border" && TLineData::readsReal(rest);
}

// ==== TcaptionData ====

namespace {

// The caption's own keys; "arrow x" to "arrow path" are listed for editors and reach the font.
constexpr TpartKey<TcaptionData> captionKeys[] = {
    {"line justify", pcNumber, 501, "50", nullptr, setNumber<TcaptionData, &TcaptionData::lineJustify>,
     nullptr},
    {"location", pcCode, 502, nullptr,
     [](const TcaptionData*, const std::string&) {
         return TstyleMan::lineJustifyName(1) +
                " (no label, horizontal label, label centred on line, label above, label below)";
     },
     [](TcaptionData& p, const std::string& v) { p.location = TstyleMan::lineJustifyCode(v); }, nullptr},
    {"offset x", pcNumber, 503, "0", nullptr, setNumber<TcaptionData, &TcaptionData::labeloffsetX>, nullptr},
    {"offset y", pcNumber, 504, "0", nullptr,
     [](TcaptionData& p, const std::string& v) {
         // "offset y" also sets the point offset when the definition's obType is 1, so the order
         // of keys counts there: "point offset y" holds if it comes after "offset y" and is
         // overwritten if it comes before. For other types the two stay independent.
         p.labelOffsetY = number(v);
         if (p.fsd && p.fsd->obType == 1) p.pointLabelOffsetY = p.labelOffsetY;
     },
     nullptr},
    {"arrow x", pcText, 505, "0", nullptr, nullptr, nullptr},
    {"arrow y", pcText, 506, "0", nullptr, nullptr, nullptr},
    {"tip size", pcText, 507, "3.5", nullptr, nullptr, nullptr},
    {"rotation", pcNumber, 508, "0", nullptr, setNumber<TcaptionData, &TcaptionData::rotation>, nullptr},
    {"arrow", pcText, 509, nullptr,
     [](const TcaptionData*, const std::string&) {
         return TstyleMan::arrowName(0) + " (none, bubble, simple, sharp arrow, blob, ring";
     },
     nullptr, nullptr},
    {"arrow path", pcText, 510, nullptr,
     [](const TcaptionData*, const std::string&) {
         return TstyleMan::arrowPathName(5) + " (straight line, curved line, orthogonal line)";
     },
     nullptr, nullptr},
    {"point offset y", pcNumber, -1, "", nullptr, setNumber<TcaptionData, &TcaptionData::pointLabelOffsetY>,
     nullptr},
};

// There is no "none" route: what a caption does not recognise goes to its font, so plain keys such
// as "colour" or "height" can be written without a prefix.
enum TcaptionRoute : uint8_t { caOwn, caFont, caPanel, caSymbol, caArrow };

// rest receives the key that the receiver reads.
TcaptionRoute routeCaptionKey(const std::string& key, std::string& rest) {
    // "panel.colour" goes to the panel and "arrow.size" to the arrow part. "text.location" loses
    // its first segment and sets the caption's location; "text.height" loses it too and, not being
    // the caption's own, reaches the font.
    std::string first;
    if (splitKey(key, first, rest)) {
        if (first == "panel") return caPanel;
        if (first == "symbol") return caSymbol;
        if (first == "arrow") return caArrow;
        // Another segment is dropped and the rest read as a key of the caption's own.
    } else {
        rest = key;
    }
    const TpartKey<TcaptionData>* k = findKey<TcaptionData>(captionKeys, rest);
    // A row without a setter is in the table for listing alone, so it does not make the key the
    // caption's own. That is why the undotted "arrow" goes to the font while "arrow.type" goes to
    // the arrow part.
    return k && k->apply ? caOwn : caFont;
}

} // namespace

// clear runs before the font and panel exist, which is why it tests each sub-part for null. The
// panel's own constructor sets opacity 100, so the caption's 60 is written afterwards. Symbol and
// arrow wait until a key or a listing needs them.
TcaptionData::TcaptionData(Tstyledef* sd) : fsd(sd) {
    clear();
    font = std::make_unique<TFontData>(sd);
    panel = std::make_unique<TpanelData>(sd);
    panel->opacity = 60;
}

TcaptionData::~TcaptionData() = default;

// Sub-parts that exist are reset in place and kept, unlike in TFancyLineData and TFillData, so
// references to them stay valid.
void TcaptionData::clear() {
    if (font) font->clear();
    if (arrow) arrow->clear();
    if (panel) {
        panel->clear();
        // Has to follow panel->clear, which puts the opacity back to 100.
        panel->opacity = 60;
    }
    if (symbol) {
        symbol->clear();
        // Has to follow symbol->clear, which can choose the manager's default symbol. The name is
        // written straight to the field, so no lookup is made and symb keeps the symbol it has.
        symbol->symbolType = "none";
    }
    location = 1;
    lineJustify = 50;
    rotation = 0;
    // The manager's distance is negated: a default of 2 gives an offset of -2.
    pointLabelOffsetY = -manager().defPointLabelOffset;
    labeloffsetX = 0;
    labelOffsetY = 0;
}

TFontData& TcaptionData::needFont() {
    if (!font) font = std::make_unique<TFontData>(fsd);
    return *font;
}

TpanelData& TcaptionData::needPanel() {
    if (!panel) {
        panel = std::make_unique<TpanelData>(fsd);
        // Repeats the constructor's value, so a panel made here starts like any other caption
        // panel and not with the panel's own 100.
        panel->opacity = 60;
    }
    return *panel;
}

TSymbolData& TcaptionData::needSymbol() {
    if (!symbol) {
        symbol = std::make_unique<TSymbolData>(fsd);
        symbol->symbolType = "none"; // the caption draws no symbol until one is chosen
    }
    return *symbol;
}

TarrowData& TcaptionData::needArrow() {
    if (!arrow) arrow = std::make_unique<TarrowData>(fsd);
    return *arrow;
}

// The key passed on is rest, from which the first segment is already gone, so each receiver reads
// it against its own table.
void TcaptionData::setProperty(const std::string& key, const std::string& value) {
    std::string rest;
    switch (routeCaptionKey(key, rest)) {
    case caOwn:
        applyKey<TcaptionData>(captionKeys, *this, rest, value);
        break;
    case caFont:
        needFont().setProperty(rest, value);
        break;
    case caPanel:
        needPanel().setProperty(rest, value);
        break;
    case caSymbol:
        needSymbol().setProperty(rest, value);
        break;
    case caArrow:
        needArrow().setProperty(rest, value);
        break;
    }
}

// Does not use routeCaptionKey, because no row of the caption's own table has a slider. Undotted
// keys go to the font, "panel." keys to the panel, and with another first segment that segment is
// dropped: "text.height" slides the font's height.
void TcaptionData::slideProperty(const std::string& key, double value, double percent) {
    std::string first, rest;
    if (!splitKey(key, first, rest))
        needFont().slideProperty(key, value, percent);
    else if (first == "panel")
        needPanel().slideProperty(rest, value, percent);
    else
        needFont().slideProperty(rest, value, percent);
}

// Creates any of the four sub-parts that is missing, so listing changes the object. All four share
// the offset 1000, which works because their places do not overlap: symbol 101 to 109, font 201 to
// 214, panel 301 to 306, arrow 401 to 405. New rows must stay within those hundreds.
void TcaptionData::properties(const std::string& parent, TStrings* list, int parentCode) {
    listKeys<TcaptionData>(captionKeys, this, parent, list, parentCode);
    needFont();
    // The font is listed under the caption's own parent, without a segment of its own, as
    // routeCaptionKey sends undotted keys to it.
    TFontData::properties(parent, list, parentCode + 1000);
    needPanel();
    TpanelData::properties(subParent(parent, "panel"), list, parentCode + 1000);
    needSymbol();
    TSymbolData::properties(subParent(parent, "symbol"), list, parentCode + 1000);
    needArrow().properties(subParent(parent, "arrow"), list, parentCode + 1000);
}

bool TcaptionData::readsReal(const std::string& key) {
    std::string rest;
    switch (routeCaptionKey(key, rest)) {
    case caOwn:
        return keyReadsReal<TcaptionData>(captionKeys, rest);
    case caFont:
        return TFontData::readsReal(rest);
    case caPanel:
        return TpanelData::readsReal(rest);
    case caSymbol:
        return TSymbolData::readsReal(rest);
    case caArrow:
        return TarrowData::readsReal(rest);
    }
    // Reached by no route above; it gives the function a value to return after the switch.
    return false;
}

// ==== TFillData ====

namespace {

// "edge colour" writes edgetint as well, so an "edge tint" has to come after it to last. "second
// fill" just stores a text here. Whole numbers, yes/no values and the type have no slider.
constexpr TpartKey<TFillData> fillKeys[] = {
    {"type", pcCode, 601, nullptr,
     [](const TFillData*, const std::string&) {
         return TstyleMan::FillName(1) +
                " (empty, solid, left hatch, right hatch, diamond hatch, vertical hatch, "
                "horizontal hatch, cross hatch, offset horizontal hatch, symbols, dots)";
     },
     [](TFillData& p, const std::string& v) {
         // The code is stored first and then tested, so choosing code 9 makes the first symbol at
         // once, with its defaults, even if no "symbol." key follows. Changing to another type
         // later leaves that symbol in place.
         p.filltype = TstyleMan::FillCode(v);
         if (p.filltype == 9) p.needSymbol(p.symbol); // a fill of symbols
     },
     nullptr},
    {"opacity", pcInteger, 602, nullptr,
     [](const TFillData*, const std::string&) { return std::to_string(manager().defOpacity); },
     setInteger<TFillData, &TFillData::opacity>, nullptr},
    {"colour", pcColour, 603, "light yellow", nullptr,
     setColour<TFillData, &TFillData::colour, &TFillData::tint>, slideColour<TFillData, &TFillData::colour>},
    {"randomness", pcNumber, 604, "0", nullptr, setNumber<TFillData, &TFillData::randomness>,
     slideNumber<TFillData, &TFillData::randomness>},
    {"dot colour", pcColour, 605, "black", nullptr,
     setColour<TFillData, &TFillData::dotcolour, &TFillData::dottint>,
     slideColour<TFillData, &TFillData::dotcolour>},
    {"dot size", pcNumber, 606, "0.3", nullptr, setNumber<TFillData, &TFillData::dotsize>,
     slideNumber<TFillData, &TFillData::dotsize>},
    {"dot size randomness", pcNumber, 607, "0", nullptr, setNumber<TFillData, &TFillData::dotsizerandomness>,
     slideNumber<TFillData, &TFillData::dotsizerandomness>},
    {"dot space randomness", pcNumber, 608, "0", nullptr,
     setNumber<TFillData, &TFillData::dotspacerandomness>,
     slideNumber<TFillData, &TFillData::dotspacerandomness>},
    {"dot spacing", pcNumber, 609, "1", nullptr, setNumber<TFillData, &TFillData::dotspacing>,
     slideNumber<TFillData, &TFillData::dotspacing>},
    {"edge width", pcNumber, 610, "0", nullptr, setNumber<TFillData, &TFillData::edgewidth>,
     slideNumber<TFillData, &TFillData::edgewidth>},
    {"edge colour", pcColour, 611, "green", nullptr,
     setColour<TFillData, &TFillData::edgecolour, &TFillData::edgetint>,
     slideColour<TFillData, &TFillData::edgecolour>},
    {"edge tint", pcInteger, 612, "100", nullptr, setInteger<TFillData, &TFillData::edgetint>, nullptr},
    {"edge opacity", pcInteger, 613, "10", nullptr, setInteger<TFillData, &TFillData::edgeopacity>, nullptr},
    {"edge graded", pcYesNo, 614, "no (yes, no)", nullptr, setYesNo<TFillData, &TFillData::edgegraded>,
     nullptr},
    {"edge out", pcYesNo, 615, "no (yes, no)", nullptr, setYesNo<TFillData, &TFillData::edgeout>, nullptr},
    {"has second hatch", pcYesNo, 616, "no (yes, no)", nullptr,
     setYesNo<TFillData, &TFillData::hassecondhatch>, nullptr},
    {"has second symbol", pcYesNo, 617, "no(yes, no)", nullptr,
     setYesNo<TFillData, &TFillData::hassecondsymbol>, nullptr},
    {"symbols spill out", pcYesNo, 618, "no (yes, no)", nullptr,
     setYesNo<TFillData, &TFillData::symbolsspillout>, nullptr},
    {"second fill", pcText, 619, "", nullptr, setText<TFillData, &TFillData::secondfill>, nullptr},
};

// frNone stands for a dotted key with an unknown first segment, which is ignored.
enum TfillRoute : uint8_t { frNone, frOwn, frHatch, frHatch2, frSymbol, frSymbol2 };

// Undotted keys are the fill's own without a look at the table, since a fill has no base part to
// pass unknown ones to. "hatch.width" gives frHatch with "width", and "hatch2.gap" gives frHatch2
// with "gap".
TfillRoute routeFillKey(const std::string& key, std::string& rest) {
    std::string first;
    if (!splitKey(key, first, rest)) {
        rest = key;
        return frOwn;
    }
    if (first == "hatch") return frHatch;
    if (first == "hatch2") return frHatch2;
    if (first == "symbol") return frSymbol;
    if (first == "symbol2") return frSymbol2;
    return frNone;
}

} // namespace

TFillData::TFillData(Tstyledef* sd) : fsd(sd) {
    clear();
}

TFillData::~TFillData() = default;

void TFillData::clear() {
    // Marks how far the reset has got, for the message below: "a" covers reading the manager's
    // defaults, "b" the fixed values and the second fill, "c" the release of the sub-parts.
    const char* step = "a";
    try {
        const TstyleMan& m = manager();
        filltype = 1;
        opacity = m.defOpacity;
        colour = m.defaultColour;
        step = "b";
        tint = 100;
        randomness = 0;
        dotsize = 0.3;
        dotcolour = 0;
        dottint = 100;
        dotsizerandomness = 0;
        dotspacing = 1;
        dotspacerandomness = 0;
        edgecolour = 0x00FF00;
        edgetint = 100;
        edgewidth = 0;
        edgegraded = false;
        edgeout = false;
        edgeopacity = 10;
        hassecondhatch = false;
        hassecondsymbol = false;
        symbolsspillout = false;
        // The second definition and the name of the second fill are dropped together, so neither
        // is left without the other.
        secondSD.reset();
        secondfill.clear();
        step = "c";
        hatch.reset();
        hatch2.reset();
        symbol.reset();
        symbol2.reset();
        tile.reset();
    } catch (const std::exception&) {
        // The exception ends here after being reported, so the constructor, which calls clear,
        // still completes. Fields after the failing step keep their earlier values.
        yo(std::string("Tfilldata destroy: ") + step);
    }
}

// A hatch starts with linetype 20, where needSide starts a side stroke with 19. Setting just
// "hatch.gap" is therefore enough for a hatch that is switched on.
TLineData& TFillData::needHatch(std::unique_ptr<TLineData>& h) {
    if (!h) {
        h = std::make_unique<TLineData>(fsd);
        h->linetype = 20;
    }
    return *h;
}

TSymbolData& TFillData::needSymbol(std::unique_ptr<TSymbolData>& s) {
    if (!s) s = std::make_unique<TSymbolData>(fsd);
    return *s;
}

// Hatches and symbols are made when a key first names them. Whether the fill has a second one is a
// separate yes/no key: setting "hatch2.width" creates hatch2 but does not change hassecondhatch.
void TFillData::setProperty(const std::string& key, const std::string& value) {
    std::string rest;
    switch (routeFillKey(key, rest)) {
    case frOwn:
        applyKey<TFillData>(fillKeys, *this, rest, value);
        break;
    case frHatch:
        needHatch(hatch).setProperty(rest, value);
        break;
    case frHatch2:
        needHatch(hatch2).setProperty(rest, value);
        break;
    case frSymbol:
        needSymbol(symbol).setProperty(rest, value);
        break;
    case frSymbol2:
        needSymbol(symbol2).setProperty(rest, value);
        break;
    case frNone:
        break;
    }
}

// Slides the fill's own keys through its table, unlike a composite line or caption, which pass
// undotted keys to a sub-part. A missing hatch or symbol is created and slid from its defaults.
void TFillData::slideProperty(const std::string& key, double value, double percent) {
    std::string rest;
    switch (routeFillKey(key, rest)) {
    case frOwn:
        slideKey<TFillData>(fillKeys, *this, rest, value, percent);
        break;
    case frHatch:
        needHatch(hatch).slideProperty(rest, value, percent);
        break;
    case frHatch2:
        needHatch(hatch2).slideProperty(rest, value, percent);
        break;
    case frSymbol:
        needSymbol(symbol).slideProperty(rest, value, percent);
        break;
    case frSymbol2:
        needSymbol(symbol2).slideProperty(rest, value, percent);
        break;
    case frNone:
        break;
    }
}

// Creates the first hatch and the first symbol if missing; the second ones are listed from the
// static tables without being made. The fill's own places, 601 to 619, stay below the offsets 2000
// to 5000 given to the sub-parts.
void TFillData::properties(const std::string& parent, TStrings* list, int parentCode) {
    listKeys<TFillData>(fillKeys, this, parent, list, parentCode);
    needHatch(hatch);
    TLineData::properties(subParent(parent, "hatch"), list, parentCode + 2000);
    TLineData::properties(subParent(parent, "hatch2"), list, parentCode + 3000);
    needSymbol(symbol);
    TSymbolData::properties(subParent(parent, "symbol"), list, parentCode + 4000);
    TSymbolData::properties(subParent(parent, "symbol2"), list, parentCode + 5000);
}

// Uses setProperty's routes but asks the static functions, so no sub-part is created. Unknown
// segments leave the switch and answer false.
bool TFillData::readsReal(const std::string& key) {
    std::string rest;
    switch (routeFillKey(key, rest)) {
    case frOwn:
        return keyReadsReal<TFillData>(fillKeys, rest);
    case frHatch:
    case frHatch2:
        return TLineData::readsReal(rest);
    case frSymbol:
    case frSymbol2:
        return TSymbolData::readsReal(rest);
    case frNone:
        break;
    }
    return false;
}
