// The owner-drawn list box.
#include "r_edit.h"
#include "r_edit_internal.h"

#include "r_Font.h"

#include <algorithm>

namespace r_edit {

// Draws its own rows, as a plain list or as a check list, and can pop up as a modal drop-down. The
// constructor routes drawing and mouse events to the do... methods, which record the row under the
// mouse and the last press and then call the optional hooks. In a check list the checks are the
// list's multiple selection, so no separate state is kept for them. PopUp sizes the list and runs
// it in a dialog; doClick stores the chosen text in fresult and closes that dialog.
TlistBox::TlistBox(TComponent* aowner) : TListBox(aowner) {
    // Paired with removeLiveObject in the destructor, so the register keeps no list that is gone.
    addLiveObject(this);
    r_edit_internal::placeOnOwner(this, aowner);
    Font.Name = os->fontname();
    Font.setSize(os->fontsize());
    Canvas()->Font.Assign(Font);
    setStyle(lbOwnerDrawFixed);
    ItemHeight = os->gp(18);
    OnDrawItem = [this](TWinControl* c, int i, TRect r, TOwnerDrawState st) { doDrawItem(c, i, r, st); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseDown(s, b, sh, x, y); };
    OnMouseLeave = [this](TObject* s) { doMouseLeave(s); };
}

TlistBox::~TlistBox() { removeLiveObject(this); }

// The thickness of one border; callers subtract or add it twice, for top and bottom.
int TlistBox::edgeH() const { return GetSystemMetrics(SM_CYEDGE); }

int TlistBox::add(const std::string& s, intptr_t id) { return os->addListID(Items(), s, id); }

intptr_t TlistBox::getID(int index) const {
    return os->ListID(const_cast<TlistBox*>(this)->Items(), static_cast<uint32_t>(index));
}

// -1 stands for no selection, so it is of no use as the id of an item.
intptr_t TlistBox::itemId() const { return ItemIndex() < 0 ? -1 : getID(ItemIndex()); }

void TlistBox::setitemId(intptr_t Value) { setItemIndex(os->ListIndexOfID(Items(), Value)); }

void TlistBox::setasCheckList(bool Value) {
    fcheckList = Value;
    // Multiple selection without the extended kind makes a plain click toggle its row and leave
    // the others alone, as check boxes do.
    setMultiSelect(Value);
    ExtendedSelect = !Value;
}

void TlistBox::setvarious(bool Value) {
    fvarious = Value;
    Invalidate();
}

// Selects the row with this text; a text not in the list clears the selection. fresult is left
// alone, as it follows clicks.
void TlistBox::setresult(const std::string& Value) { setItemIndex(Items()->IndexOf(Value)); }

void TlistBox::setvariableHeight(bool Value) { setStyle(Value ? lbOwnerDrawVariable : lbOwnerDrawFixed); }

void TlistBox::reCalculateHeights() {
    if (!OnMeasureItem) return;
    for (int i = 0; i < Count(); ++i) {
        // The handler starts from the standard height, so a row it does not touch keeps that
        // height.
        int h = ItemHeight;
        OnMeasureItem(this, i, h);
        // Windows asks for a row's height when the row is added, so later changes have to be sent
        // row by row.
        Perform(LB_SETITEMHEIGHT, static_cast<uintptr_t>(i), h);
    }
}

void TlistBox::resetHeight(int index, int height) { Perform(LB_SETITEMHEIGHT, static_cast<uintptr_t>(index), height); }

void TlistBox::setbounds(int left, int top, int width, int height) {
    try {
        SetBounds(left, top, width, height);
    } catch (...) {
    }
}

// The height at which nothing needs scrolling: 5 rows of 18 with edges of 2 give 94. An empty list
// gives 0, without the border.
int TlistBox::NaturalHeight() const {
    if (Count() == 0) return 0;
    int h = 0;
    if (Style() == lbOwnerDrawVariable)
        for (int i = 0; i < Count(); ++i) h += itemHeightOf(i);
    else
        h = Count() * ItemHeight;
    return h + 2 * edgeH();
}

int TlistBox::NaturalWidth() {
    int w = 0;
    const std::string face = fontman->getFontName(os->fontname());
    for (int i = 0; i < Count(); ++i) w = std::max(w, fontman->TextWidth(face, os->fontsize(), Items()->Strings(i)));
    // gp(8) is the gp(4) at which plain rows begin their text, counted for both sides.
    w += os->gp(8) + 2 * GetSystemMetrics(SM_CXEDGE);
    if (Height() < NaturalHeight()) w += GetSystemMetrics(SM_CXVSCROLL);
    return w;
}

bool TlistBox::PopUp(TControl* c) { return PopUp(c, os->gp(200)); }

bool TlistBox::PopUp(TControl* c, int maxHeight) {
    return PopUp(clientScreenRect(c), maxHeight);
}

// Returns true only when the dialog ends with mrOk, and false at once for an empty list. Read the
// choice from the result afterwards.
bool TlistBox::PopUp(const TRect& box, int maxHeight) {
    if (Count() == 0) return false;
    // The height first: the width counts a scroll bar only when the list is lower than its items.
    setHeight(std::min(maxHeight, NaturalHeight()));
    SetBounds(Left(), Top(), std::max(100, NaturalWidth()), Height());
    // This replaces any OnClick set before, and it stays in place after the pop-up closes.
    OnClick = [this](TObject* s) { doClick(s); };
    auto* d = new TKXdlg(nullptr);
    // doClick closes the dialog through this field, so it is set before showModal and emptied
    // before the dialog is deleted.
    dlg = d;
    const int r = d->showModal(box, this);
    dlg = nullptr;
    delete d;
    return r == mrOk;
}

void TlistBox::doClick(TObject*) {
    if (ItemIndex() >= 0) fresult = Items()->Strings(ItemIndex());
    // A check list stays open so that several rows can be toggled. Outside a pop-up dlg is null
    // and the click just records the text.
    if (!fcheckList && dlg) dlg->ok();
}

void TlistBox::DrawBackground() {
    if (Count() == 0)
        nullFill(-1, Rect(0, 0, ClientWidth(), 0));
    else
        nullFill(Count() - 1, ItemRect(Count() - 1));
}

void TlistBox::scrollIntoView() {
    const int sel = ItemIndex();
    if (sel < 0) return;
    if (sel < TopIndex()) {
        setTopIndex(sel);
        return;
    }
    // Rows top .. top + V - 1 are in view: a selection below them becomes the last row in view.
    const int V = std::max(1, itemsInView());
    // With 10 rows in view and row 25 selected, the top becomes 16, which shows rows 16 to 25.
    if (sel >= TopIndex() + V) setTopIndex(sel - V + 1);
}

void TlistBox::scrollToTop() {
    os->delay(
        40,
        [this](TObject*) {
            // Count is tested when the delay is over, as the list may have been emptied by then.
            if (Count() > 0) setTopIndex(0);
        },
        this);
}

int TlistBox::bottomIndex() const { return ItemAtPos(Point(10, Height() - 2 * edgeH()), false); }

// Whole rows only: a height of 100 with edges of 2 and rows of 18 gives 96 / 18 = 5. With variable
// heights this is an estimate, since it goes by ItemHeight. max avoids a division by zero.
int TlistBox::itemsInView() const { return (Height() - 2 * edgeH()) / std::max(1, ItemHeight); }

void TlistBox::centreOnSelected() {
    const int sel = ItemIndex();
    // Puts the selection near the middle: row 20 with 9 in view gives a top of 15, so rows 15 to
    // 23 show. Near the start, max holds the top at 0.
    if (sel > 0 && Count() > itemsInView()) setTopIndex(std::max(0, sel - itemsInView() / 2 - 1));
}

void TlistBox::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
        // The list scrolls first, so onScroll already finds the new top row.
        TListBox::WndProc(msg);
        if (onScroll) onScroll(this);
        return;
    case 0x8001:
        // Takes up the program's current font name and size again; the message ends here and is
        // not passed on.
        Font.Name = os->fontname();
        Font.setSize(os->fontsize());
        ItemHeight = os->gp(16);
        Invalidate();
        return;
    default: break;
    }
    TListBox::WndProc(msg);
}

void TlistBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    // A read-only list draws no focus.
    if (readonly) state &= static_cast<TOwnerDrawState>(~odFocused);
    TListBox::DrawItem(index, rect, state);
    // Drawn after the row, which would otherwise paint over it.
    if ((state & odFocused) && !hideFocusRect) Canvas()->DrawFocusRect(rect);
}

// Fills the space under the last row. It is called for every row drawn and does nothing unless r
// is the last one, or index is -1 for an empty list, and room is left below.
void TlistBox::nullFill(int index, const TRect& r) {
    const bool last = (index >= 0 && index == Count() - 1) || (index == -1 && Count() == 0);
    if (!last || !withNullFill || r.Bottom >= ClientHeight()) return;
    TCanvas* c = Canvas();
    const TRect box = Rect(r.Left, r.Bottom, r.Right, ClientHeight());
    os->NullFill(c, box, os->FadeColour(0xEAC8AC, 0xFFFFFF, 85), 0xFFFFFF);
    HPEN pen = os->dottedpen(0x808080);
    HDC dc = c->RequiredState();
    HGDIOBJ old = dc ? SelectObject(dc, pen) : nullptr;
    c->MoveTo(r.Left, r.Bottom);
    c->LineTo(r.Right, r.Bottom);
    if (dc) SelectObject(dc, old);
    DeleteObject(pen);
}

