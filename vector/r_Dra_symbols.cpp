// User symbols: drawing elements, the symbol line that stores a symbol, and the collection of
// symbols kept as such lines in a text file or an ini section.
#include "r_Dra.h"

#include "graphics.h"
#include "sysutils.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// New symbol codes. Reseeded from the system's entropy by every collection made, so two runs (or
// two collections made within one clock tick) do not hand out the same codes.
std::mt19937& codeRandom() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

void seedCodes() {
    codeRandom().seed(std::random_device{}());
}

int randomCode() {
    std::uniform_int_distribution<int> below(0, 1999999999);
    return firstSymbolCode + below(codeRandom());
}

struct TtypeWord {
    int type;
    const char* word;
};

// Record words of the symbol line; the key-value type names are the same words without the
// bitmap and metafile.
constexpr TtypeWord recordWords[] = {
    {1, "symbol"},     {2, "line"},     {6, "polygon"}, {20, "text"},     {24, "circle"},
    {25, "rectangle"}, {27, "ellipse"}, {70, "bitmap"}, {71, "metafile"},
};

int typeFromWord(const std::string& word, bool withPictures) {
    for (const TtypeWord& t : recordWords)
        if (word == t.word) return t.type < 70 || withPictures ? t.type : 0;
    return 0;
}

std::string num(double v) {
    return os->DoubleToStrUK(v, 2);
}

// The numbers that a symbol line writes as "0.00": a line keeps no more of a number, so the rules
// for a 0 read from a line (a symbol's width, a picture's radius, no insertion point) go by this.
bool writtenAsZero(double v) {
    return num(v) == "0.00";
}

std::string colours(const TelementRec& e) {
    return IntToStr(e.colour) + ":" + IntToStr(e.fillColour);
}

std::string yesNo(bool b) {
    return b ? "yes" : "no";
}

std::string points(const Txyvalues& xy) {
    std::string result = "," + IntToStr(static_cast<int64_t>(xy.size()));
    for (const xyrec& p : xy) result += "," + num(p.x) + "," + num(p.y);
    return result;
}

// A text field of the line: in double quotes, a double quote in it doubled, so that a quote, a
// comma or a semicolon in a text reads back as part of it.
std::string quotedText(const std::string& text) {
    std::string result = "\"";
    for (const char c : text) result += c == '"' ? std::string("\"\"") : std::string(1, c);
    return result + "\"";
}

// ",yes" for a transparent element, then its line width.
std::string markerAndWidth(const TelementRec& e) {
    return (e.transparent ? ",yes," : ",") + num(e.linewidth);
}

// The element's record of the symbol line; empty when it yields none.
std::string recordOf(TelementRec& e) {
    switch (e.obType) {
    case 1:
        return "symbol," + IntToStr(e.symbol) + "," + num(e.cx) + "," + num(e.cy) + "," + num(e.radius) +
               "," + colours(e) + "," + num(e.linewidth);
    case 2:
        if (e.xy.size() < 2) return "";
        return "line," + num(e.linewidth) + "," + IntToStr(e.colour) + points(e.xy);
    case 6:
        if (e.xy.size() < 3) return "";
        return "polygon," + colours(e) + points(e.xy) + markerAndWidth(e);
    case 20: {
        std::string result = "text," + num(e.cx) + "," + num(e.cy) + "," + num(e.linewidth) + "," +
                             colours(e) + "," + quotedText(e.textstr) + "," + quotedText(e.fontname);
        if (e.bold || e.italic) result += "," + yesNo(e.bold) + "," + yesNo(e.italic);
        return result;
    }
    case 24:
        return "circle," + num(e.cx) + "," + num(e.cy) + "," + num(e.radius) + "," + colours(e) +
               markerAndWidth(e);
    case 25:
        if (e.xy.size() < 2)
            e.xy = {{e.cx - e.width / 2, e.cy - e.height / 2}, {e.cx + e.width / 2, e.cy + e.height / 2}};
        return "rectangle," + colours(e) + "," + num(e.xy[0].x) + "," + num(e.xy[0].y) + "," +
               num(e.xy[1].x) + "," + num(e.xy[1].y) + markerAndWidth(e);
    case 27:
        return "ellipse," + num(e.cx) + "," + num(e.cy) + "," + num(e.width) + "," + num(e.height) + "," +
               colours(e) + markerAndWidth(e);
    case 70: {
        // A bitmap without a picture has nothing to store: it would read back as a broken record.
        if (!e.bm || e.bm->Empty()) return "";
        TMemoryStream mem;
        if (!e.bm->SaveToStream(mem)) return "";
        return "bitmap," + num(e.cx) + "," + num(e.cy) + "," + num(e.radius) + "," + os->hexFromMem(&mem);
    }
    case 71:
        // No metafile is played or made here: the element's picture is its stored text.
        return "metafile," + num(e.cx) + "," + num(e.cy) + "," + num(e.radius) + "," + e.emfDef;
    default:
        return "";
    }
}

