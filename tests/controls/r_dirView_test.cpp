// The folder tree and folder list of the file picker's own window, on real folders.
#include "controlstest.h"
#include "r_dirView.h"
#include "r_network2.h"

#include <filesystem>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tree takes its drives from the shared netman, so the fixture makes a fresh temporary folder
// the only drive. What the tests see then does not depend on the computer's disks.
class DirViewTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        dir = freshDir("kx_dirview");
        // An existing manager is kept and only its drive list is replaced; making another would
        // lose the pointer to the first.
        if (!netman) netman = new TnetMan(nullptr);
        netman->drives->Clear();
        netman->drives->Add(dir);
    }
    void TearDown() override {
        // The manager made in SetUp has no owner, so no form frees it. It is released here, and
        // the next test does not inherit this drive list.
        r_network2_finalization();
        std::filesystem::remove_all(dir);
        FormTest::TearDown();
    }
    std::string dir;
};

// A folder view makes the shared manager with the main form as its owner; freed with that form, it
// is forgotten, and a later main form's view makes a new one instead of using the freed one.
TEST_F(FormTest, TheSharedNetworkManagerGoesWithItsOwner) {
    // Starts without a manager, so that the view has to make its own.
    r_network2_finalization();
    new TdirView(form.get());
    ASSERT_NE(netman, nullptr);
    form.reset(); // the main form, with the view and the manager it owns
    EXPECT_EQ(netman, nullptr);
    form = std::make_unique<TForm>(nullptr);
    // The manager's owner is the main form, so the new form has to be named as such before a view
    // is made on it.
    Application->MainForm = form.get();
    new TdirView(form.get());
    EXPECT_NE(netman, nullptr);
    r_network2_finalization();
}

// Gives the captions in row order, so comparing them checks the sorting as well as the contents.
std::vector<std::string> captions(TListView* lv) {
    std::vector<std::string> v;
    for (int i = 0; i < lv->Count(); ++i) v.push_back(lv->Item(i)->Caption);
    return v;
}

TEST(DirListSizes, BytesThenKilobytesMegabytesAndGigabytes) {
    const struct {
        int64_t size;
        std::string text;
    } cases[] = {
        {0, "0 bytes"},          {1023, "1023 bytes"},         {1024, "1.0 Kb"},      {1536, "1.5 Kb"},
        {1048575, "1024.0 Kb"},  {1048576, "1.0 Mb"},          {1073741824, "1.0 Gb"},
        // Beyond 32 bits: a 5 GB file.
        {5LL * 1073741824, "5.0 Gb"},
    };
    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of a
    // megabyte, stays in kilobytes and rounds to 1024.0 Kb.
    for (const auto& c : cases) EXPECT_EQ(TDirList::sizeText(c.size), c.text) << c.size;
}

