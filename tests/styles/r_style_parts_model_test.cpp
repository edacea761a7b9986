// The symbol, font, panel, caption and fill parts beside a model of their key tables written apart
// from the parts: every key of each part goes to the right part and field and nowhere else, the
// defaults come back with clear, slides move only the keys that slide, and the listed defaults
// read back as the cleared part.
#include "styletest.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Fields = std::map<std::string, std::string>;

std::string num(double d) {
    std::ostringstream s;
    s.precision(12);
    s << d;
    return s.str();
}
std::string yes(bool b) {
    return b ? "yes" : "no";
}

// ---- the model: conversions ----

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

double mNumber(const std::string& v) {
    std::string t;
    for (char c : v)
        if (c != ',') t += c;
    t = trim(t);
    if (t.empty()) return 0;
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    return *end ? 0 : d;
}

int mInteger(const std::string& v) {
    const std::string t = trim(v);
    if (t.empty()) return 0;
    char* end = nullptr;
    const long n = std::strtol(t.c_str(), &end, 10);
    return *end ? 0 : static_cast<int>(n);
}

bool mBool(const std::string& v) {
    std::string t;
    for (char c : trim(v)) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t == "yes" || t == "true" || t == "1" || t == "y" || t == "t";
}

// Colour texts of the cases: a few names, "r,g,b", "none", each with an optional ":tint".
void mColour(const std::string& v, int& colour, int& tint) {
    std::string c = v;
    tint = 100;
    if (const auto colon = v.find(':'); colon != std::string::npos) {
        c = v.substr(0, colon);
        tint = mInteger(v.substr(colon + 1));
    }
    static const std::map<std::string, int> names = {
        {"black", 0}, {"white", 0xFFFFFF}, {"red", 0x0000FF}, {"blue", 0xFF0000}, {"none", -1}};
    if (auto it = names.find(c); it != names.end()) {
        colour = it->second;
        return;
    }
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(c.c_str(), "%d,%d,%d", &r, &g, &b), 3) << "a colour the model knows: " << v;
    colour = r | g << 8 | b << 16;
}

int code(const std::vector<std::pair<std::string, int>>& names, const std::string& v, int unknown) {
    for (const auto& [name, c] : names)
        if (name == v) return c;
    return unknown;
}
const std::vector<std::pair<std::string, int>> justifyNames = {
    {"centre", 0}, {"left", 1},         {"right", 2},     {"bottom", 100},
    {"top", 500},  {"stretched", 1000}, {"default", 9999}};
const std::vector<std::pair<std::string, int>> effectNames = {
    {"none", 0},      {"halo", 1},           {"gray halo", 2},      {"black halo", 3},
    {"hard halo", 4}, {"gray hard halo", 5}, {"black hard halo", 6}};
const std::vector<std::pair<std::string, int>> panelNames = {
    {"none", 0}, {"rectangular panel", 1}, {"round cornered panel", 2}};
const std::vector<std::pair<std::string, int>> locationNames = {
    {"no label", 0},    {"horizontal label", 1},  {"label centred on line", 2}, {"label above", 3},
    {"label below", 4}, {"label to the left", 5}, {"label to the right", 6}};
const std::vector<std::pair<std::string, int>> fillNames = {{"empty", 0},
                                                            {"solid", 1},
                                                            {"left hatch", 2},
                                                            {"right hatch", 3},
                                                            {"diamond hatch", 4},
                                                            {"vertical hatch", 5},
                                                            {"horizontal hatch", 6},
                                                            {"cross hatch", 7},
                                                            {"offset horizontal hatch", 8},
                                                            {"symbols", 9},
                                                            {"dots", 10},
                                                            {"bitmap", 11},
                                                            {"sand", 27}};
const std::vector<std::pair<std::string, int>> lineNames = {
    {"none", 19}, {"solid", 20}, {"dashed", 21}, {"dots", 22}, {"dot dash", 23}};
const std::vector<std::pair<std::string, int>> arrowNames = {
    {"none", 0}, {"simple", 1}, {"bubble", 2}, {"arrow", 3}, {"sharp arrow", 4}, {"blob", 5}, {"ring", 6}};

// Splits at the first dot, both pieces trimmed; no dot gives an empty head.
bool split(const std::string& key, std::string& head, std::string& rest) {
    const auto dot = key.find('.');
    if (dot == std::string::npos) return false;
    head = trim(key.substr(0, dot));
    rest = trim(key.substr(dot + 1));
    return true;
}

// Each channel moved percent of the way (the cases keep the steps whole).
int mFade(int old, int target, double percent) {
    if (target < 0) return -1;
    int out = 0;
    for (int shift : {0, 8, 16}) {
        const double a = (old >> shift) & 255, b = (target >> shift) & 255;
        out |= static_cast<int>(std::lround(a + (b - a) * percent / 100)) << shift;
    }
    return out;
}

// ---- the model: parts as field maps under a prefix ----

struct Model {
    double symbolSize, fontSize, pointOffset;
    int opacity, fillColour, symbolCode;
    std::string fontName, symbolName;