void TlistBox::drawSuffix(int index, const TRect& r, int x, bool selected) {
    // suffix may be shorter than the list; rows beyond its end simply have none.
    if (!suffix || index < 0 || index >= suffix->Count()) return;
    const std::string& s = suffix->Strings(index);
    if (s.empty()) return;
    TCanvas* c = Canvas();
    const int saved = c->Font.Color;
    if (!selected) c->Font.Color = 0xFF0000;
    // The place depends on the width of the item's text in the canvas font, so the caller must
    // have set that font already.
    fontman->VCentredText(c, x + c->TextWidth(Items()->Strings(index)), (r.Top + r.Bottom) / 2, s);
    c->Font.Color = saved;
}

void TlistBox::doDrawItem(TWinControl*, int i, TRect R, TOwnerDrawState S) {
    if (i < 0) return;
    TCanvas* c = Canvas();
    if (fontsize > 0) c->Font.setSize(fontsize);
    if (readonly) {
        // Clearing the state makes a read-only list show no selection, and onPostDrawItem gets the
        // cleared state too.
        S = 0;
        c->Brush.Color = 0xFFFFFF;
        c->Font.Color = 0;
    }
    const bool selected = S & odSelected;
    if (Enabled()) {
        // The order decides: varColour beats the selection, which beats the row under the mouse. A
        // check list leaves its selected rows to the branch below.
        if (fvarious)
            c->Brush.Color = varColour;
        else if (selected && !fcheckList)
            c->Brush.Color = os->selColour;
        else if (i == over)
            c->Brush.Color = os->FadeColour(0xFFFFFF, os->selColour, 5);
    } else if (selected) {
        c->Brush.Color = 0xC0C0C0;
        c->Font.Color = 0x404040;
    } else {
        c->Brush.Color = 0xDCDCDC;
        c->Font.Color = 0x808080;
    }
    const int mid = (R.Top + R.Bottom) / 2;
    if (fcheckList) {
        // The canvas font is kept because the box is drawn in Wingdings and the text after it in
        // the list's own face.
        TFont listFont;
        listFont.Assign(c->Font);
        c->Font.Name = fontman->getFontName("Wingdings");
        if (!fvarious) c->Brush.Color = 0xFFFFFF;
        char32_t mark = 168;
        if (selected) {
            mark = 254;
            // selectcolour 0xFFFFFF gives a blue mark on the background already chosen, 0 gives
            // the standard green, and another value is used as background with selectFontColour.
            if (selectcolour == 0xFFFFFF) {
                c->Font.Color = 0xFF0000;
            } else if (selectcolour != 0) {
                c->Font.Color = selectFontColour;
                c->Brush.Color = selectcolour;
            } else {
                c->Font.Color = 0xA000;
                c->Brush.Color = 0xE6FFE6;
            }
        } else if (unselectColour == 0xFFFFFF) {
            c->Font.Color = 0;
            c->Brush.Color = 0xFFFFFF;
        } else {
            c->Font.Color = unselectColour;
            c->Brush.Color = os->FadeColour(unselectColour, 0xFFFFFF, 90);
        }
        if (!Enabled()) c->Font.Color = 0x808080;
        c->Brush.Style = bsSolid;
        c->FillRect(R);
        nullFill(i, R);
        // The row is filled by now; a clear brush keeps the text from painting its own background
        // over it.
        c->Brush.Style = bsClear;
        fontman->VCentredText(c, R.Left + os->gp(4), mid, chr(mark));
        // Assigning the kept font also brings back its old colour, so the colour chosen for the
        // mark is carried over to the text.
        const int colour = c->Font.Color;
        c->Font.Assign(listFont);
        c->Font.Color = colour;
        fontman->VCentredText(c, R.Left + os->gp(24), mid, Items()->Strings(i));
        drawSuffix(i, R, R.Left + os->gp(24), selected);
        c->Brush.Style = bsSolid;
        // Check rows end here, so onPostDrawItem is called for plain rows only.
        return;
    }
    c->Brush.Style = bsSolid;
    c->FillRect(R);
    nullFill(i, R);
    const int colour = c->Font.Color;
    c->Font.Name = os->fontname();
    c->Font.setSize(fontsize > 0 ? fontsize : os->fontsize());
    c->Font.Color = colour;
    c->Brush.Style = bsClear;
    fontman->VCentredText(c, R.Left + os->gp(4), mid, Items()->Strings(i));
    drawSuffix(i, R, R.Left + os->gp(4), selected);
    c->Brush.Style = bsSolid;
    if (onPostDrawItem) onPostDrawItem(this, i, R, S);
}

