// The file picker's own window, driven by synthetic input while it runs modally.
#include "controlstest.h"
#include "r_File.h"
#include "r_dirView.h"
#include "r_edit.h"
#include "r_filePicker.h"
#include "r_network2.h"

#include <filesystem>

namespace {

class OwnWindowTest : public InteractiveTest {
  protected:
    void SetUp() override {
        InteractiveTest::SetUp();
        r_edit::UseWindowsFilePicker = false;
        dir = freshDir("own_window");
        if (!netman) netman = new TnetMan(nullptr);
        netman->drives->Clear();
        netman->drives->Add("/");
        picker = new TfilePicker(form.get());
        picker->setfilter(bSet().set(file_dra));
        picker->setdefaultExt(file_dra);
        picker->setgroupdir("plans", dir);
    }
    void TearDown() override {
        delete picker;
        r_edit::UseWindowsFilePicker = true;
        r_network2_finalization();
        r_File_finalization();
        std::filesystem::remove_all(dir);
        InteractiveTest::TearDown();
    }
    static r_edit::TKXdlg* shownDialog() { return dynamic_cast<r_edit::TKXdlg*>(FindControl(ActiveModalWindow())); }
    void type(const std::string& text) {
        picker->edit->setText(text);
        picker->doClick(picker->edit);
    }
    // Steps that wait for the window to be shown first.
    void whenShown(std::vector<std::function<void()>> list) {
        std::vector<std::function<void()>> all(8, [] {});
        for (auto& f : list) all.push_back(std::move(f));
        during(std::move(all));
    }
    TfilePicker* picker = nullptr;
    std::string dir;
};

TEST_F(OwnWindowTest, SavingTellsWhetherTheNameIsNewOrOverwrites) {
    writeAll(dir + "plan.dra", "x");
    std::string overwrite, create, emptyCaption;
    TColor overwriteColour = clNone;
    bool emptyEnabled = true, createEnabled = false;
    std::string shownPath;
    whenShown({[&] {
                   shownPath = picker->path();
                   type("plan");
                   overwrite = picker->okBut->Caption();
                   overwriteColour = picker->okBut->fontcolour;
                   type("report");
                   create = picker->okBut->Caption();
                   createEnabled = picker->okBut->Enabled();
                   type("");
                   emptyCaption = picker->okBut->Caption();
                   emptyEnabled = picker->okBut->Enabled();
                   type("report");
               },
               [&] { shownDialog()->ok(); }});
    ASSERT_TRUE(picker->save("plans"));
    EXPECT_EQ(shownPath, dir);
    EXPECT_EQ(overwrite, os->wd("general", "Overwrite existing file"));
    EXPECT_EQ(overwriteColour, 0x0000FF);
    EXPECT_EQ(create, os->wd("general", "Create new file"));
    EXPECT_TRUE(createEnabled);
    EXPECT_EQ(emptyCaption, os->wd("general", "Create new file"));
    EXPECT_FALSE(emptyEnabled);
    // No listed extension: the default type's.
    EXPECT_EQ(picker->filename(), dir + "report.dra");
    EXPECT_EQ(recentStore()->getrecent("plans"), dir);
}

TEST_F(OwnWindowTest, NewFoldersAreNumberedAndOpenedForEditing) {
    std::vector<bool> editing;
    whenShown({[&] {
                   picker->doClick(picker->newBut);
                   editing.push_back(picker->dl->IsEditing());
                   picker->dl->EndEdit(true);
                   picker->dl->editing = false;
                   picker->doClick(picker->newBut);
                   editing.push_back(picker->dl->IsEditing());
                   picker->dl->EndEdit(true);
               },
               [&] { shownDialog()->cancel(); }});
    EXPECT_FALSE(picker->save("plans"));
    EXPECT_TRUE(DirectoryExists(dir + os->wd("general", "New folder")));
    EXPECT_TRUE(DirectoryExists(dir + os->wd("general", "New folder") + " 1"));
    EXPECT_EQ(editing, (std::vector<bool>{true, true}));
}

TEST_F(OwnWindowTest, OneTypeHidesTheTypeListAndRaisesTheButtons) {
    int upTop = 0;
    bool typesShown = true;
    whenShown({[&] {
                   upTop = picker->upBut->Top();
                   typesShown = picker->typeBox->Visible();
                   shownDialog()->cancel();
               }});
    picker->openOrNew("plans");
    EXPECT_FALSE(typesShown);
    EXPECT_EQ(upTop, 28);
    // Two types: the list, with a last entry of all the types, and the buttons below it.
    picker->setfilter(bSet().set(file_dra).set(file_bmp));
    int count = 0;
    whenShown({[&] {
                   upTop = picker->upBut->Top();
                   typesShown = picker->typeBox->Visible();
                   count = picker->typeBox->Count();
                   shownDialog()->cancel();
               }});
    picker->openOrNew("plans");
    EXPECT_TRUE(typesShown);
    EXPECT_EQ(count, 3);
    EXPECT_GT(upTop, 44);
}

TEST_F(OwnWindowTest, DeleteAsksFirstAndKeepsTheFileOnNo) {
    writeAll(dir + "a.dra", "x");
    std::string asked;
    int listed = 0;
    whenShown({[&] {
                   listed = picker->dl->Count();
                   ASSERT_GT(listed, 0);
                   picker->dl->Item(0)->setSelected(true);
                   picker->doClick(picker->dl);
                   picker->doClick(picker->delBut);
               },
               [&] {
                   if (auto* f = dynamic_cast<Tyo*>(FindControl(ActiveModalWindow()))) {
                       asked = f->caption();
                       f->ModalResult = mrCancel;
                   }
               },
               [&] {
                   if (auto* d = shownDialog()) d->cancel();
               }});
    picker->open("plans");
    EXPECT_EQ(listed, 1);
    EXPECT_NE(asked.find("a.dra"), std::string::npos) << asked;
    EXPECT_TRUE(FileExists(dir + "a.dra"));
}

} // namespace
