#include "tn_SunSettings.h"

#include "r_Font.h"
#include "r_LiteIni.h"
#include "r_base.h"
#include "r_colourPick.h"
#include "r_date.h"
#include "r_edit.h"
#include "r_edit2.h"
#include "sysutils.h"
#include "unicode.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const settingsSection = "settings";

std::string hText(int code) {
    switch (code) {
    case hjLeft:
        return "left";
    case hjRight:
        return "right";
    case hjCentre:
        return "centre";
    default:
        return {};
    }
}

std::string vText(int code) {
    switch (code) {
    case vjTop:
        return "top";
    case vjCentre:
        return "centre";
    case vjBottom:
        return "bottom";
    default:
        return {};
    }
}

// The stored number of a key, when there is one: false without the key; a text that is no number
// reads as NaN, so that it is told apart from a number out of range.
bool storedNumber(const TiniLite* ini, const std::string& sec, const std::string& key, double& v) {
    if (!ini->ValueExists(sec, key)) return false;
    const std::string text = Trim(ini->readString(sec, key, ""));
    if (!TryStrToFloatDot(text, v)) v = std::nan("");
    return true;
}

void dropKey(TiniLite* ini, const std::string& sec, const std::string& key) {
    TStringList* lines = ini->getSec(sec);
    const int i = lines ? lines->IndexOfName(key) : -1;
    if (i >= 0) lines->Delete(i);
}

} // namespace

std::string labelName(const std::string& name) {
    // Bytes first: a name of millions of characters is not counted through to cut 200 off it.
    if (name.size() <= static_cast<size_t>(labelNameLimit)) return name;
    return utf8Copy(std::string_view(name).substr(0, static_cast<size_t>(labelNameLimit) * 4), 0, labelNameLimit);
}

std::string usableBaseDir(const std::string& stored, const std::string& own) {
    if (stored.empty()) return own;
    auto hasFrames = [](const std::string& dir) {
        const std::string d = IncludeTrailingPathDelimiter(dir);
        return FileExists(d + "1920.bin") || FileExists(d + "3840.bin");
    };
    return hasFrames(stored) || !hasFrames(own) ? stored : own;
}

std::vector<std::string> checkSettings(TiniLite* ini) {
    std::vector<std::string> result;
    if (!ini) return result;
    auto note = [&](const std::string& sec, const std::string& key, const std::string& what) {
        result.push_back("[" + sec + "] " + key + "=" + labelName(ini->readString(sec, key, "")) + ": " + what);
    };
    double v = 0;
    if (storedNumber(ini, settingsSection, "rotation", v) && !(std::fabs(v) <= maxRotation)) {
        if (std::isnan(v)) {
            note(settingsSection, "rotation", "not a number, the default taken");
            dropKey(ini, settingsSection, "rotation");
        } else {
            note(settingsSection, "rotation", "out of range, clamped");
            ini->writeFloatUK(settingsSection, "rotation", std::clamp(v, -maxRotation, maxRotation));
        }
    }
    if (storedNumber(ini, settingsSection, "centre long", v) && !std::isfinite(v)) {
        note(settingsSection, "centre long", "not a number, the default taken");
        dropKey(ini, settingsSection, "centre long");
    }
    if (storedNumber(ini, settingsSection, "label magnify", v) && !(v > 0 && v <= maxMagnify)) {
        if (v > maxMagnify && std::isfinite(v)) {
            note(settingsSection, "label magnify", "out of range, clamped");
            ini->writeFloatUK(settingsSection, "label magnify", maxMagnify);
        } else {
            note(settingsSection, "label magnify", "not a positive number, the default taken");
            dropKey(ini, settingsSection, "label magnify");
        }
    }
    const TStringList* names = ini->sections();
    for (int i = 0; i < names->Count(); ++i) {
        const std::string sec = names->Strings(i);
        if (sec.find("location") == std::string::npos) continue;
        for (const char* key : {"lat", "long"}) {
            if (!storedNumber(ini, sec, key, v)) continue;
            const double limit = key[1] == 'a' ? 90 : HUGE_VAL;
            if (std::fabs(v) <= limit) continue;
            note(sec, key, std::isnan(v) ? "not a number, 0 taken" : "out of range, clamped");
            ini->writeFloatUK(sec, key, std::isnan(v) ? 0 : std::clamp(v, -limit, limit));
        }
    }
    return result;
}

int zoneIndexOf(const std::string& windowsName) {
    const TStringList* zones = getDateman()->TimeZones();
    int result = zones->IndexOf(windowsName);
    if (result < 0) result = zones->IndexOf(defaultZoneName);
    // A zone list without "GMT Standard Time" still never gives an index outside the list.
    if (result < 0) result = zones->Count() > 0 ? 0 : -1;
    return result;
}

std::string zoneNameOf(int tzIndex) {
    const TStringList* zones = getDateman()->TimeZones();
    return tzIndex >= 0 && tzIndex < zones->Count() ? zones->Strings(tzIndex) : std::string(defaultZoneName);
}

