// The latitude/longitude entry.
#include "r_pickers.h"

#include "r_Font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace r_pickers {

using namespace r_edit;

namespace {
// How long typing pauses before a box's text is taken: the next key may yet make it another
// value ("7" on the way to "75").
constexpr int latLongTypingDelay = 500;
} // namespace

TPickLatLong::TPickLatLong(TComponent* aowner) : TCustomControl(aowner) {
    sethandpoint(true);
    magnify = 1.0;
    fcolour = 0xFFFFFF;
    setHeight(os->gp(114));
    fenabled = true;
    withDlg = true;
    fpositive = true;
    fformat = 202;
    OnClick = [this](TObject* s) { doClick(s); };
    const auto edit = [this] {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->delay = latLongTypingDelay;
        e->onChange = [this](TObject* s) { doClick(s); };
        return e;
    };
    degEdit = edit();
    minedit = edit();
    secEdit = edit();
    minusBox = new TcheckBox(this);
    minusBox->setcolour(fcolour);
    minusBox->onClick = [this](TObject* s) { doClick(s); };
    OnResize = [this](TObject* s) { doResize(s); };
}

TPickLatLong::~TPickLatLong() = default;

int TPickLatLong::sz(int n) const { return static_cast<int>(std::nearbyint(os->gp(n) * magnify)); }

int TPickLatLong::decimals(int which) const {
    if (decplaces > 0) return which == 0 ? decplaces + 1 : decplaces;
    return which == 0 ? 6 : which == 1 ? 5 : 3;
}

void TPickLatLong::setParts(double x) {
    if (original == 0) original = x;
    fpositive = !(x < 0);
    fdecdegrees = x;
    const auto t = static_cast<int32_t>(std::nearbyint(std::fabs(x) * 3600000.0));
    fseconds = (t % 60000) / 1000.0;
    fdecMinutes = (t % 3600000) / 60000.0;
    fminutes = (t / 60000) % 60;
    fdegrees = t / 3600000;
}

void TPickLatLong::showTexts(const Tedit* typed, bool all) {
    const double values[] = {std::fabs(fdecdegrees), fdecMinutes, fseconds};
    Tedit* const edits[] = {degEdit, minedit, secEdit};
    for (int i = 0; i < 3; ++i) {
        Tedit* e = edits[i];
        if (e == typed || (!all && (e->Focused() || e->changePending() || beingTaken(e)))) continue;
        e->setText(os->DoubleToStr(values[i], decimals(i)));
        e->setvalid(true);
    }
}

void TPickLatLong::setangle(double x) {
    for (Tedit* e : {degEdit, minedit, secEdit}) e->dropChange();
    setParts(x);
    showTexts(nullptr, true);
    minusBox->setchecked(!fpositive);
    Invalidate();
}

void TPickLatLong::setformat(int Value) {
    fformat = Value;
    doResize(this);
    Invalidate();
}

void TPickLatLong::setNorthSouth(bool Value) {
    fNS = Value;
    doResize(this);
    Invalidate();
}

void TPickLatLong::setcolour(int Value) {
    fcolour = Value;
    minusBox->setcolour(Value);
    Invalidate();
}

void TPickLatLong::setEnabled(bool Value) {
    fenabled = Value;
    try {
        TCustomControl::setEnabled(Value);
        Invalidate();
    } catch (...) {
    }
}

void TPickLatLong::setbounds(int aleft, int atop, int awidth, int aheight) {
    SetBounds(aleft, atop, awidth, aheight);
    fbounds = Rect(aleft, atop, aleft + awidth, atop + aheight);
}

void TPickLatLong::doResize(TObject*) {
    int y = title.empty() ? sz(20) : sz(36);
    degEdit->SetBounds(sz(4), y, sz(60), sz(20));
    y += sz(24);
    minedit->SetBounds(sz(29), y, sz(60), sz(20));
    y += sz(24);
    secEdit->SetBounds(sz(54), y, sz(60), sz(20));
    y += sz(24);
    minusBox->setcaption(os->wd("projection", fNS ? "South" : "West"));
    minusBox->SetBounds(sz(4), y, Width() - sz(8), sz(18));
    fh = y + sz(20);
    showTexts(nullptr, false);
    // The closed field is one line: boxes outside it would still take the focus by Tab.
    for (TControl* c : std::initializer_list<TControl*>{degEdit, minedit, secEdit, minusBox})
        c->setVisible(c->Top() + c->Height() <= Height() && (c != secEdit || fformat == 202));
}

bool TPickLatLong::beingTaken(const Tedit* e) const {
    return std::find(taking.begin(), taking.end(), e) != taking.end();
}

void TPickLatLong::typedIn(Tedit* e) {
    // What the coarser boxes show comes first: the minutes refine the degrees typed before them.
    // Their texts are shown anew then, but not this box's: its report is under way, its text not
    // yet read (minutes typed, then the degrees within the delay).
    taking.push_back(e);
    for (Tedit* coarser : {degEdit, minedit}) {
        if (coarser == e) break;
        coarser->takeChange();
    }
    taking.pop_back();
    double v = 0;
    const bool number = os->StrToDouble(e->text(), v);
    double d = 0;
    bool inRange = false;
    if (e == degEdit) {
        d = std::fabs(v);
        inRange = std::fabs(v) <= limit();
    } else if (e == minedit) {
        d = fdegrees + v / 60;
        inRange = v >= 0 && v < 60 && d <= limit();
    } else {
        d = fdegrees + fminutes / 60.0 + v / 3600;
        inRange = v >= 0 && v < 60 && d <= limit();
    }
    if (!number || !inRange) {
        e->setvalid(false);
        return;
    }
    e->setvalid(true);
    // A minus before the degrees says south or west, whichever side the box showed: "-10" typed
    // over 20° S is 10° S, never the double negative 10° N.
    if (!fpositive || (e == degEdit && v < 0)) d = -d;
    setParts(d);
    showTexts(e, false);
    minusBox->setchecked(!fpositive);
    Invalidate();
    if (onChange) onChange(this);
}

