#include "coremain.h"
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
            {"r_sqlite", r_sqlite::r_sqlite_initialization, r_sqlite::r_sqlite_finalization},
            {"environment", makeOs, nullptr},
        });
}
