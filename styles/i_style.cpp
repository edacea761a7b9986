#include "i_style.h"

#include "i_style_internal.h"
#include "r_colour.h"

#include <cmath>

using namespace i_style_internal;

namespace {

// Half a symbol's size in whole pixels, halves to even (a size of 9 reaches 4 either side), held
// to a span whose box stays within the range of pixel coordinates.
int halfSize(double size) {
    constexpr double maxHalf = 1 << 24;
    const double half = std::nearbyint(size / 2);
    if (!(half > -maxHalf)) return std::isnan(half) ? 0 : -static_cast<int>(maxHalf);
    return half < maxHalf ? static_cast<int>(half) : static_cast<int>(maxHalf);
}

} // namespace

// ---- TsymbolDraw ----

TsymbolDraw::TsymbolDraw() : trans(std::make_unique<Ttrans>()) {
    clear();
}

TsymbolDraw::~TsymbolDraw() = default;

void TsymbolDraw::clear() {
    TstyleMan& m = manager();
    symb = nullptr;
    symbolType = "solid circle";
    colour = 0;
    size = 4 * m.ppmm;
    setname.clear();
    rotation = 0;
}

void TsymbolDraw::load(TSymbolData* syd) {
    TstyleMan& m = manager();
    if (!syd) syd = m.defSymbol.get();
    if (!syd) return;
    fsd = syd->fsd;
    symbolType = syd->symbolType;
    // A part that names no symbol still stands for a point: only a drawer set to "none" directly
    // draws nothing.
    if (symbolType.empty() || symbolType == "none") symbolType = "solid circle";
    setname = syd->symbolset;
    colour = painted(syd->colour, syd->tint);
    size = m.PixelWidthD(syd->size, 4);
    spacing = m.PixelWidthD(syd->spacing, 2);
    rotation = syd->rotation;
    symb = syd->symb.get();
    if (symb) {
        symb->fontname = syd->fontname;
        symb->bold = syd->bold;
        symb->italic = syd->italic;
        symb->ch = syd->ch;
        symb->bm = syd->bm;
        symb->transparent = syd->transparent;
    }
}

void TsymbolDraw::Draw(TCanvas* acanvas, int axi, int ayi) {
    if (!acanvas || symbolType.empty() || symbolType == "none") return;
    const TstyleMan& m = manager();
    acanvas->Pen.Width = 1;
    acanvas->Pen.Style = psSolid;
    acanvas->Pen.Color = m.ghost ? m.ghostcolour : 0;
    acanvas->Brush.Color = 0;
    acanvas->Brush.Style = bsSolid;
    canvas = acanvas;
    xi = axi;
    yi = ayi;
    const int a = halfSize(size);
    extent = TRect{xi - a, yi - a, xi + a, yi + a};
    if (m.onSymbolDraw) {
        m.onSymbolDraw(this);
        return;
    }
    acanvas->Brush.Color = 0xC0C0C0;
    if (os) os->Ellipse(acanvas, xi - a, yi - a, xi + a, yi + a);
}

void TsymbolDraw::Draw(TCanvas* acanvas, int axi, int ayi, double sing, double cosg) {
    if (!acanvas) return;
    trans->move(acanvas, axi, ayi, sing, cosg, 1);
    Draw(acanvas, 0, 0);
    trans->clear();
}
