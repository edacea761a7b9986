// The value controls used as a person uses them, under a virtual X display (run as
// "controls_xvfb"): the real pointer and keyboard (xdotool) click check boxes, drag and type into a
// slider, open a combo box's list and choose with the arrow keys, and type a refused and an
// accepted text into an edit with buttons; disabled controls beside them ignore the same input.
// The picture, with the focus in the edit and the slider's end-strip hint up, goes to
// build/shots/controls_used.png. Beside them, the splitter between two panes and a pop-up hint at
// the pointer (picture: build/shots/controls_used_more.png), the input dialog, and the file
// picker's own window saving (build/shots/file_picker_used.png), and the system's save dialog asking
// about an existing file only on a save (build/shots/picker_save_question.png).
#include "controlstest.h"
#include "r_File.h"
#include "r_dirView.h"
#include "r_edit.h"
#include "r_filePicker.h"
#include "r_network2.h"
#include "r_pickers.h"

#include "process.h"

#include "xscreen.h"
#include "testpaths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace r_edit;

namespace {

class XvfbControlsUsed : public XvfbFormTest {
  protected:
    // One xdotool command; the window system's events it causes are handled until cond holds.
    static bool xdo(
        const std::vector<std::string>& args, const std::function<bool()>& cond = [] { return true; }) {
        int exitCode = -1;
        RunAndWait("xdotool", args, exitCode, 20000);
        Application->ProcessMessagesFor(50);
        return exitCode == 0 && messagesUntil(cond);
    }
    static std::vector<std::string> at(TControl* c, int x, int y) {
        const TPoint p = c->ClientToScreen(Point(x, y));
        return {"mousemove", "--sync", std::to_string(p.X), std::to_string(p.Y)};
    }
    static bool clickAt(TControl* c, int x, int y, const std::function<bool()>& cond) {
        auto args = at(c, x, y);
        args.insert(args.end(), {"click", "1"});
        return xdo(args, cond);
    }
};

} // namespace

