/*
 * Loads, checks and saves the list of map locations, and lays out, paints and serves the page on
 * which they and the other settings are edited. Tcities turns ini sections into Tcity objects and
 * back, TcustomPanel edits the logo settings, and TsettingsPage holds that panel beside its own
 * controls. The controls of the page share one handler, doClick, which tells them apart by the
 * sender and writes to the selected Tcity or to the ini. Positions, stored values and the first
 * selection come from doResize, so the page shows nothing useful until that has run.
 */
#include "tn_SunSettings.h"

#include "comctrls.h"
#include "r_Font.h"
#include "r_LiteIni.h"
#include "r_Monitors.h"
#include "r_base.h"
#include "r_colourPick.h"
#include "r_date.h"
#include "r_edit.h"
#include "r_edit2.h"
#include "r_fileBase.h"
#include "r_pick.h"
#include "r_pickers.h"
#include "r_screensave.h"
#include "r_tzPlaces.h"
#include "r_wait2.h"
#include "screen.h"
#include "sysutils.h"
#include "tn_dataFolder.h"
#include "tn_sqlite.h"
#include "unicode.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace {

const char* const settingsSection = "settings";

// Gives the word stored under "hjustify". A code outside the three gives an empty text, on which
// saveToIni leaves the key out, and the next load then takes the missing key as centre.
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
    // Without the key v keeps what it held before, so a caller must look at the result before it
    // uses v.
    if (!ini->ValueExists(sec, key)) return false;
    const std::string text = Trim(ini->readString(sec, key, ""));
    if (!TryStrToFloatDot(text, v)) v = std::nan("");
    return true;
}

// Takes the key's line out, so that a later read falls back to the default of its own call. A
// missing section or key is passed over.
void dropKey(TiniLite* ini, const std::string& sec, const std::string& key) {
    TStringList* lines = ini->getSec(sec);
    const int i = lines ? lines->IndexOfName(key) : -1;
    if (i >= 0) lines->Delete(i);
}

} // namespace

// The one form of a name for typed, added and loaded locations. A name of blanks alone becomes
// empty, which importFile counts as having no name.
std::string locationName(const std::string& typed) {
    return Trim(typed);
}

std::string labelName(const std::string& name) {
    // Bytes first: a name of millions of characters is not counted through to cut 200 off it.
    if (name.size() <= static_cast<size_t>(labelNameLimit)) return name;
    // A character takes at most four bytes in UTF-8, so four times the limit in bytes holds at
    // least the limit in characters: for 200 characters the first 800 bytes are enough. A
    // character split by the byte cut lies beyond those that are kept.
    return utf8Copy(std::string_view(name).substr(0, static_cast<size_t>(labelNameLimit) * 4), 0, labelNameLimit);
}

// Chooses between the stored folder and the program's own. The own folder wins only when it has a
// frame file and the stored one has none; when neither has one the stored choice stands. An empty
// stored folder gives the own one without a look at the disk.
std::string usableBaseDir(const std::string& stored, const std::string& own) {
    if (stored.empty()) return own;
    auto hasFrames = [](const std::string& dir) {
        const std::string d = IncludeTrailingPathDelimiter(dir);
        // One of the two files is enough for a folder to count.
        return FileExists(d + "1920.bin") || FileExists(d + "3840.bin");
    };
    return hasFrames(stored) || !hasFrames(own) ? stored : own;
}

// Repairs bad numbers in the ini itself and returns one line of text for each repair, so it has to
// run before the values are loaded from that ini. An empty result means nothing was altered; a
// null ini gives the same.
std::vector<std::string> checkSettings(TiniLite* ini) {
    std::vector<std::string> result;
    if (!ini) return result;
    auto note = [&](const std::string& sec, const std::string& key, const std::string& what) {
        // The old value is read from the ini here, so note has to be called before the key is
        // overwritten or dropped. labelName keeps an overlong value from filling the message.
        result.push_back("[" + sec + "] " + key + "=" + labelName(ini->readString(sec, key, "")) + ": " + what);
    };
    double v = 0;
    // Written as a negated "within range" because a comparison with NaN is false: a plain "greater
    // than" test would let a text that is no number pass. An infinite value also lands here and is
    // clamped.
    if (storedNumber(ini, settingsSection, "rotation", v) && !(std::fabs(v) <= maxRotation)) {
        if (std::isnan(v)) {
            note(settingsSection, "rotation", "not a number, the default taken");
            dropKey(ini, settingsSection, "rotation");
        } else {
            note(settingsSection, "rotation", "out of range, clamped");
            ini->writeFloatUK(settingsSection, "rotation", std::clamp(v, -maxRotation, maxRotation));
        }
    }
    // Any finite longitude is accepted, also one beyond 180; only NaN and the infinities are
    // dropped.
    if (storedNumber(ini, settingsSection, "centre long", v) && !std::isfinite(v)) {
        note(settingsSection, "centre long", "not a number, the default taken");
        dropKey(ini, settingsSection, "centre long");
    }
    // The accepted range is above 0 up to and including maxMagnify. A finite value above it is
    // pulled down to the limit, while 0, a negative number, NaN or an infinity has no sensible
    // nearest value and loses its key.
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
        // The word may stand anywhere in the section's name, the same test as in loadfromIni, so
        // the sections checked are those that will be loaded.
        if (sec.find("location") == std::string::npos) continue;
        // The section looked up once for both keys, as storedNumber reads them: 100,000 locations.
        const TStringList* lines = ini->getSec(sec);
        for (const char* key : {"lat", "long"}) {
            const int at = lines ? lines->IndexOfName(key) : -1;
            if (at < 0) continue;
            if (!TryStrToFloatDot(Trim(lines->ValueFromIndex(at)), v)) v = std::nan("");
            // The second letter tells the keys apart: 'a' in "lat", 'o' in "long". A latitude is
            // held to 90 either way, so 95 becomes 90 and -100 becomes -90. The longitude's limit
            // is infinite, so a value such as 400 stays and only one that is no number is
            // replaced.
            const double limit = key[1] == 'a' ? 90 : HUGE_VAL;
            if (std::fabs(v) <= limit) continue;
            note(sec, key, std::isnan(v) ? "not a number, 0 taken" : "out of range, clamped");
            // The NaN case is split off because clamp cannot bring NaN into a range.
            ini->writeFloatUK(sec, key, std::isnan(v) ? 0 : std::clamp(v, -limit, limit));
        }
    }
    return result;
}

// Finds a zone in three steps: the name itself, then defaultZoneName, then the first entry. The
// result is a valid index unless the zone list is empty, when it is -1. It does not tell whether a
// fallback was taken; loadfromIni looks the name up again to learn that.
int zoneIndexOf(const std::string& windowsName) {
    const TStringList* zones = getDateman()->TimeZones();
    int result = zones->IndexOf(windowsName);
    if (result < 0) result = zones->IndexOf(defaultZoneName);
    // A zone list without "GMT Standard Time" still never gives an index outside the list.
    if (result < 0) result = zones->Count() > 0 ? 0 : -1;
    return result;
}

// The way back from zoneIndexOf. An index outside the list, -1 included, gives defaultZoneName, so
// that saving has a name to write in every case.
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

// Gives null for an index outside the list, so a list box's -1 for "nothing selected" can be
// passed straight in. The pointer stays good while other cities are added, as the objects
// themselves do not move, and ends with Delete or clear.
Tcity* Tcities::getItem(int index) const {
    return index >= 0 && index < getcount() ? a[static_cast<size_t>(index)].get() : nullptr;
}

