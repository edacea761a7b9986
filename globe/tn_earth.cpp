#include "tn_earth.h"

#include "r_LiteIni.h"
#include "r_bitmapRaw.h"
#include "r_date.h"
#include "r_depthBase.h"
#include "sysutils.h"
#include "tn_globe.h"
#include "tn_sqlite.h"
#include "tn_sun.h"
#include "winapi.h"

#include <algorithm>
#include <cmath>
#include <exception>

TColor backcolour = 0;
TsendMessageProc earthSendMessage;

namespace {

constexpr TDateTime oneMinute = 1.0 / 1440;
constexpr uint32_t frameInterval = 1;     // ms; the timer fires on the system's 1/64 s tick
constexpr uint32_t firstFrameDelay = 500; // ms after a resize or a resume in a new minute
constexpr TColor yellow = 0x0000FFFF;

// Text with the top of its glyphs at y: the cell's internal leading lies above them.
void topTextOut(TCanvas* cv, int x, int y, const std::string& text) {
    TEXTMETRIC tm;
    int leading = 0;
    if (GetTextMetrics(cv->RequiredState(), &tm)) leading = tm.tmInternalLeading;
    cv->TextOut(x, y - leading, text);
}

int roundi(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Fills the bitmap outside box with the colour.
void fillAround(TrawBitmap24& b, const TRect& box, const Tbgr& colour) {
    const int w = b.width(), h = b.height();
    const int left = std::clamp(box.Left, 0, w), right = std::clamp(box.Right, 0, w);
    const int top = std::clamp(box.Top, 0, h), bottom = std::clamp(box.Bottom, 0, h);
    if (w <= 0 || !b.rowPt(0)) return;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Tbgr*>(b.rowPt(y));
        if (y < top || y >= bottom || left >= right) {
            std::fill(row, row + w, colour);
        } else {
            std::fill(row, row + left, colour);
            std::fill(row + right, row + w, colour);
        }
    }
}

// Shows a failure in the notice form (a logged line where no box may wait).
void notice(const std::string& text) {
    MessageBox(nullptr, text, "Notice", MB_OK | MB_ICONINFORMATION);
}

} // namespace

// ---- TmapThread ----

void TmapThread::Execute() {
    try {
        se->generateMap(sb, bm);
    } catch (...) {
        // A map that failed leaves its target as it was; the next minute makes a new one.
    }
    if (onDone) Queue(onDone);
}

// ---- TmapLocations ----

TmapLocations::TmapLocations(std::unique_ptr<TliteDb2> words) : wordsDb(std::move(words)) {}

TmapLocations::~TmapLocations() {
    if (outsideRgn) DeleteObject(outsideRgn);
}

void TmapLocations::reenter(const TiniLite* ini) {
    hideLocations = ini->readString("settings", "show locations", "yes") == "no";
    withDate = ini->readString("settings", "show dates", "yes") == "yes";
    use24 = ini->readString("settings", "24 hour clock", "no") == "yes";
    language = ini->readString("settings", "language", "English");
    refreshTimes(getDateman()->getgmtDt());
}

void TmapLocations::loadfromIni(const TiniLite* ini) {
    clear();
    reenter(ini);
    Tcities::loadfromIni(ini);
}

void TmapLocations::loadfromIni(const std::string& filename) {
    std::unique_ptr<TiniLite> ini;
    try {
        ini = std::make_unique<TiniLite>(filename);
    } catch (const Exception&) {
        ini = std::make_unique<TiniLite>("");
    }
    loadfromIni(ini.get());
}

void TmapLocations::closedown(TiniLite* ini) {
    saveToIni(ini);
}

void TmapLocations::clear() {
    Tcities::clear();
    list.clear();
}

void TmapLocations::refreshTimes(TDateTime gmtDt) {
    // Before the renderer's first size there is no map builder to ask for the Sun's elevation.
    if (getcount() == 0 || !se) return;
    const SYSTEMTIME sys = getDateman()->DateTimeToSysTime(gmtDt);
    for (int i = 0; i < getcount(); ++i) {
        Tcity& c = *a[static_cast<size_t>(i)];
        c.dt = getDateman()->LocalTimeFromIndex(c.tzIndex, sys);
        c.night = se ? se->getNight(c.Long, c.lat) : 0;
        redrawLabel(i);
    }
}

