/*
 * Checks the environment object from creation to destruction: the folders it finds, the settings
 * it loads and saves, progress, error texts, release of objects, delayed events and the base
 * control. Tests on the OsTest fixture use its ready-made global os. Tests of what happens on
 * creation or destruction build and delete their own Tos, set os themselves and clear the log
 * object afterwards. Delayed events, deferred releases and timers do their work while the message
 * loop runs, so those tests pump it for longer than the delay they set.
 */
#include "coretest.h"

#include "forms.h"
#include "sysutils.h"
#include "winapi.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// The unit name given to KX_CLASS is what the expected error texts start with, so renaming it here
// breaks them.
class TfooReader : public TkxObject {
    KX_CLASS(TfooReader, r_foo)
};
class Tx : public TkxObject {
    KX_CLASS(Tx, r_x)
};
class Ty : public TKXcontrol {
    KX_CLASS(Ty, r_y)
  public:
    using TKXcontrol::TKXcontrol;
};

// An object whose release step fails.
class TBadRelease : public TkxObject {
    KX_CLASS(TBadRelease, r_bad)
  public:
    // The failure comes from this step and not from a destructor, since destructors are noexcept
    // by default and a throw there would end the program.
    void BeforeDestruction() override { throw std::runtime_error("cannot release"); }
};

// Tells through the caller's flag that its destructor ran. The flag has to outlive the object,
// which matters where the release is deferred.
class TWatched : public TkxObject {
    KX_CLASS(TWatched, r_w)
  public:
    explicit TWatched(bool* gone) : fgone(gone) {}
    ~TWatched() override { *fgone = true; }

  private:
    bool* fgone;
};

// Looks for the text anywhere within a line of the collected log. It does not tell when the line
// was written or how often, so the texts looked for must be specific to their test.
bool logHas(const std::string& text) {
    for (const std::string& l : logLines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

} // namespace

// ---- folders of the program ----

// The program's own folders come from where its file lies, so a copy of this test program is
// started from a folder with a blank in its name and reports what its environment object found.
TEST(TosProbe, ReportFolders) {
    const char* out = std::getenv("KX_PROBE_OUT");
    if (!out) GTEST_SKIP() << "runs only as the child of TosFolders";
    Tos* o = new Tos();
    os = o;
    std::ofstream f(out);
    // One value to a line, because the folders may contain blanks. The parent test reads the lines
    // back in exactly this order.
    f << o->basedir() << "\n" << o->parentdir << "\n" << o->addonDir << "\n" << o->resourcedir << "\n"
      << o->appname() << "\n" << applicationIniName() << "\n" << o->appDataDir() << "\n";
    // Added in the wrong order on purpose: the parent expects the file sorted.
    o->settingsList()->Add("b=2");
    o->settingsList()->Add("a=1");
    f.close();
    os = nullptr;
    // Destruction saves the settings list, which produces the file that the parent process reads.
    delete o;
}

TEST(TosFolders, ProgramInAFolderWithBlanks) {
    struct Case {
        const char* name;
        const char* file;
        const char* appname;
        const char* ini;
    };
    const Case cases[] = {
        {"extension", "my clock.exe", "my_clock", "my clock.ini"},
        {"no extension", "Vantorel", "Vantorel", "Vantorel.ini"},
    };
    const std::string root = freshDir("probe");
    const std::string base = root + "my tools/";
    // With this folder present, resourcedir points into it; without one it is the base folder
    // itself, as BaseFolderAndItsParent shows.
    fs::create_directories(base + "resources");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = base + c.file;
        fs::copy_file(ParamStr0(), program, fs::copy_options::overwrite_existing);
        // An incomplete copy is reported here and not as a puzzling failure of the child.
        ASSERT_EQ(fs::file_size(program), fs::file_size(ParamStr0()));
        const std::string out = root + "out.txt";
        const std::string log = root + "child.log";
        // The single quotes keep the blanks in the program's path together. They hold as long as
        // no path contains a single quote itself.
        const std::string cmd = "KX_PROBE_OUT='" + out + "' '" + program +
                                "' --gtest_filter=TosProbe.ReportFolders >'" + log + "' 2>&1";
        // A copy this large started at once can fail to start on a loaded machine for reasons
        // outside the program (the child dies by a signal before its first test); one more start
        // tells that apart from a fault of its own, which fails both.
        int rc = std::system(cmd.c_str());
        // std::system runs the command through a shell, which reports a child ended by a signal as
        // an exit status of 128 plus the signal number. An ordinary test failure has a lower
        // status and is not tried again.
        if (WIFEXITED(rc) && WEXITSTATUS(rc) > 128)
            rc = std::system(cmd.c_str());
        ASSERT_EQ(rc, 0) << readAll(log);
        std::ifstream f(out);
        std::string basedir, parent, addon, resources, app, ini, appdata;
        std::getline(f, basedir);
        std::getline(f, parent);
        std::getline(f, addon);
        std::getline(f, resources);
        std::getline(f, app);
        std::getline(f, ini);
        std::getline(f, appdata);
        EXPECT_EQ(basedir, base);
        EXPECT_EQ(parent, root);
        EXPECT_EQ(addon, root + "add-ons/");
        EXPECT_EQ(resources, base + "resources/");
        EXPECT_EQ(app, c.appname);
        // The ini file keeps the blank of the program's name ("my clock.ini"), while appname, and
        // with it the settings file, has an underscore ("my_clock").
        EXPECT_EQ(ini, appdata + c.ini);
        // The settings list of the child went to its configuration folder, the program folder,
        // sorted and with CR LF line ends.
        EXPECT_EQ(readAll(base + c.appname + ".settings"), "a=1\r\nb=2\r\n");
        fs::remove(program);
    }
}

