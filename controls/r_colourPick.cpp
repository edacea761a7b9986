// The colour picker.
#include "r_colourPick.h"

#include "r_File.h"
#include "r_Font.h"
#include "r_edit2.h"
#include "r_pickers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace r_colourPick {

using namespace r_edit;

namespace {

constexpr int pickerGrey = 0xDCDCDC;
constexpr int textBlue = 0xFF0000;
constexpr int textDarkRed = 0x000080;
constexpr int colourFileType = 130;
constexpr const char* colourSection = "unnamed colour";
constexpr int mapColourId = 10;

bSet colourFiles() {
    bSet s;
    s.set(colourFileType);
    return s;
}

// A whole number 0-255 of a text that is all digits.
bool channel(const std::string& s, int& v) {
    if (s.empty() || s.size() > 3) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    v = std::stoi(s);
    return v <= 255;
}

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

} // namespace

// ---- the colour's forms ----

int TcolourPick::determineColour(int i, int j) {
    const auto level = [](int n) { return n * 64 > 255 ? 255 : n * 64; };
    return RGB(level(j), level(i / 5), level(i % 5));
}

int TcolourPick::cellColour(int i, int j) const {
    int c = determineColour(i, j);
    if (whiteness > 0) c = os->FadeColour(c, 0xFFFFFF, whiteness);
    if (blackness > 0) c = os->FadeColour(c, 0, blackness);
    return c;
}

int TcolourPick::fadedColour() const { return os->FadeColour(0xFFFFFF, fcolour, fintensity); }

std::string TcolourPick::RGBstr() const {
    const int c = fNoColour ? 0xFFFFFF : fadedColour();
    return std::to_string(GetRValue(c)) + ":" + std::to_string(GetGValue(c)) + ":" + std::to_string(GetBValue(c));
}

