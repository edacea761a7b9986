#include "controlstest.h"
#include "r_File.h"

#include "dialogs.h"

namespace {

// A picker of drawings and bitmaps whose default type is given; the store starts without files.
class PickerTest : public OsTest {
  protected:
    void SetUp() override {
        OsTest::SetUp();
        dir = freshDir("picked");
        picker.filter.set(file_dra);
        picker.filter.set(file_bmp);
    }
    void TearDown() override {
        ClearFileDialogAnswers();
        if (recent) os->unassign(recent, false);
        OsTest::TearDown();
    }
    // Queues an answer that keeps what the dialog showed.
    void answer(bool accept, std::vector<std::string> files) {
        QueueFileDialogAnswer({accept, std::move(files), 0, [this](const TFileDialogView& v) { shown = v; }});
    }
    TwinFilePicker picker;
    TFileDialogView shown;
    std::string dir;
};

} // namespace

TEST_F(PickerTest, ADefaultTypeNotListedStartsOnTheFirstFilter) {
    picker.defaultext = file_png;
    answer(true, {dir + "a.dra"});
    ASSERT_TRUE(picker.open(""));
    EXPECT_EQ(shown.kind, fdkOpen);
    EXPECT_EQ(shown.FilterIndex, 0);
    EXPECT_EQ(shown.shownFilter, 0);
    ASSERT_EQ(shown.filters.size(), 2U);
    EXPECT_EQ(shown.filters[0], os->fileDescription(file_dra)) << "the description ends with its mask";
    EXPECT_EQ(shown.filters[1], os->fileDescription(file_bmp));
    EXPECT_EQ(shown.filters[0].substr(shown.filters[0].size() - 7), "(*.dra)");
    EXPECT_EQ(shown.defaultExt, "png");
    EXPECT_FALSE(shown.placesBar);
    EXPECT_TRUE(shown.folder.empty()); // no group, no path: the system's own folder
    answer(true, {dir + "b"});
    ASSERT_TRUE(picker.save(""));
    EXPECT_EQ(shown.kind, fdkSave);
    EXPECT_EQ(shown.FilterIndex, 1);
    EXPECT_EQ(picker.filename(), dir + "b.png"); // the default extension is added
    // A listed default type starts on its own filter.
    picker.defaultext = file_bmp;
    answer(true, {dir + "c.bmp"});
    ASSERT_TRUE(picker.open(""));
    EXPECT_EQ(shown.FilterIndex, 2);
    EXPECT_EQ(shown.shownFilter, 1);
}

TEST_F(PickerTest, SeveralFilesChosenAtOnce) {
    picker.multiselect = true;
    answer(true, {dir + "a.dra", dir + "b.dra", dir + "c.dra"});
    ASSERT_TRUE(picker.open("maps"));
    EXPECT_TRUE(shown.multiSelect);
    EXPECT_EQ(picker.filenames()->Count(), 3);
    EXPECT_EQ(lines(picker.ShortFilenames()), (std::vector<std::string>{"a.dra", "b.dra", "c.dra"}));
    EXPECT_EQ(picker.multiname(), dir + "|a.dra|b.dra|c.dra");
    EXPECT_EQ(picker.filename(), dir + "a.dra");
    EXPECT_EQ(picker.path(), dir);
    // The group remembers the folder, which the next dialog opens in without its trailing '/'.
    TwinFilePicker next;
    next.filter = picker.filter;
    answer(false, {});
    EXPECT_FALSE(next.open("maps"));
    EXPECT_EQ(shown.folder, dir.substr(0, dir.size() - 1));
}

TEST_F(PickerTest, ACancelledDialogKeepsWhatWasChosenBefore) {
    answer(true, {dir + "a.dra"});
    ASSERT_TRUE(picker.open(""));
    answer(false, {});
    EXPECT_FALSE(picker.open(""));
    EXPECT_EQ(picker.filename(), dir + "a.dra");
    EXPECT_EQ(picker.multiname(), dir + "|a.dra");
    EXPECT_EQ(picker.filenames()->Count(), 0);
    // Nothing queued: the dialog is cancelled without being shown.
    EXPECT_FALSE(picker.save(""));
    EXPECT_EQ(picker.filename(), dir + "a.dra");
    EXPECT_EQ(picker.path(), dir);
}