TEST_F(XvfbControlsUsed, CheckBoxSliderComboAndEditByPointerAndKeys) {
    TForm* f = form.get();
    // Check boxes: one to click, one disabled, one prohibited.
    auto* box = new TcheckBox(f);
    box->SetBounds(20, 20, 150, 20);
    box->setcaption("Show seconds");
    int boxClicks = 0;
    box->onClick = [&](TObject*) { ++boxClicks; };
    auto* off = new TcheckBox(f);
    off->SetBounds(20, 44, 150, 20);
    off->setcaption("Disabled");
    off->setEnabled(false);
    auto* barred = new TcheckBox(f);
    barred->SetBounds(20, 68, 150, 20);
    barred->setcaption("Prohibited");
    barred->setprohibit(true);
    // Sliders: one to use, one disabled.
    auto* slider = new Tslider(f);
    slider->SetBounds(20, 110, 300, 22);
    slider->setpositionD(20);
    int slides = 0;
    slider->onChange = [&](TObject*) { ++slides; };
    auto* still = new Tslider(f);
    still->SetBounds(20, 140, 300, 22);
    still->setpositionD(60);
    still->setEnabled(false);
    // Combo boxes: one to use, one disabled.
    auto* combo = new TcomboBox(f);
    combo->SetBounds(20, 180, 200, combo->Height());
    for (const char* s : {"Analogue", "Digital", "Both", "None"}) combo->add(s, 0);
    combo->setitemIndex(0);
    int chosen = 0;
    combo->onClick = [&](TObject*) { ++chosen; };
    auto* dead = new TcomboBox(f);
    dead->SetBounds(240, 180, 200, dead->Height());
    dead->add("Disabled", 0);
    dead->setitemIndex(0);
    dead->setEnabled(false);
    // An edit with buttons that refuses one text.
    auto* entry = new TeditPlus(f);
    entry->SetBounds(20, 230, 240, 22);
    TStringList refused;
    refused.Add("UTC");
    entry->prohibited = &refused;
    entry->emptyallowed = false;
    Application->ProcessMessagesFor(300);

    // A click on the box ticks it and reports once, a moment later; the disabled ones stay.
    ASSERT_TRUE(clickAt(box, 8, 10, [&] { return boxClicks == 1; }));
    EXPECT_TRUE(box->checked());
    ASSERT_TRUE(clickAt(off, 8, 10, [] { return true; }));
    ASSERT_TRUE(clickAt(barred, 8, 10, [] { return true; }));
    Application->ProcessMessagesFor(100);
    EXPECT_FALSE(off->checked());
    EXPECT_FALSE(barred->checked());

    // A drag along the bar from a fifth to the middle follows the pointer and ends at the middle.
    // (The focus is first put elsewhere: while the slider's own edit has it, the bar follows the
    // pointer only on release.)
    ASSERT_TRUE(clickAt(entry->edit, 10, 8, [&] { return entry->edit->Focused(); }));
    const int bar = slider->barRight();
    auto press = at(slider, bar / 5, 11);
    press.insert(press.end(), {"mousedown", "1"});
    ASSERT_TRUE(xdo(press));
    // (Each move goes somewhere new: a synchronised move to where the pointer is waits for nothing.)
    for (int x = bar / 5 + bar / 10; x < bar / 2; x += bar / 10) ASSERT_TRUE(xdo(at(slider, x, 11)));
    auto release = at(slider, bar / 2, 11);
    release.insert(release.end(), {"mouseup", "1"});
    ASSERT_TRUE(xdo(release, [&] { return !slider->dragging(); }));
    EXPECT_NEAR(slider->positionD(), 50, 3);
    EXPECT_GE(slides, 2);
    // The disabled slider ignores a click.
    ASSERT_TRUE(clickAt(still, bar / 5, 11, [] { return true; }));
    EXPECT_EQ(still->positionD(), 60);
    // Typed into its edit: the value applies as it is typed.
    ASSERT_TRUE(clickAt(slider->edit, 5, 5, [&] { return slider->edit->Focused(); }));
    ASSERT_TRUE(xdo({"key", "--delay", "30", "ctrl+a", "7", "5"}, [&] { return slider->positionD() == 75; }));

    // The combo box: its list opened with the pointer, an item chosen with the keys.
    ASSERT_TRUE(clickAt(combo->downBut, 4, 4, [&] { return combo->DroppedDown(); }));
    ASSERT_TRUE(
        xdo({"key", "--delay", "50", "Down", "Down", "Return"}, [&] { return !combo->DroppedDown(); }));
    messagesUntil([&] { return chosen > 0; }, 5000);
    EXPECT_EQ(combo->text(), "Both");
    EXPECT_GE(chosen, 1);
    // The disabled one does not open.
    ASSERT_TRUE(clickAt(dead, 20, 5, [] { return true; }));
    Application->ProcessMessagesFor(200);
    EXPECT_FALSE(dead->DroppedDown());

    // The edit: a refused text turns it red, an accepted one green; the focus stays in it.
    ASSERT_TRUE(clickAt(entry->edit, 10, 8, [&] { return entry->edit->Focused(); }));
    ASSERT_TRUE(xdo({"type", "--delay", "30", "UTC"}, [&] { return entry->text() == "UTC"; }));
    EXPECT_EQ(entry->status(), -1);
    EXPECT_EQ(entry->edit->Color(), 0xEBEBFF);
    ASSERT_TRUE(xdo({"type", "--delay", "30", "+1"}, [&] { return entry->text() == "UTC+1"; }));
    EXPECT_EQ(entry->status(), 1);
    EXPECT_EQ(entry->edit->Color(), 0xEBFFEB);

    // The pointer over the top of the slider's end strip: the hint names the maximum.
    ASSERT_TRUE(xdo(at(slider, slider->Width() - 3, 2), [&] { return slider->Hint == "Max: 100"; }));
    Application->ProcessMessagesFor(800);

    // What a person sees: the disabled combo box's face grey, the disabled slider's bar pale.
    const TPoint face = dead->ClientToScreen(Point(40, dead->Height() / 2));
    const uint32_t facePixel = screenPixel(face.X + 60, face.Y - 4);
    EXPECT_EQ(facePixel, 0xDCDCDCu);
    const TPoint pale = still->ClientToScreen(Point(still->barRight() - 10, 11));
    EXPECT_EQ(screenPixel(pale.X, pale.Y), 0xF5F5F5u);

    const TPoint origin = f->ClientToScreen(Point(0, 0));
    EXPECT_TRUE(shootScreen("controls_used.png", Rect(origin.X, origin.Y, origin.X + f->ClientWidth(),
                                                      origin.Y + f->ClientHeight())));
    Application->CancelHint();
}

