// The latitude/longitude entry.
#include "r_pickers.h"

#include "r_Font.h"

#include <cmath>
#include <cstdint>

namespace r_pickers {

using namespace r_edit;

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
        e->onChange = [this](TObject* s) { doClick(s); };
        return e;
    };
    degEdit = edit();
    degEdit->delay = 500;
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

void TPickLatLong::setangle(double x) {
    if (original == 0) original = x;
    fpositive = !(x < 0);
    fdecdegrees = x;
    const auto t = static_cast<int32_t>(std::nearbyint(std::fabs(x) * 3600000.0));
    fseconds = (t % 60000) / 1000.0;
    fdecMinutes = (t % 3600000) / 60000.0;
    fminutes = (t / 60000) % 60;
    fdegrees = t / 3600000;
    degEdit->setText(os->DoubleToStr(std::fabs(x), decimals(0)));
    minedit->setText(os->DoubleToStr(fdecMinutes, decimals(1)));
    secEdit->setText(os->DoubleToStr(fseconds, decimals(2)));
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
    for (Tedit* e : {degEdit, minedit, secEdit}) e->setvalid(true);
    degEdit->setText(os->DoubleToStr(std::fabs(fdecdegrees), decimals(0)));
    minedit->setText(os->DoubleToStr(fdecMinutes, decimals(1)));
    secEdit->setText(os->DoubleToStr(fseconds, decimals(2)));
    secEdit->setVisible(fformat == 202);
}

void TPickLatLong::typedIn(Tedit* e) {
    const int caret = e->SelStart();
    double v = 0;
    const bool number = os->StrToDouble(e->text(), v);
    const auto accept = [&](double d) {
        if (!fpositive) d = -d;
        setangle(d);
        Invalidate();
        if (onChange) onChange(this);
    };
    if (e == degEdit) {
        if (number && std::fabs(v) <= limit()) accept(v);
    } else if (e == minedit) {
        // Minutes keep the angle within its limit, as degrees do.
        if (number && v >= 0 && v < 60 && fdegrees + v / 60 <= limit()) {
            minedit->setvalid(true);
            accept(fdegrees + v / 60);
        } else {
            minedit->setvalid(false);
        }
    } else if (e == secEdit) {
        const double d = fdegrees + fminutes / 60.0 + v / 3600;
        if (number && v >= 0 && v < 60 && d <= limit()) accept(d);
    }
    e->setSelStart(caret);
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
        const int result = dlg->showModal(Rect(screen.X, screen.Y - 1, screen.X, screen.Y), this);
        dlg.reset();
        if (result == mrCancel && fdecdegrees != opening) {
            setangle(opening);
            if (onChange) onChange(this);
        }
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
