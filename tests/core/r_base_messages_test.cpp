// The application's message hook, the input state, sounds, the message form and the hint window,
// driven offscreen with synthetic input.
#include "coretest.h"
#include "comctrls.h"
#include "globe/pngtest.h"

#include "forms.h"
#include "process.h"
#include "r_base.h"
#include "stdctrls.h"
#include "winapi.h"
#include "screenshots.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A painted library control that records its notifications.
struct Recorder {
    // Event codes in order of arrival, as these tests establish them: 1 move, 2 and 3 left button
    // down and up, 4 and 5 right button down and up, 6 leave, 7 enter, 8 wheel, 9 key up, 10 key
    // down, 11 size, 12 resize under way, 13 resize finished.
    std::vector<int> codes;
    // Replaces the control's onMouseEvent with a handler that keeps a pointer to this recorder, so
    // the recorder has to outlive the events the control still gets.
    void attach(TKXcontrol& c) {
        c.onMouseEvent = [this](TObject* s) { codes.push_back(static_cast<TKXcontrol*>(s)->mouseEvent); };
    }
};

// A shown window with two library controls side by side and a text box below them.
class HookTest : public OsTest {
  protected:
    void SetUp() override {
        OsTest::SetUp();
        form = std::make_unique<TForm>(nullptr);
        form->BorderStyle = bsNone;
        form->SetBounds(100, 100, 300, 200);
        a = new TKXcontrol(form.get());
        a->SetBounds(0, 0, 100, 100);
        b = new TKXcontrol(form.get());
        b->SetBounds(150, 0, 100, 100);
        edit = new TEdit(form.get());
        edit->setParent(form.get());
        edit->SetBounds(0, 150, 100, 30);
        form->setVisible(true);
        Application->ProcessMessages();
        // Forgets the window of the last message, so that a test's first move counts as entering a
        // control and not as leaving one from before.
        os->priorWin = nullptr;
    }
    void TearDown() override {
        // The form owns a, b and edit and deletes them with itself. It was made after the base
        // set-up and so goes before the base tear-down.
        form.reset();
        OsTest::TearDown();
    }
    std::unique_ptr<TForm> form;
    TKXcontrol* a = nullptr;
    TKXcontrol* b = nullptr;
    TEdit* edit = nullptr;
};

TEST_F(HookTest, MovingFromOneControlToAnotherLeavesEntersThenMoves) {
    Recorder ra, rb;
    ra.attach(*a);
    rb.attach(*b);
    // No window came before this one, so there is nobody to tell of a leave: a gets 7 for entering
    // and then 1 for the move itself.
    SimulateMouse(a->Handle(), WM_MOUSEMOVE, 10, 10);
    EXPECT_EQ(ra.codes, (std::vector<int>{7, 1}));
    EXPECT_EQ(a->mousex, 10);
    ra.codes.clear();
    SimulateMouse(b->Handle(), WM_MOUSEMOVE, 20, 30);
    // The move went to b, yet a hears of it first: the hook compares the message's window with the
    // prior one and sends a its 6 before b gets 7 and 1.
    EXPECT_EQ(ra.codes, std::vector<int>{6});
    EXPECT_EQ(rb.codes, (std::vector<int>{7, 1}));
    EXPECT_EQ(b->mousex, 20);
    EXPECT_EQ(b->mousey, 30);
    SimulateMouse(b->Handle(), WM_LBUTTONDOWN, 20, 30);
    SimulateMouse(b->Handle(), WM_LBUTTONUP, 20, 30);
    SimulateMouse(b->Handle(), WM_RBUTTONDOWN, 20, 30);
    SimulateMouse(b->Handle(), WM_RBUTTONUP, 20, 30);
    EXPECT_EQ(rb.codes, (std::vector<int>{7, 1, 2, 3, 4, 5}));
    EXPECT_EQ(os->lastWindowsMessage, WM_RBUTTONUP);
}

// The window of the last message is found again through the table of windows: once the control is
// gone, the next move tells nobody that the mouse left it.
TEST_F(HookTest, AGoneControlIsNotToldAnything) {
    Recorder rb;
    rb.attach(*b);
    SimulateMouse(a->Handle(), WM_MOUSEMOVE, 10, 10);
    // Read before the delete, because the dead control can no longer be asked for its handle.
    const HWND gone = a->Handle();
    delete a;
    a = nullptr;
    EXPECT_EQ(FindControl(gone), nullptr);
    EXPECT_FALSE(IsWindow(gone));
    // The environment still holds the handle of the deleted window, so the next move really does
    // start from a window that is gone.
    EXPECT_EQ(os->priorWin, gone);
    SimulateMouse(b->Handle(), WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(rb.codes, (std::vector<int>{7, 1}));
    // A new window never takes the handle of the one that went.
    TKXcontrol c(form.get());
    EXPECT_NE(c.Handle(), gone);
}

TEST_F(HookTest, ArrowKeysOverAPaintedControlAreTheProgramsNotATextBoxs) {
    int arrows = 0;
    os->onArrowKey = [&arrows](TObject*) { ++arrows; };
    std::vector<uint16_t> keysA, keysEdit;
    a->OnKeyDown = [&keysA](TObject*, uint16_t& k, TShiftState) { keysA.push_back(k); };
    edit->OnKeyDown = [&keysEdit](TObject*, uint16_t& k, TShiftState) { keysEdit.push_back(k); };
    // Besides the four arrows the hook also takes plus and minus of the number pad.
    for (int vk : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_ADD, VK_SUBTRACT}) {
        SCOPED_TRACE(vk);
        // Reset each time, so that the code of the previous key cannot pass for this one.
        os->arrowCode = 0;
        SimulateKey(a->Handle(), vk, true);
        SimulateKey(a->Handle(), vk, false);
        EXPECT_EQ(os->arrowCode, vk);
    }
    // One call for each of the six keys: the press counts and the release does not.
    EXPECT_EQ(arrows, 6);
    EXPECT_TRUE(keysA.empty()); // handled by the hook: the control never sees them
    SimulateKey(a->Handle(), 'A', true);
    SimulateKey(a->Handle(), 'A', false);
    EXPECT_EQ(keysA, std::vector<uint16_t>{'A'});
    os->arrowCode = 0;
    // The same key sent to the text box skips the hook's arrow handling altogether: no call, no
    // arrowCode, and the box's own OnKeyDown sees it.
    SimulateKey(edit->Handle(), VK_LEFT, true);
    SimulateKey(edit->Handle(), VK_LEFT, false);
    EXPECT_EQ(arrows, 6);
    EXPECT_EQ(os->arrowCode, 0);
    EXPECT_EQ(keysEdit, std::vector<uint16_t>{VK_LEFT});
}

