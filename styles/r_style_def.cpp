// The style definition: a style's identity, its recorded key=value lines and the parts that its
// dotted properties build.
#include "r_style_internal.h"

#include <algorithm>
#include <exception>
#include <vector>

using namespace r_style_internal;

namespace {

// The definition's own keys, in the order of its property list.
constexpr TpartKey<Tstyledef> defKeys[] = {
    {"type", pcCode, 120001, "polygon (polygon, line, point, text)", nullptr,
     [](Tstyledef& d, const std::string& v) {
         d.obType = TstyleMan::ObjectCode(v);
         if (d.obType == 1) d.needSymbol(); // a point style is drawn as its symbol
     },
     nullptr},
    {"caption", pcText, 120002, nullptr,
     [](const Tstyledef*, const std::string&) { return manager().defLegendCaption; },
     setText<Tstyledef, &Tstyledef::caption>, nullptr},
    {"description", pcText, 120003, "", nullptr,
     [](Tstyledef& d, const std::string& v) {
         d.description = v;
         for (char& c : d.description)
             if (c == '|') c = '\r';
     },
     nullptr},
    {"size on ground", pcYesNo, 120004, "no (yes, no)", nullptr,
     setYesNo<Tstyledef, &Tstyledef::sizeOnTheGround>, nullptr},
    {"show in legend", pcYesNo, 120005, "yes (yes, no)", nullptr,
     setYesNo<Tstyledef, &Tstyledef::showInLegend>, nullptr},
    {"priority", pcInteger, 120006, "0", nullptr, setInteger<Tstyledef, &Tstyledef::priority>, nullptr},
    {"style number", pcNumber, 120007, "0", nullptr,
     [](Tstyledef& d, const std::string& v) {
         // A style number that does not read leaves the number as it was.
         double n = 0;
         if (os && os->StrToDoubleUK(v, n)) d.styleNum = n;
     },
     nullptr},
    {"preview scale", pcNumber, 120008, "10000", nullptr, setNumber<Tstyledef, &Tstyledef::previewscale>,
     nullptr},
    {"rectangular preview", pcYesNo, 120009, "yes (yes, no)", nullptr,
     [](Tstyledef& d, const std::string& v) { d.rectangularPreview = d.straightPreview = yesNo(v); },
     nullptr},
    {"straight preview", pcYesNo, 120010, "no (yes, no)", nullptr,
     setYesNo<Tstyledef, &Tstyledef::straightPreview>, nullptr},
    {"hidden", pcYesNo, -1, "", nullptr, setYesNo<Tstyledef, &Tstyledef::hidden>, nullptr},
    {"category", pcText, -1, "", nullptr, setText<Tstyledef, &Tstyledef::category>, nullptr},
};

// The parts that dotted keys lead to.
enum TdefRoute : uint8_t { drNone, drFill, drLine, drSymbol, drCaption, drText };

TdefRoute routeDefKey(const std::string& first) {
    if (first == "fill") return drFill;
    if (first == "line") return drLine;
    if (first == "symbol") return drSymbol;
    if (first == "caption") return drCaption;
    if (first == "text") return drText;
    return drNone;
}

void removeKey(TStringList* list, const std::string& key) {
    for (int i = list->IndexOfName(key); i >= 0; i = list->IndexOfName(key)) list->Delete(i);
}

} // namespace

// ---- Tstyledef ----

Tstyledef::Tstyledef()
    : resList(std::make_unique<TStringList>()), customValues(std::make_unique<TStringList>()),
      modifiers(std::make_unique<TStringList>()), thisdef(std::make_unique<TStringList>()),
      basedondef(std::make_unique<TStringList>()) {
    manager();
    clear();
}

Tstyledef::~Tstyledef() = default;

void Tstyledef::clear() {
    const char* step = "a";
    try {
        Fill.reset();
        step = "b";
        Line.reset();
        step = "c";
        Symbol.reset();
        step = "d";
        Text.reset();
        step = "e";
        cap.reset();
        step = "e1";
        obType = 6;
        step = "e2";
        caption = manager().defLegendCaption;
        step = "f";
        description.clear();
        name.clear();
        category.clear();
        previewscale = 10000;
        sizeOnTheGround = false;
        showInLegend = true;
        hidden = false;
        priority = 0;
        styleNum = 0;
        basedon.clear();
    } catch (const std::exception&) {
        yo(std::string("Tstyledef destroy: ") + step);
        return;
    }
    try {
        thisdef->Clear();
        basedondef->Clear();
        modifiers->Clear();
        resList->Clear();
        customValues->Clear();
    } catch (const std::exception&) {
        yo("styledef lists");
    }
    rectangularPreview = true;
    straightPreview = false;
}

TcaptionData& Tstyledef::needCap() {
    if (!cap) cap = std::make_unique<TcaptionData>(this);
    return *cap;
}

TFillData& Tstyledef::needFill() {
    if (!Fill) Fill = std::make_unique<TFillData>(this);
    return *Fill;
}

TFancyLineData& Tstyledef::needLine() {
    if (!Line) Line = std::make_unique<TFancyLineData>(this);
    return *Line;
}

TSymbolData& Tstyledef::needSymbol() {
    if (!Symbol) Symbol = std::make_unique<TSymbolData>(this);
    return *Symbol;
}

TFontData& Tstyledef::needText() {
    if (!Text) Text = std::make_unique<TFontData>(this);
    return *Text;
}

void Tstyledef::record(TStringList* list, const std::string& key, const std::string& value) const {
    // A key holding "=" would read back as another key: it cannot stand in a key=value line.
    if (key.find('=') != std::string::npos) return;
    removeKey(list, key);
    const std::string line = storedValue(key, value);
    if (line != manager().defProp(obType, key, basedondef.get())) list->Add(key + "=" + line);
}