// The splitter dragged as the file picker moves it, and the pop-up hint at the pointer.
TEST_F(XvfbControlsUsed, TheSplitterAndAHintByThePointer) {
    TForm* f = form.get();
    // Two panes with the splitter between them; the pointer may go from x 80 to 420 of the form.
    auto* left = new TdeadPanel(f);
    left->SetBounds(0, 0, 150, 200);
    left->setCaption(" Folders");
    auto* split = new TVsplit(f);
    split->SetBounds(150, 0, os->gp(4), 200);
    auto* right = new TdeadPanel(f);
    right->SetBounds(split->Left() + split->Width(), 0, 560 - split->Left() - split->Width(), 200);
    right->setCaption(" Files");
    const TPoint origin = f->ClientToScreen(Point(0, 0));
    const TRect range = Rect(origin.X + 80, origin.Y, origin.X + 420, origin.Y + 200);
    split->range = &range;
    int dragged = 0;
    // As the picker does: the bar follows each move, the panes follow the bar when it is let go.
    split->onDrag = [&](TObject*) {
        if (split->dragging()) split->setLeft(split->Left() + split->dx());
    };
    split->onDragged = [&](TObject*) {
        ++dragged;
        left->setWidth(split->Left());
        right->SetBounds(split->Left() + split->Width(), 0, 560 - split->Left() - split->Width(), 200);
    };
    Application->ProcessMessagesFor(300);

    // A drag in steps, 2 pixels into the bar, ends where the pointer was let go. (It is pressed
    // lower than it is let go: a synchronised move to where the pointer already is never ends.)
    const auto drag = [&](const std::vector<int>& xs) {
        auto press = at(split, 2, 100);
        press.insert(press.end(), {"mousedown", "1"});
        if (!xdo(press, [&] { return split->dragging(); })) return false;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            const std::vector<std::string> move = {"mousemove", "--sync", std::to_string(origin.X + xs[i]),
                                                   std::to_string(origin.Y + 50)};
            if (!xdo(move, [&] { return split->Left() + 2 == xs[i]; })) return false;
        }
        const std::vector<std::string> release = {
            "mousemove", "--sync", std::to_string(origin.X + xs.back()), std::to_string(origin.Y + 50),
            "mouseup",   "1"};
        const int before = dragged;
        return xdo(release, [&] { return dragged == before + 1; });
    };
    ASSERT_TRUE(drag({190, 230, 252}));
    EXPECT_EQ(split->Left(), 250);
    EXPECT_EQ(left->Width(), 250);
    EXPECT_EQ(right->Left(), 250 + split->Width());
    // Past either end of the range the bar stops at it.
    ASSERT_TRUE(drag({380, 560}));
    EXPECT_EQ(split->Left() + 2, 419);
    EXPECT_EQ(left->Width(), 417);
    ASSERT_TRUE(drag({120, 20}));
    EXPECT_EQ(split->Left() + 2, 80);
    EXPECT_EQ(right->Left(), 78 + split->Width());
    ASSERT_TRUE(drag({150}));
    EXPECT_FALSE(split->dragging());

    // The pop-up hint follows the pointer over the right pane, framed, its corner at the pointer.
    TPopHint hint(f);
    TPoint pointer;
    right->OnMouseMove = [&](TObject*, TShiftState, int x, int y) {
        pointer = right->ClientToScreen(Point(x, y));
        hint.show(right, x + 12, y + 16, "A hint at the pointer");
    };
    // (The second place is above and left of the first: the pointer does not land on the hint.)
    ASSERT_TRUE(xdo(at(right, 100, 80), [&] { return hint.Visible() && pointer.X != 0; }));
    ASSERT_TRUE(xdo(at(right, 60, 50), [&] {
        const TPoint h = hint.ClientToScreen(Point(0, 0));
        const TPoint p = right->ClientToScreen(Point(60, 50));
        return pointer.X == p.X && pointer.Y == p.Y && h.X == p.X + 12 && h.Y == p.Y + 16;
    }));
    EXPECT_TRUE(hint.withborder);
    EXPECT_EQ(hint.caption, "A hint at the pointer");
    const TPoint hintAt = hint.ClientToScreen(Point(0, 0));
    EXPECT_TRUE(messagesUntil(
        [&] { return screenPixel(hintAt.X + 3, hintAt.Y + hint.Height() - 3) == 0xFFFFDCu; }, 5000))
        << "the hint's pale yellow on the screen";

    // The picture: the panes after the drags and the hint up.
    EXPECT_TRUE(shootScreen("controls_used_more.png", Rect(origin.X, origin.Y, origin.X + f->ClientWidth(),
                                                           origin.Y + f->ClientHeight())));

    // A hint set to close on the mouse goes when the pointer comes onto it.
    right->OnMouseMove = nullptr;
    hint.closeOnMouse = true;
    ASSERT_TRUE(xdo(at(&hint, 10, 5), [&] { return !hint.Visible(); }));
    EXPECT_EQ(hint.caption, "");
}

