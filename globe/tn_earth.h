#pragma once
// The turning globe: the renderer that draws a frame per timer tick and makes the day/night maps a
// minute ahead on worker threads, the location labels drawn onto each frame, and the control that
// shows the frames, turns the globe under the mouse and hints the time zone under the cursor.
#include "r_base.h"
#include "threads.h"
#include "tn_SunSettings.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class TiniLite;
class TliteDb2;
class Tdepth2;
class Tglobe;
class TsunBase2;
class TsunEle2;
struct SYSTEMTIME;
class TearthGlobe;

// The background of the globe's frame, a colour value 0x00BBGGRR (0: black).
extern TColor backcolour;

// ---- TmapThread ----
// One day/night map: made suspended by the renderer, which hands it the sun object, the map
// builder and the target map, none owned. At its end it hands onDone to the user-interface thread.
class TmapThread : public TThread {
    KX_CLASS(TmapThread, tn_earth)
  public:
    TmapThread() : TThread(true) {}
    ~TmapThread() override { WaitFor(); }

    TsunBase2* sb = nullptr;
    TsunEle2* se = nullptr;
    TrawBitmap24* bm = nullptr;
    std::function<void()> onDone;

  protected:
    void Execute() override;
};

// ---- TgridThread ----
// The projection's grid and the frame loop's caches for a new frame size, made on a globe of the
// worker's own (given the renderer's tilt and rotation) while the first map is made; the renderer
// takes them over before the first frame that needs them.
class TgridThread : public TThread {
    KX_CLASS(TgridThread, tn_earth)
  public:
    TgridThread();
    ~TgridThread() override;

    std::unique_ptr<Tglobe> gb;
    int radius = 0, mapW = 0, mapH = 0;

    // Waits until gb is made, without running the handed calls of other workers meanwhile; the
    // worker touches gb no more after that.
    void waitMade();

  protected:
    void Execute() override;

  private:
    std::mutex lock;
    std::condition_variable madeSignal;
    bool made = false;
};

// ---- TmapLocations ----
// The user's locations on the globe: a dot, a leader line and a label with the local time, day
// colours in the morning and afternoon, darkened where the Sun is down. Labels are built once a
// minute and pasted onto every frame.
class TmapLocations : public Tcities {
    KX_CLASS(TmapLocations, tn_earth)
  public:
    // Takes the words database connection (may be null: no translated day names).
    explicit TmapLocations(std::unique_ptr<TliteDb2> words = nullptr);
    ~TmapLocations() override;

    int fheight = 0;
    Tglobe* gb = nullptr;
    TsunEle2* se = nullptr;
    std::string language = "English";
    // Drawing order: (location index, depth) ascending by depth.
    Txyvalues list;
    std::unique_ptr<TliteDb2> wordsDb;
    bool withDate = true;
    bool hideLocations = false;
    bool use24 = false;
    // What the last Draw painted onto the frame: for each place drawn, a box round its dot, line
    // and label.
    std::vector<TRect> painted;
    // Up to this many places, every label is drawn as soon as its texts change (the minute, the
    // settings, the frame's size). A longer list draws its labels as their places are drawn, the
    // nearest first and no more than this many in one frame, so that no frame holds the window up
    // for long; until its turn a new place shows its dot and line alone, a changed one its last
    // label.
    int labelsAtOnce = 1000;
    // The labels the last Draw drew because they were new or out of date.
    int labelsRedrawn = 0;
    // A longer list than labelsAtOnce measures no more labels than this in one frame, the nearest
    // first: measuring 100,000 names held the first frame up for a second. Until its label is
    // measured a place shows its dot and line alone.
    int labelsMeasuredAtOnce = 5000;
    // The labels the last Draw measured.
    int labelsMeasured = 0;
    // How many label bitmaps were drawn since the list was made (a label whose texts did not
    // change is not drawn again).
    int64_t labelsPainted = 0;

