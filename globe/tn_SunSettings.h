#pragma once
// The user's locations: the list that reads and writes the "location N" sections of the settings
// ini, whose section "settings" holds the display options; and the settings page that edits both,
// with its customisation panel for the logo display.
#include "classes.h"
#include "r_base.h"
#include "types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Tbm24;
class TiniLite;
class TliteDb2;
class TmyMonitors;
class TtzPlaces;
namespace r_edit {
class Tbutton;
class TcheckBox;
class TcomboBox;
class Tedit;
class TlistBox;
} // namespace r_edit
namespace r_edit2 {
class TsliderLite2;
}
namespace r_colourPick {
class TcolourButton;
}
namespace r_pickers {
class TPickLatLong;
}

// Label alignment codes.
inline constexpr int hjLeft = 0;
inline constexpr int hjRight = 2;
inline constexpr int hjCentre = 6;
inline constexpr int vjTop = 0;
inline constexpr int vjCentre = 6;
inline constexpr int vjBottom = 8;

// The zone of a location whose zone is unknown.
inline constexpr const char* defaultZoneName = "GMT Standard Time";

// ---- Tcity ----
// One location. The longitude is Long: the plain word is taken by the language.
class Tcity : public TObject {
    KX_CLASS(Tcity, tn_SunSettings)
  public:
    // Makes the label bitmap at 100 x 20.
    Tcity();
    ~Tcity() override;

    int tzIndex = 0; // index in the calendar manager's zone list
    // The zone's name as stored, where this system's zone list lacks it (no zone data, another
    // system's names), and the index given in its place: written back unchanged while the
    // location keeps that index.
    std::string storedZone;
    int storedIndex = 0;
    double lat = 0;
    double Long = 0;
    // working values of the label layer
    double night = 0;
    double x = 0, y = 0, z = 0, x1 = 0, y1 = 0;
    bool front = false;
    TDateTime dt = 0;
    std::string name;
    int hjustify = hjLeft;
    int vjustify = vjTop;
    bool single = false;
    std::unique_ptr<Tbm24> bm; // the label's bitmap, owned
    // What the label's bitmap was last drawn from (texts, size, colours); empty until it is drawn.
    std::string labelKey;
    // The label layer's count of text changes when the label was last brought up to date.
    int labelGeneration = -1;
    // The font size the label was last measured or drawn at.
    int labelSize = 0;
};

// ---- Tcities ----
class Tcities : public TObject {
    KX_CLASS(Tcities, tn_SunSettings)
  public:
    Tcities() = default;
    ~Tcities() override;

    [[nodiscard]] int count() const { return getcount(); }
    [[nodiscard]] int getcount() const { return static_cast<int>(a.size()); }
    // nullptr for an index outside the list.
    [[nodiscard]] Tcity* getItem(int index) const;

    void clear();
    int add(const std::string& name);
    // An index outside the list changes nothing. (delete is taken by the language.)
    void Delete(int index);

    void loadfromIni(const TiniLite* ini);
    // The section "settings" is kept, every other section is replaced by the locations.
    void saveToIni(TiniLite* ini);
    // A file that is missing or cannot be read gives an empty list.
    void loadFromFile(const std::string& filename);
    // The locations of a locations file in place of the list's, the file becoming the list's
    // (inifile). A file that gives no location (missing, larger than maxLocationsFileBytes,
    // unreadable, no ini, no location section) changes nothing, changed included: false, with the
    // reason in error.
    bool importFile(const std::string& filename, std::string& error);
    // The ini of a locations file; one that is missing or cannot be read gives an empty ini tied to
    // no file, so that nothing is later written over it.
    [[nodiscard]] static std::unique_ptr<TiniLite> openLocations(const std::string& filename);
    // False when the file could not be read or written; error then tells why.
    bool saveToFile(const std::string& filename);
    bool saveToFile(const std::string& filename, std::string& error);
    bool updatefile();

    std::string inifile;
    std::vector<std::unique_ptr<Tcity>> a;
    bool changed = false;
    double magnify = 0;
};

// A locations file to import may hold this many bytes at most: a larger one is refused unread.
inline constexpr int64_t maxLocationsFileBytes = 16 * 1024 * 1024;

// A location's name as it is kept: without blanks at either end, which the database store drops.
[[nodiscard]] std::string locationName(const std::string& typed);

