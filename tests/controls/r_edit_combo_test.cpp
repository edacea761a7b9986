// The character picker, the edit with buttons and the combo box.
#include "controlstest.h"
#include "r_edit.h"

#include "unicode.h"

using namespace r_edit;

// ---- character picker ----

TEST_F(FormTest, CharPickerGridAndClicks) {
    // The picker gets the form as its parent and needs no delete here. setfontname below fills the
    // character list a, and the bounds decide how many columns fit.
    auto* p = new TcharPickLt(form.get());
    p->SetBounds(0, 0, 300, 200);
    p->setfontname(os->fontname());
    ASSERT_GT(p->a.size(), 50u);
    ASSERT_GT(p->cols, 0);
    int clicks = 0;
    p->onClick = [&](TObject*) { ++clicks; };
    // The mouse handler is called directly, without a window message. Point (1, 1) lies in the
    // first cell, so a[0] becomes the result and onClick runs once.
    p->OnMouseUp(p, mbLeft, 0, 1, 1);
    EXPECT_EQ(p->result, static_cast<char32_t>(p->a[0]));
    EXPECT_EQ(clicks, 1);
    // Right of the last column: no cell.
    p->result = 0;
    p->OnMouseUp(p, mbLeft, 0, p->cols * p->colwidth + 1, 1);
    EXPECT_EQ(p->result, 0u);
    EXPECT_EQ(clicks, 1);
    // A grid narrower than half a column still has one.
    p->SetBounds(0, 0, p->scroll->Width() + 3, 200);
    // Three pixels remain beside the scroll bar, too few for a column, yet the count stops at 1
    // and does not drop to 0.
    EXPECT_EQ(p->cols, 1);
    // The same name again does not list the characters again.
    p->a.clear();
    // The list is emptied by hand first: had the call listed the characters again, a would be
    // filled, so an empty a proves that an unchanged name returns early.
    p->setfontname(os->fontname());
    EXPECT_TRUE(p->a.empty());
}

class PickerDialogTest : public InteractiveTest {};

TEST_F(PickerDialogTest, CancelKeepsTheResult) {
    auto* p = new TcharPickLt(form.get());
    p->setfontname(os->fontname());
    p->result = U'Q';
    // The step has to be registered before execute, because execute returns only when the dialog
    // is closed. It runs while the dialog is up.
    during({[&] {
        if (p->dlg) p->dlg->cancel();
    }});
    EXPECT_FALSE(p->execute(form.get()));
    EXPECT_EQ(p->result, U'Q');
    delete p;
}

// ---- edit with buttons ----

TEST_F(FormTest, EditPlusStatusAndReports) {
    auto* e = new TeditPlus(form.get());
    e->SetBounds(10, 10, 200, 20);
    TStringList bad;
    bad.Add("Paris");
    e->prohibited = &bad;
    // Paris is now both prohibited and permitted. The permitted text wins, so the status is 1 and
    // the edit turns light green with dark green letters (colours are written blue, green, red).
    e->permitted = "Paris";
    e->settext("Paris");
    EXPECT_EQ(e->status(), 1);
    EXPECT_EQ(static_cast<int>(e->edit->Color()), 0xEBFFEB);
    EXPECT_EQ(e->edit->Font.Color, 0xA000);
    // With another permitted text the prohibited list counts, so the same word gives -1 and the
    // red pair of colours. The text is set again to have the state worked out anew.
    e->permitted = "Rome";
    e->settext("Paris");
    EXPECT_EQ(e->status(), -1);
    EXPECT_EQ(static_cast<int>(e->edit->Color()), 0xEBEBFF);
    EXPECT_EQ(e->edit->Font.Color, 0xA0);
    EXPECT_FALSE(e->valid());
    // An empty text is on no list; it is this flag alone that turns its status to -1.
    e->emptyallowed = false;
    e->settext("");
    EXPECT_EQ(e->status(), -1);

    int changes = 0, finishes = 0;
    e->onChange = [&](TObject*) { ++changes; };
    e->edit->SetFocus();
    e->edit->setText("Oslo");
    e->edit->ForceChange();
    EXPECT_EQ(changes, 1);
    // From here a change is held back until the edit is left: ForceChange no longer raises
    // changes, and the exit handler makes the one call to onFinish.
    e->onFinish = [&](TObject*) { ++finishes; };
    e->edit->ForceChange();
    EXPECT_EQ(changes, 1) << "with onFinish no onChange";
    e->edit->OnExit(e->edit); // the focus leaves the edit
    EXPECT_EQ(finishes, 1);
}

TEST_F(FormTest, EditPlusPickListNarrowsAndPendingReportDies) {
    auto* e = new TeditPlus(form.get());
    e->SetBounds(10, 10, 200, 20);
    const int w = e->edit->Width();
    TStringList picks;
    picks.Add("UTC");
    e->pickList = &picks;
    // pickList is a plain field, so the button for it appears only with a new layout. That button
    // takes gp(10) from the edit, whose earlier width was noted in w.
    e->layout();
    ASSERT_NE(e->tokenBut, nullptr);
    EXPECT_EQ(e->edit->Width(), w - os->gp(10));
    int changes = 0;
    e->delay = 30;
    e->onChange = [&](TObject*) { ++changes; };
    e->edit->ForceChange();
    ASSERT_NE(e->de, nullptr);
    delete e;
    // 80 ms outlast the delay of 30, so a report that survived the delete would have come by now
    // and called into a freed control.
    Application->ProcessMessagesFor(80);
    EXPECT_EQ(changes, 0) << "a control freed with a report pending is not called";
}

