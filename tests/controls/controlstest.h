#pragma once
// Helpers of the controls' tests: a fresh environment object per test (core/coretest.h) and a
// shown main form for the controls that sit on it.
#include "core/coretest.h"
#include "forms.h"

#include <memory>

// The environment object and a shown main form of 800 x 600 for one test.
class FormTest : public OsTest {
  protected:
    void SetUp() override {
        OsTest::SetUp();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 800, 600);
        form->Show();
        Application->MainForm = form.get();
    }
    void TearDown() override {
        Application->MainForm = nullptr;
        form.reset(); // frees the controls it owns
        OsTest::TearDown();
    }
    std::unique_ptr<TForm> form;
};
