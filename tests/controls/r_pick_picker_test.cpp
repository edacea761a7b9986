// The file and folder picker and its modal entry points, driven by synthetic input.
#include "controlstest.h"
#include "r_File.h"
#include "r_edit.h"
#include "r_log.h"
#include "r_pick.h"
#include "r_readers.h"
#include "shellctrls.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace r_pick;
using namespace r_edit;

namespace {

// Captions in row order, so a comparison with the result checks the sorting as well as the
// contents.
std::vector<std::string> captions(TListView* lv) {
    std::vector<std::string> v;
    for (int i = 0; i < lv->Count(); ++i) v.push_back(lv->Item(i)->Caption);
    return v;
}

// Names two sheets without opening the file, so a workbook in these tests can hold a single "x".
// On false the list is left untouched.
bool sheetsOf(const std::string& filename, TStringList* list) {
    if (filename.find("empty") != std::string::npos) return false;
    list->Add("Sheet A");
    list->Add("Sheet B");
    return true;
}

// Gives each test a fresh folder and a form to put pickers on. A test either drives a bare picker
// made by shownPicker, or calls an entry point such as Open and reaches the picker inside the
// modal dialog through shownDialog and pickerOf.
class PickerControl : public InteractiveTest {
  protected:
    void SetUp() override {
        InteractiveTest::SetUp();
        dir = freshDir("kx_picker");
    }
    void TearDown() override {
        // A test may have registered sheetsOf; taking it out again keeps it from answering in
        // later tests.
        registerNameLister(readerSheets, nullptr);
        r_File_finalization();
        std::filesystem::remove_all(dir);
        InteractiveTest::TearDown();
    }
    // A picker on the form in a mode at a folder, shown as the dialog would show it; no message
    // has been handled since.
    // room: the memory of a picker that went, to make it in (freed as any picker is).
    Tpick* preparedPicker(int option, const std::string& ext, const std::string& folder,
                          void* room = nullptr) {
        // With room given, the picker is built at that address and nothing is allocated, so the
        // destructor of the picker that lived there must have run already.
        auto* p = room ? new (room) Tpick(form.get()) : new Tpick(form.get());
        p->option = option;
        p->SetBounds(0, 0, os->gp(662), os->gp(400));
        p->setext(ext);
        p->fInitialDir = folder;
        // Comes last, once the option, size, types and start folder are set. The tests use the
        // lists only after this call.
        p->doPreShow(p);
        return p;
    }
    // Handles messages for 20 ms after preparing the picker, so work it has posted to itself can
    // run before the checks.
    Tpick* shownPicker(int option, const std::string& ext, const std::string& folder) {
        Tpick* p = preparedPicker(option, ext, folder);
        Application->ProcessMessagesFor(20);
        return p;
    }
    // Null when the active modal window is not a TKXdlg, for instance while a message box is on
    // top, so callers test the result.
    static TKXdlg* shownDialog() { return dynamic_cast<TKXdlg*>(FindControl(ActiveModalWindow())); }
    // A null dialog gives a null picker, which lets pickerOf(shownDialog()) be tested once.
    static Tpick* pickerOf(TKXdlg* d) { return d ? dynamic_cast<Tpick*>(d->fwin) : nullptr; }
    // A click on the list's row of that name.
    static void clickFile(Tpick* p, const std::string& name) {
        for (int i = 0; i < p->fileList->Count(); ++i)
            if (p->fileList->Item(i)->Caption == name) {
                TListItem* item = p->fileList->Item(i);
                // Scrolls the row into view before its rectangle is read, since the click goes to
                // that position in the list.
                item->MakeVisible();
                click(p->fileList, 10, p->fileList->itemRect(i).Top + 3);
                // A busy machine takes its time over the input.
                for (int wait = 0; wait < 100 && !item->Selected(); ++wait) Application->ProcessMessagesFor(10);
                // One more round of messages lets the picker react to the selection before the
                // caller checks it.
                Application->ProcessMessagesFor(10);
                return;
            }
        ADD_FAILURE() << name << " not listed";
    }
    // Mouse positions are relative to the splitter, which is gripped at its pixel 1. From a left
    // edge of 250 to 300 the move goes to 51. Left() is read again for the release, so the
    // position is right whether or not the splitter has already moved.
    void dragSplitterTo(Tpick* p, int x) {
        TVsplit* s = p->split;
        SimulateMouse(s->Handle(), WM_LBUTTONDOWN, 1, 10, MK_LBUTTON);
        SimulateMouse(s->Handle(), WM_MOUSEMOVE, x - s->Left() + 1, 10, MK_LBUTTON);
        SimulateMouse(s->Handle(), WM_LBUTTONUP, x - s->Left() + 1, 10);
        Application->ProcessMessagesFor(10);
    }
    std::string dir;
};

// ---- the control ----

TEST_F(PickerControl, OnlyFilesOfTheAllowedTypesAreListed) {
    // The upper-case extension must match "dra". The file "c" and the folder "folder" have no
    // extension and must stay out.
    writeAll(dir + "a.DRA", "x");
    writeAll(dir + "b.txt", "x");
    writeAll(dir + "c", "x");
    std::filesystem::create_directories(dir + "sub.dra");
    std::filesystem::create_directories(dir + "folder");
    Tpick* p = shownPicker(3, "dra", dir);
    ASSERT_NE(p->fileList, nullptr);
    EXPECT_EQ(p->getPath(), dir);
    // Names only decide: a folder with an extension is listed too.
    EXPECT_EQ(captions(p->fileList), (std::vector<std::string>{"sub.dra", "a.DRA"}));
    // The tree gives its path without a trailing slash, while getPath() has one.
    EXPECT_EQ(p->stv->Path() + "/", dir) << "the tree went there";
    // Any file with "*"; names without an extension never.
    p->setext("*");
    // Going to the same folder again makes the list be read with the new types.
    p->setPath(dir);
    EXPECT_EQ(captions(p->fileList), (std::vector<std::string>{"sub.dra", "a.DRA", "b.txt"}));
    // A folder that does not exist is not entered.
    p->setPath(dir + "missing");
    EXPECT_EQ(p->getPath(), dir);
    // The columns: the type hidden, the date gp(104).
    EXPECT_EQ(p->fileList->Column(2)->shownWidth(), 0);
    EXPECT_EQ(p->fileList->Column(3)->Width, os->gp(104));
    // The name column takes what the date column and a further 104 pixels leave. Those 104 are not
    // scaled by gp, unlike the date column's.
    EXPECT_EQ(p->fileList->Column(0)->Width, p->fileList->Width() - os->gp(104) - 104);
}

// Each name is typed into the edit of one and the same picker, so the state left by one case is
// the start of the next. A name without an extension gets "dra", the first of the two types; one
// that has an allowed extension keeps it.
TEST_F(PickerControl, ASaveNameGetsTheFirstExtensionAndFindsItsFile) {
    writeAll(dir + "plan.dra", "x");
    writeAll(dir + "other.dra", "x");
    Tpick* p = shownPicker(4, "dra,shp", dir);
    EXPECT_TRUE(p->saveedit->Visible());
    const struct {
        std::string typed, fname;
        bool found;
    } cases[] = {
        {"plan", dir + "plan.dra", true},
        {"plan.dra", dir + "plan.dra", true},
        {"PLAN.DRA", dir + "PLAN.DRA", true},
        {"plan.shp", dir + "plan.shp", false},
        {"new", dir + "new.dra", false},
    };
    for (const auto& c : cases) {
        p->saveedit->setText(c.typed);
        p->doClick(p->saveedit);
        EXPECT_EQ(p->getFname(), c.fname) << c.typed;
        TListItem* current = p->fileList->ItemFocused();
        // The search ignores case, yet getFname() keeps the case typed: "PLAN.DRA" focuses the row
        // "plan.dra" but gives back "PLAN.DRA".
        EXPECT_EQ(current != nullptr, c.found) << c.typed;
        if (current) {
            EXPECT_EQ(current->Caption, "plan.dra");
        }
        // "plan.shp" comes after three names that were found, so a count of 0 shows that the
        // earlier selection was cleared.
        EXPECT_EQ(p->fileList->SelCount(), c.found ? 1 : 0) << c.typed;
    }
    // Choosing a listed file puts its name into the edit.
    clickFile(p, "other.dra");
    EXPECT_EQ(p->saveedit->Text(), "other.dra");
    EXPECT_EQ(p->getFname(), dir + "other.dra");
}

TEST_F(PickerControl, TheSplitterMovesOnlyInsideItsRangeAndIsRemembered) {
    Tpick* p = shownPicker(3, "dra", dir);
    const int start = p->xdivide;
    EXPECT_EQ(start, os->gp(250));
    // One position lies left of the range and one right of it. Such a drag is dropped, not cut to
    // the nearest limit: the splitter is back at its start.
    for (const int x : {os->gp(100), os->gp(500)}) {
        dragSplitterTo(p, x);
        EXPECT_EQ(p->split->Left(), start) << x;
        EXPECT_EQ(p->xdivide, start);
    }
    dragSplitterTo(p, os->gp(300));
    EXPECT_EQ(p->split->Left(), os->gp(300));
    EXPECT_EQ(p->xdivide, os->gp(300));
    EXPECT_EQ(os->settings()->readInteger("settings", "picker divider", 0), os->gp(300));
    // The panes follow.
    EXPECT_EQ(p->stv->Width(), os->gp(300) - os->gp(4));
    EXPECT_EQ(p->fileList->Left(), p->stv->Left() + p->stv->Width() + os->gp(4));
    // The next picker starts there.
    auto* q = new Tpick(form.get());
    // doPreShow has not been called on this picker, so the stored divider is already in place
    // after construction.
    EXPECT_EQ(q->xdivide, os->gp(300));
}

TEST_F(PickerControl, ARightClickOpensTheFolderOfTheFileOnTheClipboard) {
    const std::string data = dir + "data/";
    std::filesystem::create_directories(data);
    writeAll(data + "a.dra", "x");
    writeAll(data + "x.dra", "x");
    writeAll(data + "Y.DRA", "x");
    writeAll(dir + "top.dra", "x");
    Tpick* p = shownPicker(3, "dra", dir);
    const auto rightClick = [&] {
        // The click lands on the picker itself, near its lower left corner and 3 pixels above the
        // bottom edge, not on the tree or the list.
        SimulateMouse(p->Handle(), WM_RBUTTONDOWN, 5, p->Height() - 3, MK_RBUTTON);
        SimulateMouse(p->Handle(), WM_RBUTTONUP, 5, p->Height() - 3);
        Application->ProcessMessagesFor(10);
    };
    ASSERT_TRUE(SetClipboardText(data + "x.dra"));
    rightClick();
    EXPECT_EQ(p->getPath(), data);
    EXPECT_EQ(p->stv->Path() + "/", data);
    // Stops the test here if nothing is selected, as the next line reads through the pointer.
    ASSERT_NE(p->fileList->Selected(), nullptr);
    EXPECT_EQ(p->fileList->Selected()->Caption, "x.dra");
    EXPECT_EQ(p->fileList->SelCount(), 1);
    EXPECT_EQ(p->getFname(), data + "x.dra");
    // Listed under another case; a bare name is taken in the current folder.
    ASSERT_TRUE(SetClipboardText("y.dra"));
    rightClick();
    EXPECT_EQ(p->fileList->Selected()->Caption, "Y.DRA");
    EXPECT_EQ(p->getFname(), data + "Y.DRA");
    // A name that is not there changes nothing.
    ASSERT_TRUE(SetClipboardText(dir + "missing/x.dra"));
    rightClick();
    EXPECT_EQ(p->getPath(), data);
    // The current folder does hold an "x.dra", so a search by the bare name alone would have moved
    // the selection.
    EXPECT_EQ(p->fileList->Selected()->Caption, "Y.DRA");
}

TEST_F(PickerControl, TogglingTheWidthTwiceRestoresItAndIsRemembered) {
    Tpick* p = shownPicker(3, "dra", dir);
    const int width = p->Width(), listWidth = p->fileList->Width();
    // Painting gives extraBox its rectangle, so the picker must be painted before the box can be
    // clicked.
    p->PaintTo();
    ASSERT_GT(p->extraBox.Width(), 0);
    const auto clickArrow = [&] {
        click(p, (p->extraBox.Left + p->extraBox.Right) / 2, (p->extraBox.Top + p->extraBox.Bottom) / 2);
        Application->ProcessMessagesFor(10);
        // The arrow may have moved with the new width. Painting again brings extraBox up to date
        // for the next click.
        p->PaintTo();
    };
    clickArrow();
    // The picker grows by 250 plain pixels, not scaled by gp, and the file list gets all of them.
    EXPECT_EQ(p->Width(), width + 250);
    EXPECT_EQ(p->fileList->Width(), listWidth + 250);
    EXPECT_EQ(os->settings()->readString("settings", "show picker wide", ""), "yes");
    EXPECT_EQ(os->settings()->readInteger("settings", "picker extra width", 0), 250);
    clickArrow();
    EXPECT_EQ(p->Width(), width);
    EXPECT_EQ(p->fileList->Width(), listWidth);
    EXPECT_EQ(os->settings()->readString("settings", "show picker wide", ""), "no");
}

// Makes a folder with the button, types a name into the tree's edit and ends it with Return.
// Naming starts and finishes through later messages, so each stage is waited for with
// messagesUntil and not checked at once.
TEST_F(PickerControl, ANewFolderIsRenamedInPlaceButNeverOverAnother) {
    std::filesystem::create_directories(dir + "taken");
    Tpick* p = shownPicker(1, "", dir);
    EXPECT_TRUE(p->newBut->Visible());
    const std::string made = dir + os->wd("general", "new sub-directory");
    const auto newFolderNamed = [&](const std::string& name) {
        // The button leaves the picker inside the folder just made. Both the picker and its tree
        // are sent back, so the next folder is made in dir again.
        p->setPath(dir);
        p->stv->setPath(dir);
        p->doClick(p->newBut);
        ASSERT_TRUE(messagesUntil([&] { return p->stv->IsEditing(); }));
        EXPECT_EQ(p->stv->EditingNode()->Text, ExtractFileName(made));
        p->stv->EditControl()->setText(name);
        SimulateKey(p->stv->EditControl()->Handle(), VK_RETURN, true);
        EXPECT_TRUE(messagesUntil([&] { return !p->editing; }));
    };
    newFolderNamed("plans");
    EXPECT_TRUE(DirectoryExists(dir + "plans"));
    EXPECT_FALSE(DirectoryExists(made));
    // The picker's path follows the renaming, so it does not point at the old name.
    EXPECT_EQ(p->getPath(), dir + "plans/");
    // The first new folder is now called "plans", so the default name is free for this one.
    newFolderNamed("taken");
    EXPECT_TRUE(DirectoryExists(made)) << "refused: the new folder keeps its name";
    EXPECT_TRUE(DirectoryExists(dir + "taken"));
    // A folder of the new name already there is left alone: the next one is numbered.
    p->setPath(dir);
    p->stv->setPath(dir);
    p->doClick(p->newBut);
    // The refused folder still holds the default name, so the button takes that name with " 2"
    // added.
    EXPECT_TRUE(DirectoryExists(made + " 2"));
    ASSERT_TRUE(messagesUntil([&] { return p->stv->IsEditing(); }));
    EXPECT_EQ(p->stv->EditingNode()->Text, ExtractFileName(made) + " 2");
    // Ends the naming in progress, so no edit is open when the fixture removes the folder.
    p->stv->EndEdit(true);
}

TEST_F(PickerControl, TheTableListShowsSheetsOfAWorkbookElseTheDefaultTable) {
    registerNameLister(readerSheets, sheetsOf);
    writeAll(dir + "book.xlsx", "x");
    writeAll(dir + "notes.txt", "x");
    auto* p = new Tpick(form.get());
    p->option = 3;
    // Set before doPreShow, which is why this picker is made by hand and not with shownPicker.
    p->withtable = true;
    p->SetBounds(0, 0, os->gp(832), os->gp(400));
    p->setext("xlsx,txt");
    p->fInitialDir = dir;
    p->doPreShow(p);
    ASSERT_NE(p->tableList, nullptr);
    clickFile(p, "book.xlsx");
    EXPECT_EQ(lines(p->tableList->Items()), (std::vector<std::string>{"Sheet A", "Sheet B"}));
    // The first sheet is taken without a click on the table list.
    EXPECT_EQ(p->ftable, "Sheet A");
    click(p->tableList, 10, p->tableList->ItemRect(1).Top + 3);
    Application->ProcessMessagesFor(10);
    EXPECT_EQ(p->ftable, "Sheet B");
    clickFile(p, "notes.txt");
    EXPECT_EQ(lines(p->tableList->Items()), std::vector<std::string>{os->wd("data", "default table")});
    // The entry shown for a file without sheets is a label; the table name itself stays empty.
    EXPECT_EQ(p->ftable, "");
}

// ---- entry points ----

TEST_F(PickerControl, PicturesArePreviewedWithATypeList) {
    writeAll(dir + "a.bmp", "x");
    // The recent entry decides where the dialog opens, so the picker starts in the test's folder.
    recentStore()->setRecent("pictures", dir);
    bool preview = false;
    int types = 0;
    auto* p = new Tpick(form.get());
    // The steps are handed over before Open, which returns only when the dialog is closed. The
    // empty ones give the dialog time to come up; the last one looks at it and closes it.
    during({[] {}, [] {}, [] {}, [] {}, [] {}, [&] {
                if (Tpick* q = pickerOf(shownDialog())) {
                    preview = q->pp && q->pp->Visible() && q->pp->Width() > 0;
                    // -1 tells a missing type box from one that is there but empty.
                    types = q->typeBox ? q->typeBox->Count() : -1;
                    shownDialog()->cancel();
                }
            }});
    EXPECT_FALSE(p->Open("pictures", bSet().set(3).set(4).set(5)));
    EXPECT_TRUE(preview);
    EXPECT_EQ(types, 3);
    EXPECT_EQ(p->Width(), os->gp(932));
    delete p;
    p = new Tpick(form.get());
    // Starts as true, so the EXPECT_FALSE below also fails if the step never found the dialog.
    preview = true;
    during({[] {}, [] {}, [] {}, [] {}, [] {}, [&] {
                if (Tpick* q = pickerOf(shownDialog())) {
                    preview = q->pp && q->pp->Visible();
                    shownDialog()->cancel();
                }
            }});
    EXPECT_FALSE(p->Open("drawings", bSet().set(1).set(24)));
    EXPECT_FALSE(preview);
    EXPECT_FALSE(recentStore()->groupExists("drawings")) << "cancelled: nothing recorded";
}

TEST_F(PickerControl, AWorkbookTableIsRecordedAfterTheFileName) {
    registerNameLister(readerSheets, sheetsOf);
    writeAll(dir + "book.xlsx", "x");
    recentStore()->setRecent("books", dir);
    auto* p = new Tpick(form.get());
    bool okEnabled = false;
    during({[] {}, [] {}, [] {}, [] {}, [] {},
            [&] {
                // The file is clicked in one step and confirmed in the next, so the OK button has
                // been updated by the time it is read.
                if (Tpick* q = pickerOf(shownDialog())) clickFile(q, "book.xlsx");
            },
            [&] {
                if (TKXdlg* d = shownDialog()) {
                    okEnabled = d->okbut->Enabled();
                    d->ok();
                }
            }});
    ASSERT_TRUE(p->Open("books", 162));
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(p->ftable, "Sheet A");
    EXPECT_EQ(p->getFname(), dir + "book.xlsx");
    // The table follows the path in square brackets, so one entry names both the workbook and the
    // sheet.
    EXPECT_EQ(lines(recentStore()->getGroup("books")), std::vector<std::string>{dir + "book.xlsx[Sheet A]"});
}

// A save into a folder that cannot be written to, or that does not exist (a name typed with folders
// of its own), is refused: a message and one line of the log name the file and the reason, no
// folder is made, and nothing is recorded as recent.
TEST_F(PickerControl, SavingWhereNothingCanBeWrittenFailsAndRecordsNothing) {
    // One refused save: typed goes into the edit while the picker is at folder, file is the full
    // path the message and the log must name, and reason is a part of the message.
    struct Case {
        const char* name;
        std::string folder;
        std::string typed;
        std::string file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a folder that cannot be written to", "/proc", "plan", "/proc/plan.dra",
         "the folder \"/proc/\" cannot be written to"},
        {"a folder that does not exist", dir, "nosuch/dir/plan", dir + "nosuch/dir/plan.dra",
         "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* p = new Tpick(form.get());
        std::string message;
        during({[] {}, [] {}, [] {}, [] {}, [] {},
                [&] {
                    if (Tpick* q = pickerOf(shownDialog())) {
                        q->setPath(c.folder);
                        q->saveedit->setText(c.typed);
                        // The refusal brings up a message box on top, which the next step finds,
                        // reads and closes with mrOk.
                        shownDialog()->ok();
                    }
                },
                [&] {
                    if (auto* f = dynamic_cast<Tyo*>(FindControl(ActiveModalWindow()))) {
                        message = f->caption();
                        f->ModalResult = mrOk;
                    }
                }});
        EXPECT_FALSE(p->Save("plans", 1));
        EXPECT_NE(message.find("\"" + c.file + "\" cannot be saved: "), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        // Counts the log lines that contain the path. The two cases have different paths, so a
        // line from the first is not counted in the second. Without a log the count stays 0 and
        // the check fails.
        int logged = 0;
        const TStringList* lines = r_log::log ? r_log::log->lines() : nullptr;
        for (int i = 0; lines && i < lines->Count(); ++i)
            logged += lines->Strings(i).find(c.file) != std::string::npos;
        EXPECT_EQ(logged, 1);
        EXPECT_FALSE(recentStore()->groupExists("plans"));
        delete p;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "nosuch"));
}

TEST_F(PickerControl, AVanishedLastFolderOpensAtTheDefaultAndTheNewChoiceIsRecorded) {
    const std::string other = dir + "other/";
    std::filesystem::create_directories(other);
    std::filesystem::create_directories(dir + "gone");
    recentStore()->setRecent("maps", dir + "gone/");
    // Removed only after it was recorded, so the entry now names a folder that is gone.
    std::filesystem::remove_all(dir + "gone");
    // Read before the dialog runs, because the choice made there replaces the entry.
    const std::string fallback = recentStore()->getrecent("maps");
    auto* p = new Tpick(form.get());
    std::string shownAt, caption;
    during({[] {}, [] {}, [] {}, [] {}, [] {}, [&] {
                if (Tpick* q = pickerOf(shownDialog())) {
                    shownAt = q->getPath();
                    caption = shownDialog()->Caption();
                    q->setPath(other);
                    shownDialog()->ok();
                }
            }});
    ASSERT_TRUE(p->chooseDir("maps"));
    EXPECT_EQ(shownAt, IncludeTrailingPathDelimiter(fallback));
    EXPECT_EQ(caption, os->wd("general", "Choose directory"));
    EXPECT_EQ(p->Caption(), "") << "the default caption goes again";
    EXPECT_EQ(recentStore()->getrecent("maps"), other);
}

TEST_F(PickerControl, ACallersCaptionIsKept) {
    auto* p = new Tpick(form.get());
    // A caption set beforehand takes the place of the default one and is still there after the
    // dialog, whereas chooseDir clears the default it put in.
    p->setCaption("Choose a logo");
    std::string caption;
    during({[] {}, [] {}, [] {}, [] {}, [] {}, [&] {
                if (TKXdlg* d = shownDialog()) {
                    caption = d->Caption();
                    d->cancel();
                }
            }});
    EXPECT_FALSE(p->Open(form.get(), "logo", bSet().set(3).set(5)));
    EXPECT_EQ(caption, "Choose a logo");
    EXPECT_EQ(p->Caption(), "Choose a logo");
}

} // namespace

