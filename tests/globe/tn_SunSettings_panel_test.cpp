// The customisation panel offscreen on an ini in memory: enabled states with and without a logo,
// the logo button's two ways, the margin as a whole number, a vanished logo, layout and painting.
#include "forms.h"
#include "pickertest.h"
#include "pngtest.h"
#include "r_LiteIni.h"
#include "r_colourPick.h"
#include "r_edit.h"
#include "r_edit2.h"
#include "sqlitetest.h"
#include "tn_SunSettings.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

// Each test gets its own ini, a logo file and a shown form with one page. The raw pointers are not
// deleted here: the page is given the form as its owner, and the panel the page.
class CustomPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = sqlDir("customPanel");
        logo = dir + "logo.png";
        // The text is no real picture, as a file that exists is enough. The unnamed stream closes
        // at the end of this statement, before a panel looks for the file.
        std::ofstream(logo) << "picture";
        form = std::make_unique<TForm>(nullptr);
        form->BorderStyle = bsNone;
        form->SetBounds(40, 40, 700, 400);
        form->Show();
        page = new TKXcontrol(form.get());
        page->setParent(form.get());
        page->colour = 0x958F8A;
        page->SetBounds(0, 0, 700, 400);
        Application->ProcessMessages();
    }
    void TearDown() override { form.reset(); }
    // Write the settings before calling this: the panel has read them when it returns. The width
    // of 600 is well over the hundred pixels below which the panel leaves its controls where they
    // are.
    TcustomPanel* make() {
        auto* p = new TcustomPanel(page, &ini);
        p->setParent(page);
        p->SetBounds(0, 0, 600, 220);
        Application->ProcessMessages();
        return p;
    }
    static void click(TWinControl* c, int x, int y) {
        SimulateMouse(c->Handle(), WM_MOUSEMOVE, x, y);
        SimulateMouse(c->Handle(), WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        SimulateMouse(c->Handle(), WM_LBUTTONUP, x, y);
        Application->ProcessMessages();
    }
    std::string setting(const std::string& key) const { return ini.readString("settings", key, "<none>"); }
    std::string dir, logo;
    TiniLite ini{""};
    std::unique_ptr<TForm> form;
    TKXcontrol* page = nullptr;
};

} // namespace

TEST_F(CustomPanelTest, WithoutALogoOnlyTheLogoButtonIsLive) {
    // Even with the clock on, the box for its side stays disabled below: a missing logo outweighs
    // "show clock".
    ini.writeString("settings", "show clock", "yes");
    TcustomPanel* p = make();
    EXPECT_EQ(p->colour, page->colour) << "the page's colour";
    EXPECT_EQ(p->colour2, os->FadeColour(page->colour, 0, 12));
    EXPECT_EQ(p->openBut->Caption(), "Choose logo file (png,jpg,bmp,tif)");
    EXPECT_TRUE(p->openBut->enabled());
    EXPECT_FALSE(p->colourBut->enabled());
    EXPECT_FALSE(p->clockBut->enabled());
    EXPECT_FALSE(p->marginBox->enabled());
    EXPECT_FALSE(p->leftBox->enabled());
    // The defaults of the keys.
    EXPECT_EQ(p->colourBut->colourI(), 0);
    EXPECT_EQ(p->clockBut->colourI(), 65535);
    EXPECT_EQ(p->marginBox->valuei(), 20);
}

TEST_F(CustomPanelTest, WithALogoTheClockSideFollowsShowClock) {
    ini.writeString("settings", "logo file", logo);
    ini.writeString("settings", "left clock", "yes");
    ini.writeInteger("settings", "back colour", 0x123456);
    TcustomPanel* p = make();
    EXPECT_EQ(p->openBut->Caption(), "Clear logo file");
    EXPECT_TRUE(p->colourBut->enabled());
    EXPECT_TRUE(p->clockBut->enabled());
    EXPECT_TRUE(p->marginBox->enabled());
    EXPECT_TRUE(p->leftBox->enabled()) << "\"show clock\" absent reads as yes";
    EXPECT_TRUE(p->leftBox->checked());
    EXPECT_EQ(p->colourBut->colourI(), 0x123456);
    ini.writeString("settings", "show clock", "no");
    // reenter() makes the panel take up the new setting. The box for the clock's side goes dead,
    // while the colour button stays live with the logo.
    p->reenter();
    EXPECT_FALSE(p->leftBox->enabled());
    EXPECT_TRUE(p->colourBut->enabled());
}