// A label measures and draws at most this many characters of its location's name; the name itself
// is kept whole.
inline constexpr int labelNameLimit = 200;
// The part of a location's name that its label shows.
[[nodiscard]] std::string labelName(const std::string& name);

// The largest rotation step, in degrees a tick, and the largest label magnification.
inline constexpr double maxRotation = 10;
inline constexpr double maxMagnify = 10;
// Puts right the settings that a damaged or hand-edited file may hold out of range, in the ini
// itself: "rotation" beyond ±maxRotation is clamped to it; a "centre long" that is no finite
// number is dropped (its readers' default 0); a "label magnify" that is no positive finite number
// is dropped (default 1), one beyond maxMagnify clamped; a location's "lat" or "long" that is no
// finite number becomes 0, a "lat" beyond ±90 is clamped. One line per change, for the log.
std::vector<std::string> checkSettings(TiniLite* ini);

// The folder where the programs find their data: the settings' "base directory" (stored) when it
// holds a frame file ("1920.bin" or "3840.bin"); else the program's own folder (own) when that
// holds one, for a program moved or reinstalled leaves a stale name behind; else stored. An empty
// stored gives own.
[[nodiscard]] std::string usableBaseDir(const std::string& stored, const std::string& own);

// The position of a Windows zone key name in the calendar manager's zone list; else that of
// "GMT Standard Time"; else 0 (-1 only when the list is empty).
int zoneIndexOf(const std::string& windowsName);
// The key name at a zone index; "GMT Standard Time" for an index outside the list.
std::string zoneNameOf(int tzIndex);

// ---- TcustomPanel ----
// The logo display's options on the settings page: the logo file, the background and the clock's
// font colours, the margin round the logo and, in portrait pages, the clock's side. Every change is
// written at once into the ini's section "settings"; the colours, the margin and the clock's side
// are live only with a logo.
class TcustomPanel : public TKXcontrol {
    KX_CLASS(TcustomPanel, tn_SunSettings)
  public:
    // The panel takes its colour from aowner when that is a library control.
    TcustomPanel(TComponent* aowner, TiniLite* ini);
    ~TcustomPanel() override;

    // Reads the keys again: a logo file that has gone is forgotten (its key emptied); captions and
    // enabled states follow.
    void reenter();
    // Lays the children out in rows: the logo button; the background colour with the margin beside
    // it; the clock's colour with the clock-side box beside it. What does not fit beside its button
    // goes to a row of its own; the rows end gp(4) above the panel's bottom. A panel narrower than
    // 100 pixels keeps them where they were.
    void doResize(TObject* sender);
    // The height that shows every row at the given width, with a narrow band above the options.
    [[nodiscard]] int heightFor(int width);
    // Every child's change or click, by sender.
    void doClick(TObject* sender);

    TiniLite* ini = nullptr; // not owned
    int colour2 = 0;         // the options box: the panel's colour 12 per cent toward black
    r_edit::Tbutton* openBut = nullptr;
    r_edit2::TsliderLite2* marginBox = nullptr;
    r_colourPick::TcolourButton* colourBut = nullptr;
    r_colourPick::TcolourButton* clockBut = nullptr;
    r_edit::TcheckBox* leftBox = nullptr;
    std::string logofile;
    // Asks the user for a logo picture (PNG, JPEG, BMP or TIFF), anchored at the open button; true
    // with the chosen file's full name. The file picker by default; while none is set the button
    // without a logo changes nothing, as a cancelled choice would.
    std::function<bool(TcustomPanel* panel, std::string& filename)> chooseLogo;

  protected:
    void Paint() override;

  private:
    void setOpenCaption();
    // The rows the children take at the given width; with place, they are laid out so.
    int flow(int width, bool place);
};

// The globe's rotation, in degrees a tick, when the settings hold none.
inline constexpr double defaultRotation = -0.5;

// The file type of locations files (".locations").
inline constexpr int locationsFileType = 216;

// The product's web address, shown in the settings page's footer.
inline constexpr const char* productWebAddress = "https://vantorel.example";