    void colourInto(Fields& f, const std::string& c, const std::string& t, const std::string& v) const {
        int colour = 0, tint = 0;
        mColour(v, colour, tint);
        f[c] = std::to_string(colour);
        f[t] = std::to_string(tint);
    }
    static void slideNum(Fields& f, const std::string& k, double v, double p) {
        const double old = std::stod(f[k]);
        f[k] = num(old + (v - old) * p / 100);
    }
    static void slideCol(Fields& f, const std::string& k, double v, double p) {
        f[k] = std::to_string(mFade(std::stoi(f[k]), static_cast<int>(std::lround(v)), p));
    }

    // A stroke (the panel's border, a fill's hatch): the keys the cases use.
    static void stroke(Fields& f, const std::string& p) {
        f[p + "linetype"] = "20";
        f[p + "colour"] = "0";
        f[p + "tint"] = "100";
        f[p + "width"] = num(0.2);
    }
    void strokeSet(Fields& f, const std::string& p, const std::string& k, const std::string& v) const {
        if (k == "type") f[p + "linetype"] = std::to_string(code(lineNames, v, 0));
        if (k == "colour") colourInto(f, p + "colour", p + "tint", v);
        if (k == "width") f[p + "width"] = num(mNumber(v) > 0 ? mNumber(v) : 0.1);
    }
    static void strokeSlide(Fields& f, const std::string& p, const std::string& k, double v, double pc) {
        if (k == "width") slideNum(f, p + "width", v, pc);
        if (k == "colour") slideCol(f, p + "colour", v, pc);
    }

    void symbol(Fields& f, const std::string& p, bool inSet) const {
        f[p + "symbolType"] = inSet ? symbolName : "";
        f[p + "symbolset"] = "";
        f[p + "fontname"] = "Arial";
        f[p + "ch"] = " ";
        f[p + "filename"] = "";
        f[p + "colour"] = "0";
        f[p + "tint"] = "100";
        f[p + "transparent"] = "yes";
        f[p + "size"] = num(symbolSize);
        f[p + "rotation"] = "0";
        f[p + "spacing"] = "5";
        f[p + "bold"] = "no";
        f[p + "italic"] = "no";
    }
    void symbolSet(Fields& f, const std::string& p, bool inSet, const std::string& k,
                   const std::string& v) const {
        if (!inSet) return;
        if (k == "type") f[p + "symbolType"] = v;
        if (k == "colour") colourInto(f, p + "colour", p + "tint", v);
        if (k == "size" && mNumber(v) > 0) f[p + "size"] = num(mNumber(v));
        if (k == "rotation") f[p + "rotation"] = num(mNumber(v));
        if (k == "spacing") f[p + "spacing"] = num(mNumber(v));
        if (k == "font") f[p + "fontname"] = v;
        if (k == "char") f[p + "ch"] = v;
        if (k == "bold" || k == "italic" || k == "transparent") f[p + k] = yes(mBool(v));
        if (k == "filename") f[p + "filename"] = v;
    }
    static void symbolSlide(Fields& f, const std::string& p, const std::string& k, double v, double pc) {
        if (k == "colour") slideCol(f, p + "colour", v, pc);
        if (k == "size" || k == "rotation" || k == "spacing") slideNum(f, p + k, v, pc);
    }

    void font(Fields& f, const std::string& p) const {
        f[p + "font"] = fontName;
        for (const char* b : {"bold", "italic", "outline", "underline"}) f[p + b] = "no";
        f[p + "colour"] = "0";
        f[p + "tint"] = "100";
        f[p + "opacity"] = "100";
        f[p + "outlinecolour"] = "0";
        f[p + "outlinetint"] = "100";
        f[p + "outlinewidth"] = "3";
        f[p + "height"] = num(fontSize);
        f[p + "hJustify"] = "0";
        f[p + "vjustify"] = "0";
        f[p + "percentSize"] = "100";
        f[p + "effect"] = "0";
    }
    void fontSet(Fields& f, const std::string& p, const std::string& k, const std::string& v) const {
        if (k == "font") f[p + "font"] = v;
        if (k == "bold" || k == "italic" || k == "outline" || k == "underline") f[p + k] = yes(mBool(v));
        if (k == "colour") colourInto(f, p + "colour", p + "tint", v);
        if (k == "opacity") f[p + "opacity"] = std::to_string(mInteger(v));
        if (k == "outline colour") colourInto(f, p + "outlinecolour", p + "outlinetint", v);
        if (k == "outline width") f[p + "outlinewidth"] = num(mNumber(v));
        if (k == "height") f[p + "height"] = num(mNumber(v));
        if (k == "hjustify") f[p + "hJustify"] = std::to_string(code(justifyNames, v, 1));
        if (k == "vjustify") f[p + "vjustify"] = std::to_string(code(justifyNames, v, 1));
        if (k == "percent size") f[p + "percentSize"] = std::to_string(mInteger(v));
        if (k == "effect") f[p + "effect"] = std::to_string(code(effectNames, v, 0));
    }
    static void fontSlide(Fields& f, const std::string& p, const std::string& k, double v, double pc) {
        if (k == "colour") slideCol(f, p + "colour", v, pc);
        if (k == "outline colour") slideCol(f, p + "outlinecolour", v, pc);
        if (k == "outline width") slideNum(f, p + "outlinewidth", v, pc);
        if (k == "height") slideNum(f, p + "height", v, pc);
    }

