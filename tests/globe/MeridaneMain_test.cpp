// The main window offscreen: the data folder and its one-off move, the settings loaded from the
// database or the text file and saved at close, the Globe page made by the first activation, the
// globe paused and resumed by tabs, minimising and resizing, and zoom by keys and the wheel.
#include "MeridaneMain.h"
#include "earthtest.h"
#include "forms.h"
#include "r_date.h"
#include "r_edit.h"
#include "r_edit2.h"
#include "r_iniDb.h"
#include "screensprobe.h"
#include "screen.h"
#include "sysutils.h"
#include "tn_SunSettings.h"
#include "tn_dataFolder.h"
#include "tn_sqlite.h"
#include "winapi.h"

#include "core/filefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no error, so an absent file and an empty
// one look alike to the callers. Binary mode keeps CR LF pairs and zero bytes as they are, which
// the byte-for-byte comparisons below need.
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The folder is made first, since an ofstream does not create one. The stream is a temporary that
// closes at the end of its statement, so the text is written out before a form or a database opens
// the file. An existing file is emptied and rewritten in place, and zero bytes in the text go out
// like other bytes.
void writeAll(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The extra text goes in ahead of the location header and so belongs to [settings]. There is no
// "last used" and no save count here, so a database that a close has written, which holds both,
// outranks a file with this text.
std::string settingsText(const std::string& firstName, const std::string& extra = "") {
    return "[settings]\nshow clock=yes\n" + extra + "\n[location 1]\nname=" + firstName +
           "\nwindows name=GMT Standard Time\nlat=51.5\nlong=-0.1\n";
}

// Gives each test a fresh program folder with frame files and a shipped list naming London, and
// clears the data folder and the old one. A test that writes nothing into the data folder
// therefore sees a first start. Tests that need files there write them before making the form,
// because the form reads its settings while it is constructed.
class MainFormTest : public testing::Test {
  protected:
    // File names are joined to all three with a plain +, so each has to end in a slash.
    std::string base, d, old;
    // The base folder belongs to the shared os object and outlives a test, so the value found at
    // the start is put back in TearDown.
    std::string savedBase;
    void SetUp() override {
        savedBase = os->basedir();
        base = std::string(std::getenv("HOME")) + "/program/";
        fs::remove_all(base);
        fs::create_directories(base);
        fs::copy_file(earthtest::smallFrameFile("main-earth.bin"), base + "1920.bin");
        fs::copy_file(base + "1920.bin", base + "3840.bin");
        writeAll(base + "locations.txt", settingsText("London"));
        os->setBaseDir(base);
        d = tn_dataFolder::dataFolder();
        old = tn_dataFolder::oldDataFolder();
        fs::remove_all(d);
        // The trailing slash makes the first parent_path drop just the slash: "/a/b/" gives
        // "/a/b", and the second gives "/a". The folder around the old data folder goes too, so
        // that the first test can tell that the move itself clears it away.
        fs::remove_all(fs::path(old).parent_path().parent_path());
    }
    void TearDown() override { os->setBaseDir(savedBase); }
    // Makes the form and then calls the activation handler by hand, which is what creates the
    // Globe page. A form from make_unique alone still has a null gp, so tests that follow gp start
    // here. The caller owns the form and can destroy it when its log has to be read.
    std::unique_ptr<TForm1> activated() {
        auto f = std::make_unique<TForm1>(nullptr);
        Application->OnActivate(Application); // the application becomes active
        return f;
    }
    // Follows gp without a check, so the Globe page must exist. The timer's state is taken as the
    // sign that the globe is running or paused.
    static bool turning(TForm1& f) { return f.gp->ec->eg->timer->Enabled(); }
    // A page without cc counts as not ticking, but gp itself must not be null.
    static bool ticking(TForm1& f) { return f.gp->cc && f.gp->cc->timer->Enabled(); }
};

// The old folder names its place "Moved" and the program folder names London, so the name read
// shows which list won. The notes file is there to show that the whole folder moves, not just the
// settings. The inner block destroys the form before the folders are looked at.
TEST_F(MainFormTest, FirstStartMovesTheOldFolderAndBuildsTheDatabase) {
    writeAll(old + "locations.txt", settingsText("Moved"));
    writeAll(old + "notes.txt", "kept");
    {
        auto f = std::make_unique<TForm1>(nullptr);
        EXPECT_EQ(f->fTitle, "VANTOREL");
        EXPECT_EQ(f->getCount(), 2);
        EXPECT_EQ(f->gp, nullptr) << "no page before the first activation";
        EXPECT_EQ(f->ini->readString("location 1", "name", ""), "Moved");
        EXPECT_EQ(os->configdir(), d);
        EXPECT_TRUE(f->fmaximized);
        EXPECT_FALSE(fs::exists(d + "locations.db")) << "the close writes the database";
        f->Close();
    }
    EXPECT_EQ(readAll(d + "notes.txt"), "kept");
    EXPECT_TRUE(fs::exists(d + "locations.db"));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(fs::path(old).parent_path().parent_path())) << "the empty parent goes too";
}

// After the first close the text file is overwritten with a list that has no save count and no
// date. The database still has both from that close, so the second start must take London from it
// and pass over "Changed".
TEST_F(MainFormTest, FirstStartCopiesTheBaseFilesSecondStartReadsTheDatabase) {
    {
        auto f = activated();
        EXPECT_EQ(readAll(d + "locations.txt"), settingsText("London"));
        f->Close();
    }
    writeAll(d + "locations.txt", settingsText("Changed"));
    auto f = std::make_unique<TForm1>(nullptr);
    EXPECT_EQ(f->ini->readString("location 1", "name", ""), "London");
}

// Both files are opened while the form is still alive, so it has to be Close that wrote them and
// not the form's destructor.
TEST_F(MainFormTest, CloseSavesTheBaseFolderAndTheDateInBothFiles) {
    auto f = activated();
    ASSERT_NE(f->gp, nullptr) << "the first activation makes the Globe page";
    f->Close();
    // Just the first ten characters, the date, are compared, because the clock runs on between the
    // close and this line.
    const std::string today = getDateman()->SQLtimestamp().substr(0, 10);
    TiniLite text(d + "locations.txt");
    EXPECT_EQ(text.readString("settings", "base directory", ""), base);
    EXPECT_EQ(text.readString("settings", "last used", "").substr(0, 10), today);
    TiniDb db(d + "locations.db");
    EXPECT_EQ(db.readstring("settings", "base directory", ""), base);
    EXPECT_EQ(db.readstring("settings", "last used", "").substr(0, 10), today);
    EXPECT_EQ(db.readstring("location 1", "name", ""), "London");
}

// With no activation gp stays null, so Close has no page to gather values from and must save what
// the start loaded. The expected values are those of the shipped list.
TEST_F(MainFormTest, CloseBeforeTheGlobePageSavesTheSettingsAsLoaded) {
    auto f = std::make_unique<TForm1>(nullptr);
    ASSERT_EQ(f->gp, nullptr);
    f->Close();
    TiniLite text(d + "locations.txt");
    EXPECT_EQ(text.readString("location 1", "name", ""), "London");
    EXPECT_EQ(text.readString("settings", "show clock", ""), "yes");
}

// The spin lives in deltaR and the running state in the timers. Pausing must stop the timers and
// leave deltaR alone, or a fling would be lost on each visit to the Settings page. The globe takes
// a new speed on return just when the Settings page has marked one as changed.
TEST_F(MainFormTest, TheSettingsTabPausesAndTheGlobeTabResumesKeepingTheSpin) {
    auto f = activated();
    ASSERT_NE(f->gp, nullptr);
    f->Show();
    Application->ProcessMessagesFor(50);
    EXPECT_TRUE(turning(*f));
    EXPECT_TRUE(ticking(*f));
    f->gp->ec->eg->deltaR = 2.5; // a fling
    f->selectTab(1);
    ASSERT_NE(f->sp, nullptr);
    EXPECT_FALSE(turning(*f));
    EXPECT_FALSE(ticking(*f));
    f->selectTab(0);
    EXPECT_TRUE(turning(*f));
    EXPECT_TRUE(ticking(*f));
    EXPECT_DOUBLE_EQ(f->gp->ec->eg->deltaR, 2.5);

    // A changed rotation flag with no "rotation" stored takes the globe's default, not 0.
    f->selectTab(1);
    // The flag is set by hand, without moving the slider, so that no rotation is stored when the
    // Globe tab looks for one.
    f->sp->speedChanged = true;
    f->selectTab(0);
    EXPECT_DOUBLE_EQ(f->gp->ec->eg->deltaR, -0.5);
    // The page's rotation slider sets the speed taken back on the Globe tab; a later visit
    // without a change keeps the globe's spin.
    f->selectTab(1);
    f->sp->speedBox->setValue(-0.75);
    f->sp->doClick(f->sp->speedBox);
    f->selectTab(0);
    EXPECT_DOUBLE_EQ(f->gp->ec->eg->deltaR, -0.75);
    // The spin of 3 has to survive another round trip although the page's slider still stands at
    // -0.75. That holds only if the previous return cleared the changed flag; with the flag still
    // set, deltaR would fall back to -0.75.
    f->gp->ec->eg->deltaR = 3; // another fling
    f->selectTab(1);
    f->selectTab(0);
    EXPECT_DOUBLE_EQ(f->gp->ec->eg->deltaR, 3);
    f->Hide();
}