// Leaves the changed flag alone, unlike add and Delete; loadfromIni sets that flag itself after
// the call.
void Tcities::clear() {
    a.clear();
}

// Appends and returns the new place's index, which is the last one. The other fields keep what
// Tcity starts with until the caller fills them in.
int Tcities::add(const std::string& name) {
    auto city = std::make_unique<Tcity>();
    city->name = locationName(name);
    a.push_back(std::move(city));
    changed = true;
    return getcount() - 1;
}

// An index outside the list is ignored without setting the changed flag. The places behind the
// deleted one move down by one, so a list shown beside this one must drop the same row.
void Tcities::Delete(int index) {
    if (index < 0 || index >= getcount()) return;
    a.erase(a.begin() + index);
    changed = true;
}

// Replaces the whole list with the ini's locations. The list then counts as unchanged, and the
// ini's file name is kept as the one updatefile writes to.
void Tcities::loadfromIni(const TiniLite* ini) {
    clear();
    changed = false;
    inifile = ini->filename();
    magnify = ini->readFloatUK(settingsSection, "label magnify", 1);
    const TStringList* names = ini->sections();
    a.reserve(static_cast<size_t>(names->Count()));
    // A list of 100,000 locations: each section is looked up once, not once for each of its
    // keys, and each zone name once, not once for each place (a zone list is searched without
    // regard to case). The values are those the ini's own readers give.
    std::unordered_map<std::string, std::pair<int, bool>> zones; // name: index, known here
    for (int i = 0; i < names->Count(); ++i) {
        const std::string sec = names->Strings(i);
        if (sec.find("location") == std::string::npos) continue;
        // The first section of the name, as the ini's readers take it.
        const TStringList* lines = ini->getSec(sec);
        // A null section or a missing key gives the default. A key that is present but empty gives
        // the empty text, not the default.
        auto text = [lines](const char* key, const std::string& def) {
            const int at = lines ? lines->IndexOfName(key) : -1;
            return at < 0 ? def : lines->ValueFromIndex(at);
        };
        // A missing value or one that is not a number reads as 0.
        auto number = [&text](const char* key) {
            double d = 0;
            return TryStrToFloatDot(Trim(text(key, "")), d) ? d : 0.0;
        };
        auto city = std::make_unique<Tcity>();
        city->name = locationName(text("name", ""));
        city->lat = number("lat");
        city->Long = number("long");
        const std::string zone = text("windows name", defaultZoneName);
        // The 0 and false are placeholders: try_emplace inserts them only when the zone name is
        // new, and the next line then replaces them. With 1,000 places in one zone the zone list
        // is searched for the first place alone. The pair's second part tells whether the name
        // itself was found or a fallback index was taken.
        auto [found, added] = zones.try_emplace(zone, 0, false);
        if (added) found->second = {zoneIndexOf(zone), getDateman()->TimeZones()->IndexOf(zone) >= 0};
        city->tzIndex = found->second.first;
        if (!found->second.second) {
            // The unknown name is kept together with the index that stands in for it. As long as
            // tzIndex still equals storedIndex, saveToIni writes the original name back, so
            // loading and saving on a system without that zone does not lose it.
            city->storedZone = zone;
            city->storedIndex = city->tzIndex;
            ::log("[" + sec + "] " + city->name + ": the time zone \"" + zone + "\" is not known here, " +
                  zoneNameOf(city->tzIndex) + " is used; the name is kept");
        }
        const std::string h = text("hjustify", "centre");
        // A missing key and an unknown word are treated differently: without the key the text is
        // "centre", while a word that is none of the known ones ends as left, and in the vertical
        // case as top.
        city->hjustify = h == "centre" ? hjCentre : h == "right" ? hjRight : hjLeft;
        const std::string v = text("vjustify", "centre");
        city->vjustify = v == "centre" ? vjCentre : v == "bottom" ? vjBottom : vjTop;
        const std::string single = text("single line", "");
        // Only a text that reads as the number 1 switches this on; "yes" or "2" leaves it off.
        city->single = !single.empty() && StrToIntDef(single, 0) == 1;
        a.push_back(std::move(city));
    }
}

// Rewrites the ini as the settings section followed by "location 1", "location 2" and so on in
// list order. The magnification is not written here; the page's slider puts it into the settings
// section.
void Tcities::saveToIni(TiniLite* ini) {
    // Every section but "settings" gives way to the locations. The sections' line lists are taken
    // out and written over in place, each line where it can be a copy into the text it replaces:
    // a list of 100,000 locations erased and made anew spent more than a second of the close
    // freeing and allocating. The lines are those writeString writes.
    const TStringList* kept = ini->getSec(settingsSection);
    // From here the ini holds no sections of its own, and each one that is to survive must be
    // appended again. The settings list is recognised by its address, taken just before, and is
    // moved first so that it leads the file.
    std::vector<std::unique_ptr<TStringList>> spare = ini->takeSections();
    size_t next = 0;
    // Moving the settings list out leaves a null pointer in its slot, which the search for the
    // next spare list further down has to step over. A settings section without lines is not kept,
    // and its list serves for a location.
    for (auto& lines : spare)
        if (lines.get() == kept && kept->Count() > 0) ini->appendSection(settingsSection, std::move(lines));
    std::string line;
    for (int i = 0; i < getcount(); ++i) {
        const Tcity& c = *a[static_cast<size_t>(i)];
        while (next < spare.size() && !spare[next]) ++next;
        // With three old lists and five locations, the first three are written over and two are
        // made new. With five old lists and three locations, the two left over are freed together
        // with spare.
        std::unique_ptr<TStringList> lines =
            next < spare.size() ? std::move(spare[next++]) : std::make_unique<TStringList>();
        lines->BeginUpdate();
        // Counts the lines written so far and so is also the position of the next one. What stands
        // at or beyond it at the end is left from the list's former use and is removed.
        int n = 0;
        // Writes by position, not by key: whatever stood at line n is replaced, whichever key it
        // held. The order of the put calls is therefore the order in the file.
        auto put = [&](const char* key, const std::string& value) {
            line.assign(key).append("=").append(r_LiteIni::oneLine(value));
            if (n < lines->Count())
                lines->setStrings(n, line);
            else
                lines->Add(line);
            ++n;
        };
        put("name", c.name);
        // Once the user picks another zone the two indexes differ, and the name of the picked zone
        // is written instead of the stored one.
        const bool storedKept = !c.storedZone.empty() && c.tzIndex == c.storedIndex;
        put("windows name", storedKept ? c.storedZone : zoneNameOf(c.tzIndex));
        put("lat", r_LiteIni::fixed6(c.lat));
        put("long", r_LiteIni::fixed6(c.Long));
        if (const std::string h = hText(c.hjustify); !h.empty()) put("hjustify", h);
        if (const std::string v = vText(c.vjustify); !v.empty()) put("vjustify", v);
        // Written only when set, since a missing key loads as false.
        if (c.single) put("single line", "1");
        while (lines->Count() > n) lines->Delete(lines->Count() - 1);
        lines->EndUpdate();
        // The numbers are given anew from 1, so a file whose only location was "location 7" comes
        // back with "location 1". Loading goes by the order of the sections, not by these numbers.
        ini->appendSection("location " + std::to_string(i + 1), std::move(lines));
    }
    // Erasing is no change of the ini's own: without this a list emptied of all its locations
    // would never reach the file.
    ini->changed = true;
}