    static void panel(Fields& f, const std::string& p) {
        f[p + "colour"] = std::to_string(0xFFFFFF);
        f[p + "tint"] = "100";
        f[p + "opacity"] = "100";
        f[p + "shadow"] = "0";
        f[p + "vmargin"] = num(0.8);
        f[p + "hmargin"] = num(1.5);
        f[p + "backType"] = "1";
        stroke(f, p + "border.");
    }
    void panelSet(Fields& f, const std::string& p, const std::string& k, const std::string& v) const {
        std::string head, rest;
        if (split(k, head, rest)) {
            if (head == "border") strokeSet(f, p + "border.", rest, v);
            return;
        }
        if (k == "type") f[p + "backType"] = std::to_string(code(panelNames, v, 0));
        if (k == "colour") colourInto(f, p + "colour", p + "tint", v);
        if (k == "opacity") f[p + "opacity"] = std::to_string(mInteger(v));
        if (k == "vmargin" || k == "hmargin" || k == "shadow") f[p + k] = num(mNumber(v));
    }
    static void panelSlide(Fields& f, const std::string& p, const std::string& k, double v, double pc) {
        std::string head, rest;
        if (split(k, head, rest)) {
            if (head == "border") strokeSlide(f, p + "border.", rest, v, pc);
            return;
        }
        if (k == "colour") slideCol(f, p + "colour", v, pc);
    }

    static void arrow(Fields& f, const std::string& p) {
        f[p + "tipType"] = "4";
        f[p + "colour"] = "0";
        f[p + "curved"] = "no";
        f[p + "linewidth"] = num(0.4);
        f[p + "size"] = "3";
    }
    static void arrowSet(Fields& f, const std::string& p, const std::string& k, const std::string& v) {
        if (k == "type") f[p + "tipType"] = std::to_string(code(arrowNames, v, 0));
        if (k == "size") f[p + "size"] = num(mNumber(v));
        if (k == "line width") f[p + "linewidth"] = num(mNumber(v));
        if (k == "curved") f[p + "curved"] = yes(v == "yes");
    }

    // A caption; "symbol" and "arrow" say whether those parts exist.
    void caption(Fields& f) const {
        f["location"] = "1";
        f["lineJustify"] = "50";
        f["rotation"] = "0";
        f["pointLabelOffsetY"] = num(-pointOffset);
        f["labeloffsetX"] = "0";
        f["labelOffsetY"] = "0";
        font(f, "font.");
        panel(f, "panel.");
        f["panel.opacity"] = "60";
        f["symbol"] = "absent";
        f["arrow"] = "absent";
    }
    void captionSymbol(Fields& f) const {
        if (f["symbol"] == "present") return;
        f["symbol"] = "present";
        symbol(f, "symbol.", true);
        f["symbol.symbolType"] = "none";
    }
    void captionSet(Fields& f, bool pointStyle, const std::string& key, const std::string& v) const {
        std::string head, rest, k = key;
        if (split(key, head, rest)) {
            if (head == "panel") return panelSet(f, "panel.", rest, v);
            if (head == "symbol") {
                captionSymbol(f);
                return symbolSet(f, "symbol.", true, rest, v);
            }
            if (head == "arrow") {
                if (f["arrow"] == "absent") arrow(f, "arrow.");
                f["arrow"] = "present";
                return arrowSet(f, "arrow.", rest, v);
            }
            k = rest;
        }
        if (k == "line justify")
            f["lineJustify"] = num(mNumber(v));
        else if (k == "location")
            f["location"] = std::to_string(code(locationNames, v, 1));
        else if (k == "offset x")
            f["labeloffsetX"] = num(mNumber(v));
        else if (k == "offset y") {
            f["labelOffsetY"] = num(mNumber(v));
            if (pointStyle) f["pointLabelOffsetY"] = num(mNumber(v));
        } else if (k == "point offset y")
            f["pointLabelOffsetY"] = num(mNumber(v));
        else if (k == "rotation")
            f["rotation"] = num(mNumber(v));
        else
            fontSet(f, "font.", k, v);
    }
    static void captionSlide(Fields& f, const std::string& key, double v, double pc) {
        std::string head, rest;
        if (split(key, head, rest)) {
            if (head == "panel") return panelSlide(f, "panel.", rest, v, pc);
            return fontSlide(f, "font.", rest, v, pc);
        }
        fontSlide(f, "font.", key, v, pc);
    }