std::string TcolourPick::Hexstr() const {
    const int c = fNoColour ? 0xFFFFFF : fadedColour();
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

std::string TcolourPick::getstr() const {
    if (fNoColour) return "none";
    return colourNameFromRGB(fcolour) + ":" + std::to_string(fintensity);
}

void TcolourPick::setstr(const std::string& Value) {
    int base = 0, tint = 100;
    colourFromName(Value, base, tint);
    setintensity(tint);
    setcolour(base);
}

uint32_t TcolourPick::getRGBP() const {
    return (static_cast<uint32_t>(fintensity) << 24) | (static_cast<uint32_t>(fcolour) & 0xFFFFFF);
}

void TcolourPick::setrgbp(uint32_t Value) {
    fintensity = static_cast<int>(Value >> 24);
    setcolour(static_cast<int>(Value & 0xFFFFFF));
}

bool TcolourPick::parseRGBtext(const std::string& s, int& colour) {
    std::string rest = s;
    int c[3] = {0, 0, 0};
    for (int& v : c) {
        if (rest.empty()) return false;
        if (!channel(os->GetnextEx(rest, U':'), v)) return false;
    }
    if (!rest.empty()) return false;
    colour = RGB(c[0], c[1], c[2]);
    return true;
}

bool TcolourPick::parseHexText(const std::string& s, int& colour) {
    if (s.size() != 6) return false;
    int v[6];
    for (size_t k = 0; k < 6; ++k)
        if ((v[k] = hexDigit(s[k])) < 0) return false;
    colour = RGB(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
    return true;
}

int TcolourPick::channelFromPercent(double percent) { return static_cast<int>(std::nearbyint(percent * 255 / 100)); }

// ---- colour files ----

bool readColourFile(const std::string& filename, int& colour, int& intensity) {
    if (!os->FileExists(filename)) return false;
    TKXini ini(filename, true);
    const auto channel = [&](const char* key) { return std::clamp(ini.readInteger(colourSection, key, 0), 0, 255); };
    intensity = std::clamp(ini.readInteger(colourSection, "intensity", 100), 0, 100);
    colour = RGB(channel("red"), channel("green"), channel("blue"));
    return true;
}

bool writeColourFile(const std::string& filename, int colour, int intensity) {
    TKXini ini;
    ini.writeInteger(colourSection, "red", GetRValue(colour));
    ini.writeInteger(colourSection, "green", GetGValue(colour));
    ini.writeInteger(colourSection, "blue", GetBValue(colour));
    ini.writeInteger(colourSection, "intensity", intensity);
    return ini.saveAs(filename);
}

bool TcolourPick::saveColourFile(const std::string& filename) const {
    return writeColourFile(filename, fcolour, fintensity);
}

void TcolourPick::loadColourFile(const std::string& filename) {
    int c = 0, i = 100;
    readColourFile(filename, c, i);
    fintensity = i;
    setcolour(c);
}

// ---- the picker ----

TcolourPick::TcolourPick(TComponent* aowner)
    : TKXcontrol(aowner), blend(std::make_unique<Tblend>()), bm(std::make_unique<TBitmap>()),
      basebm(std::make_unique<TBitmap>()) {
    setproc("create");
    supress = true; // the controls made here report nothing
    seterr("a");
    TKXcontrol::colour = pickerGrey;
    setColor(pickerGrey);
    SetBounds(0, 0, os->gp(560), os->gp(228) + os->gp(24));
    seterr("b");
    fintensity = 100;
    if (TKXini* ini = os->settings()) {
        whiteness = ini->readInteger("preferences", "whiteness", 0);
        blackness = ini->readInteger("preferences", "blackness", 0);
    }
    seterr("c");
    bm->setPixelFormat(pf24bit);
    bm->SetSize(os->gp(354), os->gp(152));
    palBox = Rect(os->gp(4), os->gp(24), os->gp(4) + bm->Width(), os->gp(24) + bm->Height());
    redraw();
    seterr("d");
    const TNotifyEvent change = [this](TObject* s) { dochange(s); };
    // Palette lightening and darkening above the palette.
    const int q = bm->Width() / 4;
    const auto paletteSlider = [&](double amax, int position, int left) {
        auto* sl = new TsliderLite(this);
        sl->setParent(this);
        sl->backColour = pickerGrey;
        sl->units = "%";
        sl->max = amax;
        sl->onChange = change;
        sl->onTrack = change;
        sl->setposition(position);
        sl->SetBounds(left, os->gp(4), q, os->gp(12));
        return sl;
    };
    whiteSlide = paletteSlider(75, whiteness, os->gp(34) + q);
    blackSlide = paletteSlider(20, blackness, os->gp(4) + bm->Width() - q);
    // Red, green, blue and intensity right of the palette, each gp(36) below the one before.
    const int rowsLeft = os->gp(368);
    const auto row = [&](int k, int barColour) {
        auto* sl = new Tslider(this);
        sl->setParent(this);
        sl->format = 2;
        sl->barcolour = barColour;
        sl->onChange = change;
        sl->SetBounds(rowsLeft, os->gp(12) + k * os->gp(36), os->gp(180), os->gp(24));
        return sl;
    };
    rslide = row(0, 0x0000FF);
    gslide = row(1, 0x00FF00);
    bslide = row(2, 0xFF0000);
    islide = row(3, 0xEAC8AC);
    const int intensityBottom = islide->Top() + islide->Height();
    seterr("e");
    openBut = new r_fileButton::TopenFileButton(this, "colours", colourFileType, colourFiles());
    openBut->setCaption(os->wd("styles", "Load saved colour"));
    saveBut = new r_fileButton::TsaveFileButton(this, "colours", colourFileType, colourFiles());
    saveBut->setCaption(os->wd("styles", "Save colour to file"));
    for (r_fileButton::TopenFileButton* b : {static_cast<r_fileButton::TopenFileButton*>(openBut),
                                             static_cast<r_fileButton::TopenFileButton*>(saveBut)}) {
        b->indent = 20;
        b->onDrawItem = [this](TmenuItem3* item, TCanvas* c, TRect r, bool sel) { doDrawItem(item, c, r, sel); };
        b->onResult = change;
    }
    seterr("e1");
    saveBut2 = new Tbutton(this);
    saveBut2->setCaption(os->wd("styles", "Save colour as"));
    saveBut2->onClick = change;
    if (styleManLastColour() >= 0) openBut->customList->AddId(os->wd("styles", "Colour selected from map"), mapColourId);
    const int butWidth = std::max(openBut->Width(), saveBut->Width());
    openBut->setBounds(os->gp(4), os->gp(184), butWidth, os->gp(20));
    saveBut->setBounds(os->gp(4), os->gp(184) + os->gp(22), butWidth, os->gp(20));
    seterr("e2");
    nameedit = new Tedit(this);
    nameedit->setParent(this);
    nameedit->SetBounds(os->gp(4), saveBut->Top() - 4, os->gp(270), os->gp(20));
    nameedit->onChange = change;
    nameedit->Hide();
    seterr("f");
    noBox = new TcheckBox(this);
    noBox->SetBounds(os->gp(190), os->gp(182), os->gp(120), os->gp(20));
    noBox->setcaption(os->wd("styles", "No colour"));
    noBox->setcolour(pickerGrey);
    noBox->setCursor(crHandPoint);
    noBox->onClick = change;
    const auto textEdit = [&](int top) {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->setColor(pickerGrey);
        e->colour = pickerGrey;
        e->Font.setSize(8);
        e->Font.Color = textBlue;
        e->SetBounds(rowsLeft - os->gp(74), top, os->gp(70), os->gp(16));
        e->onChange = change;
        return e;
    };
    rgbEdit = textEdit(intensityBottom + os->gp(46));
    hexedit = textEdit(intensityBottom + os->gp(60));
    seterr("g");
    const auto step = [&](int opt, const std::string& hint, int top) {
        auto* b = new Tbutton(this);
        b->option = opt;
        b->autoSize = false;
        b->Hint = os->wd("general", hint);
        b->ShowHint = true;
        b->onClick = change;
        b->setBounds(rowsLeft, top, 13, os->gp(24));
        return b;
    };
    upBut = step(5, "lighter", intensityBottom + os->gp(28));
    downBut = step(6, "darker", intensityBottom + os->gp(28) + os->gp(24));
    // Without a colour library the named-colour button is not offered.
    TStringList* named = colourLibrary ? colourLibrary->getList() : nullptr;
    if (named && named->Count() > 0) {
        listBox = new TlistBox(this);
        listBox->setParent(this);
        listBox->hideFocusRect = true;
        for (int i = 0; i < named->Count(); ++i) listBox->add(named->Names(i), i);
        listBox->onPostDrawItem = [this](TWinControl* c, int i, TRect r, TOwnerDrawState st) {
            dodrawItem2(c, i, r, st);
        };
        listBox->OnClick = change;
        const int h = std::min(os->gp(100), listBox->NaturalHeight());
        setHeight(Height() - os->gp(24) + h);
        listBox->SetBounds(palBox.Left, Height() - h, bm->Width(), h);
    }
    if (colourLibrary) {
        openBut->Hide();
        saveBut->Hide();
        saveBut2->setBounds(upBut->Left() + 13, palBox.Bottom + os->gp(48), saveBut2->Width(), os->gp(20));
    } else {
        saveBut2->Hide();
    }
    selbox = Rect(rowsLeft + upBut->Width(), intensityBottom + os->gp(28), rowsLeft + islide->barRight(),
                  intensityBottom + os->gp(76));
    fillBox = new TcomboBox(this);
    fillBox->setParent(this);
    fillBox->ItemHeight = os->gp(44);
    fillBox->SetBounds(selbox.Left, selbox.Top, Width() - selbox.Left - 8, os->gp(44));
    for (int id = 1; id <= 7; ++id) fillBox->add(std::to_string(id), id);
    fillBox->setitemIndex(0);
    fillBox->OnDrawItem = [this](TWinControl* c, int i, TRect r, TOwnerDrawState st) { dodrawItem2(c, i, r, st); };
    fillBox->onClick = change;
    fillBox->Hide();
    seterr("h");
    fcolour = 0;
    oldColour = -1;
    fillStyle = 1;
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    setcolour(0);
    supress = false;
    setproc("");
}

TcolourPick::~TcolourPick() = default;

void TcolourPick::redraw() {
    TCanvas* c = bm->Canvas();
    const int W = bm->Width(), H = bm->Height();
    c->Brush.Style = bsSolid;
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 5; ++j) {
            c->Brush.Color = cellColour(i, j);
            const auto x = [&](int k) { return static_cast<int>(std::nearbyint(static_cast<double>(k) * W / 25)); };
            const auto y = [&](int k) { return static_cast<int>(std::nearbyint(static_cast<double>(k) * H / 5)); };
            c->FillRect(Rect(x(i), y(j), x(i + 1), y(j + 1)));
        }
}

void TcolourPick::updatespot() {
    spotx = -1;
    spoty = 5;
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 5; ++j)
            if (cellColour(i, j) == fcolour) {
                spotx = i;
                spoty = j;
            }
}

