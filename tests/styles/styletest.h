#pragma once
// Shared by the style tests: each test starts and ends without a process-wide style manager, so
// the managers a test makes are the only ones, and the environment's number settings put back.
#include "r_base.h"
#include "r_style.h"

#include <gtest/gtest.h>

class StyleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        os->unassign(styleman);
        separator = os->decimalseparator;
        thousands = os->thousandseparator;
        uk = os->UKformatDecimals;
        paper = units->PaperUnits;
        linear = units->LinearUnits;
    }
    void TearDown() override {
        os->unassign(styleman);
        os->decimalseparator = separator;
        os->thousandseparator = thousands;
        os->UKformatDecimals = uk;
        units->PaperUnits = paper;
        units->LinearUnits = linear;
    }

  private:
    char32_t separator = '.';
    char32_t thousands = ',';
    bool uk = false;
    int paper = 0;
    int linear = 0;
};