    void reenter(const TiniLite* ini);
    void loadfromIni(const TiniLite* ini);
    void loadfromIni(const std::string& filename);
    void closedown(TiniLite* ini);
    void refreshTimes(TDateTime gmtDt);
    void refreshLabels();
    void redrawLabel(int index);
    void Draw(Tbm24& bm);
    void clear();

    // The label's texts and box colour for a location's local time and solar elevation.
    [[nodiscard]] std::string timeText(TDateTime dt) const;
    [[nodiscard]] std::string dayText(TDateTime dt);
    [[nodiscard]] static TColor boxColour(TDateTime dt, double night);
    // The label font's size in points for the frame's smaller side.
    [[nodiscard]] int fontSize() const;

  private:
    int cx = 0, cy = 0; // centre of the frame being drawn
    // The frame without the disc, kept while the frame and the disc stay as they are.
    HRGN outsideRgn = nullptr;
    TRect outsideKey;
    HRGN outsideOfDisc(int w, int h, int ri);
    // Counts the changes of the labels' texts: a label drawn under another count is out of date.
    int labelGeneration = 0;
    // The day names of the chosen language, looked up once each.
    std::vector<std::pair<std::string, std::string>> dayWords;
    std::string dayWordsLanguage;
    void labelsChanged();
    // What a label shows and its size in pixels.
    struct TlabelLayout {
        std::string key, name, time, day, line1;
        int size = 0, L = 0, m = 0, width = 0, height = 0;
        TColor box = 0, text = 0;
    };
    [[nodiscard]] TlabelLayout layoutOf(const Tcity& c);
    // Text widths on a canvas of the label font's, kept by size, weight and text.
    std::unique_ptr<Tbm24> measurer;
    std::unordered_map<std::string, int> widths;
    [[nodiscard]] int textWidth(const std::string& text, int size, bool bold);
    // The label's size, without drawing it; its memory given back, its size kept.
    void measureLabel(Tcity& c);
    void dropLabel(Tcity& c);
    // Where a place's label goes on the frame, and the box its dot, line and label cover.
    struct TplaceBox {
        double lx = 0, ly = 0;
        TRect covered, label, dot;
        int dotX = 0, dotY = 0, anchorX = 0, anchorY = 0;
    };
    [[nodiscard]] TplaceBox placeBox(const Tcity& c) const;
    // The boxes of the places in drawing order, as the last Draw found them: kept, not made anew
    // for each frame.
    std::vector<TplaceBox> boxes;
    // box: the place's, from placeBox. outside: the clip of the far side (the frame without the
    // disc), null for the near side. withLabel: the dot and the line alone when false; within: the
    // label's pixels inside it alone.
    void drawPlace(Tbm24& bm, int index, const TplaceBox& box, HRGN outside, bool withLabel,
                   const TRect* within = nullptr);
    // A dot drawn straight into the frame's pixels: a frame of 100,000 places drew each through
    // the canvas. Only where the whole dot lies inside the frame and no clip holds.
    static bool dotInside(Tbm24& bm, int px, int py);
    static void putDot(Tbm24& bm, int px, int py);
};

// ---- TearthGlobe ----
class TearthGlobe : public TkxObject {
    KX_CLASS(TearthGlobe, tn_earth)
  public:
    explicit TearthGlobe(const std::string& binfile);
    ~TearthGlobe() override;