bool TcolourPick::cellAt(int x, int y, int& i, int& j) const {
    if (!os->PtInRect(palBox, x, y)) return false;
    const double W = palBox.Width(), H = palBox.Height();
    i = std::min(24, static_cast<int>((x - palBox.Left) / (W / 25)));
    j = std::min(4, static_cast<int>((y - palBox.Top) / (H / 5)));
    return true;
}

void TcolourPick::showTexts() {
    for (Tedit* e : {rgbEdit, hexedit}) {
        e->Font.Color = textBlue;
        e->setText(e == rgbEdit ? RGBstr() : Hexstr());
    }
}

void TcolourPick::showSliders() {
    const int c = fcolour < 0 ? 0 : fcolour;
    const struct {
        Tslider* slider;
        int channel;
        int zero;
        int full;
    } rows[] = {{rslide, GetRValue(c), c & 0xFFFF00, c | 0xFF},
                {gslide, GetGValue(c), c & 0xFF00FF, c | 0xFF00},
                {bslide, GetBValue(c), c & 0x00FFFF, c | 0xFF0000}};
    for (const auto& r : rows) {
        r.slider->bargrad1 = r.zero;
        r.slider->bargrad2 = r.full;
        r.slider->barIntensity = fintensity;
        r.slider->setpositionD(std::nearbyint(r.channel / 2.55));
        r.slider->Invalidate();
    }
    islide->setpositionD(fintensity);
    islide->bargrad1 = 0xFFFFFF;
    islide->bargrad2 = c;
    islide->barcolour = c;
    islide->Invalidate();
}