// A file that cannot be read gives an ini made without a file name in place of an exception, so
// the result is not null and loadFromFile needs no error path.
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

// Checks the file step by step and touches the list only at the end, so every false return leaves
// the current locations as they were. The error text carries no full stop, because importLocations
// builds it into a sentence.
bool Tcities::importFile(const std::string& filename, std::string& error) {
    error.clear();
    const int64_t size = FileSizeByName(filename);
    if (size < 0 || DirectoryExists(filename)) {
        error = "the file does not exist";
        return false;
    }
    // Refused before it is read: a file this large is no list of locations, and reading it would
    // hold the page up for seconds.
    if (size > maxLocationsFileBytes) {
        // Rounded up to whole megabytes, so that a file just over the limit is not reported as
        // being exactly at it: 5 MB and one byte is told as 6 MB.
        error = "the file holds " + IntToStr(static_cast<int>((size + (1 << 20) - 1) >> 20)) +
                " MB, more than the " + IntToStr(static_cast<int>(maxLocationsFileBytes >> 20)) +
                " MB a locations file may hold";
        return false;
    }
    std::unique_ptr<TiniLite> ini;
    try {
        ini = std::make_unique<TiniLite>(filename);
    } catch (const Exception&) {
        error = "the file cannot be read";
        return false;
    }
    const TStringList* names = ini->sections();
    if (names->Count() == 0) {
        error = "the file is not a locations file (it holds no sections)";
        return false;
    }
    // Every section whose name holds "location" reads as one, but another program's section of
    // that kind ("[Memory allocation]") holds none of a location's keys: a list of such would be
    // unnamed places at 0°, 0° in place of the user's.
    bool withSection = false, withLocation = false;
    // Ends at the first section that has a name or a position, as one real location is enough to
    // accept the file. withSection only serves to choose the fuller of the two messages.
    for (int i = 0; i < names->Count() && !withLocation; ++i) {
        const std::string sec = names->Strings(i);
        if (sec.find("location") == std::string::npos) continue;
        withSection = true;
        // A name of blanks does not count, but a bare "lat" or "long" key does, whatever its
        // value: loading reads a bad number as 0.
        withLocation = !locationName(ini->readString(sec, "name", "")).empty() ||
                       ini->ValueExists(sec, "lat") || ini->ValueExists(sec, "long");
    }
    if (!withLocation) {
        error = withSection ? "the file holds no location (no name or position in its location sections)"
                            : "the file holds no location";
        return false;
    }
    loadfromIni(ini.get());
    return true;
}

bool Tcities::saveToFile(const std::string& filename) {
    std::string error;
    return saveToFile(filename, error);
}

// Reads the target file before writing it, because saveToIni keeps the settings section it finds
// there and replaces the rest. An export over an existing file thus leaves that file's settings in
// place.
bool Tcities::saveToFile(const std::string& filename, std::string& error) {
    error.clear();
    if (filename.empty()) {
        error = "no file name";
        return false;
    }
    try {
        TiniLite ini(filename);
        saveToIni(&ini);
        const bool result = ini.saveToFile(filename, error);
        ini.changed = false; // written once, not again when freed
        return result;
    } catch (const Exception&) {
        // A file that cannot be read is not replaced: what it holds besides the locations is kept.
        error = "the file is there but cannot be read";
        return false;
    }
}

// Writes back to the file the list was last loaded from, and gives false when none is known. The
// changed flag is not looked at, so whether a save is needed is for the caller to decide.
bool Tcities::updatefile() {
    return !inifile.empty() && saveToFile(inifile);
}

// ---- TcustomPanel ----

namespace {
const char* const chooseLogoCaption = "Choose logo file (png,jpg,bmp,tif)";
const char* const clearLogoCaption = "Clear logo file";
} // namespace

// The ini is borrowed and may be null: the controls then show the defaults given here, and doClick
// stores nothing.
TcustomPanel::TcustomPanel(TComponent* aowner, TiniLite* aini) : TKXcontrol(aowner), ini(aini) {
    // The owner's colour is copied once, at this moment, so an owner has to set its own before it
    // makes the panel.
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

    // Kept in a variable so that another way of choosing can be put in its place. It gives true
    // only with a file name that is not empty. The picker belongs to the panel, so it may be
    // deleted here only while the panel still lives.
    chooseLogo = [](TcustomPanel* panel, std::string& filename) {
        auto* pick = new r_pick::Tpick(panel);
        const bool chosen = pick->Open(panel->openBut, "logo", bSet().set(3).set(4).set(5).set(140));
        // The picker went with the panel when that was freed meanwhile.
        if (!isLiveObject(panel)) return false;
        if (chosen) filename = pick->getFname();
        delete pick;
        return chosen && !filename.empty();
    };

    reenter();
    OnResize = [this](TObject* sender) { doResize(sender); };
}

TcustomPanel::~TcustomPanel() { OnResize = nullptr; }

void TcustomPanel::setOpenCaption() {
    openBut->setCaption(logofile.empty() ? chooseLogoCaption : clearLogoCaption);
    openBut->redraw();
}

// Brings the controls in line with the ini. A logo file that has gone from the disk is forgotten
// in the ini too, so the button offers choosing again and not clearing. The colours and the margin
// can be changed only while there is a logo.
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
    // The box needs both a logo and a shown clock, which is why the page calls reenter after its
    // own clock box changes.
    leftBox->setEnabled(withLogo && showClock);
    leftBox->setchecked(ini && ini->readString(settingsSection, "left clock", "no") == "yes");
    Invalidate();
}

// Works out how the controls wrap in a given width and returns the number of rows. Only with place
// set does it move anything, so heightFor can ask about a width before the panel has it.
int TcustomPanel::flow(int width, bool place) {
    const int left = os->gp(8);
    const int right = width - os->gp(8);
    const int row = os->gp(28);
    const int marginX = left + colourBut->Width() + os->gp(16);
    const bool marginBeside = marginX + marginBox->Width() <= right;
    const int leftX = left + clockBut->Width() + os->gp(12);
    const bool leftBeside = leftX + leftBox->NaturalWidth() <= right;
    // Each negated bool adds 1: three rows when both the margin slider and the check box fit
    // beside their buttons, four when one of them does not, five when neither does.
    const int rows = 3 + !marginBeside + !leftBeside;
    if (!place) return rows;
    // The last row ends gp(4) above the panel's bottom, at most gp(104) from its top.
    const int top = std::min(os->gp(104), Height() - os->gp(4) - (rows - 1) * row - os->gp(20));
    // With gp(n) = n and a panel 184 high, three rows give 184 - 4 - 56 - 20 = 104 for the top,
    // and five rows give 184 - 4 - 112 - 20 = 48: more rows start higher and end at the same
    // place.
    int y = top;
    openBut->setBounds(left, y);
    y += row;
    colourBut->setBounds(left, y);
    if (!marginBeside) y += row;
    // The slider sits gp(4) higher than the button of its row. Without room beside the button it
    // moves to the left edge of the row that was just added.
    marginBox->setBounds(marginBeside ? marginX : left, y - os->gp(4));
    y += row;
    clockBut->setBounds(left, y);
    if (!leftBeside) y += row;
    const int x = leftBeside ? leftX : left;
    leftBox->SetBounds(x, y, right - x, os->gp(16));
    return rows;
}