// ---- reading a record's fields ----

double number(std::string& s) {
    return os->StrToDoubleUK(os->getnext(s));
}

int integer(std::string& s) {
    return os->StrToInt(os->getnext(s));
}

// The next field as a text: one in double quotes (a doubled quote in it one quote), the comma
// after it taken; any other field, or a quoted one that does not end before a comma (as lines
// with a bare quote in a text were written), as the plain fields are read.
std::string textField(std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && s[i] == '"') {
        std::string result;
        for (size_t j = i + 1; j < s.size(); ++j) {
            if (s[j] != '"') {
                result += s[j];
                continue;
            }
            if (j + 1 < s.size() && s[j + 1] == '"') {
                result += '"';
                ++j;
                continue;
            }
            size_t k = j + 1;
            while (k < s.size() && s[k] == ' ') ++k;
            if (k == s.size() || s[k] == ',') {
                s = k == s.size() ? std::string() : s.substr(k + 1);
                return result;
            }
            break;
        }
    }
    return os->getnext(s);
}

// The records of a line after its name, cut at each ";" outside a text in double quotes (a quote
// opens one only at the start of a field). A line with a quote left open is cut at every ";" as
// it was written before texts were quoted whole.
std::vector<std::string> recordsOf(const std::string& rest) {
    std::vector<std::string> parts(1);
    bool inQuote = false, fieldStart = true;
    for (size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (inQuote) {
            if (c == '"' && i + 1 < rest.size() && rest[i + 1] == '"') {
                parts.back() += "\"\"";
                ++i;
                continue;
            }
            if (c == '"') inQuote = false;
            parts.back() += c;
            continue;
        }
        if (c == ';') {
            parts.emplace_back();
            fieldStart = true;
            continue;
        }
        if (c == '"' && fieldStart) inQuote = true;
        if (c == ',')
            fieldStart = true;
        else if (c != ' ')
            fieldStart = false;
        parts.back() += c;
    }
    if (!inQuote) return parts;
    parts.assign(1, std::string());
    for (const char c : rest) {
        if (c == ';')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// "<c>:<f>" sets colour and fill colour, "<c>" both.
void readColours(std::string& s, TelementRec& e) {
    const std::string f = os->getnext(s);
    const size_t colon = f.find(':');
    if (colon == std::string::npos) {
        e.colour = e.fillColour = os->StrToInt(f);
    } else {
        e.colour = os->StrToInt(f.substr(0, colon));
        e.fillColour = os->StrToInt(f.substr(colon + 1));
    }
}

void readMarkerAndWidth(std::string& s, TelementRec& e) {
    std::string f = os->getnext(s);
    if (f == "yes") {
        e.transparent = true;
        f = os->getnext(s);
    }
    e.linewidth = os->StrToDoubleUK(f);
}

// n points; false when the fields run out first. Nothing is reserved for n, which comes from the
// text.
bool readPoints(std::string& s, int n, Txyvalues& xy) {
    for (int i = 0; i < n; ++i) {
        if (s.empty()) return false;
        const double x = number(s);
        if (s.empty()) return false;
        const double y = number(s);
        xy.push_back({x, y});
    }
    return true;
}

// Whether the BMP file in mem decodes to a picture of a size in keeping with its bytes. Every
// uncompressed BMP does (its pixels are in the file, at worst 24 times packed); a compressed one
// may claim a picture thousands of times its size, which a symbol line would then carry
// uncompressed. A file too short to tell is left to the bitmap reader, which refuses it.
bool pictureFitsItsBytes(TMemoryStream& mem) {
    const auto* p = static_cast<const uint8_t*>(mem.Memory());
    const int64_t n = mem.Size();
    if (n < 26) return true;
    auto le = [p](int at, int bytes) {
        uint32_t v = 0;
        for (int k = bytes - 1; k >= 0; --k) v = v << 8 | p[at + k];
        return v;
    };
    const bool core = le(14, 4) == 12; // the oldest header: 16-bit sizes
    const double w = core ? le(18, 2) : std::abs(static_cast<double>(static_cast<int32_t>(le(18, 4))));
    const double h = core ? le(20, 2) : std::abs(static_cast<double>(static_cast<int32_t>(le(22, 4))));
    constexpr double expansion = 64;
    constexpr double small = 1 << 20;
    return w * h * 4 <= expansion * static_cast<double>(n) + small;
}

// The colour of a key-value colour text: "<c>" or "<c>:<tint>", faded toward white by its tint.
int colourValue(const std::string& value) {
    const size_t colon = value.find(':');
    const int c = os->StrToInt(Trim(value.substr(0, colon)));
    if (colon == std::string::npos) return c;
    const std::string tint = Trim(value.substr(colon + 1));
    return tint == "100" ? c : os->FadeColour(0xFFFFFF, c, os->StrToDoubleUK(tint));
}

// A symbols section's "filename" lines belong to the file that holds the section: they are no
// symbols, and stay where they are when the section is written.
bool isFilenameLine(const std::string& line) {
    const size_t eq = line.find('=');
    return eq != std::string::npos && Trim(line.substr(0, eq)) == "filename";
}

// The name and the value of a stored line; a line without "=" is all value.
void splitLine(const std::string& line, std::string& name, std::string& value) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
        name.clear();
        value = line;
    } else {
        name = line.substr(0, eq);
        value = line.substr(eq + 1);
    }
}

