// The control set's base control, the control manager and the values the unit's start sets.
#include "controlstest.h"
#include "r_ColourBase.h"
#include "r_Font.h"
#include "r_edit.h"

using namespace r_edit;

TEST_F(FormTest, TheBaseControlPlacesItselfOnAWindowedOwner) {
    auto* c = new r_edit::TCustomControl(form.get());
    EXPECT_EQ(c->Parent(), form.get());
    EXPECT_TRUE(isLiveObject(c));
    // The tag keeps the constructor from taking the owner as the parent, though it is a windowed
    // control.
    auto* loose = new r_edit::TCustomControl(form.get(), unparented);
    EXPECT_EQ(loose->Parent(), nullptr) << "createUnparented";
    // An owner that is no windowed control: no parent, no failure.
    TComponent plainOwner(nullptr);
    auto* orphan = new r_edit::TCustomControl(&plainOwner);
    EXPECT_EQ(orphan->Parent(), nullptr);
    // Only the address is asked about after the delete, so isLiveObject() has to answer without
    // reading the object.
    const TObject* gone = orphan;
    delete orphan;
    EXPECT_FALSE(isLiveObject(gone));
}

TEST_F(FormTest, WaitAndHandCursorFlags) {
    auto* c = new r_edit::TCustomControl(form.get());
    c->sethandpoint(true);
    EXPECT_EQ(c->Cursor(), crHandPoint);
    // wait and handpoint exclude each other as flags, but setwait() leaves the cursor alone.
    // sethandpoint(false) clears both and restores the default cursor.
    c->setwait(true);
    EXPECT_TRUE(c->wait());
    EXPECT_FALSE(c->handpoint());
    EXPECT_EQ(c->Cursor(), crHandPoint) << "wait does not change the cursor";
    c->sethandpoint(false);
    EXPECT_EQ(c->Cursor(), crDefault);
    EXPECT_FALSE(c->wait());
}

// These are globals shared by the tests in the program, so a test that changes one has to put it
// back.
TEST_F(FormTest, TheUnitsStartValues) {
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(varColour, 0xA0C8FF);
    EXPECT_TRUE(UseWindowsFilePicker);
    EXPECT_FALSE(showDocumentsFolder);
    EXPECT_EQ(dlgColour, os->FadeColour(0xEAC8AC, clWhite, 70));
}

TEST_F(FormTest, UnitKeywordsOfRightCaptions) {
    ASSERT_NE(units, nullptr);
    // Only the exact lower-case keyword is replaced. A capital letter, a doubled space or other
    // text comes back unchanged.
    const struct Case {
        const char* caption;
        std::string shown;
    } cases[] = {
        {"linear units", units->LongUnitsName(units->LinearUnits)},
        {"linear unit", units->LinearUnitStr()},
        {"area unit", units->shortUnitName(units->AreaUnits)},
        {"area units", units->LongUnitName(units->AreaUnits)},
        {"paper unit", units->shortUnitName(units->PaperUnits)},
        {"paper units", units->LongUnitName(units->PaperUnits)},
        {"Linear units", "Linear units"},
        {"linear  units", "linear  units"},
        {"km", "km"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(cm->unitCaption(c.caption), c.shown);
    }
    // The table takes its expected names from units, so this makes sure a replacement really
    // happens.
    EXPECT_NE(cm->unitCaption("linear units"), "linear units");
}

TEST_F(FormTest, TheManagerPaintsEditCaptionsAndTellsTheirOffset) {
    auto* panel = new r_edit::TCustomControl(form.get());
    panel->SetBounds(0, 0, 400, 100);
    EXPECT_EQ(cm->left(panel), os->gp(4)) << "not an edit";
    auto* ed = new Tedit(panel);
    EXPECT_EQ(cm->left(ed), os->gp(4)) << "no left caption";
    ed->leftCaption = "Width";
    // A left caption adds its text width and a second gp(4) to the plain offset.
    EXPECT_EQ(cm->left(ed),
              os->gp(4) + fontman->TextWidth(fontman->getFontName(os->fontname()), os->fontsize(), "Width") + os->gp(4));
    ed->rightCaption = "linear units";
    ed->SetBounds(150, 30, 100, 22);
    // Painted on the parent's canvas: ink left and right of the edit, none elsewhere.
    TBitmap bm;
    bm.setPixelFormat(pf24bit);
    bm.SetSize(400, 100);
    TCanvas* c = bm.Canvas();
    c->Brush.Color = clWhite;
    c->FillRect(Rect(0, 0, 400, 100));
    cm->paint(panel, c);
    // Counts pixels that are no longer white in rows 25 to 57, a band slightly taller than the
    // edit at 30 to 52.
    const auto inkIn = [&](int x1, int x2) {
        int n = 0;
        for (int x = x1; x < x2; ++x)
            for (int y = 25; y < 58; ++y) n += c->Pixels(x, y) != clWhite;
        return n;
    };
    // The edit covers x 150 to 250: the left caption ends before it and the right one starts after
    // it.
    EXPECT_GT(inkIn(60, 150), 10);
    EXPECT_GT(inkIn(250, 400), 10);
    EXPECT_EQ(inkIn(0, 40), 0);
    ed->Hide();
    // Cleared by hand, since ink from the first paint would otherwise be counted again.
    c->FillRect(Rect(0, 0, 400, 100));
    cm->paint(panel, c);
    EXPECT_EQ(inkIn(0, 400), 0) << "hidden edits have none";
    // A parent without children paints nothing.
    auto* empty = new r_edit::TCustomControl(form.get());
    // The canvas is still blank from the hidden edit's check, so any ink would come from this
    // call.
    cm->paint(empty, c);
    EXPECT_EQ(inkIn(0, 400), 0);
}
