// Style definition texts: any key=value lines read into a definition that records what differs from
// the defaults; its recorded lines, read again, record themselves; the parts' sizes turn into finite
// pixel widths.
#include "fuzzsupport.h"
#include "r_colour.h"
#include "r_style.h"

#include <cmath>

namespace {

// The definition read with recording on; typed tells whether a "type" key came: recording compares
// with the defaults of the object type at the moment, so lines recorded before a type changed may
// read back otherwise once.
void readText(Tstyledef& sd, const std::string& text, bool& typed) {
    sd.storeValues = true;
    sd.storeModifiedValues = true;
    typed = false;
    sd.onChanged = [&](TObject*) {
        if (sd.modifiedKey == "type") typed = true;
    };
    sd.setProperties(text);
    sd.onChanged = nullptr;
}

bool finitePixels(double mm) {
    const double w = styleman->PixelWidthD(mm);
    return std::isfinite(w) && std::fabs(w) <= TstyleMan::maxPixelWidth;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_colour", r_colour_initialization, r_colour_finalization},
                     {"r_style", r_style_initialization, r_style_finalization}});
    writeSeeds([](const auto& add) {
        // Styles made through their properties and written as the lines they record.
        const char* styles[][8] = {
            {"type=line", "line.width=0.6", "line.colour=dark red", "line.right.type=dashed",
             "line.right.effect.type=hedge", "line.start.type=arrow", "caption.location=label above",
             "description=main|roads"},
            {"fill.type=left hatch", "fill.hatch.width=0.3", "fill.hatch2.colour=blue:40",
             "fill.edge tint=30", "fill.edge colour=green", "fill.second fill=17", "hidden=yes",
             "category=land"},
            {"type=point", "symbol.type=star", "symbol.size=3", "caption.panel.border.width=0.4",
             "caption.offset y=-6", "caption.arrow.curved=yes", "text.percent size=150", "based on=12"},
            {"type=text", "text.font=Tahoma", "text.height=3.5", "text.hjustify=left", "style number=4",
             "preview scale=2500", "rectangular preview=no", "straight preview=yes"},
        };
        for (const auto& lines : styles) {
            Tstyledef sd;
            sd.storeValues = true;
            for (const char* kv : lines) {
                const std::string s = kv;
                const size_t eq = s.find('=');
                sd.setProperty(s.substr(0, eq), s.substr(eq + 1));
            }
            add(sd.thisdef->Text());
        }
        add("line.width=1e308\r\nline.dash=-1e308\r\nstyle number=junk\r\n\"quoted.key\"=v\r\npreview=x");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzzBytes(data, size);
    Tstyledef sd;
    bool typed = false;
    readText(sd, text, typed);
    // Both lists record alike, and a recorded line is the key's only line.
    FUZZ_CHECK(sd.thisdef->Text() == sd.modifiers->Text());
    for (int i = 0; i < sd.thisdef->Count(); ++i) {
        const std::string key = sd.thisdef->Names(i);
        FUZZ_CHECK(sd.thisdef->IndexOfName(key) == i);
        FUZZ_CHECK(key != "preview");
    }
    const std::string recorded = sd.thisdef->Text();
    Tstyledef back;
    bool typedBack = false;
    readText(back, recorded, typedBack);
    if (!typed) FUZZ_CHECK(back.thisdef->Text() == recorded);
    Tstyledef third;
    readText(third, back.thisdef->Text(), typedBack);
    FUZZ_CHECK(third.thisdef->Text() == back.thisdef->Text());

    TStringList* resolved = sd.getResolved();
    FUZZ_CHECK(resolved->Count() >= 1 && resolved->Strings(0).starts_with("type="));

    // Every size a part holds gives a pixel width a drawer can use.
    styleman->setStyleDef(&sd);
    if (sd.Line && sd.Line->base)
        FUZZ_CHECK(finitePixels(sd.Line->base->width) && finitePixels(sd.Line->base->dash));
    if (sd.Text) FUZZ_CHECK(finitePixels(sd.Text->height));
    if (sd.cap) FUZZ_CHECK(finitePixels(sd.cap->labelOffsetY) && finitePixels(sd.cap->panel->vmargin));
    if (sd.Fill) FUZZ_CHECK(finitePixels(sd.Fill->dotsize) && finitePixels(sd.Fill->edgewidth));
    styleman->setStyleDef(nullptr);
    return 0;
}