// The codes of a collection's lines as they stand in its list of codes, to be looked up at once.
std::unordered_set<std::string> codesOf(const TStringList& names) {
    std::unordered_set<std::string> codes;
    for (int i = 0; i < names.Count(); ++i) codes.insert(names.Strings(i));
    return codes;
}

// checkCode against codes gathered once by a caller that checks many: false and a new random
// code, none of those, when code is below firstSymbolCode.
bool validCode(int& code, const std::unordered_set<std::string>& present) {
    if (code >= firstSymbolCode) return true;
    do code = randomCode();
    while (present.count(IntToStr(code)) > 0);
    return false;
}

} // namespace

// ---- TelementRec ----

TelementRec::TelementRec() = default;

TelementRec::~TelementRec() = default;

void TelementRec::assign(const TelementRec* source) {
    if (!source || source == this) return;
    obType = source->obType;
    transparent = source->transparent;
    bold = source->bold;
    italic = source->italic;
    symbol = source->symbol;
    colour = source->colour;
    anchorx = source->anchorx;
    anchory = source->anchory;
    fillColour = source->fillColour;
    cx = source->cx;
    cy = source->cy;
    radius = source->radius;
    linewidth = source->linewidth;
    width = source->width;
    height = source->height;
    textstr = source->textstr;
    fontname = source->fontname;
    xy = source->xy;
    if (source->bm) {
        if (!bm) bm = std::make_unique<TBitmap>();
        bm->Assign(source->bm.get());
    } else {
        bm.reset();
    }
    if (source->emf) {
        emf = std::make_unique<TMetafile>();
        emf->MMWidth = source->emf->MMWidth;
        emf->MMHeight = source->emf->MMHeight;
    } else {
        emf.reset();
    }
    emfDef = source->emfDef;
}

