#pragma once
// The wait window: a small dark box over the main form while long work runs on the user-interface
// thread, with a caption, an optional second line and an optional percentage bar along which a
// small picture walks. The user-interface thread is busy meanwhile, so a painting thread of its
// own draws the box every 200 ms. There is one per process; callers use wait and waitHide.
#include "r_base.h"
#include "r_bitmapRaw.h"
#include "threads.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

// ---- TwaitThread ----
// The painter: draws each frame into its own bitmap and copies it to the window's context; it
// touches no class-library object. Caption, second line, percentage, withPercent and finish are
// written by the user-interface thread and copied by the painter at the start of each frame, both
// under lock. Pausing takes effect at a frame boundary.
class TwaitThread : public TThread {
    KX_CLASS(TwaitThread, r_wait2)
  public:
    // Made not yet running; windowDC is the window's context, which the painter releases at its end.
    TwaitThread(HWND window, HDC windowDC, bool percentShown, const std::string& face);
    ~TwaitThread() override;

    // ---- the user-interface thread's side ----
    void setCaption(const std::string& value);
    void setCaption2(const std::string& value);
    void setPercent(double value);
    void setWithPercent(bool value);
    [[nodiscard]] std::string getCaption();
    [[nodiscard]] std::string getCaption2();
    [[nodiscard]] double getPercent();
    // The painter waits at the next frame boundary until resume (which also starts it the first time)
    // or its end; finishPainting marks finish, ends it and lets a paused painter go.
    void pause();
    void resume();
    [[nodiscard]] bool paused();
    void finishPainting();
    // Frames drawn so far, as any thread may read it.
    [[nodiscard]] int frames() const { return fframes.load(); }

    // ---- frames ----
    // Loads "mini1.bmp" to "mini5.bmp" from the base folder when the first exists.
    void loadPictures();
    // The frame bitmap, fonts and brushes (the first step of the painting loop).
    void prepare();
    // Takes the shared fields for one frame (waiting while paused); false when the painter is to end.
    bool takeFrameState();
    // Draws one frame of the state taken last into rb.
    void drawFrame();
    // The percentage bar of a client rectangle: 14 pixels high at 50, at most 400 wide and then
    // centred, else 10 pixels in from either side.
    [[nodiscard]] static TRect barRect(const TRect& client);
    // The figure under the bar: the percentage (at most 100) rounded, and "%".
    [[nodiscard]] static std::string percentText(double percent);

    std::unique_ptr<TrawBitmap24> rb;
    std::unique_ptr<TrawBitmap24> rat1, rat2, rat3, rat4, rat5;
    int cnt = 0;
    TRect t;
    HDC dc = nullptr;
    HDC dc1 = nullptr;
    HFONT save = nullptr;
    HBRUSH br = nullptr;
    HBRUSH br1 = nullptr;
    HWND win = nullptr;
    bool finish = false;
    bool withPercent = false;
    HFONT font1 = nullptr;
    HFONT font2 = nullptr;
    std::string fontname;
    std::string caption;
    std::string caption2;
    double percent = -1;

  protected:
    void Execute() override;

  private:
    // The frame bitmap's context (made anew with the bitmap) with the painter's font and colours.
    void takeBitmapDC();
    void releaseResources();
    std::mutex flock;
    std::condition_variable fwake;
    std::atomic<int> fframes{0};
    bool fpaused = false;
    TRect bar;
    // The frame's copy of the shared fields.
    std::string drawCaption, drawCaption2;
    double drawPercent = -1;
    bool drawWithPercent = false;
};

// ---- TwaitWin ----
class TwaitWin : public TKXcontrol {
    KX_CLASS(TwaitWin, r_wait2)
  public:
    // A child of the main form (else of ownerWin), shown at once, 500 x 100.
    explicit TwaitWin(TWinControl* aowner);
    ~TwaitWin() override;

    [[nodiscard]] const std::string& caption() const { return fcaption; }
    // A new caption restarts the window.
    void setcaption(const std::string& value);
    [[nodiscard]] double percent() const { return fpercent; }
    // A change of the whole-number part restarts the window; a negative value is only stored.
    void setpercent(double value);
    [[nodiscard]] bool showPercent() const { return fshowPercent; }
    void setShowPercent(bool value);
    [[nodiscard]] bool running() const { return frunning; }
    // Sizes, places and shows the window and lets the painter run.
    void start();
    // Pauses the painter, clears the caption and the percentage, hides the window.
    void stop();
    void pause();
    void resume();
    void forceRefresh();
    // The handler waitNotify holds: the sender's percentage, with the bar shown.
    void doPercent(TObject* sender);
    void WndProc(TMessage& msg) override;

    std::unique_ptr<TwaitThread> wt;
    std::string fcaption;
    double fpercent = -1;
    bool fshowPercent = false;
    bool frunning = false;
};

// ---- unit globals and routines ----
// wait would read as the C library's wait for a child process, so the unit's names are reached as
// r_wait2::wait, as the unit-qualified name reads.
namespace r_wait2 {
extern TwaitWin* ww;
extern bool forceShowPercent;
extern TWinControl* ownerWin;
extern TWinControl* hostwin;
extern TNotifyEvent waitNotify;

// No main form and no ownerWin: the wait routines do nothing.
[[nodiscard]] bool supressWait();
void wait(const std::string& text);
// An empty text hides the window.
void wait(const std::string& text, const std::string& text2);
void wait(const std::string& text, double percent);
void wait(const std::string& text, const std::string& text2, double percent);
void waitHide();

void r_wait2_initialization();
void r_wait2_finalization();
} // namespace r_wait2