// ---- Tcity ----

Tcity::Tcity() : bm(std::make_unique<Tbm24>()) {
    bm->setsize(100, 20);
}

Tcity::~Tcity() {
    if (os) os->unassign(bm, false);
}

// ---- Tcities ----

Tcities::~Tcities() {
    clear();
}

Tcity* Tcities::getItem(int index) const {
    return index >= 0 && index < getcount() ? a[static_cast<size_t>(index)].get() : nullptr;
}

void Tcities::clear() {
    a.clear();
}

int Tcities::add(const std::string& name) {
    auto city = std::make_unique<Tcity>();
    city->name = name;
    a.push_back(std::move(city));
    changed = true;
    return getcount() - 1;
}

void Tcities::Delete(int index) {
    if (index < 0 || index >= getcount()) return;
    a.erase(a.begin() + index);
    changed = true;
}

void Tcities::loadfromIni(const TiniLite* ini) {
    clear();
    changed = false;
    inifile = ini->filename();
    magnify = ini->readFloatUK(settingsSection, "label magnify", 1);
    const TStringList* names = ini->sections();
    for (int i = 0; i < names->Count(); ++i) {
        const std::string sec = names->Strings(i);
        if (sec.find("location") == std::string::npos) continue;
        auto city = std::make_unique<Tcity>();
        city->name = ini->readString(sec, "name", "");
        city->lat = ini->readFloatUK(sec, "lat", 0);
        city->Long = ini->readFloatUK(sec, "long", 0);
        city->tzIndex = zoneIndexOf(ini->readString(sec, "windows name", defaultZoneName));
        const std::string h = ini->readString(sec, "hjustify", "centre");
        city->hjustify = h == "centre" ? hjCentre : h == "right" ? hjRight : hjLeft;
        const std::string v = ini->readString(sec, "vjustify", "centre");
        city->vjustify = v == "centre" ? vjCentre : v == "bottom" ? vjBottom : vjTop;
        city->single = ini->readInteger(sec, "single line", 0) == 1;
        a.push_back(std::move(city));
    }
}

void Tcities::saveToIni(TiniLite* ini) {
    TStringList settings;
    ini->ReadSectionWithValues(settingsSection, &settings);
    ini->eraseAll();
    if (settings.Count() > 0) ini->writeSection(settingsSection, &settings);
    for (int i = 0; i < getcount(); ++i) {
        const Tcity& c = *a[static_cast<size_t>(i)];
        const std::string sec = "location " + std::to_string(i + 1);
        ini->writeString(sec, "name", c.name);
        ini->writeString(sec, "windows name", zoneNameOf(c.tzIndex));
        ini->writeFloatUK(sec, "lat", c.lat);
        ini->writeFloatUK(sec, "long", c.Long);
        if (const std::string h = hText(c.hjustify); !h.empty()) ini->writeString(sec, "hjustify", h);
        if (const std::string v = vText(c.vjustify); !v.empty()) ini->writeString(sec, "vjustify", v);
        if (c.single) ini->writeInteger(sec, "single line", 1);
    }
    // Erasing is no change of the ini's own: without this a list emptied of all its locations
    // would never reach the file.
    ini->changed = true;
}

std::unique_ptr<TiniLite> Tcities::openLocations(const std::string& filename) {
    try {
        return std::make_unique<TiniLite>(filename);
    } catch (const Exception&) {
        return std::make_unique<TiniLite>("");
    }
}

void Tcities::loadFromFile(const std::string& filename) {
    loadfromIni(openLocations(filename).get());
}

bool Tcities::saveToFile(const std::string& filename) {
    if (filename.empty()) return false;
    try {
        TiniLite ini(filename);
        saveToIni(&ini);
        const bool result = ini.UpdateFile();
        ini.changed = false; // written once, not again when freed
        return result;
    } catch (const Exception&) {
        return false; // a file that cannot be read is not replaced
    }
}

bool Tcities::updatefile() {
    return !inifile.empty() && saveToFile(inifile);
}

// ---- TcustomPanel ----

namespace {
const char* const chooseLogoCaption = "Choose logo file (png,jpg,bmp,tif)";
const char* const clearLogoCaption = "Clear logo file";
} // namespace

