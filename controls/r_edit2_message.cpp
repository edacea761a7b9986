// The dark-red question and message form.
#include "r_edit2.h"

#include "r_Font.h"
#include "screen.h"

#include <algorithm>

namespace r_edit2 {

using namespace r_edit;

namespace {
// The lowest byte of a colour is red, so this is half-strength red with no green or blue.
constexpr int darkRed = 0x000080;
} // namespace

TpopMessage2::TpopMessage2() {
    Canvas()->Font.Name = os->fontname();
    // A question takes Enter as Yes (the pointer already rests on it), unless a button has the
    // focus: that button answers for itself. Escape stays the base form's cancel.
    const TKeyEvent base = OnKeyDown;
    // The base form's handler is copied before it is replaced, and gets each key that isn't taken
    // here as Yes.
    OnKeyDown = [this, base](TObject* s, uint16_t& key, TShiftState shift) {
        // With a list set, Enter goes to the base handler, since there is no question to answer.
        if (key == VK_RETURN && !list && !dynamic_cast<r_edit::TKXbutton*>(ActiveControl())) {
            key = 0;
            ModalResult = mrOk;
            return;
        }
        if (base) base(s, key, shift);
    };
}

TPoint TpopMessage2::cornerOf(TControl* c) {
    if (!c) return Point(Screen->Width() / 2 - 120, Screen->Height() / 3);
    // A control without a window of its own can't convert points itself, so its parent does it
    // from the control's Left and Top.
    TPoint p = Point(c->Width(), 0);
    if (auto* w = dynamic_cast<TWinControl*>(c))
        p = w->ClientToScreen(p);
    else if (c->Parent())
        p = c->Parent()->ClientToScreen(Point(c->Left() + c->Width(), c->Top()));
    return p;
}

// Must run before the text is measured, since ask and showKeyValueList size the form with the font
// set here.
TCanvas* TpopMessage2::darkRedLook() {
    colour = darkRed;
    setColor(colour);
    fontcolour = 0xFFFFFF;
    TCanvas* c = Canvas();
    c->Font.Name = os->fontname();
    c->Font.Style = 0;
    c->Font.setSize(os->fontsize(10.0));
    return c;
}

bool TpopMessage2::ask(int screenx, int screeny, const std::string& s) {
    // Paint and the key handler both tell a question from a list by this pointer, so it is cleared
    // before the form shows.
    list = nullptr;
    caption = s;
    TCanvas* c = darkRedLook();
    setWidth(std::max(c->TextWidth(s) + os->gp(16), os->gp(200)));
    setHeight(os->gp(75));
    // Needs the width set above: a form 200 wide on a 1920 by 1080 screen goes to 860, 360.
    if (screenx < 1) {
        screenx = (Screen->Width() - Width()) / 2;
        screeny = Screen->Height() / 3;
    }
    // An earlier showKeyValueList on the same form leaves this button hidden.
    cancelBut->Show();
    onPreShow = [this](TObject* sender) { doPreShow(sender); };
    return execute(screenx, screeny) == mrOk;
}

bool TpopMessage2::areYouSure(int screenx, int screeny, const std::string& s) {
    title = os->wd("general", "Are you sure") + "?";
    okbut->setCaption(os->wd("general", "Yes"));
    cancelBut->setCaption(os->wd("general", "No"));
    return ask(screenx, screeny, s);
}

bool TpopMessage2::areYouSure(TControl* c, const std::string& s) {
    // A corner with x below 1, as on a screen left of the main one, makes ask centre the form
    // instead.
    const TPoint p = cornerOf(c);
    return areYouSure(p.X, p.Y, s);
}

bool TpopMessage2::question(int screenx, int screeny, const std::string& s) {
    okbut->setCaption(os->wd("general", "Yes"));
    cancelBut->setCaption(os->wd("general", "No"));
    return ask(screenx, screeny, s);
}

bool TpopMessage2::question(TControl* c, const std::string& s) {
    const TPoint p = cornerOf(c);
    return question(p.X, p.Y, s);
}

void TpopMessage2::showKeyValueList(int screenx, int screeny, TStringList* alist) {
    // The pointer stays set after the call, until ask clears it or another list replaces it, and
    // Paint reads the lines through it.
    list = alist;
    TCanvas* c = darkRedLook();
    int keyWidth = 0, valueWidth = 0;
    const int n = list ? list->Count() : 0;
    for (int i = 0; i < n; ++i) {
        std::string rest = list->Strings(i);
        const std::string k = os->GetnextEx(rest, U'=');
        keyWidth = std::max(keyWidth, c->TextWidth(k));
        valueWidth = std::max(valueWidth, c->TextWidth(rest));
    }
    // x1 is the right edge of the keys. If gp left sizes unchanged, a widest key of 50 and value
    // of 70 would give x1 = 58 and width 144: values start at 66 and end at 136, with 8 to spare.
    x1 = os->gp(8) + keyWidth;
    setWidth(os->gp(16) + valueWidth + x1);
    // Each line takes 18 units, the same step as in Paint, and 32 are added for the rest of the
    // form.
    setHeight(n * os->gp(18) + os->gp(32));
    okbut->setCaption(os->wd("general", "Clear"));
    cancelBut->Hide();
    execute(screenx, screeny);
}

void TpopMessage2::doPreShow(TObject*) {
    movePointer(okbut->ClientToScreen(Point(okbut->Width() / 2, okbut->Height() / 2)));
}

void TpopMessage2::Paint() {
    TmodalControl::Paint();
    TCanvas* c = Canvas();
    c->Font.Name = os->fontname();
    c->Font.Color = fontcolour;
    SetBkMode(c->Handle(), TRANSPARENT);
    if (list) {
        c->Font.Style = 0;
        c->Font.setSize(os->fontsize(10.0));
        int y = os->gp(4);
        for (int i = 0; i < list->Count(); ++i) {
            std::string value = list->Strings(i);
            const std::string k = os->GetnextEx(value, U'=');
            SetTextAlign(c->Handle(), TA_RIGHT | TA_TOP);
            // The colon is part of the right-aligned text, so the colon, not the key, ends at x1.
            fontman->TopTextOut(c, x1, y, k + ":");
            SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
            fontman->TopTextOut(c, x1 + os->gp(8), y, value);
            y += os->gp(18);
        }
        return;
    }
    c->Font.Style = fsBold;
    c->Font.setSize(os->fontsize(10.0));
    SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
    if (!title.empty()) fontman->TopTextOut(c, os->gp(8), os->gp(6), title);
    c->Font.Style = 0;
    SetTextAlign(c->Handle(), TA_CENTER | TA_TOP);
    fontman->TopTextOut(c, Width() / 2, os->gp(24), caption);
    SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
}

void movePointer(TPoint screenPoint) {
    // Where the window system keeps the pointer to itself, it stays where it is.
    SetCursorPos(screenPoint.X, screenPoint.Y);
}

bool AreYouSure(int screenx, int screeny, const std::string& text) {
    // The form lives for this one question, so no title or list from an earlier use can show in
    // it.
    TpopMessage2 f;
    return f.areYouSure(screenx, screeny, text);
}

} // namespace r_edit2
