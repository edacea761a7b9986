// The least the world clock's window can cost: a window of the globe page's size that shows one
// frame of the globe on every tick of the 1/64 s clock exactly as the globe control does (the
// disc's sixteen bands and the cells of the labels' boxes marked and painted at once, the frame
// copied into the window's store through the control's picture), but never draws a new frame. Its CPU use is what
// showing 64 frames a second costs on this system: the paint, the copy, the event loop and the
// kernel. tools/perf_vantorel.sh runs it beside the program.
//   bench_tn_earth_show [--seconds=N]   (default 14; data files as bench_tn_earth reads them)
// Prints the frames shown and the seconds they took when it ends.
#include "earthbench.h"
#include "forms.h"
#include "tn_earth.h"
#include "tn_globe.h"
#include "winapi.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The globe page's part of the 1920 x 1080 screen: below the caption, without the clock panel.
constexpr int pageLeft = 0, pageTop = 30, pageWidth = 1344, pageHeight = 1050;

// Shows the renderer's frame as the globe control does, without asking it for a new one.
class TshowOnly : public TCustomControl {
  public:
    TshowOnly(TComponent* owner, TearthGlobe& globe) : TCustomControl(owner), eg(globe) {}
    int shown = 0;

    // One tick: what the control marks for a frame in the same place, painted at once.
    void tick() {
        const Tbm24& bm = *eg.bm;
        const TPoint origin = Point(eg.centrex - bm.width() / 2, eg.centrey - bm.height() / 2);
        const HWND wnd = Handle();
        for (const TRect& band : discBands(eg.centrex, eg.centrey, eg.gb->radius))
            InvalidateRect(wnd, &band, false);
        std::vector<TRect> parts;
        for (const TRect& box : eg.locations->painted)
            parts.push_back(
                Rect(box.Left + origin.X, box.Top + origin.Y, box.Right + origin.X, box.Bottom + origin.Y));
        for (const TRect& r : cellRuns(parts, Rect(0, 0, Width(), Height()), 32)) InvalidateRect(wnd, &r, false);
        UpdateWindow(wnd);
        ++shown;
    }

  protected:
    void Paint() override { eg.bm->Draw(Canvas(), 0, 0); }
    HDC DirectPicture(TPoint& origin, TColor& rest) override {
        origin = Point(eg.centrex - eg.bm->width() / 2, eg.centrey - eg.bm->height() / 2);
        rest = backcolour;
        return eg.bm->getBMdc();
    }

  private:
    TearthGlobe& eg;
};

int run(double seconds) {
    const std::string bin = earthDataDir() + "1920.bin";
    if (!std::filesystem::exists(bin)) {
        std::fprintf(stderr, "no imagery file %s (tools/makedata.sh)\n", bin.c_str());
        return 1;
    }
    const std::unique_ptr<TearthGlobe> globe = readyEarthGlobe(bin, pageWidth, pageHeight, false);
    TearthGlobe& eg = *globe;

    TForm form(nullptr);
    form.BorderStyle = bsNone;
    form.SetBounds(pageLeft, pageTop, pageWidth, pageHeight);
    auto* show = new TshowOnly(&form, eg);
    show->SetBounds(0, 0, pageWidth, pageHeight);
    show->setParent(&form);
    form.Show();
    Application->ProcessMessagesFor(200);
    TTimer timer(nullptr);
    timer.setInterval(1); // on the clock's next tick, as the globe's frame timer
    timer.OnTimer = [show](TObject*) { show->tick(); };
    timer.setEnabled(true);
    const auto t0 = std::chrono::steady_clock::now();
    Application->ProcessMessagesFor(static_cast<uint32_t>(seconds * 1000));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    timer.setEnabled(false);
    std::printf("frames=%d\nseconds=%.3f\nfps=%.1f\n", show->shown, took, show->shown / took);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 14;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
    return runWithEarthUnits(argc, argv, [seconds] { return run(seconds); });
}
