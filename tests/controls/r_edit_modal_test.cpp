// The small modal form and the modal dialog host, run with synthetic input.
#include "controlstest.h"
#include "r_edit.h"
#include "screen.h"

using namespace r_edit;

namespace {

// The modal calls block until a result is set, so a test queues its steps with during() first and
// those steps act on the form while it is open.
class ModalFormTest : public InteractiveTest {
  protected:
    // The modal form on show (the innermost).
    template <class T> static T* shown() { return dynamic_cast<T*>(FindControl(ActiveModalWindow())); }
    static void press(TKXbutton* b) { click(b, 4, 4); }
};

} // namespace

// Sizes go through os->gp(), so the expectations follow whatever scale it applies; only the 2
// pixel inset of the close box is fixed.
TEST_F(ModalFormTest, TheButtonsSitAtTheBottomRight) {
    TmodalControl f;
    EXPECT_EQ(f.Width(), os->gp(300));
    EXPECT_EQ(f.Height(), os->gp(60));
    // The buttons are laid out from the right: OK ends gp(4) before the form's edge, and Cancel
    // ends gp(4) before OK starts.
    EXPECT_EQ(f.okbut->BoundsRect().Right, f.Width() - os->gp(4));
    EXPECT_EQ(f.cancelBut->BoundsRect().Right, f.okbut->Left() - os->gp(4));
    EXPECT_EQ(f.okbut->Top(), f.Height() - os->gp(24));
    EXPECT_EQ(f.closeBox, Rect(f.Width() - os->gp(16), 2, f.Width() - 2, os->gp(16)));
    EXPECT_TRUE(isLiveObject(&f));
}

TEST_F(ModalFormTest, KeptTwentyFourPixelsInsideTheMainForm) {
    TmodalControl f;
    const TRect main = form->BoundsRect();
    TRect at;
    during({[&] {
        at = shown<TmodalControl>()->BoundsRect();
        press(shown<TmodalControl>()->okbut);
    }});
    // Counts over all the runs below, so a value still at 1 after Cancel shows that only OK fired
    // the event.
    int oks = 0;
    f.onOk = [&](TObject*) { ++oks; };
    // The asked point is 10 pixels from the main form's corner, less than the form's own size, so
    // both directions must be corrected. With a main form ending at x 800, the request is 790 and
    // the form ends at 776.
    EXPECT_EQ(f.execute(main.Right - 10, main.Bottom - 10), mrOk);
    EXPECT_EQ(at.Bottom, main.Bottom - 24);
    EXPECT_EQ(at.Right, main.Right - 24);
    EXPECT_EQ(oks, 1);
    // Inside the main form it stays where asked; Cancel gives 2 and no onOk.
    during({[&] {
        at = shown<TmodalControl>()->BoundsRect();
        press(shown<TmodalControl>()->cancelBut);
    }});
    EXPECT_EQ(f.execute(30, 40), mrCancel);
    EXPECT_EQ(at.Left, 30);
    EXPECT_EQ(at.Top, 40);
    EXPECT_EQ(oks, 1);
    // Below a box: moved left only when it would pass the main form's right edge, 4 pixels inside.
    during({[&] {
        at = shown<TmodalControl>()->BoundsRect();
        press(shown<TmodalControl>()->okbut);
    }});
    // This overload takes a box and its result is read as yes or no, not as a modal result. The
    // box starts 50 pixels before the right edge, too little for a form gp(300) wide, so it moves
    // left; its top is the box's bottom, 120.
    EXPECT_TRUE(f.execute(Rect(main.Right - 50, 100, main.Right - 20, 120)));
    EXPECT_EQ(at.Right, main.Right - 4);
    EXPECT_EQ(at.Top, 120);
}

