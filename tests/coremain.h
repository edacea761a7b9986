#pragma once
// The body of the test programs of every subsystem built on core: a home folder of its own, the
// application object, no modal box that waits, and core's units started before the subsystem's
// own (given in unit order) and stopped after them.
#include "forms.h"
#include "r_base.h"
#include "r_date.h"
#include "r_log.h"
#include "testsupport.h"
#include "units.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <initializer_list>

// Core's units, in unit order.
inline void initializeCoreUnits() {
    initializeUnits({
        {"r_date", r_date_initialization, r_date_finalization},
        {"r_log", r_log::r_log_initialization, r_log::r_log_finalization},
        {"r_base", r_base_initialization, r_base_finalization},
    });
}

inline int runTestProgram(int argc, char** argv, std::initializer_list<TUnitParts> subsystemUnits = {}) {
    TestHome home;
    testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    setNonInteractive(true);
    initializeCoreUnits();
    initializeUnits(subsystemUnits);
    const int rc = RUN_ALL_TESTS();
    finalizeUnits();
    return rc;
}
