// The small modal form and the modal dialog host.
#include "r_edit.h"

#include "r_Font.h"
#include "screen.h"

#include <algorithm>

namespace r_edit {

// ---- TmodalControl ----

TmodalControl::TmodalControl() : TCustomForm(nullptr) {
    Position = poDesigned;
    BorderStyle = bsNone;
    FormStyle = fsStayOnTop;
    okbut = new Tbutton(this);
    okbut->setParent(this);
    okbut->setCaption(os->wd("general", "OK"));
    okbut->modalResult = mrOk;
    cancelBut = new Tbutton(this);
    cancelBut->setParent(this);
    cancelBut->setCaption(os->wd("general", "Cancel"));
    cancelBut->modalResult = mrCancel;
    setWidth(os->gp(300));
    colour = dlgColour;
    setColor(colour);
    // doResize reads the widths of both buttons, so they have to exist before this is set and
    // setHeight below changes the size.
    OnResize = [this](TObject* s) { doResize(s); };
    // Escape cancels as the Cancel button does, also from inside a control (the form sees the
    // keys of its controls first).
    KeyPreview = true;
    OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) {
        if (key != VK_ESCAPE) return;
        key = 0;
        ModalResult = mrCancel;
    };
    setHeight(os->gp(60));
    addLiveObject(this);
}

TmodalControl::~TmodalControl() { removeLiveObject(this); }

void TmodalControl::doResize(TObject*) {
    const int W = Width(), H = Height();
    // Both buttons sit at the right edge, Cancel to the left of OK. With gp giving its argument
    // back, a form 300 wide and buttons 60 wide, Cancel starts at 300 - 8 - 120 = 172 and OK at
    // 236, which leaves 4 to the right of it.
    const int cancelLeft = W - 2 * os->gp(4) - cancelBut->Width() - okbut->Width();
    cancelBut->setBounds(cancelLeft, H - os->gp(24), cancelBut->Width(), os->gp(20));
    okbut->setBounds(cancelLeft + os->gp(4) + cancelBut->Width(), H - os->gp(24), okbut->Width(), os->gp(20));
    closeBox = Rect(W - os->gp(16), 2, W - 2, os->gp(16));
    if (onPostResize) onPostResize(this);
}

int TmodalControl::execute(int screenx, int screeny) {
    SetBounds(screenx, screeny, Width(), Height());
    TNotifyEvent savedWheel;
    if (onMouseWheel2) {
        // The handler in os is borrowed while the form is shown and put back afterwards.
        // onMouseWheel2 is tested again after ShowModal, so it must not be changed in between.
        savedWheel = os->onMouseWheel;
        os->onMouseWheel = onMouseWheel2;
    }
    if (withClose) {
        // doMouseMove keeps hit up to date and doMouseUp acts on it, so withClose has to be set
        // before this call for the close box to work.
        OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
        OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
    }
    if (Application && Application->MainForm) {
        // The main form's bounds only, not the monitor's; 24 pixels, not scaled.
        const TRect B = Application->MainForm->BoundsRect();
        if (B.Bottom - Height() < screeny) setTop(B.Bottom - Height() - 24);
        if (B.Right - Width() < screenx) setLeft(B.Right - Width() - 24);
    }
    // Called after the placing, so a handler can still move the form.
    if (onPreShow) onPreShow(this);
    const int result = ShowModal();
    if (onMouseWheel2) os->onMouseWheel = savedWheel;
    if (result == mrOk && onOk) onOk(this);
    return result;
}

bool TmodalControl::execute(const TRect& box) {
    int x = box.Left;
    const int y = box.Bottom;
    if (Application && Application->MainForm) {
        const int right = Application->MainForm->BoundsRect().Right;
        // Shifted by 4 more than needed, so that the check in execute(int, int) finds the form
        // already inside and does not move it by 24. Right edge 1000, width 300, left 800: x
        // becomes 696, and there 700 < 696 is false.
        if (right < x + Width()) x = right - Width() - 4;
    }
    return execute(x, y) == mrOk;
}