void TcolourPick::setcolour(int Value) {
    setproc("setcolour");
    fcolour = Value;
    supress = true;
    setNoColour(Value == -1);
    try {
        showSliders();
        showTexts();
    } catch (...) {
        yo("TcolourPick, set colour failed");
    }
    updatespot();
    supress = false;
    if (!selbox.IsEmpty()) Invalidate();
    setproc("");
}

void TcolourPick::setintensity(int Value) {
    fintensity = Value;
    supress = true;
    try {
        showSliders();
        showTexts();
    } catch (...) {
    }
    supress = false;
    Invalidate();
}

void TcolourPick::setNoColour(bool Value) {
    fNoColour = Value;
    noBox->setchecked(Value);
    for (TControl* sl : {static_cast<TControl*>(rslide), static_cast<TControl*>(gslide),
                         static_cast<TControl*>(bslide), static_cast<TControl*>(islide)}) {
        sl->setEnabled(!Value);
        sl->Invalidate();
    }
    openBut->setEnabled(!Value);
    saveBut->setEnabled(!Value);
    showTexts();
    Invalidate();
}

void TcolourPick::dochange(TObject* Sender) {
    if (supress) return;
    bool fire = true;
    int c = 0;
    if (Sender == rslide || Sender == gslide || Sender == bslide) {
        setcolour(RGB(channelFromPercent(rslide->positionD()), channelFromPercent(gslide->positionD()),
                      channelFromPercent(bslide->positionD())));
        Invalidate();
    } else if (Sender == islide) {
        setintensity(static_cast<int>(std::nearbyint(islide->positionD())));
        Invalidate();
    } else if (Sender == whiteSlide || Sender == blackSlide) {
        (Sender == whiteSlide ? whiteness : blackness) = static_cast<TsliderLite*>(Sender)->positioni();
        if (TKXini* ini = os->settings()) ini->writeInteger("preferences", Sender == whiteSlide ? "whiteness" : "blackness",
                                                             Sender == whiteSlide ? whiteness : blackness);
        redraw();
        updatespot();
        Invalidate();
    } else if (listBox && Sender == listBox) {
        if (listBox->ItemIndex() >= 0) {
            const Trgbp entry = colourLibrary->getcolour(listBox->ItemIndex());
            fintensity = entry.p;
            setcolour(RGB(entry.r, entry.g, entry.b));
        }
        listBox->setItemIndex(-1);
        listBox->Invalidate();
    } else if (Sender == fillBox) {
        fillStyle = static_cast<int>(fillBox->itemId());
    } else if (Sender == rgbEdit) {
        if (parseRGBtext(rgbEdit->text(), c)) {
            fintensity = 100;
            setcolour(c);
        } else {
            rgbEdit->Font.Color = textDarkRed;
            rgbEdit->Invalidate();
        }
    } else if (Sender == hexedit) {
        if (parseHexText(hexedit->text(), c)) {
            fintensity = 100;
            setcolour(c);
        } else {
            hexedit->Font.Color = textDarkRed;
            hexedit->Invalidate();
        }
    } else if (Sender == saveBut2) {
        std::string colourName;
        if (colourLibrary &&
            r_pickers::Input(this, os->wd("styles", "New colour name"), os->wd("general", "name"), colourName))
            colourLibrary->add(colourName, fcolour, fintensity);
    } else if (Sender == saveBut) {
        saveColourFile(saveBut->filename());
        fire = false;
    } else if (Sender == openBut) {
        if (!(openBut->isCustom && openBut->resultID() == mapColourId)) {
            loadColourFile(openBut->filename());
        } else {
            fintensity = 100;
            setcolour(styleManLastColour());
        }
        redraw();
        Invalidate();
    } else if (Sender == upBut || Sender == downBut) {
        setcolour(os->FadeColour(fcolour, Sender == upBut ? 0xFFFFFF : 0, 2));
    } else if (Sender == noBox) {
        setNoColour(noBox->checked());
    } else if (Sender == nameedit) {
        name = nameedit->text();
    }
    if (!fire) return;
    if (dlg) dlg->okbut->setEnabled(true);
    if (onChange) onChange(this);
}

