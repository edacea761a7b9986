// The colour picker's palette, texts and files, and the colour button.
#include "controlstest.h"
#include "r_File.h"
#include "r_colourPick.h"

#include "dialogs.h"

#include <filesystem>

using namespace r_edit;
using namespace r_colourPick;

namespace {

// A test may set styleManHook or cause recent to be assigned, and both outlive the test's own
// pickers. TearDown therefore undoes them before the base class takes the form down.
class ColourPickTest : public InteractiveTest {
  protected:
    void TearDown() override {
        // A hook left set would add its entry to the pickers of later tests, and the check for an
        // empty list without a hook would then fail.
        styleManHook = {};
        if (recent) os->unassign(recent, false);
        InteractiveTest::TearDown();
    }
    // Call this only from a step given to during(), while the dialog's modal loop runs. The cast
    // gives null when the control in front is not a TKXdlg.
    static TKXdlg* shownDialog() { return dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow())); }
    static void press(TKXbutton* b) { click(b, 4, 4); }
};

} // namespace

TEST_F(ColourPickTest, ThePaletteRunsFromBlackToWhite) {
    TcolourPick p(form.get());
    EXPECT_EQ(p.cellColour(24, 4), 0xFFFFFF);
    EXPECT_EQ(p.cellColour(0, 0), 0);
    // Colours hold red in the low byte, then green, then blue. Row j gives j steps of red, column
    // i gives i / 5 steps of green and i % 5 steps of blue. One step is 0x40 and the fourth is
    // 0xFF, so cell (24, 4), with four steps of each, is white.
    EXPECT_EQ(p.cellColour(0, 1), 0x000040) << "rows step red";
    EXPECT_EQ(p.cellColour(5, 0), 0x004000) << "each five columns step green";
    EXPECT_EQ(p.cellColour(1, 0), 0x400000) << "columns within five step blue";
    // The painted cells: the first and the last.
    EXPECT_EQ(p.bm->Canvas()->Pixels(2, 2), 0);
    EXPECT_EQ(p.bm->Canvas()->Pixels(p.bm->Width() - 2, p.bm->Height() - 2), 0xFFFFFF);
    // Whiteness 75: every cell three quarters of the way to white; the spot follows.
    p.whiteness = 75;
    EXPECT_EQ(p.cellColour(0, 0), os->FadeColour(0, 0xFFFFFF, 75));
    // The spot is found by comparing the colour with the cells as whitened now, so a cell's own
    // colour leads back to its column and row. 0x123456 equals no cell and gives -1.
    p.setcolour(p.cellColour(7, 2));
    EXPECT_EQ(p.spotx, 7);
    EXPECT_EQ(p.spoty, 2);
    p.setcolour(0x123456);
    EXPECT_EQ(p.spotx, -1);
    // A click on a cell takes its colour.
    int i = 0, j = 0;
    // Right and Bottom lie just past the palette, so the last pixel inside is one less on each
    // axis.
    ASSERT_TRUE(p.cellAt(p.palBox.Right - 1, p.palBox.Bottom - 1, i, j));
    EXPECT_EQ(i, 24);
    EXPECT_EQ(j, 4);
    EXPECT_FALSE(p.cellAt(p.palBox.Right + 1, p.palBox.Top, i, j));
}

