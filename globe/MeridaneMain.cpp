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
#include "unicode.h"
#include "winapi.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>
#include <unordered_map>

TForm1* Form1 = nullptr;

namespace {
inline constexpr uint16_t keyUp = 38;
inline constexpr uint16_t keyDown = 40;
inline constexpr uint16_t keypadPlus = 107;
inline constexpr uint16_t keypadMinus = 109;

// With '.' whatever the locale: the log is read by people and scripts alike.
std::string seconds(uint32_t ms) {
    char s[32];
    const auto r = std::to_chars(s, s + sizeof s, ms / 1000.0, std::chars_format::fixed, 1);
    return std::string(s, r.ptr);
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
        ::log("settings page made");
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

// A system without time-zone data gives no zone, or zones without their rules (each then UTC).
bool zoneDataMissing() {
    const TStringList* zones = getDateman()->TimeZones();
    for (int i = 0; i < zones->Count(); ++i)
        if (const auto* zone = dynamic_cast<const Ttz*>(zones->Objects(i)); zone && !zone->zone.empty())
            return false;
    return true;
}

// What a user's locations.txt holds.
enum TtextState : uint8_t { tsMissing, tsEmpty, tsUnreadable, tsNotIni, tsDamaged, tsGood };

// The first character of the text that is no character of a text file (a zero byte, a control
// character other than tab and the line ends), as its line number from 1; 0 when there is none.
int lineOfNonText(const std::string& text) {
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return line;
    }
    return 0;
}

// The keys of a section's lines, as the settings database tells them apart.
std::vector<std::string> keysOf(const TStringList& lines) {
    std::vector<std::string> keys;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines.Strings(i);
        const size_t eq = line.find('=');
        if (Trim(line).empty() || eq == std::string::npos) continue;
        std::string key = LowerCase(Trim(line.substr(0, eq)));
        std::erase(key, '"');
        keys.push_back(std::move(key));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

bool isLocation(const std::string& section) {
    return section.find("location") != std::string::npos;
}

// Why the sections of a text file that read as an ini are not whole: no location section holds a
// key, or the file ends in the middle of a line (a close ends every line) inside a location that
// lacks a key every other location has: it was cut short. A file that a person ended without a
// line end, or a location a person added with fewer keys, is whole. Empty when they are whole.
std::string cutSections(const TKXini& text, bool lineEnded) {
    const TStringList* secs = text.sections();
    std::vector<int> places;
    for (int i = 0; i < secs->Count(); ++i)
        if (isLocation(secs->Strings(i))) places.push_back(i);
    if (places.empty()) return {};
    int withKeys = 0;
    for (const int i : places) withKeys += !keysOf(*text.getSection(i)).empty();
    if (withKeys == 0)
        return "none of its " + IntToStr(static_cast<int>(places.size())) + " location sections holds a key";
    // A cut takes the end of the file: its last section, when that is a location.
    const int last = secs->Count() - 1;
    if (lineEnded || places.size() < 2 || places.back() != last) return {};
    std::vector<std::string> common = keysOf(*text.getSection(places.front()));
    for (size_t k = 1; k + 1 < places.size(); ++k) {
        const std::vector<std::string> keys = keysOf(*text.getSection(places[k]));
        std::vector<std::string> both;
        std::set_intersection(common.begin(), common.end(), keys.begin(), keys.end(),
                              std::back_inserter(both));
        common = std::move(both);
    }
    const std::vector<std::string> lastKeys = keysOf(*text.getSection(last));
    std::vector<std::string> missing;
    std::set_difference(common.begin(), common.end(), lastKeys.begin(), lastKeys.end(),
                        std::back_inserter(missing));
    if (missing.empty()) return {};
    return "it ends in the middle of a line, in its last section [" + secs->Strings(last) +
           "], which lacks \"" + missing.front() + "\" that every other location has: the file was cut short";
}

// Sections of one name, which the settings database would hold as one table (it folds the case of
// ASCII letters): a second section of a location's name is read under a name of its own, so that
// neither is lost or taken into the other; the keys of other sections of one name are read as one
// section's. notes: a line for the log on each.
void keepSectionsOfOneName(TKXini& text, std::vector<std::string>& notes) {
    TStringList* secs = text.sections();
    std::unordered_map<std::string, int> seen;
    auto key = [](const std::string& name) { return utf8Lower(TiniDb::tableName(name)); };
    // Each name's key made once: 100,000 locations.
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(secs->Count()));
    seen.reserve(static_cast<size_t>(secs->Count()));
    for (int i = 0; i < secs->Count(); ++i) {
        keys.push_back(key(secs->Strings(i)));
        seen.emplace(keys.back(), 0);
    }
    std::unordered_map<std::string, int> first;
    first.reserve(static_cast<size_t>(secs->Count()));
    for (int i = 0; i < secs->Count(); ++i) {
        const auto [at, added] = first.emplace(keys[static_cast<size_t>(i)], i);
        if (added) continue;
        const std::string name = secs->Strings(i);
        if (!isLocation(name) && !isLocation(secs->Strings(at->second))) {
            notes.push_back("locations.txt has two sections [" + name +
                            "]: their keys are read as one section's, a key's later line winning");
            continue;
        }
        std::string other;
        for (int n = 2; other.empty() || seen.count(key(other)); ++n) other = name + " (" + IntToStr(n) + ")";
        seen.emplace(key(other), 0);
        secs->setStrings(i, other);
        notes.push_back("locations.txt has two sections [" + name + "]: the second is read as [" + other +
                        "]");
    }
}

// Reads a user's locations.txt. A text file that does not read whole (bytes that are not text, a
// section cut short, location sections that give no location) is tsDamaged: text then
// holds what could be read. why: for tsUnreadable the reason, for tsDamaged what is wrong.
// notes: lines for the log on what was read in a way of its own.
// digest: set to the digest of the bytes read.
TtextState readText(const std::string& file, std::unique_ptr<TKXini>& text, std::string& why,
                    std::vector<std::string>* notes = nullptr, size_t* digest = nullptr) {
    text.reset();
    why.clear();
    if (!FileExists(file)) return tsMissing;
    std::string bytes;
    if (!r_fileBase::readPlainFile(file, bytes, r_LiteIni::maxFileBytes, why)) return tsUnreadable;
    if (digest) *digest = std::hash<std::string_view>{}(bytes);
    if (bytes.empty()) return tsEmpty;
    TTextEncoding encoding = teNone;
    std::string decoded = decodeTextBytes(bytes, encoding);
    bytes.clear();
    // Zero bytes are what a damaged disk leaves: what stands round them is read as it stands.
    const int nonText = lineOfNonText(decoded);
    if (nonText > 0) std::erase(decoded, '\0');
    if (decoded.empty() || decoded[0] != '[') return tsNotIni;
    // CR LF, LF and a CR alone all end a line.
    TStringList lines;
    lines.setText(decoded);
    text = std::make_unique<TKXini>(&lines);
    if (!text->valid) {
        text.reset();
        return tsNotIni;
    }
    std::vector<std::string> own;
    keepSectionsOfOneName(*text, notes ? *notes : own);
    if (nonText > 0)
        why = "line " + IntToStr(nonText) + " holds bytes that are not text";
    else
        why = cutSections(*text, decoded.back() == '\n' || decoded.back() == '\r');
    return why.empty() ? tsGood : tsDamaged;
}

// The save numbers are kept to 18 digits, which every version reads.
constexpr long long maxSaveNumber = 999'999'999'999'999'999LL;
constexpr long long noSaveNumber = -1;  // settings written before the count was kept
constexpr long long badSaveNumber = -2; // a count that does not read as one

// The number of the save that wrote a file's settings: every close counts one on from the highest
// it knows, so that of two files the one written last has the higher number whatever the clock
// said.
long long saveNumber(const std::string& value) {
    const std::string t = Trim(value);
    if (t.empty()) return noSaveNumber;
    long long n = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || n < 0 || n > maxSaveNumber)
        return badSaveNumber;
    return n;
}