TEST_F(ModalFormTest, TheCloseCrossCancels) {
    TmodalControl f;
    f.withClose = true;
    f.title = "Title";
    f.subTitle = "sub";
    during({[&] {
        TmodalControl* s = shown<TmodalControl>();
        // The middle of closeBox is taken from the form itself, so the point stays on the cross at
        // any scale.
        const int x = (s->closeBox.Left + s->closeBox.Right) / 2, y = (s->closeBox.Top + s->closeBox.Bottom) / 2;
        SimulateMouse(s->Handle(), WM_MOUSEMOVE, x, y);
        // Moving over the cross already sets hit to 1 and the hand cursor, before any button goes
        // down.
        EXPECT_EQ(s->hit, 1);
        EXPECT_EQ(s->Cursor(), crHandPoint);
        SimulateMouse(s->Handle(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        SimulateMouse(s->Handle(), WM_LBUTTONUP, x, y);
    }});
    EXPECT_EQ(f.execute(50, 50), mrCancel);
    // Without withClose the same place does nothing.
    TmodalControl g;
    // Two steps: the second finds the result still mrNone after the click was handled, then
    // presses OK, without which execute() would not return.
    during({[&] {
                TmodalControl* s = shown<TmodalControl>();
                click(s, s->closeBox.Left + 2, s->closeBox.Top + 2);
            },
            [&] {
                EXPECT_EQ(shown<TmodalControl>()->ModalResult, mrNone);
                press(shown<TmodalControl>()->okbut);
            }});
    EXPECT_EQ(g.execute(50, 50), mrOk);
}

// os->onMouseWheel is one shared slot: execute() puts the form's onMouseWheel2 there for the time
// of the run and then sets back what it found, even if that was empty.
TEST_F(ModalFormTest, TheWheelEventIsRestoredAlsoWhenThereWasNone) {
    int before = 0, during_ = 0;
    for (bool hadOne : {true, false}) {
        SCOPED_TRACE(hadOne ? "one before" : "none before");
        os->onMouseWheel = hadOne ? TNotifyEvent([&](TObject*) { ++before; }) : TNotifyEvent();
        TmodalControl f;
        f.onMouseWheel2 = [&](TObject*) { ++during_; };
        during({[&] {
            // While the form is open this call must reach onMouseWheel2, in both passes.
            if (os->onMouseWheel) os->onMouseWheel(nullptr);
            press(shown<TmodalControl>()->cancelBut);
        }});
        f.execute(50, 50);
        EXPECT_EQ(static_cast<bool>(os->onMouseWheel), hadOne);
        // After the run the call reaches the old handler, which exists in the first pass only.
        if (os->onMouseWheel) os->onMouseWheel(nullptr);
    }
    // One call in each of the two passes. The old handler is at 1, from the call after the first
    // run; a call that slipped through during that run would make it 2.
    EXPECT_EQ(during_, 2);
    EXPECT_EQ(before, 1);
    // The handlers capture local variables by reference, and os outlives this test, so none may
    // stay behind.
    os->onMouseWheel = nullptr;
}

namespace {

class HostTest : public ModalFormTest {
  protected:
    void SetUp() override {
        // The base set-up has to come first, because the next lines use form as the owner.
        ModalFormTest::SetUp();
        dlg = new TKXdlg(form.get());
        hosted = new TPanel(form.get());
        // The sizes expected in the tests below come from this 160 x 80.
        hosted->SetBounds(0, 0, 160, 80);
    }
    // Both get the form as owner, so the fixture frees neither; a test may still delete dlg
    // itself.
    TKXdlg* dlg = nullptr;
    TPanel* hosted = nullptr;
};

} // namespace

TEST_F(HostTest, SizedAroundTheControlWithItsCaptionedButtons) {
    EXPECT_EQ(dlgs.back(), dlg);
    // A button without a caption stays hidden: Yes gets one here, while No and Retry are left
    // without and must not show.
    dlg->yesBut->setCaption("Yes");
    TRect inner, okAt, yesAt;
    // They start as true so that the test fails if the step that reads them does not run.
    bool noShown = true, retryShown = true;
    int clientWidth = 0, clientHeight = 0;
    // The layout is read while the dialog is open, since closing gives the control back.
    during({[&] {
        inner = hosted->BoundsRect();
        okAt = dlg->okbut->BoundsRect();
        yesAt = dlg->yesBut->BoundsRect();
        noShown = dlg->noBut->Visible();
        retryShown = dlg->retryBut->Visible();
        clientWidth = dlg->ClientWidth();
        clientHeight = dlg->ClientHeight();
        press(dlg->yesBut);
    }});
    EXPECT_EQ(dlg->showModal(Rect(100, 100, 120, 120), hosted), mrYes);
    // The control sits at (1, 2) with its size kept: 1 + 160 = 161 and 2 + 80 = 82. One more pixel
    // on the right makes the client width 162.
    EXPECT_EQ(inner, Rect(1, 2, 161, 82));
    EXPECT_EQ(clientWidth, 162);
    EXPECT_EQ(clientHeight, 80 + os->gp(24) + os->gp(8));
    EXPECT_EQ(okAt.Right, clientWidth - os->gp(4));
    EXPECT_EQ(yesAt.Left, os->gp(4));
    EXPECT_FALSE(noShown);
    EXPECT_FALSE(retryShown);
    EXPECT_EQ(hosted->Parent(), nullptr) << "given back";
    // With the default releaseWindow, closing clears both the parent and fwin, and state returns
    // to 0.
    EXPECT_EQ(dlg->fwin, nullptr);
    EXPECT_EQ(dlg->state, 0);
}

TEST_F(HostTest, ANarrowControlIsStretchedToTheLeastWidth) {
    // Less than minwidth, so the hosted control itself is widened, and the host adds 1 pixel on
    // each side.
    hosted->setWidth(40);
    int width = 0, clientWidth = 0;
    during({[&] {
        width = hosted->Width();
        clientWidth = dlg->ClientWidth();
        dlg->cancel();
    }});
    dlg->showModal(Rect(100, 100, 120, 120), hosted);
    EXPECT_EQ(width, dlg->minwidth);
    EXPECT_EQ(clientWidth, dlg->minwidth + 2);
}

TEST_F(HostTest, WithOkHiddenCancelTakesTheBottomRight) {
    // Hidden before the dialog is shown, so the layout gives OK's place at the right to Cancel.
    dlg->okbut->Hide();
    TRect cancelAt;
    int clientWidth = 0;
    during({[&] {
        cancelAt = dlg->cancelBut->BoundsRect();
        clientWidth = dlg->ClientWidth();
        dlg->cancel();
    }});
    dlg->showModal(Rect(100, 100, 120, 120), hosted);
    EXPECT_EQ(cancelAt.Right, clientWidth - os->gp(4));
}

TEST_F(HostTest, KeptTwentyFourPixelsInsideTheWorkArea) {
    const TRect wa = os->workarea();
    TRect at;
    during({[&] {
        at = dlg->BoundsRect();
        dlg->cancel();
    }});
    // The box ends 5 pixels above the bottom of the work area and touches its right edge, so a
    // host placed below it would pass both. Unlike the small form, the host is held inside the
    // work area, not the main form.
    dlg->showModal(Rect(wa.Right - 5, wa.Bottom - 30, wa.Right, wa.Bottom - 5), hosted);
    EXPECT_EQ(at.Bottom, wa.Bottom - 24);
    EXPECT_EQ(at.Right, wa.Right - 24);
}

TEST_F(HostTest, ResultAndFinishEvents) {
    std::vector<std::string> seen;
    // Each handler also checks its sender: onFinish and onResult get the hosted control,
    // onPreResult the host. A wrong sender is recorded as "?".
    dlg->onFinish = [&](TObject* s) { seen.push_back(s == hosted ? "finish" : "?"); };
    dlg->onResult = [&](TObject* s) { seen.push_back(s == hosted ? "result" : "?"); };
    dlg->onPreResult = [&](TObject* s) { seen.push_back(s == dlg ? "pre" : "?"); };
    // The state is recorded too: 1 before showing, 2 while the dialog runs (checked in the screen
    // saver case), 0 once closed.
    dlg->onPreShow = [&](TObject*) { seen.push_back("preshow " + std::to_string(dlg->state)); };
    // The order counts. OK gives onPreResult, onFinish, onResult; a cancelled dialog gives
    // onFinish alone, however it was cancelled.
    const struct Case {
        const char* name;
        std::function<void()> close;
        int result;
        std::vector<std::string> seen;
    } cases[] = {
        {"OK", [&] { press(dlg->okbut); }, mrOk, {"preshow 1", "pre", "finish", "result"}},
        {"Cancel", [&] { press(dlg->cancelBut); }, mrCancel, {"preshow 1", "finish"}},
        {"the screen saver",
         [&] {
             EXPECT_EQ(dlg->state, 2);
             // The system's screen saver command closes the dialog with the same result as Cancel.
             dlg->Perform(WM_SYSCOMMAND, SC_SCREENSAVE, 0);
         },
         mrCancel,
         {"preshow 1", "finish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        during({c.close});
        EXPECT_EQ(dlg->showModal(Rect(100, 100, 120, 120), hosted), c.result);
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(HostTest, AwayPastEveryMonitorWhileInactiveAndBackAfter) {
    // Sets a known active state, so the first deactivation below is a real change.
    SimulateAppActivation(true);
    TRect before, away, back;
    during({[&] { before = dlg->BoundsRect(); },
            [&] {
                SimulateAppActivation(false);
                away = dlg->BoundsRect();
                // A second deactivation while the host is already away must not store that far
                // place as the one to return to; back would then differ from before.
                SimulateAppActivation(false);
            },
            [&] {
                SimulateAppActivation(true);
                back = dlg->BoundsRect();
                SimulateAppActivation(true);
                dlg->cancel();
            }});
    dlg->showModal(Rect(100, 100, 120, 120), hosted);
    // The desktop rectangle spans all monitors, so a left edge at or past its right side leaves
    // nothing visible.
    EXPECT_GE(away.Left, Screen->DesktopRect().Right) << "out of every monitor";
    EXPECT_EQ(back, before) << "its place again, once";
}

TEST_F(HostTest, KeptWithoutReleaseAndShownAgain) {
    // With this off, closing leaves the control as a child of the host, and fwin still points to
    // it.
    dlg->releaseWindow = false;
    during({[&] { dlg->cancel(); }});
    dlg->showModal(Rect(100, 100, 120, 120), hosted);
    EXPECT_EQ(hosted->Parent(), dlg) << "kept";
    EXPECT_EQ(dlg->fwin, hosted);
    bool shownAgain = false;
    during({[&] {
        shownAgain = hosted->Visible() && hosted->HandleAllocated();
        press(dlg->okbut);
    }});
    // The same control is shown while it is still the host's child, which must work as on the
    // first run.
    EXPECT_EQ(dlg->showModal(Rect(100, 100, 120, 120), hosted), mrOk);
    EXPECT_TRUE(shownAgain);
    // The host is freed while it holds the control. The control belongs to the form, so it must
    // survive with no parent left pointing at the freed host.
    delete dlg;
    EXPECT_EQ(hosted->Parent(), nullptr) << "a freed host gives its control back";
    // Only the address is compared here; dlg is not read after the delete.
    EXPECT_TRUE(std::find(dlgs.begin(), dlgs.end(), dlg) == dlgs.end());
}

TEST_F(HostTest, BelowAControlAndCentredOnTheScreen) {
    auto* anchor = new Tbutton(form.get());
    anchor->setCaption("Anchor");
    anchor->setBounds(40, 50);
    TRect at;
    during({[&] {
        at = dlg->BoundsRect();
        dlg->cancel();
    }});
    dlg->showModal(anchor, hosted);
    EXPECT_EQ(lastDlg, dlg);
    // The point (0, height) is the anchor's bottom left corner, turned into screen coordinates to
    // match the dialog's bounds.
    const TPoint below = anchor->ClientToScreen(Point(0, anchor->Height()));
    EXPECT_EQ(at.Left, below.X);
    EXPECT_EQ(at.Top, below.Y);
    during({[&] {
        at = dlg->BoundsRect();
        dlg->cancel();
    }});
    dlg->showModal(hosted);
    // The hosted control's size is used, not the dialog's. On a 1920 x 1080 screen a 160 x 80
    // control gives left 880 and top 333, a third of the free height.
    EXPECT_EQ(at.Left, (Screen->Width() - hosted->Width()) / 2);
    EXPECT_EQ(at.Top, (Screen->Height() - hosted->Height()) / 3);
}

// Keys as a person uses them: Escape cancels the form and the host, from the form or from a control
// inside; Space and Enter press the button with the focus.
TEST_F(HostTest, EscapeCancelsAndAFocusedButtonAnswersToSpaceAndEnter) {
    TmodalControl f;
    const struct Case {
        const char* name;
        // A function, so the target is looked up when the step runs.
        std::function<TWinControl*()> target;
        int vk;
        int result;
    } formCases[] =
        {
            {"Escape on the form", [&] { return static_cast<TWinControl*>(&f); }, VK_ESCAPE, mrCancel},
            {"Escape on OK", [&] { return static_cast<TWinControl*>(f.okbut); }, VK_ESCAPE, mrCancel},
            {"Space on OK", [&] { return static_cast<TWinControl*>(f.okbut); }, VK_SPACE, mrOk},
            {"Enter on OK", [&] { return static_cast<TWinControl*>(f.okbut); }, VK_RETURN, mrOk},
            {"Enter on Cancel", [&] { return static_cast<TWinControl*>(f.cancelBut); }, VK_RETURN, mrCancel},
        },
      dlgCases[] = {
          {"Escape on the host", [&] { return static_cast<TWinControl*>(dlg); }, VK_ESCAPE, mrCancel},
          {"Escape in the hosted control", [&] { return static_cast<TWinControl*>(hosted); }, VK_ESCAPE,
           mrCancel},
          {"Space on OK", [&] { return static_cast<TWinControl*>(dlg->okbut); }, VK_SPACE, mrOk},
          {"Enter on Cancel", [&] { return static_cast<TWinControl*>(dlg->cancelBut); }, VK_RETURN, mrCancel},
      };
    for (const Case& c : formCases) {
        SCOPED_TRACE(c.name);
        // Focus and key are separate steps, so the key is sent only after the step that moved the
        // focus has ended.
        during({[&] { c.target()->SetFocus(); }, [&] { keyOn(c.target(), c.vk); }});
        EXPECT_EQ(f.execute(100, 100), c.result);
    }
    int finished = 0;
    dlg->onFinish = [&](TObject*) { ++finished; };
    for (const Case& c : dlgCases) {
        SCOPED_TRACE(c.name);
        during({[&] { c.target()->SetFocus(); }, [&] { keyOn(c.target(), c.vk); }});
        EXPECT_EQ(dlg->showModal(Rect(100, 100, 120, 120), hosted), c.result);
    }
    // Four host cases, and onFinish comes once for each, for OK as well as for Cancel.
    EXPECT_EQ(finished, 4);
}