void TelementRec::setProperty(const std::string& key, const std::string& value) {
    if (key == "type") {
        const int t = typeFromWord(value, false);
        if (t != 0) obType = t;
    } else if (key == "width") {
        width = os->StrToDoubleUK(value);
    } else if (key == "height") {
        height = os->StrToDoubleUK(value);
    } else if (key == "line width") {
        linewidth = os->StrToDoubleUK(value);
    } else if (key == "radius") {
        radius = os->StrToDoubleUK(value);
    } else if (key == "transparent") {
        transparent = value == "yes";
    } else if (key == "xy") {
        std::string rest = value;
        while (!rest.empty()) {
            std::string pair = os->getnext(rest);
            const std::string x = os->GetnextEx(pair, U' ');
            xy.push_back({os->StrToDoubleUK(x), os->StrToDoubleUK(pair)});
        }
    } else if (key == "colour" || key == "line colour") {
        colour = colourValue(value);
    } else if (key == "fill colour") {
        fillColour = colourValue(value);
    } else if (key == "cx") {
        cx = os->StrToDoubleUK(value);
    } else if (key == "cy") {
        cy = os->StrToDoubleUK(value);
    } else if (key == "text") {
        textstr = value;
    } else if (key == "font name") {
        fontname = value;
    } else if (key == "symbol") {
        symbol = os->StrToInt(value);
    } else if (key == "bold") {
        bold = value == "yes";
    } else if (key == "italic") {
        italic = value == "yes";
    } else if (key == "font height") {
        linewidth = os->StrToDoubleUK(value);
    } else if (key == "metafile") {
        obType = 71;
    }
}

// ---- TsymbolElements ----

TsymbolElements::TsymbolElements() : code(randomCode()) {}

TsymbolElements::~TsymbolElements() {
    clear();
}

void TsymbolElements::clear() {
    a.clear();
    name.clear();
    code = 0;
    insertx = 0;
    inserty = 0;
}

void TsymbolElements::assign(const TsymbolElements* source) {
    if (!source || source == this) return;
    const int ownCode = code;
    clear();
    code = ownCode;
    name = source->name;
    insertx = source->insertx;
    inserty = source->inserty;
    for (const auto& e : source->a) a[static_cast<size_t>(add())]->assign(e.get());
}

int TsymbolElements::add() {
    a.push_back(std::make_unique<TelementRec>());
    return getcount() - 1;
}

void TsymbolElements::delete_(int index) {
    if (index < 0 || index >= getcount()) return;
    a.erase(a.begin() + index);
}

void TsymbolElements::swap(int index1, int index2) {
    if (index1 < 0 || index2 < 0 || index1 >= getcount() || index2 >= getcount()) return;
    std::swap(a[static_cast<size_t>(index1)], a[static_cast<size_t>(index2)]);
}

int TsymbolElements::indexof(const TelementRec* e) const {
    for (int i = 0; i < getcount(); ++i)
        if (a[static_cast<size_t>(i)].get() == e) return i;
    return -1;
}

TelementRec* TsymbolElements::getitem(int index) const {
    return index >= 0 && index < getcount() ? a[static_cast<size_t>(index)].get() : nullptr;
}

void TsymbolElements::setcount(int n) {
    a.clear();
    for (int i = 0; i < n; ++i) add();
}

bool TsymbolElements::getHasLines() const {
    for (const auto& e : a)
        if (e->obType == 2 || e->transparent) return true;
    return false;
}

std::string TsymbolElements::getdef() {
    std::string result = IntToStr(code) + "=" + name;
    if (!writtenAsZero(insertx) || !writtenAsZero(inserty))
        result += ";insert," + num(insertx) + "," + num(inserty);
    for (const auto& e : a) {
        const std::string record = recordOf(*e);
        if (!record.empty()) result += ";" + record;
    }
    return result;
}