// What tells which of two files holds the later save: the save count and "last used".
struct TsaveMark {
    std::string count, used;
};

template <class TIni> TsaveMark markOf(const TIni& ini) {
    return {Trim(ini.readString("settings", saveCountKey, "")),
            Trim(ini.readString("settings", "last used", ""))};
}

// Of a text file and a database that are both whole, whether the text file holds the later save:
// the higher save number wins, the text file on a tie (a close writes it first, so a database of
// the same number holds the same settings or an earlier program's); a file with a number is later
// than one without. Files that both have none, or where a count does not read as a number (never
// taken for an earlier save), go by "last used", the text file on a tie.
// why: the log's line on a choice that the clock alone would have made otherwise.
bool textIsLater(const TsaveMark& text, const TsaveMark& db, std::string& why) {
    const long long t = saveNumber(text.count), b = saveNumber(db.count);
    why.clear();
    if (t == badSaveNumber || b == badSaveNumber || (t < 0 && b < 0)) {
        const bool textLater = text.used >= db.used;
        if (t == badSaveNumber || b == badSaveNumber)
            why = std::string(t == badSaveNumber ? "locations.txt" : "locations.db") + "'s save count \"" +
                  (t == badSaveNumber ? text.count : db.count) +
                  "\" does not read as a number: the files go by \"last used\"";
        else if (text.used == db.used)
            why = "locations.txt and locations.db were last used at one time";
        else if (textLater)
            why = "locations.txt was saved after locations.db";
        if (!why.empty())
            why += " (" + text.used + " against " + db.used +
                   "): " + (textLater ? "locations.txt" : "locations.db") + " is read";
        return textLater;
    }
    if (t == b) return true;
    const bool textLater = t > b;
    const std::string later = textLater ? "locations.txt" : "locations.db";
    const std::string earlier = textLater ? "locations.db" : "locations.txt";
    why = later + " was saved after " + earlier + " (save " + std::to_string(std::max(t, b)) + " against " +
          (std::min(t, b) < 0 ? std::string("none") : std::to_string(std::min(t, b))) + ")";
    const std::string laterUsed = textLater ? text.used : db.used,
                      earlierUsed = textLater ? db.used : text.used;
    if (std::min(t, b) >= 0 && laterUsed <= earlierUsed)
        why += ", though its \"last used\" is " + std::string(laterUsed == earlierUsed ? "the same" : "earlier") + " (" +
               laterUsed + " against " + earlierUsed + "): the clock was set back, or two closes fell in one second";
    return textLater;
}

} // namespace

