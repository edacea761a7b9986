// The settings page's actions offscreen: adding predefined places, deleting and editing the chosen
// location, the options written at once with their side effects, import and export of locations
// files through the file question (answered here) and what a failed one tells, the wall clock's
// launch storing the page's state first (and only there) or telling why it did not start, and the
// screen-saver button where the saver cannot be registered.
#include "comctrls.h"
#include "r_Monitors.h"
#include "r_date.h"
#include "r_fileBase.h"
#include "r_log.h"
#include "r_edit2.h"
#include "r_pickers.h"
#include "r_screensave.h"
#include "r_tzPlaces.h"
#include "r_wait2.h"
#include "screen.h"
#include "pickertest.h"
#include "settingspage.h"
#include "sysutils.h"
#include "tn_dataFolder.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SettingsActionsTest : public SettingsPageTest {
  protected:
    TplaceRec* place(const std::string& name) const {
        for (const auto& r : page->listBox->a)
            if (r->tn && r->tn->Text == name) return r.get();
        ADD_FAILURE() << "no place " << name;
        return nullptr;
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> v;
        for (int i = 0; i < page->listBox2->Count(); ++i) v.push_back(page->listBox2->Items()->Strings(i));
        return v;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (int i = 0; i < cities.count(); ++i) v.push_back(cities.getItem(i)->name);
        return v;
    }
    void select(int i) {
        page->listBox2->setItemIndex(i);
        page->doClick(page->listBox2);
    }
    // The file question answers with answer (empty: cancelled).
    void answerFiles() {
        page->chooseLocationsFile = [this](TsettingsPage* p, bool save, std::string& filename) {
            EXPECT_EQ(p, page);
            asked.push_back(save);
            filename = answer;
            return !answer.empty();
        };
        page->onDone = [this](TObject*) { ++flashes; };
    }
    TsettingsPage* page = nullptr;
    std::string answer;
    std::vector<bool> asked;
    int flashes = 0;
};

std::string zoneName(int tzIndex) { return getDateman()->TimeZones()->Strings(tzIndex); }

// What the user is told while it lives: the texts of the message boxes, and the lines of the
// program's log.
class Told {
  public:
    Told() {
        setMessageLogger([this](const std::string& s) { boxes.push_back(s); });
    }
    ~Told() {
        setMessageLogger([](const std::string& line) { ::log(line); });
    }
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;
    // The lines of the log that hold text.
    static int logged(const std::string& text) {
        int n = 0;
        const TStringList* lines = r_log::log ? r_log::log->lines() : nullptr;
        for (int i = 0; lines && i < lines->Count(); ++i)
            n += lines->Strings(i).find(text) != std::string::npos;
        return n;
    }
    std::vector<std::string> boxes;
};

std::string randomBytes(size_t n) {
    std::mt19937 random(86);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

} // namespace

TEST_F(SettingsActionsTest, AnAddedPlaceTakesItsNodeCoordinatesAndZone) {
    page = make();
    ASSERT_GE(getDateman()->TimeZones()->IndexOf("Romance Standard Time"), 1);
    page->doClick(place("Lyon"));
    ASSERT_EQ(cities.count(), 3);
    const Tcity* c = cities.getItem(2);
    EXPECT_EQ(c->name, "Lyon");
    EXPECT_DOUBLE_EQ(c->Long, 4.84);
    EXPECT_DOUBLE_EQ(c->lat, 45.76);
    EXPECT_EQ(zoneName(c->tzIndex), "Romance Standard Time") << "the group's code in zones.db";
    EXPECT_EQ(c->hjustify, hjLeft);
    EXPECT_EQ(c->vjustify, vjTop);
    EXPECT_TRUE(cities.changed);
    EXPECT_EQ(listed(), (std::vector<std::string>{"London", "Tokyo", "Lyon"}));
    EXPECT_EQ(page->listBox2->ItemIndex(), 2) << "the new one is selected";
    EXPECT_EQ(page->nameEdit->text(), "Lyon");
    EXPECT_DOUBLE_EQ(page->latEdit->angle(), 45.76);
    EXPECT_EQ(page->tzBox->ItemIndex(), c->tzIndex);

    // A code zones.db lacks: the first zone. The same place twice: two locations.
    page->doClick(place("Nowhere Island"));
    EXPECT_EQ(cities.getItem(3)->tzIndex, 0);
    page->doClick(place("Lyon"));
    EXPECT_EQ(names(), (std::vector<std::string>{"London", "Tokyo", "Lyon", "Nowhere Island", "Lyon"}));
    EXPECT_EQ(listed(), names());
}