    std::unique_ptr<TTimer> timer;
    std::unique_ptr<TsunBase2> sb;
    std::unique_ptr<TsunEle2> se;
    TDateTime gmtDt = 0;
    int fwidth = 0, fheight = 0;
    std::string fbinFile;
    int lastminute = -1;
    // The whole minutes since the calendar's start of the map on show (noMinute: none): a minute
    // of the hour alone would take a return whole hours later for the same minute.
    static constexpr int64_t noMinute = INT64_MIN;
    int64_t lastMinuteCount = noMinute;
    bool fzoomed = false;
    Tbgr backBgr;
    std::unique_ptr<Tbm24> bm;
    TrawBitmap24* oddBm = nullptr; // the map builder's own image
    std::unique_ptr<TrawBitmap24> evenBm;
    TrawBitmap24* currentbm = nullptr;
    // After a frame-file change (a zoom) the map on show of the old file, with the builder and
    // even map that hold it: frames are drawn from it until the new file's first map is made.
    TrawBitmap24* oldMap = nullptr;
    std::unique_ptr<TsunEle2> oldSe;
    std::unique_ptr<TrawBitmap24> oldEvenBm;
    TNotifyEvent onPostDraw;
    TNotifyEvent onPaint;
    std::unique_ptr<Tglobe> gb;
    TCanvas* targetCanvas = nullptr;
    double deltaR = -0.5;
    double radiusF = 0.83;
    int centrex = 500, centrey = 500;
    std::unique_ptr<TmapLocations> locations;
    // UTC now; the calendar manager's clock unless a test puts its own in.
    std::function<TDateTime()> clock;

    void setSize(int width, int height);
    // Opens the frame file and starts the maps of the current minute before the renderer has a
    // size, so that they are made while the window and the page are: the first setSize in the same
    // minute takes them as they are. Nothing is drawn.
    void startMaps();
    [[nodiscard]] const std::string& binfile() const { return fbinFile; }
    void setBinFile(const std::string& value);
    [[nodiscard]] bool zoomed() const { return fzoomed; }
    void setZoomed(bool value);
    void refreshMap(TrawBitmap24* bitmap, TDateTime dt);
    void pause();
    void resume();
    void doTimer(TObject* sender);
    void redraw();
    void doPixel(TObject* sender);

    // The job queue as it stands: jobs waiting plus the one running.
    [[nodiscard]] int jobCount() const { return static_cast<int>(jobs.size()) + (running ? 1 : 0); }
    [[nodiscard]] bool jobRunning() const { return running != nullptr; }
    // True when a queued or running job will write this map.
    [[nodiscard]] bool hasJob(const TrawBitmap24* bitmap) const;
    // Drops the queued jobs and waits for the running one.
    void stopJobs();
    // The next frame paints the whole of bm: to be called after anything but redraw wrote to it.
    void frameChanged() { fillValid = false; }
    // Why the globe has no picture (its frame file missing, unreadable or damaged): the disc says
    // so in text; empty while there is a picture.
    std::string frameFailure;

  private:
    struct TmapJob {
        TrawBitmap24* target;
        TDateTime dt;
    };
    // Lets a finished worker's handed call find the renderer, or find it gone.
    struct TjobLink {
        TearthGlobe* owner;
    };
    std::deque<TmapJob> jobs;
    std::unique_ptr<TmapThread> running;
    TmapJob runningJob{nullptr, 0};
    // The grid being made for the last size, and grids of earlier sizes still being made, freed
    // once they end.
    std::unique_ptr<TgridThread> gridJob;
    std::vector<std::unique_ptr<TgridThread>> droppedGrids;
    uint64_t runningId = 0, lastId = 0;
    std::shared_ptr<TjobLink> link;
    bool frameFailed = false;
    // The whole minutes of an instant of the renderer's clock (whole seconds).
    [[nodiscard]] static int64_t minuteCount(TDateTime t);
    // The maps of lastminute were started by startMaps and not yet taken by a setSize.
    bool mapsBegun = false;
    // The frame file's map builder and the odd minute's map, made when there is none.
    void openFrameFile();
    // The frame as the last redraw left it: outside the globe's square only the boxes of
    // lastPainted differ from the background.
    struct TfillKey {
        const uint8_t* pixels = nullptr;
        int width = 0, height = 0;
        TRect square;
        Tbgr back;
    };
    TfillKey fillKey;
    bool fillValid = false;
    std::vector<TRect> lastPainted;

