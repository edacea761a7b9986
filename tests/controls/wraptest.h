#pragma once
// The word-wrap tests' fixture: a wrapper drawing on a 400 x 300 bitmap in the interface font at
// 10 points.
#include "controlstest.h"
#include "r_edit.h"

class WrapCanvasTest : public OsTest {
  protected:
    void SetUp() override {
        OsTest::SetUp();
        bm.SetSize(400, 300);
        bm.Canvas()->Font.Name = os->fontname();
        bm.Canvas()->Font.setSize(10);
        w.canvas = bm.Canvas();
    }
    TBitmap bm;
    r_edit::TwordWrapLite w;
};