// The form is not closed in this test, so whatever the two files hold was put there by the button.
// The list starts with one location, which is why the added town must turn up as "location 2".
TEST_F(MainFormTest, TheWallClockButtonStoresTheLocationsAndSettingsFirst) {
    auto f = activated();
    f->Show();
    f->selectTab(1);
    ASSERT_NE(f->sp, nullptr);
    f->sp->cities->add("Road Town");
    f->sp->clockBox->setchecked(false);
    f->sp->doClick(f->sp->clockBox);
    // Shows that no database exists before the button is pressed; otherwise the checks below could
    // pass on an earlier save.
    ASSERT_FALSE(fs::exists(d + "locations.db"));
    // No saver program in this base folder: the start fails, unreported; the state is stored.
    f->sp->doClick(f->sp->wallBut);
    TiniLite text(d + "locations.txt");
    EXPECT_EQ(text.readString("location 2", "name", ""), "Road Town");
    EXPECT_EQ(text.readString("settings", "show clock", ""), "no");
    TiniDb db(d + "locations.db");
    EXPECT_EQ(db.readstring("location 2", "name", ""), "Road Town");
    EXPECT_EQ(db.readstring("settings", "show clock", ""), "no");
    EXPECT_TRUE(f->saveFailures.empty());
    f->Hide();
}

// The field is set by hand and the handler called directly. The statuses are ordered so that the
// first four each flip the state left by the one before: running, then paused by 4, resumed by 5,
// paused by 7, resumed by 1. A status that did nothing would therefore fail.
TEST_F(MainFormTest, SizeStatusesPauseAndResume) {
    auto f = activated();
    f->Show();
    Application->ProcessMessagesFor(20);
    for (const auto& [status, runs] : std::vector<std::pair<int, bool>>{{4, false}, {5, true}, {7, false}, {1, true},
                                                                      {2, true} /* not iconic: a restore */}) {
        SCOPED_TRACE(status);
        f->sizeStatus = status;
        f->doSizechanged(f.get());
        EXPECT_EQ(turning(*f), runs);
    }
    f->Hide();
}

// Each zoom in is followed by a zoom out, so every step starts from the unzoomed globe and a key
// without effect shows up. The numbers are Windows virtual key codes: 109 is the keypad minus, 38
// the up arrow and 40 the down arrow.
TEST_F(MainFormTest, KeysAndTheWheelZoomOnlyOnTheGlobePage) {
    auto f = activated();
    f->Show();
    Application->ProcessMessagesFor(20);
    auto zoomed = [&] { return f->gp->ec->eg->zoomed(); };
    uint16_t key = 187; // the main keyboard's plus
    f->FormKeyUp(f.get(), key, 0);
    EXPECT_FALSE(zoomed());
    // Through the message loop, from the globe control (the form previews its children's keys).
    SimulateKey(f->gp->ec->Handle(), VK_ADD, true);
    SimulateKey(f->gp->ec->Handle(), VK_ADD, false);
    Application->ProcessMessagesFor(20);
    EXPECT_TRUE(zoomed());
    // The zoom state reaches the settings as soon as it changes, without waiting for a close.
    EXPECT_EQ(f->ini->readString("settings", "zoomed", ""), "yes");
    key = 109;
    f->FormKeyUp(f.get(), key, 0);
    EXPECT_FALSE(zoomed());
    key = 38;
    f->FormKeyUp(f.get(), key, 0);
    EXPECT_TRUE(zoomed());
    key = 40;
    f->FormKeyUp(f.get(), key, 0);
    EXPECT_FALSE(zoomed());
    // 120 is one notch of a wheel in Windows messages, positive when it is rolled forward. The
    // wheel goes to the globe control and needs the message loop to run before its effect can be
    // seen.
    SimulateWheel(f->gp->ec->Handle(), 120, 10, 10);
    Application->ProcessMessagesFor(20);
    EXPECT_TRUE(zoomed()) << "wheel forward zooms in";
    SimulateWheel(f->gp->ec->Handle(), -120, 10, 10);
    Application->ProcessMessagesFor(20);
    EXPECT_FALSE(zoomed());
    // Not on the Settings page.
    f->selectTab(1);
    // The up arrow zoomed in a moment ago and the globe is unzoomed now, so a false result here
    // can come only from the page that is showing.
    key = 38;
    f->FormKeyUp(f.get(), key, 0);
    EXPECT_FALSE(zoomed());
    f->Hide();
}

} // namespace

namespace {

// Here the size status is 2 with the window really iconic, and the globe pauses. In
// SizeStatusesPauseAndResume the same status on a window that is not iconic lets it run, so the
// handler must look at the window as well as at the status.
TEST_F(MainFormTest, MinimisingPausesRestoringResumes) {
    auto f = activated();
    f->Show();
    Application->ProcessMessagesFor(20);
    ASSERT_TRUE(turning(*f));
    f->doMouseDown(f.get(), mbLeft, 8, 0, 0); // nothing hit: nothing happens
    EXPECT_TRUE(turning(*f));
    f->Perform(WM_SYSCOMMAND, SC_MINIMIZE, 0); // as the caption's minimise button does
    Application->ProcessMessagesFor(20);
    EXPECT_TRUE(IsIconic(f->Handle()));
    EXPECT_EQ(f->sizeStatus, 2);
    EXPECT_FALSE(turning(*f));
    f->Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    Application->ProcessMessagesFor(20);
    EXPECT_FALSE(IsIconic(f->Handle()));
    EXPECT_TRUE(turning(*f));
    f->Hide();
}

// Three resize events follow each other at about 60 ms, less than the 200 ms of rest, so the globe
// must stay paused between them. Only after the last one may it start again, with the page laid
// out at the final size.
TEST_F(MainFormTest, AWindowSystemResizePausesUntilItRests) {
    auto f = activated();
    f->Show();
    Application->ProcessMessagesFor(20);
    const int w = f->Width() - 100, h = f->Height() - 80;
    using clock = std::chrono::steady_clock;
    // The widths told are w, w + 1 and w + 2, so the width checked at the end shows that the last
    // event counted. The size travels as Windows packs it, with the width in the low 16 bits and
    // the height in the next 16.
    for (int i = 0; i < 3; ++i) {
        // The resize events the layer tells while an edge is dragged.
        const auto told = clock::now();
        // The time was taken before this event is told, so the measured span can only be longer
        // than the true time since the event. A span under 150 ms thus proves that the 200 ms of
        // rest are not over, with 50 ms to spare.
        f->Perform(WM_SIZE, SIZE_RESTORED, (w + i) | ((h + i) << 16));
        EXPECT_EQ(f->sizeStatus, 4);
        EXPECT_FALSE(turning(*f));
        Application->ProcessMessagesFor(60);
        // The resize rests 200 ms after its last event; on a loaded machine the 60 ms asked for
        // can last longer than that, and then resting is right.
        if (clock::now() - told < std::chrono::milliseconds(150)) {
            EXPECT_FALSE(turning(*f)) << "still resizing";
        }
    }
    // Waits for the rest to end, in steps of 10 ms and 2,000 steps at most, about 20 seconds. It
    // stops at the first step that finds the globe turning, so a quick machine loses no time.
    for (int i = 0; i < 2000 && !turning(*f); ++i) Application->ProcessMessagesFor(10);
    EXPECT_TRUE(turning(*f));
    EXPECT_EQ(f->Width(), w + 2);
    EXPECT_EQ(f->gp->BoundsRect(), f->fclient) << "the page is laid out once the resize rests";
    f->Hide();
}

} // namespace

// ---- damaged settings files at the start and failed saves at the close ----

