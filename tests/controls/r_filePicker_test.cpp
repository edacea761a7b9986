// The file and folder chooser over the system dialogs, answered from the test.
#include "controlstest.h"
#include "r_File.h"
#include "r_filePicker.h"

#include "dialogs.h"

#include <filesystem>

namespace {

// Checks what the picker hands to the system dialog and what it makes of the reply. A test queues
// a reply with answer(), calls one of the picker's open, save or folder methods, and then reads
// the names and paths it holds. The queued reply also copies the dialog's view into shown, so the
// kind, filter and folder it opened with can be compared afterwards. The token and write-access
// tests need no dialog.
class FilePickerTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        dir = freshDir("chosen");
        picker = new TfilePicker(form.get());
        bSet types;
        types.set(file_dra);
        types.set(file_bmp);
        picker->setfilter(types);
    }
    void TearDown() override {
        ClearFileDialogAnswers();
        r_File_finalization();
        std::filesystem::remove_all(dir);
        FormTest::TearDown();
    }
    void answer(bool accept, std::vector<std::string> files) {
        QueueFileDialogAnswer({accept, std::move(files), 0, [this](const TFileDialogView& v) { shown = v; }});
    }
    TfilePicker* picker = nullptr;
    TFileDialogView shown;
    std::string dir;
};

TEST_F(FilePickerTest, ADefaultTypeNotInTheFilterStartsOnTheFirstFilter) {
    EXPECT_EQ(picker->typecnt, 2);
    picker->setdefaultExt(file_png);
    answer(true, {dir + "a.dra"});
    ASSERT_TRUE(picker->open());
    EXPECT_EQ(shown.kind, fdkOpen);
    EXPECT_EQ(shown.FilterIndex, 0);
    EXPECT_EQ(shown.shownFilter, 0);
    EXPECT_FALSE(shown.placesBar);
    picker->setdefaultExt(file_bmp);
    answer(true, {dir + "a.dra"});
    ASSERT_TRUE(picker->open());
    // FilterIndex counts from 1 and bmp is the second of the two types, hence 2. The 0 above
    // stands for a default type without a filter, whereas shownFilter counts from 0.
    EXPECT_EQ(shown.FilterIndex, 2);
}