bool TsymbolElements::setdef(const std::string& text) {
    clear();
    err.clear();
    auto fail = [this](const std::string& why) {
        if (err.empty()) err = why;
    };
    std::string rest;
    const size_t eq = text.find('=');
    if (eq == std::string::npos) {
        fail("no code before the symbol's name");
        rest = text;
    } else {
        code = os->StrToInt(text.substr(0, eq));
        rest = text.substr(eq + 1);
    }
    const size_t semi = rest.find(';');
    name = rest.substr(0, semi);
    const std::vector<std::string> parts =
        semi == std::string::npos ? std::vector<std::string>() : recordsOf(rest.substr(semi + 1));
    for (std::string part : parts) {
        if (Trim(part).empty()) continue;
        const std::string word = os->getnext(part);
        if (word == "insert") {
            insertx = number(part);
            inserty = number(part);
            continue;
        }
        TelementRec& e = *a[static_cast<size_t>(add())];
        e.obType = typeFromWord(word, true);
        switch (e.obType) {
        case 0:
            fail("a record of an unknown kind: \"" + word + "\"");
            break;
        case 1:
            e.symbol = integer(part);
            e.cx = number(part);
            e.cy = number(part);
            e.radius = number(part);
            readColours(part, e);
            readMarkerAndWidth(part, e);
            if (writtenAsZero(e.linewidth)) e.linewidth = 4;
            break;
        case 2: {
            e.linewidth = number(part);
            readColours(part, e);
            const int n = integer(part);
            if (n < 2 || !readPoints(part, n, e.xy)) {
                a.pop_back();
                fail("a line short of points");
            }
            break;
        }
        case 6: {
            readColours(part, e);
            const int n = integer(part);
            // Three points make a polygon, as getdef writes them.
            if (n < 3 || !readPoints(part, n, e.xy)) {
                a.pop_back();
                fail("a polygon short of points");
                break;
            }
            readMarkerAndWidth(part, e);
            break;
        }
        case 20:
            e.cx = number(part);
            e.cy = number(part);
            e.linewidth = number(part);
            readColours(part, e);
            e.textstr = textField(part);
            e.fontname = textField(part);
            if (!part.empty()) {
                e.bold = os->StrAsBool(os->getnext(part));
                e.italic = os->StrAsBool(os->getnext(part));
            }
            break;
        case 24:
            e.cx = number(part);
            e.cy = number(part);
            e.radius = number(part);
            readColours(part, e);
            readMarkerAndWidth(part, e);
            break;
        case 25: {
            readColours(part, e);
            const double ax = number(part);
            const double ay = number(part);
            const double bx = number(part);
            const double by = number(part);
            e.xy = {{ax, ay}, {bx, by}};
            readMarkerAndWidth(part, e);
            break;
        }
        case 27:
            e.cx = number(part);
            e.cy = number(part);
            e.width = number(part);
            e.height = number(part);
            readColours(part, e);
            readMarkerAndWidth(part, e);
            break;
        case 70:
        case 71: {
            e.cx = number(part);
            e.cy = number(part);
            e.radius = number(part);
            if (writtenAsZero(e.radius)) e.radius = 100;
            if (e.obType == 71) {
                if (!e.emf) e.emf = std::make_unique<TMetafile>();
                e.emfDef = part;
                break;
            }
            TMemoryStream mem;
            os->memFromHex(&mem, part);
            mem.setPosition(0);
            if (!pictureFitsItsBytes(mem)) {
                a.pop_back();
                fail("a bitmap whose picture is far larger than its bytes");
                break;
            }
            if (!e.bm) e.bm = std::make_unique<TBitmap>();
            if (!e.bm->LoadFromStream(mem)) {
                a.pop_back();
                fail("a bitmap whose picture cannot be read");
            }
            break;
        }
        default:
            break;
        }
    }
    return err.empty();
}