void TmapLocations::refreshLabels() {
    for (int i = 0; i < getcount(); ++i) redrawLabel(i);
}

TColor TmapLocations::boxColour(TDateTime dt, double night) {
    // A date-time's fraction is the time of day for dates after 1899 as well as before it.
    const double frac = std::fabs(dt - std::trunc(dt));
    uint8_t r = 255, g = 255, b = 0; // the afternoon's yellow
    if (frac <= 0.5) {
        r = 180; // the morning's light green, noon itself included
        b = 128;
    }
    if (night < 0) FadeColour(r, g, b, 0, 0, 0, 60, r, g, b);
    return static_cast<TColor>(r | g << 8 | b << 16);
}

std::string TmapLocations::timeText(TDateTime dt) const {
    return use24 ? getDateman()->TimeStrDT(dt, false) : getDateman()->TimeStrDTampm(dt, false);
}

std::string TmapLocations::dayText(TDateTime dt) {
    int dayOfMonth = 0;
    const int weekday = getDateman()->dayOfWeekDt(dt, dayOfMonth);
    std::string name = getDateman()->DayName(weekday - 1);
    if (language != "English" && wordsDb) name = translateWord(*wordsDb, language, name);
    return name + " " + IntToStr(dayOfMonth);
}

int TmapLocations::fontSize() const {
    const double m = magnify > 0 ? magnify : 1;
    return std::max(6, roundi(fheight / 70.0 * m));
}

void TmapLocations::redrawLabel(int index) {
    Tcity* c = getItem(index);
    if (!c) return;
    const TColor box = boxColour(c->dt, c->night);
    const TColor text = c->night < 0 ? clWhite : clBlack;
    const int size = fontSize();
    const int L = roundi(size * 1.2), m = roundi(L * 0.2);
    const std::string time = timeText(c->dt);
    Tbm24& b = *c->bm;
    TCanvas* cv = b.canvas();
    cv->Font.Name = "Calibri";
    cv->Font.setSize(size);
    cv->Font.Color = text;
    cv->Brush.Style = bsClear;

    std::string line1, day;
    int width = 0, height = 0;
    if (c->single) {
        line1 = c->name + "  " + time;
        cv->Font.Style = 0;
        width = cv->TextWidth(line1);
        height = roundi(L * 1.2);
    } else {
        cv->Font.Style = fsBold;
        const int nameW = cv->TextWidth(c->name);
        cv->Font.Style = 0;
        width = std::max(cv->TextWidth(time), nameW);
        if (withDate) {
            day = dayText(c->dt);
            width = std::max(width, cv->TextWidth(day));
            height = roundi(L * 3.2);
        } else {
            height = roundi(L * 2.2);
        }
    }
    b.setsize(2 * m + width, height);
    b.fillAll(bgr(box));
    if (c->single) {
        topTextOut(cv, m, roundi(L * 0.2), line1);
        return;
    }
    cv->Font.Style = fsBold;
    topTextOut(cv, m, roundi(L * 0.2), c->name);
    cv->Font.Style = 0;
    topTextOut(cv, m, roundi(L * 1.2), time);
    if (withDate) topTextOut(cv, m, roundi(L * 2.2), day);
}

void TmapLocations::Draw(Tbm24& bm) {
    if (getcount() == 0 || hideLocations || !gb) return;
    list.clear();
    const double r = gb->radius;
    Tutil sorter;
    for (int i = 0; i < getcount(); ++i) {
        Tcity& c = *a[static_cast<size_t>(i)];
        c.front = gb->getXYZ(c.x, c.y, c.z, c.Long, c.lat, 1);
        c.x1 = 1.2 * c.x;
        c.y1 = 1.2 * c.y;
        c.z = r > 0 ? c.z / r : 0;
        // Duplicates allowed: two places at the same depth both keep their labels.
        sorter.addSorted(list, i, c.z, true, true);
    }
    cx = bm.width() / 2;
    cy = bm.height() / 2;
    HDC dc = bm.canvas()->Handle();
    // The far side shows only outside the disc: each far place is clipped to the part of the
    // outside that its dot, line and label cover.
    if (std::any_of(list.begin(), list.end(), [](const xyrec& e) { return e.y <= 0; })) {
        if (HRGN outside = outsideOfDisc(bm.width(), bm.height(), roundi(r)))
            for (const xyrec& e : list)
                if (e.y <= 0) drawPlace(bm, static_cast<int>(e.x), outside);
        SelectClipRgn(dc, nullptr);
    }
    for (const xyrec& e : list)
        if (e.y > 0) drawPlace(bm, static_cast<int>(e.x), nullptr);
}