// The least height that keeps gp(30) above the first row. With gp(n) = n three rows need 30 + 56 +
// 24 = 110, and flow then finds 110 - 4 - 56 - 20 = 30 as its top; five rows need 166.
int TcustomPanel::heightFor(int width) {
    return os->gp(30) + (flow(width, false) - 1) * os->gp(28) + os->gp(24);
}

void TcustomPanel::doResize(TObject*) {
    // At such a width the controls are not placed at all and stay where they were.
    if (Width() < 100) return;
    flow(Width(), true);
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
        // One button has two tasks: with a logo it clears it, without one it opens the picker. The
        // caption set by setOpenCaption shows which of them is due.
        if (!logofile.empty()) {
            logofile.clear();
            ini->writeString(settingsSection, "logo file", "");
            setOpenCaption();
        } else {
            std::string chosen;
            // The panel may be freed while the picker is open, so isLiveObject is asked before any
            // member is used again. The early return below covers the same case when nothing was
            // chosen.
            if (chooseLogo && chooseLogo(this, chosen) && isLiveObject(this) && !chosen.empty()) {
                logofile = chosen;
                ini->writeString(settingsSection, "logo file", logofile);
                setOpenCaption();
            }
            if (!isLiveObject(this)) return;
        }
        // Needed after both branches, as the other controls are enabled or disabled by whether
        // there is a logo now.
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
    // The lighter box is placed relative to the first button, so it moves along when flow starts
    // the rows higher or lower.
    cv->FillRect(Rect(os->gp(4), openBut->Top() - os->gp(22), Width() - os->gp(4), Height() - os->gp(4)));
    if (logofile.empty()) return;
    cv->Font.Color = clWhite;
    cv->Font.setSize(os->fontsize());
    cv->Brush.Style = bsClear;
    const int x = openBut->Left() + openBut->Width() + os->gp(4);
    // The name gets the room between the button and the box's right edge and is shortened to fit
    // it.
    const std::string name = os->shortenedFilename(cv, Width() - os->gp(4) - x, logofile);
    cv->TextOut(x, openBut->Top() + (openBut->Height() - cv->TextHeight(name)) / 2, name);
    cv->Brush.Style = bsSolid;
}

// ---- TsettingsPage ----

namespace {
const char* const wallText =
    "The wall clock occupies the whole screen and hides the cursor. To stop the wall clock simply click "
    "with the mouse.";
} // namespace

// The databases, the cities and the ini are passed in and not freed here. Each of them may be
// null, and the methods test for that before use.
TsettingsPage::TsettingsPage(TComponent* aowner, TliteDb2* awordsDb, Tcities* acities, TiniLite* aini,
                             TliteDb2* adb)
    : TKXcontrol(aowner), db(adb), ini(aini), cities(acities), wordsDb(awordsDb) {
    monitors = os->monitors.get();
    // zones.db beside places.db, only when it is there: opening it must not make an empty one.
    zonesDb = openZonesDb(db);
    const auto click = [this](TObject* sender) { doClick(sender); };

    // Its onSelect hands over a TplaceRec as the sender, not a control; doClick tests for that
    // type first.
    listBox = new TtzPlaces(this, db);
    listBox->setParent(this);
    listBox->onSelect = click;

    listBox2 = new r_edit::TlistBox(this);
    listBox2->setParent(this);
    listBox2->OnClick = click;
    tzBox = new r_edit::TcomboBox(this);
    tzBox->setParent(this);
    tzBox->setVisible(false);
    tzBox->onClick = click;
    nameEdit = new r_edit::Tedit(this);
    nameEdit->setParent(this);
    nameEdit->onChange = click;

    latEdit = new r_pickers::TPickLatLong(this);
    latEdit->setParent(this);
    latEdit->withDlg = true;
    latEdit->setNorthSouth(true);
    latEdit->onChange = click;
    longEdit = new r_pickers::TPickLatLong(this);
    longEdit->setParent(this);
    longEdit->withDlg = true;
    longEdit->setNorthSouth(false);
    longEdit->onChange = click;

    hjustBox = new r_edit::TcomboBox(this);
    hjustBox->setParent(this);
    hjustBox->onClick = click;
    vJustBox = new r_edit::TcomboBox(this);
    vJustBox->setParent(this);
    vJustBox->onClick = click;

    const int checkColour = os->FadeColour(dlgColour, 0, 40);
    // Set before the custom panel is made further down, because that panel copies its owner's
    // colour in its constructor.
    colour = checkColour;
    const auto checkBox = [&](const std::string& caption) {
        auto* c = new r_edit::TcheckBox(this);
        c->setParent(this);
        c->fontcolour = 0xFFFFFF;
        c->selectedFontColour = 0xFFFFFF;
        c->setcolour(checkColour);
        c->setcaption(caption);
        c->onClick = click;
        return c;
    };
    singleBox = checkBox("Single line display on map");
    labelBox = checkBox("Show locations on the map");
    dateBox = checkBox("Show date on labels");
    clockBox = checkBox("Show clock");

    const auto slider = [&](double step, int decimals, double lo, double hi, const std::string& caption) {
        auto* b = new r_edit2::TsliderLite2(this);
        b->setParent(this);
        b->fontcolour = 0xFFFFFF;
        b->step = step;
        b->decplaces = decimals;
        b->min = lo;
        b->max = hi;
        b->caption = caption;
        b->onChange = click;
        return b;
    };
    magBox = slider(0.05, 2, 0.5, 3.5, "Map label magnification");
    magBox->disabledFontColour = 0xC0C0C0;

    linguaBox = new r_edit::TcomboBox(this);
    linguaBox->setParent(this);
    linguaBox->onClick = click;
    linguaBox->caption = "language for day names";

    speedBox = slider(0.05, 2, -1, 1, "Initial globe rotation speed");
    longBox = slider(1, 0, -180, 180, "Initial globe centre longitude");

    hourbox = checkBox("Use 24 hour clock");
    hourbox->setchecked(ini && ini->readString(settingsSection, "12 hour clock", "yes") == "no");

    const auto button = [&](const std::string& caption) {
        auto* b = new r_edit::Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = click;
        return b;
    };
    exportBut = button("Export locations");
    delBut = button("Delete location");
    importBut = button("Import locations");
    wallBut = button("Launch wall clock");
    saverBut = button("Set Vantorel as the Windows screensaver");

    monitorBox = new r_edit::TlistBox(this);
    monitorBox->setParent(this);
    monitorBox->OnClick = click;
    monitorBox2 = new r_edit::TlistBox(this);
    monitorBox2->setParent(this);
    monitorBox2->OnClick = click;

    customPanel = new TcustomPanel(this, ini);
    customPanel->setParent(this);
    // The same pattern as the panel's chooseLogo: the page is tested before the picker is touched,
    // since a freed page has taken the picker with it.
    chooseLocationsFile = [](TsettingsPage* page, bool save, std::string& filename) {
        auto* pick = new r_pick::Tpick(page);
        const bool chosen = save ? pick->Save(page->exportBut, "locations", bSet().set(locationsFileType))
                                 : pick->Open(page->exportBut, "locations", locationsFileType);
        // The picker went with the page when that was freed meanwhile.
        if (!isLiveObject(page)) return false;
        if (chosen) filename = pick->getFname();
        delete pick;
        return chosen && !filename.empty();
    };
    OnResize = [this](TObject* sender) { doResize(sender); };
}

