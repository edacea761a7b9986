#pragma once
// A probe on screens of its own: this test program run again as a child under Qt's offscreen
// platform with the screens asked for, running one test (the probe) that writes what it saw.
#include "sysutils.h"

#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

struct TprobeScreen {
    std::string name;
    int x, y, width, height;
};

// Runs the tests that filter names with KX_PROBE_OUT set to dir + "out.txt", the child's output
// in dir + "child.log"; the child's exit status. A child ended by a signal (the offscreen
// platform's teardown now and then) is run once more.
inline int runProbeOnScreens(const std::string& dir, const std::vector<TprobeScreen>& screens,
                             const std::string& filter) {
    const std::string config = dir + "screens.json";
    {
        std::ofstream f(config);
        f << R"({"screens": [)";
        for (size_t i = 0; i < screens.size(); ++i)
            f << (i ? "," : "") << R"({"name": ")" << screens[i].name << R"(", "x": )" << screens[i].x
              << R"(, "y": )" << screens[i].y << R"(, "width": )" << screens[i].width << R"(, "height": )"
              << screens[i].height << R"(, "logicalDpi": 96})";
        f << "]}";
    }
    const std::string cmd = "KX_PROBE_OUT='" + dir +
                            "out.txt' QT_QPA_PLATFORM='offscreen:configfile=" + config + "' '" + ParamStr0() +
                            "' --gtest_filter=" + filter + " >'" + dir + "child.log' 2>&1";
    int rc = std::system(cmd.c_str());
    if (WIFEXITED(rc) && WEXITSTATUS(rc) > 128) rc = std::system(cmd.c_str());
    return rc;
}
