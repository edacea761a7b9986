// The settings page's actions offscreen: adding predefined places, deleting and editing the chosen
// location, the options written at once with their side effects, import and export of locations
// files through the file question (answered here), the wall clock's launch storing the page's state
// first, and the screen-saver button where the saver cannot be registered.
#include "comctrls.h"
#include "r_Monitors.h"
#include "r_date.h"
#include "r_edit2.h"
#include "r_pickers.h"
#include "r_screensave.h"
#include "r_tzPlaces.h"
#include "pickertest.h"
#include "settingspage.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
        page->onDone = [this](bool success) { flashes.push_back(success); };
    }
    TsettingsPage* page = nullptr;
    std::string answer;
    std::vector<bool> asked;
    std::vector<bool> flashes;
};

std::string zoneName(int tzIndex) { return getDateman()->TimeZones()->Strings(tzIndex); }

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
    EXPECT_TRUE(flashes.empty());
    EXPECT_EQ(names(), exported);

    answer = dir + "mine.locations";
    page->doClick(page->exportBut);
    EXPECT_EQ(flashes, (std::vector<bool>{true}));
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

    // A file without locations empties the list; a missing one too.
    for (const std::string& empty : {dir + "none.locations", dir + "missing.locations"}) {
        SCOPED_TRACE(empty);
        if (empty.find("none") != std::string::npos) std::ofstream(empty) << "[settings]\nshow clock=yes\n";
        answer = empty;
        page->doClick(page->importBut);
        EXPECT_EQ(page->listBox2->Count(), 0);
        EXPECT_EQ(page->nameEdit->text(), "");
        page->doClick(page->importBut); // nothing to show again
    }

    // An export onto a folder of the name fails and says so.
    answer = dir + "x.locations";
    fs::create_directories(answer);
    page->doClick(page->exportBut);
    EXPECT_EQ(flashes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(fs::is_directory(answer));
}

TEST_F(SettingsActionsTest, ExportAndImportThroughTheFilePicker) {
    page = make();
    page->onDone = [this](bool success) { flashes.push_back(success); };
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
    EXPECT_EQ(flashes, (std::vector<bool>{true}));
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

TEST_F(SettingsActionsTest, TheWallClockStoresThePageStateFirst) {
    page = make();
    answerFiles();
    // A list imported from a file and changed is written back to that file too.
    answer = dir + "wall.locations";
    page->doClick(page->exportBut);
    page->doClick(page->importBut);
    page->doClick(place("Lyon"));
    int stored = 0;
    page->onStore = [&](TObject* sender) {
        EXPECT_EQ(sender, page);
        ++stored;
    };
    page->doClick(page->wallBut);
    EXPECT_EQ(stored, 1);
    TiniLite written(answer);
    EXPECT_EQ(written.readString("location 3", "name", ""), "Lyon");
}

TEST_F(SettingsActionsTest, TheScreenSaverButtonChangesNothingWhereTheSaverIsMissing) {
    page = make();
    ASSERT_FALSE(FileExists(productSaverName())) << "a registered saver file would be taken here";
    const std::string before = getSaverName();
    page->saverBut->setVisible(true);
    page->doClick(page->saverBut);
    EXPECT_EQ(getSaverName(), before);
    EXPECT_TRUE(page->saverBut->Visible()) << "still offered";
}