// ---- TcustomSymbols ----

TcustomSymbols::TcustomSymbols(Tempty)
    : list(std::make_unique<TStringList>(true)), names(std::make_unique<TStringList>()) {
    list->OnChange = [this](TObject* sender) { doChange(sender); };
    seedCodes();
}

TcustomSymbols::TcustomSymbols() : TcustomSymbols(Tempty{}) {
    fname = os->fconfig + "custom symbols.txt";
    if (os->FileExists(fname)) loadFromTextFile(fname);
    changed = false;
}

TcustomSymbols::TcustomSymbols(const std::string& filename) : TcustomSymbols(Tempty{}) {
    fname = filename;
    if (os->FileExists(filename)) {
        const int ftype = os->getFileType(filename);
        bool asLines = true;
        if (ftype == file_geo || ftype == file_styles || ftype == file_symbols) {
            TKXini ini(filename, true);
            if (ini.valid) {
                asLines = false;
                if (const TStringList* section = ini.getSection("symbols"))
                    for (int i = 0; i < section->Count(); ++i)
                        if (!Trim(section->Strings(i)).empty() && !isFilenameLine(section->Strings(i)))
                            list->Add(section->Strings(i));
            } else {
                // Not the ini it should be: read, but never written over.
                fname.clear();
            }
        }
        if (asLines) {
            TStringList lines;
            lines.LoadFromFile(filename);
            // A file this collection wrote is an ini: its section header is no symbol.
            for (int i = 0; i < lines.Count(); ++i) {
                const std::string& line = lines.Strings(i);
                if (Trim(line).empty() || (i == 0 && !line.empty() && line[0] == '[')) continue;
                list->Add(line);
            }
        }
        for (int i = 0; i < list->Count(); ++i) names->Add(list->Names(i));
    }
    changed = false;
}

std::unique_ptr<TcustomSymbols> TcustomSymbols::createEmpty() {
    return std::unique_ptr<TcustomSymbols>(new TcustomSymbols(Tempty{}));
}

TcustomSymbols::~TcustomSymbols() {
    se = nullptr;
    // Freeing the objects changes no stored line.
    list->OnChange = nullptr;
    for (int i = 0; i < list->Count(); ++i) {
        delete list->Objects(i);
        list->setObjects(i, nullptr);
    }
    if (changed && !fname.empty() && !readonly) {
        try {
            TKXini ini(fname);
            TStringList section;
            if (const TStringList* old = ini.getSection("symbols"))
                for (int i = 0; i < old->Count(); ++i)
                    if (isFilenameLine(old->Strings(i))) section.Add(old->Strings(i));
            for (int i = 0; i < list->Count(); ++i)
                if (!list->ValueFromIndex(i).empty() && !isFilenameLine(list->Strings(i)))
                    section.Add(list->Strings(i));
            ini.WriteSection("symbols", &section);
        } catch (const std::exception& e) {
            ::log("custom symbols not saved to " + fname + ": " + e.what());
        }
    }
}

void TcustomSymbols::doChange(TObject*) {
    changed = true;
}

void TcustomSymbols::clear() {
    se = nullptr;
    list->Clear();
    names->Clear();
}

int TcustomSymbols::getcount() const {
    return list->Count();
}

bool TcustomSymbols::checkCode(int& code) {
    if (code >= firstSymbolCode) return true;
    do code = randomCode();
    while (exists(code));
    return false;
}

int TcustomSymbols::addLine(int index, int code, const std::string& definition) {
    const std::string line = IntToStr(code) + "=" + definition;
    if (index < 0 || index > getcount()) index = getcount();
    names->Insert(index, IntToStr(code));
    list->InsertObject(index, line, nullptr);
    return index;
}

void TcustomSymbols::loadfromini(TKXini* ini) {
    clear();
    addfromini(ini);
}

