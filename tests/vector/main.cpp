/*
 * Runs the vector tests: googletest gets the shared environment, and the runner gets three units,
 * each with the functions that start and end it.
 */
#include "coremain.h"
#include "r_Dra.h"
#include "r_Geom.h"
#include "r_shp.h"
#include "vectortest.h"

int main(int argc, char** argv) {
    testing::AddGlobalTestEnvironment(new VectorEnvironment);
    return runTestProgram(argc, argv,
                          {{"r_Geom", r_Geom_initialization, r_Geom_finalization},
                           {"r_Dra", r_Dra_initialization, r_Dra_finalization},
                           {"r_shp", r_shp_initialization, r_shp_finalization}});
}
