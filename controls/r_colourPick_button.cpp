// The colour button.
#include "r_colourPick.h"

#include "r_edit2.h"

namespace r_colourPick {

using namespace r_edit;

TcolourButton::TcolourButton(TComponent* aowner) : TKXbutton(aowner), fcol(std::make_unique<Tcolour>()) {
    selectedColour = 0;
    selectedTint = 50;
    option = 16;
    onClick = [this](TObject* s) { doExecute(s); };
    styleManCreate();
    returnCursor = true;
}

TcolourButton::~TcolourButton() = default;

// The selected pair is copied into fcol before it is handed out, so selectedColour and
// selectedTint are the source and the object follows them.
Tcolour* TcolourButton::colour() {
    fcol->setColour(selectedColour, selectedTint);
    return fcol.get();
}

void TcolourButton::setColour(const Tcolour& Value) { setcolour(Value.base, Value.tint); }

void TcolourButton::setcolour(int acolour, int atint) {
    selectedColour = acolour;
    selectedTint = atint;
    Invalidate();
}

int TcolourButton::colourI() const {
    fcol->setColour(selectedColour, selectedTint);
    return fcol->colour();
}

void TcolourButton::setcolourI(int Value) { setcolour(Value, 100); }

void TcolourButton::setcolourstr(const std::string& Value) {
    fstr = Value;
    int c = 0, t = 100;
    styleManColourFromName(Value, c, t);
    setcolour(c, t);
}

void TcolourButton::setVarious(bool Value) {
    // Setting true twice would store the already lengthened text in fcaption and lose the plain
    // caption; the early return prevents that.
    if (Value == fvarious) return;
    if (Value) {
        fcaption = Caption();
        setCaption(fcaption + " - " + os->wd("general", "Various"));
        fontcolour = 0x000080;
    } else {
        setCaption(fcaption);
        fontcolour = 0;
    }
    fvarious = Value;
    Invalidate();
}

// Mixed outranks no colour, so a colour of -1 still gives 1 while the button is mixed and enabled;
// a disabled button gives 2 whatever its colour.
int TcolourButton::swatchLook() const {
    if (fvarious && enabled()) return 1;
    if (selectedColour < 0 || !enabled()) return 2;
    return 0;
}

TRect TcolourButton::swatchBox() const {
    // The swatch is a square fitted to the height: a 100 x 24 button gives r = 12 and the box 79,
    // 3, 97, 21, which is 18 on a side.
    const int r = Height() / 2;
    return Rect(Width() - 2 * r + 3, 3, Width() - 3, 2 * r - 3);
}

void TcolourButton::Paint() {
    TKXbutton::Paint();
    TCanvas* c = Canvas();
    const int look = swatchLook();
    c->Pen.Width = 1;
    if (look == 0) {
        c->Brush.Style = bsSolid;
        c->Brush.Color = colourI();
        c->Pen.Color = clBlack;
        c->Ellipse(swatchBox());
    } else {
        // A cross hatch on white: the mixed state's colour, or silver for none.
        c->Brush.Style = bsSolid;
        c->Brush.Color = clWhite;
        c->Pen.Color = look == 1 ? clBlack : 0x808080;
        c->Ellipse(swatchBox());
        c->Brush.Style = bsDiagCross;
        c->Brush.Color = look == 1 ? varColour : 0xC0C0C0;
        // Transparent mode keeps the white disc visible between the hatch lines.
        SetBkMode(c->Handle(), TRANSPARENT);
        c->Ellipse(swatchBox());
    }
    c->Brush.Style = bsSolid;
}

void TcolourButton::doExecute(TObject*) {
    setproc("Execute");
    // Taken before the dialog opens, so the pointer can go back to where it was at the click.
    const TPoint pointer = GetCursorPos();
    auto picker = std::make_unique<TcolourPick>(this);
    picker->setintensity(selectedTint);
    picker->setcolour(selectedColour);
    picker->oldColour = selectedColour;
    picker->oldIntensity = selectedTint;
    picker->withNoColour = withNoColour;
    picker->setNoColour(selectedColour == -1);
    // Cancelling leaves the colour, tint and text as they were and onSelect silent.
    if (picker->execute(this)) {
        if (picker->NoColour()) {
            selectedColour = -1;
            selectedTint = 100;
        } else {
            selectedColour = picker->colour();
            selectedTint = picker->intensity();
        }
        fstr = picker->colourStr();
        Invalidate();
        // The handler runs before the method is finished, and returnCursor is read afterwards, so
        // it must not delete the button.
        if (onSelect) onSelect(this);
    }
    if (returnCursor) r_edit2::movePointer(pointer);
    picker.reset();
    setproc("");
}

} // namespace r_colourPick
