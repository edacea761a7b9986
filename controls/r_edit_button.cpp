// The owner-drawn button: creation, bounds and caption, states and the mouse, painting through the
// shared bitmap.
#include "r_edit.h"

#include "r_Font.h"

#include <algorithm>
#include <cmath>

namespace r_edit {

namespace {
// The installed face that stands for a symbol font.
std::string symbolFace(const char* name) { return fontman ? fontman->getFontName(name) : std::string(name); }

// The form a control sits on; null when none.
TCustomForm* parentForm(TControl* c) {
    // The search starts at the parent, so a form passed in is not its own answer.
    for (TWinControl* p = c->Parent(); p; p = p->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(p)) return f;
    return nullptr;
}

// The symbols drawn centred (options 3 ... 29, Webdings) and those followed by the caption.
struct TSymbol {
    int option;
    const char* font;
    char32_t code;
};
constexpr TSymbol centredWebdings[] = {{3, "Webdings", 0x33},  {4, "Webdings", 0x34},  {5, "Webdings", 0x35},
                                       {6, "Webdings", 0x36},  {9, "Webdings", 0x39},  {10, "Webdings", 0x3A},
                                       {14, "Webdings", 0x69}, {21, "Webdings", 0x3B}, {24, "Webdings", 0x48},
                                       {25, "Webdings", 0x72}, {29, "Webdings", 0x73}};
// No option stands in both tables, so the order in which paintSymbol searches them doesn't matter.
constexpr TSymbol symbolsWithCaption[] = {
    {7, "Wingdings", 0xCA},  {8, "Wingdings", 0xC3},  {26, "Wingdings", 0xF8}, {27, "Wingdings", 0xC4},
    {28, "Wingdings", 0xC7}, {30, "Wingdings", 0xC7}, {31, "Wingdings", 0xFD}, {33, "Wingdings", 0x26},
    {19, "Webdings", 0x7E},  {22, "Webdings", 0xCA},  {23, "Webdings", 0x40}};

// The table's length is deduced from the array, so entries can be added without changing a count.
// Null tells the caller to try the next kind of face.
template <size_t N> const TSymbol* symbolOf(const TSymbol (&table)[N], int option) {
    for (const TSymbol& s : table)
        if (s.option == option) return &s;
    return nullptr;
}
} // namespace

// ---- creation ----

TKXbutton::TKXbutton(TComponent* aowner) : TKXcontrol(aowner) {
    init();
    // The height comes after init, which sets the fonts and colours but no height.
    setHeight(os->gp(20));
    downLineColour = 0;
    boldEdgeColour = 0;
    selectedColour = 0;
}

// Builds the button in the place of a panel that serves as a placeholder, taking over its parent,
// bounds, click handler, caption and anchors. With a null panel the button gets the colours and
// handlers but no parent or bounds.
TKXbutton::TKXbutton(TComponent* aowner, TPanel* dummy) : TKXcontrol(aowner) {
    if (dummy) {
        setParent(dummy->Parent());
        dummy->Hide();
        // The panel keeps the button's address, so code that holds just the panel can reach the
        // button.
        dummy->Tag = reinterpret_cast<intptr_t>(this);
    }
    init();
    downLineColour = clWhite;
    boldEdgeColour = 0x808080;
    selectedColour = clWhite;
    if (dummy) {
        SetBounds(dummy->Left(), dummy->Top(), dummy->Width(), dummy->Height());
        onClick = dummy->OnClick;
        // Has to come before setCaption, which would otherwise replace the panel's width with one
        // fitted to the text.
        autoSize = false;
        setCaption(dummy->Caption());
        Anchors = dummy->Anchors;
    }
    // A tab stop in the placeholder's place: the Tab key reaches it and its focus frame shows.
    TabStop = true;
    // The key-up handler of the placeholder's buttons does nothing.
    OnKeyUp = [](TObject*, uint16_t&, TShiftState) {};
}

// The part common to both constructors. It leaves downLineColour, boldEdgeColour and
// selectedColour alone, so each constructor sets those itself.
void TKXbutton::init() {
    ffenabled = true;
    sethand(true);
    setVisible(true);
    colour = os->levelcolour(1.8);
    align = 0;
    // Derived from colour, so colour must be set first.
    disabledColour = os->FadeColour(colour, 0xDCDCDC, 70);
    setfontsize(os->fontsize());
    fontcolour = 0;
    fontHoverColour = 0xFF0000;
    // fstate is 514 while the button is up and 513 while it is pressed; setstate and Paint test
    // for these two values.
    fstate = 514;
    fhover = false;
    autoSize = true;
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseDown(s, b, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
    OnKeyDown = [this](TObject* s, uint16_t& key, TShiftState sh) { doKeyDown(s, key, sh); };
}

TKXbutton::~TKXbutton() {
    // Releases the mouse just when this button holds it. HandleAllocated keeps Handle from
    // creating a window during destruction, and the first test stops "no capture" from matching
    // "no handle".
    if (GetCapture() && GetCapture() == (HandleAllocated() ? Handle() : nullptr)) ReleaseCapture();
    trans.reset();
    toolbm.reset();
    grad.reset();
}

// ---- bounds, caption and font ----

int TKXbutton::setBounds(int left, int top, int width, int height) {
    // On a library parent the face colours are derived again from the parent's colour, so colours
    // set before this call are replaced.
    if (auto* p = dynamic_cast<TKXcontrol*>(Parent())) {
        colour = os->FadeColour(p->colour, clWhite, 40);
        disabledColour = os->FadeColour(p->colour, 0xDCDCDC, 60);
    }
    SetBounds(left, top, width, height);
    redraw();
    // Returning the right edge lets a row be laid out from left to right: left 10 and width 80
    // give 90, where the next button can start.
    return left + width;
}

int TKXbutton::setBounds(int left, int top) { return setBounds(left, top, Width(), os->gp(20)); }

int TKXbutton::setBoundsR(int right, int top, int width, int height) {
    setBounds(right - width, top, width, height);
    // The counterpart for rows laid out from the right: right 200 and width 80 give 120, the left
    // edge.
    return right - width;
}

int TKXbutton::setBoundsR(int right, int top) { return setBoundsR(right, top, Width(), os->gp(20)); }

void TKXbutton::setCaption(const std::string& s) {
    fcaption = s;
    // The width is fitted to option, bold and the arrow flags as they stand at this call. If gp
    // left sizes unchanged, a text of 40 with option 7 and an arrow would need 40 + 12 + 18 + 18 =
    // 88, or minwidth if that is larger.
    if (autoSize) {
        // Measured on the shared bitmap, so the button's own canvas and font stay untouched.
        TCanvas* c = os->gettempbm(1, 1)->Canvas();
        c->Font.Name = os->fontname();
        // The same font rule as in paintCaption, a size of 10 becoming 12 when bold. If the two
        // differed, the text would no longer fit the width.
        c->Font.setSize(bold ? roundi(fsize * 1.2) : fsize);
        c->Font.Style = bold ? fsBold : 0;
        int w = c->TextWidth(s) + os->gp(12);
        if (option == 32) w += os->gp(12);
        else if (option == 33) w += os->gp(24);
        else if (option != 0) w += os->gp(18);
        if (hasrightarrow || hasDownArrow) w += os->gp(18);
        setWidth(std::max(w, minwidth));
    }
    Invalidate();
}

void TKXbutton::setfontsize(int Value) {
    Canvas()->Font.setSize(Value);
    fsize = Value;
}

void TKXbutton::redraw() { Invalidate(); }

TCanvas* TKXbutton::backCanvas() { return os->gettempbm(1, 1)->Canvas(); }

// ---- enabled, prohibited ----

void TKXbutton::setEnabled(bool Value) {
    // Set before anything else, because live and Paint read this flag and not the base class's
    // state.
    ffenabled = Value;
    // The repaint and the base call are guarded separately, so that if one throws, the other still
    // runs and the cursor and onEnable still follow.
    try {
        Invalidate();
    } catch (...) {
    }
    try {
        TKXcontrol::setEnabled(Value);
    } catch (...) {
    }
    setCursor(Value ? crHandPoint : crNo);
    if (onEnable) onEnable(this);
}

void TKXbutton::setprohibit(bool Value) {
    fprohibit = Value;
    // Lifting the prohibition also enables the button, even if it had been disabled for another
    // reason before.
    setEnabled(!Value);
}

// ---- states and the mouse ----

void TKXbutton::setstate(int Value) {
    // A disabled button keeps its old state and gives up the mouse, so it can't hold a capture it
    // no longer answers to.
    if (!ffenabled) {
        ReleaseCapture();
        return;
    }
    fstate = Value;
    if (Value == 513) {
        // A state button stays down after the click, so it takes no capture; dropping the hover
        // shows its selected face at once.
        if (isStateBut) {
            fhover = false;
            redraw();
        } else {
            // With the capture the release arrives here even when the pointer has left the button.
            SetCapture(Handle());
        }
    } else if (Value == 514) {
        // Captured while the mouse is over it, the button sees the mouse leave.
        if (fhover) {
            SetCapture(Handle());
        } else {
            ReleaseCapture();
            Repaint();
        }
    } else {
        // Any other value is stored but changes neither the capture nor the picture.
        return;
    }
    Invalidate();
}

void TKXbutton::sethover(bool Value) {
    // Leaving early when nothing changed keeps each mouse move from taking the capture and
    // repainting again.
    if (!ffenabled || Value == fhover) return;
    fhover = Value;
    // Setting the same state again makes setstate take or release the capture according to the new
    // hover.
    setstate(fstate);
}

// Looks at the direct parent as well, so a button on a disabled panel ignores the mouse and paints
// grey though its own flag is on.
bool TKXbutton::live() const { return ffenabled && (!Parent() || Parent()->Enabled()); }

void TKXbutton::doMouseMove(TObject*, TShiftState shift, int x, int y) {
    if (!live()) return;
    // While the mouse is captured, moves outside the button arrive too. Their point fails this
    // test, which ends the hover and lets the capture go.
    sethover(os->PtInRect(ClientRect(), x, y));
    // onMove follows the pointer while the button is pressed; moveTp and fshift are filled first
    // so that the handler can read them.
    if (fstate == 513) {
        moveTp = Point(x, y);
        fshift = shift;
        if (onMove) onMove(this);
    }
}

void TKXbutton::doMouseDown(TObject*, TMouseButton, TShiftState shift, int x, int y) {
    if (!live()) {
        ReleaseCapture();
        return;
    }
    // A quick button takes no press or release here, so its down, up and click handlers are not
    // called by these methods.
    if (isQuickBut) return;
    downTp = Point(x, y);
    moveTp = downTp;
    // A press toggles a state button between 513 and 514; any other button goes down.
    setstate(isStateBut && fstate == 513 ? 514 : 513);
    fshift = shift;
    if (onDown) onDown(this);
}

void TKXbutton::doMouseUp(TObject*, TMouseButton, TShiftState shift, int x, int y) {
    if (!live()) {
        ReleaseCapture();
        return;
    }
    if (isQuickBut) return;
    // A state button keeps the state its press gave it, while any other goes back up.
    if (isStateBut) ReleaseCapture();
    else setstate(514);
    moveTp = Point(x, y);
    if (onMove) onMove(this);
    // Each handler may free the button, so this is tested again before the fields are touched.
    if (!isLiveObject(this)) return;
    fshift = shift;
    if (onUp) onUp(this);
    if (!isLiveObject(this)) return;
    // A click handler takes precedence: with one set, modalResult isn't applied here and the
    // handler has to close the form itself.
    if (onClick) {
        // Ends the hover, and with it the capture, before the handler runs, so that a window it
        // opens can get the mouse.
        sethover(false);
        // The handlers may free the button: what the options strip needs is taken first.
        const TNotifyEvent click = onClick, opt = onOption;
        // The strip is the last 12 pixels: on a button 100 wide it starts at x = 88. This is
        // worked out before the click, as the size can't be asked for once the button is gone.
        const bool inStrip = hasOptions && os->PtInRect(Rect(Width() - 12, 0, Width(), Height()), x, y);
        click(this);
        // A click in the strip calls both handlers, the ordinary one first.
        if (inStrip && opt && isLiveObject(this)) opt(this);
    } else if (modalResult != 0) {
        if (TCustomForm* f = parentForm(this)) f->ModalResult = modalResult;
    }
}

void TKXbutton::doKeyDown(TObject* sender, uint16_t& key, TShiftState shift) {
    if (key != VK_SPACE && key != VK_RETURN) return;
    // Taken also where nothing follows, so that no form or editor sees it as its own key.
    key = 0;
    if (!live() || isQuickBut) return;
    // A press and a release of the mouse on the button, so that its handlers, a state button's
    // toggle and its modal result all follow as they do for a click; never in the options strip.
    const int x = std::max(0, std::min(Width() / 2, Width() - 13)), y = Height() / 2;
    // On a button 100 wide the simulated click falls at x = 50; on one 20 wide it falls at 7, just
    // left of the strip that starts at 8.
    doMouseDown(sender, mbLeft, shift, x, y);
    // onDown may have freed the button.
    if (isLiveObject(this)) doMouseUp(sender, mbLeft, shift, x, y);
}

void TKXbutton::WndProc(TMessage& msg) {
    // Takes over the current interface font size and sets the caption again, which measures the
    // text anew and refits the width when autoSize is on.
    if (msg.Msg == 0x8001) {
        setfontsize(os->fontsize());
        setCaption(Caption());
        redraw();
        return;
    }
    TKXcontrol::WndProc(msg);
}

// ---- painting ----

void TKXbutton::reportPaintFailure() {
    if (fpaintFailureTold) return;
    fpaintFailureTold = true;
    // Told after the paint, once: a modal box inside a paint would come back with every repaint.
    const double w = Width(), h = Height();
    // The size is captured by value, so the message needs nothing from the button when it is
    // shown.
    os->delay(
        1, [w, h](TObject*) { YoNumbers("TKXbutton paint: ", w, h); }, this);
}

void TKXbutton::Paint() {
    const int w = Width(), h = Height();
    if (w == 0 || h == 0) return;
    try {
        if (!grad) grad = std::make_unique<Tgradient>();
        // The face is built up off screen and copied in one step, so half-drawn stages don't
        // flicker on the window.
        TBitmap* bm = os->gettempbm(w, h);
        if (toolicon && !toolbm) {
            toolbm = std::make_unique<TBitmap>();
            toolbm->setPixelFormat(pf24bit);
            toolbm->SetSize(32, 32);
        }
        TCanvas* bc = bm->Canvas();
        bc->Font.Name = os->fontname();
        const TRect R = ClientRect();
        const bool en = live();
        // The shift of the contents to the right and down while pressed, which makes the face look
        // pushed in.
        int q = 0;
        // The face by the state.
        bc->Pen.Width = 1;
        bc->Brush.Style = bsSolid;
        if (fstate == 513) {
            bc->Brush.Color = isStateBut || isQuickBut ? selectedColour : 0xEAEAEA;
            bc->Pen.Color = 0x808080;
            bc->Rectangle(R);
            bc->Pen.Color = downLineColour;
            bc->MoveTo(R.Left, R.Bottom - 1);
            bc->LineTo(R.Right - 1, R.Bottom - 1);
            bc->LineTo(R.Right - 1, R.Top);
            // A quick button keeps its contents in place and shows its state by the colour alone.
            q = isQuickBut ? 0 : os->gp(2);
        } else if (fstate == 514) {
            // A hovercolour of 0 means none is set, so black can't be chosen; the face is then
            // lightened from colour.
            if (fhover && en) bc->Brush.Color = hovercolour != 0 ? hovercolour : os->FadeColour(colour, clWhite, 50);
            else if (en) bc->Brush.Color = colour;
            else bc->Brush.Color = disabledColour;
            bc->Pen.Color = boldEdgeColour;
            bc->Rectangle(R);
            // Drawn over the edge on the left and top, this light line makes the button look
            // raised.
            bc->Pen.Color = 0xDCDCDC;
            bc->MoveTo(R.Left, R.Bottom);
            bc->LineTo(R.Left, R.Top);
            bc->LineTo(R.Right, R.Top);
            if (fhover && en) {
                if (!os->blend) os->blend = std::make_unique<Tblend>();
                os->blend->Tint(bc, R, 0x0000FF, 3);
            }
        }
        if (toolbm) {
            // The icon's transparent parts show what lies beneath, so its bitmap first gets the
            // colour of the current face.
            toolbm->Canvas()->Brush.Color = bc->Brush.Color;
            toolbm->Canvas()->FillRect(Rect(0, 0, 32, 32));
        }
        int textColour = fhover ? fontHoverColour : fontcolour;
        // Grey comes last, so it wins over the hover colour when the button or its parent is
        // disabled.
        if (!en) textColour = 0x808080;
        bc->Font.Color = textColour;
        bc->Font.setSize(os->fontsize());
        SetBkMode(bc->Handle(), TRANSPARENT);
        // A character in ch replaces both the symbol and the caption; option is not looked at
        // then.
        if (ch != 0) {
            SetTextAlign(bc->Handle(), TA_CENTER | TA_TOP);
            bc->Font.Name = os->fontname();
            // A widthLimit of 0.8 gives the interface size itself; with size 10, a limit of 0.4
            // gives 5.
            bc->Font.setSize(roundi(os->fontsize() * widthLimit / 0.8));
            fontman->VCentredText(bc, w / 2, (R.Top + R.Bottom) / 2 + q, chr(ch));
            SetTextAlign(bc->Handle(), TA_LEFT | TA_TOP);
        } else {
            paintSymbol(bc, q, en, textColour);
        }
        const TRect moved = Rect(R.Left + q, R.Top + q, R.Right + q, R.Bottom + q);
        const TOwnerDrawState st = fstate == 513 ? odSelected : 0;
        // Called before the copy, so what the handler draws on the shared bitmap appears with the
        // face. onDraw comes after the copy, for drawing on the button's own canvas.
        if (onDrawing) onDrawing(this, 0, moved, st);
        BitBlt(Canvas()->Handle(), 0, 0, w, h, bm->dc(), 0, 0, SRCCOPY);
        if (onDraw) onDraw(this, 0, moved, st);
        if (Focused() && !isQuickBut) {
            TCanvas* c = Canvas();
            c->Pen.Color = 0xFF0000;
            c->Pen.Width = 2;
            c->Brush.Style = bsClear;
            c->Rectangle(R);
            c->Pen.Width = 1;
            c->Brush.Style = bsSolid;
        }
    } catch (...) {
        reportPaintFailure();
    }
    if (fprohibit) {
        TCanvas* c = Canvas();
        c->Pen.Color = 0xA0A0FF;
        c->Pen.Width = 1;
        // Diagonals every 3 pixels, drawn over the finished face: at height 20 the one from y = 3
        // runs to (16, 19).
        for (int y = 0; y < h; y += 3) {
            c->MoveTo(0, y);
            c->LineTo(h - 1 - y, h - 1);
        }
    }
}

void TKXbutton::paintCaption(TCanvas* bc, int q, bool en) {
    const int w = Width();
    const TRect R = ClientRect();
    // Room for the tool icon to the left of the text; it counts for left-aligned captions, not for
    // the two other alignments below.
    const int i = toolicon ? 34 : 0;
    bc->Font.Name = os->fontname();
    bc->Font.setSize(bold ? roundi(fsize * 1.2) : fsize);
    bc->Font.Style = bold ? fsBold : 0;
    const std::string& cap = fcaption;
    const int cw = bc->TextWidth(cap);
    int x = os->gp(6) + R.Left + q + i + fixx;
    // Right-aligned text stays clear of the options strip: at width 100, with a text of 40, a
    // margin of 6 and the strip, x is 42.
    if (align == 2) x = w - (cw + os->gp(6)) - (hasOptions ? 12 : 0);
    else if (align == 6) x = (w - cw) / 2;
    SetTextAlign(bc->Handle(), TA_LEFT | TA_TOP);
    const auto draw = [&](int dx, int dy) {
        // A texttop other than 0 fixes the top of the text; 0 centres it vertically.
        if (texttop != 0) fontman->TopTextOut(bc, x + dx, texttop + q + dy, cap);
        else fontman->VCentredText(bc, x + dx, (R.Top + R.Bottom) / 2 + q + dy, cap);
    };
    if (!en) {
        // Engraved: white one pixel right and down, grey over it.
        const int c0 = bc->Font.Color;
        bc->Font.Color = clWhite;
        draw(1, 1);
        bc->Font.Color = 0x808080;
        draw(0, 0);
        bc->Font.Color = c0;
    } else {
        draw(0, 0);
    }
    bc->Font.Style = 0;
    if (toolicon && toolbm) {
        DrawIcon(toolbm->Canvas()->Handle(), 0, 0, toolicon);
        if (!os->blend) os->blend = std::make_unique<Tblend>();
        // The icon is drawn at 32 by 32 first and then scaled, since DrawIcon itself doesn't scale
        // it to the button.
        os->blend->StretchBlt(bc, q + 3, q + 2, os->gp(22), os->gp(22), toolbm->Canvas(), 0, 0, 32, 32, SRCCOPY);
        // The icon can reach over the bottom edge of a low button, so the pressed lines are drawn
        // again on top of it.
        if (q > 0) {
            bc->Pen.Color = downLineColour;
            bc->MoveTo(R.Left, R.Bottom - 1);
            bc->LineTo(R.Right - 1, R.Bottom - 1);
            bc->LineTo(R.Right - 1, R.Top);
        }
    }
}

// Picks the drawing by option: the two symbol tables first, then the special cases, and for the
// rest the caption with its strip and arrows. Paths that return early draw neither strip nor
// arrows.
void TKXbutton::paintSymbol(TCanvas* bc, int q, bool en, int textColour) {
    const int w = Width(), h = Height();
    const TRect R = ClientRect();
    const int opt = option > 34 ? 0 : option;
    const auto centred = [&](const std::string& text) {
        fontman->drawVerticallyCentredText(bc, text, w / 2 + q, h / 2 + q, 6);
    };
    // The symbol was drawn in another face, size and perhaps colour, so the full text font is set
    // again here.
    const auto captionAfterSymbol = [&](int xoffset) {
        bc->Font.Name = os->fontname();
        bc->Font.setSize(bold ? roundi(fsize * 1.2) : fsize);
        bc->Font.Style = bold ? fsBold : 0;
        bc->Font.Color = textColour;
        SetTextAlign(bc->Handle(), TA_LEFT | TA_TOP);
        if (!fcaption.empty()) fontman->VCentredText(bc, R.Left + os->gp(q + xoffset), (R.Top + R.Bottom) / 2 + q, fcaption);
        bc->Font.Style = 0;
    };
    if (const TSymbol* s = symbolOf(centredWebdings, opt)) {
        // The smaller of the two limits wins, so the symbol shrinks on a narrow button: at width
        // 12 and widthLimit 0.8 the size is at most 10.
        int size = std::min(os->ArialFontSize(11), roundi(w * widthLimit));
        if (opt == 25) size = roundi(size * 0.8);
        bc->Font.Name = symbolFace(s->font);
        bc->Font.setSize(size);
        if (rotation != 0) {
            if (!trans) trans = std::make_unique<Ttrans>();
            trans->move(bc, 0, h, rotation);
            centred(chr(s->code));
            // The rotation is taken off right after the symbol, so that later drawing on the
            // shared bitmap isn't turned too.
            trans->clear();
        } else {
            centred(chr(s->code));
        }
        return;
    }
    if (const TSymbol* s = symbolOf(symbolsWithCaption, opt)) {
        bc->Font.Name = symbolFace(s->font);
        // The symbol grows with the button's own font: with fsize at twice the interface size it
        // doubles. The cast keeps the division from dropping the fraction.
        bc->Font.setSize(roundi(static_cast<double>(os->ArialFontSize(13)) * fsize / os->fontsize()));
        bc->Font.Style = 0;
        // A disabled button keeps the grey that Paint has already set.
        if (en) bc->Font.Color = opt == 31 ? 0x0000FF : 0xFF0000;
        SetTextAlign(bc->Handle(), TA_LEFT | TA_TOP);
        const int extra = opt == 23 ? extraMargin : 0;
        bc->TextOut(R.Left + q + 5 + extra, R.Top + q + 1 + extra, chr(s->code));
        captionAfterSymbol(opt == 33 ? 31 : 25);
        return;
    }
    switch (opt) {
    case 1:
    case 12:
        bc->Font.Name = "Arial";
        bc->Font.setSize(os->ArialFontSize(14));
        bc->Font.Style = fsBold;
        centred(opt == 1 ? "+" : "-");
        bc->Font.Style = 0;
        return;
    case 2: {
        // An eighth of the height is left free on each side, so a button 24 high has a margin of
        // 3.
        const int h8 = (R.Bottom - R.Top) / 8;
        fontman->drawCharInBox(bc, chr(0xB0), symbolFace("Wingdings"),
                               Rect(R.Left + h8 + q, R.Top + h8 + q, R.Right - h8 + q, R.Bottom - h8 + q));
        return;
    }
    case 11:
    case 13:
        bc->Font.Name = symbolFace("Wingdings");
        bc->Font.setSize(os->ArialFontSize(10));
        bc->Font.Color = 0xFF0000;
        SetTextAlign(bc->Handle(), TA_CENTER | TA_TOP);
        fontman->VCentredText(bc, (R.Left + R.Right) / 2 + q, (R.Top + R.Bottom) / 2 + q, chr(opt == 11 ? 0xC5 : 0x30));
        SetTextAlign(bc->Handle(), TA_LEFT | TA_TOP);
        return;
    case 15:
        bc->Font.Name = "Arial";
        bc->Font.setSize(os->ArialFontSize(11));
        SetTextAlign(bc->Handle(), TA_CENTER | TA_TOP);
        bc->TextOut(w / 2 + fixx, R.Top + q + fixy, "\u25CF");
        SetTextAlign(bc->Handle(), TA_LEFT | TA_TOP);
        return;
    case 17:
        bc->Font.Name = "Times New Roman";
        bc->Font.setSize(os->ArialFontSize(7));
        centred("1:1");
        return;
    case 18:
    case 20:
        bc->Font.Name = symbolFace(opt == 18 ? "Wingdings" : "Webdings");
        bc->Font.setSize(os->ArialFontSize(opt == 18 ? 11 : 10));
        SetTextAlign(bc->Handle(), TA_CENTER | TA_TOP);
        fontman->VCentredText(bc, w / 2 + q, q, h + q, opt == 18 ? chr(0x33) : std::string("q"));
        SetTextAlign(bc->Handle(), TA_LEFT | TA_TOP);
        return;
    case 32: {
        const int size = bold ? roundi(fsize * 1.2) : fsize;
        bc->Font.Name = os->fontname();
        bc->Font.setSize(size);
        bc->Font.Style = fsBold;
        SetTextAlign(bc->Handle(), TA_LEFT | TA_TOP);
        fontman->VCentredText(bc, R.Left + os->gp(q + 7), (R.Top + R.Bottom) / 2 + q, fcaption);
        bc->Font.Style = 0;
        bc->Font.Name = "Arial";
        bc->Font.setSize(roundi(size * 0.9));
        // The down arrow is placed from the right edge, apart from the caption; setCaption adds 12
        // units of width for this option.
        bc->TextOut(R.Right - os->gp(13) + q, R.Top + os->gp(4) + q, "\u25BC");
        return;
    }
    case 34: {
        bc->Pen.Color = en ? 0 : 0x808080;
        // A cross with four arrowheads: a is the length of an arm and b the size of a head. At
        // width 30 these are 10 and 3.
        const int cx = w / 2 + q - 1, cy = h / 2 + q - 1, a = w / 3, b = a / 3;
        // Joins the points in order; it needs at least one, since the first is read before the
        // loop.
        const auto line = [&](std::initializer_list<TPoint> pts) {
            auto it = pts.begin();
            bc->MoveTo(it->X, it->Y);
            for (++it; it != pts.end(); ++it) bc->LineTo(it->X, it->Y);
        };
        line({Point(cx - a, cy), Point(cx + a, cy)});
        // LineTo leaves out its end pixel, so the second stroke of each head aims one pixel
        // further to come out as long as the first.
        line({Point(cx + b - a, cy + b), Point(cx - a, cy), Point(cx + b - a + 1, cy - b - 1)});
        line({Point(cx + a - b, cy + b), Point(cx + a, cy), Point(cx + a - b - 1, cy - b - 1)});
        line({Point(cx, cy - a), Point(cx, cy + a)});
        line({Point(cx - b, cy + b - a), Point(cx, cy - a), Point(cx + b + 1, cy + b - a + 1)});
        line({Point(cx - b, cy + a - b), Point(cx, cy + a), Point(cx + b + 1, cy + a - b - 1)});
        return;
    }
    default: break;
    }
    // A plain caption (options 0, 16 and any code above 34), then the options strip and arrows.
    paintCaption(bc, q, en);
    // The 12 pixels match the strip that doMouseUp tests and the room paintCaption keeps, so the
    // three must change together. The grey and the white line side by side look like a groove.
    if (hasOptions) {
        bc->Pen.Color = 0x808080;
        bc->MoveTo(w + q - 12, q);
        bc->LineTo(w + q - 12, h);
        bc->Pen.Color = clWhite;
        bc->MoveTo(w + q - 11, q);
        bc->LineTo(w + q - 11, h - 2);
        bc->Font.Name = "Arial";
        fontman->BaseTextOut(bc, w - 11 + q, h - 4 + q, "\u25BA");
    }
    if (hasrightarrow || hasDownArrow) {
        bc->Font.Name = "Arial";
        bc->Font.setSize(os->fontsize(7.0));
        SetTextAlign(bc->Handle(), TA_LEFT | TA_TOP);
        // With both flags set the down arrow is drawn; setCaption likewise adds room for a single
        // arrow.
        fontman->VCentredText(bc, w + q - 13, 0, h, hasDownArrow ? "\u25BC" : "\u25BA");
    }
}

} // namespace r_edit