void TcolourPick::doMouseMove(TObject*, TShiftState, int x, int y) {
    const bool over = os->PtInRect(palBox, x, y) || (oldColour >= 0 && os->PtInRect(oldBox, x, y));
    setCursor(over ? crHandPoint : crDefault);
}

void TcolourPick::doMouseUp(TObject*, TMouseButton, TShiftState, int x, int y) {
    int i = 0, j = 0;
    if (cellAt(x, y, i, j)) {
        setcolour(cellColour(i, j));
        if (dlg) dlg->okbut->setEnabled(true);
        Invalidate();
    } else if (oldColour >= 0 && os->PtInRect(oldBox, x, y)) {
        fintensity = oldIntensity;
        setcolour(oldColour);
        Invalidate();
    }
    if (onChange) onChange(this);
}

void TcolourPick::doDrawItem(TmenuItem3* item, TCanvas* c, TRect r, bool) {
    int col = 0, intens = 100;
    std::string file = item->caption;
    file.erase(std::remove(file.begin(), file.end(), '&'), file.end());
    if (item->id == mapColourId)
        col = styleManLastColour();
    else if (!readColourFile(file, col, intens))
        return;
    const int d = r.Height() - 2;
    c->Brush.Style = bsSolid;
    c->Brush.Color = col;
    c->FillRect(Rect(r.Left + 1, r.Top + 1, r.Left + 1 + d, r.Bottom - 1));
    c->Brush.Color = os->FadeColour(0xFFFFFF, col, intens);
    c->FillRect(Rect(r.Left + 1, r.Top + d / 2 + 1, r.Left + 1 + d, r.Top + d + 1));
    c->Brush.Style = bsClear;
    c->Rectangle(Rect(r.Left + 1, r.Top + 1, r.Left + 1 + d, r.Bottom - 1));
    c->Brush.Style = bsSolid;
}