void TlistBox::doMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
    mousex = downx = x;
    mousey = downy = y;
    // The check column is the first 20 pixels; in a plain list incheck stays false.
    incheck = fcheckList && x < 20;
    downIndex = ItemAtPos(Point(x, y), true);
    downRect = downIndex >= 0 ? ItemRect(downIndex) : TRect{};
    // Only a press in the check column changes a check: the list's own toggle is undone.
    if (fcheckList && !incheck && downIndex >= 0) setSelected(downIndex, !Selected(downIndex));
    if (onMouseDown2) onMouseDown2(this);
}

void TlistBox::doMouseMove(TObject*, TShiftState, int x, int y) {
    mousex = x;
    mousey = y;
    const int i = ItemAtPos(Point(x, y), true);
    // Repainting only when the row changes avoids a redraw at each mouse move. Off the rows, over
    // becomes -1.
    if (i != over) {
        over = i;
        if (onChangeOver) onChangeOver(this);
        Invalidate();
    }
    if (onMouseMove2) onMouseMove2(this);
}

void TlistBox::doMouseLeave(TObject*) {
    over = -1;
    if (onChangeOver) onChangeOver(this);
    if (onMouseLeave2) onMouseLeave2(this);
    Invalidate();
}

// A right click on a selected row of a multiple-selection list deselects it. A left one reaches
// onMouseUp2 only if there is a current item.
void TlistBox::doMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button == mbRight && MultiSelect()) {
        const int i = ItemAtPos(Point(x, y), true);
        if (i >= 0 && Selected(i)) {
            setSelected(i, false);
            // Selection changed by code raises no click of its own, so the handler is called here.
            if (OnClick) OnClick(this);
        }
    } else if (button == mbLeft && ItemIndex() >= 0) {
        if (onMouseUp2) onMouseUp2(this);
    }
}

} // namespace r_edit