    void fill(Fields& f) const {
        f["filltype"] = "1";
        f["colour"] = std::to_string(fillColour);
        f["tint"] = "100";
        f["opacity"] = std::to_string(opacity);
        f["randomness"] = "0";
        f["dotsize"] = num(0.3);
        f["dotcolour"] = "0";
        f["dottint"] = "100";
        f["dotsizerandomness"] = "0";
        f["dotspacing"] = "1";
        f["dotspacerandomness"] = "0";
        f["edgecolour"] = std::to_string(0x00FF00);
        f["edgetint"] = "100";
        f["edgewidth"] = "0";
        f["edgegraded"] = "no";
        f["edgeout"] = "no";
        f["edgeopacity"] = "10";
        f["hassecondhatch"] = "no";
        f["hassecondsymbol"] = "no";
        f["symbolsspillout"] = "no";
        f["secondfill"] = "";
        for (const char* s : {"hatch", "hatch2", "symbol", "symbol2"}) f[s] = "absent";
    }
    void fillSub(Fields& f, const std::string& s) const {
        if (f[s] == "present") return;
        f[s] = "present";
        if (s.starts_with("hatch"))
            stroke(f, s + ".");
        else
            symbol(f, s + ".", true);
    }
    void fillSet(Fields& f, const std::string& key, const std::string& v) const {
        std::string head, rest;
        if (split(key, head, rest)) {
            if (head == "hatch" || head == "hatch2") {
                fillSub(f, head);
                strokeSet(f, head + ".", rest, v);
            } else if (head == "symbol" || head == "symbol2") {
                fillSub(f, head);
                symbolSet(f, head + ".", true, rest, v);
            }
            return;
        }
        const std::map<std::string, std::string> numbers = {{"randomness", "randomness"},
                                                            {"dot size", "dotsize"},
                                                            {"dot size randomness", "dotsizerandomness"},
                                                            {"dot space randomness", "dotspacerandomness"},
                                                            {"dot spacing", "dotspacing"},
                                                            {"edge width", "edgewidth"}};
        const std::map<std::string, std::string> flags = {{"edge graded", "edgegraded"},
                                                          {"edge out", "edgeout"},
                                                          {"has second hatch", "hassecondhatch"},
                                                          {"has second symbol", "hassecondsymbol"},
                                                          {"symbols spill out", "symbolsspillout"}};
        if (key == "type") {
            f["filltype"] = std::to_string(code(fillNames, v, 0));
            if (f["filltype"] == "9") fillSub(f, "symbol");
        }
        if (key == "opacity") f["opacity"] = std::to_string(mInteger(v));
        if (key == "colour") colourInto(f, "colour", "tint", v);
        if (key == "dot colour") colourInto(f, "dotcolour", "dottint", v);
        if (key == "edge colour") colourInto(f, "edgecolour", "edgetint", v);
        if (key == "edge tint") f["edgetint"] = std::to_string(mInteger(v));
        if (key == "edge opacity") f["edgeopacity"] = std::to_string(mInteger(v));
        if (key == "second fill") f["secondfill"] = v;
        if (auto it = numbers.find(key); it != numbers.end()) f[it->second] = num(mNumber(v));
        if (auto it = flags.find(key); it != flags.end()) f[it->second] = yes(mBool(v));
    }
    void fillSlide(Fields& f, const std::string& key, double v, double pc) const {
        std::string head, rest;
        if (split(key, head, rest)) {
            if (head == "hatch" || head == "hatch2") {
                fillSub(f, head);
                strokeSlide(f, head + ".", rest, v, pc);
            } else if (head == "symbol" || head == "symbol2") {
                fillSub(f, head);
                symbolSlide(f, head + ".", rest, v, pc);
            }
            return;
        }
        const std::map<std::string, std::string> slid = {{"randomness", "randomness"},
                                                         {"dot size", "dotsize"},
                                                         {"dot size randomness", "dotsizerandomness"},
                                                         {"dot space randomness", "dotspacerandomness"},
                                                         {"dot spacing", "dotspacing"},
                                                         {"edge width", "edgewidth"}};
        if (auto it = slid.find(key); it != slid.end()) slideNum(f, it->second, v, pc);
        if (key == "colour") slideCol(f, "colour", v, pc);
        if (key == "dot colour") slideCol(f, "dotcolour", v, pc);
        if (key == "edge colour") slideCol(f, "edgecolour", v, pc);
    }
};

// ---- the parts as field maps ----

