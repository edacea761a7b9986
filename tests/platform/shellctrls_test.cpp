// The shell's folder tree and folder list on real folders.
#include "shellctrls.h"
#include "forms.h"
#include "sysutils.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Gives each test a folder of its own and a shown form to hold the controls. The process number
// and the test's name in the path keep tests that run side by side apart.
class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path().string() + "/kx_shell_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Anything left under the same name would turn up in the listings, so the folder starts
        // empty.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        form = std::make_unique<TForm>(nullptr);
        form->BorderStyle = bsNone;
        form->SetBounds(50, 50, 500, 400);
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        // The form goes first and takes the controls it owns with it, so none of them still shows
        // the folder when it is deleted.
        form.reset();
        std::filesystem::remove_all(dir);
    }
    // Writes a file of exactly that many bytes; 0 makes an empty one. The folder it goes into must
    // exist already.
    void file(const std::string& name, size_t bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << std::string(bytes, 'x');
    }
    // Makes the missing folders on the way too, so "one/two/three" needs one call.
    void folder(const std::string& name) { std::filesystem::create_directories(dir + "/" + name); }
    std::string dir;
    std::unique_ptr<TForm> form;
};

std::vector<std::string> captions(TListView* lv) {
    std::vector<std::string> v;
    for (int i = 0; i < lv->Count(); ++i) v.push_back(lv->Item(i)->Caption);
    return v;
}

// Direct children only. A null node gives an empty list, so a wrong tree shows as a failed
// comparison and not as a crash.
std::vector<std::string> children(TTreeNode* n) {
    std::vector<std::string> v;
    for (int i = 0; n && i < n->Count(); ++i) v.push_back(n->Item(i)->Text);
    return v;
}

} // namespace

// A started kilobyte counts as a whole one: 1025 bytes are 2 KB, while 0 stays 0. The last size
// does not fit in 32 bits, which is why the products are computed as long long.
TEST(ShellSizes, WholeKilobytesRoundedUpWithThousands) {
    EXPECT_EQ(TShellListView::sizeText(0), "0 KB");
    EXPECT_EQ(TShellListView::sizeText(1), "1 KB");
    EXPECT_EQ(TShellListView::sizeText(1024), "1 KB");
    EXPECT_EQ(TShellListView::sizeText(1025), "2 KB");
    EXPECT_EQ(TShellListView::sizeText(1024LL * 1024), "1,024 KB");
    EXPECT_EQ(TShellListView::sizeText(5LL * 1024 * 1024 * 1024), "5,242,880 KB");
}

TEST_F(ShellTest, AFolderIsListedAtOnceFoldersFirstAskingForEachEntry) {
    file("b.txt", 2000);
    file("a.DRA", 10);
    file("c", 0);
    file(".hidden.txt", 1);
    folder("Zeta");
    folder("alpha");
    auto* lv = new TShellListView(form.get());
    lv->setParent(form.get());
    lv->SetBounds(0, 0, 450, 300);
    std::vector<std::string> asked;
    // Set before setRoot, which reads the folder within the call; a handler set later would miss
    // the entries. It is asked about each entry, and can = false keeps that one out of the list.
    lv->OnAddFolder = [&](TObject*, TShellFolder* f, bool& can) {
        asked.push_back(f->DisplayName());
        EXPECT_EQ(f->PathName(), dir + "/" + f->DisplayName());
        can = f->DisplayName() != "c";
    };
    ASSERT_TRUE(lv->setRoot(dir));
    // Folders come before files, and each group is sorted without regard to case: "alpha" before
    // "Zeta", "a.DRA" before "b.txt".
    EXPECT_EQ(asked, (std::vector<std::string>{"alpha", "Zeta", "a.DRA", "b.txt", "c"})) << "no hidden entries";
    EXPECT_EQ(captions(lv), (std::vector<std::string>{"alpha", "Zeta", "a.DRA", "b.txt"}));
    EXPECT_TRUE(lv->Folders(0)->IsFolder());
    // Folders(i) and Item(i) share an index, so the refused "c" must be missing from both.
    EXPECT_EQ(lv->Folders(3)->Size(), 2000);
    // 2000 bytes are 1.95 KB, rounded up. The columns after the name are size, kind and time.
    EXPECT_EQ(lv->Item(3)->SubItems.Strings(0), "2 KB");
    EXPECT_EQ(lv->Item(0)->SubItems.Strings(0), "") << "a folder has no size";
    EXPECT_FALSE(lv->Item(3)->SubItems.Strings(1).empty()) << "the kind of a text file";
    EXPECT_EQ(lv->Item(3)->SubItems.Strings(2).size(), 16u) << "yyyy-mm-dd hh:nn";
    // The icons of the kinds: one image per kind, shared.
    ASSERT_NE(lv->SmallImages, nullptr);
    EXPECT_GE(lv->Item(0)->ImageIndex, 0);
    EXPECT_EQ(lv->Item(0)->ImageIndex, lv->Item(1)->ImageIndex);
    EXPECT_NE(lv->Item(0)->ImageIndex, lv->Item(3)->ImageIndex);
    // With hidden entries; then a folder that cannot be read empties the list.
    lv->ObjectTypes = otFolders | otNonFolders | otHidden;
    // Without the handler "c" is let in again, and with ".hidden.txt" the count is 2 folders and 4
    // files.
    lv->OnAddFolder = nullptr;
    lv->Refresh();
    EXPECT_EQ(lv->Count(), 6);
    EXPECT_FALSE(lv->setRoot(dir + "/missing"));
    EXPECT_EQ(lv->Count(), 0);
}