namespace {

// Steps that act on a modal window once it is on show, one at a time, from a timer: a step
// that returns false is tried again at the next tick.
class XvfbModalUsed : public XvfbControlsUsed {
  protected:
    void SetUp() override {
        XvfbControlsUsed::SetUp();
        timer = std::make_unique<TTimer>(nullptr);
        timer->setInterval(50);
        timer->OnTimer = [this](TObject*) {
            if (busy) return;
            const uint32_t now = GetTickCount();
            if (stuck >= 0 && rescue && now - rescued > 2000) {
                // A system dialog is no form of ours: it is ended from outside, as a person would,
                // until it goes; a dialog that even that cannot end stops the program with a
                // message rather than leaving it to hang.
                busy = true;
                const bool up = rescue();
                busy = false;
                rescued = GetTickCount();
                if (up && now - started > 120000) {
                    std::fprintf(stderr, "a dialog stayed up that could not be ended; the test stops here\n");
                    std::_Exit(1);
                }
            }
            if (next >= steps.size()) return;
            if (now - started > 30000) {
                // A step that never comes true ends the menu or dialog, and the test fails.
                stuck = static_cast<int>(next);
                next = steps.size();
                if (!EndMenu())
                    if (auto* d = dynamic_cast<TCustomForm*>(FindControl(ActiveModalWindow())))
                        d->ModalResult = mrAbort;
                return;
            }
            busy = true;
            if (steps[next]()) ++next;
            busy = false;
        };
    }
    void TearDown() override {
        timer.reset();
        XvfbControlsUsed::TearDown();
    }
    void during(std::vector<std::function<bool()>> list) {
        steps = std::move(list);
        next = 0;
        stuck = -1;
        started = GetTickCount();
        rescued = 0;
    }
    static bool run(const std::vector<std::string>& args) {
        int code = -1;
        RunAndWait("xdotool", args, code, 20000);
        return code == 0;
    }
    std::vector<std::function<bool()>> steps;
    size_t next = 0;
    bool busy = false;
    int stuck = -1; // the step that never came true
    // Ends a window left up by a stuck step that is not ours to end (a system dialog); true while
    // it is still up.
    std::function<bool()> rescue;
    uint32_t started = 0, rescued = 0;
    std::unique_ptr<TTimer> timer;
};

} // namespace