TEST_F(CustomPanelTest, TheLogoButtonClearsALogoWithoutAskingAndWritesAChosenOne) {
    ini.writeString("settings", "logo file", logo);
    TcustomPanel* p = make();
    int asked = 0;
    std::string answer;
    // Stands in for the file dialog. The answer is captured by reference and changed between
    // clicks: while it is empty, the function returns false like a cancelled dialog.
    p->chooseLogo = [&](TcustomPanel* panel, std::string& filename) {
        EXPECT_EQ(panel, p);
        ++asked;
        filename = answer;
        return !answer.empty();
    };
    click(p->openBut, 4, 4);
    EXPECT_EQ(asked, 0) << "a set logo is cleared without a choice";
    EXPECT_EQ(setting("logo file"), "");
    EXPECT_EQ(p->logofile, "");
    EXPECT_EQ(p->openBut->Caption(), "Choose logo file (png,jpg,bmp,tif)");
    EXPECT_FALSE(p->colourBut->enabled());
    // A cancelled choice changes nothing.
    click(p->openBut, 4, 4);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(setting("logo file"), "");
    EXPECT_FALSE(p->colourBut->enabled());
    // A chosen file is written and the options come alive.
    answer = logo;
    click(p->openBut, 4, 4);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(setting("logo file"), logo);
    EXPECT_EQ(p->openBut->Caption(), "Clear logo file");
    EXPECT_TRUE(p->colourBut->enabled());
    EXPECT_TRUE(p->marginBox->enabled());
}

TEST_F(CustomPanelTest, ALogoChosenInTheFilePickerIsWritten) {
    const std::string picture = dir + "picked.png";
    // Two rows, each of one filter byte and two pixels of three bytes: 2 * (1 + 6) = 14 bytes,
    // with the rows starting at 0 and 7.
    std::vector<uint8_t> rows(2 * (1 + 2 * 3), 200);
    rows[0] = rows[7] = 0; // each row unfiltered
    ASSERT_TRUE(writePng(picture, 2, 2, 2, rows));
    TcustomPanel* p = make();
    {
        // One function for each step of the picker. The folder and the type come before the file,
        // which has to be listed to be clicked. The inner block ends the life of these answers
        // before the later clicks.
        PickerAnswers answers({[](r_pick::Tpick*, r_edit::TKXdlg*) {},
                               [&](r_pick::Tpick* q, r_edit::TKXdlg*) { q->setPath(dir); },
                               // The pictures are listed by type: PNG chosen in the type list.
                               [](r_pick::Tpick* q, r_edit::TKXdlg*) {
                                   ASSERT_NE(q->typeBox, nullptr);
                                   q->typeBox->setitemId(140);
                                   q->doClick(q->typeBox);
                               },
                               [&](r_pick::Tpick* q, r_edit::TKXdlg*) { PickerAnswers::clickFile(q, "picked.png"); },
                               [](r_pick::Tpick*, r_edit::TKXdlg* d) { d->ok(); }});
        click(p->openBut, 4, 4);
    }
    EXPECT_EQ(setting("logo file"), picture);
    EXPECT_EQ(p->openBut->Caption(), "Clear logo file");
    EXPECT_TRUE(p->colourBut->enabled());
    // A cancelled picker changes nothing.
    click(p->openBut, 4, 4);
    {
        // The click before this block cleared the logo, so the next one opens the picker, which is
        // cancelled at its first step.
        PickerAnswers answers({[](r_pick::Tpick*, r_edit::TKXdlg* d) { d->cancel(); }});
        click(p->openBut, 4, 4);
    }
    EXPECT_EQ(setting("logo file"), "");
    EXPECT_FALSE(p->colourBut->enabled());
}

