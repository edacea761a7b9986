// The value controls used as a person uses them, under a virtual X display (run as
// "controls_xvfb"): the real pointer and keyboard (xdotool) click check boxes, drag and type into a
// slider, open a combo box's list and choose with the arrow keys, and type a refused and an
// accepted text into an edit with buttons; disabled controls beside them ignore the same input.
// The picture, with the focus in the edit and the slider's end-strip hint up, goes to
// build/shots/controls_used.png.
#include "controlstest.h"
#include "r_edit.h"

#include "process.h"

#include "xscreen.h"

#include <filesystem>

using namespace r_edit;

namespace {

class XvfbControlsUsed : public FormTest {
  protected:
    void SetUp() override {
        if (!onAnXDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
        FormTest::SetUp();
        setNonInteractive(false);
        form->SetBounds(240, 150, 560, 360);
        form->setColor(dlgColour);
        Application->ProcessMessagesFor(300);
    }
    void TearDown() override {
        setNonInteractive(true);
        FormTest::TearDown();
    }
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

    const std::string dir = KX_SHOTS_DIR;
    std::filesystem::create_directories(dir);
    const std::string shot = dir + "/controls_used.png";
    std::filesystem::remove(shot);
    const TPoint origin = f->ClientToScreen(Point(0, 0));
    int exitCode = -1;
    RunAndWait("import",
               {"-window", "root", "-crop",
                std::to_string(f->ClientWidth()) + "x" + std::to_string(f->ClientHeight()) + "+" +
                    std::to_string(origin.X) + "+" + std::to_string(origin.Y),
                "+repage", shot},
               exitCode, 20000);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(shot));
    Application->CancelHint();
}