void TcustomSymbols::addfromini(TKXini* ini) {
    if (!ini) return;
    const TStringList* section =
        ini->getSection(ini->sectionExists("symbols") ? "symbols" : "custom symbols");
    if (!section) return;
    std::unordered_set<std::string> present = codesOf(*names);
    for (int i = 0; i < section->Count(); ++i) {
        const std::string& line = section->Strings(i);
        if (Trim(line).empty() || isFilenameLine(line)) continue;
        std::string name, value;
        splitLine(line, name, value);
        int code = os->StrToInt(Trim(name));
        validCode(code, present);
        if (present.insert(IntToStr(code)).second) addLine(-1, code, value);
    }
}

bool TcustomSymbols::add(const std::string& name, const std::string& definition) {
    int code = os->StrToInt(Trim(name));
    checkCode(code);
    if (exists(code)) return false;
    addLine(-1, code, definition);
    changed = true;
    return true;
}

int TcustomSymbols::add(const std::string& definition) {
    int code = 0;
    checkCode(code);
    const int index = addLine(-1, code, definition);
    changed = true;
    return index;
}

int TcustomSymbols::insert(int index, const std::string& definition) {
    int code = 0;
    checkCode(code);
    addLine(index, code, definition);
    changed = true;
    return code;
}

void TcustomSymbols::savetoIni(TKXini* ini) {
    if (!ini) return;
    if (ini->sectionExists("symbols")) ini->EraseSection("symbols");
    if (getcount() == 0) return;
    std::unordered_set<std::string> present = codesOf(*names);
    for (int i = 0; i < getcount(); ++i) {
        std::string name, value;
        splitLine(list->Strings(i), name, value);
        int code = os->StrToInt(Trim(name));
        if (validCode(code, present)) continue;
        present.insert(IntToStr(code));
        names->setStrings(i, IntToStr(code));
        list->setStrings(i, IntToStr(code) + "=" + value);
        if (auto* sy = static_cast<TsymbolElements*>(list->Objects(i))) sy->code = code;
    }
    ini->WriteSection("symbols", list.get());
}

void TcustomSymbols::loadFromTextFile(const std::string& filename) {
    clear();
    if (!os->FileExists(filename)) return;
    TStringList lines;
    lines.LoadFromFile(filename);
    bool replaced = false;
    std::unordered_set<std::string> present;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines.Strings(i);
        if (i == 0 && !line.empty() && line[0] == '[') continue;
        if (Trim(line).empty()) continue;
        std::string name, value;
        splitLine(line, name, value);
        int code = os->StrToInt(Trim(name));
        if (!validCode(code, present)) replaced = true;
        present.insert(IntToStr(code));
        addLine(-1, code, value);
    }
    if (replaced) os->WriteTextFile(filename, list->Text());
}

void TcustomSymbols::loadFromFile(const std::string& filename) {
    clear();
    if (!os->FileExists(filename)) return;
    TKXini ini(filename, true);
    addfromini(&ini);
}

void TcustomSymbols::saveToFile(const std::string& filename) {
    TKXini ini(filename);
    savetoIni(&ini);
}

int TcustomSymbols::indexOf(const TsymbolElements* sy) const {
    if (!sy) return -1;
    for (int i = 0; i < getcount(); ++i)
        if (list->Objects(i) == sy) return i;
    return -1;
}

TsymbolElements* TcustomSymbols::objectOf(int index) {
    if (auto* sy = static_cast<TsymbolElements*>(list->Objects(index))) return sy;
    auto sy = std::make_unique<TsymbolElements>();
    sy->setdef(list->Strings(index));
    if (sy->name.empty()) sy->name = os->wd("general", "unnamed");
    // Giving a line its object changes no stored line.
    const bool was = changed;
    list->setObjects(index, sy.get());
    changed = was;
    return sy.release();
}

TsymbolElements* TcustomSymbols::find(int uid) {
    const int i = names->IndexOf(IntToStr(uid));
    return i < 0 ? nullptr : objectOf(i);
}