void ofStroke(Fields& f, const std::string& p, const TLineData& l) {
    f[p + "linetype"] = std::to_string(l.linetype);
    f[p + "colour"] = std::to_string(l.colour);
    f[p + "tint"] = std::to_string(l.tint);
    f[p + "width"] = num(l.width);
}
void ofSymbol(Fields& f, const std::string& p, const TSymbolData& s) {
    f[p + "symbolType"] = s.symbolType;
    f[p + "symbolset"] = s.symbolset;
    f[p + "fontname"] = s.fontname;
    f[p + "ch"] = s.ch;
    f[p + "filename"] = s.filename;
    f[p + "colour"] = std::to_string(s.colour);
    f[p + "tint"] = std::to_string(s.tint);
    f[p + "transparent"] = yes(s.transparent);
    f[p + "size"] = num(s.size);
    f[p + "rotation"] = num(s.rotation);
    f[p + "spacing"] = num(s.spacing);
    f[p + "bold"] = yes(s.bold);
    f[p + "italic"] = yes(s.italic);
}
void ofFont(Fields& f, const std::string& p, const TFontData& d) {
    f[p + "font"] = d.font;
    f[p + "bold"] = yes(d.bold);
    f[p + "italic"] = yes(d.italic);
    f[p + "outline"] = yes(d.outline);
    f[p + "underline"] = yes(d.underline);
    f[p + "colour"] = std::to_string(d.colour);
    f[p + "tint"] = std::to_string(d.tint);
    f[p + "opacity"] = std::to_string(d.opacity);
    f[p + "outlinecolour"] = std::to_string(d.outlinecolour);
    f[p + "outlinetint"] = std::to_string(d.outlinetint);
    f[p + "outlinewidth"] = num(d.outlinewidth);
    f[p + "height"] = num(d.height);
    f[p + "hJustify"] = std::to_string(d.hJustify);
    f[p + "vjustify"] = std::to_string(d.vjustify);
    f[p + "percentSize"] = std::to_string(d.percentSize);
    f[p + "effect"] = std::to_string(d.effect);
}
void ofPanel(Fields& f, const std::string& p, const TpanelData& d) {
    f[p + "colour"] = std::to_string(d.colour);
    f[p + "tint"] = std::to_string(d.tint);
    f[p + "opacity"] = std::to_string(d.opacity);
    f[p + "shadow"] = num(d.shadow);
    f[p + "vmargin"] = num(d.vmargin);
    f[p + "hmargin"] = num(d.hmargin);
    f[p + "backType"] = std::to_string(d.backType);
    if (d.linedata) ofStroke(f, p + "border.", *d.linedata);
}
Fields ofCaption(const TcaptionData& c) {
    Fields f;
    f["location"] = std::to_string(c.location);
    f["lineJustify"] = num(c.lineJustify);
    f["rotation"] = num(c.rotation);
    f["pointLabelOffsetY"] = num(c.pointLabelOffsetY);
    f["labeloffsetX"] = num(c.labeloffsetX);
    f["labelOffsetY"] = num(c.labelOffsetY);
    if (c.font) ofFont(f, "font.", *c.font);
    if (c.panel) ofPanel(f, "panel.", *c.panel);
    f["symbol"] = c.symbol ? "present" : "absent";
    if (c.symbol) ofSymbol(f, "symbol.", *c.symbol);
    f["arrow"] = c.arrow ? "present" : "absent";
    if (c.arrow) {
        f["arrow.tipType"] = std::to_string(c.arrow->tipType);
        f["arrow.colour"] = std::to_string(c.arrow->colour);
        f["arrow.curved"] = yes(c.arrow->curved);
        f["arrow.linewidth"] = num(c.arrow->linewidth);
        f["arrow.size"] = num(c.arrow->size);
    }
    return f;
}
Fields ofFill(const TFillData& d) {
    Fields f;
    f["filltype"] = std::to_string(d.filltype);
    f["colour"] = std::to_string(d.colour);
    f["tint"] = std::to_string(d.tint);
    f["opacity"] = std::to_string(d.opacity);
    f["randomness"] = num(d.randomness);
    f["dotsize"] = num(d.dotsize);
    f["dotcolour"] = std::to_string(d.dotcolour);
    f["dottint"] = std::to_string(d.dottint);
    f["dotsizerandomness"] = num(d.dotsizerandomness);
    f["dotspacing"] = num(d.dotspacing);
    f["dotspacerandomness"] = num(d.dotspacerandomness);
    f["edgecolour"] = std::to_string(d.edgecolour);
    f["edgetint"] = std::to_string(d.edgetint);
    f["edgewidth"] = num(d.edgewidth);
    f["edgegraded"] = yes(d.edgegraded);
    f["edgeout"] = yes(d.edgeout);
    f["edgeopacity"] = std::to_string(d.edgeopacity);
    f["hassecondhatch"] = yes(d.hassecondhatch);
    f["hassecondsymbol"] = yes(d.hassecondsymbol);
    f["symbolsspillout"] = yes(d.symbolsspillout);
    f["secondfill"] = d.secondfill;
    const std::pair<const char*, const TLineData*> hatches[] = {{"hatch", d.hatch.get()},
                                                                {"hatch2", d.hatch2.get()}};
    for (const auto& [name, h] : hatches) {
        f[name] = h ? "present" : "absent";
        if (h) ofStroke(f, std::string(name) + ".", *h);
    }
    const std::pair<const char*, const TSymbolData*> symbols[] = {{"symbol", d.symbol.get()},
                                                                  {"symbol2", d.symbol2.get()}};
    for (const auto& [name, s] : symbols) {
        f[name] = s ? "present" : "absent";
        if (s) ofSymbol(f, std::string(name) + ".", *s);
    }
    return f;
}