bool TPickLatLong::takeAllAtOk() {
    for (Tedit* e : {degEdit, minedit, secEdit}) e->takeChange();
    for (Tedit* e : {degEdit, minedit, secEdit}) {
        if (!e->Visible() || e->valid()) continue;
        e->SetFocus();
        e->SelectAll();
        return false;
    }
    return true;
}

void TPickLatLong::doShow(TObject*) {
    minusBox->setcolour(dlgColour);
    if (Parent()) Parent()->Invalidate();
    Invalidate();
}

void TPickLatLong::doClick(TObject* Sender) {
    if (Sender == this) {
        if (dlg || !fenabled || !withDlg) return;
        TWinControl* parent = Parent();
        const TPoint screen = parent ? parent->ClientToScreen(Point(Left(), Top())) : Point(Left(), Top());
        const int width = Width();
        // The angle to go back to on cancel: the one the dialog opened with.
        const double opening = fdecdegrees;
        setHeight(fh);
        setWidth(os->gp(300));
        dlg = std::make_unique<TKXdlg>(this);
        minusBox->setcolour(0xEAC8AC);
        dlg->setCaption(os->wd("units", fNS ? "Latitude" : "Longitude"));
        dlg->onPreShow = [this](TObject* s) { doShow(s); };
        // OK takes what the boxes show; a box it cannot take keeps the dialog open with its mark,
        // which a dialog that closed at once would never let the user see.
        dlg->onPreResult = [this](TObject*) {
            if (!takeAllAtOk()) dlg->keepOpen = true;
        };
        const int result = dlg->showModal(Rect(screen.X, screen.Y - 1, screen.X, screen.Y), this);
        dlg.reset();
        // OK keeps what the boxes show, Cancel none of what was typed.
        for (Tedit* e : {degEdit, minedit, secEdit}) {
            if (result == mrOk)
                e->takeChange();
            else
                e->dropChange();
        }
        if (result != mrOk && fdecdegrees != opening) {
            setangle(opening);
            if (onChange) onChange(this);
        }
        showTexts(nullptr, true);
        if (parent) {
            setParent(parent);
            Show();
            const TPoint p = parent->ScreenToClient(screen);
            setbounds(p.X, p.Y, width, os->gp(static_cast<int>(std::nearbyint(18 * magnify))));
        }
        if (onResult) onResult(this);
        return;
    }
    if (auto* e = dynamic_cast<Tedit*>(Sender); e && (e == degEdit || e == minedit || e == secEdit)) {
        typedIn(e);
    } else if (Sender == minusBox) {
        fpositive = !minusBox->checked();
        fdecdegrees = fpositive ? std::fabs(fdecdegrees) : -std::fabs(fdecdegrees);
        Invalidate();
        if (onChange) onChange(this);
    }
}

void TPickLatLong::Paint() {
    try {
        TCanvas* c = Canvas();
        c->Font.Name = os->fontname();
        c->Font.setSize(static_cast<int>(std::nearbyint(os->fontsize() * magnify)));
        c->Font.Style = 0;
        c->Brush.Color = fcolour;
        c->Brush.Style = bsSolid;
        c->Font.Color = fenabled ? clBlack : 0xC0C0C0;
        SetBkMode(c->Handle(), TRANSPARENT);
        SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
        if (!dlg) {
            c->Pen.Color = clBlack;
            c->Rectangle(ClientRect());
        } else {
            c->FillRect(ClientRect());
        }
        int y = os->gp(4);
        if (!title.empty()) {
            c->Font.Style = fsBold;
            fontman->TopTextOut(c, os->gp(4), os->gp(4), title);
            c->Font.Style = 0;
            y += os->gp(16);
        }
        const int dp = decplaces > 0 ? decplaces : (fformat == 200 ? 6 : fformat == 201 ? 5 : 3);
        const std::string text = fNS ? units->NorthSouthStr(fdecdegrees, fformat, dp, true)
                                     : units->EastWestStr(fdecdegrees, fformat, dp, true);
        if (dlg) {
            c->Font.Color = 0x800000;
            c->Font.Style = fsBold;
            fontman->TopTextOut(c, os->gp(6), os->gp(5), text);
            c->Font.Style = 0;
            c->Font.Color = clBlack;
            fontman->CaptionR(c, degEdit, os->wd("units", "degrees"));
            fontman->CaptionR(c, minedit, os->wd("units", "minutes"));
            if (secEdit->Visible()) fontman->CaptionR(c, secEdit, os->wd("units", "seconds"));
            fontman->CaptionL(c, minedit, std::to_string(fdegrees) + "°");
            if (secEdit->Visible())
                fontman->CaptionL(c, secEdit,
                                  std::to_string(fdegrees) + "° " + (fminutes < 10 ? "0" : "") +
                                      std::to_string(fminutes) + "'");
        } else {
            fontman->TopTextOut(c, os->gp(4), y, text);
        }
    } catch (...) {
        // A failed paint shows what it drew.
    }
}

} // namespace r_pickers
