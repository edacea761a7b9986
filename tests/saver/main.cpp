#include "coremain.h"
#include "r_screensave.h"
#include "saverchild.h"
#include "tn_sqlite.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace savertest {

int runChild(int argc, char** argv) {
    if (argc < 2) return -1;
    const std::string mode = argv[1];
    if (mode != "--saver-child" && mode != "--saver-name" && mode != "--launch-wall") return -1;
    TApplication app(argc, argv);
    setNonInteractive(true);
    initializeCoreUnits();
    int rc = 0;
    if (mode == "--saver-name") {
        std::printf("%s\n", getSaverName().c_str());
    } else if (mode == "--launch-wall") {
        // The settings page's launch of the real wall clock in the given base folder
        // (tests/saver/xvfb_saver.sh).
        std::string report;
        rc = argc > 2 && launchWallClock(argv[2], report) ? 0 : 1;
    } else {
        tn_saver::wallPageFactory = standInPage;
        // Starts that the test means to be simultaneous wait, set up, for its signal file.
        if (const char* go = std::getenv("KX_SAVER_GO"))
            for (int i = 0; i < 1000 && !FileExists(go); ++i) Sleep(1);
        rc = tn_saver::SaverMain(std::vector<std::string>(argv + 2, argv + argc));
    }
    finalizeUnits();
    return rc;
}

} // namespace savertest

namespace {
// The windows of this run are found through a runtime folder in the test's own home, so that test
// programs running side by side never find each other's windows.
class RuntimeFolder : public testing::Environment {
  public:
    void SetUp() override {
        const std::string runtime = std::string(std::getenv("HOME")) + "/run";
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
};
} // namespace

int main(int argc, char** argv) {
    if (const int rc = savertest::runChild(argc, argv); rc >= 0) return rc;
    testing::AddGlobalTestEnvironment(new RuntimeFolder);
    return runTestProgram(argc, argv,
                          {
                              {"tn_sqlite", tn_sqlite::tn_sqlite_initialization, tn_sqlite::tn_sqlite_finalization},
                          });
}
