// File dialogs and the folder browser answered by queued answers, as in every test run; on a real
// display (the suites named Xvfb*), the save dialog answered by the keyboard as a person does.
#include "dialogs.h"
#include "forms.h"
#include "process.h"
#include "sysutils.h"
#include "testsupport.h"
#include "winapi.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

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

namespace {

// The save dialog on a real display, with no answer queued: the steps below are taken by the real
// keyboard (xdotool) while the dialog's own loop runs. Whether the dialog asks about replacing a
// file is seen from outside, as a second window of the dialog's title (the question takes the
// title of its dialog).
class XvfbSaveDialog : public ::testing::Test {
  protected:
    static constexpr const char* title = "Save the plan";
    void SetUp() override {
        KX_NEEDS_DISPLAY();
        setNonInteractive(false);
        dir = std::filesystem::temp_directory_path() / ("kx-save-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "plan.dra") << "the plan";
        timer = std::make_unique<TTimer>(nullptr);
        timer->setInterval(100);
        timer->OnTimer = [this](TObject*) { tick(); };
    }
    void TearDown() override {
        timer.reset();
        setNonInteractive(true);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static bool xdo(const std::vector<std::string>& args) {
        int code = -1;
        return RunAndWait("xdotool", args, code, 20000) && code == 0;
    }
    // Gives the dialog (alone on show) the keyboard, then the keys. A window manager makes the
    // dialog the active window; the bare virtual display has none, so without this the keys reach
    // a window that is not active, whose name box then does not have the focus and follows the
    // list's selection ("pla" typed became "plan.dra", and the rest of the name went after it).
    static bool keysToDialog(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {
            "search", "--onlyvisible", "--name", std::string("^") + title + "$", "windowfocus", "--sync"};
        args.insert(args.end(), keys.begin(), keys.end());
        return xdo(args);
    }
    // How many windows of the dialog's title the display shows.
    static int windowsShown() {
        int code = -1;
        RunAndWait(
            "sh",
            {"-c", std::string("exit $(xdotool search --onlyvisible --name '^") + title + "$' | wc -l)"},
            code, 20000);
        return code;
    }
    // Runs a save dialog offering no name in the folder: the name typed and Return pressed (again
    // while the dialog stays up without a question: the first Return may only close the list of
    // names that complete the typed one). The question, when it comes, is answered yes or no.
    bool save(uint32_t options, bool answerYes, TSaveDialog& dlg) {
        dlg.Title = title;
        dlg.Filter = "Drawings|*.dra";
        dlg.DefaultExt = "dra";
        dlg.InitialDir = dir.string();
        dlg.Options = options;
        asked = 0;
        returns = 0;
        unprompted = 0;
        questionUp = false;
        yes = answerYes;
        phase = 0;
        started = GetTickCount();
        return dlg.Execute();
    }
    void tick() {
        if (busy) return;
        busy = true;
        const int shown = windowsShown();
        const uint32_t now = GetTickCount();
        if (shown < 2) questionUp = false;
        if (now - started > 60000) {
            // Stuck: Escape ends the question and then the dialog, and the test fails.
            stuck = true;
            xdo({"key", "Escape"});
        } else if (shown >= 2) {
            // The question: once it has been painted, a picture of the first, then the answer (its
            // default button is No), given again only when it stays up a while.
            if (!questionUp) {
                questionUp = true;
                seenAt = now;
                ++asked;
                // Counted twice only when it comes again with no Return since the last one: a
                // Return sent again before a slow first question showed brings its own question.
                if (returns == 0) ++unprompted;
                returns = 0;
            } else if (now - seenAt > 800 && now - lastKey > 2000) {
                if (asked == 1 && lastKey < seenAt) {
                    std::filesystem::create_directories(KX_SHOTS_DIR);
                    int code = -1;
                    RunAndWait("import",
                               {"-window", "root", std::string(KX_SHOTS_DIR) + "/save_dialog_question.png"}, code,
                               20000);
                }
                xdo({"key", yes ? "alt+y" : "Escape"});
                lastKey = now;
            }
            busy = false;
            return;
        } else if (shown == 1 && asked > 0 && !yes) {
            // Answered no: the dialog stays up, and Escape cancels it.
            if (now - lastKey > 1000) keysToDialog({"key", "Escape"});
        } else if (shown == 1 && phase == 0) {
            // The dialog is up, its name box focused: the name of the existing file typed.
            if (keysToDialog({"key", "ctrl+a"}) && xdo({"type", "--delay", "30", "plan.dra"})) phase = 1;
            lastKey = now;
        } else if (shown == 1 && phase >= 1 && now - lastKey > 1500) {
            // Still up after two Returns: the name is typed again (keys sent before the dialog
            // had the focus are lost).
            if (phase >= 3) {
                phase = 0;
            } else {
                if (keysToDialog({"key", "Return"})) ++returns;
                ++phase;
            }
            lastKey = now;
        }
        busy = false;
    }
    std::filesystem::path dir;
    std::unique_ptr<TTimer> timer;
    int asked = 0, returns = 0, unprompted = 0;
    bool yes = false;
    int phase = 0;
    bool busy = false;
    bool questionUp = false;
    bool stuck = false;
    uint32_t started = 0, lastKey = 0, seenAt = 0;
};

} // namespace

// A save dialog asks before an existing file is chosen only when told to (ofOverwritePrompt); a
// plain one, as the file picker's "open or new" shows, takes the file at once.
TEST_F(XvfbSaveDialog, AsksAboutAnExistingFileOnlyWhenToldTo) {
    const std::string plan = (dir / "plan.dra").string();
    TSaveDialog plain(nullptr);
    ASSERT_TRUE(save(ofHideReadOnly, false, plain));
    EXPECT_EQ(asked, 0) << "no question without ofOverwritePrompt";
    EXPECT_EQ(plain.FileName, plan);
    EXPECT_FALSE(stuck);

    TSaveDialog asking(nullptr);
    ASSERT_TRUE(save(ofHideReadOnly | ofOverwritePrompt, true, asking));
    EXPECT_GE(asked, 1) << "yes to the question takes the file";
    EXPECT_EQ(unprompted, 0) << "the question comes once for one Return";
    EXPECT_EQ(asking.FileName, plan);
    EXPECT_FALSE(stuck);

    // No to the question keeps the dialog up; Escape then cancels it.
    TSaveDialog refused(nullptr);
    EXPECT_FALSE(save(ofOverwritePrompt, false, refused));
    EXPECT_GE(asked, 1);
    EXPECT_FALSE(stuck);
}