int TmodalControl::execute(TWinControl* win) {
    const TPoint p = win->ClientToScreen(Point(win->Width() - 1, 0));
    return execute(p.X, p.Y);
}

void TmodalControl::doMouseMove(TObject*, TShiftState, int x, int y) {
    hit = os->PtInRect(closeBox, x, y) ? 1 : 0;
    setCursor(hit > 0 ? crHandPoint : crDefault);
}

void TmodalControl::doMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    // The release counts by where the last move found the cursor; its own position is not looked
    // at.
    if (hit == 1) ModalResult = mrCancel;
}

void TmodalControl::Paint() {
    TCustomForm::Paint();
    TCanvas* c = Canvas();
    c->Font.Name = os->fontname();
    c->Brush.Color = colour;
    c->Brush.Style = bsSolid;
    c->Pen.Color = 255;
    c->Rectangle(ClientRect());
    c->Pen.Color = 0;
    if (withClose) os->drawCloseCross(c, closeBox);
    if (!title.empty()) {
        c->Font.setSize(os->fontsize(11.0));
        c->Font.Style = fsBold;
        c->Font.Color = 0x800000;
        SetBkMode(c->Handle(), TRANSPARENT);
        SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
        fontman->BaseTextOut(c, os->gp(6), os->gp(18), title);
        // The subtitle starts after the title, whose width has to be measured while the larger
        // bold font is still set; the lines below switch to the plain one.
        const int x = os->gp(6) + c->TextWidth(title) + os->gp(12);
        c->Font.Style = 0;
        c->Font.Color = 0;
        c->Font.setSize(os->fontsize());
        if (!subTitle.empty()) fontman->BaseTextOut(c, x, os->gp(18), subTitle);
    }
    if (onPaint2) onPaint2(this);
}

// ---- TKXdlg ----

TKXdlg::TKXdlg(TComponent* aowner) : TCustomForm(aowner) {
    minwidth = 100;
    setVisible(false);
    Position = poDesigned;
    SetBounds(-600, 100, 400, 300);
    releaseWindow = true;
    setColor(dlgColour);
    BorderIcons = biSystemMenu;
    BorderStyle = bsSingle;
    FormStyle = fsStayOnTop;
    const auto button = [this](const std::string& caption, int result) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->modalResult = result;
        // A button without a caption starts hidden; giving it a caption is what makes doLayout
        // show it.
        if (caption.empty()) b->Hide();
        return b;
    };
    // OK has no result of its own, as a click would then close the form without asking
    // onPreResult. doClick sets mrOk instead.
    okbut = button(os->wd("general", "OK"), mrNone);
    okbut->onClick = [this](TObject* s) { doClick(s); };
    cancelBut = button(os->wd("general", "Cancel"), mrCancel);
    noBut = button("", mrNo);
    yesBut = button("", mrYes);
    retryBut = button("", mrRetry);
    OnResize = [this](TObject* s) { doLayout(s); };
    OnShow = [this](TObject* s) { doShow(s); };
    // Escape cancels, also from inside the hosted control (the form sees its keys first).
    KeyPreview = true;
    OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) {
        if (key != VK_ESCAPE) return;
        key = 0;
        cancel();
    };
    dlgs.push_back(this);
    addLiveObject(this);
}

TKXdlg::~TKXdlg() {
    removeLiveObject(this);
    // A control still hosted goes back to nobody, before the form frees its children.
    if (fwin && fwin->Parent() == this) fwin->setParent(nullptr);
    fwin = nullptr;
    dlgs.erase(std::remove(dlgs.begin(), dlgs.end(), this), dlgs.end());
    if (lastDlg == this) lastDlg = nullptr;
}

