// The combo box.
#include "r_edit.h"
#include "r_edit_internal.h"

#include "r_Font.h"
#include "r_log.h"

#include <algorithm>

namespace r_edit {

// Draws its own list items and lays child controls over the native field: deadPanel shows the text
// of an editable box, varPanel marks a mixed state, editBox takes typing while the list is open
// and downBut opens the list. Clicks and text changes of these children meet in doClick, which
// acts by sender. The text is ftext in an editable box and the selected item otherwise. When
// editable, dropDown shows the editor, and finish, closeUp, addText or AbandonEdit hides it. The
// Tag of downBut tells doClick that closeUp has already answered the press.
TcomboBox::TcomboBox(TComponent* aowner) : TComboBox(aowner) {
    addLiveObject(this);
    tag2 = -1;
    values = std::make_unique<TStringList>();
    Font.Name = os->fontname();
    Font.setSize(os->ArialFontSize(9));
    ItemHeight = os->gp(16);
    setHeight(os->gp(16) + 4);
    setStyle(csOwnerDrawFixed);
    OnDrawItem = [this](TWinControl* c, int i, TRect r, TOwnerDrawState st) { drawItem(c, i, r, st); };
    OnClick = [this](TObject*) { doClick(this); };
    OnCloseUp = [this](TObject* s) { closeUp(s); };
    OnDropDown = [this](TObject* s) { dropDown(s); };
    downBut = new Tbutton(this);
    downBut->setParent(this);
    downBut->option = 6;
    downBut->widthLimit = 0.6;
    downBut->onClick = [this](TObject* s) { doClick(s); };
    deadPanel = new TdeadPanel(this);
    deadPanel->setParent(this);
    deadPanel->onClick() = [this](TObject* s) { doClick(s); };
    r_edit_internal::placeOnOwner(this, aowner);
    // The resize handler is set, and layout first called, only after both the button and the panel
    // exist, since layout places them without a test.
    OnResize = [this](TObject*) { layout(); };
    layout();
}

TcomboBox::~TcomboBox() { removeLiveObject(this); }

int TcomboBox::barWidth() const { return GetSystemMetrics(SM_CXVSCROLL); }

int TcomboBox::add(const std::string& s, intptr_t id) { return os->addListID(Items(), s, id); }

intptr_t TcomboBox::getID(int index) const {
    return os->ListID(const_cast<TcomboBox*>(this)->Items(), static_cast<uint32_t>(index));
}

// No selection gives -1, so an item whose ID is -1 cannot be told from none.
intptr_t TcomboBox::itemId() const { return ItemIndex() < 0 ? -1 : getID(ItemIndex()); }

// An ID that is not in the list leaves the selection as it was.
void TcomboBox::setitemId(intptr_t Value) {
    const int i = os->ListIndexOfID(Items(), Value);
    if (i >= 0) setItemIndex(i);
}

void TcomboBox::setitemIndex(int Value) {
    // An index past the end falls back to the first item, not the last: 5 in a list of three
    // selects 0. An empty list gives -1.
    if (Value >= Count()) Value = Count() > 0 ? 0 : -1;
    setItemIndex(Value);
    if (feditable) {
        ftext = ItemIndex() >= 0 ? Items()->Strings(ItemIndex()) : std::string();
        deadPanel->setCaption(" " + ftext);
        if (editBox) editBox->settext(ftext);
    }
}

std::string TcomboBox::text() const {
    if (feditable) return ftext;
    return ItemIndex() >= 0 ? const_cast<TcomboBox*>(this)->Items()->Strings(ItemIndex()) : std::string();
}

// An editable box keeps any text and selects nothing when no item equals it. A plain box can only
// show an item: with "red" and "green" in the list, setting "blue" selects "red" and ftext becomes
// "red".
void TcomboBox::settext(const std::string& Value) {
    // Closing the list reports a close-up, which takes the selected item's text: the list closes
    // first, so that the text set stands.
    if (feditable) setDroppedDown(false);
    ftext = Value;
    deadPanel->setCaption(" " + ftext);
    if (feditable) {
        setItemIndex(Items()->IndexOf(ftext));
        if (editBox) editBox->settext(ftext);
        layout();
    } else {
        int i = Items()->IndexOf(ftext);
        if (i < 0) i = Count() > 0 ? 0 : -1;
        setItemIndex(i);
        ftext = i >= 0 ? Items()->Strings(i) : std::string();
    }
    setText(ftext);
    Invalidate();
}

std::string TcomboBox::bartext() { return os->Bartext(Items()->Text()); }

void TcomboBox::setbartext(const std::string& Value) {
    // An empty string is ignored, so the list cannot be emptied this way.
    if (Value.empty()) return;
    Items()->setText(os->deBarText(Value));
}

// Entering the mixed state drops the selection and covers the field with a panel, which is made
// once and reused. Picking an item in doClick ends the state as well.
void TcomboBox::setvarious(bool Value) {
    fvarious = Value;
    if (Value) {
        setItemIndex(-1);
        if (!varPanel) {
            varPanel = new TPanel(this);
            varPanel->setParent(this);
            varPanel->Font.Name = os->fontname();
            varPanel->Font.setSize(os->fontsize());
            varPanel->Font.Color = 0x80;
            varPanel->setColor(varColour);
            varPanel->Alignment = taLeftJustify;
            varPanel->BevelOuter = bvNone;
            varPanel->setCaption("  " + os->wd("general", "Various"));
            varPanel->OnClick = [this](TObject* s) { doClick(s); };
        }
    } else if (varPanel) {
        TPanel* p = varPanel;
        // The member is cleared before the delete, so nothing that runs meanwhile, nor the layout
        // below, meets a freed panel.
        varPanel = nullptr;
        delete p;
    }
    layout();
    Invalidate();
}

// The editor is made the first time the box becomes editable and is kept when that is switched
// off. It stays hidden until dropDown shows it.
void TcomboBox::seteditable(bool Value) {
    feditable = Value;
    if (Value && !editBox) {
        auto* owner = dynamic_cast<TcomboBox*>(Owner());
        editBox = new TeditPlus(this);
        editBox->setParent(this);
        if (owner && owner->fontsize > 0) editBox->setfontsize(owner->fontsize);
        editBox->withCharPick = fwithCharPick;
        // Typing arrives in doClick with the inner edit as sender, which is how it is told from a
        // choice in the list.
        editBox->edit->onChange = [this](TObject* s) { doClick(s); };
        editBox->onFinish = [this](TObject* s) { finish(s); };
        editBox->onCharPickClose = [this](TObject* s) { closeUp(s); };
        editBox->edit->Font.Color = Font.Color;
        editBox->edit->FontChanged();
        editBox->setVisible(false);
    }
    layout();
}

void TcomboBox::setwithCharPick(bool Value) {
    fwithCharPick = Value;
    if (editBox) {
        editBox->withCharPick = Value;
        editBox->layout();
    }
}

void TcomboBox::setsorted(bool Value) {
    // The wish is kept apart from the native setting because finish switches native sorting off
    // for a moment.
    fsorted = Value;
    setSorted(Value);
}

void TcomboBox::setEnabled(bool Value) {
    fenabled = Value;
    try {
        TComboBox::setEnabled(Value);
        if (editBox) editBox->setEnabled(Value);
        Invalidate();
    } catch (...) {
    }
}

void TcomboBox::setfontColour(int Value) {
    // White is turned into black. The list items do not use this colour: drawItem picks its own
    // from the item's state.
    if (Value == 0xFFFFFF) Value = 0;
    Font.Color = Value;
    deadPanel->Canvas()->Font.Color = Value;
    deadPanel->Font.Color = Value;
    if (editBox) {
        editBox->edit->Font.Color = Value;
        editBox->edit->FontChanged();
    }
    Invalidate();
}

void TcomboBox::parentFocus() {
    if (TWinControl* p = Parent(); p && p->HandleAllocated()) p->SetFocus();
}

// Acts only while the inner edit has the focus, and closes the editor without settext or
// onFinishEdit.
void TcomboBox::AbandonEdit() {
    if (!editBox || !editBox->edit->Focused()) return;
    editBox->setVisible(false);
    parentFocus();
    setDroppedDown(false);
    // This comes after the list is closed, because closeUp may set the tag to 1 when the cursor is
    // over the button, and the next press would then be swallowed.
    downBut->Tag = 0;
}

// Takes over the typed text and returns its index, adding it only when no equal item exists.
// Unlike finish, it does so whether or not the box is cumulative.
int TcomboBox::addText() {
    if (editBox) settext(editBox->text());
    if (editBox) editBox->setVisible(false);
    parentFocus();
    setDroppedDown(false);
    int i = Items()->IndexOf(ftext);
    if (i < 0) i = Items()->Add(ftext);
    setItemIndex(i);
    return i;
}

void TcomboBox::layout() {
    if (!Parent() && dynamic_cast<TWinControl*>(Owner())) setParent(static_cast<TWinControl*>(Owner()));
    const int S = barWidth();
    // With a width of 120 and a bar of 17 the panels are 99 wide, and the button starts at 99 and
    // is 19 wide. Clamping at zero keeps a very small box from getting negative sizes.
    const int w = std::max(0, Width() - S - 4);
    const int h = std::max(0, Height() - 3);
    if (varPanel) {
        varPanel->SetBounds(1, 1, w, h);
        varPanel->BringToFront();
    }
    deadPanel->SetBounds(1, 1, w, h);
    deadPanel->setVisible(feditable);
    downBut->setBounds(Width() - S - 4, 1, S + 2, h);
    // Items gathered in values are copied over while the list is empty. A list emptied later is
    // filled from values again at the next layout.
    if (Count() == 0 && values->Count() > 0) {
        Items()->BeginUpdate();
        for (int i = 0; i < values->Count(); ++i) Items()->AddObject(values->Strings(i), values->Objects(i));
        Items()->EndUpdate();
    }
}

void TcomboBox::drawItem(TWinControl*, int index, TRect rect, TOwnerDrawState state) {
    try {
        if (!Parent() && dynamic_cast<TWinControl*>(Owner())) setParent(static_cast<TWinControl*>(Owner()));
        TCanvas* c = Canvas();
        c->Font.Name = os->fontname();
        c->Font.setSize(fontsize >= 1 ? fontsize : os->fontsize());
        // A negative index asks for the field without a selected item, where an editable box still
        // has its own text to show.
        const std::string s = index >= 0 ? Items()->Strings(index) : ftext;
        if (!Enabled()) {
            c->Brush.Color = 0xDCDCDC;
            c->Font.Color = 0x808080;
        } else if (state & odSelected) {
            c->Brush.Color = GetSysColor(COLOR_HIGHLIGHT);
            c->Font.Color = 0xFFFFFF;
        } else {
            c->Brush.Color = 0xFFFFFF;
            c->Font.Color = 0;
        }
        c->Brush.Style = bsSolid;
        c->FillRect(rect);
        c->Brush.Style = bsClear;
        fontman->VCentredText(c, rect.Left + os->gp(4), (rect.Top + rect.Bottom) / 2, s);
        c->Brush.Style = bsSolid;
    } catch (...) {
    }
}

void TcomboBox::doClick(TObject* sender) {
    if (sender == downBut) {
        // This press already closed the list. It is used up here, so that the list does not open
        // again at once; the next press opens it.
        if (downBut->Tag == 1) {
            downBut->Tag = 0;
            return;
        }
        setDroppedDown(!DroppedDown());
    } else if (sender && sender == varPanel) {
        setDroppedDown(!DroppedDown());
    } else if (editBox && sender == editBox->edit) {
        // Typing changes the text only; the selected item stays until finish or settext looks the
        // text up.
        ftext = editBox->text();
        deadPanel->setCaption(" " + ftext);
        if (onTextEdit) onTextEdit(this);
    } else if (sender == deadPanel) {
        if (feditable)
            setDroppedDown(true);
        else
            setDroppedDown(!DroppedDown());
    } else if (sender == this) {
        // Choosing an item settles the mixed state, so its panel goes before the new text is
        // taken.
        if (varPanel) {
            TPanel* p = varPanel;
            varPanel = nullptr;
            fvarious = false;
            delete p;
        }
        ftext = ItemIndex() >= 0 ? Items()->Strings(ItemIndex()) : std::string();
        if (editBox) {
            editBox->settext(ftext);
            deadPanel->setCaption(" " + ftext);
        }
        if (onClick) onClick(this);
    }
}

void TcomboBox::dropDown(TObject*) {
    // The list can be filled afresh at every opening. Between BeginUpdate and EndUpdate it is not
    // repainted for each item.
    if (onPopulate) {
        Items()->BeginUpdate();
        onPopulate(this);
        Items()->EndUpdate();
    }
    if (!feditable) {
        // The message is posted, so it is handled after this event has returned. A selection among
        // the first DropDownCount items is still visible with the list scrolled to its top.
        if (ItemIndex() < DropDownCount) PostMessage(Handle(), CB_SETTOPINDEX, 0, 0);
        if (HandleAllocated()) SetFocus();
        return;
    }
    try {
        editBox->SetBounds(0, 0, Width() - barWidth() - 4, os->gp(20));
        // The editor gets the current text before it is shown and focused, so typing goes on from
        // what the panel displayed.
        editBox->settext(ftext);
        editBox->setVisible(true);
        editBox->BringToFront();
        editBox->edit->SetFocus();
    } catch (...) {
    }
}

void TcomboBox::finish(TObject*) {
    // The text setter closes the list and selects the item equal to the text, or none.
    settext(editBox->text());
    if (onFinishEdit) onFinishEdit(this);
    editBox->setVisible(false);
    parentFocus();
    setDroppedDown(false);
    // A cumulative box learns new texts. Empty text and text already in the list are not added.
    if (fcumulative && !ftext.empty() && Items()->IndexOf(ftext) < 0) {
        // Native sorting is off while the text is added and numberSort sets the order, and goes on
        // again afterwards.
        if (fsorted) setSorted(false);
        Items()->Add(ftext);
        os->numberSort(Items(), fsorted);
        if (fsorted) setSorted(true);
        if (onItemsChanged) onItemsChanged(this);
        // The index is looked up after the sort, which may have moved the new item.
        setItemIndex(Items()->IndexOf(ftext));
    }
    downBut->Tag = 0;
    if (onChange) onChange(this);
}

void TcomboBox::closeUp(TObject*) {
    const TPoint m = ScreenToClient(GetCursorPos());
    // The right and bottom edges do not count: a button at left 99 and 19 wide takes 99 to 117.
    const bool overButton = m.X >= downBut->Left() && m.X < downBut->Left() + downBut->Width() && m.Y >= downBut->Top() &&
                            m.Y < downBut->Top() + downBut->Height();
    if (feditable) {
        try {
            downBut->Tag = 0;
            TWinControl* under = FindVCLWindow(GetCursorPos());
            // When the cursor is over the editor or a direct child of it, the closing of the list
            // must not end the typing, so nothing is taken over and the editor stays.
            const bool onEntry = editBox && (under == editBox || (under && under->Parent() == editBox));
            if (!onEntry) {
                // A selected item wins over typed text. Without one the editor's text is kept, or
                // ftext if there is no editor.
                ftext = ItemIndex() >= 0 ? Items()->Strings(ItemIndex()) : (editBox ? editBox->text() : ftext);
                if (editBox) editBox->setVisible(false);
                parentFocus();
                if (overButton) downBut->Tag = 1;
                if (onCloseUp) onCloseUp(this);
            }
        } catch (...) {
        }
        return;
    }
    try {
        parentFocus();
    } catch (...) {
        os->log("TcomboBox.oncloseup failed");
    }
    // The press on the down button that closed the list is not a click that opens it again.
    downBut->Tag = overButton ? 1 : 0;
    if (onCloseUp) onCloseUp(this);
}

void TcomboBox::deleteAt(int x, int y) {
    (void)x;
    if (!fcumulative) return;
    // The row under the cursor is counted from the first visible item: with items 16 high, y = 40
    // and top index 5, the result is 2 + 5 = 7.
    const int index = y / std::max(1, ItemHeight) + static_cast<int>(Perform(CB_GETTOPINDEX, 0, 0));
    if (index < 0 || index >= Count()) return;
    const TPoint at = ClientToScreen(Point(Width() - 40, y));
    if (!confirm("delete \"" + Items()->Strings(index) + "\"", at.X, at.Y)) return;
    // This is read before the delete, after which the old index no longer tells which item was
    // selected.
    const bool wasSelected = index == ItemIndex();
    setDroppedDown(false);
    Items()->Delete(index);
    if (wasSelected) setItemIndex(Count() > 0 ? 0 : -1);
    if (onItemsChanged) onItemsChanged(this);
}

void TcomboBox::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case 0x8001:
        ItemHeight = os->gp(16);
        setHeight(os->gp(16) + 4);
        return;
    case WM_MOUSEWHEEL:
        // The wheel reaches the native control only while the list is open, so turning it over a
        // closed box does not change the selection.
        if (Visible() && DroppedDown()) TComboBox::WndProc(msg);
        msg.Result = 1;
        return;
    case WM_RBUTTONUP:
        deleteAt(GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam));
        // The question and the handlers run by deleteAt may have freed this box, so it must be
        // looked up among the live objects before it is used again.
        if (isLiveObject(this)) TComboBox::WndProc(msg);
        return;
    default: break;
    }
    TComboBox::WndProc(msg);
}

} // namespace r_edit