    [[nodiscard]] TDateTime now() const;
    void startJob();
    void jobDone(uint64_t id);
    // The maps of minute m and the next minute, the current one first.
    void requestMinute(int m);
    // The globe's radius on the frame: a share of half the frame's shorter side.
    [[nodiscard]] int frameRadius() const;
    // Starts making the grid and caches of the frame's radius on a worker, unless the globe has
    // them or they are being made.
    void prepareGrid();
    // Takes over the grid being made when it is the one the next frame needs, waiting for it.
    void takeGrid();
    // Frees the dropped grid workers that have ended; with wait, all of them.
    void reapGrids(bool wait);
};

// ---- TearthHint ----
// The box beside the cursor with the zone name and its local time and day.
class TearthHint : public TCustomControl {
    KX_CLASS(TearthHint, tn_earth)
  public:
    explicit TearthHint(TWinControl* aowner);
    ~TearthHint() override;

    std::unique_ptr<Tbm24> bm;
    std::string line1, line2;

    void redraw();
    void place(int x, int y);

  protected:
    void Paint() override;
};

// The rows of the globe's disc of that radius round (x, y), with a pixel to spare, as sixteen bands,
// each as wide as the disc's widest row in it: what a new frame changes inside the disc's square.
[[nodiscard]] std::vector<TRect> discBands(int x, int y, int radius);

// Boxes of whole cells of cell x cell pixels, clipped to bounds, that together hold every pixel of
// the boxes given and no cell that none of them touches: each row of cells as runs of touched cells,
// a run merged with the one below it where both span the same cells. A frame of 100,000 places
// marks a few hundred of them for repaint instead of each place's box.
[[nodiscard]] std::vector<TRect> cellRuns(const std::vector<TRect>& boxes, const TRect& bounds, int cell);

// ---- TearthCtrl ----
class TearthCtrl : public TKXcontrol {
    KX_CLASS(TearthCtrl, tn_earth)
  public:
    // renderer: one made already for binfile (startMaps may have run), or null for a new one.
    TearthCtrl(TComponent* AOwner, const std::string& binfile, std::unique_ptr<TearthGlobe> renderer = nullptr);
    ~TearthCtrl() override;

    TearthHint* eh = nullptr; // a child, freed with the control
    // The time-zone grid (setLLmap's file), read on a thread of its own while the page and the
    // first maps are made (13 MB); the hint's first question waits for it where it is not read yet.
    std::unique_ptr<Tdepth2> depth;
    std::future<std::unique_ptr<Tdepth2>> depthRead;
    Tdepth2* zoneGrid();
    bool dragging = false;
    uint32_t tickCnt = 0;
    uint32_t startTickCount = 0;
    uint32_t lastid = 0;
    uint32_t lastMin = 0;
    double startLong = 0, startLat = 0;
    double startCentreLong = 0;
    // How far the drag has turned the centre longitude since the press, in degrees and without
    // wrapping: the centre itself is kept within -180..180, and a throw across the antimeridian
    // must fling at the speed of the drag, not of the wrap.
    double draggedLong = 0;
    HWND saverWnd = nullptr;
    TNotifyEvent onMouseEvent2;
    bool asWallClock = false;
    std::unique_ptr<TliteDb2> db2;
    std::unique_ptr<TearthGlobe> eg;
    // Milliseconds of a monotonic clock; the layer's tick count unless a test puts its own in.
    std::function<uint32_t()> ticks;
    // Database queries made for the hint so far.
    int hintQueries = 0;

    void setLLmap(const std::string& path);
    void setPlaces(const std::string& path);
    void setLocations(const std::string& path);
    void doResize(TObject* sender);
    void doMouseEvent(TObject* sender);
    void doMouseMove(TObject* sender, TShiftState shift, int X, int Y);
    void showLL(int x, int y, bool valid, double lng, double lat);

