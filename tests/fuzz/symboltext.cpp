// Symbol definition texts: any text reads into a symbol of at most the bounded number of elements,
// with finite geometry; the symbol written back reads back into the same text, and into the same
// colours, flags and texts as the symbol first read.
#include "fuzzsupport.h"
#include "r_colour.h"
#include "r_style.h"

#include <cmath>
#include <map>
#include <tuple>

namespace {

bool finite(const Telement& e) {
    for (double v : {e.frotation, e.size, e.fontsize, e.width, e.height, e.cx, e.cy})
        if (!std::isfinite(v)) return false;
    for (const Txyvalues& ring : e.xy)
        for (const xyrec& p : ring)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// Whether an element's type is set more than once: keys read under one type and then another
// leave a state (a text lower than its font) that the written definition does not hold.
bool retyped(const std::string& text) {
    TStringList lines;
    lines.setText(text);
    std::map<int, int> types;
    for (int i = 0; i < lines.Count(); ++i) {
        // As the symbol reads it: "element", anything, a dot, the index, a dot, the key.
        const std::string key = lines.Strings(i).substr(0, lines.Strings(i).find('='));
        if (!key.starts_with("element")) continue;
        const size_t d1 = key.find('.');
        const size_t d2 = d1 == std::string::npos ? d1 : key.find('.', d1 + 1);
        if (d2 == std::string::npos || key.substr(d2 + 1) != "type") continue;
        if (++types[os->StrToInt(key.substr(d1 + 1, d2 - d1 - 1))] > 1) return true;
    }
    return false;
}

// Whether two symbols hold the same values that a definition carries as read (numbers aside,
// which are written rounded): a save must not lose a colour, a flag, a name or a text.
bool sameReadValues(const Tsymbol& a, const Tsymbol& b) {
    if (a.fname != b.fname || a.colourc != b.colourc || a.colourt != b.colourt || a.bold != b.bold ||
        a.italic != b.italic || a.description != b.description || a.getcount() != b.getcount())
        return false;
    for (int i = 0; i < a.getcount(); ++i) {
        const Telement &x = *a.elements[i], &y = *b.elements[i];
        const auto values = [](const Telement& e) {
            return std::tuple(e.obType, e.linec, e.fillc, e.fontc, e.symbolc, e.tranc, e.linet, e.fillt,
                              e.fontt, e.symbolt, e.trant, e.linecolour, e.fillcolour, e.fontcolour,
                              e.symbolcolour, e.transparentColour, e.HalfTones, e.transparent, e.bold,
                              e.italic, e.underline, e.outline, e.outlinewidth, e.repeats, e.text, e.fontname,
                              e.symbolName, e.bitmapfile);
        };
        if (values(x) != values(y)) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_colour", r_colour_initialization, r_colour_finalization},
                     {"r_style", r_style_initialization, r_style_finalization}});
    writeSeeds([](const auto& add) {
        // Symbols made through the elements' own keys and written by the symbol.
        const char* elements[][6] = {
            {"type=circle", "line width=10.00", "cx=0.00", "cy=0.00", "radius=95.00", "transparent=yes"},
            {"type=polygon", "line width=10.00", "fill colour=red:40",
             "xy=-100 -100,100 -100,100 100,-100 -100,999 999,-50 -50,50 -50,0 50", "rotation=30",
             "repeats=2"},
            {"type=text", "font=Arial", "font height=190", "bold=yes", "text=\"?\"", "cy=-95"},
            {"type=line", "line width=35.00", "xy=-90.00 90.00,90.00 -90.00", "fixed line colour=no",
             "line colour=0,128,255", "rotation=450"},
            {"type=image", "width=150", "height=120", "halftones=no", "bitmap file=tree.bmp",
             "transparent colour=white:50"},
            {"type=symbol", "symbol=tree", "multiply=0.5", "colour=green", "cx=20", "cy=-20"},
            {"type=ellipse", "width=80", "height=40", "line colour=none", "fill colour=blue", "rotation=-90"},
        };
        Tsymbol all;
        all.fname = "every element";
        all.anchorx = 10;
        all.colourc = 255;
        all.colourt = 60;
        all.description = "two\r\nlines";
        for (const auto& keys : elements) {
            Tsymbol one;
            one.fname = "one";
            Telement& e = *one.elements[one.add()];
            Telement& f = *all.elements[all.add()];
            for (const char* kv : keys) {
                const std::string s = kv;
                const size_t eq = s.find('=');
                e.setproperty(s.substr(0, eq), s.substr(eq + 1));
                f.setproperty(s.substr(0, eq), s.substr(eq + 1));
            }
            add(one.getdef());
        }
        add(all.getdef());
        add("name=damaged\r\ncount=2000000000\r\nelement.0.type=circle");
        add("element.1.type=line\r\nelement.1.xy=1 2,3 4\r\nname=late count\r\ncount=2");
        add("name=one\r\ncount=1\r\nelement.0.type=symbol\r\nelement.0.multiply=1");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzzBytes(data, size);
    Tsymbol s;
    s.setdef(text);
    FUZZ_CHECK(s.getcount() <= Tsymbol::maxElements);
    for (const auto& e : s.elements) {
        FUZZ_CHECK(e->parent == &s);
        FUZZ_CHECK(finite(*e));
    }
    FUZZ_CHECK(std::isfinite(s.anchorx) && std::isfinite(s.anchory));
    const std::string written = s.getdef();
    Tsymbol back;
    back.setdef(written);
    const std::string again = back.getdef();
    if (!retyped(text)) {
        FUZZ_CHECK(again == written);
        FUZZ_CHECK(sameReadValues(s, back));
    }
    Tsymbol third;
    third.setdef(again);
    FUZZ_CHECK(third.getdef() == again);
    // Measuring, turning and fitting keep every element finite.
    for (const auto& e : back.elements) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        e->getboundingbox(x1, y1, x2, y2);
        e->rotate(0.5);
        e->setboundingbox(-100, -100, 100, 100);
        FUZZ_CHECK(finite(*e));
    }
    return 0;
}