// The fields that differ, as "field: model / part" lines.
std::string differences(const Fields& model, const Fields& part) {
    std::string out;
    Fields all = model;
    all.insert(part.begin(), part.end());
    for (const auto& [k, unused] : all) {
        const auto m = model.find(k), p = part.find(k);
        const std::string mv = m == model.end() ? "(missing)" : m->second;
        const std::string pv = p == part.end() ? "(missing)" : p->second;
        if (mv != pv) out += k + ": " + mv + " / " + pv + "\n";
    }
    return out;
}

struct Set {
    const char* key;
    const char* value;
};
struct Slide {
    const char* key;
    double value;
    double percent;
};

class PartsModel : public StyleTest {
  protected:
    void SetUp() override {
        StyleTest::SetUp();
        man = std::make_unique<TstyleMan>();
        // Defaults of its own, so that a part taking a built-in value instead of the manager's shows.
        man->defSymbolSize = 3.5;
        man->defFontSize = 2.5;
        man->defFontName = "Verdana";
        man->defOpacity = 70;
        man->defaultColour = 0x102030;
        man->defPointLabelOffset = 6;
        man->defSymbolCode = 3;
        model = Model{3.5, 2.5, 6, 70, 0x102030, 3, "Verdana", TstyleMan::SymbolName(3)};
        ASSERT_FALSE(model.symbolName.empty());
        world = std::make_unique<World>();
        point = &world->point;
        line = &world->line;
        alone = &world->alone;
        point->setProperty("type", "point");
        line->setProperty("type", "line");
        point->ssr = &world->set;
        line->ssr = &world->set;
    }
    void TearDown() override {
        world.reset();
        man.reset();
        StyleTest::TearDown();
    }

    struct World {
        Tstylesetrec set{""};
        Tstyledef point, line, alone;
    };
    std::unique_ptr<TstyleMan> man;
    std::unique_ptr<World> world;
    Model model{};
    // Two styles of one set, a point and a line, and a style of no set.
    Tstyledef* point = nullptr;
    Tstyledef* line = nullptr;
    Tstyledef* alone = nullptr;
};

// Keys of every row of the symbol, font, panel and caption tables, bad values, unknown keys and
// segments, keys that differ from a known one by case or blanks.
const Set captionCases[] = {
    {"line justify", "30"},
    {"line justify", "x"},
    {"location", "label to the left"},
    {"location", "label below"},
    {"location", "no label"},
    {"location", "sideways"},
    {"offset x", "2.5"},
    {"offset y", "1,5"},
    {"point offset y", "-3"},
    {"rotation", "45"},
    {"font", "Courier"},
    {"bold", "yes"},
    {"italic", "T"},
    {"outline", "1"},
    {"underline", "maybe"},
    {"colour", "red:40"},
    {"colour", "10,20,30"},
    {"opacity", "55"},
    {"opacity", "5.5"},
    {"outline colour", "blue:20"},
    {"outline width", "1.25"},
    {"height", "4"},
    {"hjustify", "right"},
    {"hjustify", "top"},
    {"hjustify", "sideways"},
    {"vjustify", "bottom"},
    {"vjustify", "centre"},
    {"percent size", "80"},
    {"effect", "black halo"},
    {"effect", "glow"},
    {"Height", "9"},
    {"height ", "9"},
    {"font.height", "3.5"},
    {"text.offset x", "7"},
    {"x.location", "label above"},
    {"arrow x", "9"},
    {"tip size", "9"},
    {"panel.type", "round cornered panel"},
    {"panel.type", "oval"},
    {"panel.colour", "none"},
    {"panel.opacity", "30"},
    {"panel.vmargin", "0.5"},
    {"panel.hmargin", "2"},
    {"panel.shadow", "1.5"},
    {"panel.border.width", "0.6"},
    {"panel.border.width", "0"},
    {"panel.border.colour", "red"},
    {"panel.border.type", "dashed"},
    {"panel.frame.width", "0.9"},
    {"panel.height", "7"},
    {"panel . colour", "red"},
    {"symbol.type", "star"},
    {"symbol.colour", "blue:50"},
    {"symbol.size", "2.5"},
    {"symbol.size", "0"},
    {"symbol.size", "-1"},
    {"symbol.rotation", "30"},
    {"symbol.spacing", "8"},
    {"symbol.font", "Symbol"},
    {"symbol.char", "A"},
    {"symbol.bold", "y"},
    {"symbol.italic", "true"},
    {"symbol.filename", "missing.bmp"},
    {"symbol.transparent", "no"},
    {"symbol.height", "5"},
    {"arrow.type", "ring"},
    {"arrow.size", "6"},
    {"arrow.line width", "0.8"},
    {"arrow.curved", "yes"},
    {"arrow.curved", "Yes"},
};

