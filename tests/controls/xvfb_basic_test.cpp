// The basic controls as a person sees them, under a virtual X display (run as "controls_xvfb"):
// check boxes, a splitter, list boxes, the sliders, an edit with buttons, a character grid, combo
// boxes (one with its list open), wrapped text and a pop-up hint; the picture goes to
// build/shots/basic_controls.png.
#include "controlstest.h"
#include "r_edit.h"
#include "r_edit2.h"

#include "process.h"

#include "xscreen.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

class XvfbBasicControls : public FormTest {
  protected:
    void SetUp() override {
        if (!onAnXDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
        FormTest::SetUp();
        form->SetBounds(240, 150, 800, 640);
        form->setColor(dlgColour);
        Application->ProcessMessagesFor(300);
    }
};

} // namespace

TEST_F(XvfbBasicControls, EachControlAnOpenComboListAndAHint) {
    using namespace r_edit;
    TForm* f = form.get();
    // Wrapped paragraphs, painted by the form.
    TwordWrapLite wrap;
    f->OnPaint = [&](TObject*) {
        TCanvas* c = f->Canvas();
        c->Font.Name = os->fontname();
        c->Font.setSize(os->fontsize());
        wrap.canvas = c;
        wrap.setwidth(230);
        wrap.Indent = 12;
        wrap.hangingIndent = 0;
        wrap.paraSpace = 4;
        wrap.fontColour = 0x202020;
        wrap.setvalue("Word wrapping lays a text out character by character into lines no wider than the width."
                      "||A second paragraph starts at the indent, a little lower.");
        wrap.draw(540, 20);
    };
    // Check boxes.
    const char* captions[] = {"Unchecked", "Checked", "Negative", "Various", "Radio", "Zone [UTC+1]", "Prohibited"};
    for (int i = 0; i < 7; ++i) {
        auto* cb = new TcheckBox(f);
        cb->SetBounds(20, 20 + i * 22, 150, 20);
        cb->asRadio = i == 4;
        cb->negative = i == 2;
        cb->fchecked = i == 1 || i == 2 || i == 4;
        cb->fvarious = i == 3;
        cb->setcaption(captions[i]);
        if (i == 6) cb->setprohibit(true);
    }
    // A splitter between two list boxes.
    auto* list = new TlistBox(f);
    list->SetBounds(180, 20, 140, 110);
    for (const char* s : {"Paris", "London", "Tokyo"}) list->add(s, 0);
    TStringList suffixes;
    suffixes.Add("");
    suffixes.Add(" (home)");
    list->suffix = &suffixes;
    list->setItemIndex(0);
    auto* split = new TVsplit(f);
    split->SetBounds(322, 20, 6, 110);
    auto* checks = new TlistBox(f);
    checks->SetBounds(330, 20, 180, 110);
    checks->setasCheckList(true);
    for (const char* s : {"Show seconds", "Show date", "Show zone"}) checks->add(s, 0);
    checks->setSelected(0, true);
    checks->setSelected(2, true);
    // Sliders.
    auto* lite2 = new r_edit2::TsliderLite2(f);
    lite2->SetBounds(20, 190, 240, 34);
    lite2->caption = "Margin";
    lite2->units = "%";
    lite2->setValue(35);
    auto* slider = new Tslider(f);
    slider->SetBounds(20, 240, 300, 20);
    slider->setpositionD(62);
    auto* grad = new Tslider(f);
    grad->SetBounds(20, 270, 300, 20);
    grad->bargrad1 = 0xFF8080;
    grad->bargrad2 = 0x4040FF;
    grad->setpositionD(30);
    auto* small = new TsliderLite(f);
    small->SetBounds(20, 300, 300, 16);
    small->setposition(70);
    // Edit with buttons, with a list of predefined texts.
    auto* ep = new TeditPlus(f);
    ep->SetBounds(20, 330, 240, 22);
    TStringList picks;
    picks.Add("UTC");
    ep->pickList = &picks;
    ep->layout();
    ep->settext("Meridian");
    // A character grid.
    auto* grid = new TcharPickLt(f);
    grid->SetBounds(540, 130, 230, 150);
    grid->setfontname(os->fontname());
    // Combo boxes: a closed one, a mixed one, and one with its list open.
    auto* closed = new TcomboBox(f);
    closed->SetBounds(20, 380, 180, closed->Height());
    for (const char* s : {"Analogue", "Digital"}) closed->add(s, 0);
    closed->setitemIndex(1);
    auto* mixed = new TcomboBox(f);
    mixed->SetBounds(20, 420, 180, mixed->Height());
    mixed->add("One", 1);
    mixed->setvarious(true);
    auto* open = new TcomboBox(f);
    open->SetBounds(240, 380, 200, open->Height());
    for (const char* s : {"Europe/Paris", "Europe/London", "Asia/Tokyo", "America/New_York"}) open->add(s, 0);
    open->setitemIndex(2);
    f->Invalidate();
    Application->ProcessMessagesFor(300);
    open->setDroppedDown(true);
    // A pop-up hint beside the small slider.
    TPopHint hint(f);
    const TPoint at = small->ClientToScreen(Point(0, 0));
    hint.show(Rect(at.X, at.Y + 30, at.X + 320, at.Y + 50), "A pop-up hint beside the control");
    Application->ProcessMessagesFor(500);

    ASSERT_TRUE(open->DroppedDown());
    TCustomListBox* lw = open->ListWindow();
    ASSERT_NE(lw, nullptr);
    EXPECT_EQ(GetClassName(lw->Handle()), "ComboLBox");
    const TPoint listAt = lw->ClientToScreen(Point(0, 0));
    EXPECT_EQ(listAt.Y, open->ClientToScreen(Point(0, open->Height())).Y) << "just below the box";
    // The open list's selected row in the selection colour, the hint's pale yellow.
    const auto sel = static_cast<uint32_t>(GetSysColor(COLOR_HIGHLIGHT));
    const uint32_t selRgb = ((sel & 0xFF) << 16) | (sel & 0xFF00) | ((sel >> 16) & 0xFF);
    EXPECT_EQ(screenPixel(listAt.X + 150, listAt.Y + 2 * open->ItemHeight + open->ItemHeight / 2), selRgb);
    const TPoint hintAt = hint.ClientToScreen(Point(0, 0));
    EXPECT_EQ(screenPixel(hintAt.X + 2, hintAt.Y + hint.Height() - 2), 0xFFFFDCu);

    const TPoint origin = f->ClientToScreen(Point(0, 0));
    EXPECT_TRUE(shootScreen("basic_controls.png", Rect(origin.X, origin.Y, origin.X + f->ClientWidth(),
                                                       origin.Y + f->ClientHeight())));
    open->setDroppedDown(false);
    hint.hide();
    wrap.canvas = nullptr;
    f->OnPaint = nullptr;
}

