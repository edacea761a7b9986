#include "coremain.h"
#include "r_Geom.h"
#include "r_colour.h"
#include "r_style.h"
#include "r_wic.h"

namespace {

// The environment object for the whole run, as the program has it when the style unit stops: core's
// stop part frees it after the style unit's stop has freed the style manager and the font manager
// through it.
class StyleEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!os) os = new Tos();
        os->discardchanges = true;
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::AddGlobalTestEnvironment(new StyleEnvironment);
    return runTestProgram(argc, argv,
                          {{"r_wic", r_wic_initialization, r_wic_finalization},
                           {"r_Geom", r_Geom_initialization, r_Geom_finalization},
                           {"r_colour", r_colour_initialization, r_colour_finalization},
                           {"r_style", r_style_initialization, r_style_finalization}});
}
