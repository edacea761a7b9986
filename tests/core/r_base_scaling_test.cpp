// Screen scaling of the environment object: design pixels, millimetres and font sizes on screens
// of several resolutions, the design-width factor, edge hit codes and the rescaling of controls.
#include "coretest.h"

#include "r_Font.h"
#include "registry.h"
#include "screen.h"
#include "stdctrls.h"

#include <cmath>

namespace {

// Fixture that replaces the measured scaling state by chosen values, so results do not depend on
// the screen of the machine. Calling screenAt again also takes back what a test did to fauto or
// the magnification.
class ScalingTest : public OsTest {
  protected:
    // A screen of dpi dots per inch with every other factor 1 (the offscreen screen reports 100).
    void screenAt(int dpi) {
        os->ffdpi = dpi;
        // 96 dpi counts as magnification 1, so 120 dpi gives 1.25 and 144 dpi gives 1.5, the
        // factors behind the expected values below.
        os->fffontMagnification = dpi / 96.0;
        os->fcorrect = 1;
        os->userFontMagnification = 1;
        os->fauto = 0;
        uiMagnify = 1;
    }
};

TEST_F(ScalingTest, DesignPixelsGrowWithTheScreensDpi) {
    struct Case {
        const char* name;
        int dpi, design, expected;
    } cases[] = {
        {"zero", 144, 0, 0},  {"96", 96, 10, 10},          {"120 rounds 12.5 to even", 120, 10, 12},
        {"144", 144, 10, 15}, {"negative", 144, -10, -15},
    };
    // At 120 dpi, 10 design pixels become 12.5, which rounds to the even 12, and shrinkPixels
    // turns 12 / 1.25 = 9.6 back into 10. The int and double forms of gp must agree for each case,
    // negative ones included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screenAt(c.dpi);
        EXPECT_EQ(os->gp(c.design), c.expected);
        EXPECT_EQ(os->gp(static_cast<double>(c.design)), c.expected);
        EXPECT_EQ(os->shrinkPixels(c.expected), c.design);
    }
    // Magnification 1 leaves the design-width factor as the one thing that can change the result
    // of gpd.
    screenAt(96);
    os->setdesignWidth(1);
    EXPECT_DOUBLE_EQ(os->fauto, Screen->Width() / 1920.0);
    EXPECT_DOUBLE_EQ(os->gpd(100), 100 * Screen->Width() / 1920.0);
    os->setdesignWidth(0);
    EXPECT_EQ(os->fauto, 0);
}

TEST_F(ScalingTest, TheFirstDpiReadFixesTheMagnification) {
    // Zero stands for a resolution not read yet: getdpi then has to fill in ffdpi and derive the
    // magnification from it. With 100 dots per inch that is 100 / 96, and 100 / 25.4 pixels per
    // millimetre.
    os->ffdpi = 0;
    const double dpi = os->getdpi();
    EXPECT_GE(dpi, 96);
    EXPECT_DOUBLE_EQ(os->fffontMagnification, os->ffdpi / 96.0);
    EXPECT_DOUBLE_EQ(os->RawScreenPpmm(), os->ffdpi / 25.4);
    // The correction divides: a factor of 2 halves both the dots per inch and the pixels per
    // millimetre.
    os->setcorrect(2);
    EXPECT_DOUBLE_EQ(os->screenDPI(), os->ffdpi / 2.0);
    EXPECT_DOUBLE_EQ(os->screenPPMM(), os->ffdpi / 25.4 / 2);
}

TEST_F(ScalingTest, MillimetresBecomeAtLeastOnePixel) {
    screenAt(96);
    // With 4 pixels per millimetre, 0.01 mm is 0.04 pixels and is raised to 1. Zero stays 0 and -1
    // mm gives -4, so the minimum holds for positive lengths.
    os->fppmm = 4;
    EXPECT_EQ(os->pixels(0.01), 1);
    EXPECT_EQ(os->pixels(0), 0);
    EXPECT_EQ(os->pixels(2.5), 10);
    EXPECT_EQ(os->pixels(-1), -4);
}

TEST_F(ScalingTest, FontSizes) {
    screenAt(96);
    os->fontTypeFactor = 1;
    os->ffontname = "Open Sans";
    EXPECT_EQ(os->fontsize(8.0), 8);
    // The 8.4 and 10.5 below come from a factor of 1.05 that goes with the name Tahoma, although
    // fontTypeFactor is still 1.
    os->ffontname = "Tahoma";
    EXPECT_EQ(os->fontsize(8.0), 8);   // 8.4 truncated
    EXPECT_EQ(os->fontsize(10.0), 10); // 10.5
    // A named font is sized with its own factor; the current font and factor stay.
    const double serif = fontman->fontfactor("Liberation Serif");
    EXPECT_EQ(os->fontsize("Liberation Serif", 20), static_cast<int>(20 * serif));
    EXPECT_EQ(os->ffontname, "Tahoma");
    EXPECT_EQ(os->fontTypeFactor, 1);
    screenAt(144);
    EXPECT_EQ(os->fontsize("Arial", 8), 12);
    // Even at a tenth of the normal magnification the size asked for without an argument is 5.
    os->fffontMagnification = 0.1;
    EXPECT_EQ(os->fontsize(), 5);
    screenAt(96);
    // A negative fauto counts by its amount for ArialFontSize: 8 * 1.5 = 12.
    os->fauto = -1.5; // the fontsize family ignores the design-width factor, Arial sizes do not
    EXPECT_EQ(os->fontsize("Arial", 8), 8);
    EXPECT_EQ(os->ArialFontSize(8), 12);
}

