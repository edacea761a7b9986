#pragma once
// What the style drawers' measuring programs share: the picture they draw into, and the program's
// body with the units the drawers need and the process-wide style manager.
#include "benchhome.h"
#include "forms.h"
#include "r_Geom.h"
#include "r_colour.h"
#include "r_style.h"

// A white 1920 x 1080 24-bit bitmap, the size of a full-HD map view.
struct Frame {
    Frame() {
        bm.setPixelFormat(pf24bit);
        bm.SetSize(1920, 1080);
        bm.Canvas()->Brush.Color = 0xFFFFFF;
        bm.Canvas()->FillRect(TRect{0, 0, 1920, 1080});
    }
    TBitmap bm;
};

// The benchmarks run with the environment made (benchhome.h), the geometry, colour and style
// units started, and the style manager the drawers read made first.
inline int runStyleBenchmarks(int argc, char** argv) {
    return runWithEnvironment(argc, argv,
                              {{"r_Geom", r_Geom_initialization, r_Geom_finalization},
                               {"r_colour", r_colour_initialization, r_colour_finalization},
                               {"r_style", r_style_initialization, r_style_finalization}},
                              [] {
                                  new TstyleMan(); // the process-wide manager
                                  return false;
                              });
}