HRGN TmapLocations::outsideOfDisc(int w, int h, int ri) {
    const TRect key = Rect(w, h, cx * 65536 + cy, ri);
    if (outsideRgn && key == outsideKey) return outsideRgn;
    if (outsideRgn) DeleteObject(outsideRgn);
    outsideRgn = CreateRectRgn(0, 0, w, h);
    HRGN disc = CreateEllipticRgn(cx - ri, cy - ri, cx + ri + 1, cy + ri + 1);
    if (!outsideRgn || !disc || CombineRgn(outsideRgn, outsideRgn, disc, RGN_DIFF) == ERROR) {
        if (outsideRgn) DeleteObject(outsideRgn);
        outsideRgn = nullptr;
    }
    if (disc) DeleteObject(disc);
    outsideKey = key;
    return outsideRgn;
}

void TmapLocations::drawPlace(Tbm24& bm, int index, HRGN outside) {
    Tcity* c = getItem(index);
    if (!c) return;
    TCanvas* cv = bm.canvas();
    const int px = roundi(c->x) + cx, py = roundi(c->y) + cy;
    const int ax = roundi(c->x1) + cx, ay = roundi(c->y1) + cy;
    const int w = c->bm->width(), h = c->bm->height();
    double ox = c->hjustify == hjRight ? -w : c->hjustify == hjCentre ? -(w / 2) : 0;
    double oy = c->vjustify == vjCentre ? -(h / 2) : c->vjustify == vjBottom ? -h : 0;
    ox = roundi(ox * 0.7);
    oy = roundi(oy * 0.7);
    const double lx = cx + c->x1 + ox, ly = cy + c->y1 + oy;
    HRGN part = nullptr;
    if (outside) {
        // The label reaches at most one pixel past its scaled size from its position's floor.
        const int left = static_cast<int>(std::floor(lx)), top = static_cast<int>(std::floor(ly));
        const int right = left + static_cast<int>(std::ceil(w * 0.7)) + 2;
        const int bottom = top + static_cast<int>(std::ceil(h * 0.7)) + 2;
        part = CreateRectRgn(std::min({left, px - 3, ax}), std::min({top, py - 3, ay}),
                             std::max({right, px + 4, ax + 1}), std::max({bottom, py + 4, ay + 1}));
        if (!part) return;
        const int kind = CombineRgn(part, part, outside, RGN_AND);
        if (kind == ERROR || kind == NULLREGION) {
            DeleteObject(part);
            return; // wholly behind the globe
        }
        SelectClipRgn(cv->Handle(), part);
    }
    cv->Pen.Color = yellow;
    cv->Pen.Style = psSolid;
    cv->Pen.Width = 1;
    cv->Brush.Color = yellow;
    cv->Brush.Style = bsSolid;
    cv->Ellipse(px - 3, py - 3, px + 3, py + 3);
    cv->MoveTo(px, py);
    cv->LineTo(ax, ay);
    c->bm->DrawD(bm, lx, ly, 0.7, 75);
    if (part) DeleteObject(part);
}

// ---- TearthGlobe ----

TearthGlobe::TearthGlobe(const std::string& binfile)
    : sb(std::make_unique<TsunBase2>()), bm(std::make_unique<Tbm24>()),
      evenBm(std::make_unique<TrawBitmap24>()), gb(std::make_unique<Tglobe>()),
      link(std::make_shared<TjobLink>(TjobLink{this})) {
    gb->setTilt(30);
    fbinFile = binfile;
    auto words = std::make_unique<TliteDb2>();
    words->mustExist = true; // shipped data: never made here
    words->setDatabase(ExtractFilePath(binfile) + "words.db");
    locations = std::make_unique<TmapLocations>(std::move(words));
    locations->gb = gb.get();
    timer = std::make_unique<TTimer>(nullptr);
    timer->setEnabled(false);
    timer->setInterval(frameInterval);
    timer->OnTimer = [this](TObject* sender) { doTimer(sender); };
}