TEST_F(SettingsActionsTest, AddingFromTheTreeByItsButton) {
    page = make();
    TtzPlaces* tree = page->listBox;
    tree->tv->setSelected(place("London")->tn);
    tree->doSelect(tree->tv);
    tree->doClick(tree->but);
    ASSERT_EQ(cities.count(), 3);
    EXPECT_EQ(cities.getItem(2)->name, "London");
    EXPECT_EQ(zoneName(cities.getItem(2)->tzIndex), "GMT Standard Time");
    EXPECT_EQ(page->listBox2->ItemIndex(), 2);
}

TEST_F(SettingsActionsTest, WithoutZonesDatabaseAPlaceTakesTheFirstZone) {
    fs::remove(dir + "zones.db");
    page = make();
    page->doClick(place("Lyon"));
    EXPECT_EQ(cities.getItem(2)->tzIndex, 0);
    EXPECT_FALSE(fs::exists(dir + "zones.db"));
}

TEST_F(SettingsActionsTest, DeletingSelectsTheOneBeforeAndTheLastLeavesEmptyDetails) {
    page = make();
    page->doClick(place("France"));
    page->doClick(place("Lyon"));
    page->doClick(place("London"));
    ASSERT_EQ(cities.count(), 5);
    select(2);
    cities.changed = false;
    page->doClick(page->delBut);
    EXPECT_EQ(names(), (std::vector<std::string>{"London", "Tokyo", "Lyon", "London"}));
    EXPECT_EQ(listed(), names());
    EXPECT_EQ(page->listBox2->ItemIndex(), 1) << "the 2nd after the 3rd went";
    EXPECT_EQ(page->nameEdit->text(), "Tokyo");
    EXPECT_TRUE(cities.changed);
    select(0);
    page->doClick(page->delBut);
    EXPECT_EQ(page->listBox2->ItemIndex(), 0) << "the first went: the new first";
    EXPECT_EQ(page->nameEdit->text(), "Tokyo");
    while (cities.count() > 0) page->doClick(page->delBut);
    EXPECT_EQ(page->listBox2->Count(), 0);
    EXPECT_EQ(page->listBox2->ItemIndex(), -1);
    EXPECT_EQ(page->nameEdit->text(), "");
    EXPECT_DOUBLE_EQ(page->latEdit->angle(), 0);
    EXPECT_DOUBLE_EQ(page->longEdit->angle(), 0);
    EXPECT_EQ(page->tzBox->Items()->Strings(page->tzBox->ItemIndex()), "UTC");
    // Nothing selected: the delete button and the edits change nothing.
    page->doClick(page->delBut);
    page->nameEdit->setText("Ghost");
    page->doClick(page->nameEdit);
    EXPECT_EQ(cities.count(), 0);
}

