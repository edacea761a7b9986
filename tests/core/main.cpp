/*
 * Runs the core tests inside a TestHome, with the date unit initialized before them and finalized
 * after, and returns their result.
 */
#include "forms.h"
#include "r_date.h"
#include "testsupport.h"
#include "units.h"
#include "winapi.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    TestHome home;
    testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    setNonInteractive(true);
    initializeUnits({
        // core units, in unit order
        {"r_date", r_date_initialization, r_date_finalization},
    });
    const int rc = RUN_ALL_TESTS();
    finalizeUnits();
    return rc;
}
