// Point symbols: the elements of a symbol with their geometry, turning and fitting, and the
// definition text of elements and symbols.
#include "r_style_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

using namespace r_style_internal;

namespace {

constexpr double degree = std::numbers::pi / 180;

struct TelementWord {
    int code;
    const char* word;
};

constexpr TelementWord elementWords[] = {
    {etLine, "line"},           {etPolygon, "polygon"}, {etText, "text"},     {etCircle, "circle"},
    {etRectangle, "rectangle"}, {etEllipse, "ellipse"}, {etSymbol, "symbol"}, {etImage, "image"}};

const char* elementWord(int code) {
    for (const TelementWord& w : elementWords)
        if (w.code == code) return w.word;
    return nullptr;
}

// -1 for a word that names no type.
int elementCode(const std::string& word) {
    for (const TelementWord& w : elementWords)
        if (word == w.word) return w.code;
    return -1;
}

// A number of a symbol text, held within the frame's bound.
double frameNumber(const std::string& value) {
    return std::clamp(number(value), -Telement::maxFrameValue, Telement::maxFrameValue);
}

// A number as a symbol text writes it: at most six decimals, a dot.
std::string written(double v) {
    return os ? os->DoubleToStringUK(v, 6) : std::string();
}

// A coordinate of a point list or an anchor: exactly two decimals, a dot.
std::string writtenXY(double v) {
    return os ? os->DoubleToStrUK(v, 2) : std::string();
}

// A text as one line of a definition: a line break in it would end the line there and make the
// rest read as a key of its own (another element's type, the symbol's count).
std::string oneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\r', ' ');
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

// Appends key=value lines under a prefix, CR LF between lines; a key whose value as written equals
// the default's is left out.
class TdefWriter {
  public:
    TdefWriter(std::string& out, std::string prefix) : fout(out), fprefix(std::move(prefix)) {}
    void put(const char* key, const std::string& value) {
        if (!fout.empty()) fout += "\r\n";
        fout += fprefix;
        fout += key;
        fout += '=';
        fout += value;
    }
    void number(const char* key, double v, double def) {
        if (v == def) return;
        const std::string text = written(v);
        if (text != written(def)) put(key, text);
    }
    void integer(const char* key, int v, int def) {
        if (v != def) put(key, std::to_string(v));
    }
    void yes(const char* key, bool b) {
        if (b) put(key, "yes");
    }
    // The colour as given with its tint, when there is one.
    void colour(const char* key, int c, int tint) {
        if (c != -1) put(key, std::to_string(c) + ":" + std::to_string(tint));
    }
    void text(const char* key, const std::string& s, const std::string& def) {
        if (s != def) put(key, oneLine(s));
    }
    // An element whose colour is not fixed takes the symbol's: said after the colour, which
    // reading it would fix again.
    void notFixed(const char* key, int given, int effective) {
        if (given != -1 && effective == -1) put(key, "no");
    }

