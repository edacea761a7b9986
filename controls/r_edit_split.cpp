// The splitter bar and the inert panel.
#include "r_edit.h"

#include "r_Font.h"

#include <algorithm>

namespace r_edit {

// ---- TVsplit ----

TVsplit::TVsplit(TComponent* aowner) : TCustomControl(aowner) {
    colour = 0xFFFFFF;
    // Without a parent at this point the bar keeps its own height.
    SetBounds(0, 0, os->gp(4), Parent() ? Parent()->ClientHeight() : Height());
    setCursor(crHSplit);
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseDown(s, b, sh, x, y); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
}

// Capturing the mouse keeps moves and the release coming when the pointer leaves the narrow bar.
// onDrag is called with fdx 0 even on a disabled bar, where no drag begins.
void TVsplit::doMouseDown(TObject*, TMouseButton, TShiftState, int x, int) {
    fdragging = Enabled();
    startx = x;
    fdx = 0;
    if (fdragging) SetCapture(Handle());
    if (onDrag) onDrag(this);
}

void TVsplit::doMouseMove(TObject*, TShiftState, int x, int) {
    setCursor(crHSplit);
    if (!fdragging) return;
    if (range) {
        // The pointer is kept inside the range as a confined cursor would be.
        const TPoint s = ClientToScreen(Point(x, 0));
        // range is in screen coordinates, so the pointer is converted, limited and converted back.
        // Its right edge is exclusive: a range of 100 to 500 allows 100 to 499.
        const int sx = std::clamp(s.X, range->Left, std::max(range->Left, range->Right - 1));
        x = ScreenToClient(Point(sx, s.Y)).X;
    }
    // The offset is counted from the press point, so a press at 2 and a move to 40 give 38.
    fdx = x - startx;
    if (onDrag) onDrag(this);
}

// The release position is ignored and fdx keeps the value of the last move. The flag drops before
// the callbacks, and onDrag runs before onDragged.
void TVsplit::doMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    if (!fdragging) return;
    fdragging = false;
    ReleaseCapture();
    if (onDrag) onDrag(this);
    if (onDragged) onDragged(this);
}

void TVsplit::Paint() {
    colour = 0xDCDCDC;
    TCanvas* c = Canvas();
    const int w = Width();
    const int h = Height();
    c->Brush.Style = bsSolid;
    c->Brush.Color = colour;
    c->FillRect(Rect(0, 0, w, h));
    // The light left edge is drawn only on bars wider than 4 pixels, since the three darkening
    // lines already take the right side.
    if (w > 4) {
        c->Pen.Color = os->FadeColour(colour, 0xFFFFFF, 70);
        c->MoveTo(0, 0);
        c->LineTo(0, h);
    }
    c->Pen.Color = os->FadeColour(colour, 0, 5);
    c->MoveTo(w - 3, 0);
    c->LineTo(w - 3, h);
    c->Pen.Color = os->FadeColour(colour, 0, 15);
    c->MoveTo(w - 2, 0);
    c->LineTo(w - 2, h);
    c->Pen.Color = os->FadeColour(colour, 0, 25);
    c->MoveTo(w - 1, 0);
    c->LineTo(w - 1, h);
    c->MoveTo(0, h - 1);
    c->LineTo(w, h - 1);
}

// ---- TdeadPanel ----

TdeadPanel::TdeadPanel(TComponent* aowner) : TKXcontrol(aowner) {}

void TdeadPanel::Paint() {
    TKXcontrol::Paint();
    TCanvas* c = Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = 0xFFFFFF;
    c->FillRect(ClientRect());
    const std::string text = Caption();
    if (!text.empty()) {
        // The clear brush lets the caption be drawn without a background box, and the solid style
        // is put back afterwards.
        c->Brush.Style = bsClear;
        fontman->VCentredText(c, 0, Height() / 2, text);
        c->Brush.Style = bsSolid;
    }
}

} // namespace r_edit
