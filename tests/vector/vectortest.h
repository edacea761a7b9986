#pragma once
// Shared by the vector tests: the environment object for the whole run, a fixture that puts the
// shared settings back before every test, and small shapes; folders in the test's home and the
// lines of lists come from the core tests' helpers.
#include "core/coretest.h"
#include "r_Dra.h"
#include "r_Geom.h"
#include "r_base.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

class VectorEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!os) os = new Tos();
    }
    void TearDown() override {
        if (!os) return;
        os->discardchanges = true;
        delete os;
        os = nullptr;
    }
};

class VectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        trig->equality = Ttrig::defaultEquality;
        util->allowduplicates = false;
        os->decimalseparator = '.';
        os->UKformatDecimals = false;
        if (lineman) lineman->snaptocorners = false;
    }
    void TearDown() override { os->decimalseparator = '.'; }
};

// The values of an object's attribute list.
inline std::vector<std::string> lines(const TgobDataList* l) {
    std::vector<std::string> out;
    if (l)
        for (int i = 0; i < l->Count(); ++i) out.push_back(l->Strings(i));
    return out;
}

// A closed ring through the points, the first repeated at the end.
inline Txyvalues ring(std::initializer_list<xyrec> pts) {
    Txyvalues r(pts);
    r.push_back(r.front());
    return r;
}

// The square from (x, y) to (x + side, y + side), running clockwise (y upwards): the way an outer
// ring runs.
inline Txyvalues squareCW(double x, double y, double side) {
    return ring({{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}});
}

inline Txyvalues squareCCW(double x, double y, double side) {
    return ring({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}
