#pragma once
// Shared by the geometry tests: the environment object for the whole run (its trigonometry and
// utility objects carry the tolerance and the duplicate rule), the shared line manager, and a
// fixture that puts the shared settings back before every test.
#include "r_Geom.h"
#include "r_base.h"
#include "r_log.h"

#include <gtest/gtest.h>

#include <initializer_list>

class GeomEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!os) os = new Tos();
        if (!lineman) lineman = new TlineMan();
    }
    void TearDown() override {
        if (!os) return;
        os->discardchanges = true;
        delete os;
        os = nullptr;
    }
};

class GeomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        trig->equality = Ttrig::defaultEquality;
        util->allowduplicates = false;
        if (!lineman) lineman = new TlineMan();
        lm = lineman;
        lm->debug = false;
        lm->assumeBounds = false;
        lm->snaptocorners = false;
    }
    TlineMan* lm = nullptr;
};

inline Txyvalues chain(std::initializer_list<xyrec> pts) {
    return Txyvalues(pts);
}

inline Txyvalues unitSquareCW() {
    return {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
}