TsettingsPage::~TsettingsPage() {
    OnResize = nullptr;
    os->unassign(zonesDb, false);
}

// Row i of the list box and item i of cities stand for the same place. Whatever adds, deletes or
// reloads places has to change both, or edits would go to the wrong city. Null means that no row
// is selected.
Tcity* TsettingsPage::selectedCity() const {
    return cities ? cities->getItem(listBox2->ItemIndex()) : nullptr;
}

namespace {
// A monitor list shows every monitor up to four; more scroll.
int monitorListHeight(const r_edit::TlistBox* list) {
    // With gp(n) = n and a border edge of 2, the height is held between 20 and 4 * 18 + 2 * 2 =
    // 76.
    return std::max(std::min(list->NaturalHeight(), 4 * os->gp(18) + 2 * GetSystemMetrics(SM_CYEDGE)),
                    os->gp(20));
}
} // namespace

// Fills a list with the monitors and returns the name that ends up selected: the given one when it
// is listed, otherwise the first monitor's. Without monitors the given name comes back unchanged.
// A single monitor leaves nothing to choose, so the list is hidden.
std::string TsettingsPage::showMonitor(r_edit::TlistBox* list, const std::string& name) {
    list->Clear();
    const int n = monitors ? monitors->count() : 0;
    for (int i = 0; i < n; ++i) list->Items()->Add(monitors->getFullName(i));
    list->setHeight(monitorListHeight(list));
    std::string result = name;
    list->setresult(result);
    if (list->ItemIndex() < 0 && n > 0) {
        result = monitors->getFullName(0);
        list->setItemIndex(0);
    }
    list->setVisible(n > 1);
    return result;
}

// With gp(n) = n and both lists 20 high the sum is 120 + 20 + 18 + 20 + 8 = 186, just the least
// height. Two lists of 40 give 226. The heights are those showMonitor has set, so it must have run
// before.
int TsettingsPage::wallHeight() const {
    if (!monitorBox->Visible() && !monitorBox2->Visible()) return os->gp(186);
    // Each list under its caption, the lower one ending inside the box however many monitors the
    // lists hold.
    return std::max(os->gp(186),
                    os->gp(120) + monitorBox2->Height() + os->gp(18) + monitorBox->Height() + os->gp(8));
}

// Uses the same distances as wallHeight: gp(120) above the upper list and gp(18) for the caption
// between the two. A change to one method has to be made in the other.
void TsettingsPage::placeMonitorLists() {
    const int left = wallBox.Left + os->gp(8), width = wallBox.Width() - os->gp(16);
    monitorBox2->setbounds(left, wallBox.Top + os->gp(120), width, monitorBox2->Height());
    monitorBox->setbounds(left, monitorBox2->Top() + monitorBox2->Height() + os->gp(18), width,
                          monitorBox->Height());
}

// Refreshes the monitor lists and clears the marks for a changed speed and centre. It is also
// called from within doResize, which needs the lists' heights before it can place the wall box.
void TsettingsPage::reenter() {
    const int heightBefore = wallHeight();
    // The index is noted before refresh and set again further down, provided it still lies inside
    // the new list.
    const int current = monitors ? monitors->currentIndex() : 0;
    if (monitors) monitors->refresh();
    if (ini) {
        const std::string name = showMonitor(monitorBox, ini->readString(settingsSection, "current monitor", ""));
        // The name shown is stored, so a monitor that has gone is replaced in the ini by the first
        // one. The name for the second list is only shown; it is stored when the user picks one.
        ini->writeString(settingsSection, "current monitor", name);
        const std::string first = monitors && monitors->count() > 0 ? monitors->getFullName(0) : std::string();
        showMonitor(monitorBox2, ini->readString(settingsSection, "screensaver monitor", first));
    }
    if (monitors && current >= 0 && current < monitors->count()) monitors->setIndex(current);
    centreChanged = false;
    // A return without a change keeps the globe's spin (a fling): only the slider sets this.
    speedChanged = false;
    // layingOut breaks a circle: doResize calls this method, and this method calls doResize when
    // the wall box's height has changed. An empty wall box means there has been no layout yet to
    // correct.
    if (layingOut || wallBox.IsEmpty()) return;
    // A monitor more or less since the last layout: the wall box takes another height.
    if (wallHeight() != heightBefore)
        doResize(this);
    else
        placeMonitorLists();
}

