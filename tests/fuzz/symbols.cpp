// User-symbol lines, as symbol files and drawing files hold them: any line goes through setdef,
// and what it read writes a line that reads back whole and writes the same line again.
#include "fuzzsupport.h"
#include "graphics.h"
#include "r_Dra.h"
#include "r_Geom.h"

#include <memory>

namespace {

// A symbol with an element of every kind, as an editor makes it.
std::string everyKind() {
    TsymbolElements sy;
    sy.name = "every, kind";
    sy.insertx = 2;
    sy.inserty = -1.5;
    auto add = [&sy](int type) -> TelementRec& {
        TelementRec& e = *sy.getitem(sy.add());
        e.obType = type;
        e.colour = 255;
        e.fillColour = 65280;
        return e;
    };
    add(1).symbol = 1000001;
    add(2).xy = {{0, 0}, {10, 10}};
    TelementRec& polygon = add(6);
    polygon.xy = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    polygon.transparent = true;
    TelementRec& text = add(20);
    text.textstr = "a, b";
    text.fontname = "Arial";
    text.bold = true;
    add(24).radius = 5;
    TelementRec& rect = add(25);
    rect.width = 4;
    rect.height = 2;
    add(27).width = 3;
    for (TPixelFormat depth : {pf1bit, pf24bit, pf32bit}) {
        TelementRec& bitmap = add(70);
        bitmap.bm = std::make_unique<TBitmap>();
        bitmap.bm->setPixelFormat(depth);
        bitmap.bm->SetSize(3, 2);
        bitmap.bm->Canvas()->setPixels(1, 1, 0x00FF00);
    }
    add(71).emfDef = "0100000084000000";
    return sy.getdef();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_Geom", r_Geom_initialization, r_Geom_finalization},
                     {"r_Dra", r_Dra_initialization, r_Dra_finalization}});
    writeSeeds([](const auto& add) {
        add(everyKind());
        add("5=tree;line,2.50,255,2,0.00,0.00,10.00,10.00");
        add("7=;polygon,255:65280,4,0,0,10,0,10,10,0,0,yes,3.00;polygon,255,3,0,0,10,0,10,10,3.00");
        add("9=t;text,0.00,0.00,20.00,0:255,\"a, b\",\"Arial\",yes,no;symbol,1000001,0,0,5,7:8,0");
        add("1000000=r;rectangle,9,0,0,4,4,yes,2;ellipse,1,2,3,4,5,6;circle,1,2,3,4:5,yes,6;insert,1,2");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TsymbolElements first;
    const bool accepted = first.setdef(fuzzBytes(data, size));
    FUZZ_CHECK(accepted == first.err.empty());
    const std::string def = first.getdef();
    TsymbolElements second;
    FUZZ_CHECK(second.setdef(def));
    FUZZ_CHECK(second.getdef() == def);
    FUZZ_CHECK(second.code == first.code && second.name == first.name);
    // Read whole, every element is written.
    FUZZ_CHECK(!accepted || second.getcount() == first.getcount());
    return 0;
}