TEST_F(CustomPanelTest, ChangesAreWrittenAtOnceTheMarginAsAWholeNumber) {
    ini.writeString("settings", "logo file", logo);
    TcustomPanel* p = make();
    // A value with a fraction: copied as it is, its text would hold a '.', which the second check
    // rules out. Comparing with valuei() leaves open which way 33.6 is rounded.
    p->marginBox->setValue(33.6);
    p->doClick(p->marginBox);
    EXPECT_EQ(setting("margin"), std::to_string(p->marginBox->valuei()));
    EXPECT_EQ(setting("margin").find('.'), std::string::npos);
    // The two buttons get different colours, so keys mixed up between them would show, and the
    // default of -1 matches neither if nothing was written.
    p->colourBut->setcolourI(0x00FF00);
    p->doClick(p->colourBut);
    EXPECT_EQ(ini.readInteger("settings", "back colour", -1), 0x00FF00);
    p->clockBut->setcolourI(0x0000FF);
    p->doClick(p->clockBut);
    EXPECT_EQ(ini.readInteger("settings", "clock colour", -1), 0x0000FF);
    p->leftBox->setchecked(true);
    p->doClick(p->leftBox);
    EXPECT_EQ(setting("left clock"), "yes");
    p->leftBox->setchecked(false);
    p->doClick(p->leftBox);
    EXPECT_EQ(setting("left clock"), "no");
}

TEST_F(CustomPanelTest, AVanishedLogoIsForgotten) {
    // Nothing creates this file. The panel has to forget it both in its own field and in the ini,
    // without a click.
    const std::string gone = dir + "gone.png";
    ini.writeString("settings", "logo file", gone);
    TcustomPanel* p = make();
    EXPECT_EQ(p->logofile, "");
    EXPECT_EQ(setting("logo file"), "");
    EXPECT_FALSE(p->colourBut->enabled());
}

TEST_F(CustomPanelTest, LayoutAndUnderAHundredPixelsNothingMoves) {
    TcustomPanel* p = make();
    // If gp gave back its argument, the logo button would be at 104, the colour button at 132, the
    // margin box 4 higher at 128 and the clock button at 160.
    const int left = os->gp(8), top = os->gp(104), row = os->gp(28);
    EXPECT_EQ(p->openBut->Left(), left);
    EXPECT_EQ(p->openBut->Top(), top);
    EXPECT_EQ(p->colourBut->Top(), top + row);
    EXPECT_EQ(p->marginBox->Left(), left + p->colourBut->Width() + os->gp(16));
    EXPECT_EQ(p->marginBox->Top(), top + row - os->gp(4));
    EXPECT_EQ(p->clockBut->Top(), top + 2 * row);
    EXPECT_EQ(p->leftBox->Left(), left + p->clockBut->Width() + os->gp(12));
    EXPECT_EQ(p->leftBox->Height(), os->gp(16));
    EXPECT_EQ(p->leftBox->Width(), p->leftBox->NaturalWidth()) << "the check box sizes itself to its caption";
    const TRect before = p->leftBox->BoundsRect();
    // 99 is the widest size that must leave the controls alone.
    p->SetBounds(0, 0, 99, 220);
    Application->ProcessMessages();
    EXPECT_EQ(p->leftBox->BoundsRect(), before);
    EXPECT_EQ(p->openBut->Top(), top);
}

TEST_F(CustomPanelTest, PaintsThePageColourAboveTheOptionsBoxAndTheLogoName) {
    ini.writeString("settings", "logo file", logo);
    TcustomPanel* p = make();
    p->PaintTo();
    EXPECT_EQ(p->PaintedPixel(p->Width() / 2, 2), static_cast<TColor>(p->colour));
    // The options box starts 22 above the button and keeps 4 from the left and bottom edges, in gp
    // units. Its corners are probed one pixel inside.
    const int boxTop = p->openBut->Top() - os->gp(22);
    EXPECT_EQ(p->PaintedPixel(os->gp(4) + 1, boxTop + 1), static_cast<TColor>(p->colour2));
    EXPECT_EQ(p->PaintedPixel(os->gp(4) + 1, p->Height() - os->gp(4) - 1), static_cast<TColor>(p->colour2));
    // The name in white right of the button (smoothed: light pixels, none on the box's colour).
    const int x0 = p->openBut->Left() + p->openBut->Width() + os->gp(4);
    int light = 0;
    for (int x = x0; x < x0 + 200; ++x)
        for (int y = p->openBut->Top(); y < p->openBut->Top() + p->openBut->Height(); ++y) {
            const TColor c = p->PaintedPixel(x, y);
            // Adds 1 when each of the three colour bytes is at least 0xC0: 0xE0E0E0 counts, the
            // page's 0x958F8A does not.
            light += (c & 0xFF) >= 0xC0 && ((c >> 8) & 0xFF) >= 0xC0 && ((c >> 16) & 0xFF) >= 0xC0;
        }
    EXPECT_GT(light, 40);
    EXPECT_TRUE(saveControlPng(*p, besideTheProgram("custom_panel.png")));
}
