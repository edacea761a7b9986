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

#include <algorithm>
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
    const std::string monitor = ini->readString("settings", "current monitor", "");
    if (os->monitors) os->monitors->setIndex(monitor.empty() ? 0 : std::max(os->monitors->findFromFullName(monitor), 0));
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
    // The monitor the settings ask for, over the one the frame was last on. The first activation
    // selects the first tab, which makes the Globe page.
    if (!monitor.empty() && os->monitors) setMonitor(std::max(os->monitors->findFromFullName(monitor), 0));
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
        sayStartNotice(false);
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
    sayStartNotice(true);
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

// why: for tsUnreadable, the system's reason.
TtextState readText(const std::string& file, std::unique_ptr<TKXini>& text, std::string& why) {
    text.reset();
    why.clear();
    if (!FileExists(file)) return tsMissing;
    std::string bytes;
    if (!ReadFileBytes(file, bytes)) {
        why = r_fileBase::openError(file);
        if (why.empty()) why = "it cannot be read";
        return tsUnreadable;
    }
    if (bytes.empty()) return tsEmpty;
    text = std::make_unique<TKXini>(file, true);
    if (!text->valid) return tsNotIni;
    return tsGood;
}

// The number of the save that wrote a file's settings: every close counts one on from the highest
// it knows, so that of two files the one written last has the higher number whatever the clock
// said. -1 for settings without one (written before the count was kept).
long long saveNumber(const std::string& value) {
    const std::string t = Trim(value);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 18) return -1;
    return std::stoll(t);
}

// Of a text file and a database that are both whole, whether the text file holds the later save:
// the higher save number wins, the text file on a tie (a close writes it first, so a database of
// the same number holds the same settings or an earlier program's); a file with a number is later
// than one without. Files that both have none go by "last used", the text file only when later.
// why: the log's line on a choice that the clock alone would have made otherwise.
bool textIsLater(const TKXini& text, const TiniLite& db, std::string& why) {
    const long long t = saveNumber(text.readString("settings", saveCountKey, ""));
    const long long b = saveNumber(db.readString("settings", saveCountKey, ""));
    const std::string textUsed = Trim(text.readString("settings", "last used", ""));
    const std::string dbUsed = Trim(db.readString("settings", "last used", ""));
    why.clear();
    if (t < 0 && b < 0) {
        if (textUsed > dbUsed) why = "locations.txt was saved after locations.db (" + textUsed + " against " + dbUsed + ")";
        return textUsed > dbUsed;
    }
    if (t == b) return true;
    const bool textLater = t > b;
    const std::string later = textLater ? "locations.txt" : "locations.db";
    const std::string earlier = textLater ? "locations.db" : "locations.txt";
    why = later + " was saved after " + earlier + " (save " + std::to_string(std::max(t, b)) + " against " +
          (std::min(t, b) < 0 ? std::string("none") : std::to_string(std::min(t, b))) + ")";
    const std::string laterUsed = textLater ? textUsed : dbUsed, earlierUsed = textLater ? dbUsed : textUsed;
    if (std::min(t, b) >= 0 && laterUsed <= earlierUsed)
        why += ", though its \"last used\" is " + std::string(laterUsed == earlierUsed ? "the same" : "earlier") + " (" +
               laterUsed + " against " + earlierUsed + "): the clock was set back, or two closes fell in one second";
    return textLater;
}

} // namespace