TsymbolElements* TcustomSymbols::FindOrAdd(int uid) {
    if (TsymbolElements* sy = find(uid)) return sy;
    auto sy = std::make_unique<TsymbolElements>();
    sy->clear();
    sy->code = uid;
    const int index = addLine(-1, uid, "");
    list->setObjects(index, sy.get());
    changed = true;
    return sy.release();
}

int TcustomSymbols::copy(TcustomSymbols* source, int uid) {
    if (!source) return -1;
    const TsymbolElements* from = source->find(uid);
    if (!from) return -1;
    TsymbolElements* sy = FindOrAdd(uid);
    sy->assign(from);
    sy->code = uid;
    const int index = indexOf(sy);
    rewrite(index);
    return index;
}

TsymbolElements* TcustomSymbols::getItem(int index) {
    if (index < 0 || index >= getcount()) return nullptr;
    se = objectOf(index);
    return se;
}

bool TcustomSymbols::exists(int uid) const {
    return names->IndexOf(IntToStr(uid)) >= 0;
}

void TcustomSymbols::rewrite(int index) {
    auto* sy = static_cast<TsymbolElements*>(list->Objects(index));
    if (!sy) return;
    names->setStrings(index, IntToStr(sy->code));
    list->setStrings(index, sy->getdef());
}

void TcustomSymbols::update(int uid) {
    const int i = names->IndexOf(IntToStr(uid));
    if (i >= 0) rewrite(i);
}

void TcustomSymbols::update(TsymbolElements* sy) {
    const int i = indexOf(sy);
    if (i >= 0) rewrite(i);
}

void TcustomSymbols::update() {
    for (int i = 0; i < getcount(); ++i) {
        objectOf(i);
        ::log("get def");
        rewrite(i);
        ::log(list->Strings(i));
        ::log("got");
    }
    ::log("update end");
}

TsymbolElements* TcustomSymbols::new_() {
    int code = 0;
    checkCode(code);
    auto sy = std::make_unique<TsymbolElements>();
    sy->clear();
    sy->code = code;
    const int index = addLine(-1, code, "");
    list->setObjects(index, sy.get());
    changed = true;
    return sy.release();
}

void TcustomSymbols::delete_(int index) {
    if (index < 0 || index >= getcount()) return;
    if (list->Objects(index) == se) se = nullptr;
    list->Delete(index);
    names->Delete(index);
    changed = true;
}

void TcustomSymbols::swap(int a, int b) {
    if (a < 0 || b < 0 || a >= getcount() || b >= getcount()) return;
    list->Exchange(a, b);
    names->Exchange(a, b);
    changed = true;
}

int TcustomSymbols::add(const TsymbolElements* sy) {
    if (!sy) return -1;
    TsymbolElements* target = FindOrAdd(sy->code);
    if (target == sy) return indexOf(target);
    target->assign(sy);
    target->code = sy->code;
    const int index = indexOf(target);
    rewrite(index);
    changed = true;
    return index;
}

void TcustomSymbols::append(TcustomSymbols* symbols) {
    if (!symbols || symbols == this) return;
    // The line of each code, looked up once: a search of the collection for every symbol
    // appended made appending one collection to another cost the product of their sizes.
    std::unordered_map<std::string, int> lineOf;
    for (int i = 0; i < getcount(); ++i) lineOf.emplace(names->Strings(i), i);
    for (int i = 0; i < symbols->getcount(); ++i) {
        const TsymbolElements* sy = symbols->getItem(i);
        if (!sy) continue;
        const std::string key = IntToStr(sy->code);
        int index = 0;
        if (const auto it = lineOf.find(key); it != lineOf.end()) {
            index = it->second;
        } else {
            auto made = std::make_unique<TsymbolElements>();
            made->clear();
            made->code = sy->code;
            index = addLine(-1, sy->code, "");
            list->setObjects(index, made.release());
            lineOf.emplace(key, index);
        }
        TsymbolElements* target = objectOf(index);
        if (target == sy) continue;
        target->assign(sy);
        target->code = sy->code;
        rewrite(index);
        changed = true;
    }
}