TearthGlobe::~TearthGlobe() {
    timer->setEnabled(false);
    timer->OnTimer = nullptr;
    link->owner = nullptr; // a finished worker's call that comes later finds no renderer
    stopJobs();
    timer.reset();
    locations.reset();
    se.reset();
    sb.reset();
    gb.reset();
    evenBm.reset();
    bm.reset();
}

TDateTime TearthGlobe::now() const {
    const TDateTime t = clock ? clock() : getDateman()->getgmtDt();
    // Whole seconds, so that the instants of two requests in one second are equal.
    return std::floor(t * 86400 + 1e-6) / 86400;
}

bool TearthGlobe::hasJob(const TrawBitmap24* bitmap) const {
    if (!bitmap) return false;
    if (running && runningJob.target == bitmap) return true;
    return std::any_of(jobs.begin(), jobs.end(), [&](const TmapJob& j) { return j.target == bitmap; });
}

void TearthGlobe::refreshMap(TrawBitmap24* bitmap, TDateTime dt) {
    // A builder without images makes no map: no job, and its error text stays the renderer's to read.
    if (!bitmap || !se || !se->ready()) return;
    // The same map of the same instant is being made now: nothing to add.
    if (running && runningJob.target == bitmap && runningJob.dt == dt) {
        auto it =
            std::find_if(jobs.begin(), jobs.end(), [&](const TmapJob& j) { return j.target == bitmap; });
        if (it != jobs.end()) jobs.erase(it);
        return;
    }
    // A job for that map still waiting takes the new instant in its place.
    for (TmapJob& j : jobs)
        if (j.target == bitmap) {
            j.dt = dt;
            return;
        }
    jobs.push_back({bitmap, dt});
    if (!running) startJob();
}

void TearthGlobe::startJob() {
    if (running || jobs.empty() || !se) return;
    runningJob = jobs.front();
    jobs.pop_front();
    sb->setDate(runningJob.dt); // the one place where the sun object changes
    running = std::make_unique<TmapThread>();
    running->sb = sb.get();
    running->se = se.get();
    running->bm = runningJob.target;
    const uint64_t id = ++lastId;
    runningId = id;
    std::shared_ptr<TjobLink> l = link;
    running->onDone = [l, id] {
        if (l->owner) l->owner->jobDone(id);
    };
    running->Start();
}

void TearthGlobe::jobDone(uint64_t id) {
    if (!running || id != runningId) return; // a job that was waited for already
    std::unique_ptr<TmapThread> done = std::move(running);
    runningJob = {nullptr, 0};
    done.reset(); // joins the thread, which has handed this call as its last act
    startJob();
}

void TearthGlobe::stopJobs() {
    jobs.clear();
    if (!running) return;
    std::unique_ptr<TmapThread> t = std::move(running);
    runningJob = {nullptr, 0};
    runningId = 0;
    t->WaitFor();
}

void TearthGlobe::requestMinute(int m) {
    TrawBitmap24* now = m % 2 == 1 ? oddBm : evenBm.get();
    TrawBitmap24* next = m % 2 == 1 ? evenBm.get() : oddBm;
    refreshMap(now, gmtDt);
    refreshMap(next, gmtDt + oneMinute);
    currentbm = now;
}

void TearthGlobe::setSize(int width, int height) {
    setproc("setsize");
    char step = 'a';
    std::string failure;
    try {
        fwidth = width;
        fheight = height;
        bm->setsize(width, height);
        if (!se) {
            int w = 0;
            se = std::make_unique<TsunEle2>(fbinFile, w);
            evenBm->setsize(se->mapWidth(), se->mapWidth() / 2);
        }
        se->setSunbase(sb.get());
        locations->se = se.get();
        oddBm = se->image();
        gmtDt = now();
        step = 'b';
        locations->fheight = std::min(width, height);
        lastminute = getDateman()->minuteDt(gmtDt);
        requestMinute(lastminute);
        locations->refreshTimes(gmtDt);
        if (!se->ready()) failure = se->err;
    } catch (const std::exception& e) {
        seterr(std::string("step ") + step + ": " + e.what());
        notice(err());
        failure = err();
    }
    timer->setEnabled(true);
    setproc("");
    // Kept after the operation's end, which clears the error text: a frame file without images
    // leaves the reason here.
    if (!failure.empty()) seterr(failure);
}

