// The standard controls: labels, and the text, list and combo boxes.
#include "stdctrls.h"

#include "gdi.h"

#include <algorithm>
#include <string>

// ---- TLabel ----

TLabel::TLabel(TComponent* aowner) : TGraphicControl(aowner) {
    fwidth = 65;
    fheight = 17;
    fcolor = clBtnFace;
}

std::string TLabel::shownText() const {
    std::string t = fcaption;
    if (ShowAccelChar) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '&' && i + 1 < t.size()) ++i;
            out += t[i];
        }
        t = out;
    }
    // An empty label is as high as one line.
    return t.empty() ? std::string(" ") : t;
}

void TLabel::setWordWrap(bool v) {
    if (v == fwordWrap) return;
    fwordWrap = v;
    AdjustBounds();
}

void TLabel::setAutoSize(bool v) {
    if (v == fautoSize) return;
    fautoSize = v;
    AdjustBounds();
}

void TLabel::setCaption(const std::string& s) {
    TControl::setCaption(s);
    AdjustBounds();
    Invalidate();
}

void TLabel::AdjustBounds() {
    if (!fautoSize) return;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, Font.Handle());
    TRect r = Rect(0, 0, fwordWrap ? std::max(1, fwidth) : 0, 0);
    DrawText(dc, shownText(), &r, DT_CALCRECT | (fwordWrap ? DT_WORDBREAK : 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    // Wrapped text keeps the width it wraps at, unless a word is wider.
    const int w = fwordWrap ? std::max(fwidth, r.Width()) : r.Width();
    int x = fleft;
    if (Alignment == taRightJustify) x += fwidth - w;
    SetBounds(x, ftop, w, r.Height());
}

void TLabel::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    if (!Transparent) {
        c->Brush.Color = fcolor;
        c->Brush.Style = bsSolid;
        c->FillRect(BoundsRect());
    }
    c->Font.Assign(Font);
    HDC dc = c->RequiredState();
    SetBkMode(dc, TRANSPARENT);
    TRect r = BoundsRect();
    uint32_t format = fwordWrap ? DT_WORDBREAK : 0;
    if (Alignment == taCenter) format |= DT_CENTER;
    if (Alignment == taRightJustify) format |= DT_RIGHT;
    DrawText(dc, shownText(), &r, format);
}

// ---- text, list and combo boxes ----

TCustomEdit::TCustomEdit(TComponent* aowner) : TWinControl(aowner) { fcolor = clWhite; }
TCustomListBox::TCustomListBox(TComponent* aowner) : TWinControl(aowner) { fcolor = clWhite; }
TCustomComboBox::TCustomComboBox(TComponent* aowner) : TWinControl(aowner) { fcolor = clWhite; }