// ---- TsettingsPage ----
// The "Settings" tab: the user's locations (a list, the chosen one's details, a tree of predefined
// places to add from), the globe's display options written into the ini at once, the monitors the
// program and the wall clock run on, the wall clock's and the screen saver's buttons, and the
// customisation panel. Every child's event goes to doClick.
class TsettingsPage : public TKXcontrol {
    KX_CLASS(TsettingsPage, tn_SunSettings)
  public:
    // wordsDb: the labels' words connection; cities: the globe's locations; ini: the main ini;
    // db: the globe's places.db connection. Any may be null: what needs it stays empty. None is
    // owned.
    TsettingsPage(TComponent* aowner, TliteDb2* wordsDb, Tcities* cities, TiniLite* ini, TliteDb2* db);
    ~TsettingsPage() override;

    // Each time the tab is chosen: the monitor lists again; the rotation and centre flags cleared.
    void reenter();
    void leave() {}
    // Lays the children out and loads the options from the ini.
    void doResize(TObject* sender);
    // Every child's change or click, by sender; a place of the tree comes as its TplaceRec.
    void doClick(TObject* sender);

    TliteDb2* db = nullptr;
    std::unique_ptr<TliteDb2> zonesDb;
    TiniLite* ini = nullptr;
    Tcities* cities = nullptr;
    TliteDb2* wordsDb = nullptr;
    TcustomPanel* customPanel = nullptr;
    TmyMonitors* monitors = nullptr;
    TRect box, wallBox;
    TRect panelBox;
    r_edit::TcomboBox* tzBox = nullptr;
    r_edit::Tedit* nameEdit = nullptr;
    bool isSaver = false;
    r_edit2::TsliderLite2* magBox = nullptr;
    r_edit2::TsliderLite2* speedBox = nullptr;
    r_edit2::TsliderLite2* longBox = nullptr;
    r_edit::Tbutton* exportBut = nullptr;
    r_edit::Tbutton* importBut = nullptr;
    r_edit::Tbutton* delBut = nullptr;
    r_edit::Tbutton* wallBut = nullptr;
    r_edit::Tbutton* saverBut = nullptr;
    r_pickers::TPickLatLong* latEdit = nullptr;
    r_pickers::TPickLatLong* longEdit = nullptr;
    r_edit::TcomboBox* hjustBox = nullptr;
    r_edit::TcomboBox* vJustBox = nullptr;
    r_edit::TcomboBox* linguaBox = nullptr;
    r_edit::TcheckBox* singleBox = nullptr;
    r_edit::TcheckBox* hourbox = nullptr;
    r_edit::TcheckBox* labelBox = nullptr;
    r_edit::TcheckBox* clockBox = nullptr;
    r_edit::TcheckBox* dateBox = nullptr;
    TtzPlaces* listBox = nullptr;
    r_edit::TlistBox* listBox2 = nullptr;
    r_edit::TlistBox* monitorBox = nullptr;
    r_edit::TlistBox* monitorBox2 = nullptr;
    // Set when the centre longitude or the rotation speed was changed on the page since the last
    // reenter; read when the Globe tab comes back.
    bool centreChanged = false;
    bool speedChanged = false;

    // Asks for a locations file (".locations") to import, or with save true a name to export to,
    // anchored at the export button; true with the chosen file's full name. The file picker by
    // default; while none is set the import and export buttons change nothing, as a cancelled
    // choice would.
    std::function<bool(TsettingsPage* page, bool save, std::string& filename)> chooseLocationsFile;
    // Stores the page's state (the locations and the options) where the wall clock reads it; called
    // before the wall clock starts.
    TNotifyEvent onStore;
    // Shows that an export succeeded; unset: the "DONE" flash. A failure is shown as a message.
    TNotifyEvent onDone;

    // The footer's text.
    [[nodiscard]] static std::string footerText();
    // The selected location; null without one.
    [[nodiscard]] Tcity* selectedCity() const;

  protected:
    void Paint() override;

  private:
    // Fills a monitor list with the monitors' full names and selects name, or the first monitor
    // when none has it; the name selected.
    std::string showMonitor(r_edit::TlistBox* list, const std::string& name);
    // The wall box's height for the monitor lists as they are, and the lists placed in it.
    [[nodiscard]] int wallHeight() const;
    void placeMonitorLists();
    bool layingOut = false;
    // The details of the selected location (none: empty, zone "UTC").
    void showLocation();
    // The list of names again from the locations, the first selected and shown.
    void showList();
    // The names of the locations into the list box.
    void fillList();
    void importLocations();
    void exportLocations();
    void launchWall();
    void registerSaver();
};