TEST_F(PartsModel, CaptionKeysReachTheirFields) {
    for (Tstyledef* sd : {point, line}) {
        const bool isPoint = sd == point;
        TcaptionData fresh(sd);
        Fields defaults;
        model.caption(defaults);
        EXPECT_EQ(differences(defaults, ofCaption(fresh)), "") << "after create";
        Fields cumulative = defaults;
        TcaptionData all(sd);
        for (const Set& c : captionCases) {
            SCOPED_TRACE(std::string(isPoint ? "point " : "line ") + c.key + "=" + c.value);
            TcaptionData part(sd);
            part.setProperty(c.key, c.value);
            Fields expected = defaults;
            model.captionSet(expected, isPoint, c.key, c.value);
            EXPECT_EQ(differences(expected, ofCaption(part)), "");
            all.setProperty(c.key, c.value);
            model.captionSet(cumulative, isPoint, c.key, c.value);
        }
        EXPECT_EQ(differences(cumulative, ofCaption(all)), "") << "all keys on one part";

        // Clearing puts back the defaults, with the panel at 60 and the present symbol at "none";
        // clearing keeps the sub-parts the part has.
        all.clear();
        Fields cleared = defaults;
        model.captionSymbol(cleared);
        cleared["arrow"] = "present";
        Model::arrow(cleared, "arrow.");
        EXPECT_EQ(differences(cleared, ofCaption(all)), "") << "after clear";
    }
}

TEST_F(PartsModel, CaptionSlidesMoveOnlyWhatSlides) {
    const Slide slides[] = {
        {"height", 4.5, 50},
        {"outline width", 7, 25},
        {"colour", 200, 50},
        {"outline colour", 0xC8C8C8, 50},
        {"opacity", 10, 50},
        {"panel.colour", 0, 50},
        {"panel.vmargin", 3, 50},
        {"panel.border.width", 1.2, 50},
        {"panel.border.colour", 200, 100},
        {"symbol.height", 8.5, 50},
        {"x.height", 0.5, 200},
        {"rotation", 90, 50},
        {"line justify", 0, 50},
        {"offset x", 4, 50},
        {"font.outline colour", 0x640000, 50},
    };
    TcaptionData all(line);
    Fields cumulative;
    model.caption(cumulative);
    for (const Slide& s : slides) {
        SCOPED_TRACE(std::string(s.key) + " to " + num(s.value) + " at " + num(s.percent));
        TcaptionData part(line);
        part.slideProperty(s.key, s.value, s.percent);
        Fields expected;
        model.caption(expected);
        Model::captionSlide(expected, s.key, s.value, s.percent);
        EXPECT_EQ(differences(expected, ofCaption(part)), "");
        all.slideProperty(s.key, s.value, s.percent);
        Model::captionSlide(cumulative, s.key, s.value, s.percent);
    }
    EXPECT_EQ(differences(cumulative, ofCaption(all)), "");
}

const Set fillCases[] = {
    {"type", "left hatch"},
    {"type", "symbols"},
    {"type", "sand"},
    {"type", "plaid"},
    {"opacity", "45"},
    {"opacity", "x"},
    {"colour", "255,0,0:30"},
    {"colour", "none"},
    {"randomness", "0.5"},
    {"dot colour", "blue:60"},
    {"dot size", "0.75"},
    {"dot size randomness", "2"},
    {"dot space randomness", "3"},
    {"dot spacing", "1,5"},
    {"edge width", "2"},
    {"edge colour", "red:70"},
    {"edge tint", "30"},
    {"edge opacity", "25"},
    {"edge graded", "yes"},
    {"edge out", "Y"},
    {"has second hatch", "true"},
    {"has second symbol", "1"},
    {"symbols spill out", "yes"},
    {"second fill", "lake"},
    {"hatch.width", "0.4"},
    {"hatch.colour", "red"},
    {"hatch.type", "dots"},
    {"hatch2.width", "-1"},
    {"symbol.size", "6"},
    {"symbol.type", "star"},
    {"symbol2.colour", "blue"},
    {"symbol2.spacing", "12"},
    {"tile.width", "1"},
    {"edge.width", "3"},
    {"Colour", "red"},
    {"edgewidth", "3"},
};

TEST_F(PartsModel, FillKeysReachTheirFields) {
    Fields defaults;
    model.fill(defaults);
    TFillData fresh(line);
    EXPECT_EQ(differences(defaults, ofFill(fresh)), "") << "after create";
    Fields cumulative = defaults;
    TFillData all(line);
    for (const Set& c : fillCases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        TFillData part(line);
        part.setProperty(c.key, c.value);
        Fields expected = defaults;
        model.fillSet(expected, c.key, c.value);
        EXPECT_EQ(differences(expected, ofFill(part)), "");
        all.setProperty(c.key, c.value);
        model.fillSet(cumulative, c.key, c.value);
    }
    EXPECT_EQ(differences(cumulative, ofFill(all)), "") << "all keys on one part";
    all.clear();
    EXPECT_EQ(differences(defaults, ofFill(all)), "") << "clear frees the sub-parts";

    const Slide slides[] = {
        {"randomness", 4, 50},
        {"dot size", 0.5, 50},
        {"dot size randomness", 2, 50},
        {"dot space randomness", 6, 25},
        {"dot spacing", 3, 50},
        {"edge width", 1, 150},
        {"colour", 0, 100},
        {"dot colour", 0xC8C8C8, 50},
        {"edge colour", 0, 50},
        {"opacity", 0, 50},
        {"edge opacity", 0, 50},
        {"edge tint", 0, 50},
        {"hatch.width", 0.6, 50},
        {"hatch2.colour", 200, 50},
        {"symbol.size", 7.5, 50},
        {"symbol2.rotation", 90, 50},
        {"symbol.colour", 0xC80000, 50},
        {"tile.width", 2, 50},
    };
    for (const Slide& s : slides) {
        SCOPED_TRACE(std::string(s.key) + " to " + num(s.value) + " at " + num(s.percent));
        TFillData part(line);
        part.slideProperty(s.key, s.value, s.percent);
        Fields expected = defaults;
        model.fillSlide(expected, s.key, s.value, s.percent);
        EXPECT_EQ(differences(expected, ofFill(part)), "");
    }
}