  protected:
    void Paint() override;
    // The renderer's frame itself, shown on the window with one copy per paint.
    HDC DirectPicture(TPoint& origin, TColor& rest) override;

  private:
    bool frameFailed = false;
    // What the last frame shown covered beyond the disc's square (dots, lines, labels), and the
    // frame's place and disc: a frame in the same place repaints only the square and those parts.
    std::vector<TRect> lastParts;
    TRect lastDisc;
    TPoint lastOrigin;
    TPoint lastSize;
    TColor lastBack = 0;
    [[nodiscard]] uint32_t tickNow() const;
    // Shows the renderer's new frame on the window at once.
    void showFrame();
};

// ---- TclockThread ----
// One second of the clock panel, drawn into a work frame whose context carries the digit font and
// text settings. Made suspended by the panel, which hands it the face and the frame, none owned;
// at its end it hands onDone to the user-interface thread.
class TclockThread : public TThread {
    KX_CLASS(TclockThread, tn_earth)
  public:
    TclockThread() : TThread(true) {}
    ~TclockThread() override { WaitFor(); }

    bool withAnalogue = true;
    TrawBitmap24* topbm = nullptr;
    TrawBitmap24* bm = nullptr;
    bool use24 = false;
    int hour = 0, minute = 0, sec = 0, milli = 0;
    std::function<void()> onDone;

    // The full time text and the hours and minutes drawn over it.
    [[nodiscard]] static std::string fullText(bool use24, int hour, int minute, int sec);
    [[nodiscard]] static std::string shortText(bool use24, int hour, int minute);
    // The end of a hand at angle theta (clockwise from 12 o'clock) and length k·a, a = r.
    [[nodiscard]] static TPoint handPoint(int r, double theta, double k);
    void draw();

  protected:
    void Execute() override;
};

// ---- TclockCtrl ----
// The clock beside the globe: the face with three hands and the digital time below it, or in a
// portrait page the digital time alone. A new second is drawn by a worker into a work frame, which
// then becomes the frame on show.
class TclockCtrl : public TKXcontrol {
    KX_CLASS(TclockCtrl, tn_earth)
  public:
    explicit TclockCtrl(TComponent* AOwner);
    ~TclockCtrl() override;

    std::unique_ptr<TTimer> timer;
    bool use24 = false;
    double aspect = 1.0;
    std::unique_ptr<Tbm24> bm;
    std::unique_ptr<Tbm24> backBm;
    std::unique_ptr<TrawBitmap24> topbm;
    TDateTime lastdt = 0;
    int lastsec = -1, lastHour = -1;
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, milli = 0;
    TNotifyEvent onHour;
    bool isPortrait = false;
    // Local now; the class library's Now unless a test puts its own in.
    std::function<TDateTime()> clock;

    void setBack(const std::string& path);
    void doResize(TObject* sender);
    void redraw();
    void redrawSecond();
    void pause();
    void resume();
    void doTimer(TObject* sender);
    [[nodiscard]] bool workerRunning() const { return running != nullptr; }
    // Waits for a running worker and shows its frame.
    void waitForWorker();

  protected:
    void Paint() override;

  private:
    struct TclockLink {
        TclockCtrl* owner;
    };
    std::unique_ptr<TrawBitmap24> workbm;
    std::unique_ptr<TclockThread> running;
    uint64_t runningId = 0, lastId = 0;
    std::shared_ptr<TclockLink> link;
    HFONT fonts[2] = {nullptr, nullptr}; // the digit font of topbm and of workbm
    void freeFonts();
    void workerDone(uint64_t id);
    void showWork();
};

// The date line under a clock, "Monday, 5 February 2024", with the day and month names in the
// labels' language (English without labels).
[[nodiscard]] std::string dateText(const TmapLocations* ml, TDateTime dt, int year, int month, int day);