void TearthGlobe::setBinFile(const std::string& value) {
    if (value == fbinFile) return;
    pause();
    fbinFile = value;
    stopJobs();
    currentbm = nullptr;
    oddBm = nullptr;
    locations->se = nullptr;
    se.reset();
    evenBm = std::make_unique<TrawBitmap24>();
    lastminute = -1;
    if (fwidth > 0 && fheight > 0) setSize(fwidth, fheight);
}

void TearthGlobe::setZoomed(bool value) {
    fzoomed = value;
    radiusF = value ? 1.6 : bm->width() > bm->height() ? 0.83 : 0.7;
}

void TearthGlobe::pause() {
    timer->setEnabled(false);
}

void TearthGlobe::resume() {
    // Before the first setSize there are no maps to make and nothing to draw.
    if (timer->Enabled() || !se) return;
    gmtDt = now();
    const int m = getDateman()->minuteDt(gmtDt);
    if (m != lastminute) {
        requestMinute(m);
        timer->setInterval(firstFrameDelay);
        timer->Tag = 1;
    }
    timer->setEnabled(true);
}

void TearthGlobe::doTimer(TObject*) {
    timer->setEnabled(false);
    if (timer->Tag == 1) {
        timer->Tag = 0;
        timer->setInterval(frameInterval);
    }
    gmtDt = now();
    const int m = getDateman()->minuteDt(gmtDt);
    if (m != lastminute && se) {
        lastminute = m;
        if (m % 2 == 1) {
            currentbm = oddBm;
            refreshMap(evenBm.get(), gmtDt + oneMinute);
        } else {
            currentbm = evenBm.get();
            refreshMap(oddBm, gmtDt + oneMinute);
        }
        locations->refreshTimes(gmtDt);
    }
    if (currentbm && !hasJob(currentbm)) {
        gb->setCentreLong(gb->centreLong() - deltaR);
        redraw();
    }
    timer->setEnabled(true);
}

void TearthGlobe::redraw() {
    // The map on show is never read while a worker may write it: the last frame stays.
    if (currentbm && hasJob(currentbm)) return;
    try {
        backBgr = backcolour == 0 ? Tbgr{} : bgr(backcolour);
        const int side = std::min(bm->width(), bm->height());
        const int radius = roundi((side / 2) * radiusF);
        // The frame loop of the per-pixel callback doPixel, in one pass; without a map (no frame
        // file) the disc is white. It writes every pixel of the disc's square, the background
        // included, so the fill covers only the rest of the frame.
        TrawBitmap24 none;
        const int cx = bm->width() / 2, cy = bm->height() / 2;
        gb->DrawMap(*bm, cx, cy, radius, currentbm ? *currentbm : none, backBgr);
        if (gb->gridSide() == 2 * radius + 1)
            fillAround(*bm, Rect(cx - radius, cy - radius, cx + radius + 1, cy + radius + 1), backBgr);
        else
            bm->fillAll(backBgr);
        locations->Draw(*bm);
        if (onPaint) {
            onPaint(this);
        } else if (targetCanvas) {
            bm->Draw(targetCanvas, centrex - bm->width() / 2, centrey - bm->height() / 2);
            if (onPostDraw) onPostDraw(targetCanvas);
        }
    } catch (const std::exception& e) {
        // Logged once: the next frame tries again, and a failure on every frame says nothing new.
        if (!frameFailed) log("redraw: " + std::string(e.what()));
        frameFailed = true;
    }
}

void TearthGlobe::doPixel(TObject* sender) {
    auto* g = dynamic_cast<Tglobe*>(sender);
    if (!g) return;
    Tbgr c = backBgr;
    if (g->validPixel && currentbm && !currentbm->isEmpty()) {
        const int W = currentbm->width(), H = currentbm->height();
        const int col = std::clamp(roundi(W * (g->pendingLong + 180) / 360), 0, W - 1);
        const int row = std::clamp(roundi(H * (90 - g->pendingLat) / 180), 0, H - 1);
        currentbm->getPixel(col, row, c);
    }
    if (g->pendingXi >= 0 && g->pendingYi >= 0 && g->pendingXi < bm->width() && g->pendingYi < bm->height())
        bm->setPixel(g->pendingXi, g->pendingYi, c);
}