void Tstyledef::setProperty(const std::string& key, const std::string& value) {
    if (key == "preview") return;
    std::string v = value;
    if (storeValues || storeModifiedValues) {
        // A number that a part reads is recorded, and applied, with six decimals and a dot, so
        // that equal numbers compare equal; every other value as given.
        double d = 0;
        if (readsReal(key) && os && os->StrToDoubleUK(v, d)) v = os->DoubleToStrUK(d);
        if (storeValues) record(thisdef.get(), key, v);
        if (storeModifiedValues) record(modifiers.get(), key, v);
    }
    // The based-on style is only recorded here; the style set resolves it.
    if (key != "based on") {
        std::string first, rest;
        if (!splitKey(key, first, rest)) {
            applyKey<Tstyledef>(defKeys, *this, key, v);
        } else {
            switch (routeDefKey(first)) {
            case drFill:
                needFill().setProperty(rest, v);
                if (rest == "second fill") resolveSecondFill();
                break;
            case drLine:
                needLine().setProperty(rest, v);
                break;
            case drSymbol:
                needSymbol().setProperty(rest, v);
                break;
            case drCaption:
                needCap().setProperty(rest, v);
                break;
            case drText:
                needText().setProperty(rest, v);
                break;
            case drNone:
                break;
            }
        }
    }
    // Last: the handler may free the definition.
    if (onChanged) {
        modifiedKey = key;
        onChanged(this);
    }
}

void Tstyledef::setProperties(const TStrings* values) {
    if (!values) return;
    // A copy: the lines may be this definition's own, which recording changes.
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(values->Count()));
    for (int i = 0; i < values->Count(); ++i) lines.push_back(values->Strings(i));
    for (std::string& rest : lines) {
        // Trimmed again: taking the quotes off ("\tkey"=...) may leave blanks at its ends, and the
        // key would not read back as itself from the line that records it.
        const std::string key = os ? os->Trim(os->GetnextEx(rest, U'=')) : std::string();
        setProperty(key, rest);
    }
}

void Tstyledef::setProperties(const std::string& text) {
    TStringList lines;
    lines.setText(text);
    setProperties(&lines);
}

void Tstyledef::revert(const std::string& key) {
    if (storeValues) removeKey(thisdef.get(), key);
    if (storeModifiedValues) removeKey(modifiers.get(), key);
}

void Tstyledef::slideProperty(const std::string& key, double value, double percent) {
    std::string first, rest;
    if (!splitKey(key, first, rest)) return;
    switch (routeDefKey(first)) {
    case drFill:
        needFill().slideProperty(rest, value, percent);
        break;
    case drLine:
        needLine().slideProperty(rest, value, percent);
        break;
    case drSymbol:
        needSymbol().slideProperty(rest, value, percent);
        break;
    case drCaption:
        needCap().slideProperty(rest, value, percent);
        break;
    case drText:
        needText().slideProperty(rest, value, percent);
        break;
    case drNone:
        break;
    }
}

void Tstyledef::properties(TStrings* list) {
    listKeys<Tstyledef>(defKeys, this, "", list, 0);
    needFill().properties("fill", list, 100000);
    needLine().properties("line", list, 100000);
    needSymbol();
    TSymbolData::properties("symbol", list, 100000);
    needCap().properties("caption", list, 100000);
    needText();
    TFontData::properties("text", list, 100000);
}

TStringList* Tstyledef::getResolved() {
    resList->Clear();
    resList->Add("type=" + TstyleMan::ObjectName(obType));
    resList->AddStrings(*modifiers);
    for (const TStringList* from : {thisdef.get(), basedondef.get()})
        for (int i = 0; i < from->Count(); ++i) {
            const std::string& line = from->Strings(i);
            if (resList->IndexOfName(line.substr(0, line.find('='))) < 0) resList->Add(line);
        }
    return resList.get();
}

void Tstyledef::refresh() {
    const TNotifyEvent handler = onChanged;
    onChanged = nullptr;
    if (!ssr) {
        yo("Tstyledef.refresh needs styles");
    } else {
        // The style of this name and type read anew, the modifiers applied first; they are kept,
        // although the rebuild clears the definition.
        const bool values = storeValues, modified = storeModifiedValues;
        storeValues = storeModifiedValues = false;
        TStringList mods;
        mods.Assign(*modifiers);
        if (ssr->getStyleDef(this, obType, name, &mods)) modifiers->Assign(mods);
        storeValues = values;
        storeModifiedValues = modified;
    }
    onChanged = handler;
}

bool Tstyledef::readsReal(const std::string& key) {
    std::string first, rest;
    if (!splitKey(key, first, rest)) return keyReadsReal<Tstyledef>(defKeys, key);
    switch (routeDefKey(first)) {
    case drFill:
        return TFillData::readsReal(rest);
    case drLine:
        return TFancyLineData::readsReal(rest);
    case drSymbol:
        return TSymbolData::readsReal(rest);
    case drCaption:
        return TcaptionData::readsReal(rest);
    case drText:
        return TFontData::readsReal(rest);
    case drNone:
        break;
    }
    return false;
}

// The fill's second definition, made when absent and filled from the polygon style that the fill
// names in this definition's set. No name names no style (an unnamed style is not meant).
void Tstyledef::resolveSecondFill() {
    if (!ssr || !Fill || Fill->secondfill.empty()) return;
    if (!Fill->secondSD) Fill->secondSD = std::make_unique<Tstyledef>();
    ssr->getStyleDef(Fill->secondSD.get(), 6, Fill->secondfill);
}