// ---- TlogoControl ----
// The user's logo beside the globe, fitted with a margin on the page's background colour, and with
// "show clock" a digital clock box with the date and the computer's time zone.
class TlogoControl : public TKXcontrol {
    KX_CLASS(TlogoControl, tn_earth)
  public:
    TlogoControl(TComponent* AOwner, TiniLite* ini);
    ~TlogoControl() override;

    std::unique_ptr<TTimer> timer;
    TmapLocations* mapLocations = nullptr;
    TiniLite* ini = nullptr;
    std::unique_ptr<TPngImage> png;
    std::unique_ptr<TBitmap> bm;
    std::unique_ptr<TBitmap> clockBm;
    double aspect = 1.0;
    TRect box, boxC;
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0;
    int lastSec = -1;
    int lastBackColour = 0;
    int clockColour = 0x0000FFFF;
    int clockW = 0, clockH = 0;
    bool fwithclock = false;
    std::string flogofile;
    TDateTime lastDt = 0;
    bool use24 = false;
    bool clockLeft = false;
    // Local now; the class library's Now unless a test puts its own in.
    std::function<TDateTime()> clock;

    [[nodiscard]] const std::string& logofile() const { return flogofile; }
    void setLogoFile(const std::string& path);
    [[nodiscard]] bool withclock() const { return fwithclock; }
    void setWithClock(bool on);
    void doTimer(TObject* sender);
    [[nodiscard]] static std::string TZname();
    // The name TZname shows for a zone (its key name) with that daylight name at the UTC time gmt.
    [[nodiscard]] static std::string zoneName(const std::string& zone, const std::string& daylightName,
                                              const SYSTEMTIME& gmt);
    void redraw();
    void doResize(TObject* sender);
    // The clock box's two texts: hours and minutes, and the seconds with the 12-hour suffix.
    [[nodiscard]] static std::string mainText(bool use24, int hour, int minute);
    [[nodiscard]] static std::string secondsText(bool use24, int hour, int sec);

  protected:
    void Paint() override;
};

// ---- TglobePage ----
// The "Globe" page: the globe control with the clock panel or the logo panel beside it (right in a
// landscape page, below in a portrait one), the date under the clock, zooming, and the settings.
class TglobePage : public TKXcontrol {
    KX_CLASS(TglobePage, tn_earth)
  public:
    // renderer: the globe's renderer made already for frameFile(dir, ini), or null.
    TglobePage(TComponent* AOwner, const std::string& dir, TiniLite* ini,
               std::unique_ptr<TearthGlobe> renderer = nullptr);
    // The wall clock: a page inside the window parentWnd, closing it on a click.
    TglobePage(HWND parentWnd, const std::string& dir, TiniLite* ini);
    ~TglobePage() override;

    TiniLite* ini = nullptr;
    std::string dir;
    std::unique_ptr<Tbm24> bm;
    bool isPortrait = false;
    TearthCtrl* ec = nullptr;
    TclockCtrl* cc = nullptr;
    TlogoControl* lc = nullptr;
    HWND parentWnd = nullptr;
    // The width of the current monitor; the environment's monitors unless a test puts its own in.
    static std::function<int()> monitorWidth;

    void doCreate(const std::string& dir, TiniLite* ini, std::unique_ptr<TearthGlobe> renderer = nullptr);
    // The frame file the page's globe shows: the large one when zoomed in the settings or on a
    // monitor 2560 pixels wide or more.
    [[nodiscard]] static std::string frameFile(const std::string& dir, const TiniLite* ini);
    void reenter();
    void doResize(TObject* sender);
    void zoom(bool zoomin);
    void redraw();
    void closedown();
    [[nodiscard]] bool withclock() const;
    [[nodiscard]] std::string logofile() const;
    void doclick(TObject* sender);
    void doHour(TObject* sender);
    [[nodiscard]] static std::string TZname() { return TlogoControl::TZname(); }
    void doMouseEvent(TObject* sender);

  protected:
    void Paint() override;

  private:
    [[nodiscard]] static int currentMonitorWidth();
};
