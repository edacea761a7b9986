// Colour range definitions: any text reads as a range, and the definition it writes reads back as
// a range that writes the same text again, band for band; its legend draws (sizes read are held
// within what pixels count).
#include "fuzzsupport.h"
#include "graphics.h"
#include "r_colour.h"
#include "r_style.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_colour", r_colour_initialization, r_colour_finalization},
                     {"r_style", r_style_initialization, r_style_finalization}});
    writeSeeds([](const auto& add) {
        TcolourRange r;
        add(r.getdef());
        r.UKterraincolours();
        add(r.getdef());
        r.DataSurface(3, 3);
        r.legTitle = "Depth";
        r.LegTerrain = true;
        r.units = 1;
        add(r.getdef());
        r.initRange({0x0000FF, 0x00FF00, 0xFF0000}, 0, 10, 1);
        r.asStrings = true;
        r.bands[0]->strValue = "a,b";
        r.bands[0]->caption = "first";
        r.bands[1]->stylename = "road";
        r.bands[1]->minsize = 2.5;
        add(r.getdef());
        add("type=range\r\nrange type=point\r\nband 0=mincolour=red:40,maxcolour=blue:50,mode=use max,min=2.5");
        r.initRange({0x0000FF, 0x00FF00}, 0, 10, 1);
        r.bands[0]->caption = "6\" to 12\", wet";
        r.bands[1]->strValue = "12\" rain";
        r.bands[1]->stylename = "the \"best\" road";
        add(r.getdef());
        add("type=range\r\nlegend font size=1e300\r\nlegend title font size=1e12\r\nlegend title=T\r\n"
            "band 0=mincolour=red,caption=\"a, b\",minsize=1e300");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string s = fuzzBytes(data, size);
    TcolourRange r;
    r.setdef(s);
    FUZZ_CHECK(r.getCount() >= 1);
    const std::string text = r.getdef();
    FUZZ_CHECK(text.starts_with("type=range"));
    TcolourRange back;
    back.setdef(text);
    FUZZ_CHECK(back.getCount() == r.getCount());
    FUZZ_CHECK(back.getdef() == text);
    // Every value gives a finite size; a colour is the bands' own (any integer a text names) or
    // one faded between them.
    for (double v : {r.getmin() - 1, r.getmin(), (r.getmin() + r.getmax()) / 2, r.getmax(), r.topvalue}) {
        (void)r.getColour(v);
        FUZZ_CHECK(std::isfinite(r.getSize(v)));
    }
    // The legend, small: every length and font size of it reaches the drawing held in range.
    static TBitmap* legend = [] {
        auto* bm = new TBitmap();
        bm->setPixelFormat(pf24bit);
        bm->SetSize(120, 120);
        return bm;
    }();
    r.DrawLegend(legend->Canvas(), 0, 0, 1);
    return 0;
}