void TKXdlg::doLayout(TObject*) {
    for (Tbutton* b : {okbut, cancelBut, noBut, yesBut, retryBut}) b->setCaption(b->Caption());
    const int top = bordered() ? ClientHeight() - os->gp(22) : Height() - os->gp(22);
    okbut->setBounds(ClientWidth() - okbut->Width() - os->gp(4), top, okbut->Width(), os->gp(20));
    // OK holds the right corner and Cancel stands left of it; with OK hidden, Cancel moves into
    // the corner.
    const int cancelLeft = okbut->Visible() ? okbut->Left() - os->gp(4) - cancelBut->Width()
                                            : ClientWidth() - cancelBut->Width() - os->gp(4);
    cancelBut->setBounds(cancelLeft, top, cancelBut->Width(), os->gp(20));
    int x = os->gp(4);
    // Placed from the left, with no gap for a button that has no caption. With gp giving its
    // argument back, No 50 wide, Yes empty and Retry 60 wide, No stands at 4 and Retry at 4 + 50 +
    // 4 = 58.
    for (Tbutton* b : {noBut, yesBut, retryBut}) {
        if (b->Caption().empty()) {
            b->Hide();
            continue;
        }
        b->setBounds(x, top, b->Width(), os->gp(20));
        b->Show();
        x += b->Width() + os->gp(4);
    }
}

void TKXdlg::doShow(TObject*) {
    if (!fwin) return;
    // The form takes its size from the hosted control. The 2 pixels added are a margin of 1 on
    // each side: with minwidth 100, a control 80 wide is widened to 100 and placed at 1 in a
    // client area of 102.
    const int width = std::max(fwin->Width(), minwidth);
    setClientWidth(width + 2);
    if (bordered())
        setHeight(GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME) + fwin->Height() + os->gp(24) +
                  os->gp(8));
    else
        setHeight(os->gp(24) + os->gp(20) + fwin->Height() + 1);
    const TRect wa = os->workarea();
    // Has to follow the sizing above, as both limits depend on the form's final width and height.
    if (Top() + Height() > wa.Bottom - 24) setTop(wa.Bottom - Height() - 24);
    if (Left() + Width() > wa.Right - 24) setLeft(wa.Right - Width() - 24);
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Without a system border, the top gp(20) is the title strip that Paint draws, so the control
    // starts just below it.
    fwin->SetBounds(1, bordered() ? 2 : os->gp(20) + 1, width, fwin->Height());
    fwin->Show();
}

void TKXdlg::reSize() { doShow(this); }

void TKXdlg::doClick(TObject* sender) {
    if (sender != okbut) return;
    // onPreResult may set keepOpen to veto the closing. It is cleared first, so that a veto from
    // an earlier click does not count again.
    keepOpen = false;
    if (onPreResult) onPreResult(this);
    if (keepOpen) return;
    ModalResult = mrOk;
}

void TKXdlg::ok() { doClick(okbut); }

void TKXdlg::cancel() { ModalResult = mrCancel; }

int TKXdlg::showModal(const TRect& box, TWinControl* win) {
    fwin = win;
    // The 2 matches the margin doShow adds: for a box ending at 500 and a control 200 wide, a
    // borderless form starts at 298 and ends at 500.
    SetBounds(rightalign ? box.Right - win->Width() - 2 : box.Left, box.Bottom, Width(), Height());
    win->setParent(this);
    // state gives the stage to the callbacks: 1 during onPreShow, 2 while the form is shown, 3
    // during onFinish and onResult, 0 afterwards.
    state = 1;
    if (onPreShow) onPreShow(this);
    state = 2;
    // The window that had the input has it again afterwards, its control with the focus too, as
    // the system gives it back to a dialog's owner: nothing else would where no window manager
    // does, and a frame would keep the look of an inactive window. Both are found again by their
    // handles, which name no other window once theirs is gone.
    const HWND owner = Screen && Screen->ActiveForm() ? Screen->ActiveForm()->Handle() : nullptr;
    const HWND focused = owner && ActiveControl() ? ActiveControl()->Handle() : nullptr;
    const int result = ShowModal();
    if (auto* form = dynamic_cast<TCustomForm*>(FindControl(owner)); form && form->Visible()) {
        TWinControl* control = FindControl(focused);
        TWinControl* top = control;
        while (top && top->Parent()) top = top->Parent();
        (control && control->Visible() && top == form ? control : form)->SetFocus();
    }
    state = 3;
    // Both callbacks run before win is released below, so they still find it hosted here. onFinish
    // comes whatever the result, onResult for mrOk alone.
    if (onFinish) onFinish(win);
    if (result == mrOk && onResult) onResult(win);
    state = 0;
    if (releaseWindow) {
        // Without a parent, win is not freed along with this form. If releaseWindow is false it
        // stays hosted, and the destructor detaches it.
        win->setParent(nullptr);
        fwin = nullptr;
    }
    if (Application) Application->CancelHint();
    // The control under the cursor takes its hover look again.
    if (auto* c = dynamic_cast<TKXcontrol*>(FindVCLWindow(GetCursorPos()))) {
        if (c->OnMouseLeave) c->OnMouseLeave(c);
        if (c->OnMouseEnter) c->OnMouseEnter(c);
    }
    return result;
}

