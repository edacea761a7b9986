#include "MeridaneMain.h"

#include "r_Monitors.h"
#include "r_date.h"
#include "r_fileBase.h"
#include "r_LiteIni.h"
#include "r_iniDb.h"
#include "r_log.h"
#include "sysutils.h"
#include "tn_SunSettings.h"
#include "tn_dataFolder.h"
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

void TForm1::FormCreate(TObject*) {
    // The old shared data folder moves into the user's own.
    if (!os) os = new Tos();
    tn_dataFolder::moveOldDataFolder();
    // The data folder holds the settings and a fresh log.
    const std::string d = tn_dataFolder::dataFolder();
    if (!os->DirectoryExists(d)) os->MakeDirectory(d);
    os->setconfig(d);
    if (r_log::log && r_log::log->logdir != d) {
        delete r_log::log;
        r_log::log = nullptr;
    }
    // The database library sits with the program.
    tn_sqlite::dllDir = os->basedir();
    loadSettings();
    for (const std::string& line : checkSettings(ini.get())) ::log("settings: " + line);
    // A base folder without the frame files (the program moved or reinstalled) gives way to the
    // program's own folder for this run; the stored name is saved back as it was.
    const std::string base = ini->readString("settings", "base directory", "");
    const std::string usable = usableBaseDir(base, os->basedir());
    if (!base.empty() && usable != base) {
        storedBaseDir = base;
        ::log("the base directory " + base + " holds no frame file: the program's folder " + usable +
              " is used instead");
    }
    if (!usable.empty()) os->setBaseDir(usable);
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
        if (gp && gp->ec) {
            TmapLocations* labels = gp->ec->eg->locations.get();
            sp = new TsettingsPage(this, labels->wordsDb.get(), labels, ini.get(), gp->ec->db2.get());
        } else {
            sp = new TsettingsPage(this, nullptr, nullptr, ini.get(), nullptr);
        }
        sp->onStore = [this](TObject*) { storeSettings(); };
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
            if (sp->speedChanged) gp->ec->eg->deltaR = ini->readFloatUK("settings", "rotation", defaultRotation);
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
    saveSettings();
}

// ---- settings at the start and at the close ----

namespace {

int locationCount(const TiniLite& ini) {
    int n = 0;
    for (int i = 0; i < ini.sections()->Count(); ++i) n += ini.sections()->Strings(i).find("location") != std::string::npos;
    return n;
}

// A free name for a file set aside beside name: name + suffix, else with the time stamp before
// the suffix.
std::string asideName(const std::string& name, const std::string& suffix) {
    if (!FileExists(name + suffix) && !DirectoryExists(name + suffix)) return name + suffix;
    const std::string stamped = name + "." + r_log::SQLtimestamp();
    std::string result = stamped + suffix;
    for (int i = 2; FileExists(result) || DirectoryExists(result); ++i) result = stamped + "-" + IntToStr(i) + suffix;
    return result;
}

// What a user's locations.txt holds.
enum TtextState : uint8_t { tsMissing, tsEmpty, tsUnreadable, tsNotIni, tsGood };

TtextState readText(const std::string& file, std::unique_ptr<TKXini>& text) {
    text.reset();
    if (!FileExists(file)) return tsMissing;
    std::string bytes;
    if (!ReadFileBytes(file, bytes)) return tsUnreadable;
    if (bytes.empty()) return tsEmpty;
    text = std::make_unique<TKXini>(file, true);
    if (!text->valid) return tsNotIni;
    return tsGood;
}

} // namespace

