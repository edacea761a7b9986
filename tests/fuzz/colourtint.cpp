// Colour texts with a tint, read through the style manager: any text gives a colour and a tint, a
// colour written as text reads back as itself, and the gray switch turns every colour but "no
// colour" into its gray with the tint kept.
#include "fuzzsupport.h"
#include "r_colour.h"
#include "r_style.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget({{"r_colour", r_colour_initialization, r_colour_finalization},
                     {"r_style", r_style_initialization, r_style_finalization}});
    writeSeeds([](const auto& add) {
        Tcolour c;
        for (int base : {0, 0x0000FF, 0x0080FF, -1}) {
            for (int tint : {100, 40, 0}) {
                c.setColour(base, tint);
                add(c.getS());
            }
        }
        add(colourNameFromRGBP(0x0000FF, 40));
        add("255,128,0,30");
        add("255, 128, 0:30");
        add("\"1,2\",3,4");
        add("$FF:x32");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string s = fuzzBytes(data, size);
    Tcolour c;
    c.setS(s);
    FUZZ_CHECK(styleman != nullptr);
    const int painted = c.colour();
    FUZZ_CHECK(painted >= -1 && painted <= 0xFFFFFF);
    FUZZ_CHECK((c.base < 0) == (painted == -1));
    const std::string text = c.getS();
    if (c.base == -1) {
        FUZZ_CHECK(text == "none");
    } else {
        Tcolour back;
        back.setS(text);
        FUZZ_CHECK(back.base == c.base && back.tint == c.tint);
    }
    styleman->grayscale = true;
    int gray = 0, tint = 0;
    FUZZ_CHECK(styleman->colourFromName(s, gray, tint));
    styleman->grayscale = false;
    FUZZ_CHECK(tint == c.tint);
    FUZZ_CHECK(c.base < 0 ? gray == c.base : gray == colourToGray(c.base));
    // A whole tint leaves the parsed colour as it stands; a fading tint paints a colour or nothing.
    const int painted2 = styleman->colourFromName(s);
    FUZZ_CHECK(c.tint >= 100 ? painted2 == c.base : painted2 == painted);
    return 0;
}