TEST_F(ColourPickTest, TypedTextsAndSliderChannels) {
    TcolourPick p(form.get());
    int changes = 0;
    p.onChange = [&](TObject*) { ++changes; };
    // Starts away from 100, so that the check below proves a typed colour sets the intensity back
    // to 100.
    p.setintensity(40);
    // The text is in the order red, green, blue while the number has red lowest: FF8000 is red
    // 255, green 128, blue 0, which reads 0x0080FF as a colour.
    p.hexedit->setText("FF8000");
    p.dochange(p.hexedit);
    EXPECT_EQ(p.colour(), 0x0080FF);
    EXPECT_EQ(p.intensity(), 100);
    EXPECT_EQ(p.rgbEdit->text(), "255:128:0");
    // The text colour tells whether the entry was accepted: blue (0xFF0000) for a valid text, dark
    // red (0x000080) for a refused one.
    EXPECT_EQ(p.hexedit->Font.Color, 0xFF0000);
    // One digit too few, then six characters with a letter beyond F, then six with a space among
    // them. Length and digits both have to be checked.
    for (const char* bad : {"FF800", "FF80G0", "FF 800"}) {
        SCOPED_TRACE(bad);
        p.hexedit->setText(bad);
        p.dochange(p.hexedit);
        EXPECT_EQ(p.hexedit->Font.Color, 0x000080);
        EXPECT_EQ(p.colour(), 0x0080FF) << "nothing changes";
    }
    p.setcolour(0);
    p.rgbEdit->setText("255:128:0");
    p.dochange(p.rgbEdit);
    EXPECT_EQ(p.colour(), 0x0080FF);
    EXPECT_EQ(p.Hexstr(), "FF8000");
    // A part above 255, a missing part, a part that is no number, and no text at all.
    for (const char* bad : {"256:0:0", "1:2", "1:2:x", ""}) {
        SCOPED_TRACE(bad);
        p.rgbEdit->setText(bad);
        p.dochange(p.rgbEdit);
        EXPECT_EQ(p.rgbEdit->Font.Color, 0x000080);
    }
    // One call for each dochange above: one good and three bad hex texts, one good and four bad
    // triples. Refused texts are told too, while setcolour and setintensity tell nothing.
    EXPECT_EQ(changes, 9);
    changes = 0;
    // 50 per cent of 255 is 127.5 and gives 128, but 30 per cent is 76.5 and gives 76. Halves go
    // to the even number; plain rounding up would give 77.
    EXPECT_EQ(TcolourPick::channelFromPercent(50), 128);
    EXPECT_EQ(TcolourPick::channelFromPercent(30), 76);
    EXPECT_EQ(TcolourPick::channelFromPercent(100), 255);
    // The text form and the four-byte form.
    p.setintensity(60);
    p.setcolour(0x0000FF);
    EXPECT_EQ(p.getstr(), colourNameFromRGB(0x0000FF) + ":60");
    // The intensity sits in the top byte above the three colour bytes, and setrgbp takes the same
    // layout apart again.
    EXPECT_EQ(p.getRGBP(), (60u << 24) | 0x0000FFu);
    p.setrgbp((30u << 24) | 0x00FF00u);
    EXPECT_EQ(p.intensity(), 30);
    EXPECT_EQ(p.colour(), 0x00FF00);
    p.setstr("none");
    EXPECT_TRUE(p.NoColour());
    EXPECT_EQ(p.getstr(), "none");
    // RGBstr still gives a full triple, white, when there is no colour.
    EXPECT_EQ(p.RGBstr(), "255:255:255");
    // The "No colour" box.
    p.setcolour(0x00FF00);
    p.noBox->setchecked(true);
    // Ticking the box in code is followed by dochange, which is where the picker acts on the box's
    // new state.
    p.dochange(p.noBox);
    EXPECT_TRUE(p.NoColour());
    EXPECT_FALSE(p.openBut->enabled());
    p.noBox->setchecked(false);
    p.dochange(p.noBox);
    EXPECT_FALSE(p.NoColour());
    // Lighter and darker: 2 per cent toward white or black.
    p.setcolour(0x000080);
    p.dochange(p.upBut);
    EXPECT_EQ(p.colour(), os->FadeColour(0x000080, 0xFFFFFF, 2));
}