void TForm1::loadSettings() {
    const std::string d = tn_dataFolder::dataFolder();
    const std::string txt = d + "locations.txt", dbf = d + "locations.db";
    // What a save killed half-way left behind.
    for (const std::string& file : {txt, dbf})
        for (const std::string& gone : r_LiteIni::removeLeftovers(file))
            ::log("removed " + gone + ", left by a save that was cut short");

    // A file that was read and found broken is kept aside once before anything is written over
    // it. One that cannot be opened is not known to be broken, nor whether it holds the later
    // save: it stays as it is, and this run saves neither file (a save of the other alone could
    // lose to it, or beat it, by a number it cannot know).
    std::vector<std::string> unopened; // "file (reason)"
    std::unique_ptr<TKXini> text;
    std::string why;
    TtextState textState = readText(txt, text, why);
    if (textState == tsNotIni) {
        const std::string aside = asideName(txt, ".bad");
        const bool kept = RenameFile(txt, aside);
        ::log(std::string("locations.txt holds no settings") + (kept ? ": kept as " + aside : ": it could not be set aside"));
    } else if (textState == tsUnreadable) {
        unopened.push_back(txt + " (" + why + ")");
        ::log("locations.txt cannot be opened (" + why + "): it is left as it is and not written over");
    }

    std::unique_ptr<TiniLite> stored;
    std::string reason;
    const TiniDbState dbState = TiniDb::readSettings(dbf, stored, reason);
    if (dbState == dsDamaged || dbState == dsNoSettings) {
        const std::string aside = asideName(d + "locations " + r_log::SQLtimestamp() + " damaged", ".db");
        const bool kept = RenameFile(dbf, aside);
        ::log("locations.db set aside" + (kept ? " as " + aside : std::string(" (it could not be renamed)")) + ": " +
              reason);
    } else if (dbState == dsUnreadable) {
        unopened.push_back(dbf + " (" + r_fileBase::openError(dbf) + ")");
        ::log("locations.db: " + reason + ": it is left as it is and not written over");
    } else if (dbState == dsLocked) {
        ::log("locations.db: " + reason + "; the settings are read from locations.txt");
    }

    // Of two whole files, the one the last close wrote wins.
    const bool textGood = textState == tsGood;
    if (textGood) loadedSaveNumber = saveNumber(text->readString("settings", saveCountKey, ""));
    if (dbState == dsGood)
        loadedSaveNumber = std::max(loadedSaveNumber, saveNumber(stored->readString("settings", saveCountKey, "")));
    bool useText = textGood && dbState != dsGood;
    if (textGood && dbState == dsGood) {
        useText = textIsLater(*text, *stored, why);
        if (!why.empty()) ::log(why);
    }
    if (dbState == dsGood && !useText) {
        ini = std::move(stored);
        settingsSource = "locations.db";
    } else if (textGood) {
        ini = TiniDb::asStored(*text);
        settingsSource = "locations.txt";
    } else {
        // No settings of the user's that can be read: the program's own, copied whole or not at
        // all. Where the user's exist but cannot be read now (their permissions, another
        // program's lock), they are not replaced: the program's list is not saved.
        settingsLoaded = dbState != dsLocked;
        const std::string shipped = os->basedir() + "locations.txt";
        std::unique_ptr<TKXini> first;
        if (readText(shipped, first, why) == tsGood) {
            std::string bytes, error;
            const bool copy = settingsLoaded && unopened.empty();
            if (copy && (!ReadFileBytes(shipped, bytes) || !WriteFileAtomic(txt, bytes, "", error)))
                ::log("could not copy " + shipped + " to " + txt + ": " + error);
            ini = TiniDb::asStored(*first);
            settingsSource = "the shipped locations.txt";
        }
    }
    if (!unopened.empty()) settingsLoaded = false;
    if (!settingsLoaded)
        ::log("the settings could not all be read: the program runs with " +
              (settingsSource.empty() ? std::string("none") : "those of " + settingsSource) + " and will not save them");
    if (!ini) ini = std::make_unique<TiniLite>(std::string());
    // No database is written here, but by the close: made afresh from a text file of thousands of
    // locations it would hold the start up for many seconds.
    ::log("settings from " + (settingsSource.empty() ? std::string("nowhere") : settingsSource) + ": " +
          IntToStr(locationCount(*ini)) + " locations");

    // Said once: the files are the user's, and what is kept of them is the user's to mend.
    if (settingsLoaded) return;
    for (const std::string& f : unopened) startNotice += "This file cannot be opened: " + f + ".\n";
    if (dbState == dsLocked) startNotice += dbf + " is held locked by another program.\n";
    startNotice += "The world clock runs with " +
                   (textGood || dbState == dsGood ? "the settings of " + settingsSource : std::string("its own list of places")) +
                   " this time and saves nothing over your files.";
}

void TForm1::sayStartNotice(bool now) {
    if (startNotice.empty()) return;
    const std::string text = std::move(startNotice);
    startNotice.clear();
    if (now)
        errmsg(text);
    else
        QueueMain([text] { errmsg(text); });
}

void TForm1::storeSettings() {
    if (gp && gp->ec) gp->ec->eg->locations->closedown(ini.get());
    saveSettings();
}

void TForm1::saveSettings() {
    saveFailures.clear();
    dbLeftLocked = false;
    // Settings that could not be read at the start are left as they are.
    if (!settingsLoaded) {
        ::log("the settings were not saved: they could not all be read at the start");
        return;
    }
    const std::string d = tn_dataFolder::dataFolder();
    const std::string txt = d + "locations.txt", dbf = d + "locations.db";
    // One number past every save this program knows of, its start's and those another program
    // running beside it made since.
    long long number = loadedSaveNumber;
    std::unique_ptr<TKXini> text;
    std::string value;
    if (readText(txt, text, value) == tsGood)
        number = std::max(number, saveNumber(text->readString("settings", saveCountKey, "")));
    if (TiniDb::readStored(dbf, "settings", saveCountKey, value))
        number = std::max(number, saveNumber(value));
    loadedSaveNumber = std::max(number, 0LL) + 1;
    ini->writeString("settings", "base directory", storedBaseDir.empty() ? os->basedir() : storedBaseDir);
    ini->writeString("settings", "last used", getDateman()->SQLtimestamp());
    ini->writeString("settings", saveCountKey, std::to_string(loadedSaveNumber));
    // Saved both as text and as the database, the text first: should the database fail, the
    // text file holds the later save and wins at the next start.
    std::string error;
    const bool textSaved = ini->saveToFile(txt, error);
    if (!textSaved) saveFailures.push_back(txt + ": " + error);
    if (!TiniDb::saveIni(dbf, ini.get(), error, dbLeftLocked)) {
        // A database that another program is writing is left to it; the text file then holds the
        // settings, unless it failed too.
        if (!dbLeftLocked || !textSaved) saveFailures.push_back(dbf + ": " + error);
    }
    for (const std::string& f : saveFailures) ::log("could not save " + f);
    if (saveFailures.empty()) {
        ::log("settings saved: " + IntToStr(locationCount(*ini)) + " locations" +
              (dbLeftLocked ? "; locations.db was left as it was: another program holds it locked" : ""));
        if (dbLeftLocked)
            yo(dbf + " is held locked by another program: it was left as it is.\nThe settings were saved in " + txt + ".");
        return;
    }
    std::string message = "The settings could not be saved.";
    for (const std::string& f : saveFailures) message += "\n" + f;
    errmsg(message);
}
