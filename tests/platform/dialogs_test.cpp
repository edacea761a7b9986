// File dialogs and the folder browser answered by queued answers, as in every test run.
#include "dialogs.h"

#include <gtest/gtest.h>

namespace {

class DialogTest : public ::testing::Test {
  protected:
    void TearDown() override { ClearFileDialogAnswers(); }
    void answer(bool accept, std::vector<std::string> files, int filterIndex = 0) {
        QueueFileDialogAnswer({accept, std::move(files), filterIndex, [this](const TFileDialogView& v) { shown = v; }});
    }
    TFileDialogView shown;
};

} // namespace

TEST_F(DialogTest, FiltersAreListedWithTheirMasks) {
    struct Case {
        const char* name;
        std::string filter;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"one pair", "Drawings|*.dra", {"Drawings (*.dra)"}},
        {"several masks", "Pictures|*.bmp;*.png", {"Pictures (*.bmp *.png)"}},
        {"a description that names its masks", "Bitmaps (*.bmp)|*.bmp|Any|*.*", {"Bitmaps (*.bmp)", "Any (*.*)"}},
        {"a description without masks", "Everything", {"Everything (*)"}},
        {"no filter", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOpenDialog dlg(nullptr);
        dlg.Filter = c.filter;
        answer(false, {});
        EXPECT_FALSE(dlg.Execute());
        EXPECT_EQ(shown.filters, c.listed);
    }
}

TEST_F(DialogTest, TheFilterShownAndChosen) {
    struct Case {
        const char* name;
        int FilterIndex;
        int shownFilter;
    };
    const Case cases[] = {{"0 stands for the first", 0, 0}, {"the second", 2, 1}, {"beyond the filters", 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOpenDialog dlg(nullptr);
        dlg.Filter = "A|*.a|B|*.b";
        dlg.FilterIndex = c.FilterIndex;
        answer(true, {"/d/x.a"});
        ASSERT_TRUE(dlg.Execute());
        EXPECT_EQ(shown.FilterIndex, c.FilterIndex);
        EXPECT_EQ(shown.shownFilter, c.shownFilter);
        EXPECT_EQ(dlg.FilterIndex, c.shownFilter + 1);
    }
    TOpenDialog dlg(nullptr);
    dlg.Filter = "A|*.a|B|*.b";
    answer(true, {"/d/x.b"}, 2);
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.FilterIndex, 2);
}

TEST_F(DialogTest, OpenOneOrSeveralFiles) {
    TOpenDialog dlg(nullptr);
    dlg.InitialDir = "/data";
    dlg.Title = "Open a map";
    answer(true, {"/data/a.dra", "/data/b.dra"});
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(shown.kind, fdkOpen);
    EXPECT_EQ(shown.title, "Open a map");
    EXPECT_EQ(shown.folder, "/data");
    EXPECT_FALSE(shown.multiSelect);
    EXPECT_EQ(dlg.FileName, "/data/a.dra");
    EXPECT_EQ(dlg.Files()->Count(), 1);
    dlg.Options |= ofAllowMultiSelect;
    answer(true, {"/data/a.dra", "/data/b.dra"});
    ASSERT_TRUE(dlg.Execute());
    EXPECT_TRUE(shown.multiSelect);
    ASSERT_EQ(dlg.Files()->Count(), 2);
    EXPECT_EQ(dlg.Files()->Strings(1), "/data/b.dra");
    // Cancelled, or with nothing queued: false, and everything as it was.
    answer(false, {"/data/c.dra"});
    EXPECT_FALSE(dlg.Execute());
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(dlg.FileName, "/data/a.dra");
    EXPECT_EQ(dlg.Files()->Count(), 2);
}

TEST_F(DialogTest, SavedNamesGetTheDefaultExtension) {
    TSaveDialog dlg(nullptr);
    dlg.DefaultExt = "dra";
    dlg.FileName = "/data/old.dra";
    answer(true, {"/data/new"});
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(shown.kind, fdkSave);
    EXPECT_EQ(shown.fileName, "/data/old.dra");
    EXPECT_EQ(shown.defaultExt, "dra");
    EXPECT_EQ(dlg.FileName, "/data/new.dra");
    answer(true, {"/data/new.txt"});
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.FileName, "/data/new.txt");
}

TEST_F(DialogTest, TheFolderBrowser) {
    answer(true, {"/data/maps/"});
    EXPECT_EQ(ShellBrowseForFolder("Where", "/data", false), "/data/maps");
    EXPECT_EQ(shown.kind, fdkFolder);
    EXPECT_TRUE(shown.readOnly);
    EXPECT_EQ(shown.folder, "/data");
    answer(true, {"/"});
    EXPECT_EQ(ShellBrowseForFolder("Where", "", true), "/");
    EXPECT_FALSE(shown.readOnly);
    answer(false, {"/data"});
    EXPECT_EQ(ShellBrowseForFolder("Where", "", true), "");
    EXPECT_EQ(QueuedFileDialogAnswers(), 0);
}
