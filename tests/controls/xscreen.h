#pragma once
// What the screen of the virtual X display shows, read through the test's own X connection, as a
// check of what the controls drew that does not go through the layer.
#include "controlstest.h"
#include "process.h"
#include "types.h"
#include "testpaths.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// The test's own connection to the X server, reading what the screen shows.
class XScreen {
  public:
    XScreen() : c(xcb_connect(nullptr, nullptr)) {
        if (!xcb_connection_has_error(c)) root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    ~XScreen() { xcb_disconnect(c); }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;
    bool ok() const { return root != 0; }
    // The pixels of a screen rectangle as 0x00RRGGBB, row by row; empty when it cannot be read.
    std::vector<uint32_t> grab(int x, int y, int w, int h) const {
        std::vector<uint32_t> px;
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                             static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
            nullptr);
        if (!r) return px;
        if (xcb_get_image_data_length(r) == w * h * 4) {
            px.resize(static_cast<size_t>(w) * h);
            std::memcpy(px.data(), xcb_get_image_data(r), px.size() * 4);
            for (uint32_t& p : px) p &= 0xFFFFFF;
        }
        std::free(r);
        return px;
    }

  private:
    xcb_connection_t* c;
    xcb_window_t root = 0;
};

inline bool onAnXDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return std::getenv("DISPLAY") && platform && std::string(platform) == "xcb";
}

// One pixel of the screen as 0x00RRGGBB; 0xFFFFFFFF when it cannot be read.
inline uint32_t screenPixel(int x, int y) {
    const std::vector<uint32_t> px = XScreen().grab(x, y, 1, 1);
    return px.empty() ? 0xFFFFFFFFu : px[0];
}

// The screen's picture of the rectangle, written by import as build/shots/name (an older picture
// of that name goes first, so that a failed run cannot leave one that looks right); whether import
// wrote it.
inline bool shootScreen(const std::string& name, const TRect& r) {
    const std::string dir = KX_SHOTS_DIR;
    std::filesystem::create_directories(dir);
    const std::string shot = dir + "/" + name;
    std::filesystem::remove(shot);
    int exitCode = -1;
    RunAndWait("import",
               {"-window", "root", "-crop",
                std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + "+" + std::to_string(r.Left) +
                    "+" + std::to_string(r.Top),
                "+repage", shot},
               exitCode, 20000);
    return exitCode == 0 && std::filesystem::exists(shot);
}

// A form on the X display, 560 x 360 in the dialogs' colour, for tests that drive it with the real
// pointer and keyboard (xdotool); skipped without an X display.
class XvfbFormTest : public FormTest {
  protected:
    void SetUp() override {
        if (!onAnXDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
        FormTest::SetUp();
        setNonInteractive(false);
        form->SetBounds(240, 150, 560, 360);
        form->setColor(dlgColour);
        Application->ProcessMessagesFor(300);
    }
    void TearDown() override {
        setNonInteractive(true);
        FormTest::TearDown();
    }
};