TEST_F(ShellTest, TheTreeOpensBranchesDownToAPath) {
    folder("one/two/three");
    folder("one/.dot");
    folder("one/beta");
    auto* tv = new TShellTreeView(form.get());
    tv->setParent(form.get());
    tv->SetBounds(0, 0, 300, 300);
    ASSERT_TRUE(tv->setPath(dir + "/one/two"));
    EXPECT_EQ(tv->Path(), dir + "/one/two");
    TTreeNode* one = tv->Selected()->Parent();
    EXPECT_EQ(children(one), (std::vector<std::string>{"beta", "two"})) << "no dot-folders by default";
    // The branch has not been opened yet, but the node must already know that there is something
    // to open.
    EXPECT_TRUE(tv->Selected()->HasChildren()) << "it holds a folder";
    EXPECT_FALSE(one->Item(0)->HasChildren()) << "beta is empty";
    EXPECT_EQ(tv->NodePath(tv->Items()->GetFirstNode()), "/");
    // A missing part stops at the deepest folder found; '\' reads as '/'.
    std::string back = dir + "/one/two/missing/deeper";
    // The whole path is turned to backslashes, its root included.
    std::replace(back.begin(), back.end(), '/', '\\');
    // False says that the path was not reached in full, yet the selection stands on the last
    // folder that exists.
    EXPECT_FALSE(tv->setPath(back));
    EXPECT_EQ(tv->Path(), dir + "/one/two");
    // Opening a branch reads it.
    TTreeNode* two = tv->Selected();
    // Opens this one level, not the branches below it.
    two->Expand(false);
    EXPECT_EQ(children(two), std::vector<std::string>{"three"});
    // Hidden folders with otHidden; a new folder appears after a refresh, the opened branch stays.
    auto* all = new TShellTreeView(form.get());
    all->setParent(form.get());
    // Set before setPath, because the folders are read with the types in force at that moment.
    all->ObjectTypes = otFolders | otHidden;
    ASSERT_TRUE(all->setPath(dir + "/one"));
    all->Selected()->Expand(false);
    EXPECT_EQ(children(all->Selected()), (std::vector<std::string>{".dot", "beta", "two"}));
    // Made behind the tree's back; it is the Refresh that brings it in, at its sorted place.
    folder("one/alpha");
    all->Refresh(all->Selected());
    EXPECT_EQ(children(all->Selected()), (std::vector<std::string>{".dot", "alpha", "beta", "two"}));
    EXPECT_TRUE(all->Selected()->Expanded());
    EXPECT_EQ(all->Path(), dir + "/one");
}

// Ending an edit renames the folder on disk as well as the node, and the path follows. If the new
// name is refused, the node goes back to its old text and the disk stays as it was.
TEST_F(ShellTest, EditingANodeRenamesItsFolderButNeverOverAnother) {
    folder("p/old");
    folder("p/taken");
    auto* tv = new TShellTreeView(form.get());
    tv->setParent(form.get());
    tv->SetBounds(0, 0, 300, 300);
    ASSERT_TRUE(tv->setPath(dir + "/p/old"));
    TTreeNode* node = tv->Selected();
    ASSERT_TRUE(node->EditText());
    tv->EditControl()->setText("renamed");
    // False means that the edit is kept, not cancelled; the rename happens here.
    tv->EndEdit(false);
    EXPECT_EQ(node->Text, "renamed");
    EXPECT_TRUE(DirectoryExists(dir + "/p/renamed"));
    EXPECT_FALSE(DirectoryExists(dir + "/p/old"));
    EXPECT_EQ(tv->Path(), dir + "/p/renamed");
    // A name already in use, an empty one, and one with a separator, which would lead into another
    // folder. Each round starts from "renamed", as the round before changed nothing.
    for (const std::string refused : {"taken", "", "a/b"}) {
        ASSERT_TRUE(node->EditText());
        tv->EditControl()->setText(refused);
        tv->EndEdit(false);
        EXPECT_EQ(node->Text, "renamed") << refused;
        EXPECT_TRUE(DirectoryExists(dir + "/p/renamed"));
    }
    EXPECT_TRUE(DirectoryExists(dir + "/p/taken"));
}
