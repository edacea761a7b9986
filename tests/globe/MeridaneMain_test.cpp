// The main window offscreen: the data folder and its one-off move, the settings loaded from the
// database or the text file and saved at close, the Globe page made by the first activation, the
// globe paused and resumed by tabs, minimising and resizing, and zoom by keys and the wheel.
#include "MeridaneMain.h"
#include "earthtest.h"
#include "forms.h"
#include "r_date.h"
#include "r_iniDb.h"
#include "sysutils.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string settingsText(const std::string& firstName, const std::string& extra = "") {
    return "[settings]\nshow clock=yes\n" + extra + "\n[location 1]\nname=" + firstName +
           "\nwindows name=GMT Standard Time\nlat=51.5\nlong=-0.1\n";
}

class MainFormTest : public testing::Test {
  protected:
    std::string base, d, old;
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
        d = TForm1::dataFolder();
        old = TForm1::oldDataFolder();
        fs::remove_all(d);
        fs::remove_all(fs::path(old).parent_path().parent_path());
    }
    void TearDown() override { os->setBaseDir(savedBase); }
    std::unique_ptr<TForm1> activated() {
        auto f = std::make_unique<TForm1>(nullptr);
        Application->OnActivate(Application); // the application becomes active
        return f;
    }
    static bool turning(TForm1& f) { return f.gp->ec->eg->timer->Enabled(); }
    static bool ticking(TForm1& f) { return f.gp->cc && f.gp->cc->timer->Enabled(); }
};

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

TEST_F(MainFormTest, AFileWhoseCopyFailsStaysInTheOldFolder) {
    writeAll(old + "locations.txt", settingsText("Moved"));
    fs::create_directories(d + "locations.txt"); // a folder in the way: the copy cannot be made
    TForm1::moveOldFolder();
    EXPECT_EQ(readAll(old + "locations.txt"), settingsText("Moved"));
    fs::remove_all(d + "locations.txt");
}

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

TEST_F(MainFormTest, CloseSavesTheBaseFolderAndTheDateInBothFiles) {
    auto f = activated();
    ASSERT_NE(f->gp, nullptr) << "the first activation makes the Globe page";
    f->Close();
    const std::string today = getDateman()->SQLtimestamp().substr(0, 10);
    TiniLite text(d + "locations.txt");
    EXPECT_EQ(text.readString("settings", "base directory", ""), base);
    EXPECT_EQ(text.readString("settings", "last used", "").substr(0, 10), today);
    TiniDb db(d + "locations.db");
    EXPECT_EQ(db.readstring("settings", "base directory", ""), base);
    EXPECT_EQ(db.readstring("settings", "last used", "").substr(0, 10), today);
    EXPECT_EQ(db.readstring("location 1", "name", ""), "London");
}

TEST_F(MainFormTest, CloseBeforeTheGlobePageSavesTheSettingsAsLoaded) {
    auto f = std::make_unique<TForm1>(nullptr);
    ASSERT_EQ(f->gp, nullptr);
    f->Close();
    TiniLite text(d + "locations.txt");
    EXPECT_EQ(text.readString("location 1", "name", ""), "London");
    EXPECT_EQ(text.readString("settings", "show clock", ""), "yes");
}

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
    f->sp->speedChanged = true;
    f->selectTab(0);
    EXPECT_DOUBLE_EQ(f->gp->ec->eg->deltaR, -0.5);
    f->selectTab(1);
    f->ini->writeFloatUK("settings", "rotation", -1.25);
    f->selectTab(0);
    EXPECT_DOUBLE_EQ(f->gp->ec->eg->deltaR, -1.25);
    f->Hide();
}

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
    SimulateWheel(f->gp->ec->Handle(), 120, 10, 10);
    Application->ProcessMessagesFor(20);
    EXPECT_TRUE(zoomed()) << "wheel forward zooms in";
    SimulateWheel(f->gp->ec->Handle(), -120, 10, 10);
    Application->ProcessMessagesFor(20);
    EXPECT_FALSE(zoomed());
    // Not on the Settings page.
    f->selectTab(1);
    key = 38;
    f->FormKeyUp(f.get(), key, 0);
    EXPECT_FALSE(zoomed());
    f->Hide();
}

} // namespace

namespace {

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

TEST_F(MainFormTest, AWindowSystemResizePausesUntilItRests) {
    auto f = activated();
    f->Show();
    Application->ProcessMessagesFor(20);
    const int w = f->Width() - 100, h = f->Height() - 80;
    for (int i = 0; i < 3; ++i) {
        // The resize events the layer tells while an edge is dragged.
        f->Perform(WM_SIZE, SIZE_RESTORED, (w + i) | ((h + i) << 16));
        EXPECT_EQ(f->sizeStatus, 4);
        EXPECT_FALSE(turning(*f));
        Application->ProcessMessagesFor(60);
    }
    EXPECT_FALSE(turning(*f)) << "still resizing";
    Application->ProcessMessagesFor(300);
    EXPECT_TRUE(turning(*f));
    EXPECT_EQ(f->Width(), w + 2);
    EXPECT_EQ(f->gp->BoundsRect(), f->fclient) << "the page is laid out once the resize rests";
    f->Hide();
}

} // namespace
