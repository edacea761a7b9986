#include "coremain.h"
#include "geomtest.h"
#include "r_Geom.h"

int main(int argc, char** argv) {
    testing::AddGlobalTestEnvironment(new GeomEnvironment);
    return runTestProgram(argc, argv, {{"r_Geom", r_Geom_initialization, r_Geom_finalization}});
}