namespace {

// The user's own list, as a close of the program writes it; with a save number from 0 on, as this
// version's close writes it.
std::string userText(const std::string& name, const std::string& lastUsed, int saveNumber = -1) {
    // The default of -1 leaves the "save count" line out altogether, which makes a list that can
    // be ranked by its date alone. The second place has nothing but the name "Second", and the
    // tests look for it to tell the user's own list from the shipped one.
    return "[settings]\r\nshow clock=yes\r\nlast used=" + lastUsed + "\r\n" +
           (saveNumber >= 0 ? "save count=" + std::to_string(saveNumber) + "\r\n" : "") + "\r\n[location 1]\r\nname=" +
           name + "\r\nwindows name=GMT Standard Time\r\nlat=48.85\r\nlong=2.35\r\n\r\n[location 2]\r\nname=Second\r\n\r\n";
}

// Builds a database by the program's own route: the text goes to a file beside the target, is read
// as an ini, put into stored form and saved. The helper file is removed so that the data folder
// holds nothing extra. A failed ASSERT leaves this function alone, and the calling test runs on
// with the failure recorded.
void writeDb(const std::string& file, const std::string& text) {
    const std::string tmp = file + ".text";
    writeAll(tmp, text);
    const TKXini source(tmp, true);
    std::string error;
    ASSERT_TRUE(TiniDb::saveIni(file, TiniDb::asStored(source).get(), error)) << error;
    fs::remove(tmp);
}

// The names of the files in a folder that begin with prefix.
std::vector<std::string> filesStarting(const std::string& dir, const std::string& prefix) {
    // The name must begin with the prefix: rfind from position 0 can match nowhere else.
    // "locations " with its blank finds the copies set aside under a longer name and passes over
    // locations.txt and locations.db. The folder has to exist, and the order of the names is not
    // fixed, so callers check the count before they use the first.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
    return out;
}

std::string firstName(const std::string& file) {
    TiniLite ini(file);
    return ini.readString("location 1", "name", "");
}

// When the database does not read as good, the reason comes back in brackets. It equals none of
// the expected names, so the comparison fails and its message says why.
std::string dbFirstName(const std::string& file) {
    std::unique_ptr<TiniLite> ini;
    std::string reason;
    if (TiniDb::readSettings(file, ini, reason) != dsGood) return "(" + reason + ")";
    return ini->readString("location 1", "name", "");
}

} // namespace

