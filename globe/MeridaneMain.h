#pragma once
// The world clock's main window: the tabbed frame with the Globe and Settings pages. It prepares
// the per-user data folder, loads the settings, creates each page when its tab is first shown,
// pauses and resumes the globe as tabs change or the window is minimised or resized, zooms on keys
// and the wheel, opens the manual and saves the settings when it closes.
#include "r_LiteIni.h"
#include "r_baseForm.h"
#include "tn_earth.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TsettingsPage;

// The key of the section "settings" that numbers the saves: of two files the one with the higher
// number was written last, whatever the clock said.
inline constexpr const char* saveCountKey = "save count";

class TForm1 : public TtabForm {
    KX_CLASS(TForm1, MeridaneMain)
  public:
    explicit TForm1(TComponent* AOwner);
    ~TForm1() override;

    std::unique_ptr<TiniLite> ini;
    TglobePage* gp = nullptr;
    TsettingsPage* sp = nullptr;

    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyUp(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void FormMouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
    void doNeedpage(TObject* Sender);
    void doTab(TObject* Sender);
    void doSizechanged(TObject* Sender);
    void doHelp(TObject* Sender);
    // Stores the locations and the options in the data folder's locations.txt and locations.db as
    // the close does, the program running on (the wall clock reads them).
    void storeSettings();

    // Frames shown since the globe last resumed, and whether the first frame was shown.
    int framesShown = 0;
    bool firstFrameShown = false;

    // Where the settings came from at the start: "locations.db", "locations.txt", "the shipped
    // locations.txt", or empty when there were none to read.
    std::string settingsSource;
    // False when settings of the user's exist that could not be read (a file this program may not
    // open; the database held locked by another program and the text file unusable): the program
    // runs with what it could read, else with its own list, and the close leaves both files as
    // they are.
    bool settingsLoaded = true;
    // The number of the last save known: the files' at the start, then this program's own.
    long long loadedSaveNumber = -1;
    // How many closes took locations.txt apart again to learn its save number, the file having
    // changed since the start read it.
    int closeTextReads = 0;
    // locations.db was held locked by another program at the start and locations.txt read: whether
    // the database holds the later save is asked again at the close, which writes neither file
    // over a later save.
    bool dbUnknown = false;
    // The "base directory" of the settings when the program's own folder stands in for it for this
    // run; saved back unchanged.
    std::string storedBaseDir;
    // The failures of the last close's saves, one line each (file: reason); empty when the
    // settings were written.
    std::vector<std::string> saveFailures;
    // The last save left locations.db as it was: another program held it locked. The text file
    // holds the settings.
    bool dbLeftLocked = false;
    // The last save left locations.db as it was: it would have needed more new tables than the
    // database makes in seconds. The text file holds the settings.
    bool dbLeftLarge = false;
    // The program's exit code: not 0 after a close whose save failed.
    [[nodiscard]] int exitCode() const { return saveFailures.empty() ? 0 : 1; }

  private:
    // The start's reading of the settings (below) and the close's saving of them.
    void loadSettings();
    void saveSettings();
    // What the start found of the user's files that the user must hear of, said once: after the
    // window's first activation made the Globe page (a box shown before it would take that
    // activation), or at the close when no page was made.
    std::string startNotice;
    void sayStartNotice(bool now);
    // The save count and "last used" of the text file read while the database was held locked.
    std::string startCount, startUsed;
    // The digest of the bytes of the whole locations.txt that the start read, and its save number.
    struct TtextKnown {
        size_t digest = 0;
        long long number = 0;
    };
    std::optional<TtextKnown> textKnown;
    // The globe's renderer, made once the settings are read so that the first minute's maps are
    // made while the window and the Globe page are; the page takes it over.
    std::unique_ptr<TearthGlobe> firstGlobe;
    [[nodiscard]] bool globeShown() const;
    void pauseGlobe(bool withClock);
    void resumeGlobe(bool withClock);
    void logFrames(const std::string& when);
    void frameShown();
    uint32_t resumeTick = 0;
    bool running = false;
    bool closed = false;
};

extern TForm1* Form1;
