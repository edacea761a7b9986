#pragma once
// The style drawers: each is loaded from a style part (turning its millimetres into pixels at the
// style manager's scale and its colours with tints into the colours painted) and then draws on a
// canvas in pixels. The style manager owns one of each; the drawers that repeat symbols own their
// own point-symbol drawers.
#include "r_base.h"
#include "r_style.h"

#include <memory>
#include <string>

class TCanvas;

// ---- TsymbolDraw ----

// Draws one point symbol of a symbol part at a pixel position. The drawing itself belongs to the
// host: the style manager's `onSymbolDraw` gets the drawer as its sender and reads its fields;
// without a handler the symbol is a silver disc of its size with a black (in ghost mode the ghost
// colour) rim.
class TsymbolDraw : public TObject {
    KX_CLASS(TsymbolDraw, i_style)
  public:
    // Cleared: a solid circle of the default size.
    TsymbolDraw();
    ~TsymbolDraw() override;
    // No symbol object, "solid circle", black, 4 mm in pixels at the manager's scale, unturned.
    void clear();
    // From the part (none: the manager's default symbol part): a type that is empty or "none" draws
    // a solid circle; the colour faded by its tint; size and spacing in pixels, at least 4 and 2
    // when above 0. The part's symbol object takes its font, character, picture and transparency.
    void load(TSymbolData* syd);
    // At (xi, yi), `extent` the box of the size about it. A drawer whose type is "none" or empty
    // draws nothing.
    void Draw(TCanvas* acanvas, int axi, int ayi);
    // Turned by the angle whose sine and cosine are given, about (xi, yi).
    void Draw(TCanvas* acanvas, int axi, int ayi, double sing, double cosg);

    std::unique_ptr<Ttrans> trans;
    Tstyledef* fsd = nullptr; // the part's definition, not owned
    std::string symbolType = "solid circle";
    std::string setname;
    Tsymbol* symb = nullptr; // the part's symbol, not owned
    int colour = 0;
    double size = 0;    // pixels
    double spacing = 0; // pixels, read by the drawers that repeat symbols
    double rotation = 0;
    TRect extent{};
    int xi = 0;
    int yi = 0;
    TCanvas* canvas = nullptr; // of the last drawing, not owned
};