TEST_F(SettingsActionsTest, EachEditChangesTheSelectedLocation) {
    page = make();
    select(1);
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::function<bool(const Tcity&)> done;
    };
    const std::vector<Case> cases = {
        {"name",
         [&] {
             page->nameEdit->setText("Edo");
             page->nameEdit->ForceChange();
         },
         [&](const Tcity& c) { return c.name == "Edo" && page->listBox2->Items()->Strings(1) == "Edo"; }},
        {"horizontal",
         [&] {
             page->hjustBox->setitemId(hjRight);
             page->doClick(page->hjustBox);
         },
         [](const Tcity& c) { return c.hjustify == hjRight; }},
        {"vertical",
         [&] {
             page->vJustBox->setitemId(vjBottom);
             page->doClick(page->vJustBox);
         },
         [](const Tcity& c) { return c.vjustify == vjBottom; }},
        {"single line",
         [&] {
             page->singleBox->setchecked(true);
             page->doClick(page->singleBox);
         },
         [](const Tcity& c) { return c.single; }},
        {"latitude",
         [&] {
             page->latEdit->setangle(-33.875);
             page->doClick(page->latEdit);
         },
         [](const Tcity& c) { return c.lat == -33.875; }},
        {"longitude",
         [&] {
             page->longEdit->setangle(151.25);
             page->doClick(page->longEdit);
         },
         [](const Tcity& c) { return c.Long == 151.25; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cities.changed = false;
        c.edit();
        Application->ProcessMessagesFor(20);
        EXPECT_TRUE(c.done(*cities.getItem(1)));
        EXPECT_TRUE(cities.changed);
    }
    EXPECT_EQ(cities.getItem(0)->name, "London") << "only the selected one";
    EXPECT_DOUBLE_EQ(cities.getItem(0)->lat, 51.5);
}

TEST_F(SettingsActionsTest, EachOptionIsWrittenAtOnceWithItsSideEffect) {
    page = make();
    page->reenter();
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* key;
        const char* value;
        std::function<bool()> also;
    };
    const std::vector<Case> cases = {
        {"labels off",
         [&] {
             page->labelBox->setchecked(false);
             page->doClick(page->labelBox);
         },
         "show locations", "no",
         [&] { return !page->magBox->enabled() && !page->dateBox->enabled() && !page->hourbox->enabled(); }},
        {"labels on",
         [&] {
             page->labelBox->setchecked(true);
             page->doClick(page->labelBox);
         },
         "show locations", "yes",
         [&] { return page->magBox->enabled() && page->dateBox->enabled() && page->hourbox->enabled(); }},
        {"dates",
         [&] {
             page->dateBox->setchecked(false);
             page->doClick(page->dateBox);
         },
         "show dates", "no", nullptr},
        {"24 hours",
         [&] {
             page->hourbox->setchecked(true);
             page->doClick(page->hourbox);
         },
         "24 hour clock", "yes", nullptr},
        {"language",
         [&] {
             page->linguaBox->setitemIndex(page->linguaBox->Items()->IndexOf("Zulu"));
             page->doClick(page->linguaBox);
         },
         "language", "Zulu", nullptr},
        {"magnification",
         [&] {
             page->magBox->setValue(1.25);
             page->doClick(page->magBox);
         },
         "label magnify", "1.250000", [&] { return cities.magnify == 1.25; }},
        {"rotation",
         [&] {
             page->speedBox->setValue(0.35);
             page->doClick(page->speedBox);
         },
         "rotation", "0.350000", [&] { return page->speedChanged && !page->centreChanged; }},
        {"centre",
         [&] {
             page->longBox->setValue(-75);
             page->doClick(page->longBox);
         },
         "centre long", "-75.000000", [&] { return page->centreChanged; }},
        {"clock with a logo",
         [&] {
             page->clockBox->setchecked(true);
             page->doClick(page->clockBox);
         },
         "show clock", "yes", [&] { return page->customPanel->leftBox->enabled(); }},
        {"clock off",
         [&] {
             page->clockBox->setchecked(false);
             page->doClick(page->clockBox);
         },
         "show clock", "no", [&] { return !page->customPanel->leftBox->enabled(); }},
        {"monitor",
         [&] {
             page->monitorBox->setItemIndex(0);
             page->doClick(page->monitorBox);
         },
         "current monitor", nullptr, nullptr},
        {"wall clock monitor",
         [&] {
             page->monitorBox2->setItemIndex(0);
             page->doClick(page->monitorBox2);
         },
         "screensaver monitor", nullptr, nullptr},
    };
    // The customisation panel's clock side follows "show clock" only with a logo.
    const std::string logo = dir + "logo.png";
    std::ofstream(logo) << "picture";
    ini.writeString("settings", "logo file", logo);
    page->customPanel->reenter();
    const std::string firstMonitor = os->monitors->getFullName(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini.writeString("settings", c.key, "<before>");
        c.change();
        EXPECT_EQ(setting(c.key), c.value ? c.value : firstMonitor.c_str());
        if (c.also) {
            EXPECT_TRUE(c.also());
        }
    }
    EXPECT_FALSE(cities.changed) << "options are no change of the locations";
}