TEST_F(OsTest, BaseFolderAndItsParent) {
    struct Case {
        const char* name;
        const char* value;
        const char* basedir;
        const char* parent;
    };
    // A separator is added if the value lacks one. The parent is found by dropping the last
    // folder, and the root folder is its own parent, so its add-ons lie in "/add-ons/".
    const Case cases[] = {
        {"tools", "/tools/", "/tools/", "/"},
        {"without separator", "/tools", "/tools/", "/"},
        {"root", "/", "/", "/"},
        {"nested with blanks", "/a b/c d/", "/a b/c d/", "/a b/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os->setBaseDir(c.value);
        EXPECT_EQ(os->basedir(), c.basedir);
        EXPECT_EQ(os->parentdir, c.parent);
        EXPECT_EQ(os->addonDir, std::string(c.parent) + "add-ons/");
        EXPECT_EQ(os->resourcedir, c.basedir); // none of these has a resources folder
    }
}

TEST_F(OsTest, CreationFindsUserFolders) {
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(os->documents, home + "/Documents/");
    EXPECT_TRUE(DirectoryExists(os->appDataDir()));
    // The last nine characters are the folder name with a separator on both sides, so a longer
    // name that merely ends in the same letters fails.
    EXPECT_EQ(os->appDataDir().substr(os->appDataDir().size() - 9), "/Corvath/");
    EXPECT_EQ(os->CommonAppDir, os->appDataDir());
    EXPECT_EQ(os->tempdir(), os->basedir());
    EXPECT_LE(os->sessionID, 9999998u);
    EXPECT_EQ(os->windowsVersion(), 90);
    EXPECT_FALSE(os->WindowsUserName.empty());
    EXPECT_EQ(appTitle, "Corvath");
    EXPECT_NE(wm_corvath, 0u);
}

// ---- the settings list ----

TEST_F(OsTest, ConfigFolderLoadsItsListAndComparesAsFolder) {
    const std::string dir = freshDir("config");
    // The list is looked up under the program's name. Entering a folder also removes the log that
    // an earlier run left there.
    WriteFileBytes(dir + os->appname() + ".settings", "zeta=1\r\nalpha=2\r\n");
    WriteFileBytes(dir + "log.txt", "old run");
    os->setconfig(dir);
    EXPECT_EQ(os->settingsList()->Values("alpha"), "2");
    EXPECT_FALSE(FileExists(dir + "log.txt"));
    // The same folder without its separator must not reload and drop an unsaved value.
    os->settingsList()->setValues("unsaved", "yes");
    os->setconfig(dir.substr(0, dir.size() - 1));
    EXPECT_EQ(os->settingsList()->Values("unsaved"), "yes");
    EXPECT_EQ(os->configdir(), dir);

    const std::string other = freshDir("config2");
    WriteFileBytes(dir + "log.txt", "a log of this run");
    os->setconfig(other);
    EXPECT_FALSE(FileExists(dir + "log.txt")); // the old folder's log goes too
    // The new folder has no settings file, and the values of the old folder must not be carried
    // over.
    EXPECT_EQ(os->settingsList()->Count(), 0);

    // An empty text names no folder: nothing changes (it is not the root folder, whose log and
    // settings are no business of the program's).
    os->settingsList()->setValues("kept", "yes");
    WriteFileBytes(other + "log.txt", "this run's log");
    os->setconfig("");
    EXPECT_EQ(os->configdir(), other);
    EXPECT_EQ(os->settingsList()->Values("kept"), "yes");
    EXPECT_TRUE(FileExists(other + "log.txt"));
}

TEST(TosSettings, SavedSortedOnlyWhenThereIsSomethingToSave) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool discard;
        const char* before; // file content before the run; nullptr: no file
        const char* after;  // nullptr: no file afterwards
    };
    // In the last two cases the file must survive byte for byte: neither an empty list nor
    // discarded changes may overwrite earlier settings.
    const Case cases[] = {
        {"sorted with CR LF", {"b=2", "A=1", "c=3"}, false, nullptr, "A=1\r\nb=2\r\nc=3\r\n"},
        {"empty list writes nothing", {}, false, nullptr, nullptr},
        {"empty list keeps an earlier file", {}, false, "x=1\r\n", "x=1\r\n"},
        {"discarded changes", {"b=2"}, true, "x=1\r\n", "x=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own environment object, because saving happens when it is deleted.
        os = new Tos();
        const std::string dir = freshDir("settings");
        const std::string file = dir + os->appname() + ".settings";
        if (c.before) WriteFileBytes(file, c.before);
        os->setconfig(dir);
        // Drops what setconfig loaded from the earlier file, so the list holds the lines of the
        // case and nothing else.
        os->settingsList()->Clear();
        for (const std::string& l : c.lines) os->settingsList()->Add(l);
        os->discardchanges = c.discard;
        delete os;
        os = nullptr;
        if (c.after) {
            EXPECT_EQ(readAll(file), c.after);
        } else {
            EXPECT_FALSE(FileExists(file));
        }
    }
    // The log object is freed apart from the environment object. Deleting null does nothing, and
    // clearing the pointer keeps a later test from using a freed log.
    delete r_log::log;
    r_log::log = nullptr;
}