TEST_F(ScalingTest, WindowsScalingIsTheAppliedDpi) {
    os->UseWindowsfontScaling();
    TRegistry reg;
    reg.setRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Control Panel\\Desktop\\WindowMetrics"));
    // The factor is stored negative, unlike the positive one of setdesignWidth. An applied dpi of
    // 144 would give -1.5.
    EXPECT_DOUBLE_EQ(os->fauto, -reg.ReadInteger("AppliedDPI") / 96.0);
}

TEST_F(ScalingTest, UserInterfaceFontFallsBackToAnInstalledOne) {
    os->setfontname("Arial");
    EXPECT_EQ(os->fontname(), "Arial");
    EXPECT_DOUBLE_EQ(os->fontTypeFactor, 1);
    // The fallback is compared with the font manager's own answer for "Open", so the test does not
    // depend on the full name of the installed font.
    os->fdeffontname = "Open";
    os->setfontname("No Such Font Here");
    EXPECT_EQ(os->fontname(), fontman->getFontName("Open"));
    EXPECT_GE(Screen->Fonts()->IndexOf(os->fontname()), 0);
    EXPECT_GT(os->fontTypeFactor, 0);
    // With neither a wanted name nor a default, the result still has to be an installed font.
    os->fdeffontname.clear();
    os->setfontname("");
    EXPECT_GE(Screen->Fonts()->IndexOf(os->fontname()), 0);
}

TEST_F(ScalingTest, HitboxCodesAndCursors) {
    // The code is a sum: 1 top, 2 left, 4 bottom, 8 right, and 512 for a point inside the box. So
    // (100,100) gives 512 + 1 + 2 = 515, while (200,150) gives 4 + 8 = 12, as the right and bottom
    // edges lie outside. A distance equal to the snap of 3 still counts (x = 97), 4 does not.
    const TRect box = Rect(100, 100, 200, 150);
    struct Case {
        const char* name;
        int x, y, code, cursor;
    } cases[] = {
        {"far outside", 0, 0, 0, crDefault},
        {"top-left corner", 100, 100, 515, crSizeNWSE},
        {"just outside left", 97, 120, 2, crSizeWE},
        {"beyond snap", 96, 120, 0, crDefault},
        {"inside", 150, 125, 512, crSizeAll},
        {"top edge", 150, 101, 513, crSizeNS},
        {"bottom-right", 200, 150, 12, crSizeNWSE},
        {"top-right", 201, 99, 9, crSizeNESW},
        {"bottom-left inside", 101, 148, 518, crSizeNESW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is none of the expected cursors, so a hitbox that left the argument untouched on a
        // miss would fail.
        int cursor = 99;
        EXPECT_EQ(os->hitbox(box, c.x, c.y, 3, cursor), c.code);
        EXPECT_EQ(cursor, c.cursor);
        EXPECT_EQ(os->hitbox(box, c.x, c.y, 3), c.code);
    }
    // Left and right bands together on a box narrower than twice the snap.
    EXPECT_EQ(os->hitbox(Rect(0, 0, 4, 100), 2, 50, 3), 512 + 10);
}

TEST_F(ScalingTest, WorkAreaIsTheFirstMonitorsOrAllOfThem) {
    const TRect first = Screen->Monitors(0)->WorkareaRect;
    EXPECT_EQ(os->workarea(), first);
    os->useAllMonitors = true;
    EXPECT_EQ(os->workarea(), first); // one monitor here
}

class TKXbutton : public TCustomControl {
    KX_CLASS(TKXbutton, r_test)
  public:
    using TCustomControl::TCustomControl;
    int rescales = 0;
    void WndProc(TMessage& m) override {
        if (m.Msg == 0x8001) ++rescales;
        TCustomControl::WndProc(m);
    }
};
// Derived from TKXbutton but with another class name; it gets no message, which shows that the
// name counts and not the inheritance.
class TKXbuttonLike : public TKXbutton {
    KX_CLASS(TKXbuttonLike, r_test)
  public:
    using TKXbutton::TKXbutton;
};

TEST_F(ScalingTest, RescalingAControlTree) {
    screenAt(144); // magnification 1.5 from 1
    os->ffontname = "Arial";
    TCustomControl form(nullptr);
    auto* panel = new TCustomControl(nullptr);
    panel->setParent(&form);
    auto* button = new TKXbutton(nullptr);
    button->setParent(panel);
    button->Font.setSize(10);
    auto* other = new TKXbuttonLike(nullptr);
    other->setParent(panel);
    auto* combo = new TComboBox(nullptr);
    combo->setParent(&form);
    combo->ItemHeight = 16;
    auto* label = new TLabel(nullptr);
    label->setParent(&form);
    label->Font.setSize(8);
    label->Font.Name = "Courier New";
    auto* grid = new TStringGrid(nullptr);
    grid->setParent(&form);
    grid->setColCount(2);
    grid->setColWidths(1, 40);
    auto* check = new TCheckBox(nullptr);
    check->setParent(&form);
    // The walk goes down the whole tree: the button sits two levels below the form. Sizes grow by
    // 1.5 (16 to 24, 8 to 12, 10 to 15, 40 to 60), and the label takes the interface font.
    os->RescaleControl(&form);
    EXPECT_EQ(combo->ItemHeight, 24);
    EXPECT_EQ(label->Font.Size(), 12);
    EXPECT_EQ(label->Font.Name, "Arial");
    EXPECT_EQ(button->Font.Size(), 15);
    EXPECT_EQ(grid->ColWidths(1), 60);
    EXPECT_EQ(grid->DefaultRowHeight, os->fontsize(14.0));
    EXPECT_TRUE(check->ParentColor);
    EXPECT_EQ(button->rescales, 0); // posted, not sent
    // The posted message is delivered when the message loop runs.
    Application->ProcessMessages();
    EXPECT_EQ(button->rescales, 1);
    EXPECT_EQ(other->rescales, 0);
}

} // namespace
