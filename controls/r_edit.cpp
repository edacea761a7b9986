// The control set's shared values, its base control, the control manager and the unit's start and
// stop.
#include "r_edit.h"
#include "r_edit_internal.h"

#include "r_ColourBase.h"
#include "r_Font.h"
#include "unicode.h"

namespace r_edit {

// Null outside the span between r_edit_initialization and r_edit_finalization, so code that runs
// earlier or later must test it.
TcontrolMan* cm = nullptr;
int varColour = 0xA0C8FF;
bool UseWindowsFilePicker = true;
bool showDocumentsFolder = false;
bool livelayerpresent = false;
std::vector<TKXdlg*> dlgs;
TKXdlg* lastDlg = nullptr;

std::string chr(char32_t c) {
    std::string s;
    utf8Append(s, c);
    return s;
}

// Maps only the client origin to the screen and adds the client size: an origin at (100, 50) with
// a 200 by 30 client area gives (100, 50, 300, 80).
TRect clientScreenRect(const TControl* c) {
    if (!c) return TRect();
    const TPoint a = c->ClientToScreen(Point(0, 0));
    return Rect(a.X, a.Y, a.X + c->ClientWidth(), a.Y + c->ClientHeight());
}

// ---- TCustomControl ----

TCustomControl::TCustomControl(TComponent* aowner) : ::TCustomControl(aowner) {
    // Registered before placement, so the control already counts as live while placeOnOwner runs;
    // the destructor takes the entry out again.
    addLiveObject(this);
    r_edit_internal::placeOnOwner(this, aowner);
}

TCustomControl::TCustomControl(TComponent* aowner, TUnparented) : ::TCustomControl(aowner) { addLiveObject(this); }

TCustomControl::~TCustomControl() { removeLiveObject(this); }

// The wait and hand flags exclude each other: either setter clears the other flag, even when
// passed false.
void TCustomControl::setwait(bool Value) {
    fwait = Value;
    fhand = false;
}

void TCustomControl::sethandpoint(bool Value) {
    fhand = Value;
    setCursor(Value ? crHandPoint : crDefault);
    fwait = false;
}

// ---- TcontrolMan ----

std::string TcontrolMan::unitCaption(const std::string& rightCaption) const {
    // With no units object a keyword such as "area unit" is shown literally.
    if (!units) return rightCaption;
    if (rightCaption == "area unit") return units->shortUnitName(units->AreaUnits);
    if (rightCaption == "area units") return units->LongUnitName(units->AreaUnits);
    if (rightCaption == "linear unit") return units->LinearUnitStr();
    if (rightCaption == "linear units") return units->LongUnitsName(units->LinearUnits);
    if (rightCaption == "paper unit") return units->shortUnitName(units->PaperUnits);
    if (rightCaption == "paper units") return units->LongUnitName(units->PaperUnits);
    return rightCaption;
}

void TcontrolMan::paint(TWinControl* win, TCanvas* canvas) {
    if (!win || !canvas || !fontman) return;
    for (int i = 0; i < win->ControlCount(); ++i) {
        // Looks at direct children only, so edits nested in a panel need a call for that panel.
        auto* ed = dynamic_cast<Tedit*>(win->Controls(i));
        if (!ed || !ed->Visible()) continue;
        const int colour = ed->Enabled() ? 0 : 0xC0C0C0;
        if (!ed->leftCaption.empty()) fontman->CaptionL(canvas, ed, ed->leftCaption, colour);
        // The keyword is resolved at each paint, so changed units show once the parent repaints.
        if (!ed->rightCaption.empty()) fontman->CaptionR(canvas, ed, unitCaption(ed->rightCaption), colour);
    }
}

int TcontrolMan::left(TControl* control) const {
    int result = os->gp(4);
    // A null control or one that is not a Tedit fails the cast and keeps the plain margin. With
    // gp(4) at 4 and a caption 30 wide, the result is 38.
    if (const auto* ed = dynamic_cast<const Tedit*>(control); ed && !ed->leftCaption.empty() && fontman)
        result = os->gp(4) + fontman->TextWidth(fontman->getFontName(os->fontname()), os->fontsize(), ed->leftCaption) +
                 os->gp(4);
    return result;
}

// ---- the unit's start and stop ----

void r_edit_initialization() {
    cm = new TcontrolMan();
    varColour = 0xA0C8FF;
    UseWindowsFilePicker = true;
    showDocumentsFolder = false;
    // The environment object does not exist yet; the colour routine needs none.
    Tbgr faded;
    FadeColour(bgr(0xEAC8AC), bgr(clWhite), 70, faded);
    dlgColour = colouri(faded);
    dlgs.clear();
}

void r_edit_finalization() {
    // Deleting null does nothing, so a repeated stop is harmless. Clearing dlgs drops the pointers
    // without freeing the dialogs.
    delete cm;
    cm = nullptr;
    dlgs.clear();
}

} // namespace r_edit