// ---- TearthHint ----

TearthHint::TearthHint(TWinControl* aowner) : TCustomControl(aowner), bm(std::make_unique<Tbm24>()) {
    setParent(aowner);
    setVisible(false);
}

TearthHint::~TearthHint() = default;

void TearthHint::redraw() {
    TCanvas* cv = bm->canvas();
    cv->Brush.Color = yellow;
    cv->Brush.Style = bsSolid;
    cv->Pen.Color = clBlack;
    cv->Pen.Style = psSolid;
    cv->Pen.Width = 1;
    cv->Font.Name = "Calibri";
    const int size = 9; // the environment's user-interface font size
    cv->Font.setSize(size);
    cv->Font.Color = clBlack;
    const int a = roundi(size * 1.2), b = roundi(size * 0.5), c = roundi(size * 0.25);
    cv->Font.Style = fsBold;
    const int w1 = cv->TextWidth(line1);
    cv->Font.Style = 0;
    const int w2 = cv->TextWidth(line2);
    bm->setsize(std::max(w1, w2) + 2 * b, 2 * a + b + c);
    cv->Rectangle(0, 0, bm->width(), bm->height());
    cv->Brush.Style = bsClear;
    cv->Font.Style = fsBold;
    topTextOut(cv, b, b, line1);
    cv->Font.Style = 0;
    topTextOut(cv, b, a + b, line2);
    setWidth(bm->width());
}

void TearthHint::place(int x, int y) {
    if (x != Left() || y != Top() || Width() != bm->width() || Height() != bm->height())
        SetBounds(x, y, bm->width(), bm->height());
    if (!Visible()) setVisible(true);
    Invalidate();
}

void TearthHint::Paint() {
    bm->Draw(Canvas(), 0, 0);
}

// ---- TearthCtrl ----

TearthCtrl::TearthCtrl(TComponent* /*AOwner*/, const std::string& binfile) : TKXcontrol(nullptr) {
    eg = std::make_unique<TearthGlobe>(binfile);
    eg->onPaint = [this](TObject* sender) { doMouseEvent(sender); };
    eh = new TearthHint(this);
    onMouseEvent = [this](TObject* sender) { doMouseEvent(sender); };
    OnMouseMove = [this](TObject* sender, TShiftState shift, int X, int Y) {
        doMouseMove(sender, shift, X, Y);
    };
    OnResize = [this](TObject* sender) { doResize(sender); };
}

TearthCtrl::~TearthCtrl() {
    onMouseEvent = nullptr;
    OnResize = nullptr;
    eg.reset(); // waits for its map work
    depth.reset();
    db2.reset();
}

uint32_t TearthCtrl::tickNow() const {
    return ticks ? ticks() : GetTickCount();
}

void TearthCtrl::setLLmap(const std::string& path) {
    depth.reset();
    if (!FileExists(path)) return;
    auto d = std::make_unique<Tdepth2>();
    if (d->loadfromfile(path)) depth = std::move(d);
}

void TearthCtrl::setPlaces(const std::string& path) {
    db2.reset();
    if (!FileExists(path)) return;
    auto db = std::make_unique<TliteDb2>();
    db->mustExist = true;
    db->setDatabase(path);
    if (db->valid()) db2 = std::move(db);
}

void TearthCtrl::setLocations(const std::string& path) {
    eg->locations->loadfromIni(path);
}

void TearthCtrl::doResize(TObject*) {
    if (Width() < 100) return;
    eg->timer->setEnabled(false);
    eg->targetCanvas = Canvas();
    eg->centrex = Width() / 2;
    eg->centrey = Height() / 2;
    eg->setSize(2 * eg->centrex, Height());
    eg->timer->setInterval(firstFrameDelay);
    eg->timer->Tag = 1;
    eg->timer->setEnabled(true);
}