void TcolourPick::dodrawItem2(TWinControl* control, int index, TRect r, TOwnerDrawState) {
    TCanvas* c = control == fillBox ? fillBox->Canvas() : listBox->Canvas();
    c->Brush.Style = bsSolid;
    if (control == fillBox) {
        const int id = static_cast<int>(fillBox->getID(index));
        c->Brush.Color = fNoColour ? clWhite : fadedColour();
        c->FillRect(r);
        if (id == 1) {
            c->Font.Color = clBlack;
            SetBkMode(c->Handle(), TRANSPARENT);
            SetTextAlign(c->Handle(), TA_CENTER | TA_TOP);
            fontman->VCentredText(c, (r.Left + r.Right) / 2, r.Top, r.Bottom, os->wd("styles", "solid fill"));
            SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
        } else {
            c->Pen.Color = os->FadeColour(fNoColour ? clWhite : fadedColour(), 0, 40);
            os->drawHatch(c, r, id, 6);
        }
        return;
    }
    // A named colour: a swatch, then its name.
    c->Brush.Color = clWhite;
    c->FillRect(r);
    c->Brush.Color = colourLibrary ? colourLibrary->colourI(index) : clWhite;
    c->FillRect(Rect(r.Left + 1, r.Top + 1, r.Left + os->gp(40) - 1, r.Bottom - 1));
    c->Font.Color = clBlack;
    SetBkMode(c->Handle(), TRANSPARENT);
    fontman->VCentredText(c, r.Left + os->gp(40) + 4, r.Top, r.Bottom, listBox->Items()->Names(index));
}