TEST_F(ColourPickTest, AColourFileIsSavedAndLoadedBack) {
    const std::string dir = freshDir("colours");
    TcolourPick p(form.get());
    p.setintensity(70);
    p.setcolour(0x3366CC);
    // With fname set directly, dochange saves to that path and no file dialog has to be answered.
    p.saveBut->fname = dir + "sky.KXcolour";
    int changes = 0;
    p.onChange = [&](TObject*) { ++changes; };
    p.dochange(p.saveBut);
    EXPECT_EQ(changes, 0) << "saving fires nothing";
    // A second picker, so that the colour and intensity can only have come from the file.
    TcolourPick q(form.get());
    q.openBut->fname = dir + "sky.KXcolour";
    q.dochange(q.openBut);
    EXPECT_EQ(q.colour(), 0x3366CC);
    EXPECT_EQ(q.intensity(), 70);
    // A file that cannot be replaced stays as it was.
    const std::string before = readAll(dir + "sky.KXcolour");
    std::filesystem::permissions(dir + "sky.KXcolour", std::filesystem::perms::owner_read);
    p.setcolour(0x000000);
    EXPECT_FALSE(p.saveColourFile(dir + "sky.KXcolour"));
    EXPECT_EQ(readAll(dir + "sky.KXcolour"), before);
    // Values out of range are kept within their ranges.
    writeAll(dir + "odd.KXcolour", "[unnamed colour]\r\nred=300\r\ngreen=-4\r\nintensity=250\r\n");
    q.openBut->fname = dir + "odd.KXcolour";
    q.dochange(q.openBut);
    // Red 300 is cut to 255, green -4 is raised to 0 and the absent blue counts as 0, which
    // together make pure red. Intensity 250 is cut to 100.
    EXPECT_EQ(q.colour(), 0x0000FF);
    EXPECT_EQ(q.intensity(), 100);
    // A missing file gives black at 100.
    q.openBut->fname = dir + "missing.KXcolour";
    q.dochange(q.openBut);
    // The picker held red from the file before, so black shows that a failed load does not keep
    // the old colour.
    EXPECT_EQ(q.colour(), 0);
    EXPECT_EQ(q.intensity(), 100);
}

TEST_F(ColourPickTest, TheMapColourEntryGivesTheStyleManagersLastColour) {
    {
        TcolourPick none(form.get());
        EXPECT_EQ(none.openBut->customList->Count(), 0) << "no hook, no entry";
    }
    // Set before the picker is made, because its list is checked with no refresh in between.
    styleManHook.lastcolour = [] { return 0x00FF00; };
    TcolourPick p(form.get());
    p.SetBounds(0, 0, p.Width(), p.Height());
    p.setParent(form.get());
    ASSERT_EQ(p.openBut->customList->Count(), 1);
    EXPECT_EQ(p.openBut->customList->Ids(0), 10);
    // The keys are handed over before click(), which does not return until the menu has closed.
    during({[&] { key(VK_DOWN); }, [&] { key(VK_RETURN); }});
    p.openBut->click();
    EXPECT_EQ(p.colour(), 0x00FF00);
    EXPECT_EQ(p.intensity(), 100);
}

TEST_F(ColourPickTest, TheDialogsNoButtonChoosesNoColour) {
    TcolourPick p(form.get());
    p.withNoColour = true;
    p.setintensity(40);
    p.setcolour(0x0000FF);
    std::string noCaption;
    during({[&] {
        TKXdlg* d = shownDialog();
        ASSERT_NE(d, nullptr);
        // Copied out here because the dialog is gone by the time execute() returns.
        noCaption = d->noBut->Caption();
        press(d->noBut);
    }});
    EXPECT_TRUE(p.execute());
    EXPECT_EQ(noCaption, "No colour");
    EXPECT_TRUE(p.NoColour());
    // No colour is held as -1, and choosing it also replaces the intensity of 40 with 100.
    EXPECT_EQ(p.colour(), -1);
    EXPECT_EQ(p.intensity(), 100);
    // Cancel: false, nothing changes.
    p.setcolour(0x00FF00);
    during({[&] { shownDialog()->cancel(); }});
    EXPECT_FALSE(p.execute());
    EXPECT_EQ(p.colour(), 0x00FF00);
}