// Lists, combo boxes, tree views and list views keep their arrow keys as text boxes do.
TEST_F(HookTest, ListComboBoxesAndViewsKeepTheirArrowKeys) {
    int arrows = 0;
    os->onArrowKey = [&arrows](TObject*) { ++arrows; };
    // Made without an owner, so that these controls go as locals at the end of the test, while the
    // form they are placed on still stands.
    TListBox list(nullptr);
    TComboBox combo(nullptr);
    TTreeView tree(nullptr);
    TListView view(nullptr);
    std::vector<uint16_t> seen;
    const std::vector<std::pair<TWinControl*, int>> keys = {
        {&list, VK_DOWN}, {&combo, VK_UP}, {&tree, VK_DOWN}, {&view, VK_UP}};
    for (const auto& [c, vk] : keys) {
        c->setParent(form.get());
        c->OnKeyDown = [&seen](TObject*, uint16_t& k, TShiftState) { seen.push_back(k); };
        SimulateKey(c->Handle(), vk, true);
        SimulateKey(c->Handle(), vk, false);
    }
    EXPECT_EQ(arrows, 0);
    EXPECT_EQ(seen, (std::vector<uint16_t>{VK_DOWN, VK_UP, VK_DOWN, VK_UP}));
}

// The open list of the library's combo box and the combo box, by their class names.
class ComboLBox : public TWinControl {
    // KX_CLASS gives the class its name. The hook goes by that name, so an empty class is enough
    // here.
    KX_CLASS(ComboLBox, StdCtrls)
  public:
    using TWinControl::TWinControl;
};
class TcomboBox : public TWinControl {
    KX_CLASS(TcomboBox, r_edit)
  public:
    using TWinControl::TWinControl;
};

// No parent links the list to the combo box: what ties them is that the list lies directly under
// the innermost child. The right click has to find its way from there, past mid, up to the combo
// box two levels above.
TEST_F(HookTest, ARightClickInTheComboListGoesToTheComboBox) {
    TcomboBox combo(nullptr);
    combo.setParent(form.get());
    combo.SetBounds(0, 0, 200, 40);
    TWinControl mid(nullptr);
    mid.setParent(&combo);
    mid.SetBounds(0, 0, 200, 40);
    TWinControl inner(nullptr);
    inner.setParent(&mid);
    inner.SetBounds(0, 0, 200, 40);
    inner.HandleNeeded(); // with its parents' windows
    ComboLBox list(nullptr);
    // The child is 40 high, so y 40 is the first row below it, and the list's top edge touches its
    // bottom edge.
    const TPoint below = inner.ClientToScreen(Point(0, 40));
    list.SetBounds(below.X, below.Y, 200, 100);
    list.setVisible(true);
    Application->ProcessMessages();
    std::vector<TPoint> comboUps;
    int listUps = 0;
    combo.OnMouseUp = [&comboUps](TObject*, TMouseButton b, TShiftState, int x, int y) {
        if (b == mbRight) comboUps.push_back(Point(x, y));
    };
    list.OnMouseUp = [&listUps](TObject*, TMouseButton, TShiftState, int, int) { ++listUps; };
    SimulateMouse(list.Handle(), WM_RBUTTONDOWN, 5, 20);
    SimulateMouse(list.Handle(), WM_RBUTTONUP, 5, 20);
    // Lets a message that was posted on arrive before the results are checked.
    Application->ProcessMessages();
    // The combo box gets the coordinates the list was clicked at, not the same point converted to
    // its own area.
    EXPECT_EQ(comboUps, std::vector<TPoint>{Point(5, 20)});
    EXPECT_EQ(listUps, 0);
    // A click on the list's top row edge (y 0) stays with the list.
    SimulateMouse(list.Handle(), WM_RBUTTONUP, 5, 0);
    Application->ProcessMessages();
    EXPECT_EQ(comboUps.size(), 1u);
    EXPECT_EQ(listUps, 1);
}

