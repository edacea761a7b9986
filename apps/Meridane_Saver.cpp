// The wall clock and screen saver program: "Meridane_Saver wall" (or Windows' own arguments) shows
// the turning globe full screen on the chosen monitor until a key, a click or a mouse move.
#include "forms.h"
#include "r_base.h"
#include "r_colour.h"
#include "r_date.h"
#include "r_log.h"
#include "r_wic.h"
#include "tn_saver.h"
#include "tn_sqlite.h"
#include "units.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    initializeUnits({
        {"r_date", r_date_initialization, r_date_finalization},
        {"r_log", r_log::r_log_initialization, r_log::r_log_finalization},
        {"r_base", r_base_initialization, r_base_finalization},
        {"r_colour", r_colour_initialization, r_colour_finalization},
        {"r_wic", r_wic_initialization, r_wic_finalization},
        {"tn_sqlite", tn_sqlite::tn_sqlite_initialization, tn_sqlite::tn_sqlite_finalization},
    });
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int rc = tn_saver::SaverMain(args);
    finalizeUnits();
    return rc;
}