TEST_F(FilePickerTest, ThreeFilesChosenAtOnce) {
    picker->multiselect = true;
    answer(true, {dir + "a", dir + "b", dir + "c"});
    ASSERT_TRUE(picker->open("maps"));
    EXPECT_TRUE(shown.multiSelect);
    EXPECT_EQ(lines(picker->filenames()), (std::vector<std::string>{dir + "a", dir + "b", dir + "c"}));
    EXPECT_EQ(lines(picker->shortfilenames()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(picker->multiname(), dir + "|a|b|c");
    EXPECT_EQ(picker->filename(), dir + "a");
    EXPECT_EQ(picker->pickmode, 0);
    // A cancelled dialog leaves the lists empty.
    answer(false, {});
    EXPECT_FALSE(picker->open("maps"));
    EXPECT_EQ(picker->filenames()->Count(), 0);
    EXPECT_EQ(picker->multiname(), "");
}

TEST_F(FilePickerTest, OpenOrNewTakesANameNotThereYet) {
    answer(true, {dir + "new.dra"});
    ASSERT_TRUE(picker->openOrNew());
    // The save dialog serves here because it accepts a name with no file behind it. The picker
    // only passes the name on and creates nothing.
    EXPECT_EQ(shown.kind, fdkSave);
    EXPECT_EQ(picker->filename(), dir + "new.dra");
    EXPECT_FALSE(FileExists(dir + "new.dra"));
    EXPECT_TRUE(picker->allownew);
    // The save task offers the default file name.
    picker->setdefaultFilename("plan.dra");
    answer(true, {dir + "plan.dra"});
    ASSERT_TRUE(picker->save());
    EXPECT_EQ(shown.kind, fdkSave);
    EXPECT_EQ(shown.fileName, "plan.dra");
}

TEST_F(FilePickerTest, AGroupReopensAtItsLastConfirmedFolder) {
    const std::string other = dir + "other/";
    std::filesystem::create_directories(other);
    answer(true, {other + "a.dra"});
    ASSERT_TRUE(picker->open("maps"));
    answer(false, {});
    picker->open("maps");
    EXPECT_EQ(IncludeTrailingPathDelimiter(shown.folder), other);
    // A cancelled pick keeps the group's folder; no group opens at the current folder.
    answer(false, {});
    picker->open("");
    EXPECT_EQ(IncludeTrailingPathDelimiter(shown.folder),
              IncludeTrailingPathDelimiter(std::filesystem::current_path().string()));
    EXPECT_EQ(recentStore()->getrecent("maps"), other);
}

TEST_F(FilePickerTest, FoldersAreChosenWithTheBrowser) {
    answer(true, {dir});
    ASSERT_TRUE(picker->ChooseDirectory("places"));
    EXPECT_TRUE(picker->validPath());
    EXPECT_EQ(picker->path(), dir);
    answer(false, {});
    EXPECT_FALSE(picker->ChooseSaveDirectory("places"));
    EXPECT_FALSE(picker->validPath());
    EXPECT_EQ(picker->path(), "");
}

TEST_F(FilePickerTest, TokensNameTheLongestDataFolder) {
    TKXini ini(dir + "owner.ini");
    ini.writestring("data stores", "maps", dir + "data/maps");
    ini.writestring("data stores", "data", dir + "data");
    ini.writestring("data stores", "sub", "<root>/sub");
    picker->fini = &ini;
    // Both data and data/maps lead to this file. The longer folder wins, and the separator after
    // it is left out of the result.
    EXPECT_EQ(picker->tokenIze(dir + "data/maps/a.dra"), "<maps>a.dra");
    EXPECT_EQ(picker->tokenIze(dir + "data/b.dra"), "<data>b.dra");
    EXPECT_EQ(picker->tokenIze("/elsewhere/c.dra"), "/elsewhere/c.dra");
    EXPECT_EQ(picker->tokenIze(dir + "project/sub/d.dra"), dir + "project/sub/d.dra") << "no project folder";
    picker->projectDir = dir + "project";
    EXPECT_EQ(picker->tokenIze(dir + "project/e.dra"), "<root>e.dra");
    // With the project folder set, the sub entry resolves to project/sub. That is longer than the
    // project folder itself, so its token is chosen over the root one.
    EXPECT_EQ(picker->tokenIze(dir + "project/sub/d.dra"), "<sub>d.dra");
    // Token names match without regard to case, and the separator left out before is put back. An
    // unknown or empty token gives an empty string, while a path without a token comes back
    // unchanged.
    EXPECT_EQ(picker->deTokenIze("<MAPS>a.dra"), dir + "data/maps/a.dra");
    EXPECT_EQ(picker->deTokenIze("<root>e.dra"), dir + "project/e.dra");
    EXPECT_EQ(picker->deTokenIze("<sub>d.dra"), dir + "project/sub/d.dra");
    EXPECT_EQ(picker->deTokenIze("<unknown>a.dra"), "");
    EXPECT_EQ(picker->deTokenIze("<>a.dra"), "");
    EXPECT_EQ(picker->deTokenIze("/plain/a.dra"), "/plain/a.dra");
    // ini is destroyed at the end of this test while the picker lives on until TearDown, so its
    // pointer must not stay behind.
    picker->fini = nullptr;
}

TEST_F(FilePickerTest, AReadOnlyFileCannotBeWritten) {
    writeAll(dir + "locked.dra", "x");
    EXPECT_TRUE(picker->canWrite(dir + "locked.dra"));
    ASSERT_TRUE(FileSetReadOnly(dir + "locked.dra", true));
    EXPECT_FALSE(picker->canWrite(dir + "locked.dra"));
    EXPECT_TRUE(picker->canWrite(dir + "new.dra"));
    // The read-only mark is cleared again because some platforms refuse to delete such a file, and
    // TearDown removes the whole folder.
    FileSetReadOnly(dir + "locked.dra", false);
}

} // namespace