TEST_F(HookTest, KeysAreToldToTheControlUnderTheMouse) {
    Recorder ra;
    ra.attach(*a);
    SimulateMouse(a->Handle(), WM_MOUSEMOVE, 1, 1);
    ra.codes.clear();
    // The keys go to b, but the mouse was last over a, so a is the one to be told: 10 for the
    // press, 9 for the release, with the key code in mouseParam.
    SimulateKey(b->Handle(), 'Q', true);
    SimulateKey(b->Handle(), 'Q', false);
    EXPECT_EQ(ra.codes, (std::vector<int>{10, 9}));
    EXPECT_EQ(a->mouseParam, 'Q');
}

// Three receivers are tried in order: the control's onMouseWheel2, then its onMouseEvent, then the
// environment's onMouseWheel. The first one that is set gets the turn and the later ones hear
// nothing.
TEST_F(HookTest, AWheelOverAControlWithoutWheelHandlersGoesToTheEnvironment) {
    int wheels = 0;
    os->onMouseWheel = [&wheels](TObject*) { ++wheels; };
    SimulateWheel(a->Handle(), 120, 30, 40);
    EXPECT_EQ(wheels, 1);
    EXPECT_TRUE(os->wheelPositive);
    EXPECT_EQ(os->wheelWin, a->Handle());
    // The environment keeps the position in screen coordinates, whereas the wheel was given
    // relative to the control.
    EXPECT_EQ(os->wheelPos, a->ClientToScreen(Point(30, 40)));
    // With onMouseEvent the control gets code 8 and the direction instead.
    Recorder ra;
    ra.attach(*a);
    // Turned the other way: -120 reaches the control as code 8 with mouseParam 0, and the count of
    // the environment's handler stays at 1.
    SimulateWheel(a->Handle(), -120, 30, 40);
    EXPECT_EQ(wheels, 1);
    EXPECT_EQ(ra.codes, std::vector<int>{8});
    EXPECT_EQ(a->mouseParam, 0);
    // onMouseWheel2 comes first.
    int second = 0;
    a->onMouseWheel2 = [&second](TObject*) { ++second; };
    SimulateWheel(a->Handle(), 120, 30, 40);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(ra.codes, std::vector<int>{8});
}

TEST_F(HookTest, PostedMessagesPassTheHookSentOnesDoNot) {
    Recorder ra;
    ra.attach(*a);
    int corvath = 0;
    os->onWmCorvath = [&corvath](TObject*) { ++corvath; };
    ASSERT_TRUE(PostMessage(a->Handle(), wm_corvath, 0, 0));
    // The low word is the width and the high word the height, so the control gets 80 in mousex and
    // 60 in mousey along with code 11.
    ASSERT_TRUE(PostMessage(a->Handle(), WM_SIZE, 0, (60 << 16) | 80));
    Application->ProcessMessages();
    EXPECT_EQ(corvath, 1);
    EXPECT_EQ(ra.codes, std::vector<int>{11});
    EXPECT_EQ(a->mousex, 80);
    EXPECT_EQ(a->mousey, 60);
    // A sent message goes straight to the window procedure without passing the queue, so no second
    // 11 is recorded.
    SendMessage(a->Handle(), WM_SIZE, 0, (10 << 16) | 10);
    EXPECT_EQ(ra.codes, std::vector<int>{11});
    // WM_SIZING marks a resize under way: the next left-button release gets 13 as well.
    PostMessage(a->Handle(), WM_SIZING, 2, 0);
    Application->ProcessMessages();
    SimulateMouse(a->Handle(), WM_LBUTTONUP, 1, 1);
    // 12 comes from WM_SIZING. The release is this test's first mouse message, so 7 for entering
    // comes before its 3, and 13 then reports the end of the resize.
    EXPECT_EQ(ra.codes, (std::vector<int>{11, 12, 7, 3, 13}));
    // Any thread may post.
    std::thread worker([wnd = a->Handle()] { PostMessage(wnd, wm_corvath, 0, 0); });
    worker.join();
    Application->ProcessMessages();
    EXPECT_EQ(corvath, 2);
    // The handler refers to a local counter, so it is taken off before the test ends.
    os->onWmCorvath = nullptr;
    // Posting to no window is refused and not treated as a message for the whole application.
    EXPECT_FALSE(PostMessage(nullptr, WM_SIZE, 0, 0));
}

// An exception in a handler ends in the application's exception handler, not in the windowing
// system, and the message loop goes on.
TEST_F(HookTest, AHandlersExceptionGoesToTheApplication) {
    std::string reported;
    TObject* sender = nullptr;
    Application->OnException = [&](TObject* s, const std::exception& e) {
        sender = s;
        reported = e.what();
    };
    a->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) { throw EConvertError("bad number"); };
    SimulateMouse(a->Handle(), WM_LBUTTONDOWN, 3, 3);
    // The application object outlives this test while the handler refers to its locals, so it has
    // to be removed before they go.
    Application->OnException = nullptr;
    EXPECT_EQ(reported, "bad number");
    // The report names the control whose handler threw, not the application.
    EXPECT_EQ(sender, a);
}

TEST_F(HookTest, EscapePressedOnceKeepsAbortSet) {
    os->setabort(false);
    EXPECT_FALSE(os->getabort());
    SimulateKey(a->Handle(), VK_ESCAPE, true);
    SimulateKey(a->Handle(), VK_ESCAPE, false);
    // The key is up again by now, so the press must have been remembered. Asking does not use it
    // up, as the second call shows; setabort(false) clears it.
    EXPECT_TRUE(os->getabort());
    EXPECT_TRUE(os->getabort());
    os->setabort(false);
    EXPECT_FALSE(os->getabort());
}