TEST_F(PartsModel, SymbolKeysNeedAStyleSet) {
    const Set cases[] = {
        {"type", "star"},      {"colour", "red:25"},  {"size", "2.5"},    {"size", "0"},
        {"size", "-1"},        {"size", "abc"},       {"rotation", "15"}, {"spacing", "2,5"},
        {"font", "Symbol"},    {"char", "#"},         {"bold", "yes"},    {"italic", "t"},
        {"transparent", "no"}, {"filename", "x.bmp"}, {"height", "3"},    {"Size", "9"},
    };
    for (Tstyledef* sd : {line, alone}) {
        const bool inSet = sd == line;
        Fields defaults;
        model.symbol(defaults, "", inSet);
        TSymbolData fresh(sd);
        EXPECT_EQ(differences(defaults,
                              [&] {
                                  Fields f;
                                  ofSymbol(f, "", fresh);
                                  return f;
                              }()),
                  "");
        for (const Set& c : cases) {
            SCOPED_TRACE(std::string(inSet ? "in a set " : "alone ") + c.key + "=" + c.value);
            TSymbolData part(sd);
            part.setProperty(c.key, c.value);
            Fields expected = defaults, actual;
            model.symbolSet(expected, "", inSet, c.key, c.value);
            ofSymbol(actual, "", part);
            EXPECT_EQ(differences(expected, actual), "");
            part.clear();
            actual.clear();
            ofSymbol(actual, "", part);
            if (inSet) {
                EXPECT_EQ(differences(defaults, actual), "") << "after clear";
            }
        }
    }
}

// A key listed with its default, set back on a cleared part, leaves the part as it was: the
// listing and the cleared values agree. (The caption's pointer keys are listed for editors only.)
TEST_F(PartsModel, ListedDefaultsReadBackAsTheClearedPart) {
    auto value = [](const std::string& line, std::string& key) {
        const auto eq = line.find('=');
        key = line.substr(0, eq);
        std::string v = line.substr(eq + 1);
        if (const auto open = v.find(" ("); open != std::string::npos) v = v.substr(0, open);
        if (const auto open = v.find("("); open != std::string::npos) v = v.substr(0, open);
        return v;
    };
    man->defaultColour = 0xDCFFFF; // the listing names the built-in fill colour, "light yellow"
    {
        // A line style: on a point style "offset y" also moves the point offset, listed apart.
        TcaptionData c(line);
        TStringList list;
        c.properties("", &list, 0);
        TcaptionData fresh(line);
        fresh.needSymbol();
        fresh.needArrow();
        const Fields before = ofCaption(fresh);
        ASSERT_GT(list.Count(), 40);
        for (int i = 0; i < list.Count(); ++i) {
            std::string key;
            const std::string v = value(list.Strings(i), key);
            if (key.starts_with("arrow.") || key.starts_with("symbol.")) continue; // parts of their own
            if (key.starts_with("panel.border.")) continue;                        // a stroke of its own
            // The panel lists its own opacity; a caption's panel starts at 60.
            if (key == "panel.opacity") continue;
            SCOPED_TRACE(list.Strings(i));
            TcaptionData part(line);
            part.needSymbol();
            part.needArrow();
            part.setProperty(key, v);
            EXPECT_EQ(differences(before, ofCaption(part)), "");
        }
    }
    {
        TFillData f(line);
        TStringList list;
        f.properties("", &list, 0);
        for (int i = 0; i < list.Count(); ++i) {
            std::string key;
            const std::string v = value(list.Strings(i), key);
            if (key.find('.') != std::string::npos) continue;
            SCOPED_TRACE(list.Strings(i));
            TFillData part(line);
            const Fields before = ofFill(part);
            part.setProperty(key, v);
            EXPECT_EQ(differences(before, ofFill(part)), "");
        }
    }
    {
        TStringList list;
        TSymbolData::properties("", &list, 0);
        for (int i = 0; i < list.Count(); ++i) {
            std::string key;
            const std::string v = value(list.Strings(i), key);
            if (key == "font") continue; // listed empty; a cleared part holds "Arial"
            SCOPED_TRACE(list.Strings(i));
            TSymbolData part(line);
            Fields before, after;
            ofSymbol(before, "", part);
            part.setProperty(key, v);
            ofSymbol(after, "", part);
            EXPECT_EQ(differences(before, after), "");
        }
    }
}

} // namespace