TEST_F(SettingsActionsTest, ExportAndImportThroughTheFileQuestion) {
    page = make();
    answerFiles();
    page->doClick(place("Lyon"));
    const std::vector<std::string> exported = names();
    // Cancelled: nothing happens.
    page->doClick(page->exportBut);
    page->doClick(page->importBut);
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_EQ(flashes, 0);
    EXPECT_EQ(names(), exported);

    answer = dir + "mine.locations";
    page->doClick(page->exportBut);
    EXPECT_EQ(flashes, 1);
    ASSERT_TRUE(fs::exists(answer));
    // Deleting one and importing the file gives the list as exported, the first selected.
    select(0);
    page->doClick(page->delBut);
    cities.magnify = 1.5;
    page->doClick(page->importBut);
    EXPECT_EQ(names(), exported);
    EXPECT_EQ(listed(), exported);
    EXPECT_EQ(page->listBox2->ItemIndex(), 0);
    EXPECT_EQ(page->nameEdit->text(), "London");
    EXPECT_EQ(zoneName(cities.getItem(2)->tzIndex), "Romance Standard Time");
    EXPECT_DOUBLE_EQ(cities.magnify, 1.5) << "the settings' magnification stays";
    EXPECT_EQ(cities.inifile, answer) << "the imported file is the list's file";
}

// A file that brings no location leaves the list as it was, the changed flag and the list's file
// too, and says which file and why: a message and one line in the log. A file past 16 MB is
// refused unread.
TEST_F(SettingsActionsTest, AnImportThatBringsNoLocationChangesNothingAndSaysWhy) {
    page = make();
    answerFiles();
    page->doClick(place("Lyon"));
    select(1);
    const std::vector<std::string> before = names();
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty", [](const std::string& f) { std::ofstream{f}; }, "holds no sections"},
        {"64 KB of random bytes", [](const std::string& f) { WriteFileBytes(f, randomBytes(64 << 10)); },
         "holds no"},
        {"50 MB",
         [](const std::string& f) {
             WriteFileBytes(f, randomBytes(1 << 10));
             fs::resize_file(f, 50u << 20);
         },
         "50 MB, more than the 16 MB"},
        {"only settings", [](const std::string& f) { std::ofstream(f) << "[settings]\nshow clock=yes\n"; },
         "holds no location"},
        {"another program's ini with a section named \"Memory allocation\"",
         [](const std::string& f) {
             std::ofstream(f) << "[General]\nversion=3\n[Memory allocation]\nheap=64M\nstack=8M\n"
                                 "[Relocations]\nname=   \n";
         },
         "no name or position in its location sections"},
        {"missing", [](const std::string&) {}, "does not exist"},
        {"a folder", [](const std::string& f) { fs::create_directories(f); }, "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer = dir + "import " + c.name + ".locations";
        c.make(answer);
        Told told;
        for (const bool changed : {true, false}) {
            cities.changed = changed;
            page->doClick(page->importBut);
            EXPECT_EQ(cities.changed, changed);
        }
        EXPECT_EQ(names(), before);
        EXPECT_EQ(listed(), before);
        EXPECT_EQ(page->listBox2->ItemIndex(), 1);
        EXPECT_EQ(page->nameEdit->text(), "Tokyo");
        EXPECT_EQ(cities.inifile, "") << "the list's file stays";
        ASSERT_EQ(told.boxes.size(), 2u);
        EXPECT_NE(told.boxes[0].find(answer + " were not imported: "), std::string::npos) << told.boxes[0];
        EXPECT_NE(told.boxes[0].find(c.reason), std::string::npos) << told.boxes[0];
        EXPECT_EQ(Told::logged(answer), 2) << "one line for each try";
    }
}