// Places everything from the top down and then loads the stored values into the controls. The
// order matters, because many positions are taken from controls placed just before. The lists are
// filled only while they are empty, so a later resize keeps their entries.
void TsettingsPage::doResize(TObject*) {
    layingOut = true;
    const int fs = os->fontsize();
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Each kind of control takes its font size in its own way, so the type is tested one by
        // one. A control of another kind keeps its size.
        if (auto* l = dynamic_cast<r_edit::TlistBox*>(c)) {
            l->fontsize = fs;
            l->Font.setSize(fs);
        } else if (auto* cb = dynamic_cast<r_edit::TcomboBox*>(c)) {
            cb->fontsize = fs;
        } else if (auto* e = dynamic_cast<r_edit::Tedit*>(c)) {
            e->Font.setSize(fs);
        } else if (auto* ch = dynamic_cast<r_edit::TcheckBox*>(c)) {
            ch->fontsize = fs;
        } else if (auto* b = dynamic_cast<r_edit::TKXbutton*>(c)) {
            b->setfontsize(fs);
        }
    }
    const int g8 = os->gp(8), g300 = os->gp(300);
    listBox2->setbounds(g8, os->gp(20), g300, os->gp(430));
    box = Rect(2 * g8 + g300, os->gp(20), 2 * g8 + 2 * g300, os->gp(20) + os->gp(430));
    // The wall row, and the panel with the footer below it, stay inside the page: on a low page the
    // list shrinks.
    const int footerHeight =
        os->gp(4) + fontman->refCanvas(os->fontname(), fs)->TextHeight(footerText()) + os->gp(4);
    // The monitor lists, whose monitors set the wall box's height.
    reenter();
    const int wallH = wallHeight();
    // With gp(n) = n, a footer of 22 and a wall box of 186, the lower part needs 208. A page 700
    // high gives min(484, 492) = 484, the wished place. A page 600 high gives 392, and the list's
    // bottom moves up from 450 to 358.
    const int T = std::min(box.Bottom + os->gp(34), Height() - std::max(os->gp(186) + footerHeight, wallH));
    if (T < box.Bottom + os->gp(34)) {
        box.Bottom = T - os->gp(34);
        listBox2->setbounds(g8, os->gp(20), g300, box.Bottom - box.Top);
    }
    wallBox = Rect(g8, T, g8 + g300, T + wallH);

    // B holds the top edge of the details box; the controls are placed downwards from it.
    const int L = box.Left, R = box.Right, B = box.Top;
    nameEdit->SetBounds(L + g8, B + os->gp(20), R - L - os->gp(16), os->gp(20));
    const int X1 = L + os->gp(70);
    latEdit->setbounds(X1, B + os->gp(50), R - X1 - g8, os->gp(20));
    longEdit->setbounds(X1, latEdit->Top() + latEdit->Height() + g8, R - X1 - g8, os->gp(20));
    tzBox->SetBounds(X1, longEdit->Top() + longEdit->Height() + g8, R - X1 - g8, os->gp(20));
    singleBox->SetBounds(X1, tzBox->Top() + os->gp(28), R - X1 - g8, os->gp(16));
    const int X2 = X1 + os->gp(70);
    hjustBox->SetBounds(X2, singleBox->Top() + os->gp(24), R - X2 - g8, os->gp(20));
    vJustBox->SetBounds(X2, hjustBox->Top() + os->gp(28), R - X2 - g8, os->gp(20));
    // Until here the bottom was that of the locations list; from now on the box ends under the
    // alignment boxes. With gp(n) = n, a top of 20 and fields 20 high it comes to 262. The last
    // gp(28) is the row of the delete button, placed near the end of this method.
    box.Bottom = vJustBox->Top() + os->gp(28) + os->gp(28);

    int y = box.Bottom + os->gp(6);
    labelBox->SetBounds(L + g8, y, R - L - os->gp(16), os->gp(24));
    y += os->gp(24);
    // Each box as high as its row, so that none reaches into the next.
    hourbox->SetBounds(L + os->gp(16), y, R - L - os->gp(24), os->gp(16));
    y += os->gp(16);
    dateBox->SetBounds(L + os->gp(16), y, R - L - os->gp(24), os->gp(20));
    y += os->gp(20);
    magBox->SetBounds(L + os->gp(16), y, R - L - os->gp(24), os->gp(28));
    y += os->gp(36);
    linguaBox->SetBounds(L + os->gp(160), y, R - L - os->gp(168), os->gp(24));
    y += os->gp(28);
    clockBox->SetBounds(L + g8, y, R - L - os->gp(16), os->gp(18));
    y += os->gp(24);
    speedBox->SetBounds(L + g8, y, R - L - os->gp(16), os->gp(28));
    y += os->gp(30);
    longBox->SetBounds(L + g8, y, R - L - os->gp(16), os->gp(28));

    // Without an ini every such box reads as unchecked, whatever the default says.
    const auto yes = [&](const char* key, const char* def) {
        return ini && ini->readString(settingsSection, key, def) == "yes";
    };
    labelBox->setchecked(yes("show locations", "yes"));
    hourbox->setchecked(yes("24 hour clock", "no"));
    dateBox->setchecked(yes("show dates", "yes"));
    magBox->setValue(cities ? cities->magnify : 1);
    clockBox->setchecked(yes("show clock", "no"));
    // Without a stored speed the globe turns at its own default, so the slider shows that one.
    speedBox->setValue(ini ? ini->readFloatUK(settingsSection, "rotation", defaultRotation) : defaultRotation);
    longBox->setValue(ini ? ini->readFloatUK(settingsSection, "centre long", 0) : 0);
    const bool labels = labelBox->checked();
    magBox->setenable(labels);
    dateBox->setEnabled(labels);
    hourbox->setEnabled(labels);

    // "English" is added here, so the list has an entry even without a words database. A stored
    // language that is not in the list leaves no row selected.
    if (linguaBox->Count() == 0) {
        TStringList languages;
        if (wordsDb && wordsDb->valid()) readLanguages(*wordsDb, languages);
        languages.Add("English");
        languages.Sort();
        for (int i = 0; i < languages.Count(); ++i) linguaBox->add(languages.Strings(i), i);
        const std::string language = ini ? ini->readString(settingsSection, "language", "English") : "English";
        linguaBox->setitemIndex(linguaBox->Items()->IndexOf(language));
    }

    const int WL = wallBox.Left, WT = wallBox.Top;
    wallBut->setBounds(WL + g8, WT + g8);
    saverBut->setBounds(WL + g8, WT + os->gp(82));
    placeMonitorLists();

    // The panel lies under the details and options where the page is high enough, else under the
    // places tree, which then ends above it.
    const int treeLeft = R + os->gp(4) + os->gp(4);
    // With gp(n) = n the longitude slider ends at 474, so the panel fits below it from T = 482 on.
    // The unshrunk layout has T = 484 and passes; a page only a little lower sends the panel to
    // the tree's column.
    if (T >= longBox->Top() + longBox->Height() + g8) {
        listBox->SetBounds(treeLeft, B, g300, listBox2->Height() + os->gp(24));
        panelBox = Rect(L, T, treeLeft + g300, T + os->gp(186));
    } else {
        // The panel ends level with the lowest place of the upright layout, T + gp(186), and its
        // height follows from how its rows wrap in the narrow column. The 2 stands for the frame,
        // one pixel on each side.
        const int panelTop = T + os->gp(186) - (customPanel->heightFor(g300 - 2) + 2);
        listBox->SetBounds(treeLeft, B, g300, panelTop - g8 - B);
        panelBox = Rect(treeLeft, panelTop, treeLeft + g300, T + os->gp(186));
    }
    // One pixel inside panelBox, so that the dotted frame drawn by Paint is not covered.
    customPanel->SetBounds(panelBox.Left + 1, panelBox.Top + 1, panelBox.Width() - 2, panelBox.Height() - 2);
    customPanel->BringToFront();

    const Tcity* first = cities ? cities->getItem(0) : nullptr;
    if (tzBox->Count() == 0) {
        const TStringList* zones = getDateman()->TimeZones();
        for (int i = 0; i < zones->Count(); ++i) tzBox->add(zones->Strings(i), i);
        if (first) tzBox->setitemIndex(first->tzIndex);
    }
    if (hjustBox->Count() == 0) {
        hjustBox->add("left", hjLeft);
        hjustBox->add("centre", hjCentre);
        hjustBox->add("right", hjRight);
        if (first) hjustBox->setitemId(first->hjustify);
    }
    if (vJustBox->Count() == 0) {
        vJustBox->add("top", vjTop);
        vJustBox->add("centre", vjCentre);
        vJustBox->add("bottom", vjBottom);
        if (first) vJustBox->setitemId(first->vjustify);
    }
    // Happens at the first layout that has a location. doClick with the list box as sender goes
    // the same way as a user's click and fills the detail fields.
    if (listBox2->Count() == 0 && first) {
        fillList();
        listBox2->setItemIndex(0);
        doClick(listBox2);
    }

    // Placed last because they hang on the final bottoms of the list and of the details box, both
    // of which may have moved above.
    importBut->setBounds(listBox2->Left(), listBox2->Top() + listBox2->Height() + os->gp(4));
    exportBut->setBounds(importBut->Left() + importBut->Width() + os->gp(2), importBut->Top());
    delBut->setBounds(L + g8, box.Bottom - os->gp(28));
    layingOut = false;
    Invalidate();
}

// Copies the selected location into the detail fields. Without a selection the fields are emptied
// and the zone shows UTC, so nothing of a deleted place stays in view.
void TsettingsPage::showLocation() {
    const Tcity* c = selectedCity();
    if (!c) {
        nameEdit->setText("");
        latEdit->setangle(0);
        longEdit->setangle(0);
        tzBox->setitemIndex(getDateman()->TimeZones()->IndexOf("UTC"));
        hjustBox->setitemId(0);
        vJustBox->setitemId(0);
        singleBox->setchecked(false);
    } else {
        nameEdit->setText(c->name);
        latEdit->setangle(c->lat);
        longEdit->setangle(c->Long);
        tzBox->setitemIndex(c->tzIndex);
        hjustBox->setitemId(c->hjustify);
        vJustBox->setitemId(c->vjustify);
        singleBox->setchecked(c->single);
    }
    // The zone is painted in place of its hidden box.
    Invalidate();
}

