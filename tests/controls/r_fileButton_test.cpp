// The recent-file buttons, their menus answered with synthetic keys and their dialogs with queued
// answers.
#include "controlstest.h"
#include "filebuttontest.h"
#include "r_File.h"
#include "r_fileButton.h"

#include "dialogs.h"

using namespace r_edit;
using namespace r_fileButton;

namespace {

// Drives the recent-file buttons through whole clicks and checks what they report. A test makes a
// button, puts names into the shared recent store under the group "tests", queues menu keys or a
// dialog answer, and then calls click(). The queueing has to come first, because the menu or
// dialog has already closed when click() returns. The handlers set in button() collect the
// outcomes in results, customSeen and aborts for the checks that follow.
class FileButtonTest : public InteractiveTest {
  protected:
    void SetUp() override {
        InteractiveTest::SetUp();
        dir = freshDir("buttons");
        drawings.set(file_dra);
    }
    void TearDown() override {
        ClearFileDialogAnswers();
        // The store is made with the first button, so it can be null when a test ended before
        // making one.
        if (recent) os->unassign(recent, false);
        InteractiveTest::TearDown();
    }
    TopenFileButton* button(const bSet& filter) {
        auto* b = new TopenFileButton(form.get(), "tests", file_dra, filter);
        b->SetBounds(20, 20, 100, 20);
        // isCustom is true only while onResult runs and false again after the click, so it is
        // copied here along with the name.
        b->onResult = [this, b](TObject*) {
            results.push_back(b->fname);
            customSeen.push_back(b->isCustom);
        };
        b->onAbort = [this](TObject*) { ++aborts; };
        return b;
    }
    std::string dir;
    bSet drawings;
    std::vector<std::string> results;
    std::vector<bool> customSeen;
    int aborts = 0;
};

} // namespace

TEST_F(FileButtonTest, AllFilesGoneOpensTheDialogAtOnce) {
    TopenFileButton* b = button(drawings);
    ASSERT_NE(recent, nullptr) << "the first button makes the store";
    recent->add("tests", dir + "gone.dra");
    writeAll(dir + "new.dra", "x");
    bool menuShown = false;
    // The callback looks for a menu while the dialog is up. After the click popup is null even
    // when a menu was shown, so a later check would prove nothing.
    QueueFileDialogAnswer({true, {dir + "new.dra"}, 0, [&](const TFileDialogView&) { menuShown = b->popup != nullptr; }});
    b->click();
    EXPECT_FALSE(menuShown);
    EXPECT_EQ(QueuedFileDialogAnswers(), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], dir + "new.dra");
    TStringList* group = recent->getGroup("tests");
    ASSERT_EQ(group->Count(), 1);
    EXPECT_EQ(group->Strings(0), dir + "new.dra") << "the gone file left, the chosen one came";
    // A cancelled direct browse fires nothing.
    QueueFileDialogAnswer({false, {}, 0, nullptr});
    recent->remove("tests", dir + "new.dra");
    b->click();
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(aborts, 0);
}

TEST_F(FileButtonTest, ACustomEntryGivesItsOwnId) {
    TopenFileButton* b = button(drawings);
    b->customList->AddId("From the map", 10);
    std::vector<std::string> shown;
    // The captions are read before the first key, while the menu is open. One Down highlights the
    // custom entry, which stands above Browse, and Return picks it.
    during({[&] { shown = menuCaptions(b); }, [&] { key(VK_DOWN); }, [&] { key(VK_RETURN); }});
    b->click();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], "From the map");
    EXPECT_TRUE(customSeen[0]) << "isCustom while onResult runs";
    EXPECT_FALSE(b->isCustom);
    EXPECT_EQ(b->resultID(), 10);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "From the map");
    EXPECT_EQ(shown[1], os->wd("layers", "Browse"));
    EXPECT_EQ(b->popup, nullptr) << "the menu lives only while the click is handled";
    // Escape: onAbort.
    during({[&] { key(VK_ESCAPE); }});
    b->click();
    EXPECT_EQ(aborts, 1);
}