void TForm1::loadSettings() {
    const std::string d = tn_dataFolder::dataFolder();
    const std::string txt = d + "locations.txt", dbf = d + "locations.db";
    // What a save killed half-way left behind, the log's own saves included.
    for (const std::string& file : {txt, dbf, d + "log.txt"})
        for (const std::string& gone : r_LiteIni::removeLeftovers(file))
            ::log("removed " + gone + ", left by a save that was cut short");

    // A file that was read and found broken is kept aside once before anything is written over
    // it. One that cannot be opened is not known to be broken, nor whether it holds the later
    // save: it stays as it is, and this run saves neither file (a save of the other alone could
    // lose to it, or beat it, by a number it cannot know).
    std::vector<std::string> unopened; // "file (reason)"
    std::vector<std::string> said;     // what the user hears of besides
    std::unique_ptr<TKXini> text;
    std::string why;
    std::vector<std::string> notes;
    size_t digest = 0;
    const TtextState textState = readText(txt, text, why, &notes, &digest);
    for (const std::string& note : notes) ::log(note);
    std::string damage; // what is wrong with a damaged text file, and where it was kept
    bool damageKept = true;
    if (textState == tsNotIni) {
        const std::string aside = asideName(txt, ".bad");
        const bool kept = RenameFile(txt, aside);
        ::log(std::string("locations.txt holds no settings") + (kept ? ": kept as " + aside : ": it could not be set aside"));
    } else if (textState == tsUnreadable) {
        unopened.push_back(txt + " (" + why + ")");
        ::log("locations.txt cannot be opened (" + why + "): it is left as it is and not written over");
    } else if (textState == tsDamaged) {
        const std::string aside = asideName(txt, ".bad");
        damageKept = RenameFile(txt, aside);
        damage = why + (damageKept ? ". It was kept as " + aside : ". It could not be set aside");
        ::log("locations.txt is damaged (" + why + ")" +
              (damageKept ? ": kept as " + aside : ": it could not be set aside"));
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
        unopened.push_back(dbf + " (" + reason + ")");
        ::log("locations.db: " + reason + ": it is left as it is and not written over");
    } else if (dbState == dsLocked) {
        ::log("locations.db: " + reason + "; the settings are read from locations.txt");
    }

    // Of two whole files, the one the last close wrote wins; a damaged text file loses to a whole
    // database whatever its number, and is read only where there is nothing better.
    const bool textGood = textState == tsGood, textRead = textGood || textState == tsDamaged;
    if (textGood) loadedSaveNumber = saveNumber(text->readString("settings", saveCountKey, ""));
    textKnown = textGood ? std::optional<TtextKnown>({digest, loadedSaveNumber}) : std::nullopt;
    if (dbState == dsGood)
        loadedSaveNumber = std::max(loadedSaveNumber, saveNumber(stored->readString("settings", saveCountKey, "")));
    bool useText = textRead && dbState != dsGood;
    if (textGood && dbState == dsGood) {
        useText = textIsLater(markOf(*text), markOf(*stored), why);
        if (!why.empty()) ::log(why);
    }
    if (dbState == dsGood && !useText) {
        ini = std::move(stored);
        settingsSource = "locations.db";
    } else if (textRead) {
        ini = TiniDb::asStored(*text);
        settingsSource = "locations.txt";
        if (dbState == dsLocked) {
            // Whether the database holds the later save is known once it can be read: the close
            // looks again, and writes nothing over a later save.
            dbUnknown = textGood;
            const TsaveMark mark = markOf(*text);
            startCount = mark.count;
            startUsed = mark.used;
            said.push_back(dbf + " is held locked by another program: the settings were read from " + txt +
                           ", which may be the earlier save. At the close " + dbf +
                           " is written only when it holds no later save.");
        }
        // What could not be read of it is only in the file set aside: nothing may be saved over
        // a file that could not be set aside, nor over a database that could not be read.
        if (textState == tsDamaged && (!damageKept || dbState == dsLocked)) settingsLoaded = false;
    } else {
        // No settings of the user's that can be read: the program's own, copied whole or not at
        // all. Where the user's exist but cannot be read now (their permissions, another
        // program's lock), they are not replaced: the program's list is not saved.
        settingsLoaded = dbState != dsLocked;
        const std::string shipped = os->basedir() + "locations.txt";
        std::unique_ptr<TKXini> first;
        const TtextState shippedState = readText(shipped, first, why);
        if (shippedState == tsGood || shippedState == tsDamaged) {
            std::string bytes, error;
            const bool copy = settingsLoaded && unopened.empty();
            if (copy && (!r_fileBase::readPlainFile(shipped, bytes, r_LiteIni::maxFileBytes, error) ||
                         !WriteFileAtomic(txt, bytes, "", error)))
                ::log("could not copy " + shipped + " to " + txt + ": " + error);
            else if (copy && shippedState == tsGood)
                textKnown = TtextKnown{std::hash<std::string_view>{}(bytes),
                                       saveNumber(first->readString("settings", saveCountKey, ""))};
            ini = TiniDb::asStored(*first);
            settingsSource = "the shipped locations.txt";
        }
    }
    if (!damage.empty())
        said.insert(said.begin(), txt + " is damaged: " + damage + ". The settings were read from " +
                                      (settingsSource == "locations.txt" ? "what could be read of it"
                                       : settingsSource.empty()          ? std::string("nowhere")
                                                                         : settingsSource) +
                                      ".");
    if (!unopened.empty()) settingsLoaded = false;
    if (!settingsLoaded)
        ::log("the settings could not all be read: the program runs with " +
              (settingsSource.empty() ? std::string("none") : "those of " + settingsSource) + " and will not save them");
    if (!ini) ini = std::make_unique<TiniLite>(std::string());
    // No database is written here, but by the close: made afresh from a text file of thousands of
    // locations it would hold the start up for many seconds.
    ::log("settings from " + (settingsSource.empty() ? std::string("nowhere") : settingsSource) + ": " +
          IntToStr(locationCount(*ini)) + " locations");

    if (zoneDataMissing()) {
        ::log("the system's time-zone data cannot be found: every location and the clock show UTC");
        said.push_back("The system's time-zone data cannot be found: every location and the clock show UTC. "
                       "The locations keep their time zones, which they show once the data is installed.");
    }

    // Said once: the files are the user's, and what is kept of them is the user's to mend.
    for (const std::string& line : said) startNotice += line + "\n";
    if (settingsLoaded) {
        if (!startNotice.empty()) startNotice.pop_back();
        return;
    }
    for (const std::string& f : unopened) startNotice += "This file cannot be opened: " + f + ".\n";
    if (dbState == dsLocked && !dbUnknown && said.empty())
        startNotice += dbf + " is held locked by another program.\n";
    startNotice += "The world clock runs with " +
                   (textRead || dbState == dsGood ? "the settings of " + settingsSource
                                                  : std::string("its own list of places")) +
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
    dbLeftLarge = false;
    // Settings that could not be read at the start are left as they are.
    if (!settingsLoaded) {
        ::log("the settings were not saved: they could not all be read at the start");
        return;
    }
    const std::string d = tn_dataFolder::dataFolder();
    const std::string txt = d + "locations.txt", dbf = d + "locations.db";
    // The database that another program held locked at the start may hold a later save than the
    // text file read then: neither file is written over it, and this run's settings are kept
    // beside them.
    if (dbUnknown) {
        std::unique_ptr<TiniLite> stored;
        std::string reason, why;
        const TiniDbState now = TiniDb::readSettings(dbf, stored, reason);
        const bool later =
            now == dsGood && !textIsLater(TsaveMark{startCount, startUsed}, markOf(*stored), why);
        if (later || now == dsLocked || now == dsUnreadable) {
            const std::string aside =
                asideName(d + "locations " + r_log::SQLtimestamp() + " unsaved", ".txt");
            std::string error;
            const bool kept = ini->saveToFile(aside, error);
            const std::string what = later ? dbf + " holds a later save than the " + txt +
                                                 " read at the start, when another program held it locked"
                                           : dbf + " still cannot be read (" + reason + ")";
            ::log(what + ": neither file was written; " +
                  (kept ? "this run's settings were saved as " + aside
                        : "this run's settings could not be saved: " + error));
            if (!kept) saveFailures.push_back(aside + ": " + error);
            errmsg(what + ": your files were left as they are.\n" +
                   (kept ? "The settings of this run were saved as " + aside + "."
                         : "The settings of this run could not be saved: " + error));
            return;
        }
        dbUnknown = false;
    }
    // One number past every save this program knows of, its start's and those another program
    // running beside it made since; kept to the numbers every version reads (at the last of them
    // the text file, written first, wins the tie).
    long long number = loadedSaveNumber;
    std::unique_ptr<TKXini> text;
    std::string value;
    // The text file as the start read it holds the number read then: its bytes are read again,
    // but not taken apart into sections (seconds for a list of 100,000 locations).
    std::string bytes;
    if (textKnown && r_fileBase::readPlainFile(txt, bytes, r_LiteIni::maxFileBytes, value) &&
        std::hash<std::string_view>{}(bytes) == textKnown->digest) {
        number = std::max(number, textKnown->number);
    } else {
        ++closeTextReads;
        if (readText(txt, text, value) == tsGood)
            number = std::max(number, saveNumber(text->readString("settings", saveCountKey, "")));
    }
    bytes.clear();
    textKnown.reset(); // the save below writes it anew
    if (TiniDb::readStored(dbf, "settings", saveCountKey, value))
        number = std::max(number, saveNumber(value));
    loadedSaveNumber = std::min(std::max(number, 0LL) + 1, maxSaveNumber);
    ini->writeString("settings", "base directory", storedBaseDir.empty() ? os->basedir() : storedBaseDir);
    ini->writeString("settings", "last used", getDateman()->SQLtimestamp());
    ini->writeString("settings", saveCountKey, std::to_string(loadedSaveNumber));
    // Saved both as text and as the database, the text first: should the database fail, the
    // text file holds the later save and wins at the next start.
    std::string error;
    const bool textSaved = ini->saveToFile(txt, error);
    if (!textSaved) saveFailures.push_back(txt + ": " + error);
    const TiniDbSave dbSaved = TiniDb::save(dbf, ini.get(), error);
    dbLeftLocked = dbSaved == svLocked;
    dbLeftLarge = dbSaved == svTooManyTables;
    // A database that another program is writing is left to it, one of more tables than the
    // library makes in seconds as it was; the text file then holds the settings, unless it failed
    // too.
    if (dbSaved == svFailed || (dbSaved != svSaved && !textSaved)) saveFailures.push_back(dbf + ": " + error);
    for (const std::string& f : saveFailures) ::log("could not save " + f);
    if (saveFailures.empty()) {
        ::log("settings saved: " + IntToStr(locationCount(*ini)) + " locations" +
              (dbSaved != svSaved ? "; locations.db was left as it was: " + error : ""));
        // A list too long for the database is said in the log alone: a box at every close would
        // hold each close of such a list up until it is answered, and the text file, saved first
        // and with the later save number, holds every location.
        if (dbLeftLocked)
            yo(dbf + " is held locked by another program: it was left as it is.\nThe settings were saved in " + txt + ".");
        return;
    }
    std::string message = "The settings could not be saved.";
    for (const std::string& f : saveFailures) message += "\n" + f;
    errmsg(message);
}
