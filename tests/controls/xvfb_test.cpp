// What a person sees on a display: run under a virtual X display (xvfb-run, QT_QPA_PLATFORM=xcb)
// as the test "controls_xvfb"; the pictures go to build/shots/.
#include "controlstest.h"
#include "r_File.h"
#include "r_wait2.h"

#include "dialogs.h"
#include "process.h"
#include "winapi.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace r_wait2;

namespace {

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

bool onAnXDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return std::getenv("DISPLAY") && platform && std::string(platform) == "xcb";
}

std::string shotsFolder() {
    const std::string dir = KX_SHOTS_DIR;
    std::filesystem::create_directories(dir);
    return dir + "/";
}

class XvfbTest : public FormTest {
  protected:
    void SetUp() override {
        if (!onAnXDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run with QT_QPA_PLATFORM=xcb)";
        FormTest::SetUp();
        // In the middle of the 1280 x 1024 screen, where the wait window centres itself.
        form->SetBounds(240, 212, 800, 600);
        form->setColor(0xE0E0E0);
        Application->ProcessMessagesFor(300);
    }
    void TearDown() override {
        if (!onAnXDisplay()) return;
        setNonInteractive(true);
        ClearFileDialogAnswers();
        FormTest::TearDown();
    }
};

} // namespace

// The user-interface thread busy for a second right after asking for the wait window: the
// painter's frames reach the screen meanwhile, and two readings 400 ms apart differ.
TEST_F(XvfbTest, TheWaitWindowMovesWhileTheProgramIsBusy) {
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    wait("Loading the places", 50.0);
    ASSERT_NE(ww, nullptr);
    const TPoint at = ww->ClientToScreen(Point(0, 0));
    const int w = ww->Width(), h = ww->Height();
    std::vector<uint32_t> first, second;
    const auto start = std::chrono::steady_clock::now();
    for (auto now = start; now - start < std::chrono::seconds(1); now = std::chrono::steady_clock::now()) {
        if (first.empty() && now - start >= std::chrono::milliseconds(300)) first = screen.grab(at.X, at.Y, w, h);
        if (second.empty() && now - start >= std::chrono::milliseconds(700)) second = screen.grab(at.X, at.Y, w, h);
    }
    ASSERT_EQ(first.size(), static_cast<size_t>(w) * h);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_NE(first, second);
    // The dark box with the bar half filled.
    const auto pixel = [&](int x, int y) { return second[static_cast<size_t>(y) * w + x]; };
    const TRect bar = TwaitThread::barRect(Rect(0, 0, w, h));
    EXPECT_EQ(pixel(2, 2), 0x3C5078U);
    EXPECT_EQ(pixel(bar.Left + 2, 57), 0xACC8EAU);
    EXPECT_EQ(pixel(bar.Right - 2, 57), 0U);
    // Once the program handles its messages again, the screen keeps showing the box.
    Application->ProcessMessagesFor(400);
    const std::string shot = shotsFolder() + "wait_window.png";
    std::filesystem::remove(shot);
    int exitCode = -1;
    const TPoint f = form->ClientToScreen(Point(0, 0));
    RunAndWait("import",
               {"-window", "root", "-crop",
                std::to_string(form->Width()) + "x" + std::to_string(form->Height()) + "+" + std::to_string(f.X) +
                    "+" + std::to_string(f.Y),
                "+repage", shot},
               exitCode, 20000);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(shot));
    const std::vector<uint32_t> after = screen.grab(at.X, at.Y, w, h);
    ASSERT_EQ(after.size(), first.size());
    EXPECT_EQ(after[static_cast<size_t>(57) * w + bar.Left + 2], 0xACC8EAU);
    waitHide();
}

// The open dialog as a person sees it, with the library's filters, answered once it is painted.
TEST_F(XvfbTest, TheOpenDialogOnTheScreen) {
    const std::string dir = freshDir("dialog");
    writeAll(dir + "roads.dra", "x");
    writeAll(dir + "rivers.dra", "x");
    writeAll(dir + "relief.bmp", "x");
    setNonInteractive(false);
    const std::string shot = shotsFolder() + "open_dialog.png";
    std::filesystem::remove(shot);
    int exitCode = -1;
    TFileDialogView shown;
    QueueFileDialogAnswer({true, {dir + "roads.dra"}, 0, [&](const TFileDialogView& v) {
                               shown = v;
                               RunAndWait("import", {"-window", "root", shot}, exitCode, 20000);
                           }});
    TwinFilePicker picker;
    picker.filter.set(file_dra);
    picker.filter.set(file_bmp);
    picker.defaultext = file_dra;
    picker.setpath(dir);
    picker.butwin = form->Handle();
    ASSERT_TRUE(picker.open(""));
    EXPECT_EQ(picker.filename(), dir + "roads.dra");
    EXPECT_EQ(shown.FilterIndex, 1);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(shot));
    if (recent) os->unassign(recent, false);
}