// The input dialog: a name typed over the old one and Enter give it; Cancel keeps the old one.
TEST_F(XvfbModalUsed, TheInputDialogAnswersEnterAndCancel) {
    TForm* f = form.get();
    const auto dialogUp = [] {
        auto* d = dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow()));
        return d && d->Visible() && d->fwin;
    };
    const auto inputEdit = []() -> Tedit* {
        auto* d = dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow()));
        auto* in = d ? dynamic_cast<r_pickers::Tinput*>(d->fwin) : nullptr;
        return in && in->ed->Focused() ? in->ed : nullptr;
    };
    std::string value = "old";
    during({[&] { return dialogUp() && inputEdit(); },
            [&] {
                return run({"key", "ctrl+a"}) && run({"type", "--delay", "30", "Ada Lo"});
            },
            [&] {
                return inputEdit() && inputEdit()->text() == "Ada Lo" && run({"key", "Return"});
            }});
    EXPECT_TRUE(r_pickers::Input(f, "Name", "Your name", value));
    EXPECT_EQ(stuck, -1);
    EXPECT_EQ(value, "Ada Lo");
    during({[&] { return dialogUp() && inputEdit(); },
            [&] {
                return run({"type", "--delay", "30", "xyz"});
            },
            [&] {
                auto* d = dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow()));
                if (!inputEdit() || inputEdit()->text() != "Ada Loxyz" || !d) return false;
                const TPoint c = d->cancelBut->ClientToScreen(
                    Point(d->cancelBut->Width() / 2, d->cancelBut->Height() / 2));
                return run({"mousemove", "--sync", std::to_string(c.X), std::to_string(c.Y), "click", "1"});
            }});
    EXPECT_FALSE(r_pickers::Input(f, "Name", "Your name", value));
    EXPECT_EQ(stuck, -1);
    EXPECT_EQ(value, "Ada Lo") << "a typed text is not taken when the dialog is cancelled";
}