// Only appends, so the list box has to be empty before, and cities must not be null.
void TsettingsPage::fillList() {
    // One change for the whole list: told of each name, the box lays out all it holds so far, which
    // for a list of 100,000 places took it many seconds.
    listBox2->Items()->BeginUpdate();
    for (int i = 0; i < cities->count(); ++i) listBox2->Items()->Add(cities->getItem(i)->name);
    listBox2->Items()->EndUpdate();
}

// Builds the list box anew after the locations were replaced. showLocation runs also for an empty
// list, to clear the fields of the former selection.
void TsettingsPage::showList() {
    listBox2->Clear();
    if (cities && cities->count() > 0) {
        fillList();
        listBox2->setItemIndex(0);
    }
    showLocation();
}

namespace {
// What the user is told of a failure, as a message and as one line in the log.
void tellSettingsFailure(const std::string& text) {
    ::log(text);
    errmsg(text);
}
} // namespace

namespace {

// The page is seen to work while a locations file is read: the hourglass, and for a large file the
// wait window, whose own thread keeps it moving while the reading holds the page.
class TimportBusy {
  public:
    // The cursor changes for every file, the wait window comes only above largeImportBytes, which
    // is 1,048,576 bytes. waiting remembers this, so the destructor hides a window only if one was
    // shown.
    explicit TimportBusy(const std::string& filename) {
        if (Screen) Screen->setCursor(crHourGlass);
        if (FileSizeByName(filename) > largeImportBytes) {
            r_wait2::wait("Importing locations", filename);
            waiting = true;
        }
    }
    ~TimportBusy() {
        if (waiting) r_wait2::waitHide();
        if (Screen) Screen->setCursor(crDefault);
    }
    TimportBusy(const TimportBusy&) = delete;
    TimportBusy& operator=(const TimportBusy&) = delete;

  private:
    static constexpr int64_t largeImportBytes = 1 << 20;
    bool waiting = false;
};

} // namespace

void TsettingsPage::importLocations() {
    std::string filename;
    // The tests run from left to right: the page may be freed while the chooser is open, so
    // isLiveObject comes right after it and before any further use of a member.
    if (!cities || !chooseLocationsFile || !chooseLocationsFile(this, false, filename) ||
        !isLiveObject(this) || filename.empty())
        return;
    // The labels keep the settings' magnification: the file's would not reach the stored one.
    const double magnify = cities->magnify;
    std::string error;
    bool imported = false;
    {
        // The block ends the busy object before the outcome is told, so the hourglass and the wait
        // window are gone when a failure message appears.
        const TimportBusy busy(filename);
        imported = cities->importFile(filename, error);
    }
    if (!imported) {
        tellSettingsFailure("The locations of " + filename + " were not imported: " + error + ".");
        return;
    }
    // importFile has overwritten this value with the file's, so it is put back before the page
    // goes on.
    cities->magnify = magnify;
    showList();
}

void TsettingsPage::exportLocations() {
    std::string filename;
    if (!cities || !chooseLocationsFile || !chooseLocationsFile(this, true, filename) ||
        !isLiveObject(this) || filename.empty())
        return;
    std::string error;
    if (!cities->saveToFile(filename, error)) {
        tellSettingsFailure("The locations could not be exported to " + filename + ": " + error + ".");
        return;
    }
    // Reached only after a successful export; a failed one leaves the page as it is, with the
    // message.
    if (onDone)
        onDone(this);
    else
        r_pickers::done();
}

namespace {

// The wall clock beside this program, not one in the stored base folder, which may be an older
// install; the wall clock takes the base folder from the stored settings itself.
std::string programFolderOfPage() { return r_fileBase::ExtractFilePath(ParamStr0()); }

} // namespace

namespace {

// Whether the wall clock can read the settings file it reads at its start.
bool wallClockReads(const std::string& filename) {
    // That the file exists does not yet mean it can be opened, so it is opened for reading and
    // closed again at once.
    if (!FileExists(filename) || DirectoryExists(filename)) return false;
    const int f = FileOpen(filename, fmOpenRead);
    if (f < 0) return false;
    FileClose(f);
    return true;
}

} // namespace

// Stores first, then checks the settings file, then starts: the check has to see the file that
// onStore may just have written.
void TsettingsPage::launchWall() {
    // The wall clock reads the stored settings: the page's state goes there first. A file the list
    // was imported from is the user's own, written only by an export.
    if (onStore) onStore(this);
    // Without them the wall clock would show a bare globe, without labels or clock, as if started
    // well: none is started, and the user is told why.
    const std::string settings = tn_dataFolder::dataFolder() + "locations.txt";
    if (!wallClockReads(settings)) {
        tellSettingsFailure("The wall clock was not launched: it shows the locations and settings of " +
                            settings + ", which cannot be read.");
        return;
    }
    std::string report;
    if (launchWallClock(programFolderOfPage(), report))
        ::log("wall clock: " + report);
    else
        tellSettingsFailure("The wall clock could not be launched: " + report + ".");
}

void TsettingsPage::registerSaver() {
    const std::string saver = productSaverName();
    if (setSaverName(saver)) {
        // Hidden at once for the user; Paint asks for the current saver again and sets the button
        // by the answer.
        saverBut->setVisible(false);
        ::log("screen saver: " + saver + " registered");
        return;
    }
    const std::string text =
        "Vantorel cannot be set as the screen saver: registering a screen saver is not available "
        "on this platform (" +
        saver +
        " is not installed). To run the wall clock instead, press \"Launch wall "
        "clock\", or start \"" +
        wallClockProgram(programFolderOfPage()) + " wall\".";
    ::log(text);
    yo(text);
}