TEST(TosSettings, UnchangedListLeavesItsFileAlone) {
    os = new Tos();
    const std::string dir = freshDir("unchanged");
    const std::string file = dir + os->appname() + ".settings";
    // The content is already sorted with CR LF ends, so a rewrite would produce the same bytes;
    // the backdated write time is what gives it away.
    WriteFileBytes(file, "a=1\r\nb=2\r\n");
    const TDateTime old = EncodeDate(2020, 1, 1);
    ASSERT_TRUE(FileSetLastWrite(file, old));
    os->setconfig(dir);
    delete os;
    os = nullptr;
    TDateTime created = 0, written = 0;
    ASSERT_TRUE(FileGetTimes(file, created, written));
    // Times are counted in days, so 1 / 86400 allows a difference of one second.
    EXPECT_NEAR(written, old, 1.0 / 86400);
    delete r_log::log;
    r_log::log = nullptr;
}

TEST_F(OsTest, InitDirectoriesLaysOutUserFoldersAndOpensTheLog) {
    // The given name becomes a folder below the program's folder in the user's documents.
    // Configuration and application data then share it, while the common data lie beside it.
    os->initDirectories("Globe", true, true);
    const std::string dir = os->documents + "Corvath/Globe/";
    EXPECT_EQ(os->configdir(), dir);
    EXPECT_EQ(os->appDataDir(), dir);
    EXPECT_EQ(os->commonDataDir, os->documents + "Corvath/common data/");
    EXPECT_TRUE(DirectoryExists(dir + "log/archive"));
    EXPECT_TRUE(DirectoryExists(os->epsgDir));
    // Stops the test here if no log was opened, as the next lines dereference the pointer.
    ASSERT_NE(r_log::log, nullptr);
    EXPECT_EQ(r_log::log->logdir, dir + "log/");
    ::log("hello");
    EXPECT_TRUE(FileExists(dir + "log/log.txt"));
    EXPECT_EQ(r_log::log->userDir(), dir + "log/archive/");
}