// The file picker's own window saving as a person does: a folder clicked in the tree, a file of it
// in the list (its name taken into the name box, OK offering to overwrite), a new name typed over
// it (OK offering to create it) and OK clicked. The picture, before OK, goes to
// build/shots/file_picker_used.png.
TEST_F(XvfbModalUsed, TheOwnFilePickerSavesByPointerAndKeys) {
    // The network manager an earlier test's form owned (and freed) is forgotten; the tree makes
    // its own, freed with this form and forgotten again at the end.
    r_network2_finalization();
    r_edit::UseWindowsFilePicker = false;
    const std::string dir = freshDir("Drawings");
    for (const char* f : {"harbour", "old town", "roads"}) std::filesystem::create_directories(dir + f);
    for (const char* f : {"plan.dra", "survey 2024.dra"}) writeAll(dir + f, std::string(3000, 'x'));
    for (const char* f : {"quay.dra", "pier.dra"}) writeAll(dir + "harbour/" + f, std::string(12000, 'x'));
    auto* picker = new TfilePicker(form.get());
    picker->setfilter(bSet().set(file_dra));
    picker->setdefaultExt(file_dra);
    picker->setgroupdir("drawings", dir);
    const auto shown = [&] {
        auto* d = dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow()));
        return d && d->Visible() && d->fwin == picker && picker->dl && picker->dl->Visible() ? d : nullptr;
    };
    const auto clickOn = [](TControl* c, int x, int y) {
        const TPoint p = c->ClientToScreen(Point(x, y));
        return run({"mousemove", "--sync", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
    };
    std::string overwriteCaption, createCaption;
    bool opened = false;
    int exitCode = -1;
    const std::string shot = std::string(KX_SHOTS_DIR) + "/file_picker_used.png";
    std::filesystem::create_directories(KX_SHOTS_DIR);
    std::filesystem::remove(shot);
    during({// The folder in the tree.
            [&] {
                if (!shown() || picker->path() != dir || !picker->dv->Selected()) return false;
                // The folder shown is opened by a double click on it, then its subfolder clicked.
                TTreeNode* at = picker->dv->Selected();
                TTreeNode* harbour = picker->dv->find(at, "harbour");
                if (!harbour || !at->Expanded()) {
                    const TRect r = picker->dv->textRect(at);
                    const TPoint p =
                        picker->dv->ClientToScreen(Point(r.Left + r.Width() / 2, r.Top + r.Height() / 2));
                    if (!opened)
                        opened = run({"mousemove", "--sync", std::to_string(p.X), std::to_string(p.Y),
                                      "click", "--repeat", "2", "1"});
                    return false;
                }
                const TRect r = picker->dv->textRect(harbour);
                return r.Width() > 0 && clickOn(picker->dv, r.Left + r.Width() / 2, r.Top + r.Height() / 2);
            },
            // A file of it in the list.
            [&] {
                if (picker->path() != dir + "harbour/") return false;
                for (int i = 0; i < picker->dl->Count(); ++i)
                    if (picker->dl->Item(i)->Caption == "quay.dra") {
                        const TRect r = picker->dl->itemRect(i);
                        return clickOn(picker->dl, 60, r.Top + r.Height() / 2);
                    }
                return false;
            },
            // A new name typed over it.
            [&] {
                if (picker->edit->Text() != "quay.dra") return false;
                overwriteCaption = picker->okBut->Caption();
                return clickOn(picker->edit, 20, picker->edit->Height() / 2) && run({"key", "ctrl+a"}) &&
                       run({"type", "--delay", "30", "quay plan"});
            },
            // The picture, then OK.
            [&] {
                auto* d = shown();
                if (!d || picker->edit->Text() != "quay plan") return false;
                createCaption = picker->okBut->Caption();
                Application->ProcessMessagesFor(300);
                const TPoint at = d->ClientToScreen(Point(0, 0));
                RunAndWait("import",
                           {"-window", "root", "-crop",
                            std::to_string(d->Width() + 8) + "x" + std::to_string(d->Height() + 34) + "+" +
                                std::to_string(at.X - 4) + "+" + std::to_string(at.Y - 30),
                            "+repage", shot},
                           exitCode, 20000);
                return clickOn(picker->okBut, picker->okBut->Width() / 2, picker->okBut->Height() / 2);
            }});
    EXPECT_TRUE(picker->save("drawings"));
    EXPECT_EQ(stuck, -1);
    EXPECT_EQ(picker->filename(), dir + "harbour/quay plan.dra");
    EXPECT_EQ(recentStore()->getrecent("drawings"), dir + "harbour/");
    EXPECT_EQ(overwriteCaption, os->wd("general", "Overwrite existing file"));
    EXPECT_EQ(createCaption, os->wd("general", "Create new file"));
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(shot));
    delete picker;
    r_network2_finalization();
    r_edit::UseWindowsFilePicker = true;
    os->unassign(recent, false);
    std::filesystem::remove_all(dir);
}