// Takes the senders in a fixed order: a place from the tree, the buttons, the locations list, the
// fields of the selected location, and last the settings kept in the ini. A field of a location
// has no effect while none is selected, since no branch further down knows it.
void TsettingsPage::doClick(TObject* sender) {
    if (auto* place = dynamic_cast<TplaceRec*>(sender)) {
        if (!cities) return;
        const int i = cities->add(place->tn ? place->tn->Text : std::string());
        Tcity* c = cities->getItem(i);
        const std::string key = zonesDb && zonesDb->valid() ? zoneOfCode(*zonesDb, place->tzCode) : std::string();
        // A code without a known zone gives -1, which max turns into the first zone of the list.
        c->tzIndex = std::max(tzBox->Items()->IndexOf(key), 0);
        c->Long = place->Long;
        c->lat = place->lat;
        // Added at the end, as cities->add does, so that rows and places keep matching.
        listBox2->Items()->Add(c->name);
        listBox2->setItemIndex(listBox2->Count() - 1);
        showLocation();
        return;
    }
    if (sender == wallBut) {
        launchWall();
        return;
    }
    if (sender == saverBut) {
        registerSaver();
        return;
    }
    if (sender == importBut) {
        importLocations();
        return;
    }
    if (sender == exportBut) {
        exportLocations();
        return;
    }
    if (sender == delBut) {
        const int i = listBox2->ItemIndex();
        if (!selectedCity()) return;
        cities->Delete(i);
        listBox2->Items()->Delete(i);
        // The row above the deleted one is selected: after deleting row 3 it is row 2, after
        // deleting row 0 the new row 0. When the last place has gone it is -1, for which
        // showLocation empties the fields.
        listBox2->setItemIndex(listBox2->Count() == 0 ? -1 : std::max(i - 1, 0));
        showLocation();
        return;
    }
    if (sender == listBox2) {
        showLocation();
        return;
    }

    if (Tcity* c = selectedCity()) {
        // Taken as true until the last branch finds that the sender is no field of a location;
        // such a sender goes on to the settings below.
        bool edited = true;
        if (sender == nameEdit) {
            // The box keeps what is typed (a blank before the next word); the name is kept trimmed.
            c->name = locationName(nameEdit->text());
            const int i = listBox2->ItemIndex();
            listBox2->Items()->setStrings(i, c->name);
        } else if (sender == hjustBox) {
            c->hjustify = static_cast<int>(hjustBox->itemId());
        } else if (sender == vJustBox) {
            c->vjustify = static_cast<int>(vJustBox->itemId());
        } else if (sender == singleBox) {
            c->single = singleBox->checked();
        } else if (sender == tzBox) {
            c->tzIndex = tzBox->ItemIndex();
        } else if (sender == latEdit) {
            c->lat = latEdit->angle();
        } else if (sender == longEdit) {
            c->Long = longEdit->angle();
        } else {
            edited = false;
        }
        if (edited) {
            // The fields are written directly, past add and Delete, so the change has to be marked
            // here.
            cities->changed = true;
            return;
        }
    }

    if (!ini) return;
    if (sender == linguaBox) {
        if (linguaBox->ItemIndex() >= 0)
            ini->writeString(settingsSection, "language", linguaBox->Items()->Strings(linguaBox->ItemIndex()));
    } else if (sender == labelBox) {
        const bool on = labelBox->checked();
        ini->writeString(settingsSection, "show locations", os->BoolAsStr(on));
        // The same three controls are set in doResize from the stored value; the two places have
        // to agree.
        magBox->setenable(on);
        dateBox->setEnabled(on);
        hourbox->setEnabled(on);
    } else if (sender == dateBox) {
        ini->writeString(settingsSection, "show dates", os->BoolAsStr(dateBox->checked()));
    } else if (sender == clockBox) {
        ini->writeString(settingsSection, "show clock", os->BoolAsStr(clockBox->checked()));
        // The panel reads "show clock" from the ini, so it is called only after the new value is
        // written.
        customPanel->reenter();
    } else if (sender == magBox) {
        ini->writeFloatUK(settingsSection, "label magnify", magBox->value());
        // Kept in two places: the ini holds the value for the next start, and cities holds the one
        // doResize puts back into the slider.
        if (cities) cities->magnify = magBox->value();
    } else if (sender == speedBox) {
        ini->writeFloatUK(settingsSection, "rotation", speedBox->value());
        // Tells a speed set by the user from one merely shown; reenter clears the mark.
        speedChanged = true;
    } else if (sender == longBox) {
        ini->writeFloatUK(settingsSection, "centre long", longBox->value());
        centreChanged = true;
    } else if (sender == hourbox) {
        ini->writeString(settingsSection, "24 hour clock", os->BoolAsStr(hourbox->checked()));
    } else if (sender == monitorBox || sender == monitorBox2) {
        auto* list = static_cast<r_edit::TlistBox*>(sender);
        // The name is taken from monitors and not from the list box, so the row is checked against
        // the number of monitors as well.
        if (list->ItemIndex() >= 0 && monitors && list->ItemIndex() < monitors->count())
            ini->writeString(settingsSection, sender == monitorBox ? "current monitor" : "screensaver monitor",
                             monitors->getFullName(list->ItemIndex()));
    }
}

// doResize measures this text to reserve room for it and Paint draws it, so both take it from
// here. The date is the last modification time of the program's own file.
std::string TsettingsPage::footerText() {
    return std::string("Vantorel - ") + productWebAddress +
           "     Uses imagery from NASA's Earth Observatory     compiled: " +
           getDateman()->LongDateStrDT(os->FileLastModified(ParamStr0()));
}

// Draws the background, the frames and the captions around the child controls, using the
// rectangles that doResize has worked out.
void TsettingsPage::Paint() {
    TKXcontrol::Paint();
    TCanvas* cv = Canvas();
    cv->Font.setSize(os->fontsize());
    cv->Brush.Style = bsSolid;
    cv->Brush.Color = colour;
    cv->FillRect(ClientRect());
    os->dotBox(cv, 0xDCDCDC, box);
    os->dotBox(cv, 0xDCDCDC, wallBox);
    os->dotBox(cv, 0xDCDCDC, panelBox);

    constexpr int white = 0xFFFFFF;
    cv->Brush.Style = bsClear;
    fontman->CaptionT(cv, listBox,
                      "Predefined locations (" + IntToStr(listBox->count()) + " cities and countries)", white);
    fontman->CaptionT(cv, listBox2, "Current world map locations", white);
    fontman->CaptionT(cv, nameEdit, "Location name", white);
    fontman->CaptionL(cv, hjustBox, "Horizontal alignment", white);
    fontman->CaptionL(cv, vJustBox, "Vertical alignment", white);
    fontman->CaptionL(cv, linguaBox, linguaBox->caption, white);
    fontman->CaptionLT(cv, latEdit, "Latitude", "", white);
    fontman->CaptionLT(cv, longEdit, "Longitude", "", white);
    fontman->CaptionT(cv, monitorBox, "Start Vantorel on monitor", white);
    fontman->CaptionT(cv, monitorBox2, "Start wall clock and screen saver on monitor", white);

    // The zone, in place of its hidden box.
    const TRect zr = tzBox->BoundsRect();
    cv->Font.Color = white;
    cv->Brush.Style = bsClear;
    if (tzBox->ItemIndex() >= 0) {
        const std::string zone = tzBox->Items()->Strings(tzBox->ItemIndex());
        // Centred between top and bottom: for a box from 126 to 146 and a text 14 high, (272 - 14)
        // / 2 = 129.
        cv->TextOut(zr.Left + os->gp(4), (zr.Top + zr.Bottom - cv->TextHeight(zone)) / 2, zone);
    }
    const std::string zoneCaption = "Time zone";
    cv->TextOut(zr.Left - os->gp(4) - cv->TextWidth(zoneCaption), (zr.Top + zr.Bottom - cv->TextHeight(zoneCaption)) / 2,
                zoneCaption);

    r_edit::TwordWrapLite wrap;
    wrap.canvas = cv;
    wrap.setlinespacing(1.2);
    wrap.setwidth(wallBox.Width() - os->gp(16));
    wrap.fontColour = white;
    wrap.setvalue(wallText);
    wrap.draw(wallBox.Left + os->gp(8), wallBut->Top() + wallBut->Height() + os->gp(8));

    // Asked anew at every painting, so a saver chosen elsewhere shows up too. The button and the
    // sentence exclude each other.
    isSaver = saverIsCurrent();
    saverBut->setVisible(!isSaver);
    if (isSaver) {
        cv->Font.Color = white;
        cv->TextOut(wallBox.Left + os->gp(8), wallBut->Top() + wallBut->Height() + os->gp(58),
                    "Vantorel is the current windows screensaver");
    }

    cv->Font.setSize(os->fontsize());
    cv->Font.Color = white;
    const std::string footer = footerText();
    // Aligned to the panel's right edge, in the strip doResize has kept free below it.
    cv->TextOut(panelBox.Right - cv->TextWidth(footer), panelBox.Bottom + os->gp(4), footer);
    cv->Brush.Style = bsSolid;
}
