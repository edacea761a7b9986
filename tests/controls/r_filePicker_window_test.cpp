// The file picker's own window, driven by synthetic input while it runs modally.
#include "controlstest.h"
#include "r_File.h"
#include "r_dirView.h"
#include "r_edit.h"
#include "r_filePicker.h"
#include "r_network2.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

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

// A name typed that is an existing file's without its extension marks that file in the list and
// offers to overwrite it, and the name box keeps what was typed, so that typing goes on after it.
TEST_F(OwnWindowTest, TypingTheNameOfAnExistingFileKeepsTheTypedText) {
    writeAll(dir + "quay.dra", "x");
    std::string kept, caption, marked;
    whenShown({[&] {
                   type("quay");
                   kept = picker->edit->Text();
                   caption = picker->okBut->Caption();
                   if (picker->dl->Selected()) marked = picker->dl->Selected()->Caption;
                   type("quay plan");
               },
               [&] { shownDialog()->ok(); }});
    ASSERT_TRUE(picker->save("plans"));
    EXPECT_EQ(kept, "quay");
    EXPECT_EQ(caption, os->wd("general", "Overwrite existing file"));
    EXPECT_EQ(marked, "quay.dra");
    EXPECT_EQ(picker->filename(), dir + "quay plan.dra");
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

namespace {

// Folders a user may not write or read (made by AsAnotherUser below): the child's probe of the
// own window in them, as the unprivileged user when the tests run as root (where modes do not bind).
class OwnWindowAccessProbe : public OwnWindowTest {
  protected:
    void SetUp() override {
        const char* d = std::getenv("KX_ACCESS_DIR");
        if (!d) GTEST_SKIP() << "runs only as the child of OwnWindowAccess.AsAnotherUser";
        top = std::string(d) + "/";
        OwnWindowTest::SetUp();
    }
    // A save or open-or-new in folder, the typed name confirmed; the notice shown, if any.
    bool run(const std::string& folder, const std::string& typed, bool openOrNew, std::string& notice,
             std::string& shownPath) {
        picker->setgroupdir("plans", folder);
        notice.clear();
        whenShown({[&] {
                       shownPath = picker->path();
                       type(typed);
                   },
                   [&] { shownDialog()->ok(); },
                   [&] {
                       if (auto* f = dynamic_cast<Tyo*>(FindControl(ActiveModalWindow()))) {
                           notice = f->caption();
                           f->ModalResult = mrOk;
                       }
                   }});
        return openOrNew ? picker->openOrNew("plans") : picker->save("plans");
    }
    std::string top;
};

TEST_F(OwnWindowAccessProbe, Report) {
    netman->drives->Clear();
    netman->drives->Add(top);
    // A name is chosen only where the user may write it: a new one in a read-only folder too.
    const struct {
        const char* name;
        std::string folder, typed;
        bool openOrNew, chosen;
    } cases[] = {
        {"save, a new name in a read-only folder", top + "locked/", "new plan", false, false},
        {"save, another's file there", top + "locked/", "old", false, false},
        {"open or new, a new name there", top + "locked/", "new plan", true, false},
        {"save, a new name in a writable folder", top + "open/", "new plan", false, true},
        {"open or new, a new name there", top + "open/", "new plan", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string notice, shown;
        const std::string name = c.folder + c.typed + ".dra";
        EXPECT_EQ(run(c.folder, c.typed, c.openOrNew, notice, shown), c.chosen);
        EXPECT_EQ(shown, c.folder);
        EXPECT_EQ(notice, c.chosen ? "" : os->wd("general", "Cannot write to") + " \"" + name + "\"");
        if (c.chosen) {
            EXPECT_EQ(picker->filename(), name);
        }
    }
    // The tree leaves out the folder the user may not read, and for a save also the one the user
    // may not write; a path into the unreadable folder stops before it, and the list of it is empty.
    auto* dv = new TdirView(form.get());
    auto* dl = new TDirList(form.get());
    dl->SetBounds(0, 0, 400, 200);
    dv->SetBounds(0, 0, 300, 300);
    dv->setdirList(dl);
    for (bool asSave : {false, true}) {
        SCOPED_TRACE(asSave ? "saving" : "opening");
        dv->asSave = asSave;
        dv->Restart();
        dv->setpath(top + "closed/inner");
        ASSERT_NE(dv->Selected(), nullptr);
        EXPECT_EQ(dv->getPath(dv->Selected()), top) << "stopped at the folder above the unreadable one";
        std::vector<std::string> children;
        for (int i = 0; i < dv->Selected()->Count(); ++i) children.push_back(dv->Selected()->Item(i)->Text);
        const std::vector<std::string> listed =
            asSave ? std::vector<std::string>{"open"} : std::vector<std::string>{"locked", "open"};
        EXPECT_EQ(children, listed);
    }
    dl->setpath(top + "closed");
    EXPECT_EQ(dl->Count(), 0);
}

} // namespace

// Saving into a folder the user may not write, and folders the user may not read in the tree, as
// a user meets them: in a child of this program, as the unprivileged user (uid and gid 65534) when
// the tests run as root.
TEST(OwnWindowAccess, AsAnotherUser) {
    const bool root = ::geteuid() == 0;
    const std::string drop = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (root && std::system((drop + "true").c_str()) != 0)
        GTEST_SKIP() << "cannot drop to the unprivileged user here (setpriv)";
    const std::string top =
        std::filesystem::temp_directory_path().string() + "/kx_access_" + std::to_string(::getpid());
    std::filesystem::remove_all(top);
    namespace fs = std::filesystem;
    fs::create_directories(top + "/locked");
    fs::create_directories(top + "/closed/inner");
    fs::create_directories(top + "/open");
    writeAll(top + "/locked/old.dra", "x");
    fs::permissions(top, fs::perms::all);
    fs::permissions(top + "/open", fs::perms::all);
    fs::permissions(top + "/locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(top + "/closed", fs::perms::none);
    if (!root) fs::permissions(top + "/locked", fs::perms::owner_write, fs::perm_options::remove);
    const std::string out = top + ".out";
    const std::string cmd = "KX_ACCESS_DIR='" + top + "' " + (root ? drop : std::string()) + "'" +
                            ParamStr0() + "' --gtest_filter=OwnWindowAccessProbe.Report > '" + out + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::permissions(top + "/closed", fs::perms::owner_all);
    fs::permissions(top + "/locked", fs::perms::owner_all);
    fs::remove_all(top);
    fs::remove(out);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("[       OK ] OwnWindowAccessProbe.Report"), std::string::npos) << text;
}
