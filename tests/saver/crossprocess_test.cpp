// Two programs: the saver running in a child program is found, told to end and replaced from this
// one; the screen-saver setting written here is read by a new program.
#include "saverchild.h"

#include "r_screensave.h"
#include "sysutils.h"
#include "wndclass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// How long a child may take over what it must do (start, show its window, end): long enough for a
// machine loaded many times over, so that only a child that never gets there fails. A wait for
// what must not happen (a child that should keep running) stays short: it cannot fail on a slow
// machine, only miss a fault there.
constexpr std::chrono::milliseconds generous = 120s;

std::string selfExe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Starts this test program as a saver with the arguments; 0 when it could not be started.
pid_t startSaver(const std::vector<std::string>& args) {
    std::vector<std::string> all{selfExe(), "--saver-child"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

// Waits up to ms for the child to end; its exit code, or -1 when it is still running.
int waitExit(pid_t pid, std::chrono::milliseconds ms) {
    const auto end = std::chrono::steady_clock::now() + ms;
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
    return -1;
}

HWND waitForSaver(std::chrono::milliseconds ms = generous) {
    const auto end = std::chrono::steady_clock::now() + ms;
    do {
        if (HWND w = FindWindow(tn_saver::className)) return w;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
}

// Ends a child that a failed test left running.
struct Child {
    pid_t pid;
    ~Child() {
        if (pid > 0 && waitExit(pid, 0ms) < 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

std::string output(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    return out;
}

} // namespace

TEST(SaverTwoPrograms, EndsOnCloseOrCommand199FromAnotherProgram) {
    struct Case {
        const char* name;
        uint32_t msg;
        uintptr_t wParam;
    };
    for (const Case& c : {Case{"close", WM_CLOSE, 0}, Case{"command 199", WM_COMMAND, 199}}) {
        SCOPED_TRACE(c.name);
        Child first{startSaver({"wall"})};
        ASSERT_GT(first.pid, 0);
        const HWND w = waitForSaver();
        ASSERT_NE(w, nullptr);
        // Another command leaves it running.
        SendMessage(w, WM_COMMAND, 198, 0);
        EXPECT_EQ(waitExit(first.pid, 300ms), -1);
        // A second saver sees the first and ends at once without a window.
        Child second{startSaver({"/s"})};
        EXPECT_EQ(waitExit(second.pid, generous), 0);
        EXPECT_EQ(waitExit(first.pid, 0ms), -1);
        // When the answer comes the window is gone: a saver started next finds none.
        SendMessage(w, c.msg, c.wParam, 0);
        EXPECT_EQ(FindWindow(tn_saver::className), nullptr);
        EXPECT_EQ(waitExit(first.pid, generous), 0);
    }
}

TEST(SaverTwoPrograms, AKilledSaverDoesNotBlockTheNext) {
    {
        Child killed{startSaver({"wall"})};
        ASSERT_NE(waitForSaver(), nullptr);
        ::kill(killed.pid, SIGKILL);
        ::waitpid(killed.pid, nullptr, 0);
        killed.pid = 0;
    }
    EXPECT_EQ(FindWindow(tn_saver::className), nullptr);
    Child next{startSaver({"wall"})};
    const HWND w = waitForSaver();
    ASSERT_NE(w, nullptr);
    SendMessage(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(waitExit(next.pid, generous), 0);
}

TEST(SaverTwoPrograms, StartsAtOneInstantGiveOneWindow) {
    // Eight starts at once, five times: exactly one saver stays, the others end at once.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // A large settings file: each start reads it between its look for a running saver and
        // the making of its window, which leaves time for the others to look too.
        const std::string d = GetEnvironmentVariable("HOME") + "/Documents/Corvath/Tarnwell/Globe/";
        ForceDirectories(d);
        ASSERT_TRUE(WriteFileAtomic(d + "locations.txt", "[settings]\nscreensaver monitor=\n[notes]\nx=" +
                                                             std::string(20 << 20, 'x') + "\n"));
        const std::string go = GetEnvironmentVariable("HOME") + "/go";
        DeleteFile(go);
        ::setenv("KX_SAVER_GO", go.c_str(), 1);
        std::vector<std::unique_ptr<Child>> starts;
        for (int i = 0; i < 8; ++i) {
            starts.push_back(std::make_unique<Child>());
            starts.back()->pid = startSaver({"wall"});
        }
        ::unsetenv("KX_SAVER_GO");
        // Most of them set up and waiting by now; one that comes later only starts later, and one
        // window must stay all the same.
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(WriteFileAtomic(go, "go"));
        const HWND w = waitForSaver();
        ASSERT_NE(w, nullptr);
        int ended = 0;
        for (const auto until = std::chrono::steady_clock::now() + generous;
             ended < 7 && std::chrono::steady_clock::now() < until;) {
            for (auto& c : starts)
                if (c->pid > 0 && waitExit(c->pid, 0ms) == 0) {
                    ++ended;
                    c->pid = 0;
                }
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(300ms); // a second window would be there by now
        for (auto& c : starts)
            if (c->pid > 0 && waitExit(c->pid, 0ms) == 0) ++ended;
        EXPECT_EQ(ended, 7);
        SendMessage(w, WM_CLOSE, 0, 0);
        for (auto& c : starts) {
            if (c->pid > 0) {
                EXPECT_EQ(waitExit(c->pid, generous), 0);
            }
        }
        EXPECT_EQ(FindWindow(tn_saver::className), nullptr);
        DeleteFile(d + "locations.txt");
    }
}

TEST(SaverTwoPrograms, LaunchClosesTheRunningSaverAndStartsOneNew) {
    const std::string home = GetEnvironmentVariable("HOME");
    const std::string base = home + "/program/";
    ForceDirectories(base);
    DeleteFile(home + "/starts.txt");
    // The saver program of the base folder: this test program in its saver mode, noting each start.
    const std::string script = "#!/bin/sh\necho \"$*\" >> \"$HOME/starts.txt\"\nexec \"" + selfExe() +
                               "\" --saver-child \"$@\"\n";
    ASSERT_TRUE(WriteFileAtomic(base + "Meridane_Saver", script));
    std::filesystem::permissions(base + "Meridane_Saver", std::filesystem::perms::owner_all);

    Child running{startSaver({"wall"})};
    ASSERT_NE(waitForSaver(), nullptr);
    std::string report;
    EXPECT_TRUE(launchWallClock(base, report));
    EXPECT_EQ(report, base + "Meridane_Saver started");
    EXPECT_EQ(waitExit(running.pid, generous), 0);
    const HWND w = waitForSaver();
    ASSERT_NE(w, nullptr);
    std::string starts;
    ASSERT_TRUE(ReadFileBytes(home + "/starts.txt", starts));
    EXPECT_EQ(starts, "wall\n");
    SendMessage(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(FindWindow(tn_saver::className), nullptr);
    // A missing program is a failed start that names it.
    EXPECT_FALSE(launchWallClock(home + "/nowhere/", report));
    EXPECT_EQ(report, home + "/nowhere/Meridane_Saver was not found");
}

TEST(ScreenSaverSetting, ReadWriteAndRemove) {
    const std::string home = GetEnvironmentVariable("HOME");
    const std::string file = home + "/Meridane_Saver.scr";
    ASSERT_TRUE(WriteFileAtomic(file, "saver"));
    const std::string readByAnother = selfExe() + " --saver-name";

    EXPECT_EQ(getSaverName(), "");
    EXPECT_FALSE(saverIsCurrent());
    EXPECT_EQ(productSaverName(), "/usr/bin/meridane_saver.scr");

    EXPECT_TRUE(setSaverName(file));
    EXPECT_EQ(getSaverName(), file);
    EXPECT_EQ(output(readByAnother), file + "\n");
    EXPECT_FALSE(saverIsCurrent()); // another file than the product's

    // A file that is not there keeps the setting.
    EXPECT_FALSE(setSaverName(home + "/missing.scr"));
    EXPECT_EQ(getSaverName(), file);

    EXPECT_TRUE(setSaverName(""));
    EXPECT_EQ(getSaverName(), "");
    EXPECT_EQ(output(readByAnother), "\n");
}