TcustomPanel::TcustomPanel(TComponent* aowner, TiniLite* aini) : TKXcontrol(aowner), ini(aini) {
    if (const auto* owner = dynamic_cast<const TKXcontrol*>(aowner)) colour = owner->colour;
    colour2 = os->FadeColour(colour, 0, 12);
    const auto click = [this](TObject* sender) { doClick(sender); };

    openBut = new r_edit::Tbutton(this);
    openBut->setParent(this);
    openBut->setCaption(chooseLogoCaption);
    openBut->onClick = click;

    colourBut = new r_colourPick::TcolourButton(this);
    colourBut->setParent(this);
    colourBut->setCaption("Choose background colour");
    colourBut->setcolourI(ini ? ini->readInteger(settingsSection, "back colour", 0) : 0);
    colourBut->onSelect = click;

    clockBut = new r_colourPick::TcolourButton(this);
    clockBut->setParent(this);
    clockBut->setCaption("Choose clock font colour");
    clockBut->setcolourI(ini ? ini->readInteger(settingsSection, "clock colour", 65535) : 65535);
    clockBut->onSelect = click;

    marginBox = new r_edit2::TsliderLite2(this);
    marginBox->setParent(this);
    marginBox->forcedColour = colour2;
    marginBox->min = 0;
    marginBox->max = 100;
    marginBox->fontcolour = 0xFFFFFF;
    marginBox->caption = "logo margin";
    marginBox->onChange = click;
    marginBox->setValue(ini ? ini->readInteger(settingsSection, "margin", 20) : 20);

    leftBox = new r_edit::TcheckBox(this);
    leftBox->setParent(this);
    leftBox->setcolour(colour2);
    leftBox->fontcolour = 0xFFFFFF;
    leftBox->selectedFontColour = 0xFFFFFF;
    leftBox->setcaption("In portrait mode place the clock on the left");
    leftBox->onClick = click;

    reenter();
    OnResize = [this](TObject* sender) { doResize(sender); };
}

TcustomPanel::~TcustomPanel() { OnResize = nullptr; }

void TcustomPanel::setOpenCaption() {
    openBut->setCaption(logofile.empty() ? chooseLogoCaption : clearLogoCaption);
    openBut->redraw();
}

void TcustomPanel::reenter() {
    logofile = ini ? ini->readString(settingsSection, "logo file", "") : std::string();
    if (!logofile.empty() && !os->FileExists(logofile)) {
        logofile.clear();
        if (ini) ini->writeString(settingsSection, "logo file", "");
    }
    setOpenCaption();
    openBut->setEnabled(true);
    const bool withLogo = !logofile.empty();
    colourBut->setEnabled(withLogo);
    clockBut->setEnabled(withLogo);
    marginBox->setenable(withLogo);
    const bool showClock = !ini || ini->readString(settingsSection, "show clock", "yes") != "no";
    leftBox->setEnabled(withLogo && showClock);
    leftBox->setchecked(ini && ini->readString(settingsSection, "left clock", "no") == "yes");
    Invalidate();
}

void TcustomPanel::doResize(TObject*) {
    if (Width() < 100) return;
    const int left = os->gp(8);
    const int top = os->gp(104);
    const int row = os->gp(28);
    openBut->setBounds(left, top);
    colourBut->setBounds(left, top + row);
    marginBox->setBounds(left + colourBut->Width() + os->gp(16), top + row - os->gp(4));
    clockBut->setBounds(left, top + 2 * row);
    leftBox->SetBounds(left + clockBut->Width() + os->gp(12), top + 2 * row, Width() - os->gp(8), os->gp(16));
    reenter();
}

void TcustomPanel::doClick(TObject* sender) {
    if (!ini) return;
    if (sender == marginBox) {
        ini->writeInteger(settingsSection, "margin", marginBox->valuei());
    } else if (sender == colourBut) {
        ini->writeInteger(settingsSection, "back colour", colourBut->colourI());
    } else if (sender == clockBut) {
        ini->writeInteger(settingsSection, "clock colour", clockBut->colourI());
    } else if (sender == openBut) {
        if (!logofile.empty()) {
            logofile.clear();
            ini->writeString(settingsSection, "logo file", "");
            setOpenCaption();
        } else {
            std::string chosen;
            if (chooseLogo && chooseLogo(this, chosen) && isLiveObject(this) && !chosen.empty()) {
                logofile = chosen;
                ini->writeString(settingsSection, "logo file", logofile);
                setOpenCaption();
            }
            if (!isLiveObject(this)) return;
        }
        reenter();
    } else if (sender == leftBox) {
        ini->writeString(settingsSection, "left clock", os->BoolAsStr(leftBox->checked()));
    }
}

void TcustomPanel::Paint() {
    TKXcontrol::Paint();
    TCanvas* cv = Canvas();
    cv->Brush.Style = bsSolid;
    cv->Brush.Color = colour;
    cv->FillRect(ClientRect());
    cv->Brush.Color = colour2;
    cv->FillRect(Rect(os->gp(4), openBut->Top() - os->gp(22), Width() - os->gp(4), Height() - os->gp(4)));
    if (logofile.empty()) return;
    cv->Font.Color = clWhite;
    cv->Font.setSize(os->fontsize());
    cv->Brush.Style = bsClear;
    const int x = openBut->Left() + openBut->Width() + os->gp(4);
    const std::string name = os->shortenedFilename(cv, Width() - os->gp(4) - x, logofile);
    cv->TextOut(x, openBut->Top() + (openBut->Height() - cv->TextHeight(name)) / 2, name);
    cv->Brush.Style = bsSolid;
}