TEST_F(DirViewTest, TheListShowsFoldersThenFilesOfTheWantedTypes) {
    std::filesystem::create_directories(dir + "maps");
    std::filesystem::create_directories(dir + ".cache");
    writeAll(dir + "plan.dra", std::string(2048, 'x'));
    writeAll(dir + "notes.txt", "x");
    auto* dv = new TdirView(form.get());
    auto* dl = new TDirList(form.get());
    dl->SetBounds(0, 0, 600, 200);
    dv->setdirList(dl);
    // The filter is a set of bits indexed by file type. The type comes from the name alone, as no
    // a.dra exists here. notes.txt is left out by this filter and .cache because it is hidden.
    dl->filter.set(static_cast<size_t>(os->getFileType("a.dra")));
    dl->setpath(dir);
    EXPECT_EQ(captions(dl), (std::vector<std::string>{"maps", "plan.dra"}));
    EXPECT_TRUE(TDirList::isFolder(dl->Item(0)));
    // A folder row keeps all three columns but leaves them blank, so code reading the size or date
    // by index works on every row.
    EXPECT_EQ(lines(&dl->Item(0)->SubItems), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(dl->Item(1)->SubItems.Strings(0), "2.0 Kb");
    // The date of change in local time.
    // 2020-06-15 10:20:30 UTC, shown in the computer's zone (five and a half hours east here).
    const time_t when = 1592216430;
    // utimensat takes the access time first and the change time second; both are set to the same
    // moment.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "plan.dra").c_str(), times, 0), 0);
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv pointed to. Afterwards zone serves only
    // to tell whether TZ was set at all.
    const std::string oldZone = zone ? zone : "";
    ::setenv("TZ", "Asia/Kolkata", 1);
    ::tzset();
    // Setting the same path reads the folder again. The date text is made during that reading, so
    // it has to happen while the zone is changed; the checks can come after the zone is restored.
    dl->setpath(dir);
    if (zone)
        ::setenv("TZ", oldZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // 10:20:30 UTC plus 5:30 is 15:50:30.
    EXPECT_NE(dl->Item(1)->SubItems.Strings(1).find("15:50:30"), std::string::npos) << dl->Item(1)->SubItems.Strings(1);
    EXPECT_FALSE(dl->Item(1)->SubItems.Strings(2).empty());
    // A folder row is drawn with the folder image, a file row without.
    ASSERT_NE(dv->Images, nullptr);
    dl->PaintTo();
    // Counts the pixels that are not white in one row, from x0 up to but not including x1. The
    // row's top and bottom pixel lines are skipped so that its edges do not count.
    const auto inked = [&](int row, int x0, int x1) {
        int n = 0;
        const TRect r = dl->itemRect(row);
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
            for (int x = x0; x < x1; ++x) n += dl->PaintedPixel(x, y) != clWhite;
        return n;
    };
    // In a folder row the image fills pixels 0 to 15 and a gap follows up to 21. In a file row
    // only pixels 0 to 3 are blank and the name begins before 16.
    EXPECT_GT(inked(0, 0, 16), 30) << "the folder image";
    EXPECT_EQ(inked(0, 16, 22), 0) << "the name after it";
    EXPECT_EQ(inked(1, 0, 4), 0) << "a file has no image";
    EXPECT_GT(inked(1, 4, 16), 0) << "its name starts at once";
}

TEST_F(DirViewTest, RenamingAnItemNeverReplacesAFileOrFolder) {
    std::filesystem::create_directories(dir + "maps");
    writeAll(dir + "a.dra", "a");
    writeAll(dir + "b.dra", "b");
    auto* dl = new TDirList(form.get());
    dl->SetBounds(0, 0, 600, 200);
    dl->filter.set(static_cast<size_t>(os->getFileType("a.dra")));
    dl->setpath(dir);
    // Folders come first, so maps is row 0 and a.dra is row 1.
    TListItem* a = dl->Item(1);
    ASSERT_EQ(a->Caption, "a.dra");
    // A file and a folder are both tried. A POSIX rename silently replaces an existing file, so
    // the list has to look for the name before renaming.
    for (const std::string taken : {"b.dra", "maps"}) {
        ASSERT_TRUE(a->EditCaption());
        EXPECT_TRUE(dl->editing);
        dl->EditControl()->setText(taken);
        // False means the edit is kept, not cancelled, so the caption going back to a.dra is the
        // list's refusal.
        dl->EndEdit(false);
        EXPECT_EQ(a->Caption, "a.dra") << taken;
        EXPECT_FALSE(dl->editing);
    }
    EXPECT_EQ(readAll(dir + "a.dra"), "a");
    EXPECT_EQ(readAll(dir + "b.dra"), "b");
    ASSERT_TRUE(a->EditCaption());
    dl->EditControl()->setText("c.dra");
    dl->EndEdit(false);
    EXPECT_EQ(a->Caption, "c.dra");
    // The old contents under the new name, with the old name gone, show a true rename.
    EXPECT_EQ(readAll(dir + "c.dra"), "a");
    EXPECT_FALSE(FileExists(dir + "a.dra"));
}

TEST_F(DirViewTest, TheTreeWalksToAPathAndStopsAtTheDeepestFolder) {
    std::filesystem::create_directories(dir + "a/b/c");
    std::filesystem::create_directories(dir + "a/.hidden");
    auto* dv = new TdirView(form.get());
    dv->SetBounds(0, 0, 300, 300);
    ASSERT_NE(dv->thisNd, nullptr);
    EXPECT_EQ(dv->thisNd->Text, os->wd("general", "This PC"));
    ASSERT_EQ(dv->thisNd->Count(), 1);
    // The node of a drive gives its path with the closing slash, while folders below it, as
    // checked further down, give theirs without.
    EXPECT_EQ(dv->getPath(dv->thisNd->Item(0)), dir);
    std::vector<std::string> changes;
    dv->onChangePath = [&](TObject*) { changes.push_back(dv->path()); };
    dv->setpath(dir + "a/b/c");
    ASSERT_NE(dv->Selected(), nullptr);
    EXPECT_EQ(dv->Selected()->Text, "c");
    EXPECT_EQ(dv->getPath(dv->Selected()), dir + "a/b/c");
    EXPECT_EQ(dv->getPath(dv->Selected()->Parent()), dir + "a/b");
    EXPECT_EQ(dv->parentPath(), dir + "a/b");
    // The top node is not part of this chain; it is held apart in parentNode.
    EXPECT_EQ(dv->pathNd.size(), 4u) << "c, b, a and the drive";
    EXPECT_EQ(dv->parentNode, dv->thisNd);
    // Asks with a capital on purpose: find ignores case.
    TTreeNode* a = dv->find(nullptr, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Count(), 1) << "no hidden folder";
    dv->setpath(dir + "a/missing/deeper");
    // The walk ends at the last folder that exists, so a stays selected and no error is raised.
    EXPECT_EQ(dv->Selected(), a);
    // One call for each setpath, however many levels the tree walked through.
    EXPECT_EQ(changes.size(), 2u);
    // Editing a folder's caption renames it and moves there; a name in use is refused.
    std::filesystem::create_directories(dir + "taken");
    dv->setpath(dir + "a/b");
    TTreeNode* b = dv->Selected();
    ASSERT_TRUE(b->EditText());
    dv->EditControl()->setText("bee");
    dv->EndEdit(false);
    EXPECT_TRUE(DirectoryExists(dir + "a/bee/c"));
    // The path follows the new name, and the subfolder c has moved along with its parent.
    EXPECT_EQ(dv->path(), dir + "a/bee");
    TTreeNode* a2 = dv->find(nullptr, "a");
    ASSERT_TRUE(a2->EditText());
    dv->EditControl()->setText("taken");
    dv->EndEdit(false);
    EXPECT_EQ(a2->Text, "a");
    EXPECT_TRUE(DirectoryExists(dir + "a/bee"));
}

TEST_F(DirViewTest, EmptyTopLevelNodesDoNotAppear) {
    const std::string docs = IncludeTrailingPathDelimiter(os->LocationOf(5));
    std::filesystem::create_directories(docs);
    // A subfolder left behind by another test would make the Documents node appear and spoil the
    // first half of this test.
    for (const auto& e : std::filesystem::directory_iterator(docs)) std::filesystem::remove_all(e.path());
    netman->drives->Clear();
    netman->drives->Add(dir + "missing/");
    auto* dv = new TdirView(form.get());
    dv->withDocs = true;
    // withDocs is set after the view has built its nodes, so they have to be built again for it to
    // count.
    dv->Restart();
    EXPECT_EQ(dv->Items()->RootCount(), 0) << "no usable drive, a Documents folder without subfolders";
    EXPECT_EQ(dv->thisNd, nullptr);
    EXPECT_EQ(dv->docNd, nullptr);
    std::filesystem::create_directories(docs + "letters");
    netman->drives->Add(dir);
    dv->Restart();
    // The second root is the Documents node; the first holds the drives. The drive that does not
    // exist is still in the list and does no harm.
    ASSERT_EQ(dv->Items()->RootCount(), 2);
    ASSERT_NE(dv->docNd, nullptr);
    EXPECT_EQ(dv->getPath(dv->docNd), docs);
    dv->setpath(docs + "letters");
    EXPECT_EQ(dv->Selected()->Text, "letters");
    EXPECT_EQ(dv->getPath(dv->Selected()), docs + "letters");
    std::filesystem::remove_all(docs + "letters");
}

// Any byte but '/' may be in a name here: a backslash is part of the name, not a separator. Each
// folder is reached by the tree and listed, and choosing it in the list moves both there; a link to
// its own folder is walked through as deep as asked, without reading further than that.
TEST_F(DirViewTest, FoldersOfEveryNameAreReachedAndListed) {
    // These cover a backslash, a drive-like prefix, a line break, bytes that are not valid UTF-8,
    // the usual longest name of 255 bytes, and a space at the end.
    const std::vector<std::string> names = {
        "back\\slash", "C:\\x", "line\nbreak", std::string("bad\xff\xfe"), std::string(255, 'L'), "sp ace "};
    for (const std::string& n : names) {
        std::filesystem::create_directories(dir + n + "/inner");
        writeAll(dir + n + "/x.dra", "x");
    }
    std::filesystem::create_directories(dir + "loop");
    ASSERT_EQ(::symlink((dir + "loop").c_str(), (dir + "loop/self").c_str()), 0);
    auto* dv = new TdirView(form.get());
    auto* dl = new TDirList(form.get());
    dv->SetBounds(0, 0, 300, 300);
    dl->SetBounds(300, 0, 500, 300);
    // Joins the two both ways: setpath on the tree fills the list, and selecting a folder in the
    // list moves the tree.
    dv->setdirList(dl);
    dl->filter.set(static_cast<size_t>(os->getFileType("a.dra")));
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        dv->setpath(dir + n);
        ASSERT_NE(dv->Selected(), nullptr);
        EXPECT_EQ(dv->getPath(dv->Selected()), dir + n);
        ASSERT_EQ(captions(dl), (std::vector<std::string>{"inner", "x.dra"}));
        // Selecting the row in code is enough to enter the folder. Afterwards the list's path ends
        // in a slash and the tree's does not.
        dl->Item(0)->setSelected(true);
        EXPECT_EQ(dv->path(), dir + n + "/inner");
        EXPECT_EQ(dv->getPath(dv->Selected()), dir + n + "/inner");
        EXPECT_EQ(dl->path(), dir + n + "/inner/");
    }
    std::string deep = dir + "loop";
    // Thirty links in one path stay under Linux's limit of 40, beyond which the system itself
    // refuses to open it.
    for (int i = 0; i < 30; ++i) deep += "/self";
    dv->setpath(deep);
    EXPECT_EQ(dv->getPath(dv->Selected()), deep);
    // The link is listed as a folder, and only the level asked for is shown.
    EXPECT_EQ(captions(dl), std::vector<std::string>{"self"});
}

} // namespace