int TKXdlg::showModal(TControl* but, TWinControl* win) {
    TRect box = but->BoundsRect();
    if (TWinControl* p = but->Parent()) {
        TPoint corners[2] = {Point(box.Left, box.Top), Point(box.Right, box.Bottom)};
        // BoundsRect is relative to the parent, while the box is needed in screen coordinates.
        // Without a parent the bounds are taken as they are.
        MapWindowPoints(p->Handle(), nullptr, corners, 2);
        box = Rect(corners[0].X, corners[0].Y, corners[1].X, corners[1].Y);
    }
    lastDlg = this;
    return showModal(box, win);
}

int TKXdlg::showModal(TWinControl* win) {
    // The box has no size: centred across, with a third of the free height above. On a screen of
    // 1920 x 1080, a control of 400 x 300 goes to (760, 260).
    const int x = (Screen->Width() - win->Width()) / 2, y = (Screen->Height() - win->Height()) / 3;
    return showModal(Rect(x, y, x, y), win);
}

void TKXdlg::WndProc(TMessage& msg) {
    if (msg.Msg == WM_SYSCOMMAND && (msg.WParam & 0xFFF0) == SC_SCREENSAVE) ModalResult = mrCancel;
    if (msg.Msg == WM_ACTIVATEAPP) {
        // fawayBy is both the shift and the mark that the form is away: while it is not 0, a
        // second deactivation does not shift again, and the same amount brings the form back.
        // Hence the minimum of 1 below. A left of 500 with the desktop ending at 1920 gives 1420.
        if (msg.WParam == 0 && fawayBy == 0) {
            // Out of sight while another program has the input: past the right edge of every monitor
            // (a shift of one screen width would put it over a second monitor's programs).
            fawayBy = std::max(Screen->DesktopRect().Right - Left(), 1);
            setLeft(Left() + fawayBy);
        } else if (msg.WParam != 0 && fawayBy != 0) {
            setLeft(Left() - fawayBy);
            fawayBy = 0;
        }
    }
    TCustomForm::WndProc(msg);
}

void TKXdlg::Paint() {
    TCustomForm::Paint();
    TCanvas* c = Canvas();
    c->Brush.Color = Color();
    c->Brush.Style = bsSolid;
    c->Pen.Color = 0xFF0000;
    c->Pen.Width = 1;
    if (bordered()) {
        c->FillRect(ClientRect());
        c->MoveTo(0, 0);
        c->LineTo(Width(), 0);
    } else {
        c->Rectangle(ClientRect());
        c->Brush.Color = os->selColour;
        c->Rectangle(Rect(0, 0, Width(), os->gp(20)));
        c->Font.Color = clWhite;
        c->Font.Name = os->fontname();
        c->Font.setSize(os->fontsize());
        SetBkMode(c->Handle(), TRANSPARENT);
        SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
        if (!Caption().empty()) fontman->VCentredText(c, 8, 0, os->gp(20), Caption());
    }
    if (!lowercaption.empty()) {
        c->Font.Color = 0xFF0000;
        SetBkMode(c->Handle(), TRANSPARENT);
        SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
        fontman->TopTextOut(c, 4, ClientHeight() - 18, lowercaption);
    }
}

} // namespace r_edit