namespace {

TEST_F(PickerControl, SeveralFilesAreEachRecorded) {
    writeAll(dir + "a.dra", "x");
    writeAll(dir + "b.dra", "x");
    recentStore()->setRecent("drawings", dir);
    auto* p = new Tpick(form.get());
    p->multiselect = true;
    std::string multi;
    during({[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {},
            [&] {
                if (Tpick* q = pickerOf(shownDialog())) {
                    // Both chosen, as clicks with Ctrl choose them.
                    q->fileList->Item(0)->setSelected(true);
                    q->fileList->Item(1)->setSelected(true);
                    // Selecting rows from code is followed by the click handler, so the picker
                    // takes over the selection as it would after a real click.
                    q->doClick(q->fileList);
                }
            },
            [&] {
                if (TKXdlg* d = shownDialog()) {
                    multi = pickerOf(d)->getMulti();
                    d->ok();
                }
            }});
    ASSERT_TRUE(p->Open("drawings", 1));
    // The folder comes first, then the bare names, all separated by "|".
    EXPECT_EQ(multi, dir + "|a.dra|b.dra");
    // Each file on its own, not the list as one name.
    std::vector<std::string> recorded = lines(recentStore()->getGroup("drawings"));
    // Sorted because the order of the recent entries is not what is tested here.
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::string>{dir + "a.dra", dir + "b.dra"}));
}