void TForm1::loadSettings() {
    const std::string d = tn_dataFolder::dataFolder();
    const std::string txt = d + "locations.txt", dbf = d + "locations.db";
    // What a save killed half-way left behind.
    for (const std::string& file : {txt, dbf})
        for (const std::string& gone : r_LiteIni::removeLeftovers(file))
            ::log("removed " + gone + ", left by a save that was cut short");

    std::unique_ptr<TKXini> text;
    TtextState textState = readText(txt, text);
    // A text file that is not settings, or cannot be read, is kept aside once before anything
    // is written over it.
    if (textState == tsNotIni || textState == tsUnreadable) {
        const std::string aside = asideName(txt, ".bad");
        const bool kept = RenameFile(txt, aside);
        ::log(std::string("locations.txt ") + (textState == tsNotIni ? "holds no settings" : "cannot be read") +
              (kept ? ": kept as " + aside : ": it could not be set aside"));
    }

    std::unique_ptr<TiniLite> stored;
    std::string reason;
    const TiniDbState dbState = TiniDb::readSettings(dbf, stored, reason);
    if (dbState == dsDamaged || dbState == dsNoSettings) {
        const std::string aside = asideName(d + "locations " + r_log::SQLtimestamp() + " damaged", ".db");
        const bool kept = RenameFile(dbf, aside);
        ::log("locations.db set aside" + (kept ? " as " + aside : std::string(" (it could not be renamed)")) + ": " +
              reason);
    } else if (dbState == dsLocked) {
        ::log("locations.db: " + reason + "; the settings are read from locations.txt");
    }

    // Of two whole files, the one the last close wrote wins: its "last used" is the later.
    const bool textGood = textState == tsGood;
    bool useText = textGood && dbState != dsGood;
    if (textGood && dbState == dsGood) {
        const std::string textUsed = Trim(text->readString("settings", "last used", ""));
        const std::string dbUsed = stored->readString("settings", "last used", "");
        useText = textUsed > dbUsed;
        if (useText)
            ::log("locations.txt was saved after locations.db (" + textUsed + " against " + dbUsed + ")");
    }
    if (dbState == dsGood && !useText) {
        ini = std::move(stored);
        settingsSource = "locations.db";
    } else if (textGood) {
        ini = TiniDb::asStored(*text);
        settingsSource = "locations.txt";
    } else if (dbState == dsLocked) {
        // The user's settings are there but cannot be read now: nothing replaces them.
        settingsLoaded = false;
        ::log("the settings could not be read: the program runs without them and will not save them");
    } else {
        // No settings of the user's: the program's own, copied whole or not at all.
        const std::string shipped = os->basedir() + "locations.txt";
        std::unique_ptr<TKXini> first;
        if (readText(shipped, first) == tsGood) {
            std::string bytes, error;
            if (!ReadFileBytes(shipped, bytes) || !WriteFileAtomic(txt, bytes, "", error))
                ::log("could not copy " + shipped + " to " + txt + ": " + error);
            ini = TiniDb::asStored(*first);
            settingsSource = "the shipped locations.txt";
        }
    }
    if (!ini) ini = std::make_unique<TiniLite>(std::string());
    // No database is written here, but by the close: made afresh from a text file of thousands of
    // locations it would hold the start up for many seconds.
    ::log("settings from " + (settingsSource.empty() ? std::string("nowhere") : settingsSource) + ": " +
          IntToStr(locationCount(*ini)) + " locations");
}

void TForm1::storeSettings() {
    if (gp && gp->ec) gp->ec->eg->locations->closedown(ini.get());
    saveSettings();
}

void TForm1::saveSettings() {
    saveFailures.clear();
    // Settings that could not be read at the start are not replaced by the few this run has,
    // unless the user changed the locations.
    const bool edited = gp && gp->ec && gp->ec->eg->locations->changed;
    if (!settingsLoaded && !edited) {
        ::log("the settings were not saved: they could not be read at the start");
        return;
    }
    ini->writeString("settings", "base directory", storedBaseDir.empty() ? os->basedir() : storedBaseDir);
    ini->writeString("settings", "last used", getDateman()->SQLtimestamp());
    // Saved both as text and as the database, the text first: should the database fail, the
    // text file is the later and wins at the next start.
    const std::string d = tn_dataFolder::dataFolder();
    std::string error;
    if (!ini->saveToFile(d + "locations.txt", error)) saveFailures.push_back(d + "locations.txt: " + error);
    if (!TiniDb::saveIni(d + "locations.db", ini.get(), error)) saveFailures.push_back(d + "locations.db: " + error);
    for (const std::string& f : saveFailures) ::log("could not save " + f);
    if (saveFailures.empty()) {
        ::log("settings saved: " + IntToStr(locationCount(*ini)) + " locations");
        return;
    }
    std::string text = "The settings could not be saved.";
    for (const std::string& f : saveFailures) text += "\n" + f;
    errmsg(text);
}
