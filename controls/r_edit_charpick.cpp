// The character picker.
#include "r_edit.h"

#include "r_Font.h"
#include "unicode.h"

#include <algorithm>
#include <cmath>

namespace r_edit {

// Shows the characters of one font as a grid and keeps the one the user clicks. Setting the font
// name fills the list a, relayout turns the width and the list length into columns, rows and a
// scroll range, and redraw paints the visible cells into bm, which Paint copies out. A click is
// mapped back to a list index with the same start, cols, colwidth and rowheight that redraw used,
// so these must change together. The execute methods show the grid in a modal dialog; without a
// font name it draws nothing.
TcharPickLt::TcharPickLt(TComponent* aowner) : TCustomControl(aowner) {
    setColor(0xFFFFFF);
    bm = std::make_unique<TBitmap>();
    bm1 = std::make_unique<TBitmap>();
    targetcolwidth = os->gp(17);
    rowheight = os->gp(20);
    fontsize = 2 * os->fontsize();
    scroll = new TScrollBar(this);
    scroll->setParent(this);
    scroll->setKind(sbVertical);
    scroll->setWidth(os->gp(GetSystemMetrics(SM_CXVSCROLL)));
    // The position is stored before the redraw because redraw takes its first row from the scroll
    // bar, not from pos.
    scroll->OnScroll = [this](TObject*, TScrollCode, int& pos) {
        scroll->setPosition(pos);
        redraw();
    };
    OnResize = [this](TObject*) { relayout(); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
}

TcharPickLt::~TcharPickLt() = default;

void TcharPickLt::setfontname(const std::string& Value) {
    if (Value == ffont) return;
    ffont = Value;
    // The font is measured on the grid's picture, which needs a context even before the first layout.
    if (bm->Empty()) bm->SetSize(1, 1);
    TCanvas* c = bm->Canvas();
    c->Font.Name = Value;
    c->Font.setSize(100);
    fontman->CharactersInFont(c);
    a = fontman->charsInFont;
    // A picture one pixel wide means no layout has happened yet; the first resize will then do it.
    if (bm->Width() > 1) relayout();
}

void TcharPickLt::relayout() {
    const int bw = scroll->Width();
    scroll->SetBounds(Width() - bw, 0, bw, Height());
    bm->SetSize(std::max(1, Width() - bw), std::max(1, Height()));
    rowheight = fontsize;
    targetcolwidth = static_cast<int>(std::nearbyint(fontsize * 0.8));
    if (a.empty()) return;
    // A grid narrower than half a column still gets one column.
    cols = std::max(1, static_cast<int>(std::nearbyint(bm->Width() / static_cast<double>(std::max(1, targetcolwidth)))));
    // With a width of 383 and a target of 16, 23.9 rounds to 24 columns of 383 / 24 = 15 pixels.
    // The 23 pixels left over on the right belong to no cell.
    colwidth = std::max(1, bm->Width() / cols);
    const int n = static_cast<int>(a.size());
    rows = n / cols + (n % cols ? 1 : 0);
    scroll->setMax(rows);
    const int fit = Height() / std::max(1, rowheight);
    if (fit < rows) scroll->setPageSize(fit);
    scroll->setPosition(0);
    scroll->LargeChange = 5;
    redraw();
}

void TcharPickLt::redraw() {
    if (ffont.empty() || cols <= 0) return;
    // Each character is drawn at twice the cell size and shrunk by StretchBlt, which smooths its
    // edges. The point (colwidth, rowheight) is therefore the centre of this picture.
    bm1->SetSize(2 * colwidth, 2 * rowheight);
    TCanvas* g = bm->Canvas();
    g->Brush.Style = bsSolid;
    g->Brush.Color = 0xF0FAFA;
    g->FillRect(Rect(0, 0, bm->Width(), bm->Height()));
    TCanvas* cell = bm1->Canvas();
    cell->Brush.Color = 0xF0FAFA;
    cell->Font.Name = ffont;
    cell->Font.setSize(fontsize);
    cell->Font.Color = 0;
    const int V = bm->Height() / std::max(1, rowheight);
    // The scroll bar counts rows, so start is always the first character of a row.
    start = scroll->Position() * cols;
    const int n = static_cast<int>(a.size());
    // One row more than fits is drawn, to fill the strip left when the height is no multiple of
    // rowheight.
    for (int k = 0; k < (V + 1) * cols && start + k < n; ++k) {
        cell->Brush.Style = bsSolid;
        cell->FillRect(Rect(0, 0, bm1->Width(), bm1->Height()));
        cell->Brush.Style = bsClear;
        SetTextAlign(cell->Handle(), TA_CENTER | TA_BASELINE);
        std::string ch;
        utf8Append(ch, static_cast<char32_t>(a[static_cast<size_t>(start + k)]));
        fontman->VCentredText(cell, colwidth, rowheight, ch);
        const int cx = (k % cols) * colwidth;
        const int cy = (k / cols) * rowheight;
        SetStretchBltMode(g->Handle(), HALFTONE);
        StretchBlt(g->Handle(), cx, cy, colwidth, rowheight, cell->Handle(), 0, 0, bm1->Width(), bm1->Height(), SRCCOPY);
    }
    g->Pen.Color = 0;
    g->Pen.Style = psSolid;
    for (int j = 1; j <= V; ++j) {
        g->MoveTo(0, rowheight * j);
        g->LineTo(bm->Width(), rowheight * j);
    }
    for (int j = 1; j < cols; ++j) {
        g->MoveTo(colwidth * j, 0);
        g->LineTo(colwidth * j, bm->Height());
    }
    g->Brush.Style = bsClear;
    g->Rectangle(Rect(0, 0, bm->Width(), bm->Height()));
    g->Brush.Style = bsSolid;
    Invalidate();
}

void TcharPickLt::doMouseUp(TObject*, TMouseButton, TShiftState, int x, int y) {
    if (cols <= 0 || colwidth <= 0 || rowheight <= 0 || x < 0 || y < 0) return;
    // A click right of the last column is in no cell.
    const int col = x / colwidth;
    if (col >= cols) return;
    // With start 48, 24 columns of 15 pixels and rows of 20, a click at (40, 25) is column 2 of
    // row 1: 48 + 24 + 2 = 74.
    const int index = start + (y / rowheight) * cols + col;
    if (index >= static_cast<int>(a.size())) return;
    // The character is stored before onClick runs, because that handler ends the dialog.
    result = static_cast<char32_t>(a[static_cast<size_t>(index)]);
    if (onClick) onClick(this);
}

bool TcharPickLt::execute(const TRect& butBox) {
    SetBounds(Left(), Top(), 400, 400);
    auto* d = new TKXdlg(this);
    dlg = d;
    d->setCaption(os->wd("general", "Choose character") + " - " + ffont);
    onClick = [d](TObject*) { d->ok(); };
    const int r = d->showModal(butBox, this);
    dlg = nullptr;
    delete d;
    return r == mrOk;
}

bool TcharPickLt::execute(TWinControl* but) {
    return execute(clientScreenRect(but));
}

void TcharPickLt::Paint() { Canvas()->Draw(0, 0, bm.get()); }

} // namespace r_edit