TEST_F(PickerControl, AStepDueAfterThePickerWentDoesNothing) {
    writeAll(dir + "a.dra", "x");
    Tpick* p = shownPicker(1, "", dir);
    p->doClick(p->newBut); // goes into the new folder and starts naming it 50 ms later
    ASSERT_TRUE(DirectoryExists(dir + os->wd("general", "new sub-directory")));
    // The next picker takes the memory the last one left, as an allocator may well give it: its
    // file is chosen before the step is due.
    void* room = p;
    // Runs the destructor but keeps the memory, so the delayed step's old address will belong to
    // the next picker. Comparing addresses could not tell the two apart.
    p->~Tpick();
    // preparedPicker handles no messages, so the step cannot come in before the file below is
    // chosen.
    Tpick* q = preparedPicker(3, "dra", dir, room);
    ASSERT_EQ(q->fileList->Count(), 1);
    q->fileList->Item(0)->setSelected(true);
    q->doClick(q->fileList);
    // Due after the step, so the step has come when this has.
    bool stepDue = false;
    // 200 ms against the step's 50, with messages handled until then, so the checks below see the
    // state after the step was due.
    os->delay(200, [&](TObject*) { stepDue = true; });
    ASSERT_TRUE(messagesUntil([&] { return stepDue; }));
    // Had the step acted on the new picker, it would have changed its folder or started an edit in
    // its tree.
    EXPECT_EQ(q->getPath(), dir);
    EXPECT_EQ(q->stv->Path() + "/", dir);
    EXPECT_EQ(captions(q->fileList), std::vector<std::string>{"a.dra"});
    EXPECT_EQ(q->getFname(), dir + "a.dra");
    EXPECT_FALSE(q->stv->IsEditing());
}

} // namespace
