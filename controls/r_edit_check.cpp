// The owner-drawn check box.
#include "r_edit.h"

#include "r_Font.h"

#include <cmath>

namespace r_edit {

// Draws a check box, or a radio button when asRadio is set, into the picture bm, which Paint
// copies to the screen. Changes of the checked, mixed, enabled and prohibited states end in
// redraw, while a new caption goes through doResize, which may first fit the width to the text. A
// click flips the checked state at once and reports it through onClick after a short delay. The
// caption and the mark are drawn in one pass, so the colour and font set for the first carry into
// the second unless replaced.
TcheckBox::TcheckBox(TComponent* aowner) : TCustomControl(aowner) {
    if (auto* k = dynamic_cast<TKXcontrol*>(Parent()))
        fcolour = k->colour;
    else
        fcolour = dlgColour;
    bm = std::make_unique<TBitmap>();
    fauto = true;
    fenabled = true;
    fontsize = os->fontsize();
    setCursor(crHandPoint);
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
    OnResize = [this](TObject* s) { doResize(s); };
    // This comes last because a resize report runs doResize, which needs bm and the font size.
    SetBounds(Left(), Top(), os->gp(100), os->gp(16));
}

TcheckBox::~TcheckBox() = default;

void TcheckBox::setcaption(const std::string& Value) {
    fcaption = Value;
    doResize(this);
}

void TcheckBox::setchecked(bool Value) {
    fchecked = Value;
    redraw();
}

void TcheckBox::setvarious(bool Value) {
    fvarious = Value;
    redraw();
}

void TcheckBox::setEnabled(bool Value) {
    // The flag is set before redraw, which chooses the grey colours from it.
    fenabled = Value;
    TCustomControl::setEnabled(Value);
    redraw();
}

// Lifting the prohibition always enables the box, even if it was disabled before the prohibition
// was set.
void TcheckBox::setprohibit(bool Value) {
    fprohibit = Value;
    setEnabled(!Value);
}

// Only the brush of the control's canvas changes here; the picture takes the new colour at the
// next redraw.
void TcheckBox::setcolour(int Value) {
    fcolour = Value;
    Canvas()->Brush.Color = Value;
}

// The room kept for the mark grows with the font: size 8 gives 20 pixels.
int TcheckBox::markWidth() const { return roundi(fontsize * 2.5); }

void TcheckBox::redraw() {
    // A picture this narrow has not been laid out yet; doResize sizes it and draws again.
    if (bm->Width() <= 1) return;
    try {
        // Zero counts as no colour chosen. The parent's colour is then taken and kept, so later
        // changes of the parent's colour are not followed.
        if (fcolour == 0 && Parent()) {
            if (auto* k = dynamic_cast<TKXcontrol*>(Parent()))
                fcolour = k->colour;
            else
                fcolour = Parent()->Color();
        }
        TCanvas* c = bm->Canvas();
        Canvas()->Brush.Color = fcolour;
        c->Brush.Style = bsSolid;
        c->Brush.Color = fcolour;
        c->Font.Name = os->fontname();
        c->Font.setSize(fontsize);
        c->Font.Style = 0;
        const int w = bm->Width();
        const int h = bm->Height();
        c->FillRect(Rect(0, 0, w, h));
        // the caption
        if (!fenabled)
            c->Font.Color = 0xC0C0C0;
        else if (fchecked) {
            c->Font.Color = selectedFontColour;
            if (asRadio) c->Font.Style = fsBold;
        } else
            c->Font.Color = fontcolour;
        const int M = markWidth();
        c->Brush.Style = bsClear;
        if (rightaligned) {
            SetTextAlign(c->Handle(), TA_RIGHT | TA_BASELINE);
            fontman->VCentredText(c, w - M, h / 2, fcaption);
            SetTextAlign(c->Handle(), TA_LEFT | TA_BASELINE);
        } else if (fauto) {
            // In an enabled box the part from the first "[" is drawn in blue: "Sound [F2]" gives
            // "Sound " in the caption's colour and "[F2]" right after it, placed by the measured
            // width of the first part.
            const size_t br = fcaption.find('[');
            if (fenabled && br != std::string::npos) {
                const std::string before = fcaption.substr(0, br);
                fontman->VCentredText(c, M, h / 2, before);
                const int saved = c->Font.Color;
                c->Font.Color = 0xFF0000;
                fontman->VCentredText(c, M + c->TextWidth(before), h / 2, fcaption.substr(br));
                c->Font.Color = saved;
            } else {
                fontman->VCentredText(c, M, h / 2, fcaption);
            }
        } else {
            fontman->WordWrap(c, M, os->gp(4), w - os->gp(18), fcaption, true);
        }
        // the mark
        if (fontcolour != 0xFFFFFF) {
            if (!fenabled)
                c->Font.Color = 0xC0C0C0;
            else if (fvarious)
                c->Font.Color = varColour;
            else if (fchecked)
                c->Font.Color = negative ? 0x80 : 0x8000;
            else
                c->Font.Color = 0xA0;
        }
        fmarkColour = c->Font.Color;
        c->Font.Name = fontman->getFontName("Wingdings");
        c->Font.Style = 0;
        // The mark keeps its proportion to the text: a box at the program's font size asks for 9,
        // one at twice that size for 18.
        c->Font.setSize(os->ArialFontSize(std::nearbyint(fontsize * 9.0 / os->fontsize())));
        // The mixed state wins over the checked one, and negative changes only the square mark.
        if (asRadio)
            fmarkChar = fvarious ? 165 : fchecked ? 164 : 161;
        else
            fmarkChar = fvarious ? 110 : fchecked ? (negative ? 253 : 254) : 168;
        int H = 0;
        if (rightaligned) {
            // H is the left edge of the square holding the mark, here at the right end; the
            // hatching below starts from it.
            H = w - h;
            SetTextAlign(c->Handle(), TA_RIGHT | TA_BASELINE);
            fontman->VCentredText(c, w, h / 2, chr(static_cast<char32_t>(fmarkChar)));
            SetTextAlign(c->Handle(), TA_LEFT | TA_BASELINE);
        } else if (fauto) {
            fontman->VCentredText(c, 0, h / 2, chr(static_cast<char32_t>(fmarkChar)));
        } else {
            SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
            c->TextOut(0, os->gp(3), chr(static_cast<char32_t>(fmarkChar)));
        }
        if (fprohibit) {
            c->Pen.Color = 0xA0A0FF;
            // The lines slope at 45 degrees down to the bottom edge: with h = 16 the one at y = 3
            // runs from (H, 3) to (H + 13, 16).
            for (int y = 0; y < h; y += 3) {
                c->MoveTo(H, y);
                c->LineTo(H + h - y, h);
            }
        }
        c->Brush.Style = bsSolid;
        c->Font.Name = os->fontname();
        c->Font.setSize(os->fontsize());
        indent = os->gp(14);
        if (HandleAllocated()) Invalidate();
    } catch (...) {
        // A failed redraw leaves the old picture.
    }
}

int TcheckBox::NaturalWidth() {
    try {
        TCanvas* c = Canvas();
        c->Font.Name = os->fontname();
        c->Font.setSize(fontsize);
        // A radio button is measured in bold even while unchecked, so that choosing it does not
        // need more width.
        c->Font.Style = asRadio ? fsBold : 0;
        int w = os->gp(150);
        if (!fcaption.empty()) {
            const int t = c->TextWidth(fcaption);
            if (t > 0) w = t;
        }
        c->Font.Style = 0;
        // A caption 60 pixels wide at font size 8 gives 60 + 20 + 4 = 84.
        return std::max(os->gp(18), w + markWidth() + 4);
    } catch (...) {
        return std::max(os->gp(18), Width());
    }
}

// A one-line box has a fixed height; otherwise the caption is wrapped at the present width, so the
// width must be set before this is asked.
int TcheckBox::NaturalHeight() {
    if (fauto) return os->gp(18);
    TCanvas* c = Canvas();
    c->Font.Name = os->fontname();
    c->Font.setSize(os->fontsize());
    const int h = fontman->WordWrap(c, os->gp(14), os->gp(4), Width() - os->gp(18), fcaption, false);
    return std::max(os->gp(18), h + os->gp(8));
}

// An auto-sized box forces its own width, and the second pass, finding the width right, draws. A
// right-aligned box keeps its right edge: at left 100 and width 80, a natural width of 60 moves
// the left to 120.
void TcheckBox::doResize(TObject*) {
    if (fauto && !fcaption.empty()) {
        const int nw = NaturalWidth();
        if (nw != Width()) {
            const int left = rightaligned ? Left() + Width() - nw : Left();
            SetBounds(left, Top(), nw, Height());
            return; // the resize that follows draws the picture
        }
    }
    bm->SetSize(std::max(1, Width()), std::max(1, Height()));
    redraw();
    debug = false;
    if (HandleAllocated()) Invalidate();
}

void TcheckBox::doMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    // Only the checked flag flips. A mixed box goes on showing the mixed mark until
    // setvarious(false) is called.
    setchecked(!fchecked);
    if (onClick)
        os->delay(
            25,
            [this](TObject*) {
                // The handler is tested again because it may have been cleared during the delay.
                if (onClick) onClick(this);
            },
            this);
}

void TcheckBox::Paint() {
    TCustomControl::Paint();
    Canvas()->Draw(0, 0, bm.get());
}

void TcheckBox::WndProc(TMessage& msg) {
    if (msg.Msg == 0x8001) {
        msg.Result = 0;
        return;
    }
    TCustomControl::WndProc(msg);
}

} // namespace r_edit
