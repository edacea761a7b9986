#include "coremain.h"
#include "r_Dra.h"
#include "r_ExcelLite.h"
#include "r_GeoPackage.h"
#include "r_Geom.h"
#include "r_sqlite.h"
#include "r_wic.h"

namespace {

// The environment object for the whole run (freed by r_base's finalization): the connections
// take its base and configuration folders, number formats and file-type table.
void makeOs() {
    os = new Tos();
    os->discardchanges = true;
}

} // namespace

int main(int argc, char** argv) {
    return runTestProgram(
        argc, argv,
        {
            {"r_wic", r_wic_initialization, r_wic_finalization},
            {"r_Geom", r_Geom_initialization, r_Geom_finalization},
            {"r_Dra", r_Dra_initialization, r_Dra_finalization},
            {"r_sqlite", r_sqlite::r_sqlite_initialization, r_sqlite::r_sqlite_finalization},
            {"r_ExcelLite", r_ExcelLite_initialization, r_ExcelLite_finalization},
            {"r_GeoPackage", r_GeoPackage_initialization, r_GeoPackage_finalization},
            {"environment", makeOs, nullptr},
        });
}