void TearthCtrl::doMouseEvent(TObject* sender) {
    if (sender == eg.get()) {
        try {
            if (!dragging) {
                // The cursor as the message hook last placed it; off the control nothing is under it.
                double lng = 0, lat = 0;
                const bool valid =
                    cursorInside && eg->gb->getLL(mousex - eg->centrex, mousey - Height() / 2.0, lng, lat);
                showLL(mousex, mousey, valid, lng, lat);
            }
            // Shown now: a repaint left to be merged with later ones would stall the turning.
            Repaint();
        } catch (const std::exception& e) {
            // Once, in the log: a box on every frame would stop the program being used.
            if (!frameFailed) log("frame: " + std::string(e.what()));
            frameFailed = true;
        }
        return;
    }
    try {
        if (mouseEvent != 6) cursorInside = true;
        const double x = mousex - eg->centrex, y = mousey - Height() / 2.0;
        double lng = 0, lat = 0;
        switch (mouseEvent) {
        case 2:
            if (eg->gb->getLL(x, y, lng, lat)) {
                dragging = true;
                eg->deltaR = 0;
                startLong = lng;
                startLat = lat;
                startTickCount = tickNow();
                startCentreLong = eg->gb->centreLong();
            }
            break;
        case 3:
            if (dragging) {
                dragging = false;
                const uint32_t t = tickNow();
                if (eg->gb->getLL(x, y, lng, lat) && t - tickCnt < 200 && t - startTickCount >= 1)
                    eg->deltaR = (eg->gb->centreLong() - startCentreLong) * -25.0 / (t - startTickCount);
                eg->redraw();
            }
            break;
        case 1:
            if (dragging) {
                if (eg->gb->getLL(x, y, lng, lat)) {
                    eg->gb->setCentreLong(eg->gb->centreLong() - (lng - startLong));
                    eg->gb->setTilt(eg->gb->tilt() - (lat - startLat));
                    eg->redraw();
                    eg->bm->Draw(Canvas(), 0, 0);
                    tickCnt = tickNow();
                }
            } else {
                const bool valid = eg->gb->getLL(x, y, lng, lat);
                showLL(mousex, mousey, valid, lng, lat);
            }
            break;
        case 6: // the cursor left the control
            cursorInside = false;
            showLL(mousex, mousey, false, 0, 0);
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        notice("x");
    }
    if (onMouseEvent2) onMouseEvent2(sender);
}

void TearthCtrl::doMouseMove(TObject*, TShiftState, int X, int Y) {
    if (!saverWnd || !earthSendMessage) return;
    const auto lparam = static_cast<intptr_t>((static_cast<uint32_t>(X) & 0xFFFF) |
                                              (static_cast<uint32_t>(Y) & 0xFFFF) << 16);
    earthSendMessage(saverWnd, WM_MOUSEMOVE, 0, lparam);
}

void TearthCtrl::showLL(int x, int y, bool valid, double lng, double lat) {
    if (valid && depth && db2 && !asWallClock) {
        const int col = roundi(lng * 10) + 1800, row = 900 - roundi(lat * 10);
        // Longitude 180 and latitude -90 fall one cell past the grid's edge: no zone there.
        const int cell = depth->inView(col, row) ? depth->getitem(col, row) : -1;
        if (cell <= 0) {
            lastid = 0;
        } else {
            const auto id = static_cast<uint32_t>(cell);
            const auto minute = static_cast<uint32_t>(getDateman()->minuteDt(eg->gmtDt));
            if (id != lastid || minute != lastMin) {
                std::string name, tz;
                ++hintQueries;
                if (zoneOfId(*db2, cell, name, tz)) {
                    eh->line1 = name;
                    const TDateTime dt = getDateman()->localtimeFromName(tz, eg->gmtDt);
                    int dayOfMonth = 0;
                    const int weekday = getDateman()->dayOfWeekDt(dt, dayOfMonth);
                    eh->line2 = getDateman()->TimeStrDTampm(dt, false) + "  " +
                                getDateman()->DayName(weekday - 1) + " " + IntToStr(dayOfMonth);
                    eh->redraw();
                }
                lastid = id;
                lastMin = minute;
            }
        }
    } else {
        lastid = 0;
    }
    if (lastid != 0)
        eh->place(x + 8, y + 8);
    else
        eh->setVisible(false);
}

void TearthCtrl::Paint() {
    TKXcontrol::Paint();
    eg->bm->Draw(Canvas(), 0, 0);
}
