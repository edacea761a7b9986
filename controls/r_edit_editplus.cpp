// The edit with buttons.
#include "r_edit.h"

#include "r_Font.h"
#include "unicode.h"

#include <algorithm>

namespace r_edit {

// Joins a single-line edit or a memo with a button for picking characters, checks the text against
// a list of refused entries and reports changes. Whichever constructor runs, init makes either
// edit or memo and points ce and ffont at it, so shared code can use those two without asking
// which exists. The child's events run into doChange, doKeyUp and doExit; layout places the
// children and Paint draws what lies around them. With a delay set, doChange parks the report in
// de and is called again by it. Text picked from a button goes in through insert.
TeditPlus::TeditPlus(TComponent* aowner) : TCustomControl(aowner) { init(false); }

TeditPlus::TeditPlus(TComponent* aowner, bool asmemo) : TCustomControl(aowner) { init(asmemo); }

// The panel is a template: its parent becomes the owner, its bounds are taken over and it is then
// hidden. A panel taller than gp(36) asks for a memo. A null panel gives a single-line edit
// without an owner.
TeditPlus::TeditPlus(TPanel* panel) : TCustomControl(panel ? panel->Parent() : nullptr) {
    const bool asmemo = panel && panel->Height() > os->gp(36);
    init(asmemo);
    if (!panel) return;
    // This must come before SetBounds below, which reads the panel's height.
    if (!asmemo) panel->setHeight(edit->Height() + 1);
    SetBounds(panel->Left(), panel->Top(), panel->Width(), panel->Height());
    panel->setVisible(false);
}

void TeditPlus::init(bool asmemo) {
    withCharPick = true;
    emptyallowed = true;
    if (asmemo) {
        memo = new Tmemo(this);
        memo->setParent(this);
        ce = memo;
        memo->OnChange = [this](TObject* s) { doChange(s); };
        // Entering counts as a change, which brings the scroll bar up to date but also means that
        // onChange can come without any edit of the text.
        memo->OnEnter = [this](TObject* s) { doChange(s); };
        memo->OnExit = [this](TObject* s) { doExit(s); };
        // Assigning OnKeyUp replaces the handler already there, so that one is kept and called
        // first. The key goes by reference: doKeyUp sees whatever the earlier handler made of it.
        const TKeyEvent memoKeyUp = memo->OnKeyUp;
        memo->OnKeyUp = [this, memoKeyUp](TObject* s, uint16_t& k, TShiftState sh) {
            if (memoKeyUp) memoKeyUp(s, k, sh);
            doKeyUp(s, k, sh);
        };
        memo->OnClick = [this](TObject*) {
            if (onClick) onClick(this);
        };
        memo->setverticalScroll(true);
        scroll = new TScrollBar(this);
        scroll->setParent(this);
        scroll->setKind(sbVertical);
        scroll->setEnabled(false);
        scroll->OnScroll = [this](TObject* s, TScrollCode code, int& pos) { doScroll(s, code, pos); };
        // Paint compares this with line numbers counted from 0, so -1 marks no line.
        fhighlit = -1;
        ffont = &memo->Font;
    } else {
        edit = new Tedit(this);
        edit->setParent(this);
        ce = edit;
        edit->onChange = [this](TObject* s) { doChange(s); };
        edit->OnEnter = [this](TObject* s) { doChange(s); };
        const TKeyEvent editKeyUp = edit->OnKeyUp;
        edit->OnKeyUp = [this, editKeyUp](TObject* s, uint16_t& k, TShiftState sh) {
            if (editKeyUp) editKeyUp(s, k, sh);
            doKeyUp(s, k, sh);
        };
        const TNotifyEvent editExit = edit->OnExit;
        edit->OnExit = [this, editExit](TObject* s) {
            if (editExit) editExit(s);
            doExit(s);
        };
        edit->OnClick = [this](TObject*) {
            if (onClick) onClick(this);
        };
        ffont = &edit->Font;
    }
    button = new TKXbutton(this);
    button->setParent(this);
    button->ch = U'A';
    button->widthLimit = 0.6;
    button->colour = os->FadeColour(0x0000FF, 0xFFFFFF, 85);
    button->setColor(button->colour);
    button->ShowHint = true;
    button->setCursor(crHandPoint);
    button->Hint = os->wd("styles", "Pick characters");
    button->onClick = [this](TObject* s) { doButton(s); };
    ffont->Name = os->fontname();
    setfontsize(os->fontsize());
    OnResize = [this](TObject*) { layout(); };
    // For a memo, setfontsize does no layout, so this call gives its children their first places.
    layout();
}

TeditPlus::~TeditPlus() {
    // A change report still waiting would call this control after it is gone.
    if (de) {
        // The field is emptied first, so code reached during the delete finds no event to restart.
        TDelayedEvent* pending = de;
        de = nullptr;
        delete pending;
    }
}

void TeditPlus::setfontsize(int Value) {
    if (edit) {
        edit->Font.setSize(Value);
        edit->FontChanged();
    } else if (memo) {
        memo->Font.setSize(Value);
        memo->FontChanged();
    }
    fsize = Value;
    if (edit) {
        // The font height is negated to get pixels, with 8 added around the text: -16 gives 24.
        // The result never falls below gp(18).
        const int E = std::max(os->gp(18), -edit->Font.Height() + 8);
        edit->setHeight(E);
        setHeight(E + 2);
        layout();
    }
}

void TeditPlus::setEnabled(bool Value) {
    fenabled = Value;
    if (edit) edit->setEnabled(Value);
    if (memo) {
        memo->setEnabled(Value);
        // Runs the scroll bar part of doChange, which switches the bar off for a disabled memo and
        // measures the lines again for an enabled one.
        doChange(memo);
    }
    if (withCharPick) button->setEnabled(Value);
    TCustomControl::setEnabled(Value);
}

// Value counts from 0, as the rows in Paint do. Setting the same line again costs no repaint.
void TeditPlus::sethighlitLine(int Value) {
    if (Value == fhighlit) return;
    fhighlit = Value;
    Invalidate();
}

void TeditPlus::setwithLineNumbers(bool Value) {
    flineNum = Value;
    layout();
    Invalidate();
}

// -1 is refused (red), 1 is accepted (green) and any other value becomes 0, neutral black. fvalid
// is false for -1 alone. A memo shows the status by its font colour and keeps its background.
void TeditPlus::setstatus(int Value) {
    if (Value == -1) {
        ffont->Color = 0xA0;
        if (edit) edit->setColor(0xEBEBFF);
        fvalid = false;
        fstatus = -1;
    } else if (Value == 1) {
        ffont->Color = 0xA000;
        if (edit) edit->setColor(0xEBFFEB);
        fvalid = true;
        fstatus = 1;
    } else {
        ffont->Color = 0;
        if (edit) edit->setColor(0xFFFFFF);
        fvalid = true;
        fstatus = 0;
    }
    ce->FontChanged();
}

std::string TeditPlus::text() const {
    if (memo) return memo->Text();
    return edit->Text();
}

void TeditPlus::settext(const std::string& Value) {
    // Text set by the program must not be reported as a change. Without onChange, doChange stops
    // before it validates, hence the separate validate call for the edit below. The catch swallows
    // failures, so the handler is put back in either case.
    const TNotifyEvent saved = onChange;
    onChange = nullptr;
    try {
        if (memo) {
            memo->Hint = Value;
            // Paint compares this with the memo's text and sets it again if they differ.
            fpendingText = Value;
            if (Value.empty())
                memo->Lines()->Clear();
            else
                memo->setText(Value);
        } else {
            edit->setText(Value);
            if (!singleChar) validate();
        }
    } catch (...) {
    }
    onChange = saved;
}

// Without a prohibited list the status stays as it is. permitted is tested first and so wins over
// the list: with permitted "Home" and a list of "Home" and "Work", "Home" gives 1 and "Work" gives
// -1. Empty text that is not listed passes only while emptyallowed holds.
void TeditPlus::validate() {
    if (!prohibited) return;
    const std::string t = text();
    if (t == permitted && !permitted.empty())
        setstatus(1);
    else if (prohibited->IndexOf(t) >= 0)
        setstatus(-1);
    else
        setstatus(emptyallowed || !t.empty() ? 1 : -1);
}

void TeditPlus::layout() {
    // A resize or font change can arrive before init has made the button.
    if (!button) return;
    const int B = os->gp(10);
    if (memo) {
        const int H = os->gp(18);
        const int S = GetSystemMetrics(SM_CXVSCROLL);
        if (flineNum)
            memo->SetBounds(os->gp(18), 0, Width() - os->gp(12), Height());
        else
            memo->SetBounds(0, 0, Width(), Height());
        // The bar lies over the right edge of the control and ends above the button. With a width
        // of 300 and S of 17 it starts at 283 and is 16 wide; max keeps a very low control from
        // giving a negative height.
        scroll->SetBounds(Width() - S, 1, S - 1, std::max(0, Height() - H - 1));
        button->setBounds(Width() - S, Height() - H, S, H);
        return;
    }
    const int T = pickList && pickList->Count() > 0 ? B : 0;
    // The second button is made on first need, once pickList has entries, and later calls reuse
    // it.
    if (T > 0 && !tokenBut) {
        tokenBut = new TKXbutton(this);
        tokenBut->setParent(this);
        tokenBut->option = 18;
        tokenBut->ShowHint = true;
        tokenBut->Hint = os->wd("general", "Pick predefined text");
        tokenBut->onClick = [this](TObject* s) { doButton(s); };
    }
    const int E = edit->Height();
    // The single-line form takes its height from the edit. SetBounds can lead back here through
    // OnResize; by then the heights agree, which ends the recursion.
    if (Height() != E) SetBounds(Left(), Top(), Width(), E);
    if (withCharPick) {
        // Widths are shared out from the right: with a width of 200, B and T of 10 and no
        // customIndent, the edit gets 180, the pick button starts at 180 and the token button at
        // 190.
        edit->SetBounds(0, 0, std::max(0, Width() - B - T - customIndent), E);
        button->setBounds(Width() - B - T - customIndent, 1, B, E - 1);
        button->setVisible(true);
    } else {
        edit->SetBounds(0, 0, std::max(0, Width() - T - customIndent), E);
        button->setVisible(false);
    }
    if (T > 0 && tokenBut) tokenBut->setBounds(Width() - T - customIndent, 0, T, E);
}

void TeditPlus::doChange(TObject* sender) {
    // A call from the delay event skips this part, as it ran when the change itself came in.
    if (memo && sender != de) {
        memo->Invalidate();
        try {
            if (memo->Enabled()) {
                const int lines = memo->Perform(EM_GETLINECOUNT, 0, 0);
                const int page = std::max(1, memo->VisibleLines());
                const int first = memo->TopLine();
                const bool over = lines > page;
                scroll->setEnabled(over);
                if (over) {
                    scroll->setPageSize(page);
                    // The range ends at the last line and the page size shortens the thumb's
                    // travel: 50 lines with 20 in view give 0 to 49, and the thumb stops at 30.
                    scroll->SetParams(first, 0, lines - 1);
                }
            } else {
                scroll->setEnabled(false);
            }
        } catch (...) {
            scroll->setEnabled(false);
        }
        if (flineNum) {
            const int top = memo->TopLine();
            // The numbers beside the memo need repainting only when its top line has moved.
            if (top != ftopline) {
                ftopline = top;
                Invalidate();
            }
        }
        if (memo->onPostDraw) memo->onPostDraw(memo);
    }
    // With onFinish set, changes are not reported here; the owner hears once, from doExit.
    if (!onChange || onFinish) return;
    validate();
    if (sender && sender == de) {
        // Emptied before the handler runs, so a change made inside it starts a new wait instead of
        // restarting the event that has just fired.
        de = nullptr;
        onChange(this);
        return;
    }
    if (delay > 0) {
        // A change during the wait restarts it, so a burst of typing ends in one report.
        if (de)
            de->restart();
        else
            de = new TDelayedEvent(static_cast<uint32_t>(delay), [this](TObject* s) { doChange(s); });
        return;
    }
    onChange(this);
}

void TeditPlus::doKeyUp(TObject*, uint16_t& key, TShiftState) {
    // Arrow keys, Home and End move the caret without changing text.
    if ((key >= 37 && key <= 40) || key == 36 || key == 35) return;
    validate();
    if (fstatus != -1) doChange(ce);
    if (key == VK_RETURN) {
        if (edit && onFinish) {
            // Moving the focus away makes the edit fire OnExit, and doExit then calls onFinish, so
            // Return and leaving the field share one path.
            if (TWinControl* p = Parent()) p->SetFocus();
        } else if (memo) {
            memo->Invalidate();
        }
    }
}

void TeditPlus::doExit(TObject*) {
    if (onFinish) onFinish(this);
}

void TeditPlus::doScroll(TObject*, TScrollCode, int& pos) {
    memo->SetFocus();
    memo->Perform(EM_LINESCROLL, 0, pos - memo->TopLine());
    memo->Invalidate();
    if (flineNum) {
        // Read back from the memo, which may stop short of the line asked for.
        ftopline = memo->Perform(EM_GETFIRSTVISIBLELINE, 0, 0);
        Invalidate();
    }
}

// Pasting puts s at the caret or over the selection. It replaces what the clipboard held.
void TeditPlus::insert(const std::string& s) {
    SetClipboardText(s);
    ce->Perform(WM_PASTE, 0, 0);
    ce->SetFocus();
}

void TeditPlus::doButton(TObject* sender) {
    if (sender && sender == tokenBut) {
        auto* list = new TlistBox(this);
        // lb, like picker below, points at the pop-up only while it is open.
        lb = list;
        if (pickList)
            for (int i = 0; i < pickList->Count(); ++i) list->Items()->Add(pickList->Strings(i));
        if (list->PopUp(tokenBut)) insert(list->result());
        lb = nullptr;
        delete list;
        return;
    }
    auto* p = new TcharPickLt(this);
    picker = p;
    p->setfontname(ffont->Name);
    p->fontsize = os->gp(30);
    if (p->execute(button)) {
        std::string one;
        utf8Append(one, p->result);
        insert(one);
    }
    picker = nullptr;
    delete p;
}

void TeditPlus::Paint() {
    TCanvas* c = Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = Parent() ? static_cast<int>(Parent()->Color()) : dlgColour;
    c->FillRect(ClientRect());
    if (memo && flineNum) {
        c->Font.Assign(memo->Font);
        // Measured with the memo's font, before the canvas changes to the small number font;
        // otherwise the rows would not line up with the text.
        const int L = std::max(1, c->TextHeight("Ag"));
        memo->flineheight = L;
        c->Font.Name = os->fontname();
        c->Font.setSize(os->fontsize(7.0));
        c->Font.Style = 0;
        c->Font.Color = 0;
        c->Brush.Color = 0xFFFFFF;
        c->Pen.Color = 0;
        c->Rectangle(Rect(0, 0, memo->Left(), Height()));
        int i = ftopline;
        // y is the bottom of a row and i its line from 0. With L 16 and ftopline 4, the first row
        // spans 0 to 16 and reads "5". A row cut off by the lower edge gets no number.
        for (int y = L; y < Height(); y += L, ++i) {
            if (i == fhighlit) {
                c->Brush.Color = 0x00FFFF;
                c->FillRect(Rect(1, y - L + 1, memo->Left() - 1, y - 1));
                c->Brush.Color = 0xFFFFFF;
            }
            c->MoveTo(0, y);
            c->LineTo(memo->Left(), y);
            c->Brush.Style = bsClear;
            fontman->VCentredText(c, os->gp(2), y - L, y, std::to_string(i + 1));
            c->Brush.Style = bsSolid;
        }
    }
    if (memo && !fpendingText.empty()) {
        const std::string t = fpendingText;
        // Emptied before setText, so a repaint caused by it does not start this again.
        fpendingText.clear();
        const TNotifyEvent saved = onChange;
        onChange = nullptr;
        if (memo->Text() != t) memo->setText(t);
        onChange = saved;
    }
    if (edit && withCharPick) {
        c->Pen.Color = 0x808080;
        c->MoveTo(button->Left(), button->Top() - 1);
        c->LineTo(button->Left() + button->Width(), button->Top() - 1);
        c->MoveTo(button->Left(), button->Top() + button->Height());
        c->LineTo(button->Left() + button->Width(), button->Top() + button->Height());
    }
}

} // namespace r_edit
