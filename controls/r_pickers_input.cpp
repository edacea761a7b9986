// The one-value input dialog.
#include "r_pickers.h"

#include "r_Font.h"
#include "unicode.h"

#include <algorithm>
#include <cmath>

namespace r_pickers {

using namespace r_edit;

namespace {
constexpr int validBack = 0xF0FFF0, validText = 0x00A000, refusedBack = 0xF0F0FF, refusedText = 0x0000B4;
} // namespace

Tinput::Tinput() : TCustomControl(nullptr) { init(); }

Tinput::Tinput(TControl* ownerControl) : TCustomControl(nullptr) {
    if (ownerControl) {
        t = clientScreenRect(ownerControl);
        box = &t;
    }
    init();
}

Tinput::Tinput(const TRect* ownerBox) : TCustomControl(nullptr) {
    if (ownerBox) {
        fbox = *ownerBox;
        box = &fbox;
    }
    init();
}

Tinput::~Tinput() {
    os->unassignTimer(timer);
    dlg.reset();
}

void Tinput::init() {
    fmagnify = 1.0;
    setWidth(os->gp(300));
    setHeight(os->gp(40));
    ftType = 1;
    ed = new Tedit(this);
    ed->setParent(this);
    ed->onChange = [this](TObject* s) { doChange(s); };
    Canvas()->Font.Name = os->fontname();
    Canvas()->Font.setSize(os->fontsize());
}

void Tinput::setmag(double x) {
    fmagnify = x;
    setWidth(os->gp(300 * x));
    setHeight(os->gp(40 * x));
    ed->setmagnify(x);
}

void Tinput::setOptionButton(const std::string& acaption, const TNotifyEvent& onevent) {
    foptCaption = acaption;
    fOnThird = onevent;
}

int Tinput::runDialog() {
    if (predefined && predefined->Count() > 0) setHeight(Height() + std::min(predefined->Count(), 10) * os->gp(16));
    dlg->setCaption(caption);
    dlg->onPreShow = [this](TObject* s) { doShow(s); };
    return box ? dlg->showModal(*box, this) : dlg->showModal(this);
}

bool Tinput::getstr(const std::string& acaption, const std::string& aprompt, std::string& avalue) {
    prompt = aprompt;
    caption = acaption;
    if (!emptyAllowed && avalue.empty()) avalue = "?";
    value = avalue;
    if (ftType == 9 || ftType == 10 || ftType == 11) {
        pickDate = std::make_unique<TpickDate>();
        pickDate->asDate = ftType == 9;
        pickDate->setstamp(avalue);
        const bool ok = pickDate->execute(box ? *box : TRect());
        if (ok) avalue = pickDate->getstamp();
        pickDate.reset();
        return ok;
    }
    if (multiline) {
        if (!memo) memo = new Tmemo(this);
        memo->setParent(this);
        setHeight(os->gp(100));
    }
    dlg = std::make_unique<TKXdlg>(this);
    if (ftType == 5) {
        setWidth(os->gp(120));
        if (avalue.empty()) avalue = "no";
    }
    const bool ok = runDialog() == mrOk;
    if (ok) {
        value = multiline ? memo->Text() : ed->text();
        avalue = prohibited ? Trim(value) : value;
    }
    dlg.reset();
    return ok;
}

bool Tinput::getStrAndDouble(const std::string& acaption, const std::string& prompt1, const std::string& aprompt2,
                             std::string& avalue, double& valued) {
    prompt = prompt1;
    prompt2 = aprompt2;
    caption = acaption;
    value = avalue;
    valueD = valued;
    if (!ded) {
        ded = new Tedit(this);
        ded->setParent(this);
        ded->onChange = [this](TObject* s) { doChange(s); };
    }
    setHeight(os->gp(68));
    dlg = std::make_unique<TKXdlg>(this);
    const int result = runDialog();
    if (result == mrOk || dlg->ModalResult == mrYes || result == mrYes) {
        avalue = prohibited ? Trim(ed->text()) : ed->text();
        valued = os->StrToDouble(ded->text());
    }
    dlg.reset();
    return result == mrOk;
}

bool Tinput::getStrAndPercent(const std::string& acaption, const std::string& prompt1,
                              const std::string& aprompt2, std::string& avalue, int& avaluei, int amin, int amax) {
    prompt = prompt1;
    prompt2 = aprompt2;
    caption = acaption;
    value = avalue;
    valuei = avaluei;
    if (!percentSlider) {
        percentSlider = new Tslider(this);
        percentSlider->setParent(this);
    }
    percentSlider->min = amin;
    percentSlider->max = amax;
    percentSlider->units = "%";
    percentSlider->setposition(avaluei);
    percentSlider->onChange = [this](TObject* s) { doChange(s); };
    setHeight(os->gp(68));
    dlg = std::make_unique<TKXdlg>(this);
    const int result = runDialog();
    valuei = roundi(percentSlider->positionD());
    // A cancelled question leaves the caller's values as they were, the percentage too.
    if (result == mrOk || result == mrYes) {
        avalue = prohibited ? Trim(ed->text()) : ed->text();
        avaluei = valuei;
    }
    dlg.reset();
    return result == mrOk;
}

void Tinput::doShow(TObject*) {
    TCanvas* c = Canvas();
    c->Font.Name = os->fontname();
    c->Font.setSize(os->fontsize());
    int pw = c->TextWidth(prompt);
    if (ded || percentSlider) pw = std::max(pw, c->TextWidth(prompt2));
    if (ftType == 5 || multiline) ed->Hide();
    if (multiline) {
        memo->SetBounds(sz(8), sz(10), Width() - sz(16), sz(80));
        memo->setText(value);
        Application->ProcessMessages();
        memo->OnChange = [this](TObject* s) { doChange(s); };
    } else {
        ed->SetBounds(sz(12) + pw, sz(10), Width() - pw - sz(16), ed->Height());
        if (predefined && predefined->Count() > 0) {
            delete preBox;
            preBox = new TlistBox(this);
            preBox->setParent(this);
            for (int i = 0; i < predefined->Count(); ++i) preBox->add(predefined->Strings(i), i);
            preBox->OnClick = [this](TObject* s) { doChange(s); };
            const int h = predefined->Count() <= 10 ? preBox->NaturalHeight() : sz(16) * 10;
            preBox->SetBounds(ed->Left(), ed->Top() + ed->Height(), ed->Width(), h);
        }
        ed->setText(value);
        if (percentSlider)
            percentSlider->SetBounds(sz(12) + pw, Height() - sz(24), Width() - pw - sz(16), sz(16));
        if (ded) {
            ded->SetBounds(sz(12) + pw, Height() - sz(24), sz(80), sz(20));
            ded->setText(os->DoubleToString(valueD, 4));
        }
        ed->setSelStart(static_cast<int>(utf8Length(ed->text())));
        ed->setSelLength(0);
        ed->onReturn = [this](TObject* s) { doFinish(s); };
    }
    if (ftType == 5) OnClick = [this](TObject* s) { doChange(s); };
    Invalidate();
    os->unassignTimer(timer);
    timer = new TTimer(this);
    timer->setInterval(100);
    timer->OnTimer = [this](TObject* s) { doChange(s); };
    timer->setEnabled(true);
}

bool Tinput::checkValue() {
    const std::string s = ed->text();
    bool refused = s.empty() && !emptyAllowed;
    int i = 0;
    double d = 0;
    if (!refused && ftType == 3) refused = !TryStrToInt(s, i);
    if (!refused && ftType == 6) refused = !os->StrToDouble(s, d);
    if (!refused && prohibited) refused = prohibited->IndexOf(Trim(s)) >= 0;
    if (dlg) dlg->okbut->setEnabled(!refused);
    ed->setColor(refused ? refusedBack : validBack);
    ed->colour = ed->Color();
    ed->Font.Color = refused ? refusedText : validText;
    ed->fontcolour = ed->Font.Color;
    ed->Invalidate();
    return !refused;
}

void Tinput::doChange(TObject* Sender) {
    if (Sender == this) {
        ed->setText(os->BoolAsStr(!os->StrAsBool(ed->text())));
        Invalidate();
    } else if (Sender == ed) {
        checkValue();
    } else if (preBox && Sender == preBox) {
        if (preBox->ItemIndex() >= 0) {
            ed->setText(preBox->Items()->Strings(preBox->ItemIndex()));
            checkValue();
        }
        preBox->setItemIndex(-1);
    } else if (memo && Sender == memo) {
        if (dlg) dlg->okbut->setEnabled(true);
    } else if (timer && Sender == timer) {
        os->unassignTimer(timer);
        if (multiline && memo) {
            if (memo->Visible()) memo->SetFocus();
        } else if (ed->Visible()) {
            ed->SetFocus();
        } else {
            Invalidate();
        }
        if (dlg) dlg->okbut->setEnabled(!value.empty());
    }
}

void Tinput::doFinish(TObject*) {
    // Enter answers OK; the edit's report that the focus left it after a change (as a closing
    // dialog takes the focus) is no answer where the dialog has one already: Escape stays a cancel.
    if (dlg && dlg->ModalResult == mrNone) dlg->ModalResult = mrOk;
}

void Tinput::Paint() {
    TCanvas* c = Canvas();
    c->Brush.Color = dlgColour;
    c->Brush.Style = bsSolid;
    c->FillRect(ClientRect());
    SetBkMode(c->Handle(), TRANSPARENT);
    if (ftType == 5) {
        c->Font.Name = fontman->getFontName("Wingdings");
        c->Font.setSize(os->fontsize(15.0));
        const bool yes = os->StrAsBool(ed->text());
        c->Font.Color = yes ? 0x008000 : 0x000080;
        SetTextAlign(c->Handle(), TA_CENTER | TA_TOP);
        fontman->VCentredText(c, Width() / 2, Height() / 2, chr(yes ? 0xFE : 0xFD));
        SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
        return;
    }
    c->Font.Name = os->fontname();
    c->Font.setSize(os->fontsize());
    c->Font.Color = clBlack;
    if (!multiline) fontman->CaptionL(c, ed, prompt);
    for (TControl* second : {static_cast<TControl*>(ded), static_cast<TControl*>(percentSlider)}) {
        if (!second) continue;
        fontman->CaptionL(c, second, prompt2);
        if (!unitStr.empty()) fontman->CaptionR(c, second, unitStr);
    }
}

bool Input(TControl* owner, const std::string& caption, const std::string& prompt, std::string& value) {
    Tinput input(owner);
    return input.getstr(caption, prompt, value);
}

} // namespace r_pickers
