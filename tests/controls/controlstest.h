#pragma once
// Helpers of the controls' tests: a fresh environment object per test (core/coretest.h) and a
// shown main form for the controls that sit on it.
#include "core/coretest.h"
#include "forms.h"

#include <cstdint>
#include <functional>
#include <memory>

// Handles messages until cond holds, or until the deadline in milliseconds has passed: generous,
// so that only a program that never gets there fails, however loaded the machine. Whether it held.
inline bool messagesUntil(const std::function<bool()>& cond, uint32_t deadline = 60000) {
    const uint32_t start = GetTickCount();
    while (!cond()) {
        if (GetTickCount() - start > deadline) return false;
        Application->ProcessMessagesFor(5);
    }
    return true;
}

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

#include "menus.h"
#include "winapi.h"

#include <functional>
#include <vector>

// Modal forms and menus wait here as on a screen, and synthetic input drives them.
class InteractiveTest : public FormTest {
  protected:
    void SetUp() override {
        setNonInteractive(false);
        setOffscreenInteractive(true);
        FormTest::SetUp();
        Application->ProcessMessagesFor(20);
    }
    void TearDown() override {
        steps.reset();
        FormTest::TearDown();
        setOffscreenInteractive(false);
        setNonInteractive(true);
    }
    // Runs the steps 30 ms apart while a modal loop (a menu, a modal form) runs; whatever is still
    // open some seconds after the last step is closed: the menu, then the modal form (mrAbort).
    void during(std::vector<std::function<void()>> list) {
        pending = std::move(list);
        next = 0;
        idle = 0;
        steps = std::make_unique<TTimer>(nullptr);
        steps->setInterval(30);
        steps->OnTimer = [this](TObject*) {
            if (next < pending.size()) {
                pending[next++]();
            } else if (++idle > 150) {
                if (!EndMenu())
                    if (auto* f = dynamic_cast<TCustomForm*>(FindControl(ActiveModalWindow()))) f->ModalResult = mrAbort;
            }
        };
    }
    void key(int vk) {
        SimulateKey(form->Handle(), vk, true);
        SimulateKey(form->Handle(), vk, false);
    }
    // A key pressed and released on a control, as a person's key reaches the control with the focus.
    static void keyOn(TWinControl* c, int vk) {
        SimulateKey(c->Handle(), vk, true);
        SimulateKey(c->Handle(), vk, false);
    }
    // A click at the client point of a control.
    static void click(TWinControl* c, int x, int y) {
        SimulateMouse(c->Handle(), WM_MOUSEMOVE, x, y);
        SimulateMouse(c->Handle(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        SimulateMouse(c->Handle(), WM_LBUTTONUP, x, y);
    }
    std::unique_ptr<TTimer> steps;
    std::vector<std::function<void()>> pending;
    size_t next = 0;
    int idle = 0;
};
