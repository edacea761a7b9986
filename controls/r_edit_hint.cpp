// The pop-up hint window.
#include "r_edit.h"

#include "r_Font.h"
#include "screen.h"

#include <cmath>

namespace r_edit {

// Shows a borderless window on top of the others with a text, a picture or both, and hides it
// again. The text and picture overloads of show lead to the one taking a box, a caption and a
// jpeg, while the bitmap and fixed-width forms set up the window themselves. caption holds the
// text on show and lets repeated calls return early, so it has to be emptied when the hint goes.
// Paint draws bm, or else jpeg; both are kept as pointers, so the caller's picture must live as
// long as the hint may paint it.
TPopHint::TPopHint(TComponent* aowner) : TCustomForm(aowner) {
    BorderStyle = bsNone;
    lab = new TLabel(this);
    lab->setParent(this);
    HandleNeeded();
    setColor(windowColour);
    lab->setColor(0xFFFFFF);
    FormStyle = fsStayOnTop;
    topmost = true;
    OnMouseLeave = [this](TObject* s) { doMouseLeave(s); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    // The label lies over the form and would keep mouse moves from it, so it shares the form's
    // handler, which must be assigned first.
    lab->OnMouseMove = OnMouseMove;
}

TPopHint::~TPopHint() = default;

void TPopHint::labelFont(double factor) {
    lab->Font.Name = os->fontname();
    lab->Font.setSize(static_cast<int>(std::nearbyint(os->fontsize() * factor)));
}

// Takes nulls, line ends and blanks off the end only: "Name \r\n" becomes "Name". A text of
// nothing else comes back empty, which showFixedwidth treats as a call to hide.
std::string TPopHint::stripped(const std::string& s) {
    std::string r = s;
    while (!r.empty() && (r.back() == 0 || r.back() == 10 || r.back() == 13 || r.back() == 32)) r.pop_back();
    return r;
}

// Prefers the right of the box with the tops level. On a screen 1920 wide, a box from 1800 to 1850
// and a w of 200 would end at 2050, so x becomes 1600. Too low a hint is raised until the bottoms
// are level.
void TPopHint::getxy(int& x, int& y, const TRect& ownerbox, int w, int h) {
    x = ownerbox.Right;
    if (x + w > Screen->Width()) x = ownerbox.Left - w;
    y = ownerbox.Top;
    if (y + h > Screen->Height()) y = ownerbox.Bottom - h;
}

void TPopHint::show(int x, int y, const std::string& caption) { show(x, y, caption, nullptr); }

void TPopHint::show(int x, int y, const std::string& caption, TJPEGImage* jpeg) {
    show(Rect(x, y, x, y), caption, jpeg);
}

void TPopHint::show(const TRect& ownerbox, const std::string& caption) { show(ownerbox, caption, nullptr); }

void TPopHint::show(const TRect& ownerbox, const std::string& Caption, TJPEGImage* Jpeg) {
    if (Caption.empty()) {
        // hide returns at once when the window is not visible, so caption is emptied here as well.
        caption.clear();
        hide();
        return;
    }
    // Spares a rebuild when called again with the same text; a new position or picture is then
    // ignored too.
    if (Caption == caption) return;
    caption = Caption;
    lab->setAutoSize(false);
    lab->setWordWrap(true);
    lab->setColor(windowColour);
    // The width is fixed while AutoSize is off, so that the text wraps at gp(240). Turning
    // AutoSize on afterwards fits the label to the wrapped text.
    lab->setWidth(os->gp(240));
    labelFont(0.9);
    lab->setCaption(Caption);
    lab->setAutoSize(true);
    lab->SetBounds(os->gp(4), os->gp(1), lab->Width(), lab->Height());
    lab->setVisible(true);
    try {
        int w = os->gp(8) + lab->Width();
        int h = os->gp(3) + lab->Height();
        int x = 0, y = 0;
        getxy(x, y, ownerbox, w, h);
        jpeg = Jpeg;
        if (jpeg && !jpeg->Empty()) {
            // The picture goes to the left of the text. If gp left numbers unchanged, a picture
            // 100 wide would put the label at 108 and widen the window by 104.
            w += jpeg->Width() + os->gp(4);
            lab->setLeft(jpeg->Width() + os->gp(8));
            if (jpeg->Height() + os->gp(8) > h) h = jpeg->Height() + os->gp(8);
        } else {
            lab->setLeft(os->gp(4));
        }
        // With rightaligned, the x found so far is taken as the right edge.
        if (rightaligned) x -= w;
        SetBounds(x, y, w, h);
        // Paint prefers bm, so one left from an earlier call would hide the jpeg.
        bm = nullptr;
    } catch (...) {
    }
    setVisible(true);
    BringToFront();
    if (HandleAllocated()) InvalidateRect(Handle(), nullptr, false);
    os->delay(10);
}

void TPopHint::show(TWinControl* owner, int x, int y, const std::string& Caption) {
    if (Caption.empty()) {
        hide();
        return;
    }
    TPoint p = Point(x, y);
    // x and y are in the owner's client area; a null target window turns them into screen
    // coordinates.
    MapWindowPoints(owner->Handle(), nullptr, &p, 1);
    withborder = true;
    if (!Visible()) {
        show(p.X, p.Y, Caption);
        return;
    }
    // A visible hint is changed and moved in place, without going through the full show.
    if (Caption != caption) setCap(Caption);
    SetBounds(p.X, p.Y, Width(), Height());
}

void TPopHint::show(const TRect& ownerbox, TBitmap* Bm) {
    if (!Bm) return;
    const int w = Bm->Width();
    const int h = Bm->Height();
    bm = Bm;
    int x = 0, y = 0;
    getxy(x, y, ownerbox, w, h);
    lab->setVisible(false);
    SetBounds(x, y, w, h);
    setVisible(true);
}

void TPopHint::showBelow(int x, int y, TBitmap* Bm) { showBelow(x, y, Bm, std::string()); }

void TPopHint::showBelow(int x, int y, TBitmap* Bm, const std::string& Caption) {
    if (!Bm || Bm->Width() == 0 || Bm->Height() == 0) return;
    try {
        // Bitmaps are compared by address, so showing the same one again forces no repaint.
        const bool changed = Bm != bm;
        bm = Bm;
        if (!Caption.empty()) {
            lab->setAutoSize(false);
            lab->setWordWrap(true);
            lab->setColor(windowColour);
            lab->setWidth(Bm->Width() - os->gp(4));
            labelFont(0.7);
            lab->setCaption(Caption);
            lab->setAutoSize(true);
            lab->SetBounds(os->gp(2), Bm->Height() + os->gp(1), Bm->Width() - os->gp(4), lab->Height());
            lab->setVisible(true);
            // Room for the picture, the label and gp(3) of margin: a 200 by 100 bitmap with a
            // label 20 high and a margin of 3 gives 200 by 123.
            SetBounds(x, y, Bm->Width(), Bm->Height() + lab->Height() + os->gp(3));
        } else {
            lab->setVisible(false);
            SetBounds(x, y, Bm->Width(), Bm->Height());
        }
        if (changed && HandleAllocated()) InvalidateRect(Handle(), nullptr, false);
        setVisible(true);
    } catch (...) {
        YoNumbers("TpopHint showbelow: " + Caption, x, y, Bm->Width(), Bm->Height());
    }
}

void TPopHint::showFixedwidth(int x, int y, int w, const std::string& Caption) {
    caption = stripped(Caption);
    if (caption.empty()) {
        hide();
        return;
    }
    lab->setAutoSize(true);
    lab->setWordWrap(false);
    labelFont(0.9);
    // A w of 0 asks for the text's own width. The measurement uses the label's font size, so
    // labelFont has to run before it.
    if (w == 0)
        w = fontman->TextWidth(fontman->getFontName(os->fontname()), lab->Font.Size(), caption) + os->gp(10);
    // setCap, called at the end, wraps the text to this width and then corrects the window's
    // height.
    fwidth = w - os->gp(8);
    lab->SetBounds(os->gp(4), os->gp(1), w - os->gp(8), lab->Height());
    lab->setVisible(true);
    lab->setColor(windowColour);
    SetBounds(x, y, w, os->gp(3) + lab->Height());
    bm = nullptr;
    setVisible(true);
    setCap(caption);
}

void TPopHint::showAutoWidth(int x, int y, const std::string& Caption) {
    if (!Visible()) {
        showFixedwidth(x, y, 0, Caption);
        return;
    }
    // Once visible, the hint keeps its left edge and x is ignored; only y is followed.
    SetBounds(Left(), y, Width(), Height());
    const std::string s = stripped(Caption);
    if (s == caption) return;
    caption = s;
    fwidth = fontman->TextWidth(fontman->getFontName(os->fontname()), lab->Font.Size(), s) + os->gp(2);
    lab->setWidth(fwidth);
    lab->setCaption(s);
    os->delay(20);
    SetBounds(Left(), Top(), os->gp(8) + fwidth, Height());
}

// Besides hiding the window, this resets what belonged to one showing: the caption, so the same
// text can be shown again, the fixed width, and closeOnMouse, which has to be set anew.
void TPopHint::hide() {
    if (!Visible()) return;
    setVisible(false);
    caption.clear();
    lab->setCaption("");
    fwidth = 0;
    closeOnMouse = false;
    os->delay(20);
}

void TPopHint::setopacity(int Value) {
    setAlphaBlend(true);
    // Value is a percentage turned into 0 to 255: 50 gives 127.5, rounded to 128.
    setAlphaBlendValue(static_cast<int>(std::nearbyint(Value / 100.0 * 255)));
}

void TPopHint::setCap(const std::string& Value) {
    caption = Value;
    lab->setWordWrap(true);
    lab->setAutoSize(false);
    lab->setWidth(fwidth > 0 ? fwidth : os->gp(240));
    lab->setCaption(Value);
    lab->setAutoSize(true);
    int w = Width();
    // From a width of 200, a want of 205 or 185 is taken, while 195 leaves the window alone, so
    // small changes of text do not make it jitter.
    const int want = os->gp(8) + lab->Width();
    // It grows at once but shrinks only by more than 10 pixels.
    if (w < want || want < w - 10) w = want;
    int left = Left();
    const TRect wa = os->workarea();
    // A hint that would pass the right of the work area is moved left.
    if (left + w > wa.Right) left = wa.Right - w;
    SetBounds(left, Top(), w, os->gp(3) + lab->Height());
}

void TPopHint::Paint() {
    TCustomForm::Paint();
    TCanvas* c = Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = lab->Color();
    c->FillRect(ClientRect());
    if (bm)
        c->Draw(0, 0, bm);
    else if (jpeg)
        c->Draw(os->gp(4), os->gp(4), jpeg);
    if (withborder) {
        HPEN pen = os->dottedpen(0);
        c->Brush.Style = bsClear;
        HDC dc = c->RequiredState();
        HGDIOBJ old = dc ? SelectObject(dc, pen) : nullptr;
        c->Rectangle(ClientRect());
        // The old pen goes back first, since a pen still selected into a device context must not
        // be deleted.
        if (dc) SelectObject(dc, old);
        DeleteObject(pen);
        c->Brush.Style = bsSolid;
    }
}

void TPopHint::doMouseMove(TObject*, TShiftState, int, int) {
    if (closeOnMouse) hide();
}

void TPopHint::doMouseLeave(TObject*) {
    // Leaving closes the hint only if it has a mouse-down handler.
    if (OnMouseDown) {
        hide();
        bm = nullptr;
    }
}

} // namespace r_edit