TEST_F(ColourPickTest, TheButtonsColourTexts) {
    auto* b = new TcolourButton(form.get());
    b->SetBounds(20, 20, 120, 24);
    // colourI is the selected colour with its tint worked in: white faded toward the colour by the
    // tint's per cent.
    EXPECT_EQ(b->colourI(), os->FadeColour(0xFFFFFF, 0, 50)) << "black at tint 50: mid grey";
    EXPECT_EQ(b->swatchLook(), 0);
    b->setcolourstr("red:40");
    EXPECT_EQ(b->selectedColour, 0x0000FF);
    EXPECT_EQ(b->selectedTint, 40);
    EXPECT_EQ(b->colourstr(), "red:40");
    EXPECT_EQ(b->colour()->base, 0x0000FF);
    // The number given is taken as the finished colour, so the tint becomes 100 and replaces the
    // 40 set above.
    b->setcolourI(0x0000FF);
    EXPECT_EQ(b->selectedTint, 100);
    b->PaintTo();
    const TRect sw = b->swatchBox();
    const int cx = (sw.Left + sw.Right) / 2, cy = (sw.Top + sw.Bottom) / 2;
    EXPECT_EQ(b->PaintedPixel(cx, cy), 0x0000FF) << "a pure red swatch";
    b->setcolourstr("none");
    EXPECT_EQ(b->selectedColour, -1);
    EXPECT_EQ(b->swatchLook(), 2);
    b->PaintTo();
    // The hatch makes single pixels either silver or white, so a whole row is searched for both.
    // The scan keeps 4 pixels away from the swatch's sides.
    bool silver = false, white = false;
    for (int x = sw.Left + 4; x < sw.Right - 4; ++x) {
        silver = silver || b->PaintedPixel(x, cy) == 0xC0C0C0;
        white = white || b->PaintedPixel(x, cy) == 0xFFFFFF;
    }
    EXPECT_TRUE(silver && white) << "the silver hatch on white";
    b->setCaption("Fill");
    // selectedColour is still -1 here, so a look of 1 shows that the various state goes before the
    // no-colour look. The plain caption is kept and comes back when the state ends.
    b->setVarious(true);
    EXPECT_EQ(b->Caption(), "Fill - " + os->wd("general", "Various"));
    EXPECT_EQ(b->swatchLook(), 1);
    b->setVarious(false);
    EXPECT_EQ(b->Caption(), "Fill");
}

TEST_F(ColourPickTest, CancellingTheButtonsPickerChangesNothing) {
    auto* b = new TcolourButton(form.get());
    b->SetBounds(20, 20, 120, 24);
    b->setcolourstr("blue:70");
    int selects = 0;
    b->onSelect = [&](TObject*) { ++selects; };
    TRect at;
    during({[&] {
        TKXdlg* d = shownDialog();
        ASSERT_NE(d, nullptr);
        at = d->BoundsRect();
        d->cancel();
    }});
    // An unlikely position, so that finding the pointer there afterwards proves it was restored.
    SetCursorPos(7, 9);
    b->doExecute(b);
    EXPECT_EQ(GetCursorPos(), Point(7, 9)) << "the pointer is put back";
    EXPECT_EQ(selects, 0);
    EXPECT_EQ(b->colourstr(), "blue:70");
    EXPECT_EQ(b->selectedColour, 0xFF0000);
    EXPECT_EQ(b->selectedTint, 70);
    EXPECT_EQ(at.Top, b->ClientToScreen(Point(0, b->Height())).Y) << "opened just below the button";
    // OK takes the picker's colour and text.
    during({[&] {
        // The dialog holds the picker in fwin. Only the colour is changed, so the 70 expected
        // below is the button's own tint, passed to the picker and back.
        auto* p = dynamic_cast<TcolourPick*>(shownDialog()->fwin);
        ASSERT_NE(p, nullptr);
        p->setcolour(0x00FF00);
        shownDialog()->ok();
    }});
    b->doExecute(b);
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(b->selectedColour, 0x00FF00);
    EXPECT_EQ(b->selectedTint, 70);
    EXPECT_EQ(b->colourstr(), colourNameFromRGB(0x00FF00) + ":70");
}

