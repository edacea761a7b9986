#include "MeridaneMain.h"

#include "r_Monitors.h"
#include "r_date.h"
#include "r_fileBase.h"
#include "r_iniDb.h"
#include "r_log.h"
#include "sysutils.h"
#include "tn_globe.h"
#include "tn_sqlite.h"
#include "winapi.h"

#include <cstdio>

TForm1* Form1 = nullptr;

namespace {
inline constexpr uint16_t keyUp = 38;
inline constexpr uint16_t keyDown = 40;
inline constexpr uint16_t keypadPlus = 107;
inline constexpr uint16_t keypadMinus = 109;

std::string seconds(uint32_t ms) {
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", ms / 1000.0);
    return s;
}
} // namespace

// ---- TsettingsPage ----

TsettingsPage::TsettingsPage(TComponent* AOwner) : TKXcontrol(AOwner) {}

void TsettingsPage::Paint() {
    TCanvas* cv = Canvas();
    cv->Brush.Color = clBlack;
    cv->Brush.Style = bsSolid;
    cv->FillRect(ClientRect());
}

// ---- TForm1 ----

TForm1::TForm1(TComponent* AOwner) : TtabForm(AOwner) {
    KeyPreview = true;
    OnKeyUp = [this](TObject* s, uint16_t& key, TShiftState shift) { FormKeyUp(s, key, shift); };
    OnMouseWheel = [this](TObject* s, TShiftState shift, int delta, TPoint p, bool& handled) {
        FormMouseWheel(s, shift, delta, p, handled);
    };
    OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
    FormCreate(this);
}

TForm1::~TForm1() {
    onNeedpage = nullptr;
    onSelect = nullptr;
    onSizeChanged = nullptr;
    // The pages go while the settings they read still exist.
    for (TformTab* t : a) t->page = nullptr;
    delete gp;
    delete sp;
    gp = nullptr;
    sp = nullptr;
    if (Form1 == this) Form1 = nullptr;
}

std::string TForm1::dataFolder() {
    const std::string docs = os ? os->documents : r_fileBase::LocationOf(CSIDL_PERSONAL);
    return IncludeTrailingPathDelimiter(docs) + "Corvath/Tarnwell/Globe/";
}

std::string TForm1::oldDataFolder() {
    return IncludeTrailingPathDelimiter(r_fileBase::LocationOfProgramData()) + "Tarnwell/globe/";
}

void TForm1::moveOldFolder() {
    const std::string old = oldDataFolder();
    if (!os->DirectoryExists(old)) return;
    const std::string d = dataFolder();
    os->MakeDirectory(d);
    TStringList files;
    os->ShortFileList(old, "*", &files);
    for (int i = 0; i < files.Count(); ++i) {
        const std::string name = files.Strings(i);
        // A file whose copy failed stays where it is: nothing is lost.
        if (os->copyfile(old + name, d + name)) os->deletefile(old + name);
        else ::log("could not move " + old + name);
    }
    RemoveDir(old); // stays when not empty
    const std::string parent = IncludeTrailingPathDelimiter(r_fileBase::LocationOfProgramData()) + "Tarnwell";
    if (os->DirectoryExists(parent)) RemoveDir(parent); // only when empty
}

void TForm1::FormCreate(TObject*) {
    // The old shared data folder moves into the user's own.
    if (!os) os = new Tos();
    moveOldFolder();
    // The data folder holds the settings and a fresh log.
    const std::string d = dataFolder();
    if (!os->DirectoryExists(d)) os->MakeDirectory(d);
    os->setconfig(d);
    if (r_log::log && r_log::log->logdir != d) {
        delete r_log::log;
        r_log::log = nullptr;
    }
    // The database library sits with the program; a first run takes the shipped settings.
    tn_sqlite::dllDir = os->basedir();
    if (!os->FileExists(d + "locations.txt") && os->FileExists(os->basedir() + "locations.txt"))
        os->copyfile(os->basedir() + "locations.txt", d + "locations.txt");
    // The settings come from the database, made from the text file when there is none.
    {
        const bool had = os->FileExists(d + "locations.db");
        TiniDb db(d + "locations.db");
        if (!had) db.loadFromFile(d + "locations.txt");
        db.getAsIni(ini);
    }
    if (!ini) ini = std::make_unique<TiniLite>(std::string());
    const std::string base = ini->readString("settings", "base directory", "");
    if (!base.empty()) os->setBaseDir(base);
    if (os->monitors) {
        const std::string monitor = ini->readString("settings", "current monitor", "");
        os->monitors->setIndex(monitor.empty() ? 0 : std::max(os->monitors->findFromFullName(monitor), 0));
    }
    // The first minute's maps are made on their worker while the window and the page are made.
    firstGlobe = std::make_unique<TearthGlobe>(TglobePage::frameFile(os->basedir(), ini.get()));
    firstGlobe->startMaps();
    start();
    statusFontColour = 0xFFFFFF;
    onHelp = [this](TObject* s) { doHelp(s); };
    helpHint = "show manual";
    disabledColour = 0x00404040;
    minwidth = 1000;
    minheight = 650;
    iconTransparentColour = 0;
    add("Globe", 1);
    add("Settings", 2);
    setColor(clBlack);
    colour = os->FadeColour(colour, 0, 70);
    linecolour = 0x00DCDCDC;
    setTitle("VANTOREL");
    for (TformTab* t : a) {
        t->selcolour = os->FadeColour(0x00EAC8AC, 0, 30);
        t->nonselcolour = os->selColour;
        t->nonSelFontColour = 0xFFFFFF;
        t->backcolour = colour;
    }
    // The first activation selects the first tab, which makes the Globe page.
    setMaximized(true);
    onNeedpage = [this](TObject* s) { doNeedpage(s); };
    onSelect = [this](TObject* s) { doTab(s); };
}