// A large file is read under the wait window, which shows the page at work while the reading holds
// it (moved by its own thread); a small one is read at once, without it. Either way the cursor is
// the default one again afterwards.
TEST_F(SettingsActionsTest, ALargeImportIsReadUnderTheWaitWindow) {
    page = make();
    answerFiles();
    Application->MainForm = form.get();
    struct Case {
        const char* name;
        size_t bytes;
        bool waited;
    };
    for (const Case& c : {Case{"64 KB", 64u << 10, false}, Case{"2 MB", 2u << 20, true}}) {
        SCOPED_TRACE(c.name);
        delete r_wait2::ww;
        r_wait2::ww = nullptr;
        answer = dir + "large.locations";
        WriteFileBytes(answer, randomBytes(c.bytes));
        Told told;
        page->doClick(page->importBut);
        EXPECT_EQ(told.boxes.size(), 1u) << "refused: it holds no location";
        EXPECT_EQ(r_wait2::ww != nullptr, c.waited);
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
    delete r_wait2::ww;
    r_wait2::ww = nullptr;
    Application->MainForm = nullptr;
}

// Every failed export names the file and the reason, in a message and one line of the log, and
// shows no success.
TEST_F(SettingsActionsTest, AFailedExportSaysTheFileAndTheReason) {
    page = make();
    answerFiles();
    struct Case {
        const char* name;
        std::string file;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"a folder of the name", dir + "x.locations", [&] { fs::create_directories(dir + "x.locations"); }},
        {"a folder that does not exist", dir + "nosuch/dir/x.locations", [] {}},
        {"a file where a folder should be", dir + "plain.txt/x.locations",
         [&] { std::ofstream(dir + "plain.txt") << "text"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        answer = c.file;
        Told told;
        page->doClick(page->exportBut);
        EXPECT_EQ(flashes, 0);
        ASSERT_EQ(told.boxes.size(), 1u);
        const std::string& box = told.boxes[0];
        const std::string said = "could not be exported to " + c.file + ": ";
        ASSERT_NE(box.find(said), std::string::npos) << box;
        EXPECT_GT(box.size(), box.find(said) + said.size() + 2) << "a reason: " << box;
        EXPECT_EQ(Told::logged(c.file), 1);
    }
    EXPECT_FALSE(fs::exists(dir + "nosuch")) << "no folder made";
}

TEST_F(SettingsActionsTest, ExportAndImportThroughTheFilePicker) {
    page = make();
    page->onDone = [this](TObject*) { ++flashes; };
    page->doClick(place("Lyon"));
    const std::vector<std::string> exported = names();
    {
        PickerAnswers answers({[](r_pick::Tpick*, r_edit::TKXdlg*) {},
                               [&](r_pick::Tpick* q, r_edit::TKXdlg*) {
                                   q->setPath(dir);
                                   q->saveedit->setText("picked");
                               },
                               [](r_pick::Tpick*, r_edit::TKXdlg* d) { d->ok(); }});
        page->doClick(page->exportBut);
    }
    EXPECT_EQ(flashes, 1);
    ASSERT_TRUE(fs::exists(dir + "picked.locations")) << "the type's extension added";
    select(0);
    page->doClick(page->delBut);
    {
        PickerAnswers answers({[](r_pick::Tpick*, r_edit::TKXdlg*) {},
                               [&](r_pick::Tpick* q, r_edit::TKXdlg*) { q->setPath(dir); },
                               [&](r_pick::Tpick* q, r_edit::TKXdlg*) {
                                   PickerAnswers::clickFile(q, "picked.locations");
                               },
                               [](r_pick::Tpick*, r_edit::TKXdlg* d) { d->ok(); }});
        page->doClick(page->importBut);
    }
    EXPECT_EQ(names(), exported);
    EXPECT_EQ(listed(), exported);
    EXPECT_EQ(page->listBox2->ItemIndex(), 0);
    // A cancelled picker changes nothing.
    {
        PickerAnswers answers({[](r_pick::Tpick*, r_edit::TKXdlg* d) { d->cancel(); }});
        page->doClick(page->importBut);
    }
    EXPECT_EQ(names(), exported);
}

// The launch stores the page's state where the wall clock reads it (onStore, the user's data
// folder) and nowhere else: a file the list was imported from stays as it was. With the wall clock
// program missing it says so, naming the program: a message and one line of the log.
TEST_F(SettingsActionsTest, TheWallClockStoresThePageStateFirstAndOnlyThere) {
    page = make();
    answerFiles();
    answer = dir + "wall.locations";
    page->doClick(page->exportBut);
    std::ofstream(answer, std::ios::app) << "[mine]\nkept=yes\n";
    const std::string imported = readAll(answer);
    page->doClick(page->importBut);
    page->doClick(place("Lyon"));
    select(0);
    page->nameEdit->setText("Renamed");
    page->nameEdit->ForceChange();
    int stored = 0;
    // As the main form stores them, where the wall clock reads them.
    const std::string settings = tn_dataFolder::dataFolder() + "locations.txt";
    page->onStore = [&](TObject* sender) {
        EXPECT_EQ(sender, page);
        ++stored;
        ForceDirectories(tn_dataFolder::dataFolder());
        std::ofstream(settings) << "[settings]\nshow clock=yes\n";
    };
    // Neither the stored base folder nor the test program's folder holds a wall clock program; the
    // one beside the running program is the one named.
    const std::string program = r_fileBase::ExtractFilePath(ParamStr0()) + "Meridane_Saver";
    // Earlier launches in this process named the same program.
    const int loggedBefore = Told::logged(program);
    const std::string base = os->basedir();
    os->setBaseDir(dir);
    Told told;
    page->doClick(page->wallBut);
    os->setBaseDir(base);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(readAll(answer), imported) << "the imported file is written only by an export";
    ASSERT_EQ(told.boxes.size(), 1u);
    EXPECT_NE(told.boxes[0].find("The wall clock could not be launched: " + program + " was not found."),
              std::string::npos)
        << told.boxes[0];
    EXPECT_EQ(Told::logged(program) - loggedBefore, 1);
    fs::remove(settings);
}

// Where the wall clock cannot read the settings it shows (the store failed, the file cannot be
// read), none is launched: a bare globe would pass for one started well. A message and a line of
// the log say why, naming the file.
TEST_F(SettingsActionsTest, NoWallClockIsLaunchedThatCouldNotReadTheSettings) {
    page = make();
    const std::string settings = tn_dataFolder::dataFolder() + "locations.txt";
    int stored = 0;
    page->onStore = [&](TObject*) { ++stored; };
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"missing", [&] { fs::remove_all(settings); }},
        {"a folder in its place", [&] { fs::create_directories(settings); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const int before = Told::logged("The wall clock was not launched");
        const int triedBefore = Told::logged("could not be launched");
        Told told;
        page->doClick(page->wallBut);
        ASSERT_EQ(told.boxes.size(), 1u) << "one message, and no try of the program";
        EXPECT_NE(
            told.boxes[0].find("The wall clock was not launched: it shows the locations and settings of " +
                               settings + ", which cannot be read."),
            std::string::npos)
            << told.boxes[0];
        EXPECT_EQ(Told::logged("The wall clock was not launched") - before, 1);
        EXPECT_EQ(Told::logged("could not be launched"), triedBefore);
        fs::remove_all(settings);
    }
    EXPECT_EQ(stored, 2) << "stored first each time";
}

// Where the saver cannot be registered nothing changes, the button stays offered, and a notice
// says so and how to run the wall clock instead; the log holds the same line.
TEST_F(SettingsActionsTest, TheScreenSaverButtonSaysWhyNothingChanged) {
    page = make();
    ASSERT_FALSE(FileExists(productSaverName())) << "a registered saver file would be taken here";
    const std::string before = getSaverName();
    page->saverBut->setVisible(true);
    Told told;
    page->doClick(page->saverBut);
    EXPECT_EQ(getSaverName(), before);
    EXPECT_TRUE(page->saverBut->Visible()) << "still offered";
    ASSERT_EQ(told.boxes.size(), 1u);
    const std::string& box = told.boxes[0];
    EXPECT_NE(box.find("not available on this platform"), std::string::npos) << box;
    EXPECT_NE(box.find(wallClockProgram(r_fileBase::ExtractFilePath(ParamStr0())) + " wall"), std::string::npos) << box;
    EXPECT_NE(box.find("\"Launch wall clock\""), std::string::npos) << box;
    EXPECT_EQ(Told::logged("not available on this platform"), 1);
    EXPECT_EQ(page->saverBut->Caption(), "Set Vantorel as the Windows screensaver");
    EXPECT_EQ(page->wallBut->Caption(), "Launch wall clock");
}

// A name typed with blanks at its ends is kept without them (the box keeps what was typed).
TEST_F(SettingsActionsTest, ATypedNameIsKeptWithoutEndBlanks) {
    page = make();
    select(1);
    page->nameEdit->setText("  Edo ");
    page->nameEdit->ForceChange();
    EXPECT_EQ(cities.getItem(1)->name, "Edo");
    EXPECT_EQ(page->listBox2->Items()->Strings(1), "Edo");
    EXPECT_EQ(page->nameEdit->text(), "  Edo ");
}