TEST_F(ColourPickTest, ClicksOnThePaletteAndThePreviousColour) {
    TcolourPick p(form.get());
    p.setParent(form.get());
    p.SetBounds(0, 0, p.Width(), p.Height());
    p.oldColour = 0x112233;
    p.oldIntensity = 60;
    p.setcolour(0);
    int changes = 0;
    p.onChange = [&](TObject*) { ++changes; };
    p.PaintTo();
    ASSERT_FALSE(p.oldBox.IsEmpty());
    EXPECT_LE(p.oldBox.Right, p.Width()) << "the previous colour's swatch lies inside the picker";
    // This is column 24, row 0. The expected colour is asked of cellColour because the whiteness,
    // read from the settings, alters the cells.
    click(&p, p.palBox.Right - 2, p.palBox.Top + 2);
    EXPECT_EQ(p.colour(), p.cellColour(24, 0));
    EXPECT_EQ(p.spotx, 24);
    click(&p, (p.oldBox.Left + p.oldBox.Right) / 2, (p.oldBox.Top + p.oldBox.Bottom) / 2);
    EXPECT_EQ(p.colour(), 0x112233);
    EXPECT_EQ(p.intensity(), 60);
    // One call for each click, although the second click sets both a colour and an intensity.
    EXPECT_EQ(changes, 2);
    // The chosen colour's swatch shows the colour faded to its intensity.
    p.PaintTo();
    // Fading starts from white: red 0x33 is 51, and 60 per cent of the way from 255 to 51 is about
    // 133.
    EXPECT_EQ(p.PaintedPixel(p.selbox.Left + 3, p.selbox.Bottom - 3), os->FadeColour(0xFFFFFF, 0x112233, 60));
}

TEST_F(ColourPickTest, TheRowsAndThePaletteSliders) {
    TcolourPick p(form.get());
    p.setintensity(100);
    p.setcolour(0x00FF00);
    EXPECT_EQ(p.gslide->position(), 100);
    EXPECT_EQ(p.rslide->position(), 0);
    // The ends of a channel's bar are the current colour with that channel at 0 and at 255, the
    // other channels unchanged. For green that makes green to yellow.
    EXPECT_EQ(p.rslide->bargrad1, 0x00FF00);
    EXPECT_EQ(p.rslide->bargrad2, 0x00FFFF) << "the red bar runs from no red to full red";
    const struct {
        double percent;
        int red;
    } cases[] = {{50, 128}, {30, 76}, {100, 255}};
    for (const auto& c : cases) {
        p.rslide->setpositionD(c.percent);
        p.dochange(p.rslide);
        EXPECT_EQ(p.colour() & 0xFF, c.red) << c.percent;
    }
    p.islide->setpositionD(40);
    p.dochange(p.islide);
    EXPECT_EQ(p.intensity(), 40);
    EXPECT_EQ(p.rslide->barIntensity, 40);
    // No colour turns the rows off.
    p.setcolour(-1);
    EXPECT_FALSE(p.rslide->Enabled());
    EXPECT_FALSE(p.islide->Enabled());
    // Whiteness: the palette and the ini follow.
    p.whiteSlide->setposition(50);
    p.dochange(p.whiteSlide);
    EXPECT_EQ(p.whiteness, 50);
    // The default of -1 cannot be a stored whiteness, so the check fails if nothing was written.
    EXPECT_EQ(os->settings()->readInteger("preferences", "whiteness", -1), 50);
    EXPECT_EQ(p.bm->Canvas()->Pixels(2, 2), os->FadeColour(0, 0xFFFFFF, 50));
    TcolourPick q(form.get());
    EXPECT_EQ(q.whiteness, 50) << "read again by the next picker";
    // The fill style list.
    q.fillBox->setitemIndex(3);
    q.dochange(q.fillBox);
    // The style is one more than the list index here, so the two numbers must not be exchanged for
    // each other.
    EXPECT_EQ(q.fillStyle, 4);
}