  private:
    std::string& fout;
    std::string fprefix;
};

// Rings of x y pairs joined by commas, a new ring introduced by the pair 999.00 999.00.
std::string xyText(const TpolyXyValues& rings) {
    std::string result;
    for (size_t r = 0; r < rings.size(); ++r) {
        if (r > 0) result += result.empty() ? "999.00 999.00" : ",999.00 999.00";
        for (const xyrec& p : rings[r]) {
            if (!result.empty()) result += ',';
            result += writtenXY(p.x);
            result += ' ';
            result += writtenXY(p.y);
        }
    }
    return result;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The list starts with one empty ring; the pair 999 999 starts the next.
TpolyXyValues xyFromText(std::string_view value) {
    TpolyXyValues rings(1);
    while (!value.empty()) {
        const size_t comma = value.find(',');
        const std::string_view piece = trimmed(value.substr(0, comma));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        const size_t blank = piece.find(' ');
        const std::string xs(piece.substr(0, blank));
        const std::string ys(blank == std::string_view::npos ? std::string_view()
                                                             : trimmed(piece.substr(blank + 1)));
        const xyrec p{frameNumber(xs), frameNumber(ys)};
        if (p.x == 999 && p.y == 999)
            rings.emplace_back();
        else
            rings.back().push_back(p);
    }
    return rings;
}

// The text of a text element: one double quote at either end is taken off.
std::string unquoted(const std::string& value) {
    std::string_view s = value;
    if (!s.empty() && s.front() == '"') s.remove_prefix(1);
    if (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return std::string(s);
}

// A text that begins or ends with a double quote is written between quotes, which reading takes off.
std::string quotedIfNeeded(const std::string& text) {
    if (!text.empty() && (text.front() == '"' || text.back() == '"')) return '"' + text + '"';
    return text;
}

// A key and its value: the line cut at its first "=" (the whole line and no value without one).
void cutLine(const std::string& line, std::string& key, std::string& value) {
    const size_t eq = line.find('=');
    key = line.substr(0, eq);
    value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

} // namespace

// ---- Telement ----

Telement::Telement() {
    clear();
}

void Telement::clear() {
    width = 200;
    height = 200;
    size = 10;
    fontsize = 100;
    repeats = 1;
    obType = etNone;
    linecolour = fillcolour = fontcolour = symbolcolour = transparentColour = -1;
    linec = fillc = fontc = symbolc = tranc = -1;
    linet = fillt = fontt = symbolt = trant = 100;
    HalfTones = true;
    outlinewidth = 5;
    fontname = "Arial";
    xy.clear();
    symbolName.clear();
    bitmapfile.clear();
    bm = nullptr;
}

void Telement::assign(const Telement& e) {
    if (&e == this) return;
    width = e.width;
    height = e.height;
    linecolour = e.linecolour;
    fillcolour = e.fillcolour;
    fontcolour = e.fontcolour;
    symbolcolour = e.symbolcolour;
    linec = e.linec;
    fillc = e.fillc;
    fontc = e.fontc;
    symbolc = e.symbolc;
    tranc = e.tranc;
    linet = e.linet;
    fillt = e.fillt;
    fontt = e.fontt;
    symbolt = e.symbolt;
    trant = e.trant;
    obType = e.obType;
    text = e.text;
    size = e.size;
    fontsize = e.fontsize;
    fontname = e.fontname;
    bold = e.bold;
    italic = e.italic;
    outline = e.outline;
    outlinewidth = e.outlinewidth;
    underline = e.underline;
    transparent = e.transparent;
    HalfTones = e.HalfTones;
    frotation = e.frotation;
    rwidth = e.rwidth;
    rheight = e.rheight;
    repeats = e.repeats;
    symbolName = e.symbolName;
    cx = e.cx;
    cy = e.cy;
    xy = e.xy;
    bitmapfile = e.bitmapfile;
    bm = e.bm;
}

void Telement::setRotation(double a) {
    constexpr double fullTurn = 2 * std::numbers::pi;
    // The remainder, not repeated turns: a huge angle would never come down by adding 2 pi.
    a = std::isfinite(a) ? std::fmod(a, fullTurn) : 0;
    if (a < 0) a += fullTurn;
    if (a >= fullTurn) a = 0; // a tiny negative angle plus a full turn rounds to it
    double deg = a / degree;
    for (const double quarter : {0.0, 90.0, 180.0, 270.0})
        if (std::fabs(deg - quarter) < 1) {
            deg = quarter;
            break;
        }
    frotation = deg * degree;
}

void Telement::rotate(double a) {
    if (obType == etCircle) return;
    if (obType != etLine && obType != etPolygon) {
        setRotation(frotation + a);
        return;
    }
    const double mx = cx + width / 2, my = cy + height / 2;
    for (Txyvalues& ring : xy)
        for (xyrec& p : ring) {
            const double d = std::hypot(p.x - mx, p.y - my);
            // A bearing from +y towards +x, so a positive angle turns clockwise.
            const double bearing = std::atan2(p.x - mx, p.y - my) + a;
            p = {mx + d * std::sin(bearing), my + d * std::cos(bearing)};
        }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    getboundingbox(x1, y1, x2, y2);
}

void Telement::getboundingbox(double& x1, double& y1, double& x2, double& y2) {
    switch (obType) {
    case etLine:
    case etPolygon: {
        bool any = false;
        double minx = 0, miny = 0, maxx = 0, maxy = 0;
        for (const Txyvalues& ring : xy)
            for (const xyrec& p : ring) {
                if (p.x == 999) continue; // the frame's mark, not a point
                if (!any) {
                    minx = maxx = p.x;
                    miny = maxy = p.y;
                    any = true;
                } else {
                    minx = std::min(minx, p.x);
                    maxx = std::max(maxx, p.x);
                    miny = std::min(miny, p.y);
                    maxy = std::max(maxy, p.y);
                }
            }
        if (!any) return; // no points: nothing to measure
        x1 = minx;
        y1 = miny;
        x2 = maxx;
        y2 = maxy;
        width = maxx - minx;
        height = maxy - miny;
        cx = minx;
        cy = miny;
        break;
    }
    case etText:
        x1 = cx - width / 2;
        y1 = cy;
        x2 = cx + width / 2;
        y2 = cy + height;
        break;
    case etCircle:
        x1 = cx - width / 2;
        y1 = cy - width / 2;
        x2 = cx + width / 2;
        y2 = cy + width / 2;
        break;
    case etRectangle:
    case etEllipse:
    case etSymbol:
    case etImage:
        x1 = cx - width / 2;
        y1 = cy - height / 2;
        x2 = cx + width / 2;
        y2 = cy + height / 2;
        break;
    default:
        break;
    }
}

void Telement::setboundingbox(double x1, double y1, double x2, double y2) {
    setboundingbox(x1, y1, x2, y2, x1, y1);
}

void Telement::setboundingbox(double x1, double y1, double x2, double y2, double fixedx, double fixedy) {
    const double w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    switch (obType) {
    case etLine:
    case etPolygon: {
        const double sx = width != 0 ? (x2 - x1) / width : 0;
        const double sy = height != 0 ? (y2 - y1) / height : 0;
        for (Txyvalues& ring : xy)
            for (xyrec& p : ring) {
                if (sx != 0) p.x = fixedx + sx * (p.x - fixedx);
                if (sy != 0) p.y = fixedy + sy * (p.y - fixedy);
            }
        double a = 0, b = 0, c = 0, d = 0;
        getboundingbox(a, b, c, d);
        break;
    }
    case etText:
        width = w;
        fontsize = h;
        height = std::nearbyint(fontsize);
        cx = (x1 + x2) / 2;
        cy = y1;
        changed = true;
        break;
    case etCircle:
        width = std::max(h, w);
        cx = (x1 + x2) / 2;
        cy = (y1 + y2) / 2;
        break;
    case etRectangle:
    case etEllipse:
    case etImage:
        width = w;
        height = h;
        cx = (x1 + x2) / 2;
        cy = (y1 + y2) / 2;
        break;
    case etSymbol:
        width = height = std::max(h, w);
        size = width / 200;
        cx = (x1 + x2) / 2;
        cy = (y1 + y2) / 2;
        break;
    default:
        break;
    }
}

void Telement::cornersFromCentre() {
    xy = {{{cx - width / 2, cy - height / 2}, {cx + width / 2, cy + height / 2}}};
}

void Telement::setproperty(const std::string& key, const std::string& value) {
    if (key == "type") {
        const int code = elementCode(value);
        // A symbol element's multiplier is written only where it is not 1: an element that becomes a
        // symbol starts at 1, with its box, so that a definition without the key reads back as it
        // was written (the cleared line width of 10 would make it ten times larger at the next save).
        if (code == etSymbol && obType != etSymbol) {
            size = 1;
            width = height = 200;
        }
        if (code >= 0) obType = code;
        return;
    }
    if (key == "rotation")
        frotation = frameNumber(value) * degree; // kept as read, not brought into one turn
    else if (key == "repeats")
        repeats = integer(value);

    // A colour key sets the colour as given with its tint and the colour as painted.
    auto readColour = [&](const char* name, int& given, int& tint, int& effective) {
        if (key != name) return;
        colour(value, given, tint);
        effective = painted(given, tint);
    };
    // Without a fixed colour the element takes its colour from the symbol.
    auto readFixed = [&](const char* name, int& effective) {
        if (key == name && !yesNo(value)) effective = -1;
    };
    auto readNumber = [&](const char* name, double& field) {
        if (key == name) field = frameNumber(value);
    };
    auto readFlag = [&](const char* name, bool& field) {
        if (key == name) field = value != "no";
    };
    auto readShape = [&] {
        readNumber("line width", size);
        readColour("line colour", linec, linet, linecolour);
        readColour("fill colour", fillc, fillt, fillcolour);
    };

    switch (obType) {
    case etLine:
        readNumber("line width", size);
        readFixed("fixed line colour", linecolour);
        readColour("line colour", linec, linet, linecolour);
        if (key == "xy") xy = xyFromText(value);
        break;
    case etPolygon:
        readShape();
        readFlag("transparent", transparent);
        readFixed("fixed line colour", linecolour);
        readFixed("fixed fill colour", fillcolour);
        if (key == "xy") xy = xyFromText(value);
        break;
    case etText:
        readNumber("font height", fontsize);
        if (key == "font") fontname = value;
        if (key == "text") text = unquoted(value);
        readFlag("bold", bold);
        readFlag("italic", italic);
        readFlag("underline", underline);
        readFlag("outline", outline);
        if (key == "outline width") outlinewidth = integer(value);
        readColour("colour", fontc, fontt, fontcolour);
        readNumber("width", width);
        readNumber("height", height);
        // The box is never lower than the text, whatever the key.
        if (height < std::fabs(fontsize)) height = std::nearbyint(std::fabs(fontsize));
        readNumber("cx", cx);
        readNumber("cy", cy);
        cornersFromCentre();
        readFixed("fixed font colour", fontcolour);
        readFixed("fixed line colour", linecolour);
        readFixed("fixed fill colour", fillcolour);
        changed = true;
        break;
    case etCircle:
        readShape();
        readFlag("transparent", transparent);
        if (key == "radius") width = 2 * frameNumber(value);
        readNumber("cx", cx);
        readNumber("cy", cy);
        readFixed("fixed line colour", linecolour);
        readFixed("fixed fill colour", fillcolour);
        break;
    case etRectangle:
    case etEllipse:
    case etImage:
        readShape();
        readFlag("transparent", transparent);
        readNumber("width", width);
        readNumber("height", height);
        readNumber("cx", cx);
        readNumber("cy", cy);
        cornersFromCentre();
        readFixed("fixed line colour", linecolour);
        readFixed("fixed fill colour", fillcolour);
        if (obType == etEllipse) break;
        readColour("transparent colour", tranc, trant, transparentColour);
        readFlag("halftones", HalfTones);
        if (key == "bitmap file") bitmapfile = value;
        break;
    case etSymbol:
        readNumber("cx", cx);
        readNumber("cy", cy);
        if (key == "multiply") {
            size = frameNumber(value);
            width = height = size * 200;
        }
        if (key == "symbol") symbolName = value;
        readColour("colour", symbolc, symbolt, symbolcolour);
        break;
    default:
        break;
    }
}

std::string Telement::getdef() const {
    std::string result;
    TdefWriter w(result, "element." + std::to_string(index) + ".");
    if (const char* word = elementWord(obType)) {
        w.put("type", word);
        switch (obType) {
        case etLine:
        case etPolygon:
            w.number("line width", size, 10);
            w.colour("line colour", linec, linet);
            if (obType == etPolygon) {
                w.colour("fill colour", fillc, fillt);
                // A polygon reads its transparency: written too, or it would be lost.
                w.yes("transparent", transparent);
            }
            w.notFixed("fixed line colour", linec, linecolour);
            if (obType == etPolygon) w.notFixed("fixed fill colour", fillc, fillcolour);
            if (!xy.empty()) w.put("xy", xyText(xy));
            break;
        case etText:
            w.text("font", fontname, "Arial");
            w.text("text", quotedIfNeeded(text), "");
            w.number("font height", fontsize, 100);
            w.colour("colour", fontc, fontt);
            w.notFixed("fixed font colour", fontc, fontcolour);
            w.number("cx", cx, 0);
            w.number("cy", cy, 0);
            w.number("width", width, 200);
            w.number("height", height, 200);
            w.yes("bold", bold);
            w.yes("italic", italic);
            w.yes("underline", underline);
            w.yes("outline", outline);
            w.integer("outline width", outlinewidth, 5);
            break;
        case etSymbol:
            w.text("symbol", symbolName, "");
            w.colour("colour", symbolc, symbolt);
            w.number("cx", cx, 0);
            w.number("cy", cy, 0);
            w.number("multiply", size, 1);
            break;
        default: // circle, rectangle, ellipse, image
            w.number("line width", size, 10);
            w.colour("line colour", linec, linet);
            w.colour("fill colour", fillc, fillt);
            w.yes("transparent", transparent);
            w.notFixed("fixed line colour", linec, linecolour);
            w.notFixed("fixed fill colour", fillc, fillcolour);
            w.number("cx", cx, 0);
            w.number("cy", cy, 0);
            if (obType == etCircle) {
                w.number("radius", width / 2, 100);
            } else {
                w.number("width", width, 200);
                w.number("height", height, 200);
            }
            if (obType == etImage) {
                w.colour("transparent colour", tranc, trant);
                // Half tones are on after clearing: "no" is written too, or it would read back on.
                w.put("halftones", HalfTones ? "yes" : "no");
                w.text("bitmap file", bitmapfile, "");
            } else if (obType == etRectangle) {
                // A rectangle reads the picture's keys as well: those it holds are written, or a
                // save would lose them.
                w.colour("transparent colour", tranc, trant);
                if (!HalfTones) w.put("halftones", "no");
                w.text("bitmap file", bitmapfile, "");
            }
            break;
        }
    }
    w.number("rotation", frotation / degree, 0);
    w.integer("repeats", repeats, 1);
    return result;
}

void Telement::setdef(const std::string& text) {
    const std::string prefix = "element." + std::to_string(index) + ".";
    TStringList lines;
    lines.setText(text);
    std::string key, value;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines.Strings(i);
        if (!line.starts_with(prefix)) continue;
        cutLine(line.substr(prefix.size()), key, value);
        setproperty(key, value);
    }
}

// ---- Tsymbol ----

Tsymbol::Tsymbol() : preview(std::make_unique<TJPEGImage>()) {}

Tsymbol::~Tsymbol() = default;

void Tsymbol::clear() {
    elements.clear();
    colour = -1;
    description.clear();
    fontname.clear();
    transparent = true;
    bold = false;
    italic = false;
    bm = nullptr;
}

int Tsymbol::add() {
    elements.push_back(std::make_unique<Telement>());
    elements.back()->parent = this;
    return getcount() - 1;
}

int Tsymbol::duplicate(const Telement& ele) {
    const int i = add();
    elements[i]->assign(ele);
    return i;
}

void Tsymbol::Delete(int index) {
    if (index < 0 || index >= getcount()) return;
    elements.erase(elements.begin() + index);
}

int Tsymbol::indexof(const Telement* ele) const {
    for (int i = 0; i < getcount(); ++i)
        if (elements[i].get() == ele) return i;
    return -1;
}

void Tsymbol::Swap(int a, int b) {
    if (a < 0 || b < 0 || a >= getcount() || b >= getcount()) return;
    std::swap(elements[a], elements[b]);
}

bool Tsymbol::containsSymbols() const {
    return std::any_of(elements.begin(), elements.end(), [](const auto& e) { return e->obType == etSymbol; });
}

std::string Tsymbol::symbolRefs() const {
    std::string result;
    bool first = true;
    for (const auto& e : elements) {
        if (e->obType != etSymbol) continue;
        if (!first) result += '\r';
        result += e->symbolName;
        first = false;
    }
    return result;
}

bool Tsymbol::containsBitmaps() const {
    return bm || std::any_of(elements.begin(), elements.end(),
                             [](const auto& e) { return e->bm || !e->bitmapfile.empty(); });
}

void Tsymbol::assign(const Tsymbol& source) {
    if (&source == this) return;
    clear();
    uid = source.uid;
    fname = source.fname;
    colour = source.colour;
    anchorx = source.anchorx;
    anchory = source.anchory;
    hidden = source.hidden;
    if (uid == 15) {
        fontname = source.fontname;
        ch = source.ch;
    } else if (uid == 18) {
        bm = source.bm;
    }
    preview->Assign(*source.preview);
    for (const auto& e : source.elements) elements[add()]->assign(*e);
}

std::string Tsymbol::getdef() {
    std::string result;
    TdefWriter w(result, "");
    w.put("name", oneLine(fname));
    // An anchor that writes as 0.00 reads back as none.
    for (const auto& [key, v] : {std::pair{"cx", anchorx}, std::pair{"cy", anchory}}) {
        const std::string text = writtenXY(v);
        if (number(text) != 0) w.put(key, text);
    }
    if (colourc >= 0) w.put("colour", std::to_string(colourc) + ":" + std::to_string(colourt));
    w.yes("bold", bold);
    w.yes("italic", italic);
    if (!description.empty()) {
        // Every line break, a lone one too, so that none can split the definition's line.
        std::string d = os ? os->Bartext(description) : description;
        std::replace(d.begin(), d.end(), '\r', '|');
        std::replace(d.begin(), d.end(), '\n', '|');
        w.put("description", d);
    }
    w.put("count", std::to_string(getcount()));
    for (int i = 0; i < getcount(); ++i) {
        Telement& e = *elements[i];
        e.parent = this;
        e.index = i;
        const std::string lines = e.getdef();
        if (lines.empty()) continue;
        result += "\r\n";
        result += lines;
    }
    return result;
}

void Tsymbol::setdef(const std::string& text) {
    clear();
    TStringList lines;
    lines.setText(text);
    std::string key, value;
    // Only the last count counts: each makes the elements anew, and no element key comes between.
    bool counted = false;
    std::string count;
    for (int i = 0; i < lines.Count(); ++i) {
        cutLine(lines.Strings(i), key, value);
        if (key.starts_with("element")) continue;
        if (key == "count") {
            counted = true;
            count = value;
        } else {
            setProperty(key, value);
        }
    }
    if (counted) setProperty("count", count);
    for (int i = 0; i < lines.Count(); ++i) {
        cutLine(lines.Strings(i), key, value);
        if (key.starts_with("element")) setProperty(key, value);
    }
}

void Tsymbol::setProperty(const std::string& key, const std::string& value) {
    if (key.starts_with("element")) {
        // element.<index>.<element key>
        std::string_view rest = std::string_view(key).substr(7);
        std::string_view middle;
        if (const size_t d1 = rest.find('.'); d1 != std::string_view::npos) {
            rest.remove_prefix(d1 + 1);
            const size_t d2 = rest.find('.');
            middle = rest.substr(0, d2);
            rest = d2 == std::string_view::npos ? std::string_view() : rest.substr(d2 + 1);
        } else {
            rest = {};
        }
        const int i = integer(std::string(middle));
        if (i >= 0 && i < getcount()) elements[i]->setproperty(std::string(rest), value);
        return;
    }
    if (key == "name") {
        fname = value;
    } else if (key == "cx") {
        anchorx = frameNumber(value);
    } else if (key == "cy") {
        anchory = frameNumber(value);
    } else if (key == "bold") {
        bold = yesNo(value);
    } else if (key == "italic") {
        italic = yesNo(value);
    } else if (key == "count") {
        // A damaged count must not exhaust memory.
        const int n = std::clamp(integer(value), 0, maxElements);
        elements.clear();
        for (int i = 0; i < n; ++i) elements[add()]->index = i;
    } else if (key == "colour") {
        r_style_internal::colour(value, colourc, colourt);
    } else if (key == "description") {
        description = os ? os->deBarText(value) : value;
    }
}