void TcolourPick::Paint() {
    setproc("paint");
    basebm->setPixelFormat(pf24bit);
    basebm->SetSize(Width(), Height());
    TCanvas* c = basebm->Canvas();
    c->Brush.Color = pickerGrey;
    c->Brush.Style = bsSolid;
    c->FillRect(Rect(0, 0, Width(), Height()));
    c->Draw(palBox.Left, palBox.Top, bm.get());
    if (spotx >= 0) {
        const int x = palBox.Left + static_cast<int>(std::nearbyint(palBox.Width() / 25.0 * (spotx + 0.5)));
        const int y = palBox.Top + static_cast<int>(std::nearbyint(palBox.Height() / 5.0 * (spoty + 0.5)));
        c->Brush.Color = clWhite;
        c->Pen.Color = clWhite;
        c->Ellipse(x - 3, y - 3, x + 4, y + 4);
        c->Pen.Color = clBlack;
    }
    c->Brush.Style = bsClear;
    c->Rectangle(palBox);
    c->Brush.Style = bsSolid;
    c->Font.Name = os->fontname();
    c->Font.setSize(os->fontsize());
    c->Font.Color = clBlack;
    SetBkMode(c->Handle(), TRANSPARENT);
    if (nameedit->Visible()) fontman->CaptionL(c, nameedit, os->wd("styles", "name (optional)"));
    fontman->CaptionL(c, whiteSlide, os->wd("styles", "Palette whiteness"));
    fontman->CaptionL(c, blackSlide, os->wd("styles", "blackness"));
    if (listBox) fontman->CaptionT(c, listBox, os->wd("styles", "user specified pre-defined colours"));
    const struct {
        Tslider* slider;
        const char* word;
        int colour;
    } rows[] = {{rslide, "Red", 0x0000FF}, {gslide, "Green", 0x008000}, {bslide, "Blue", 0xFF0000},
                {islide, "Intensity", 0}};
    for (const auto& r : rows) {
        TRect b = r.slider->BoundsRect();
        b.Top += 4;
        c->Font.Color = fNoColour ? 0xC0C0C0 : r.colour;
        fontman->CaptionT(c, b, os->wd("styles", r.word));
    }
    c->Font.Color = clBlack;
    if (fNoColour) {
        c->Font.Color = 0x0000FF;
        SetTextAlign(c->Handle(), TA_RIGHT | TA_BASELINE);
        c->TextOut(Width() - os->gp(4), Height() - os->gp(2), os->wd("styles", "No colour currently selected"));
        SetTextAlign(c->Handle(), TA_LEFT | TA_TOP);
        c->Font.Color = clBlack;
    }
    // The chosen colour's swatch and its caption above it.
    const std::string selCaption =
        os->wd("styles", withFillstyle ? "Selected colour and fill style" : "Selected colour");
    c->TextOut(selbox.Left, selbox.Top - c->TextHeight(selCaption) - 1, selCaption);
    c->Brush.Color = fNoColour ? clWhite : fadedColour();
    c->Rectangle(selbox);
    c->Font.Color = os->FadeColour(dlgColour, 0, 40);
    if (oldColour >= 0) {
        oldBox = Rect(selbox.Right + 8, selbox.Top, islide->Left() + islide->Width() - 4, selbox.Top + os->gp(27));
        c->Brush.Color = os->FadeColour(0xFFFFFF, oldColour, oldIntensity);
        c->Rectangle(oldBox);
        c->Brush.Style = bsClear;
        c->TextOut(oldBox.Left, oldBox.Bottom + 1, os->wd("styles", "Previous"));
        c->Brush.Style = bsSolid;
    }
    Canvas()->Draw(0, 0, basebm.get());
    setproc("");
}

void TcolourPick::doPreShow(TObject*) {
    setproc("doPreshow");
    if (!fpreShown) {
        fpreShown = true;
        // The picker may be gone when the delayed call comes.
        os->delay(40, [this, life = std::weak_ptr<int>(flife)](TObject* s) {
            if (!life.expired()) doPreShow(s);
        });
        setproc("");
        return;
    }
    if (Visible() && Parent()) SetFocus();
    if (withNoColour && dlg) {
        dlg->noBut->setLeft(dlg->okbut->Left() - os->gp(2) - dlg->noBut->Width());
        dlg->cancelBut->setLeft(dlg->noBut->Left() - os->gp(2) - dlg->cancelBut->Width());
    }
    setproc("");
}

bool TcolourPick::execute() { return execute(TRect()); }

bool TcolourPick::execute(TControl* ownerBut) { return execute(clientScreenRect(ownerBut)); }

bool TcolourPick::execute(const TRect& ownerBox) {
    setproc("execute");
    seterr("a");
    TKXdlg dialog(nullptr);
    dlg = &dialog;
    dialog.rightalign = rightalign;
    dialog.setCaption(os->wd("general", "Choose colour"));
    dialog.setColor(pickerGrey);
    dialog.onPreShow = [this](TObject* s) { doPreShow(s); };
    fpreShown = false;
    noBox->Hide();
    if (withNoColour) dialog.noBut->setCaption("No colour");
    seterr("b");
    const int result = ownerBox.IsEmpty() ? dialog.showModal(this) : dialog.showModal(ownerBox, this);
    dlg = nullptr;
    seterr("c");
    setproc("");
    if (result == mrOk) return true;
    if (result == mrNo) {
        fintensity = 100;
        setcolour(-1);
        return true;
    }
    return false;
}

} // namespace r_colourPick