// The question beside the button that asked it, with the pointer put on "Yes" so that Enter
// answers it; then the list of keys and values with its one button.
TEST_F(XvfbBasicControls, TheQuestionBesideItsButtonAndTheKeyValueList) {
    setNonInteractive(false);
    auto* b = new r_edit::Tbutton(form.get());
    b->setCaption("Delete the location");
    b->setBounds(40, 60);
    Application->ProcessMessagesFor(300);
    struct Seen {
        bool shot = false;
        TRect at;
        TPoint pointer, okCentre;
        uint32_t inside = 0;
    };
    Seen q;
    const auto look = [](Seen& s, const char* name) {
        auto* m = dynamic_cast<r_edit2::TpopMessage2*>(FindControl(ActiveModalWindow()));
        ASSERT_NE(m, nullptr);
        const TPoint o = m->ClientToScreen(Point(0, 0));
        s.at = Rect(o.X, o.Y, o.X + m->Width(), o.Y + m->Height());
        s.pointer = GetCursorPos();
        s.okCentre = m->okbut->ClientToScreen(Point(m->okbut->Width() / 2, m->okbut->Height() / 2));
        s.inside = screenPixel(o.X + 3, o.Y + m->Height() / 2);
        s.shot = shootScreen(name, Rect(s.at.Left - 20, s.at.Top - 20, s.at.Right + 20, s.at.Bottom + 20));
    };
    os->delay(700, [&](TObject*) {
        look(q, "question.png");
        // Enter where the pointer was put: "Yes".
        if (auto* m = dynamic_cast<r_edit2::TpopMessage2*>(FindControl(ActiveModalWindow())))
            m->ModalResult = mrOk;
    });
    r_edit2::TpopMessage2 question;
    EXPECT_TRUE(question.areYouSure(b, "Delete Paris and its settings"));
    EXPECT_TRUE(q.shot);
    EXPECT_EQ(q.inside, 0x800000u) << "dark red";
    EXPECT_EQ(q.pointer.X, q.okCentre.X);
    EXPECT_EQ(q.pointer.Y, q.okCentre.Y);
    const TPoint corner = b->ClientToScreen(Point(b->Width(), 0));
    EXPECT_EQ(q.at.Left, corner.X) << "at the button's top-right corner";
    EXPECT_EQ(q.at.Top, corner.Y);

    Seen l;
    TStringList lines;
    lines.Add("name=Paris");
    lines.Add("time zone=Europe/Paris");
    os->delay(700, [&](TObject*) {
        look(l, "key_value_list.png");
        if (auto* m = dynamic_cast<r_edit2::TpopMessage2*>(FindControl(ActiveModalWindow())))
            m->ModalResult = mrOk;
    });
    r_edit2::TpopMessage2 list;
    const TPoint at = form->ClientToScreen(Point(300, 200));
    list.showKeyValueList(at.X, at.Y, &lines);
    EXPECT_TRUE(l.shot);
    EXPECT_EQ(l.inside, 0x800000u);
    EXPECT_FALSE(list.cancelBut->Visible());
    setNonInteractive(true);
}