// The state follows the simulated messages: a key or button counts as held from its press to its
// release, and the keys that were not touched stay up.
TEST_F(HookTest, HeldKeysAndButtons) {
    SimulateKey(a->Handle(), VK_SHIFT, true);
    SimulateMouse(a->Handle(), WM_LBUTTONDOWN, 1, 1);
    EXPECT_TRUE(os->isShiftKeyDown());
    EXPECT_TRUE(os->isMouseButtonDown());
    EXPECT_FALSE(os->isControlKeyDown());
    EXPECT_FALSE(os->isAltKeyDown());
    SimulateKey(a->Handle(), VK_SHIFT, false);
    SimulateMouse(a->Handle(), WM_LBUTTONUP, 1, 1);
    EXPECT_FALSE(os->isShiftKeyDown());
    EXPECT_FALSE(os->isMouseButtonDown());
}

TEST_F(HookTest, AbsorbMouseUpKeepsTheReleaseFromTheWindow) {
    // The button is up: nothing to wait for.
    os->absorbMouseUp(a->Handle());
    int ups = 0;
    a->OnMouseUp = [&ups](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
    SimulateMouse(a->Handle(), WM_LBUTTONDOWN, 1, 1);
    const HWND wnd = a->Handle();
    // absorbMouseUp blocks until the button is released, so the release has to come from a timer
    // that fires while it waits.
    os->delay(20, [wnd](TObject*) { SimulateMouse(wnd, WM_LBUTTONUP, 1, 1); });
    os->absorbMouseUp(wnd);
    // The release ended the wait but never reached the control's handler.
    EXPECT_EQ(ups, 0);
    // A later click is delivered as usual: what was absorbed is that one release, not those that
    // follow.
    SimulateMouse(a->Handle(), WM_LBUTTONDOWN, 1, 1);
    SimulateMouse(a->Handle(), WM_LBUTTONUP, 1, 1);
    EXPECT_EQ(ups, 1);
}

TEST_F(HookTest, TheFocusedTextBoxIsActive) {
    edit->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(ActiveControl(), edit);
    EXPECT_TRUE(os->isEditActive());
    a->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(os->isEditActive());
}

using InputStateTest = OsTest;
using MessageFormTest = OsTest;
using HintWindowTest = OsTest;

TEST_F(InputStateTest, CheckmenuDebouncesFor200Ms) {
    // Starts the waiting time. Its answer depends on what ran before this test, so it is not
    // checked.
    os->checkmenu();
    Sleep(5);
    EXPECT_FALSE(os->checkmenu());
    // Longer than the 200 ms whether they count from the first call or from the refused one.
    Sleep(250);
    EXPECT_TRUE(os->checkmenu());
}

// Sounds are recorded here, not played.
class SoundTest : public OsTest {
  protected:
    void SetUp() override {
        OsTest::SetUp();
        oldResources = os->resourcedir;
        dir = freshDir("sounds");
        os->resourcedir = dir;
        // The recorder receives the name of each sound in place of playing it, and the tests
        // compare that list.
        setSoundRecorder([this](const std::string& s) { played.push_back(s); });
    }
    void TearDown() override {
        // The recorder holds a pointer to this fixture and must be gone before the fixture is.
        setSoundRecorder(nullptr);
        OsTest::TearDown();
    }
    std::string dir, oldResources;
    std::vector<std::string> played;
};

TEST_F(SoundTest, ChoicesPlayTheirFilesOrTheBeep) {
    // The files are not played, so four bytes of content will do: what matters is that they exist.
    for (const char* name : {"sound_beep", "sound_snap", "sound_tada"}) WriteFileBytes(dir + name + ".wav", "RIFF");
    // Choice 0 is the beep, 1 the snap and 4 the tada. Choices 2 and 3 have no file in the
    // directory and fall back to the beep.
    os->sound(0);
    os->sound(1);
    os->sound(4);
    os->sound(2); // no file: the beep routine, which plays sound_beep.wav
    os->sound(3);
    EXPECT_EQ(played, (std::vector<std::string>{dir + "sound_beep.wav", dir + "sound_snap.wav", dir + "sound_tada.wav",
                                                dir + "sound_beep.wav", dir + "sound_beep.wav"}));
    DeleteFile(dir + "sound_beep.wav");
    played.clear();
    // With its own file gone too, the beep routine asks for the system's plain beep.
    beep();
    EXPECT_EQ(played, std::vector<std::string>{"beep"});
    // With nosounds set the call plays nothing, so the list keeps its single entry although the
    // file for choice 1 exists.
    os->nosounds = true;
    os->sound(1);
    EXPECT_EQ(played.size(), 1u);
}

TEST_F(InputStateTest, MemoryServicesAndCaption) {
    uint32_t total = 0, used = 0;
    os->MemoryStatus(total, used);
    EXPECT_GT(total, 0u);
    EXPECT_LE(used, total);
    TStringList services;
    services.Add("kept");
    // There are no such services to list here: the call returns false and leaves the caller's
    // entries in place.
    EXPECT_FALSE(os->windowsServices(&services));
    EXPECT_EQ(services.Count(), 1);
    TForm main(nullptr);
    // Set just for the one call, because appcap writes to the main form and this one is a local.
    Application->MainForm = &main;
    appcap("loading");
    Application->MainForm = nullptr;
    const std::string cap = main.Caption();
    // "  loading" has 9 characters, two blanks and seven letters. What stands before it has to be
    // a number, or std::stoi would throw.
    ASSERT_GT(cap.size(), 9u);
    EXPECT_TRUE(cap.ends_with("  loading"));
    EXPECT_LT(std::stoi(cap.substr(0, cap.size() - 9)), 1000);
}

// File addresses become plain paths: the scheme and host go, %20 becomes a blank and the part
// after '#' is dropped. A web address is joined with the page and keeps its part, and a text that
// is no address comes back unchanged.
TEST(WebTarget, FileAddressesKeepTheirPath) {
    struct Case {
        const char* name;
        const char* base;
        const char* page;
        const char* want;
    } cases[] = {
        {"blanks and part", "file:///home/a/My%20Docs/p.htm#x", "", "/home/a/My Docs/p.htm"},
        {"no host", "file:/tmp/x.htm", "", "/tmp/x.htm"},
        {"named host", "file://localhost/tmp/x.htm", "", "/tmp/x.htm"},
        {"web address", "https://example.org/help/", "page.htm#top", "https://example.org/help/page.htm#top"},
        {"not an address", "filename.htm", "", "filename.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tos::webTarget(c.base, c.page), c.want);
    }
}

TEST(Numbers, StAndDecimalPlaces) {
    EXPECT_EQ(st(2.5), "2.5");
    EXPECT_EQ(st(3), "3");
    EXPECT_EQ(st(1.0 / 3), "0.3333333333");
    EXPECT_EQ(st(-0.125), "-0.125");
    EXPECT_EQ(getdecplaces(1.00000000001, 3), 3);
    EXPECT_EQ(getdecplaces(1.25, 0), 0);
    EXPECT_EQ(getdecplaces(7, 5), 0);
    EXPECT_EQ(getdecplaces(0.5, 4), 1);
}

// Modal forms wait here as on a screen, and synthetic input closes them.
class ModalTest : public OsTest {
  protected:
    void SetUp() override {
        OsTest::SetUp();
        // Both switches are needed: forms have to wait for an answer instead of returning at once,
        // and they have to do so without a screen.
        setNonInteractive(false);
        setOffscreenInteractive(true);
        // A known text, so that a test can tell whether a form has replaced it.
        SetClipboardText("before");
    }
    void TearDown() override {
        setOffscreenInteractive(false);
        setNonInteractive(true);
        OsTest::TearDown();
    }
    // Runs act on the modal form 30 ms after show opens it; a form left open is closed after 5 s.
    void whenShown(std::function<void(Tyo&)> act) {
        // Call this before the form is opened: show does not return until the form is closed, so
        // act has to run from a timer inside its message loop. The caller is blocked meanwhile,
        // which is why act may refer to the caller's locals.
        os->delay(30, [act](TObject*) {
            if (auto* f = dynamic_cast<Tyo*>(FindControl(ActiveModalWindow()))) act(*f);
        });
        // Not tied to one form: it aborts whichever Tyo is modal when it fires, so the forms of
        // one test should be done within the 5 s.
        os->delay(5000, [](TObject*) {
            if (auto* f = dynamic_cast<Tyo*>(FindControl(ActiveModalWindow()))) f->ModalResult = mrAbort;
        });
    }
    static void click(Tyo& f, const TRect& box, uint32_t down = WM_LBUTTONDOWN, uint32_t up = WM_LBUTTONUP) {
        // The middle of the box, in the form's own coordinates, so that small changes in its size
        // do not matter.
        const int x = (box.Left + box.Right) / 2, y = (box.Top + box.Bottom) / 2;
        SimulateMouse(f.Handle(), down, x, y);
        SimulateMouse(f.Handle(), up, x, y);
    }
};

// Each way of closing ends the same error form. The OK button leaves the clipboard alone; the copy
// button, a right click or a key puts the text there.
TEST_F(ModalTest, ErrorTextGoesToTheClipboardUnlessClosedWithOk) {
    struct Case {
        const char* name;
        std::function<void(Tyo&)> close;
        bool copied;
    } cases[] = {
        {"copy to clipboard", [](Tyo& f) { click(f, f.box2); }, true},
        {"right click", [](Tyo& f) { SimulateMouse(f.Handle(), WM_RBUTTONUP, 2, 2); }, true},
        {"key", [](Tyo& f) {
             SimulateKey(f.Handle(), 'X', true);
             SimulateKey(f.Handle(), 'X', false);
         }, true},
        {"OK", [](Tyo& f) { click(f, f.box1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetClipboardText("before");
        // Set from within the form, so a form that never came up also fails the check below.
        bool seenBothButtons = false;
        whenShown([&](Tyo& f) {
            // The second button stands left of the first without overlapping it. An empty box2
            // would mean a form with a single button.
            seenBothButtons = !f.box2.IsEmpty() && f.box2.Right <= f.box1.Left;
            c.close(f);
        });
        errmsg(std::string("failed: ") + c.name);
        EXPECT_TRUE(seenBothButtons);
        EXPECT_EQ(GetClipboardText(), c.copied ? std::string("failed: ") + c.name : std::string("before"));
    }
}

// box1 is yes and box2 is no. Closing the form with the Return key is not a yes either, so a
// question is never confirmed by a key typed by chance.
TEST_F(ModalTest, ConfirmIsTrueOnlyForYes) {
    whenShown([](Tyo& f) { click(f, f.box1); });
    EXPECT_TRUE(confirm("delete?", 10, 20));
    whenShown([](Tyo& f) { click(f, f.box2); });
    EXPECT_FALSE(confirm("delete?", 10, 20));
    whenShown([](Tyo& f) {
        // The two numbers given to confirm are the form's left and top edges.
        EXPECT_EQ(f.Left(), 10);
        EXPECT_EQ(f.Top(), 20);
        SimulateKey(f.Handle(), VK_RETURN, true);
        SimulateKey(f.Handle(), VK_RETURN, false);
    });
    EXPECT_FALSE(confirm("delete?", 10, 20));
}

// A key that was already down when the form came up does not close it.
TEST_F(ModalTest, AKeyHeldBeforeTheFormDoesNotCloseIt) {
    // No modal result is expected to be -1, so the check also fails if the form never ran the
    // action.
    int result = -1;
    whenShown([&](Tyo& f) {
        // Just the release, without a press that the form could have seen. The result must still
        // be mrNone, and the click after it then closes the form.
        SimulateKey(f.Handle(), 'K', false);
        result = f.ModalResult;
        click(f, f.box1);
    });
    yo("notice");
    EXPECT_EQ(result, mrNone);
}

TEST_F(ModalTest, TheFormIsDraggedWithTheMouse) {
    int left = 0, top = 0, startLeft = 0, startTop = 0;
    whenShown([&](Tyo& f) {
        startLeft = f.Left();
        startTop = f.Top();
        SimulateMouse(f.Handle(), WM_LBUTTONDOWN, 5, 5);
        // Pressed at (5,5) and moved to (25,15), so the form has to follow by 20 to the right and
        // 10 down. The position is read before the button is released.
        SimulateMouse(f.Handle(), WM_MOUSEMOVE, 25, 15, MK_LBUTTON);
        left = f.Left();
        top = f.Top();
        SimulateMouse(f.Handle(), WM_LBUTTONUP, 25, 15);
        // Closes the form directly, so that the test does not depend on what the release after a
        // drag does.
        f.ModalResult = mrOk;
    });
    yo("drag me");
    EXPECT_EQ(left - startLeft, 20);
    EXPECT_EQ(top - startTop, 10);
}

// On a real display (a suite named Xvfb*, run under xvfb-run with QT_QPA_PLATFORM=xcb): the error
// form and a hint as the screen shows them, taken from the screen.
using XvfbModalTest = ModalTest;

TEST_F(XvfbModalTest, ScreenshotOnTheDisplay) {
    KX_NEEDS_DISPLAY();
    std::filesystem::create_directories("screenshots");
    // Made absolute because the path is handed to another program.
    const std::string file = std::filesystem::absolute("screenshots/message_form_xvfb.png").string();
    // A picture from an earlier run would otherwise pass the colour checks when none was taken
    // this time.
    std::filesystem::remove(file);
    TForm back(nullptr);
    back.SetBounds(0, 0, 640, 480);
    back.setColor(0xC0C0C0);
    TKXcontrol zone(&back);
    zone.SetBounds(20, 380, 200, 80);
    zone.Hint = "Europe/London  12:45";
    zone.ShowHint = true;
    back.setVisible(true);
    // Gives the display time to map and draw the window before the mouse moves over it.
    Application->ProcessMessagesFor(300);
    const int pause = Application->HintPause;
    Application->HintPause = 10;
    SimulateMouse(zone.Handle(), WM_MOUSEMOVE, 10, 10);
    Application->ProcessMessagesFor(200);
    int exitCode = -1;
    whenShown([&](Tyo& f) {
        Application->ProcessMessagesFor(400);
        // The program import photographs the whole screen. It has to run from within the modal
        // form, because the form is gone once errmsg returns.
        RunAndWait("import", {"-window", "root", file}, exitCode, 20000);
        click(f, f.box1);
    });
    errmsg("The file \"locations.txt\" could not be read: the disk is full.");
    // The application object is shared by all tests, so the pause is put back and the open hint
    // removed.
    Application->HintPause = pause;
    Application->CancelHint();
    EXPECT_EQ(exitCode, 0);
    // The grey form behind, and the error form's dark red over the black screen.
    EXPECT_GT(colourShare(file, 0xC0C0C0), 0.15);
    // Colours have red in the lowest byte, so 0x000080 is a dark red and not a dark blue.
    EXPECT_GT(colourShare(file, 0x000080), 0.01);
}

TEST_F(MessageFormTest, SizesAndTexts) {
    Tyo f;
    f.setcaption("Hello");
    // The form is as wide as its label, 240 by default, plus a margin of 12, each scaled by gp on
    // its own. Scaling the sum of 252 could round differently.
    EXPECT_EQ(f.Width(), os->gp(240) + os->gp(12));
    EXPECT_EQ(f.lab->Width(), os->gp(240));
    Tyo e;
    // Set before setcaption, which works out the sizes from it.
    e.labelwidth = os->gp(500);
    e.setcaption("x");
    EXPECT_EQ(e.Width(), os->gp(500) + os->gp(12));
    // A long text wraps into more lines at the same width.
    Tyo l;
    // 122 characters that can break at two blanks. The width is fixed, so the extra text shows up
    // as height, of the label and so of the form.
    l.setcaption(std::string(40, 'w') + " " + std::string(40, 'w') + " " + std::string(40, 'w'));
    EXPECT_GT(l.lab->Height(), f.lab->Height());
    EXPECT_EQ(l.Height(), l.lab->Height() + os->gp(32));
    EXPECT_EQ(f.cap1, "OK");
}

// Without a person to answer, a form logs its text and returns at once.
TEST_F(MessageFormTest, NonInteractiveFormsLogAndReturn) {
    SetClipboardText("untouched");
    EXPECT_FALSE(confirm("Proceed?", 0, 0));
    errmsg("broken");
    // The text and the numbers are joined with carriage returns, which the log keeps: "p\r1\r2".
    YoNumbers("p", 1, 2);
    const TStringList* lines = r_log::log->lines();
    ASSERT_NE(lines, nullptr);
    const std::string text = lines->Text();
    EXPECT_NE(text.find("message box [Corvath] Proceed?"), std::string::npos);
    EXPECT_NE(text.find("message box [Corvath] broken"), std::string::npos);
    EXPECT_NE(text.find("message box [Corvath] p\r1\r2"), std::string::npos);
    // errmsg copies nothing when nobody closed its form, so an unattended run leaves the clipboard
    // as it was.
    EXPECT_EQ(GetClipboardText(), "untouched");
}

TEST_F(HintWindowTest, SizedFromItsTextOnOneLine) {
    TKXhintWindow h(nullptr);
    h.setcaption("");
    // An empty text still gives a window of one pixel each way, not one of size zero.
    EXPECT_EQ(h.Width(), 1);
    EXPECT_EQ(h.Height(), 1);
    h.setcaption("Zone");
    const int oneLine = h.Height();
    EXPECT_GT(h.Width(), os->gp(9));
    h.setcaption("Zone\rtwo");
    // A carriage return does not start a new line in a hint, so the height stays that of "Zone".
    EXPECT_EQ(h.Height(), oneLine);
    h.setcaption("Zone");
    h.PaintTo();
    // The corner is part of the grey frame. The pixel below, one in from the left and from the
    // bottom, already shows the background, a pale yellow with blue as its lowest part.
    EXPECT_EQ(h.PaintedPixel(0, 0), 0x808080);
    EXPECT_EQ(h.PaintedPixel(1, h.Height() - 2), 0xDCFFFF);
}

TEST_F(HintWindowTest, TheEnvironmentInstallsItAndItsReshowTime) {
    ASSERT_TRUE(Application->HintWindowClass);
    // HintWindowClass is a function that makes a window, and the caller owns the result.
    std::unique_ptr<THintWindow> w(Application->HintWindowClass());
    EXPECT_NE(dynamic_cast<TKXhintWindow*>(w.get()), nullptr);
    std::string text = "x";
    bool show = true;
    THintInfo info;
    // The installed handler sets just the time before the next hint and leaves the text and the
    // decision to show it alone.
    Application->OnShowHint(text, show, info);
    EXPECT_EQ(info.ReshowTimeout, 50);
    EXPECT_TRUE(show);
    EXPECT_EQ(text, "x");
}

// A control's hint shows in the library's hint window after the mouse rests on it.
TEST_F(HintWindowTest, ShowsOverAControlWithAHint) {
    TForm form(nullptr);
    form.SetBounds(50, 50, 200, 100);
    TKXcontrol c(&form);
    c.SetBounds(0, 0, 100, 100);
    c.Hint = "Europe/London";
    c.ShowHint = true;
    form.setVisible(true);
    const int pause = Application->HintPause;
    // Shortened so that 100 ms of message processing is ample time for the hint to appear.
    Application->HintPause = 10;
    SimulateMouse(c.Handle(), WM_MOUSEMOVE, 5, 5);
    Application->ProcessMessagesFor(100);
    auto* h = dynamic_cast<TKXhintWindow*>(Application->HintWindow());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->caption(), "Europe/London");
    // A click on the control takes the hint away at once, without waiting for it to time out.
    SimulateMouse(c.Handle(), WM_LBUTTONDOWN, 5, 5);
    SimulateMouse(c.Handle(), WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(Application->HintWindow(), nullptr);
    Application->HintPause = pause;
}

// From one control's hint to the next, the next shows after the environment's 50 ms, not after the
// whole pause.
TEST_F(HintWindowTest, TheNextControlsHintShowsSooner) {
    TForm form(nullptr);
    form.SetBounds(50, 50, 300, 100);
    TKXcontrol c1(&form), c2(&form);
    c1.SetBounds(0, 0, 100, 100);
    c2.SetBounds(150, 0, 100, 100);
    c1.Hint = "first";
    c2.Hint = "second";
    c1.ShowHint = c2.ShowHint = true;
    form.setVisible(true);
    const int pause = Application->HintPause;
    // Long enough to tell the two waits apart: nothing may show after 150 ms, and the first hint
    // is there after 600 ms in all. The second one gets 200 ms, more than the 50 it needs but less
    // than the full pause.
    Application->HintPause = 400;
    Application->ProcessMessagesFor(150); // no hint shown lately
    SimulateMouse(c1.Handle(), WM_MOUSEMOVE, 5, 5);
    Application->ProcessMessagesFor(150);
    EXPECT_EQ(Application->HintWindow(), nullptr);
    Application->ProcessMessagesFor(450);
    ASSERT_NE(Application->HintWindow(), nullptr);
    SimulateMouse(c2.Handle(), WM_MOUSEMOVE, 5, 5);
    Application->ProcessMessagesFor(200);
    auto* h = dynamic_cast<TKXhintWindow*>(Application->HintWindow());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->caption(), "second");
    Application->CancelHint();
    Application->HintPause = pause;
}

// Numbers shown one a line (YoNumbers joins them with carriage returns) stand on lines of their
// own, and a hint with a line break is one line drawn whole inside its box: written for a person
// to look at.
TEST_F(MessageFormTest, LinesOfNumbersAndAHintWithABreak) {
    Tyo one, three;
    one.colour = three.colour = 0x800000;
    one.fontcolour = three.fontcolour = 0xFFFFFF;
    one.setcaption("p");
    three.setcaption("p\r" + st(1.5) + "\r" + st(2));
    one.doResize(&one);
    three.doResize(&three);
    one.PaintTo();
    three.PaintTo();
    // Two and a half times and not three, which leaves room for space around the text that does
    // not grow with the lines.
    EXPECT_GT(three.lab->Height(), 2.5 * one.lab->Height()) << "three lines";
    TKXhintWindow h(nullptr);
    h.setcaption("Zone\rtwo and more");
    h.PaintTo();
    // The text's last dark pixel lies inside the frame.
    int right = 0;
    // Goes over the inside of the frame and keeps the rightmost black pixel, which belongs to the
    // text because frame and background have other colours.
    for (int y = 1; y < h.Height() - 1; ++y)
        for (int x = 1; x < h.Width() - 1; ++x)
            if (h.PaintedPixel(x, y) == 0) right = std::max(right, x);
    // The lower bound shows that text was drawn at all, and the upper one that it ends before the
    // inner edge, so nothing is cut off.
    EXPECT_GT(right, os->gp(20));
    EXPECT_LT(right, h.Width() - 2);
    // Room for both pictures below each other with 10 pixels around them: twice 10 in width, and
    // three times 10 in height because of the gap in between.
    const int w = std::max(three.Width(), h.Width()) + 20, hgt = three.Height() + h.Height() + 30;
    TrawBitmap24 bm;
    bm.setsize(w, hgt);
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) bm.setPixel(x, y, 0xE0E0E0);
    // Takes its source as auto because the form and the hint window are different types that share
    // Width, Height and PaintedPixel.
    auto copy = [&bm](auto& from, int ox, int oy) {
        for (int y = 0; y < from.Height(); ++y)
            for (int x = 0; x < from.Width(); ++x) bm.setPixel(ox + x, oy + y, from.PaintedPixel(x, y));
    };
    copy(three, 10, 10);
    copy(h, 10, three.Height() + 20);
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(savePng(bm, "screenshots/message_lines.png"));
}

// The pictures of an error form and a hint, written for a person to look at.
TEST_F(MessageFormTest, Screenshot) {
    Tyo f;
    f.colour = 0x000080;
    f.fontcolour = 0xFFFFFF;
    // Has to come before setcaption, which wraps the text to this width.
    f.labelwidth = os->gp(500);
    f.setcaption("The file \"locations.txt\" could not be read: the disk is full. Free some space and try again.");
    f.cap2 = "copy to clipboard";
    f.doResize(&f);
    f.PaintTo();
    TKXhintWindow h(nullptr);
    h.setcaption("Europe/London  12:45");
    h.PaintTo();
    const int w = std::max(f.Width(), h.Width()) + 20, hgt = f.Height() + h.Height() + 30;
    TrawBitmap24 bm;
    bm.setsize(w, hgt);
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) bm.setPixel(x, y, 0xE0E0E0);
    auto copy = [&bm](auto& from, int ox, int oy) {
        for (int y = 0; y < from.Height(); ++y)
            for (int x = 0; x < from.Width(); ++x) bm.setPixel(ox + x, oy + y, from.PaintedPixel(x, y));
    };
    copy(f, 10, 10);
    copy(h, 10, f.Height() + 20);
    // The form is dark red with a white inner frame and white text; its first button's frame is white.
    EXPECT_EQ(f.PaintedPixel(0, 0), 0x000000);
    EXPECT_EQ(f.PaintedPixel(1, 1), 0xFFFFFF);
    // Half way across and above the bottom edge, where plain background is expected, so the form's
    // own colour must show.
    EXPECT_EQ(f.PaintedPixel(f.Width() / 2, f.Height() - os->gp(30)), 0x000080);
    EXPECT_EQ(f.PaintedPixel(f.box1.Left, f.box1.Top + 2), 0xFFFFFF);
    int white = 0;
    // Counts white pixels in the label's area. More than 100 shows that text was painted, without
    // depending on a particular font.
    for (int x = f.lab->Left(); x < f.lab->Left() + f.lab->Width(); ++x)
        for (int y = f.lab->Top(); y < f.lab->Top() + f.lab->Height(); ++y) white += f.PaintedPixel(x, y) == 0xFFFFFF;
    EXPECT_GT(white, 100);
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(savePng(bm, "screenshots/message_form.png"));
}

} // namespace