bool TForm1::globeShown() const { return gp && gp->Visible() && fsel && fsel->page == gp; }

void TForm1::FormKeyUp(TObject*, uint16_t& Key, TShiftState) {
    if (!globeShown()) return;
    if (Key == keyUp || Key == keypadPlus) gp->zoom(true);
    else if (Key == keyDown || Key == keypadMinus) gp->zoom(false);
}

void TForm1::FormMouseWheel(TObject*, TShiftState, int WheelDelta, TPoint, bool& Handled) {
    if (!globeShown() || WheelDelta == 0) return;
    gp->zoom(WheelDelta > 0);
    Handled = true;
}

void TForm1::frameShown() {
    ++framesShown;
    if (firstFrameShown) return;
    firstFrameShown = true;
    ::log("first frame shown");
}

void TForm1::logFrames(const std::string& when) {
    if (!running) return;
    ::log(when + ": " + IntToStr(framesShown) + " frames shown in " + seconds(GetTickCount() - resumeTick) +
        " seconds");
}

void TForm1::pauseGlobe(bool withClock) {
    if (!gp || !gp->ec) return;
    logFrames("paused");
    running = false;
    gp->ec->eg->pause();
    if (withClock && gp->withclock() && gp->cc) gp->cc->pause();
}

void TForm1::resumeGlobe(bool withClock) {
    if (!gp || !gp->ec) return;
    if (!running) {
        running = true;
        framesShown = 0;
        resumeTick = GetTickCount();
    }
    gp->ec->eg->resume();
    if (withClock && gp->withclock() && gp->cc) gp->cc->resume();
}

void TForm1::doNeedpage(TObject* Sender) {
    auto* tab = dynamic_cast<TformTab*>(Sender);
    if (!tab) return;
    switch (tab->id) {
    case 1: {
        gp = new TglobePage(this, os->basedir(), ini.get(), std::move(firstGlobe));
        tab->page = gp;
        if (gp->ec) {
            const TNotifyEvent shown = gp->ec->eg->onPaint;
            gp->ec->eg->onPaint = [this, shown](TObject* s) {
                if (shown) shown(s);
                frameShown();
            };
        }
        running = true;
        framesShown = 0;
        resumeTick = GetTickCount();
        onSizeChanged = [this](TObject* s) { doSizechanged(s); };
        break;
    }
    case 2:
        pauseGlobe(true);
        sp = new TsettingsPage(this);
        tab->page = sp;
        break;
    default: break;
    }
}

void TForm1::doTab(TObject* Sender) {
    auto* tab = dynamic_cast<TformTab*>(Sender);
    if (!tab || !gp) return;
    switch (tab->id) {
    case 1:
        if (sp && gp->ec) {
            if (sp->centreChanged) gp->ec->eg->gb->setCentreLong(ini->readFloatUK("settings", "centre long", 0));
            // The globe's own default: the seed settings have no rotation, and 0 would stop it.
            if (sp->speedChanged) gp->ec->eg->deltaR = ini->readFloatUK("settings", "rotation", -0.5);
        }
        gp->reenter();
        resumeGlobe(true);
        break;
    case 2:
        pauseGlobe(true);
        if (sp) sp->reenter();
        break;
    default: break;
    }
}

void TForm1::doSizechanged(TObject*) {
    if (sizeStatus == 2 && !(HandleAllocated() && IsIconic(Handle()))) sizeStatus = 3;
    switch (sizeStatus) {
    case 1:
    case 3:
    case 5:
        // The Settings page keeps the globe paused.
        if (!fsel || fsel->page == gp) resumeGlobe(false);
        break;
    case 2:
    case 4:
    case 7: pauseGlobe(false); break;
    default: break;
    }
}

void TForm1::doHelp(TObject*) { os->ViewFile(os->basedir() + "Vantorel.pdf"); }

void TForm1::FormClose(TObject*, TCloseAction&) {
    if (closed) return;
    closed = true;
    // Without a Globe page the ini is saved as it was loaded.
    if (gp) {
        logFrames("closing");
        running = false;
        gp->closedown();
    }
    ini->writeString("settings", "base directory", os->basedir());
    ini->writeString("settings", "last used", getDateman()->SQLtimestamp());
    // Saved both as text and as the database.
    const std::string d = dataFolder();
    ini->saveToFile(d + "locations.txt");
    {
        TiniDb db(d + "locations.db");
        db.setIni(ini.get());
    }
}