class EditPlusPickTest : public InteractiveTest {};

TEST_F(EditPlusPickTest, APickedCharacterReplacesTheClipboardText) {
    auto* e = new TeditPlus(form.get());
    e->SetBounds(10, 10, 200, 20);
    SetClipboardText("before");
    char32_t picked = 0;
    // An ASSERT inside the step leaves only the lambda, not the test. That is why picked starts at
    // 0 and is checked again after doButton has returned.
    during({[&] {
        ASSERT_NE(e->picker, nullptr);
        e->picker->OnMouseUp(e->picker, mbLeft, 0, 1, 1);
        picked = e->picker->result;
    }});
    e->doButton(e->button);
    ASSERT_NE(picked, 0u);
    std::string one;
    utf8Append(one, picked);
    EXPECT_EQ(GetClipboardText(), one);
    EXPECT_EQ(e->text(), one);
}

// ---- combo box ----

namespace {
// The ids 1 to 3 differ from the indexes 0 to 2, so a mix-up of the two shows in the tests.
TcomboBox* makeCombo(TWinControl* parent) {
    auto* c = new TcomboBox(parent);
    c->SetBounds(20, 20, 160, c->Height());
    c->add("red", 1);
    c->add("green", 2);
    c->add("blue", 3);
    return c;
}
} // namespace

TEST_F(FormTest, ComboIndexTextAndWheel) {
    TcomboBox* c = makeCombo(form.get());
    // An index past the end falls back to the first item, and so does an unknown text below. Only
    // a box without items gives -1, as the end of the test shows.
    c->setitemIndex(10);
    EXPECT_EQ(c->itemIndex(), 0);
    c->settext("purple");
    EXPECT_EQ(c->itemIndex(), 0);
    EXPECT_EQ(c->text(), "red");
    c->setitemId(3);
    EXPECT_EQ(c->text(), "blue");
    SimulateWheel(c->Handle(), -120, 5, 5);
    Application->ProcessMessages();
    EXPECT_EQ(c->itemIndex(), 2) << "the wheel over a closed box does nothing";
    c->setvarious(true);
    TPanel* vp = c->varPanel;
    c->setvarious(true);
    EXPECT_EQ(c->varPanel, vp);
    c->setvarious(false);
    EXPECT_EQ(c->varPanel, nullptr);
    auto* empty = new TcomboBox(form.get());
    empty->setitemIndex(10);
    EXPECT_EQ(empty->itemIndex(), -1);
}

TEST_F(FormTest, ComboDownButtonClosesTheOpenListOnce) {
    TcomboBox* c = makeCombo(form.get());
    int closes = 0;
    c->onCloseUp = [&](TObject*) { ++closes; };
    // A whole click is sent as move, press and release, then the queue is emptied. With the list
    // open, the press and release together must close it and not drop it again.
    auto clickButton = [&] {
        SimulateMouse(c->downBut->Handle(), WM_MOUSEMOVE, 3, 3);
        SimulateMouse(c->downBut->Handle(), WM_LBUTTONDOWN, 3, 3, MK_LBUTTON);
        SimulateMouse(c->downBut->Handle(), WM_LBUTTONUP, 3, 3);
        Application->ProcessMessages();
    };
    clickButton();
    EXPECT_TRUE(c->DroppedDown());
    clickButton();
    EXPECT_FALSE(c->DroppedDown()) << "closed, not opened again";
    EXPECT_EQ(closes, 1);
    clickButton();
    EXPECT_TRUE(c->DroppedDown()) << "the next click opens it again";
    c->setDroppedDown(false);
}

class ComboEditTest : public InteractiveTest {};

TEST_F(ComboEditTest, CumulativeTextsJoinSortedAndARightClickDeletes) {
    TcomboBox* c = makeCombo(form.get());
    c->seteditable(true);
    c->setcumulative(true);
    c->setsorted(true);
    int changed = 0;
    c->onItemsChanged = [&](TObject*) { ++changed; };
    c->setDroppedDown(true);
    ASSERT_TRUE(c->editBox->Visible());
    c->editBox->edit->setText("amber");
    // Taking the focus away commits the typed text. Cumulative adds it to the items and sorted
    // puts it in place: amber, blue, green, red, hence index 0.
    form->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(c->Items()->Strings(0), "amber");
    EXPECT_EQ(c->itemIndex(), 0);
    EXPECT_EQ(c->text(), "amber");
    EXPECT_EQ(changed, 1);
    // A right click on the second row of the open list asks to delete it; yes deletes.
    std::string asked;
    c->setDroppedDown(true);
    TCustomListBox* list = c->ListWindow();
    ASSERT_NE(list, nullptr);
    // The answer is prepared before the click, since the question is a modal form that holds up
    // the message loop until its ModalResult is set.
    during({[&] {
        if (auto* f = dynamic_cast<TCustomForm*>(FindControl(ActiveModalWindow()))) f->ModalResult = mrOk;
    }});
    // Row 1 begins at ItemHeight, so 3 pixels further down is inside the second row, which holds
    // blue after the sorting.
    SimulateMouse(list->Handle(), WM_RBUTTONDOWN, 5, c->ItemHeight + 3, MK_RBUTTON);
    SimulateMouse(list->Handle(), WM_RBUTTONUP, 5, c->ItemHeight + 3);
    Application->ProcessMessagesFor(300);
    EXPECT_EQ(c->Items()->IndexOf("blue"), -1) << "the second item, blue, is gone";
    EXPECT_EQ(changed, 2);
}
