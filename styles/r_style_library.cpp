// The symbol library: the basic symbols with their outlines, kept in the application ini, the
// symbols and pictures of style sets, and the manager's lookups of a symbol by name or style.
#include "r_style_internal.h"

#include <cmath>
#include <numbers>
#include <vector>

using namespace r_style_internal;

namespace {

// ---- the basic symbols ----

struct TbasicSymbol {
    std::string name;
    int code;
    std::vector<std::string> elements; // each a comma-separated key=value list; "xy=" takes the rest
};

struct Tpt {
    double x, y;
};

std::string coord(double v) {
    // Two decimals; a value that rounds to nothing is written 0.00, not -0.00.
    const double r = std::nearbyint(v * 100) / 100;
    return os->DoubleToStrUK(r == 0 ? 0.0 : r, 2);
}

std::string xy(const std::vector<Tpt>& points) {
    std::string s;
    for (const Tpt& p : points) {
        if (!s.empty()) s += ',';
        s += coord(p.x) + ' ' + coord(p.y);
    }
    return s;
}

std::string line(const std::vector<Tpt>& points) {
    return "type=line,xy=" + xy(points);
}

std::string polygon(const std::vector<Tpt>& points) {
    return "type=polygon,line width=10.00,xy=" + xy(points);
}

std::string outline(const std::vector<Tpt>& points) {
    return "type=line,line width=10.00,xy=" + xy(points);
}

// A closed ring of n points (the first repeated last) round the centre.
std::vector<Tpt> ring(double cx, double cy, double r, int n = 37) {
    std::vector<Tpt> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / (n - 1);
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

std::vector<Tpt> scaledX(std::vector<Tpt> pts, double f) {
    for (Tpt& p : pts) p.x *= f;
    return pts;
}

// A tuft of three blades standing on (x, y), the middle one the shortest.
void tuft(std::vector<std::string>& e, double x, double y, double spread, double height) {
    e.push_back(line({{x, y}, {x - spread, y + height}}));
    e.push_back(line({{x, y}, {x, y + height * 0.7}}));
    e.push_back(line({{x, y}, {x + spread, y + height}}));
}

std::vector<TbasicSymbol> basicSymbolTable(bool uk) {
    const std::vector<Tpt> square{{-100, -100}, {100, -100}, {100, 100}, {-100, 100}, {-100, -100}};
    const std::vector<Tpt> triangle{{0, 100}, {86.6, -50}, {-86.6, -50}, {0, 100}};
    const std::vector<Tpt> star{{0, 100},       {29.4, 40.5},  {95.1, 30.9}, {47.6, -15.5},
                                {58.8, -80.9},  {0, -50},      {-58.8, -80.9}, {-47.6, -15.5},
                                {-95.1, 30.9},  {-29.4, 40.5}, {0, 100}};
    const std::vector<Tpt> arrow{{0, 100},   {100, 0},    {50, 0},   {50, -100},
                                 {-50, -100}, {-50, 0}, {-100, 0}, {0, 100}};
    const std::string emptyCircle = "type=circle,line width=10.00,cx=0.00,cy=0.00,radius=95.00,transparent=yes";
    // The runway of the airstrip, turned by 45 degrees.
    std::vector<Tpt> runway;
    for (const Tpt& p : std::vector<Tpt>{{20, 90}, {-20, 90}, {-20, -90}, {20, -90}, {20, 90}})
        runway.push_back({(p.x - p.y) / std::numbers::sqrt2, (p.x + p.y) / std::numbers::sqrt2});

    std::vector<TbasicSymbol> t;
    t.push_back({"none", 1000, {}});
    t.push_back({"solid circle", 1, {"type=circle,line width=10.00,cx=0.00,cy=0.00,radius=95.00"}});
    t.push_back({"empty circle", 2, {emptyCircle}});
    t.push_back({"solid square", 3, {polygon(square)}});
    t.push_back({"empty square", 4, {outline(square)}});
    t.push_back({"solid triangle", 5, {polygon(triangle)}});
    t.push_back({"empty triangle", 6, {outline(triangle)}});
    t.push_back({"solid star", 7, {polygon(star)}});
    t.push_back({"empty star", 8, {outline(star)}});
    t.push_back({"arrow", 9, {polygon(arrow)}});
    t.push_back({"narrow arrow 75%", 10, {polygon(scaledX(arrow, 0.75))}});
    t.push_back({"narrow arrow 50%", 11, {polygon(scaledX(arrow, 0.5))}});
    t.push_back({"narrow arrow 25%", 12, {polygon(scaledX(arrow, 0.25))}});
    t.push_back({"arrow head", 13, {polygon({{0, 100}, {60, -40}, {0, 0}, {-60, -40}, {0, 100}})}});
    t.push_back({"question mark",
                 14,
                 {"type=text,font=Arial,font height=190,bold=yes,width=184.53,height=190.00,cx=0.00,cy=-95,"
                  "text=\"?\""}});
    t.push_back({"target", 16, {emptyCircle, "type=circle,line width=10.00,cx=0.00,cy=0.00,radius=25.00"}});
    t.push_back({"diagonal cross",
                 17,
                 {"type=line,line width=35.00,xy=-90.00 90.00,90.00 -90.00",
                  "type=line,line width=35.00,xy=90.00 90.00,-90.00 -90.00"}});

    // The pictorial symbols: lines alone, of the default width, inside -100 .. 100.
    {
        // A crown of seven lobes on a trunk.
        std::vector<Tpt> crown;
        for (int i = 0; i <= 42; ++i) {
            const double a = 2 * std::numbers::pi * i / 42;
            const double r = 55 + 8 * std::cos(7 * a);
            crown.push_back({r * std::sin(a), 35 + r * std::cos(a)});
        }
        t.push_back({"deciduous tree", 100, {line(crown), line({{-12, -100}, {-7, -26}, {7, -26}, {12, -100}})}});
    }
    t.push_back({"coniferous tree",
                 102,
                 {line({{0, 100}, {-35, 45}, {35, 45}, {0, 100}}), line({{0, 70}, {-55, 0}, {55, 0}, {0, 70}}),
                  line({{0, 30}, {-75, -50}, {75, -50}, {0, 30}}), line({{-10, -50}, {-10, -100}}),
                  line({{10, -50}, {10, -100}})}});
    {
        std::vector<std::string> e;
        tuft(e, -55, -45, 18, 55);
        tuft(e, 55, -45, 18, 55);
        tuft(e, 0, 0, 18, 55);
        t.push_back({"pasture", 104, e});
    }
    t.push_back({"rock",
                 106,
                 {line({{-90, -60}, {-60, 20}, {-20, 60}, {30, 50}, {70, 10}, {95, -60}, {-90, -60}}),
                  line({{-20, 60}, {0, 10}, {-10, -20}}), line({{30, 50}, {40, 0}, {60, -30}})}});
    {
        std::vector<std::string> e{line({{-90, -60}, {-30, -60}}), line({{10, -60}, {90, -60}}),
                                   line({{-65, -85}, {0, -85}}), line({{30, -85}, {85, -85}})};
        tuft(e, -40, -45, 22, 75);
        tuft(e, 40, -45, 22, 75);
        t.push_back({"marsh", 108, e});
    }
    t.push_back({"radio tower",
                 110,
                 {line({{-45, -100}, {0, 65}, {45, -100}}), line({{-27, -35}, {27, -35}}), line(ring(0, 82, 15, 13))}});
    t.push_back({"lighthouse",
                 111,
                 {line({{-30, -90}, {-18, 40}, {18, 40}, {30, -90}}), line({{-50, -90}, {50, -90}}),
                  line({{-14, 40}, {-14, 65}, {14, 65}, {14, 40}}), line({{-20, 65}, {0, 85}, {20, 65}}),
                  line({{-26, -50}, {26, -50}}), line({{-22, -10}, {22, -10}}), line({{-25, 58}, {-70, 72}}),
                  line({{-25, 50}, {-70, 38}}), line({{25, 58}, {70, 72}}), line({{25, 50}, {70, 38}}),
                  line({{-8, -90}, {-8, -70}, {8, -70}, {8, -90}}), line({{0, 90}, {0, 100}})}});
    {
        // Three blades from the hub at (0, 35), a third of a turn apart.
        std::vector<std::string> e{line({{-6, -100}, {-3, 27}}), line({{6, -100}, {3, 27}})};
        for (int k = 0; k < 3; ++k) {
            const double a = std::numbers::pi / 2 + k * 2 * std::numbers::pi / 3;
            e.push_back(line({{8 * std::cos(a), 35 + 8 * std::sin(a)}, {65 * std::cos(a), 35 + 65 * std::sin(a)}}));
        }
        e.push_back(line(ring(0, 35, 8, 13)));
        e.push_back(line({{-30, -100}, {30, -100}}));
        t.push_back({"wind generator", 112, e});
    }
    {
        // Hachures falling away all round the top of a mound.
        std::vector<std::string> e;
        for (int k = 0; k < 24; ++k) {
            const double a = 2 * std::numbers::pi * k / 24;
            e.push_back(line({{45 * std::cos(a), 45 * std::sin(a)}, {90 * std::cos(a), 90 * std::sin(a)}}));
        }
        t.push_back({"mound", 113, e});
    }
    t.push_back({"airstrip", 114, {line(runway)}});
    t.push_back({"airport", 115, {line(ring(0, 0, 100)), line(runway)}});
    t.push_back({"heliport",
                 116,
                 {line(ring(0, 0, 95)), line({{-35, -50}, {-35, 50}}), line({{35, -50}, {35, 50}}),
                  line({{-35, 0}, {35, 0}})}});
    t.push_back({"lightship",
                 117,
                 {line({{-90, -20}, {-70, -60}, {70, -60}, {90, -20}, {-90, -20}}),
                  line({{-95, -80}, {-75, -72}, {-55, -80}}), line({{-35, -80}, {-15, -72}, {5, -80}}),
                  line({{25, -80}, {45, -72}, {65, -80}}), line({{0, -20}, {0, 60}}),
                  line({{-12, 60}, {-12, 80}, {12, 80}, {12, 60}, {-12, 60}}), line({{-15, 76}, {-55, 95}}),
                  line({{-15, 70}, {-60, 70}}), line({{-15, 64}, {-55, 45}}), line({{15, 76}, {55, 95}}),
                  line({{15, 70}, {60, 70}}), line({{15, 64}, {55, 45}}),
                  line({{-45, -20}, {-45, 5}, {-20, 5}, {-20, -20}}), line({{30, -40}, {55, -40}})}});
    t.push_back({"windmill",
                 118,
                 {line({{-30, -95}, {-20, 20}, {20, 20}, {30, -95}}), line({{-22, 20}, {0, 40}, {22, 20}}),
                  line({{-55, 85}, {55, -25}}), line({{55, 85}, {-55, -25}}),
                  line({{-8, -95}, {-8, -70}, {8, -70}, {8, -95}}), line({{-45, -95}, {45, -95}})}});
    t.push_back({"battle",
                 119,
                 {line({{75, 75}, {-50, -50}, {-62, -38}, {-38, -62}, {-50, -50}, {-80, -80}}),
                  line({{-75, 75}, {50, -50}, {62, -38}, {38, -62}, {50, -50}, {80, -80}})}});
    t.push_back({"benchmark",
                 120,
                 {"type=line,xy=-0 -0,-0 -100", "type=line,xy=-50 -50,-0 -0,50 -50", "type=line,xy=-50 0,50 -0"}});
    t.push_back({"flow arrow",
                 121,
                 {line({{-90, 0}, {85, 0}}), line({{50, 25}, {90, 0}, {50, -25}}), line({{-60, 35}, {20, 35}}),
                  line({{-60, -35}, {20, -35}})}});
    t.push_back({"cross", 122, {"type=line,xy=-0.4 100,-0.4 -100", "type=line,xy=-99 0,99 0"}});
    t.push_back({"boundary post", 123, {line({{0, -100}, {0, 60}}), line(ring(-40, -40, 18)), line(ring(40, -40, 18))}});
    {
        // Legs from (+-50, -100) to (+-10, 80), braced zig-zag between them.
        auto leg = [](double y) { return -50 + 40 * (y + 100) / 180; };
        std::vector<Tpt> brace;
        int side = -1;
        for (double y : {-80.0, -45.0, -10.0, 30.0, 60.0}) {
            brace.push_back({side * -leg(y), y});
            side = -side;
        }
        t.push_back({"pylon", 124, {line({{-50, -100}, {-10, 80}, {10, 80}, {50, -100}}), line({{-70, 55}, {70, 55}}),
                                    line(brace)}});
    }
    t.push_back({"flow direction", 125, {line({{-90, 0}, {90, 0}}), line({{60, 25}, {90, 0}, {60, -25}})}});
    if (uk) t.push_back({"split circle", 20, {}});
    t.push_back({"bitmap symbol", 18, {}});
    t.push_back({"font symbol", 15, {}});
    return t;
}

// Applies one element definition: key=value items in order, an item beginning "xy" taking the rest.
void applyElement(Telement& e, const std::string& definition) {
    std::string_view rest = definition;
    while (!rest.empty()) {
        std::string_view item;
        if (rest.starts_with("xy")) {
            item = rest;
            rest = {};
        } else {
            const size_t comma = rest.find(',');
            item = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) continue;
        e.setproperty(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
    }
}

// The symbol records of a set are its symbol styles, found by their "name" line.
std::string nameOf(const Tstylerec* r) {
    return os->ReadS(r->a.get(), "name", "");
}

void symbolNames(const Tstylesetrec* ssr, TStringList& names) {
    for (int i = 0; i < ssr->count(); ++i)
        if (const Tstylerec* r = ssr->getrec(i); r->obType == 17) names.Add(nameOf(r));
}

// A new symbol record after the index with a copy of sr: a global id of its own, since styles find
// their symbols by it.
void copySymbol(Tstylesetrec* ssr, Tstylerec* to, const Tstylerec& from) {
    to->assign(from);
    to->globalUid = ssr->newGlobalId();
    ssr->changed = true;
}

} // namespace

// ---- TsymbolMan ----

TsymbolMan::TsymbolMan() : symb(std::make_unique<Tsymbol>()), basicSymbols(std::make_unique<TStringList>()) {
    MakeBasicSymbols();
}

TsymbolMan::~TsymbolMan() = default;

void TsymbolMan::MakeBasicSymbols() {
    if (os) doMakeBasicSymbols(os->settings());
}

void TsymbolMan::doMakeBasicSymbols(TKXini* ini) {
    basicSymbols->Clear();
    if (!ini || !os) return;
    while (ini->sectionExists("symbols")) ini->EraseSection("symbols");
    TStringList* section = ini->getOrCreateSection("symbols");
    section->BeginUpdate();
    for (const TbasicSymbol& b : basicSymbolTable(os->isUK())) {
        Tsymbol s;
        s.fname = b.name;
        s.uid = b.code;
        for (const std::string& def : b.elements) applyElement(*s.elements[s.add()], def);
        basicSymbols->AddId(b.name, b.code);
        section->Add(b.name + "=" + os->Bartext(s.getdef()));
    }
    section->EndUpdate();
}

Tsymbol* TsymbolMan::getbasic(const std::string& name) {
    // The library's symbol shows one symbol at a time: nothing of the previous one stays.
    symb->anchorx = symb->anchory = 0;
    symb->colourc = -1;
    symb->colourt = 100;
    symb->fname.clear();
    const std::string def = os ? os->settings()->readString("symbols", name, "") : std::string();
    symb->setdef(os ? os->deBarText(def) : def);
    symb->isPredefined = true;
    const int i = basicSymbols->IndexOf(name);
    symb->uid = i >= 0 ? static_cast<int>(basicSymbols->Ids(i)) : 0;
    return symb.get();
}

bool TsymbolMan::GetBasicSymbolDef(const std::string& name, TStrings* out) {
    if (!out || !os) return false;
    const std::string def = os->settings()->readString("symbols", name, "");
    out->BeginUpdate();
    out->Clear();
    if (!def.empty()) out->setText(os->deBarText(def));
    out->EndUpdate();
    return out->Count() > 0;
}

void TsymbolMan::SymbolList(const Tstylesetrec* ssr, TStrings* out) {
    if (!ssr || !out || ssr->filename().empty()) return;
    out->BeginUpdate();
    out->Clear();
    for (int i = 0; i < ssr->count(); ++i)
        if (Tstylerec* r = ssr->getrec(i); r->obType == 17) out->AddObject(nameOf(r), r);
    out->EndUpdate();
}

bool TsymbolMan::symbolExists(const Tstylesetrec* ssr, const std::string& name) const {
    return ssr && ssr->IndexOf(17, name) >= 0;
}

std::string TsymbolMan::NewSymbol(Tstylesetrec* ssr) {
    if (!ssr || !os) return {};
    TStringList names;
    symbolNames(ssr, names);
    const std::string name = os->UniqueName(&names, os->wd("styles", "New"));
    os->WriteS(ssr->add(17)->a.get(), "name", name);
    return name;
}

std::string TsymbolMan::DuplicateSymbol(Tstylesetrec* ssr, const std::string& name) {
    if (!ssr || !os) return {};
    const Tstylerec* from = ssr->getrec(ssr->IndexOf(17, name));
    if (!from) return {};
    TStringList names;
    symbolNames(ssr, names);
    const std::string unique = os->UniqueName(&names, name);
    Tstylerec* to = ssr->add(17);
    copySymbol(ssr, to, *from);
    os->WriteS(to->a.get(), "name", unique);
    return unique;
}

std::string TsymbolMan::DuplicateSymbol(Tstylesetrec* ssr, const std::string& name, bool isPredefined) {
    if (!ssr || !os) return {};
    TStringList names;
    symbolNames(ssr, names);
    const std::string unique = os->UniqueName(&names, name);
    const Tstylerec* from = ssr->getrec(ssr->IndexOf(17, name));
    Tstylerec* to = ssr->add(17);
    if (isPredefined)
        GetBasicSymbolDef(name, to->a.get());
    else if (from)
        copySymbol(ssr, to, *from);
    os->WriteS(to->a.get(), "name", unique);
    return unique;
}

Tstylerec* TsymbolMan::DuplicateSymbol(Tstylesetrec* ssr, const Tstylerec* sr, const std::string& predefinedName) {
    if (!ssr) return nullptr;
    const int at = sr ? ssr->IndexOf(sr) + 1 : 0;
    Tstylerec* to = ssr->insert(at, 17);
    if (sr)
        copySymbol(ssr, to, *sr);
    else
        GetBasicSymbolDef(predefinedName, to->a.get());
    return to;
}

void TsymbolMan::RenameSymbol(Tstylesetrec* ssr, const std::string& oldname, const std::string& newname) {
    if (!ssr || !os) return;
    if (Tstylerec* r = ssr->getrec(ssr->IndexOf(17, oldname))) os->WriteS(r->a.get(), "name", newname);
}

void TsymbolMan::DeleteSymbol(Tstylesetrec* ssr, const std::string& name) {
    if (ssr) ssr->Delete(ssr->IndexOf(17, name));
}

void TsymbolMan::DeleteAllSymbols(Tstylesetrec* ssr) {
    if (!ssr) return;
    for (int i = ssr->count() - 1; i >= 0; --i)
        if (ssr->getrec(i)->obType == 17) ssr->Delete(i);
}

std::string TsymbolMan::SymbolRefs(const Tstylesetrec* ssr, const std::string& name) const {
    std::string result;
    const Tstylerec* r = ssr ? ssr->getrec(ssr->IndexOf(17, name)) : nullptr;
    if (!r) return result;
    bool first = true;
    for (int i = 0; i < r->a->Count(); ++i) {
        const std::string& l = r->a->Strings(i);
        if (l.find("symbol=") == std::string::npos) continue;
        if (!first) result += '~';
        result += l.substr(l.find('=') + 1);
        first = false;
    }
    return result;
}

std::string TsymbolMan::getdesc(const Tstylesetrec* ssr, const std::string& name) const {
    const Tstylerec* r = ssr ? ssr->getrec(ssr->IndexOf(17, name)) : nullptr;
    return r && os ? os->ReadS(r->a.get(), "description", "") : std::string();
}

void TsymbolMan::setdesc(Tstylesetrec* ssr, const std::string& name, const std::string& value) {
    Tstylerec* r = ssr ? ssr->getrec(ssr->IndexOf(17, name)) : nullptr;
    if (r && os) os->WriteS(r->a.get(), "description", value);
}

TBitmap* TsymbolMan::getBitmap(Tstylesetrec* ssr, const std::string& name) {
    if (!ssr) return nullptr;
    const int i = ssr->bitmaps()->IndexOf(name);
    if (i >= 0) return static_cast<TBitmap*>(ssr->bitmaps()->Objects(i));
    if (name.empty() || !FileExists(name)) return nullptr;
    std::string why;
    std::unique_ptr<TBitmap> bm = pictureFromFile(name, why);
    if (!bm) return nullptr;
    TBitmap* result = bm.get();
    ssr->bitmaps()->AddObject(name, bm.release());
    return result;
}

void TsymbolMan::UpdateBitmap(Tstylesetrec* ssr, const std::string& name, std::unique_ptr<TBitmap>& bm) {
    if (!ssr) return;
    TStringList* pictures = ssr->bitmaps();
    const int i = pictures->IndexOf(name);
    if (bm) {
        if (i >= 0) {
            // The picture object stays: symbol parts and elements that refer to it show the new one.
            static_cast<TBitmap*>(pictures->Objects(i))->Assign(bm.get());
            bm.reset();
        } else {
            pictures->AddObject(name, bm.release());
        }
    } else if (i >= 0) {
        pictures->Delete(i);
    } else {
        return;
    }
    // A picture is part of the set's file: a set that only changed a picture must be saved too.
    ssr->changed = true;
}

bool TsymbolMan::BitmapList(const Tstylesetrec* ssr, TStrings* out) const {
    if (!ssr || !out) return false;
    out->BeginUpdate();
    out->Clear();
    for (int i = 0; i < ssr->bitmaps()->Count(); ++i)
        out->AddObject(ssr->bitmaps()->Strings(i), ssr->bitmaps()->Objects(i));
    out->EndUpdate();
    return out->Count() > 0;
}

void TsymbolMan::PurgeBitmaps(Tstylesetrec* ssr) {
    if (!ssr) return;
    ssr->bitmaps()->Clear();
    ssr->bitmapschanged = false;
}

// ---- TstyleMan: symbol library ----

TsymbolMan* TstyleMan::getSymbolMan() {
    if (!fsymbolMan) fsymbolMan = std::make_unique<TsymbolMan>();
    return fsymbolMan.get();
}

bool TstyleMan::getSymbol(Tstylesetrec* ssr, Tstylerec* sr, Tsymbol*& sym) {
    sym = nullptr;
    fsym->clear();
    // One symbol at a time: no anchor, colour or code of the previous one stays.
    fsym->anchorx = fsym->anchory = 0;
    fsym->colourc = -1;
    fsym->colourt = 100;
    fsym->uid = 0;
    fsym->fname.clear();
    fsym->ssr = ssr;
    if (sr) fsym->setdef(sr->a->Text());
    if (ssr)
        for (const auto& e : fsym->elements) {
            if (e->bitmapfile.empty()) continue;
            const int i = ssr->bitmaps()->IndexOf(e->bitmapfile);
            if (i >= 0) e->bm = static_cast<TBitmap*>(ssr->bitmaps()->Objects(i));
        }
    if (sr && os) fsym->fname = os->ReadS(sr->a.get(), "name", "");
    sym = fsym.get();
    return true;
}

bool TstyleMan::getSymbol(Tstylesetrec* ssr, const std::string& name, Tsymbol*& sym) {
    sym = nullptr;
    bool result = true;
    int number = 0;
    if (ssr && os && os->IsNumeric(name) && os->StrToInt(name, number)) {
        // Only a symbol style is a symbol: a number that is another style's id is no symbol's.
        Tstylerec* r = ssr->getrec(ssr->IndexOf(static_cast<uint32_t>(number)));
        if (r && r->obType == 17) {
            getSymbol(ssr, r, sym);
            result = false;
        }
    }
    if (!sym) {
        TsymbolMan* library = getSymbolMan();
        if (library->basicSymbols->Count() == 0 && os) library->doMakeBasicSymbols(os->settings());
        int i = library->basicSymbols->IndexOf(name);
        if (i < 0) i = 1;
        sym = library->getbasic(i < library->basicSymbols->Count() ? library->basicSymbols->Strings(i) : name);
    }
    sym->ssr = ssr;
    return result;
}