// The system's save dialog given the name of an existing file (typed, and Return pressed again while
// the dialog stays up: the first Return may only close the list of names completing the typed one).
// "Open or new" takes the file without a question about replacing it, as does a save told not to
// ask; the picker's save and the recent-file buttons' save ask (the question is a second window of
// the dialog's title): yes takes the file, no leaves the dialog up, then cancelled. The question
// over the picker's dialog goes to build/shots/picker_save_question.png.
TEST_F(XvfbModalUsed, OnlyASaveAsksAboutAnExistingFile) {
    const std::string dir = freshDir("Plans");
    writeAll(dir + "plan.dra", "x");
    const std::string shot = std::string(KX_SHOTS_DIR) + "/picker_save_question.png";
    std::filesystem::create_directories(std::string(KX_SHOTS_DIR));
    std::filesystem::remove(shot);
    const auto windows = [] {
        int code = -1;
        RunAndWait("sh", {"-c", "exit $(xdotool search --onlyvisible --name '^Save as$' | wc -l)"}, code,
                   20000);
        return code;
    };
    // The keys go to the dialog only once it has the focus. A window manager gives it back when the
    // question closes; the bare virtual display has none, so the focus stays nowhere and the keys
    // reach the window under the pointer (the form of an earlier test): the test gives it.
    const auto toDialog = [](const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"search",    "--onlyvisible", "--name",
                                         "^Save as$", "windowfocus",   "--sync"};
        args.insert(args.end(), keys.begin(), keys.end());
        return run(args);
    };
    rescue = [&] {
        // The question, when it is up, has the focus: Escape answers no; then the dialog's Escape.
        const int n = windows();
        if (n >= 2) run({"key", "Escape"});
        if (n == 1) toDialog({"key", "Escape"});
        return n > 0;
    };
    const auto picker = [&](bool save, bool prompt) {
        return [&, save, prompt](std::string& chosen) {
            auto* p = new TfilePicker(form.get());
            p->setfilter(bSet().set(file_dra));
            p->setdefaultExt(file_dra);
            p->setgroupdir("plans", dir);
            p->withOverwritePrompt = prompt;
            const bool ok = save ? p->save("plans") : p->openOrNew("plans");
            chosen = p->filename();
            delete p;
            return ok;
        };
    };
    const auto button = [&](std::string& chosen) {
        TwinFilePicker p;
        p.filter = bSet().set(file_dra);
        p.defaultext = file_dra;
        p.setpath(dir);
        const bool ok = p.save("plans");
        chosen = p.filename();
        return ok;
    };
    struct Case {
        const char* name;
        std::function<bool(std::string&)> pick;
        bool asks, yes;
    };
    const Case cases[] = {{"open or new", picker(false, true), false, false},
                          {"save", picker(true, true), true, false},
                          {"save told not to ask", picker(true, false), false, false},
                          {"recent-file button's save", button, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A question counts twice only when it comes again with no Return pressed since the last
        // one: on a loaded machine a Return sent again before the first question showed may bring
        // a second question, which is the dialog answering that Return.
        int asked = 0, tries = 0, returns = 0, unprompted = 0;
        bool questionUp = false;
        uint32_t last = 0;
        during({[&] {
            // Every 1.5 s once the dialog is up: the name typed over what the box holds and
            // Return pressed; the question answered; a dialog still up after the answer no, or
            // after many tries, cancelled.
            const int n = windows();
            if (n >= 2 && !questionUp) {
                ++asked;
                if (returns == 0) ++unprompted;
                returns = 0;
            }
            questionUp = n >= 2;
            if (n >= 1 && GetTickCount() - last > 1500) {
                if (n >= 2) {
                    if (!c.yes && !std::filesystem::exists(shot)) {
                        int code = -1;
                        RunAndWait("import", {"-window", "root", shot}, code, 20000);
                    }
                    run({"key", c.yes ? "alt+y" : "Escape"});
                } else if (asked > 0 || ++tries > 8) {
                    toDialog({"key", "Escape"});
                } else {
                    if (toDialog({"key", "ctrl+a"}) && run({"type", "--delay", "30", "plan.dra"}) &&
                        run({"key", "Return"}))
                        ++returns;
                }
                last = GetTickCount();
            }
            return n == 0 && (tries > 0 || asked > 0);
        }});
        std::string chosen;
        const bool taken = c.pick(chosen);
        EXPECT_EQ(stuck, -1) << "the dialog did not close: ended from outside";
        EXPECT_EQ(asked > 0, c.asks) << (c.asks ? "a question about replacing the file was expected"
                                                : "no question about replacing the file was expected");
        EXPECT_EQ(unprompted, 0) << "the question came more than once for one Return";
        EXPECT_EQ(taken, !c.asks || c.yes);
        if (taken) {
            EXPECT_EQ(chosen, dir + "plan.dra");
        }
    }
    EXPECT_TRUE(std::filesystem::exists(shot));
    rescue = nullptr;
    os->unassign(recent, false);
    std::filesystem::remove_all(dir);
}