TEST_F(FileButtonTest, RecentFilesOfTheTypesAreListedAndChosen) {
    for (const char* name : {"roads.dra", "a & b.dra", "relief.bmp"}) writeAll(dir + name, "x");
    TopenFileButton* b = button(drawings);
    recent->add("tests", dir + "relief.bmp");
    recent->add("tests", dir + "roads.dra");
    recent->add("tests", dir + "a & b.dra");
    b->withclear = true;
    std::vector<std::string> shown;
    // Browse, clear, the separator (highlighted on the way), then the two drawings; the bitmap is
    // of another type.
    during({[&] { shown = menuCaptions(b); }, [&] { key(VK_DOWN); }, [&] { key(VK_DOWN); },
            [&] { key(VK_DOWN); }, [&] { key(VK_DOWN); }, [&] { key(VK_RETURN); }});
    b->click();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[1], os->wd("general", "clear"));
    EXPECT_EQ(shown[2], "-");
    EXPECT_EQ(shown[4].substr(shown[4].size() - 9), "roads.dra");
    EXPECT_EQ(shown[3].substr(shown[3].size() - 9), "a & b.dra") << "an ampersand shows as it stands";
    ASSERT_EQ(results.size(), 1u);
    // Clear has id 1 and the first file follows with 2: the separator takes no id, though it
    // counts in the captions, where this file is at index 3.
    EXPECT_EQ(b->resultID(), 2);
    EXPECT_EQ(results[0], dir + "a & b.dra");
    // Clear: id 1, no name.
    during({[&] { key(VK_DOWN); }, [&] { key(VK_DOWN); }, [&] { key(VK_RETURN); }});
    b->click();
    EXPECT_EQ(b->resultID(), 1);
    EXPECT_EQ(b->filename(), "");
    // With type 255 every recent file is listed.
    bSet any;
    any.set(255);
    b->setF(any);
    during({[&] { shown = menuCaptions(b); }, [&] { key(VK_ESCAPE); }});
    b->click();
    EXPECT_EQ(shown.size(), 6u);
}

TEST_F(FileButtonTest, DataSourcesShowWithTheirTable) {
    writeAll(dir + "store.sqlite", "x");
    TopenFileButton* b = button(drawings);
    b->asData = true;
    // A data source is stored as file and table with a bar between. The filter holds only the
    // drawing type, yet the source is listed, so with asData the types do not decide.
    recent->add("tests", dir + "store.sqlite|towns");
    recent->add("tests", dir + "gone.sqlite|rivers");
    std::vector<std::string> shown;
    during({[&] { shown = menuCaptions(b); }, [&] { key(VK_DOWN); }, [&] { key(VK_DOWN); },
            [&] { key(VK_DOWN); }, [&] { key(VK_RETURN); }});
    b->click();
    ASSERT_EQ(shown.size(), 3u) << "Browse, the separator and the source whose file is there";
    EXPECT_EQ(shown[2], dir + "store.sqlite  [towns]");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], dir + "store.sqlite|towns");
    TStringList* group = recent->getGroup("tests");
    // Two sources went in and one is left: the click dropped the one whose file is gone, and
    // choosing the other did not add it again.
    EXPECT_EQ(group->Count(), 1) << "a data button adds nothing to the store";
}

TEST_F(FileButtonTest, HintsFilterTextsAndLists) {
    bSet both = drawings;
    both.set(file_bmp);
    TsaveFileButton save(form.get(), "tests", file_bmp, both);
    const std::string exts = os->getEXT(file_dra) + "," + os->getEXT(file_bmp);
    EXPECT_EQ(save.Hint, os->wd("general", "Save") + ": " + exts);
    EXPECT_EQ(save.filtercap, "(" + exts + ")");
    EXPECT_EQ(save.defaultext, file_bmp);
    EXPECT_EQ(save.option, 8);
    TopenFileButton* open = button(drawings);
    EXPECT_EQ(open->Hint, os->wd("general", "Open") + ": " + os->getEXT(file_dra));
    // The list replaces the filter the button was made with, and the default type moves from dra
    // to bmp, the first name in it.
    open->setFilter("bmp,dra,nothing");
    EXPECT_TRUE(open->filter().test(file_bmp));
    EXPECT_TRUE(open->filter().test(file_dra));
    EXPECT_EQ(open->defaultext, file_bmp);
    // asList: a two-file browse, then one file.
    open->fmultiname = dir + "|a.dra|b.dra";
    TStringList names;
    std::string folder;
    EXPECT_EQ(open->asList(folder, &names), 2);
    EXPECT_EQ(folder, dir);
    EXPECT_EQ(names.Strings(1), "b.dra");
    // With fmultiname empty, asList splits fname instead. The same list is passed again, and c.dra
    // at index 0 shows that the earlier names do not stay in front.
    open->fmultiname.clear();
    open->fname = dir + "c.dra";
    EXPECT_EQ(open->asList(folder, &names), 1);
    EXPECT_EQ(folder, dir);
    EXPECT_EQ(names.Strings(0), "c.dra");
}