// Each case lays out the data folder, starts the form, closes it and then checks four things:
// where the settings came from, which place is first, what the log says and what both files hold
// afterwards. "Paris" marks the text file, "Rome" the database and "London" the shipped list, so a
// wrong source shows in the name.
TEST_F(MainFormTest, DamagedSettingsFilesLoseNoLocations) {
    const std::string older = "2024-01-01 10:00:00", newer = "2024-02-01 10:00:00";
    std::string goodDb;
    {
        // The sample database is built in the program folder, because the data folder is wiped
        // before every case. Its bytes are kept in memory, and the cases cut or garble them.
        const std::string scratch = base + "scratch.db";
        writeDb(scratch, userText("Paris", older));
        goodDb = readAll(scratch);
    }
    const std::string shipped = readAll(base + "locations.txt");
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* source;  // where the settings come from
        const char* first;   // the first location's name after the start and after the close
        const char* logged;  // what the log says of the fault
        std::function<void()> check; // after the close
    };
    // Declared ahead of the cases because their functions capture it by reference: setup takes the
    // lock and check gives it up. In between it has to hold through both the start and the close
    // of the form.
    std::unique_ptr<TliteDb2> locker;
    const Case cases[] = {
        {"database cut short", [&] {
             writeAll(d + "locations.txt", userText("Paris", older));
             // The first 4,096 bytes keep the SQLite header at the front of the file while what
             // lay behind them is gone. The file still looks like a database, and the damage shows
             // only when more of it is read.
             writeAll(d + "locations.db", goodDb.substr(0, 4096));
         }, "locations.txt", "Paris", "locations.db set aside", [&] {
             // The count is asserted before the first name is used, as an empty list has no
             // element 0.
             ASSERT_EQ(filesStarting(d, "locations ").size(), 1u);
             EXPECT_EQ(readAll(d + filesStarting(d, "locations ")[0]), goodDb.substr(0, 4096)) << "kept as it was";
         }},
        {"database not a database", [&] {
             writeAll(d + "locations.txt", userText("Paris", older));
             writeAll(d + "locations.db", "[settings]\r\nthis is text\r\n");
         }, "locations.txt", "Paris", "it is not a database", nullptr},
        {"database empty", [&] {
             writeAll(d + "locations.txt", userText("Paris", older));
             // SQLite opens a file of no length as an empty database, so the fault reported is a
             // table that does not exist and not a wrong file format.
             writeAll(d + "locations.db", "");
         }, "locations.txt", "Paris", "it has no table settings", nullptr},
        {"database with an empty settings table", [&] {
             writeAll(d + "locations.txt", userText("Paris", older));
             TiniDb made(d + "locations.db"); // what a start killed half-way used to leave
         }, "locations.txt", "Paris", "its table settings is empty", nullptr},
        {"database pages garbled", [&] {
             writeAll(d + "locations.txt", userText("Paris", older));
             std::string garbled = goodDb;
             // Everything after the first 4,096 bytes is overwritten, so the header and the file's
             // length stay right and just the contents are wrong.
             for (size_t i = 4096; i < garbled.size(); ++i) garbled[i] = static_cast<char>(i * 13);
             writeAll(d + "locations.db", garbled);
         }, "locations.txt", "Paris", "locations.db set aside", nullptr},
        {"database locked", [&] {
             writeAll(d + "locations.txt", userText("Paris", older));
             writeDb(d + "locations.db", userText("Rome", older));
             locker = std::make_unique<TliteDb2>();
             locker->setDatabase(d + "locations.db");
             // The exclusive transaction is left open and the inserted row is not committed.
             // Closing the connection rolls it back, so the database still holds "Rome" and no
             // trace of the row when check looks at it.
             locker->RawExecSQL("BEGIN EXCLUSIVE");
             locker->RawExecSQL("INSERT INTO settings VALUES ('k','v',NULL)");
         }, "locations.txt", "Paris", "locations.db still cannot be read (another program holds it locked)", [&] {
             // The lock has to go first, or the database could not be read by the lines below.
             locker.reset();
             for (const std::string& f : filesStarting(d, "locations "))
                 EXPECT_EQ(f.find("damaged"), std::string::npos) << "a locked database is not set aside";
             EXPECT_EQ(dbFirstName(d + "locations.db"), "Rome") << "the database is left to the program that holds it";
             EXPECT_EQ(firstName(d + "locations.txt"), "Paris");
         }},
        {"database locked, text empty", [&] {
             // Neither file can give any settings here: one is empty and the other is locked. The
             // program starts on the shipped list but must not save it, since the locked database
             // may still hold the user's places.
             writeAll(d + "locations.txt", "");
             writeDb(d + "locations.db", userText("Rome", older));
             locker = std::make_unique<TliteDb2>();
             locker->setDatabase(d + "locations.db");
             locker->RawExecSQL("BEGIN EXCLUSIVE");
             locker->RawExecSQL("INSERT INTO settings VALUES ('k','v',NULL)");
         }, "the shipped locations.txt", "London", "the settings were not saved", [&] {
             locker.reset();
             EXPECT_EQ(readAll(d + "locations.txt"), "") << "nothing written over what could not be read";
             EXPECT_EQ(dbFirstName(d + "locations.db"), "Rome");
         }},
        {"text saved after the database", [&] {
             // Neither file has a save number, so "last used" decides: February in the text file
             // beats January in the database. The next case swaps the dates and expects the
             // database.
             writeAll(d + "locations.txt", userText("Paris", newer));
             writeDb(d + "locations.db", userText("Rome", older));
         }, "locations.txt", "Paris", "locations.txt was saved after locations.db", nullptr},
        {"database saved after the text", [&] {
             writeAll(d + "locations.txt", userText("Paris", older));
             writeDb(d + "locations.db", userText("Rome", newer));
         }, "locations.db", "Rome", "settings from locations.db", nullptr},
        {"text empty, no database", [&] { writeAll(d + "locations.txt", ""); },
         "the shipped locations.txt", "London", "settings from the shipped locations.txt", nullptr},
        {"text not settings, no database", [&] { writeAll(d + "locations.txt", std::string("\x00\x01garbage", 9)); },
         "the shipped locations.txt", "London", "locations.txt holds no settings: kept as", [&] {
             // The length is given because the text begins with a zero byte, at which a plain
             // literal would end at once. Two control bytes and the seven letters of "garbage"
             // make 9.
             EXPECT_EQ(readAll(d + "locations.txt.bad"), std::string("\x00\x01garbage", 9));
         }},
        {"text not settings, good database", [&] {
             // A key that stands under no section header does not count as settings, so the file
             // is put aside and the database is used, although neither has a save number.
             writeAll(d + "locations.txt", "name=Lost\r\n");
             writeDb(d + "locations.db", userText("Rome", older));
         }, "locations.db", "Rome", "locations.txt holds no settings: kept as", [&] {
             EXPECT_EQ(readAll(d + "locations.txt.bad"), "name=Lost\r\n");
         }},
        {"temporaries of a killed save", [&] {
             writeAll(d + "locations.txt", userText("Paris", older));
             writeAll(d + ".locations.txt.~4194304-1.tmp", "half");
             writeAll(d + ".locations.db.~4194304-2.tmp", "half");
         }, "locations.txt", "Paris", "left by a save that was cut short", [&] {
             EXPECT_TRUE(filesStarting(d, ".locations").empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(d);
        fs::create_directories(d);
        c.setup();
        // Stays in force to the end of the iteration, so it covers the start as well as the close;
        // in the locked cases both of them meet the lock.
        const TiniDb::TlockWait wait(200);
        auto f = std::make_unique<TForm1>(nullptr);
        EXPECT_EQ(f->settingsSource, c.source);
        EXPECT_EQ(f->ini->readString("location 1", "name", ""), c.first);
        f->Close();
        // Taken from the form before it is destroyed. The first says whether the close was
        // entitled to save at all, the second whether the database could be written too. Where
        // either is false, the case's own check looks at the files instead.
        const bool saved = f->settingsLoaded && !f->dbUnknown, dbSaved = saved && !f->dbLeftLocked;
        f.reset();
        const std::string log = readAll(d + "log.txt");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // Runs ahead of the general checks because the locked cases give up their lock in it.
        if (c.check) c.check();
        if (saved) {
            EXPECT_EQ(firstName(d + "locations.txt"), c.first);
            if (dbSaved) {
                EXPECT_EQ(dbFirstName(d + "locations.db"), c.first);
            }
            // On a "London" case the second place must match the shipped list, which has just one,
            // so both sides are empty. In the other cases it must be the user's "Second".
            EXPECT_EQ(TiniLite(d + "locations.txt").readString("location 2", "name", ""),
                      std::string(c.first) == "London" ? TiniLite(base + "locations.txt").readString("location 2", "name", "") : "Second");
        }
    }
    (void)shipped;
}

// The rules for choosing between two readable files, in order: the higher save number wins
// whatever the dates say, a number beats none, and on equal numbers the text file wins because a
// close writes it first. A file that cannot be opened is out of the choice, and then neither file
// is written, so the next start can choose again with both.
TEST_F(MainFormTest, TheLaterSaveWinsAndFilesThatCannotBeOpenedAreKept) {
    const std::string older = "2024-01-01 10:00:00", newer = "2024-02-01 10:00:00";
    const std::string txt = d + "locations.txt", dbf = d + "locations.db";
    // Takes every permission away, owner's included. The counterpart below gives reading and
    // writing back before the second start and passes over a file that is not there.
    auto unopenable = [](const std::string& file) { fs::permissions(file, fs::perms::none); };
    auto openable = [&] {
        for (const std::string& f : {txt, dbf})
            if (fs::exists(f)) fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
    };
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* source;      // where the settings come from
        const char* first;       // the first location's name after the start
        const char* logged;      // what the log says
        bool textKept, dbKept;   // the file's bytes after the close are those before the start
        const char* next;        // the first location's name at the next start, the files openable
    };
    // Example from the first case: the text file has save 5 and the January date, the database
    // save 4 and the February date. By date "Rome" would win, by number "Paris" does.
    const Case cases[] = {
        {"the clock set back: the text file's save is the later", [&] {
             writeAll(txt, userText("Paris", older, 5));
             writeDb(dbf, userText("Rome", newer, 4));
         }, "locations.txt", "Paris",
         "locations.txt was saved after locations.db (save 5 against 4), though its \"last used\" is earlier",
         false, false, "Paris"},
        {"two closes in one second", [&] {
             writeAll(txt, userText("Paris", older, 5));
             writeDb(dbf, userText("Rome", older, 4));
         }, "locations.txt", "Paris", "(save 5 against 4), though its \"last used\" is the same", false, false, "Paris"},
        {"the database's save is the later, whatever the clock says", [&] {
             writeAll(txt, userText("Paris", newer, 4));
             writeDb(dbf, userText("Rome", older, 5));
         }, "locations.db", "Rome", "locations.db was saved after locations.txt (save 5 against 4)", false, false, "Rome"},
        {"one save number: the text file, written first", [&] {
             writeAll(txt, userText("Paris", older, 5));
             writeDb(dbf, userText("Rome", older, 5));
         }, "locations.txt", "Paris", "settings from locations.txt", false, false, "Paris"},
        {"a numbered text file over an older version's database", [&] {
             writeAll(txt, userText("Paris", older, 1));
             writeDb(dbf, userText("Rome", newer));
         }, "locations.txt", "Paris", "locations.txt was saved after locations.db (save 1 against none)", false, false,
         "Paris"},
        {"the text file cannot be opened", [&] {
             // The text file has the later number, 6 against 5, but cannot be read, so this run
             // uses "Rome". Saving that would bury the later list under a new number. Because
             // nothing is written, the next start finds 6 against 5 again and reads "Paris".
             writeAll(txt, userText("Paris", older, 6));
             writeDb(dbf, userText("Rome", older, 5));
             unopenable(txt);
         }, "locations.db", "Rome", "locations.txt cannot be opened (Permission denied): it is left as it is", true, true,
         "Paris"},
        {"the database cannot be opened", [&] {
             writeAll(txt, userText("Paris", older, 5));
             writeDb(dbf, userText("Rome", older, 6));
             unopenable(dbf);
         }, "locations.txt", "Paris", "locations.db: it cannot be opened (Permission denied): it is left as it is", true,
         true, "Rome"},
        {"neither file can be opened", [&] {
             writeAll(txt, userText("Paris", older, 5));
             writeDb(dbf, userText("Rome", older, 5));
             unopenable(txt);
             unopenable(dbf);
         }, "the shipped locations.txt", "London", "the settings were not saved", true, true, "Paris"},
        {"the text file cannot be opened, no database", [&] {
             writeAll(txt, userText("Paris", older, 5));
             unopenable(txt);
         }, "the shipped locations.txt", "London", "the settings were not saved", true, true, "Paris"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(d);
        fs::create_directories(d);
        c.setup();
        const std::string textBefore = readAll(txt), dbBefore = readAll(dbf);
        {
            // Permission bits do not hold back a process with root's powers, so these are given up
            // while the form starts and closes. The block ends before the files are read again and
            // their permissions restored.
            const WithoutFilePowers asAUser;
            auto f = std::make_unique<TForm1>(nullptr);
            EXPECT_EQ(f->settingsSource, c.source);
            EXPECT_EQ(f->ini->readString("location 1", "name", ""), c.first);
            f->Close();
        }
        const std::string log = readAll(d + "log.txt");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        if (c.textKept || c.dbKept) {
            // Said once, in a box the non-interactive run leaves in the log.
            EXPECT_NE(log.find("] This file cannot be opened: "), std::string::npos) << log;
            EXPECT_TRUE(filesStarting(d, "locations ").empty() && !fs::exists(txt + ".bad")) << "nothing set aside";
        }
        EXPECT_EQ(readAll(txt) == textBefore, c.textKept);
        // An empty text means that there was no database, or none this process could read, so
        // there are no bytes to compare.
        if (!dbBefore.empty()) {
            EXPECT_EQ(readAll(dbf) == dbBefore, c.dbKept);
        }
        openable();
        // The second start runs with both files readable again. It shows that a file left alone is
        // still of use, and that a save made in the first run is the one that wins now.
        auto again = std::make_unique<TForm1>(nullptr);
        EXPECT_EQ(again->ini->readString("location 1", "name", ""), c.next);
    }
}

// The form loads save 7, then 8 and 9 appear on the disk behind its back. Numbering on from its
// own 7 would give 8, and the database's 9 would beat the close just made. The close looks at both
// files first and writes 9 + 1 = 10.
TEST_F(MainFormTest, EachSaveNumbersOnPastEverySaveOnTheDisk) {
    writeAll(d + "locations.txt", userText("Paris", "2024-01-01 10:00:00", 7));
    auto f = std::make_unique<TForm1>(nullptr);
    // Another program beside this one closes meanwhile, and one more.
    writeAll(d + "locations.txt", userText("Rome", "2024-01-01 10:00:00", 8));
    writeDb(d + "locations.db", userText("Rome", "2024-01-01 10:00:00", 9));
    f->Close();
    f.reset();
    EXPECT_EQ(TiniLite(d + "locations.txt").readString("settings", "save count", ""), "10");
    std::unique_ptr<TiniLite> stored;
    std::string reason;
    ASSERT_EQ(TiniDb::readSettings(d + "locations.db", stored, reason), dsGood) << reason;
    EXPECT_EQ(stored->readString("settings", "save count", ""), "10");
    f = std::make_unique<TForm1>(nullptr);
    EXPECT_EQ(f->ini->readString("location 1", "name", ""), "Paris") << "this program's close was the last";
    // The form has loaded save 10, so this save becomes 11. The number is also set in the settings
    // in memory, not just in the files.
    f->storeSettings(); // the wall clock's launch saves too
    EXPECT_EQ(f->ini->readString("settings", "save count", ""), "11");
}

// closeTextReads tells how often the close had to parse the text file again. The close needs that
// file's save number to go past it, but parsing can be left out when the file is still the one the
// start read. The number must come out right either way: 7 becomes 8 without a second read.
TEST_F(MainFormTest, TheCloseTakesTheTextFileApartAgainOnlyWhenItChanged) {
    const std::string txt = d + "locations.txt";
    auto f = std::make_unique<TForm1>(nullptr); // the first start: the shipped file copied
    f->Close();
    EXPECT_EQ(f->closeTextReads, 0) << "the copy of the shipped file, unchanged";
    EXPECT_EQ(TiniLite(txt).readString("settings", "save count", ""), "1");
    writeAll(txt, userText("Paris", "2024-01-01 10:00:00", 7));
    // The new form is built before the assignment destroys the closed one, so for a moment both
    // exist. The new one sees the files just as the Close above, and the text written since, left
    // them.
    f = std::make_unique<TForm1>(nullptr);
    f->Close();
    EXPECT_EQ(f->closeTextReads, 0) << "the file the start read, unchanged";
    f.reset();
    EXPECT_EQ(TiniLite(txt).readString("settings", "save count", ""), "8");
    // Another program rewrites the file in place, with a later number and the same length.
    f = std::make_unique<TForm1>(nullptr);
    std::string text = readAll(txt);
    const size_t at = text.find("save count=8");
    ASSERT_NE(at, std::string::npos);
    // "save count=8" has 12 characters and so has its replacement, so the file keeps its length
    // and a look at the size alone would miss the change. The close must then write 9 + 1 = 10.
    text.replace(at, 12, "save count=9");
    writeAll(txt, text);
    f->Close();
    EXPECT_EQ(f->closeTextReads, 1);
    f.reset();
    EXPECT_EQ(TiniLite(txt).readString("settings", "save count", ""), "10");
    std::unique_ptr<TiniLite> stored;
    std::string reason;
    ASSERT_EQ(TiniDb::readSettings(d + "locations.db", stored, reason), dsGood) << reason;
    EXPECT_EQ(stored->readString("settings", "save count", ""), "10");
}

// A save that runs out of space must leave the file it was to replace untouched, byte for byte.
// Both failures have to be recorded, the text file's first, and the exit code has to tell of them.
TEST_F(MainFormTest, FailedSavesAreLoggedAndShownTheOldFilesStayWhole) {
    writeAll(d + "locations.txt", userText("Paris", "2024-01-01 10:00:00"));
    writeDb(d + "locations.db", userText("Paris", "2024-01-01 10:00:00"));
    const std::string text = readAll(d + "locations.txt"), db = readAll(d + "locations.db");
    auto f = std::make_unique<TForm1>(nullptr);
    f->ini->writeString("location 1", "name", std::string(4096, 'n')); // more than the disk takes
    {
        // The limit holds for this block alone, so the checks afterwards read and write normally.
        // The name of 4,096 characters does not fit into 2,048 bytes, so neither save can succeed.
        // If the limit were not in force the saves would go through, hence the assertion.
        FullDisk full(2048);
        ASSERT_TRUE(full.active);
        f->Close();
    }
    // Asserted, because the two elements are used by index below.
    ASSERT_EQ(f->saveFailures.size(), 2u);
    EXPECT_EQ(f->exitCode(), 1) << "a failed job";
    EXPECT_EQ(f->saveFailures[0].rfind(d + "locations.txt: ", 0), 0u) << f->saveFailures[0];
    EXPECT_EQ(f->saveFailures[1].rfind(d + "locations.db: ", 0), 0u) << f->saveFailures[1];
    // The log's own file could not grow on the full disk either: its lines in memory.
    const std::string log = earthtest::logText();
    f.reset();
    EXPECT_NE(log.find("could not save " + d + "locations.txt: "), std::string::npos) << log;
    EXPECT_NE(log.find("could not save " + d + "locations.db: "), std::string::npos);
    // The box, in this program's non-interactive mode, leaves its text in the log.
    EXPECT_NE(log.find("The settings could not be saved."), std::string::npos);
    EXPECT_EQ(readAll(d + "locations.txt"), text);
    EXPECT_EQ(readAll(d + "locations.db"), db);
    EXPECT_TRUE(filesStarting(d, ".locations").empty()) << "no temporary left";
}

// Bad values are put right as they are loaded, each in its own way: rotation 45 is clamped to 10,
// a latitude of 1e300 to 90, and a negative magnification is dropped. The missing base folder is
// replaced for this run only, while the stored one goes back to the file as it was.
TEST_F(MainFormTest, AStaleBaseFolderAndSettingsOutOfRange) {
    writeAll(d + "locations.txt",
             "[settings]\r\nbase directory=/nowhere/program/\r\nrotation=45\r\ncentre long=12\r\nlabel magnify=-2\r\n"
             "[location 1]\r\nname=Far\r\nlat=1e300\r\nlong=-0.5\r\n");
    auto f = std::make_unique<TForm1>(nullptr);
    EXPECT_EQ(os->basedir(), base) << "the program's folder stands in";
    EXPECT_EQ(f->ini->readString("settings", "rotation", ""), "10.000000");
    // The default "gone" comes back only when the key does not exist, which tells a dropped value
    // from one that was kept or emptied.
    EXPECT_EQ(f->ini->readString("settings", "label magnify", "gone"), "gone");
    EXPECT_DOUBLE_EQ(f->ini->readFloatUK("location 1", "lat", 0), 90);
    f->Close();
    f.reset();
    const std::string log = readAll(d + "log.txt");
    EXPECT_NE(log.find("the base directory /nowhere/program/ holds no frame file"), std::string::npos) << log;
    EXPECT_NE(log.find("rotation=45: out of range, clamped"), std::string::npos);
    EXPECT_NE(log.find("label magnify=-2: not a positive number"), std::string::npos);
    EXPECT_NE(log.find("lat=1e300: out of range, clamped"), std::string::npos);
    EXPECT_EQ(TiniLite(d + "locations.txt").readString("settings", "base directory", ""), "/nowhere/program/")
        << "the stored folder is saved back as it was";
}

// ---- screens of their own ----

// Runs only as the child of EachWindowTakesTheScreenItIsOnOrAskedFor, under two screens that are
// desktops of their own (both begin at (0, 0), as X screens do): the window's box and monitor,
// first with no monitor asked for, then with the second asked for.
TEST_F(MainFormTest, ScreensProbe) {
    // The variable names the file for the results. Without it the test has no screens prepared and
    // skips itself, so an ordinary run of all tests passes over it.
    const char* out = std::getenv("KX_PROBE_OUT");
    if (!out) GTEST_SKIP() << "runs only as the child of EachWindowTakesTheScreenItIsOnOrAskedFor";
    std::ofstream f(out);
    for (const bool second : {false, true}) {
        // The text goes into [settings] and has to be on the disk before the form is made, as the
        // form reads it while starting.
        if (second) writeAll(d + "locations.txt", settingsText("London", "current monitor=" + os->monitors->getFullName(1)));
        auto form = std::make_unique<TForm1>(nullptr);
        form->Show();
        Application->ProcessMessagesFor(20);
        const HMONITOR on = MonitorFromWindow(form->Handle(), MONITOR_DEFAULTTONULL);
        // Both screens begin at (0, 0), so the window's position cannot tell them apart. The
        // monitor is therefore written out as well, as 2 when its handle is that of the second one
        // and as 1 otherwise.
        f << form->Left() << "," << form->Top() << " " << form->Width() << "x" << form->Height() << " on "
          << (on == reinterpret_cast<HMONITOR>(os->monitors->getItem(1)->handle) ? 2 : 1) << "\n";
        form->Close();
        form.reset();
        // The close has just saved a text file and a database with a number and a date. Left in
        // place, that database would outrank the plain text written for the second round, and the
        // monitor asked for would be ignored.
        fs::remove_all(d);
    }
}

// Runs the probe in a child process under two screens of different size and reads one line for
// each round. If the child wrote fewer lines, the strings stay empty and the comparisons fail with
// the child's log as the message.
TEST(MainFormScreens, EachWindowTakesTheScreenItIsOnOrAskedFor) {
    const std::string dir = std::string(std::getenv("HOME")) + "/screens/";
    fs::create_directories(dir);
    const int rc = runProbeOnScreens(dir, {{"First", 0, 0, 1920, 1080}, {"Second", 0, 0, 1280, 1024}},
                                     "MainFormTest.ScreensProbe");
    const std::string out = dir + "out.txt", log = dir + "child.log";
    ASSERT_EQ(rc, 0) << readAll(log);
    std::ifstream f(out);
    std::string first, second;
    std::getline(f, first);
    std::getline(f, second);
    EXPECT_EQ(first, "0,0 1920x1077 on 1") << readAll(log);
    EXPECT_EQ(second, "0,0 1280x1024 on 2") << "asked for by \"current monitor\"";
}

// ---- text files that do not read whole, odd files and numbers at the start ----

namespace {

// A list of the user's as a close writes it: count places named A, B, C ...; with a save number
// from 0 on. Each section ends with a blank line, as the close writes it.
std::string placesText(int count, int saveNumber, const std::string& lastUsed = "2024-01-01 10:00:00",
                       const std::string& lineEnd = "\r\n") {
    // Example for the second place: header "[location 2]", name B, latitude 2.500000 and longitude
    // 20.250000. Every place has the same six keys, which lets the program notice that a last
    // section was cut short. The letters run from A, so a count above 26 would leave the alphabet.
    std::string s = "[settings]" + lineEnd + "show clock=yes" + lineEnd + "last used=" + lastUsed + lineEnd;
    if (saveNumber >= 0) s += "save count=" + std::to_string(saveNumber) + lineEnd;
    s += lineEnd;
    for (int i = 1; i <= count; ++i)
        s += "[location " + std::to_string(i) + "]" + lineEnd +
             "name=" + std::string(1, static_cast<char>('A' + i - 1)) + lineEnd +
             "windows name=Tokyo Standard Time" + lineEnd + "lat=" + std::to_string(i) + ".500000" + lineEnd +
             "long=" + std::to_string(i * 10) + ".250000" + lineEnd + "hjustify=centre" + lineEnd +
             "vjustify=top" + lineEnd + lineEnd;
    return s;
}

// The names of the locations of an ini in order, joined: "ABCDEFG".
template <class TIni> std::string namesOf(const TIni& ini) {
    // Sections are chosen by "location" in small letters anywhere in the name, so "[Location 2]"
    // is passed over. A place without a name adds "?", so it still shows in the result.
    std::string s;
    for (int i = 0; i < ini.sections()->Count(); ++i)
        if (ini.sections()->Strings(i).find("location") != std::string::npos)
            s += ini.readString(ini.sections()->Strings(i), "name", "?");
    return s;
}

std::string textNames(const std::string& file) {
    return namesOf(TiniLite(file));
}

std::string dbNames(const std::string& file) {
    std::unique_ptr<TiniLite> ini;
    std::string reason;
    if (TiniDb::readSettings(file, ini, reason) != dsGood) return "(" + reason + ")";
    return namesOf(*ini);
}

} // namespace

// A damaged text file must lose to a whole database even with the higher save number. All the
// texts here are numbered later than the database's 5, so a start that went by numbers alone would
// pick the damaged list.
TEST_F(MainFormTest, ATextFileThatDoesNotReadWholeNeverWins) {
    const std::string txt = d + "locations.txt", dbf = d + "locations.db";
    const std::string whole = placesText(7, 5);
    // Zero bytes over the fourth and fifth locations, as a damaged disk leaves them.
    std::string zeroed = whole;
    const size_t from = zeroed.find("[location 4]"), to = zeroed.find("[location 6]");
    // The bytes are overwritten and not removed, so the file keeps its length and the sections
    // before and after stay where they were.
    std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(from),
              zeroed.begin() + static_cast<std::ptrdiff_t>(to), '\0');
    // Cuts straight after "name=G", with no line end. The last section is left with a name and
    // none of its other five keys.
    const std::string cutInName = whole.substr(0, whole.find("name=G") + 6);
    // Also cut within a line, but the last section still has all its keys and just the final value
    // is shortened. The expected result is that the file is not taken as damaged.
    const std::string cutInValue = whole.substr(0, whole.rfind("vjustify=top") + 10); // "vjustify=t"
    std::string noKeys = "[settings]\r\nshow clock=yes\r\nsave count=9\r\n\r\n";
    for (int i = 1; i <= 3; ++i) noKeys += "[location " + std::to_string(i) + "]\r\n\r\n";
    const std::string zeroLine = std::to_string(
        1 + std::count(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(from), '\n'));
    struct Case {
        const char* name;
        std::string text;   // locations.txt, numbered 6 where it has a number: later than the database
        bool withDb;        // a whole locations.db of the seven, numbered 5
        bool damaged;       // set aside and said on screen
        const char* source; // where the settings come from
        const char* names;  // the locations read, and saved in both files at the close
        std::string logged; // the log's line on the text file
    };
    // Turns save 5 into save 6 on a copy, leaving the caller's text alone. A text without that
    // line comes back unchanged.
    const auto later = [](std::string t) {
        const size_t at = t.find("save count=5");
        if (at != std::string::npos) t.replace(at, 12, "save count=6");
        return t;
    };
    const Case cases[] = {
        {"zero bytes over two locations", later(zeroed), true, true, "locations.db", "ABCDEFG",
         "locations.txt is damaged (line " + zeroLine + " holds bytes that are not text): kept as "},
        {"cut in the last name", later(cutInName), true, true, "locations.db", "ABCDEFG",
         "locations.txt is damaged (it ends in the middle of a line, in its last section [location 7], which "
         "lacks "
         "\"hjustify\" that every other location has: the file was cut short)"},
        {"cut in a value, the section whole", later(cutInValue), true, false, "locations.txt", "ABCDEFG",
         "locations.txt was saved after locations.db (save 6 against 5)"},
        {"a location of a name alone added at the end", later(whole + "[location 8]\r\nname=H\r\n"), true,
         false, "locations.txt", "ABCDEFGH", "settings from locations.txt: 8 locations"},
        {"location sections without a key", noKeys, true, true, "locations.db", "ABCDEFG",
         "none of its 3 location sections holds a key"},
        {"cut, and no database: what could be read", later(cutInName), false, true, "locations.txt",
         "ABCDEFG", "locations.txt is damaged (it ends in the middle of a line"},
        {"zero bytes, and no database: what could be read", later(zeroed), false, true, "locations.txt",
         "ABCFG", "line " + zeroLine + " holds bytes that are not text"},
        {"line ends of a CR alone", later(placesText(7, 5, "2024-01-01 10:00:00", "\r")), true, false,
         "locations.txt", "ABCDEFG", "locations.txt was saved after locations.db (save 6 against 5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(d);
        fs::create_directories(d);
        writeAll(txt, c.text);
        // The database is always the whole list of seven, whatever was done to the text, so
        // "ABCDEFG" shows that nothing was lost.
        if (c.withDb) writeDb(dbf, whole);
        {
            auto f = std::make_unique<TForm1>(nullptr);
            EXPECT_EQ(f->settingsSource, c.source);
            EXPECT_EQ(namesOf(*f->ini), c.names);
            f->Close();
        }
        const std::string log = readAll(d + "log.txt");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        if (c.damaged) {
            // Set aside whole and said on screen (the non-interactive box leaves its text in the log).
            EXPECT_EQ(readAll(txt + ".bad"), c.text);
            EXPECT_NE(log.find("] " + txt + " is damaged: "), std::string::npos) << log;
        } else {
            EXPECT_FALSE(fs::exists(txt + ".bad"));
        }
        EXPECT_EQ(textNames(txt), c.names);
        EXPECT_EQ(dbNames(dbf), c.names);
    }
}

// "C" must survive although its section repeats a name, and "X" must survive renamed although it
// does not count as a place. Names that differ only in capitals would meet in one database table,
// so the third such section gets the suffix (3).
TEST_F(MainFormTest, SectionsOfOneNameAreBothKept) {
    // "[Location 2]" is no location (a location's section holds "location" as written), and the
    // database takes it for the table "location 2" all the same.
    writeAll(
        d + "locations.txt",
        "[settings]\r\nshow clock=yes\r\n\r\n[location 1]\r\nname=A\r\n\r\n[location 2]\r\nname=B\r\n\r\n"
        "[location 2]\r\nname=C\r\n\r\n[Location 2]\r\nname=X\r\n\r\n[location 3]\r\nname=D\r\n\r\n"
        "[settings]\r\nzoomed=yes\r\n\r\n");
    auto f = std::make_unique<TForm1>(nullptr);
    EXPECT_EQ(namesOf(*f->ini), "ABCD");
    // The key stands in the second [settings] section, so reading it here shows that the two were
    // joined and the later one was not dropped.
    EXPECT_EQ(f->ini->readString("settings", "zoomed", ""), "yes");
    f->Close();
    f.reset();
    const std::string log = readAll(d + "log.txt");
    EXPECT_NE(log.find("locations.txt has two sections [location 2]: the second is read as [location 2 (2)]"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("locations.txt has two sections [Location 2]: the second is read as [Location 2 (3)]"),
              std::string::npos);
    EXPECT_NE(log.find("locations.txt has two sections [settings]: their keys are read as one section's"),
              std::string::npos);
    // Reading the files back gives the same four places in the same order, so the suffixed names
    // last through a save and a new load.
    EXPECT_EQ(textNames(d + "locations.txt"), "ABCD");
    EXPECT_EQ(dbNames(d + "locations.db"), "ABCD");
}

TEST_F(MainFormTest, SaveNumbersStayWhereEveryVersionReadsThem) {
    const std::string txt = d + "locations.txt", dbf = d + "locations.db";
    const std::string top = "999999999999999999"; // 18 digits: the most a version reads
    // Replaces 12 characters of "save count=1" and 29 of the "last used" line, so the text must
    // come from placesText with number 1 and its default date. If either were not found, replace
    // would throw.
    auto numbered = [](std::string text, const std::string& number, const std::string& used) {
        text.replace(text.find("save count=1"), 12, "save count=" + number);
        text.replace(text.find("last used=2024-01-01 10:00:00"), 29, "last used=" + used);
        return text;
    };
    // The count at its top: the close stays there (the text file, written first, wins the tie).
    writeAll(txt, numbered(placesText(2, 1), top, "2024-01-01 10:00:00"));
    writeDb(dbf, numbered(placesText(2, 1), top, "2024-01-01 10:00:00"));
    {
        auto f = std::make_unique<TForm1>(nullptr);
        f->Close();
    }
    // One more would be 1000000000000000000, which has 19 digits and would no longer be read as a
    // number. The count stays put instead.
    EXPECT_EQ(TiniLite(txt).readString("settings", "save count", ""), top);
    {
        std::unique_ptr<TiniLite> stored;
        std::string reason;
        ASSERT_EQ(TiniDb::readSettings(dbf, stored, reason), dsGood);
        EXPECT_EQ(stored->readString("settings", "save count", ""), top);
    }
    // A count that does not read as a number is never taken for an earlier save: the files go by
    // "last used".
    struct Case {
        const char* name;
        std::string textCount, textUsed, dbCount, dbUsed;
        const char* source;
        const char* logged;
    };
    const Case cases[] = {
        {"the text file's count past the top, used later", "1000000000000000000", "2024-03-01 10:00:00", "5",
         "2024-01-01 10:00:00", "locations.txt",
         "locations.txt's save count \"1000000000000000000\" does not read as a number"},
        {"the database's count not a number, used later", "7", "2024-01-01 10:00:00", "x7",
         "2024-03-01 10:00:00", "locations.db", "locations.db's save count \"x7\" does not read as a number"},
        {"no counts, used at one time: the text file, written first", "", "2024-01-01 10:00:00", "",
         "2024-01-01 10:00:00", "locations.txt", "locations.txt and locations.db were last used at one time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(d);
        fs::create_directories(d);
        // The text file gets two places and the database three. The counts and dates come from the
        // case, and an empty count leaves the key there without a value.
        std::string text = numbered(placesText(2, 1), c.textCount, c.textUsed);
        std::string db = numbered(placesText(3, 1), c.dbCount, c.dbUsed);
        writeAll(txt, text);
        writeDb(dbf, db);
        auto f = std::make_unique<TForm1>(nullptr);
        EXPECT_EQ(f->settingsSource, c.source);
        f->Close();
        f.reset();
        const std::string log = readAll(d + "log.txt");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        const std::string saved = TiniLite(txt).readString("settings", "save count", "");
        EXPECT_FALSE(saved.empty());
        // Whatever could not be read before, the close must leave a number of at most 18 digits
        // behind, so that the next start can go by numbers again.
        EXPECT_LE(saved.size(), 18u) << saved;
    }
}

// Reading a named pipe that nobody writes to would block the start, and /dev/zero never comes to
// an end, so the program has to look at what a file is before it opens it. Such a file is treated
// like one that cannot be opened: it is left in place and nothing is saved.
TEST_F(MainFormTest, PipesDevicesAndHugeFilesAreNeitherReadNorWrittenOver) {
    const std::string txt = d + "locations.txt", dbf = d + "locations.db";
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* source; // where the settings come from
        const char* logged;
    };
    const Case cases[] = {
        {"locations.txt a named pipe",
         [&] {
             ASSERT_EQ(mkfifo(txt.c_str(), 0600), 0);
             writeDb(dbf, placesText(2, 1));
         },
         "locations.db", "locations.txt cannot be opened (it is a named pipe (FIFO), not a file)"},
        {"locations.db a named pipe",
         [&] {
             writeAll(txt, placesText(2, 1));
             ASSERT_EQ(mkfifo(dbf.c_str(), 0600), 0);
         },
         "locations.txt", "locations.db: it cannot be opened (it is a named pipe (FIFO), not a file)"},
        {"locations.txt a link to an endless device",
         [&] {
             fs::create_symlink("/dev/zero", txt);
             writeDb(dbf, placesText(2, 1));
         },
         "locations.db", "locations.txt cannot be opened (it is a device, not a file)"},
        {"locations.db a link to an endless device",
         [&] {
             writeAll(txt, placesText(2, 1));
             fs::create_symlink("/dev/zero", dbf);
         },
         "locations.txt", "locations.db: it cannot be opened (it is a device, not a file)"},
        {"locations.txt larger than a settings file may be",
         [&] {
             writeAll(txt, placesText(2, 1));
             // One byte past the limit is enough to be refused. The size in the message is rounded
             // up, which is why it speaks of 129 MB. The places at the front of the file are still
             // good, so only the size can be the reason.
             fs::resize_file(txt, r_LiteIni::maxFileBytes + 1); // sparse: no disk taken
             writeDb(dbf, placesText(2, 1));
         },
         "locations.db",
         "locations.txt cannot be opened (it holds 129 MB, more than the 128 MB it may hold)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(d);
        fs::create_directories(d);
        c.setup();
        // symlink_status looks at the link and not at what it points to. A save that replaced the
        // link or the pipe with an ordinary file would therefore change the kind.
        const auto kindOf = [](const std::string& f) { return fs::symlink_status(f).type(); };
        const auto textKind = kindOf(txt), dbKind = kindOf(dbf);
        const TiniDb::TlockWait wait(200);
        auto f = std::make_unique<TForm1>(nullptr);
        EXPECT_EQ(f->settingsSource, c.source);
        EXPECT_EQ(namesOf(*f->ini), "AB");
        EXPECT_FALSE(f->settingsLoaded) << "nothing is saved over a file that could not be read";
        f->Close();
        f.reset();
        const std::string log = readAll(d + "log.txt");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("] This file cannot be opened: "), std::string::npos) << "said on screen";
        EXPECT_EQ(kindOf(txt), textKind);
        EXPECT_EQ(kindOf(dbf), dbKind);
        EXPECT_TRUE(filesStarting(d, "locations ").empty() && !fs::exists(txt + ".bad"))
            << "nothing set aside";
    }
}

// At the start the database's number cannot be read, so the form goes by the text file and
// remembers that it does not know the other. The close looks again: with a number up to the text's
// 5 the database is overwritten, with 6 it holds a later save. Then, as when it is still locked,
// both files stay and this run's settings go into a file of their own.
TEST_F(MainFormTest, ADatabaseLockedAtTheStartIsNeverWrittenOverALaterSave) {
    const std::string txt = d + "locations.txt", dbf = d + "locations.db";
    struct Case {
        const char* name;
        int dbNumber;          // the text file is numbered 5
        bool heldThroughClose; // the other program still holds the database at the close
        const char* textAfter; // the locations of each file after the close
        const char* dbAfter;
        bool keptAside;   // this run's settings saved beside the files
        const char* next; // the locations the next start reads: the later save
    };
    const Case cases[] = {
        {"the database holds the later save", 6, false, "AB", "ABC", true, "ABC"},
        {"the database holds the same save", 5, false, "AB", "AB", false, "AB"},
        {"the database holds an earlier save", 4, false, "AB", "AB", false, "AB"},
        {"the database is held through the close", 4, true, "AB", "ABC", true, "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(d);
        fs::create_directories(d);
        writeAll(txt, placesText(2, 5));
        writeDb(dbf, placesText(3, c.dbNumber));
        const std::string textBefore = readAll(txt);
        auto locker = std::make_unique<TliteDb2>();
        locker->setDatabase(dbf);
        locker->RawExecSQL("BEGIN EXCLUSIVE");
        locker->RawExecSQL("INSERT INTO settings VALUES ('k','v',NULL)");
        const TiniDb::TlockWait wait(200);
        auto f = std::make_unique<TForm1>(nullptr);
        EXPECT_EQ(f->settingsSource, "locations.txt");
        EXPECT_TRUE(f->dbUnknown);
        // Gives up the lock between the start and the close, so the close can read the number that
        // the start could not.
        if (!c.heldThroughClose) locker.reset(); // rolled back
        f->Close();
        f.reset();
        // Needed where the lock was held through the close, since the database is read next. In
        // the other cases the pointer is already empty and this does nothing.
        locker.reset();
        const std::string log = readAll(d + "log.txt");
        EXPECT_NE(
            log.find("] " + dbf + " is held locked by another program: the settings were read from " + txt),
            std::string::npos)
            << "said on screen: " << log;
        EXPECT_EQ(textNames(txt), c.textAfter);
        EXPECT_EQ(dbNames(dbf), c.dbAfter);
        const std::vector<std::string> aside = filesStarting(d, "locations ");
        EXPECT_EQ(aside.size(), c.keptAside ? 1u : 0u);
        // The count is tested again so that the first name is not used when the expectation above
        // has failed.
        if (c.keptAside && aside.size() == 1) {
            EXPECT_EQ(textNames(d + aside[0]), "AB") << "this run's settings";
            EXPECT_EQ(readAll(txt), textBefore);
            EXPECT_NE(log.find("your files were left as they are"), std::string::npos) << log;
        }
        // The next start takes the later save.
        auto again = std::make_unique<TForm1>(nullptr);
        EXPECT_EQ(namesOf(*again->ini), c.next);
    }
}

TEST_F(MainFormTest, LeftoversOfTheLogsSaveAreRemoved) {
    writeAll(d + "locations.txt", placesText(2, 1));
    // 4194304 is past the largest process id the system hands out: a process that is gone.
    writeAll(d + ".log.txt.~4194304-7.tmp", "half a log");
    auto f = std::make_unique<TForm1>(nullptr);
    // Looked at before the close, so the removal must have happened during the start.
    EXPECT_FALSE(fs::exists(d + ".log.txt.~4194304-7.tmp"));
    f->Close();
}

// The zone list is shared by the whole process, so it is changed just for the life of the form and
// put back before the checks. Losing the zone data must not cost the user anything: the names
// stored with the places have to be saved as they were, though no zone can be found for them.
TEST_F(MainFormTest, WithoutTheSystemsZoneDataTheLocationsKeepTheirZonesAndTheUserHears) {
    TStringList* zones = getDateman()->TimeZones();
    struct Case {
        const char* name;
        bool withNames; // the zone names known, without their rules
    };
    for (const Case c : {Case{"no zones at all", false}, Case{"zones without their rules", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(d);
        fs::create_directories(d);
        writeAll(d + "locations.txt", placesText(2, 1));
        // The zone list as a system without zone data gives it, for the life of the form.
        TStringList saved;
        saved.Assign(*zones);
        std::vector<std::string> display;
        if (c.withNames) {
            for (int i = 0; i < zones->Count(); ++i) {
                auto* zone = dynamic_cast<Ttz*>(zones->Objects(i));
                // An entry without a zone object gets an empty string, so that the list keeps one
                // element for each index and the restoring loop can go by the same i.
                display.push_back(zone ? zone->zone : "");
                if (zone) zone->zone.clear();
            }
        } else {
            // Ownership is turned off before the list is cleared. Otherwise Clear would free the
            // zone objects that the saved list still points to, and putting them back would bring
            // in dead pointers.
            zones->OwnsObjects = false;
            zones->Clear();
        }
        {
            auto f = activated();
            f->Close();
        }
        if (c.withNames) {
            for (int i = 0; i < zones->Count(); ++i)
                if (auto* zone = dynamic_cast<Ttz*>(zones->Objects(i)))
                    zone->zone = display[static_cast<size_t>(i)];
        } else {
            zones->Assign(saved);
            // The objects are in the list again, so it takes their ownership back.
            zones->OwnsObjects = true;
        }
        const std::string log = readAll(d + "log.txt");
        EXPECT_NE(
            log.find("] The system's time-zone data cannot be found: every location and the clock show UTC"),
            std::string::npos)
            << "said on screen: " << log;
        EXPECT_EQ(TiniLite(d + "locations.txt").readString("location 2", "windows name", ""),
                  "Tokyo Standard Time");
        TiniDb db(d + "locations.db");
        EXPECT_EQ(db.readstring("location 1", "windows name", ""), "Tokyo Standard Time");
    }
    // With the zone data there, nothing is said (the log of this program holds the lines above).
    const auto said = [] {
        const std::string log = earthtest::logText();
        int n = 0;
        for (size_t at = log.find("time-zone data"); at != std::string::npos;
             at = log.find("time-zone data", at + 1))
            ++n;
        return n;
    };
    // The log in memory still holds the messages of the two cases above, so the number of mentions
    // is compared before and after, not with zero.
    const int before = said();
    fs::remove_all(d);
    fs::create_directories(d);
    writeAll(d + "locations.txt", placesText(2, 1));
    {
        auto f = activated();
        f->Close();
    }
    EXPECT_EQ(said(), before);
}

TEST_F(MainFormTest, TheLogsSecondsTakeAPointInEveryLocale) {
    // A locale that writes a decimal comma, made for the test where the system has not got it.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        const std::string dir = std::string(std::getenv("HOME")) + "/locale/";
        fs::create_directories(dir);
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir + "de_DE.UTF-8' > /dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            // glibc looks for locales in the folder LOCPATH names. It is set for the one call that
            // loads the new locale and removed again, so that nothing later is affected by it.
            setenv("LOCPATH", dir.c_str(), 1);
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
            unsetenv("LOCPATH");
        }
    }
    char probe[16];
    // Whether a comma locale is in force is found out by printing a number: 1.5 must come out as
    // "1,5". This covers the case where localedef is not installed or fails.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    if (std::string(probe) != "1,5") {
        // GTEST_SKIP leaves the function at once, so the locale has to be put back before it.
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma here";
    }
    {
        auto f = activated();
        f->Close();
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    const std::string log = readAll(d + "log.txt");
    const size_t at = log.find("frames shown in ");
    ASSERT_NE(at, std::string::npos) << log;
    // "frames shown in " has 16 characters, so the figure begins at + 16 and runs up to "
    // seconds". With "frames shown in 1.25 seconds" at position 0, the second text is found at 20
    // and 20 - 0 - 16 = 4 characters remain, "1.25".
    const std::string figure = log.substr(at + 16, log.find(" seconds", at) - at - 16);
    // A point is asked for as well as the absence of a comma, since a figure without decimals
    // would pass the second check and prove nothing.
    EXPECT_NE(figure.find('.'), std::string::npos) << figure;
    EXPECT_EQ(figure.find(','), std::string::npos) << figure;
}
