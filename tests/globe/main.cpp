#include "forms.h"
#include "r_base.h"
#include "r_date.h"
#include "r_log.h"
#include "testsupport.h"
#include "tn_sqlite.h"
#include "units.h"
#include "winapi.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    TestHome home;
    testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    setNonInteractive(true);
    initializeUnits({
        {"r_date", r_date_initialization, r_date_finalization},
        {"r_log", r_log::r_log_initialization, r_log::r_log_finalization},
        {"r_base", r_base_initialization, r_base_finalization},
        // globe units, in unit order
        {"tn_sqlite", tn_sqlite::tn_sqlite_initialization, tn_sqlite::tn_sqlite_finalization},
    });
    const int rc = RUN_ALL_TESTS();
    finalizeUnits();
    return rc;
}