// ---- progress ----

TEST_F(OsTest, ProgressMapsIntoItsSubRange) {
    struct Case {
        const char* name;
        int start, finish, value, expected, finishAfter;
    };
    // The value is a share of the range: 20 + 50% of 40 = 40. A finish of 0 is replaced by 100 for
    // good, as finishAfter shows. 50% of 5 is 2.5 and goes to the even 2.
    const Case cases[] = {
        {"20..60", 20, 60, 50, 40, 60},
        {"0..0 counts as 0..100", 0, 0, 50, 50, 100},
        {"half to even", 0, 5, 50, 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TkxObject o;
        o.startPc = c.start;
        o.finishPC = c.finish;
        // -1 is no possible result, so it shows a handler that was not called.
        int seen = -1;
        o.onPercent = [&](TObject* s) { seen = static_cast<TkxObject*>(s)->percent(); };
        o.setpercent(c.value);
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(o.finishPC, c.finishAfter);
    }
}

TEST_F(OsTest, ProgressWithoutHandlerGoesToTheEnvironmentOnlyFromObjects) {
    int reported = -1;
    os->onPercent = [&](TObject* s) { reported = static_cast<TkxObject*>(s)->percent(); };
    TkxObject o;
    o.startPc = 10;
    o.finishPC = 20;
    o.setpercent(50);
    // 50% of the range 10..20 is 15. The handler of the environment object gets the reporting
    // object as its sender, not the environment object.
    EXPECT_EQ(reported, 15);

    reported = -1;
    // A control without a handler keeps its value to itself, and its percent is not mapped.
    Ty c(nullptr);
    c.setPercent(70);
    EXPECT_EQ(reported, -1);
    EXPECT_EQ(c.percent(), 70);
}

TEST_F(OsTest, DoPercentMapsIntoTheEnvironmentRange) {
    os->minPercent = 50;
    os->maxPercent = 100;
    std::vector<TObject*> senders;
    os->onPercent = [&](TObject* s) { senders.push_back(s); };
    TkxObject o;
    o.setpercent(40);
    // Setting the percent has already reported to the environment object, as o has no handler of
    // its own; those calls must not count for doPercent.
    senders.clear();
    os->doPercent(&o);
    // 40% of the range 50..100 is 20, so 50 + 20 = 70. The mapped value is written back into the
    // sender.
    EXPECT_EQ(o.percent(), 70);
    ASSERT_FALSE(senders.empty());
    EXPECT_EQ(senders.back(), &o);
}

// ---- errors and the procedure-name stack ----

TEST_F(OsTest, ErrorTextNamesUnitAndClassUnlessAnOperationIsNamed) {
    TfooReader r;
    // With no operation named, unit and class are put before the text. Once setproc has named one,
    // the bare text is kept. The environment object holds the same text in both cases.
    r.seterr("bad file");
    EXPECT_EQ(r.err(), "r_foo.TfooReader.bad file");
    EXPECT_EQ(os->err, "r_foo.TfooReader.bad file");
    r.setproc("load");
    r.seterr("bad file");
    EXPECT_EQ(r.err(), "bad file");
    EXPECT_EQ(os->err, "bad file");
    // An empty name takes the object's entry off the stack again.
    r.setproc("");
}

TEST_F(OsTest, ProcedureStackReadsBackWithErrors) {
    Tx a;
    a.setproc("load");
    EXPECT_EQ(os->procname(), "Tx.load [[]"); // an entry always shows its error, empty or not
    a.seterr("e1");
    Ty b(nullptr);
    b.setproc("paint");
    b.seterr("e2");
    // Entries read from the outermost to the innermost, joined by ':', each with the error of its
    // own object. The control's entry shows its unit, the plain object's does not.
    EXPECT_EQ(os->procname(), "Tx.load [[e1]:r_y.Ty.paint [e2]]");
    // Names are cleared in reverse order of setting, innermost first.
    b.setproc("");
    a.setproc("");
    EXPECT_EQ(os->procname(), "");
    os->setproc(""); // popping an empty stack
    EXPECT_EQ(os->procnames->Count(), 0);
}

TEST_F(OsTest, FreedObjectLeavesNoEntryOnTheStack) {
    {
        Tx a;
        a.setproc("load");
        Tx b;
        b.setproc("inner");
    }
    // Neither object cleared its name, so their destruction must have removed both entries, b's
    // before a's. procOb has to be null too, or it would point to a destroyed object.
    EXPECT_EQ(os->procnames->Count(), 0);
    EXPECT_EQ(os->procOb, nullptr);
    EXPECT_EQ(os->procname(), "");
}

TEST_F(OsTest, ErrorOfALowerObjectUnwindsLeftEntries) {
    Tx outer;
    outer.setproc("run");
    Tx inner;
    inner.setproc("step"); // fails and never clears its name
    // An error set by the outer object shows that the inner step is over, so entries above its own
    // are dropped and "Tx.run" alone remains.
    outer.seterr("failed");
    EXPECT_EQ(os->procnames->Count(), 1);
    EXPECT_EQ(os->procnames->Strings(0), "Tx.run");
    outer.setproc("");
}

// ---- release ----

TEST_F(OsTest, UnassignFreesAndClears) {
    bool gone = false;
    TWatched* w = new TWatched(&gone);
    // The pointer is passed by reference, so the caller's own variable is cleared and cannot be
    // used or freed a second time.
    EXPECT_TRUE(os->unassign(w));
    EXPECT_TRUE(gone);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(lastUnassign, "TWatched ");

    const size_t before = logLines().size();
    TkxObject* none = nullptr;
    // A null pointer counts as success, so callers need not test for it first.
    EXPECT_TRUE(os->unassign(none));
    EXPECT_EQ(logLines().size(), before); // nothing to free, nothing logged

    gone = false;
    // The owning pointer must be emptied as well, or it would free the object again at the end of
    // the test.
    std::unique_ptr<TWatched> owned = std::make_unique<TWatched>(&gone);
    EXPECT_TRUE(os->unassign(owned));
    EXPECT_TRUE(gone);
    EXPECT_EQ(owned, nullptr);
}

TEST_F(OsTest, UnassignReportsAFailedRelease) {
    std::vector<std::string> boxes;
    // Collects the messages that would be shown to the user. The handler refers to the local list,
    // so it has to be replaced before the test returns.
    setMessageLogger([&](const std::string& s) { boxes.push_back(s); });
    struct Case {
        const char* name;
        bool showerror;
        const char* context;
        const char* logged;
    };
    const Case cases[] = {
        {"shown", true, "", "r_base.Tos.unassign: TBadRelease |r_bad.TBadRelease  |previous: "},
        {"not shown", false, "", "r_base.Tos.unassign: TBadRelease |"},
        {"with context", false, "closing", "r_base.Tos.context: closing\runassign: TBadRelease |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        TBadRelease* b = new TBadRelease();
        EXPECT_FALSE(os->unassign(b, c.showerror, c.context));
        // The pointer is cleared even though the release failed and the result is false, so the
        // caller cannot try the object again.
        EXPECT_EQ(b, nullptr);
        EXPECT_TRUE(logHas(c.logged));
        // The failure is logged in each case; a message box appears just when showerror is set.
        EXPECT_EQ(boxes.size(), c.showerror ? 1u : 0u);
    }
    setMessageLogger([](const std::string& s) { log(s); });
}

TEST_F(OsTest, StringListHandlerIsNotCalledWhenFreed) {
    int calls = 0;
    TStringList* l = new TStringList();
    l->Add("x");
    // Set after the line was added, so a call counted here can come from the release alone. It
    // guards against a handler running while its list is being destroyed.
    l->OnChange = [&](TObject*) { ++calls; };
    EXPECT_TRUE(os->unassign(l));
    EXPECT_EQ(calls, 0);
}

TEST_F(OsTest, DeferredReleaseClearsAtOnceAndFreesLater) {
    bool gone = false;
    TWatched* w = new TWatched(&gone);
    // The delay is in milliseconds. The caller's pointer is cleared at once while the object lives
    // on until the message loop runs, and the 100 ms below leave room for a slow machine.
    os->unassign(w, 20);
    EXPECT_EQ(w, nullptr);
    EXPECT_FALSE(gone);
    Application->ProcessMessagesFor(100);
    EXPECT_TRUE(gone);
}

TEST_F(OsTest, UnassignTimerStopsAndFrees) {
    TTimer* t = new TTimer(nullptr);
    int fired = 0;
    t->setInterval(5);
    t->OnTimer = [&](TObject*) { ++fired; };
    os->unassignTimer(t);
    EXPECT_EQ(t, nullptr);
    // A timer still running at 5 ms would fire several times in this span.
    Application->ProcessMessagesFor(30);
    EXPECT_EQ(fired, 0);
}

// ---- delayed events ----

TEST_F(OsTest, DelayedEventPassesItsSender) {
    TObject* seen = nullptr;
    std::string senderClass;
    int calls = 0;
    // No sender is given, so the event passes itself. Its class name is copied inside the handler,
    // as the pointer must not be kept beyond the call.
    os->delay(10, [&](TObject* s) {
        senderClass = s->ClassName(); // the delayed event is gone once the call returns
        ++calls;
    });
    Application->ProcessMessagesFor(80);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(senderClass, "TDelayedEvent");

    Tx sender;
    seen = nullptr;
    os->delay(10, [&](TObject* s) { seen = s; }, &sender, "hint");
    Application->ProcessMessagesFor(80);
    EXPECT_EQ(seen, &sender);
    // The log line names the sender's class and the key given to delay.
    EXPECT_TRUE(logHas("r_base.TDelayedEvent.TdelayedEvent trigger event Tx key=hint"));
}

TEST_F(OsTest, DelayedEventNeverReadsASenderThatIsNoLibraryObject) {
    // A form is not watched: its event guards itself, and the delayed event's log line must not
    // read the freed object (the sanitizer build sees such a read).
    int calls = 0;
    auto* plain = new TObject();
    os->delay(10, [&](TObject*) { ++calls; }, plain, "form");
    // The sender dies before the event fires, yet the handler still runs. The class name in the
    // log line therefore has to be taken before this point.
    delete plain;
    Application->ProcessMessagesFor(60);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(logHas("r_base.TDelayedEvent.TdelayedEvent trigger event TObject key=form"));
}

TEST_F(OsTest, DelayedEventRestartedFiresOnceAfterTheLastRestart) {
    int calls = 0;
    // The event frees itself after firing, so d may be used just as long as it has not fired. Each
    // wait of 35 ms stays under the 60 ms delay, so each restart comes in time.
    auto* d = new TDelayedEvent(60, [&](TObject*) { ++calls; });
    Application->ProcessMessagesFor(35);
    d->restart();
    Application->ProcessMessagesFor(35);
    d->restart();
    Application->ProcessMessagesFor(35);
    EXPECT_EQ(calls, 0); // 105 ms since creation, but only 35 since the last restart
    // Long enough for the remaining 25 ms and for a second firing, if there were one.
    Application->ProcessMessagesFor(120);
    EXPECT_EQ(calls, 1);
}

TEST_F(OsTest, DelayedEventOfAFreedSenderDoesNothing) {
    int calls = 0;
    Tx* sender = new Tx();
    os->delay(10, [&](TObject*) { ++calls; }, sender);
    // A sender of the library's own object class is watched: once it is freed its event is
    // dropped, unlike that of the plain TObject above.
    delete sender;
    Application->ProcessMessagesFor(60);
    EXPECT_EQ(calls, 0);
}

TEST_F(OsTest, DelayedEventSwallowsAFailure) {
    // The exception must not leave the message loop, where no caller could handle it; it ends up
    // as a log line with the key.
    os->delay(5, [](TObject*) { throw std::runtime_error("handler failed"); }, "k");
    Application->ProcessMessagesFor(50);
    EXPECT_TRUE(logHas("TdelayedEvent failed no sender key=k"));
}

// ---- the control ----

TEST_F(OsTest, ControlPaintsItsBackgroundAroundVisibleChildren) {
    Ty parent(nullptr);
    parent.SetBounds(0, 0, 40, 20);
    parent.withBackground = true;
    parent.colour = clRed;
    Ty child(&parent);
    // The child covers x 10..20 and y 5..15, so (2, 2) shows the parent's background and (12, 8)
    // lies under the child and must be left out.
    child.SetBounds(10, 5, 10, 10);
    EXPECT_EQ(child.Parent(), &parent);
    EXPECT_EQ(child.colour, dlgColour);
    bool post = false;
    parent.onPostPaint = [&](TObject*) { post = true; };
    parent.PaintTo();
    EXPECT_TRUE(post);
    EXPECT_EQ(parent.PaintedPixel(2, 2), clRed);
    EXPECT_NE(parent.PaintedPixel(12, 8), clRed);
}

TEST_F(OsTest, ControlNeverErasesItsBackgroundAndSwitchesTheHandCursor) {
    Ty c(nullptr);
    // A result of 1 tells the system that the background is dealt with, so nothing is erased
    // before painting, which would flicker.
    EXPECT_EQ(c.Perform(WM_ERASEBKGND, 0, 0), 1);
    c.sethand(true);
    EXPECT_EQ(c.Cursor(), crHandPoint);
    c.sethand(false);
    EXPECT_EQ(c.Cursor(), crDefault);
    int reentered = 0;
    c.onReenter = [&](TObject*) { ++reentered; };
    c.reenter();
    EXPECT_EQ(reentered, 1);
}

TEST(TosHelpers, CreationMakesTheSharedHelpersAndDestructionFreesThem) {
    // The helpers are shared globals, so the test needs a start without any environment object
    // alive; otherwise the checks below would prove nothing.
    ASSERT_EQ(util, nullptr);
    os = new Tos();
    EXPECT_NE(util, nullptr);
    EXPECT_NE(trig, nullptr);
    EXPECT_NE(os->random, nullptr);
    // Keeps the deletion from writing a settings file.
    os->discardchanges = true;
    delete os;
    os = nullptr;
    EXPECT_EQ(util, nullptr);
    EXPECT_EQ(trig, nullptr);
    delete r_log::log;
    r_log::log = nullptr;
}
