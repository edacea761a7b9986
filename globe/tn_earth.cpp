#include "tn_earth.h"

#include "forms.h"
#include "r_Font.h"
#include "r_LiteIni.h"
#include "r_bitmapRaw.h"
#include "r_date.h"
#include "r_depthBase.h"
#include "r_wic.h"
#include "sysutils.h"
#include "tn_globe.h"
#include "tn_sqlite.h"
#include "tn_sun.h"
#include "winapi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>
#include <unordered_map>

TColor backcolour = 0;

namespace {

constexpr TDateTime oneMinute = 1.0 / 1440;
constexpr uint32_t frameInterval = 1;     // ms; the timer fires on the system's 1/64 s tick
constexpr uint32_t firstFrameDelay = 500; // ms after a resize or a resume in a new minute
// The side of the cells in which a frame's changes beyond the disc are marked for repaint: a label
// or two high, so that a short list repaints little more than its labels.
constexpr int repaintCell = 32;
constexpr TColor yellow = 0x0000FFFF;
// The shape (width over height) of the clock panel without its face.
constexpr double missingFaceAspect = 0.8;

int roundi(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Fills the bitmap outside box with the colour.
void fillAround(TrawBitmap24& b, const TRect& box, const Tbgr& colour) {
    const int w = b.width(), h = b.height();
    const int left = std::clamp(box.Left, 0, w), right = std::clamp(box.Right, 0, w);
    const int top = std::clamp(box.Top, 0, h), bottom = std::clamp(box.Bottom, 0, h);
    if (w <= 0 || !b.rowPt(0)) return;
    // One row of the colour, copied in whole bytes into each row's parts: three-byte pixels filled
    // one by one cost more than the globe on a large frame.
    const int first = top > 0 || left >= right ? 0 : (bottom < h ? bottom : -1);
    if (first < 0) { // the box covers every row: only the sides
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<Tbgr*>(b.rowPt(y));
            std::fill(row, row + left, colour);
            std::fill(row + right, row + w, colour);
        }
        return;
    }
    auto* model = reinterpret_cast<Tbgr*>(b.rowPt(first));
    std::fill(model, model + w, colour);
    const auto* bytes = reinterpret_cast<const uint8_t*>(model);
    for (int y = 0; y < h; ++y) {
        if (y == first) continue;
        uint8_t* row = b.rowPt(y);
        if (y < top || y >= bottom || left >= right) {
            std::memcpy(row, bytes, static_cast<size_t>(w) * 3);
        } else {
            std::memcpy(row, bytes, static_cast<size_t>(left) * 3);
            std::memcpy(row + right * 3, bytes + right * 3, static_cast<size_t>(w - right) * 3);
        }
    }
}

// Fills area with the colour.
void fillArea(TrawBitmap24& b, const Tbgr& colour, const TRect& area) {
    const int w = b.width(), h = b.height();
    const int left = std::clamp(area.Left, 0, w), right = std::clamp(area.Right, 0, w);
    const int top = std::clamp(area.Top, 0, h), bottom = std::clamp(area.Bottom, 0, h);
    if (left >= right || top >= bottom || !b.rowPt(0)) return;
    // The first row pixel by pixel, the others copied from it in whole bytes.
    auto* first = reinterpret_cast<Tbgr*>(b.rowPt(top)) + left;
    std::fill(first, first + (right - left), colour);
    for (int y = top + 1; y < bottom; ++y)
        std::memcpy(b.rowPt(y) + 3 * static_cast<size_t>(left), first, 3 * static_cast<size_t>(right - left));
}

// The failure disc's grey.
constexpr TColor failureGrey = 0x00404040;

// The disc of a globe without a picture: dark grey.
void drawFailureDisc(Tbm24& bm, int cx, int cy, int radius) {
    if (radius < 8) return;
    TCanvas* cv = bm.canvas();
    cv->Pen.Color = 0x00808080;
    cv->Pen.Style = psSolid;
    cv->Pen.Width = 1;
    cv->Brush.Color = failureGrey;
    cv->Brush.Style = bsSolid;
    cv->Ellipse(cx - radius, cy - radius, cx + radius + 1, cy + radius + 1);
}

// The reason on the failure disc, in white lines that fit it, each on a band of the disc's grey:
// drawn after the labels, which it would otherwise lie under.
void drawFailureReason(Tbm24& bm, int cx, int cy, int radius, const std::string& reason) {
    if (radius < 8) return;
    TCanvas* cv = bm.canvas();
    // The reason's words fill lines as wide as most of the disc; a word that long (a file name) is
    // a line of its own, and the font shrinks until the widest word fits.
    const std::string heading = "No picture of the Earth:";
    std::vector<std::string> words;
    for (size_t i = 0; i < reason.size();) {
        const size_t j = std::min(reason.find(' ', i), reason.size());
        if (j > i) words.push_back(reason.substr(i, j - i));
        i = j + 1;
    }
    const int width = radius * 3 / 2;
    cv->Font.Name = "Calibri";
    cv->Font.Style = 0;
    cv->Font.Color = clWhite;
    int size = std::max(6, radius / 12);
    cv->Font.setSize(size);
    int widest = cv->TextWidth(heading);
    for (const std::string& w : words) widest = std::max(widest, cv->TextWidth(w));
    if (widest > width) cv->Font.setSize(std::max(5, size * width / widest));
    std::vector<std::string> lines{heading};
    std::string line;
    for (const std::string& w : words) {
        if (!line.empty() && cv->TextWidth(line + " " + w) <= width) {
            line += " " + w;
        } else {
            if (!line.empty()) lines.push_back(line);
            line = w;
        }
    }
    if (!line.empty()) lines.push_back(line);
    const int lineHeight = std::max(1, cv->TextHeight("Xg") * 6 / 5);
    const int margin = std::max(1, lineHeight / 4);
    int y = cy - static_cast<int>(lines.size()) * lineHeight / 2;
    for (const std::string& l : lines) {
        const int w = cv->TextWidth(l);
        cv->Brush.Color = failureGrey;
        cv->Brush.Style = bsSolid;
        cv->FillRect(Rect(cx - w / 2 - margin, y, cx - w / 2 + w + margin, y + lineHeight));
        cv->Brush.Style = bsClear;
        fontman->TopTextOut(cv, cx - w / 2, y, l);
        y += lineHeight;
    }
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

// ---- TgridThread ----

TgridThread::TgridThread() : TThread(true) {}

TgridThread::~TgridThread() {
    WaitFor();
}

void TgridThread::Execute() {
    try {
        gb->prepare(radius, mapW, mapH);
    } catch (...) {
        // No grid made: the frame makes its own.
    }
    {
        std::lock_guard hold(lock);
        made = true;
    }
    madeSignal.notify_all();
}

void TgridThread::waitMade() {
    std::unique_lock hold(lock);
    madeSignal.wait(hold, [this] { return made; });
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
    labelsChanged();
    // The labels show the new settings; without a map builder yet, on the times they have.
    if (se)
        refreshTimes(getDateman()->getgmtDt());
    else
        refreshLabels();
}

void TmapLocations::loadfromIni(const TiniLite* ini) {
    clear();
    reenter(ini);
    Tcities::loadfromIni(ini);
}

void TmapLocations::loadfromIni(const std::string& filename) {
    loadfromIni(openLocations(filename).get());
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
    // The local time is the zone's: worked out once for each zone, not for each of thousands of
    // places.
    std::unordered_map<int, TDateTime> local;
    for (int i = 0; i < getcount(); ++i) {
        Tcity& c = *a[static_cast<size_t>(i)];
        const auto [at, added] = local.emplace(c.tzIndex, 0.0);
        if (added) at->second = getDateman()->LocalTimeFromIndex(c.tzIndex, sys);
        c.dt = at->second;
        c.night = se->getNight(c.Long, c.lat);
    }
    refreshLabels();
}

void TmapLocations::refreshLabels() {
    labelsChanged();
    if (getcount() > labelsAtOnce) return; // drawn with their places
    for (int i = 0; i < getcount(); ++i) redrawLabel(i);
}

void TmapLocations::labelsChanged() {
    ++labelGeneration; // the day words follow the language where they are asked for (dayText)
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
    // A language the words database does not know keeps the English name, not a blank. Each
    // name is asked for once: thousands of labels would ask the database thousands of times.
    if (language != "English" && wordsDb) {
        if (dayWordsLanguage != language) {
            dayWords.clear();
            dayWordsLanguage = language;
        }
        auto known =
            std::find_if(dayWords.begin(), dayWords.end(), [&](const auto& w) { return w.first == name; });
        if (known == dayWords.end()) {
            dayWords.emplace_back(name, translateWord(*wordsDb, language, name));
            known = dayWords.end() - 1;
        }
        if (!known->second.empty()) name = known->second;
    }
    return name + " " + IntToStr(dayOfMonth);
}

int TmapLocations::fontSize() const {
    const double m = magnify > 0 ? magnify : 1;
    return std::max(6, roundi(fheight / 70.0 * m));
}

int TmapLocations::textWidth(const std::string& text, int size, bool bold) {
    // The times and days of thousands of labels are a few texts; a name is measured once a size.
    std::string key = IntToStr(size) + (bold ? 'b' : 'n') + text;
    if (const auto known = widths.find(key); known != widths.end()) return known->second;
    if (!measurer) {
        measurer = std::make_unique<Tbm24>();
        measurer->setsize(1, 1);
    }
    TCanvas* cv = measurer->canvas();
    cv->Font.Name = "Calibri";
    cv->Font.setSize(size);
    cv->Font.Style = bold ? fsBold : 0;
    const int width = cv->TextWidth(text);
    if (widths.size() >= 500000) widths.clear();
    widths.emplace(std::move(key), width);
    return width;
}

TmapLocations::TlabelLayout TmapLocations::layoutOf(const Tcity& c) {
    TlabelLayout l;
    l.box = boxColour(c.dt, c.night);
    l.text = c.night < 0 ? clWhite : clBlack;
    l.size = fontSize();
    l.L = roundi(l.size * 1.2);
    l.m = roundi(l.L * 0.2);
    l.time = timeText(c.dt);
    // A name of millions of characters would take minutes and gigabytes to measure.
    l.name = labelName(c.name);
    l.day = !c.single && withDate ? dayText(c.dt) : std::string();
    // A label drawn from the same texts, size and colours is not drawn again: a resize to the same
    // size, or a second refresh in one minute, costs nothing for thousands of places.
    l.key = IntToStr(l.size) + ' ' + IntToStr(l.box) + ' ' + IntToStr(l.text) + (c.single ? " 1 " : " 0 ");
    l.key += l.time + '\n' + l.day + '\n' + l.name;
    int width = 0;
    if (c.single) {
        l.line1 = l.name + "  " + l.time;
        width = textWidth(l.line1, l.size, false);
        l.height = roundi(l.L * 1.2);
    } else {
        width = std::max(textWidth(l.time, l.size, false), textWidth(l.name, l.size, true));
        if (withDate) {
            width = std::max(width, textWidth(l.day, l.size, false));
            l.height = roundi(l.L * 3.2);
        } else {
            l.height = roundi(l.L * 2.2);
        }
    }
    l.width = 2 * l.m + width;
    return l;
}

void TmapLocations::redrawLabel(int index) {
    Tcity* c = getItem(index);
    if (!c) return;
    c->labelGeneration = labelGeneration;
    const TlabelLayout l = layoutOf(*c);
    if (l.key == c->labelKey && !c->bm->isEmpty()) return;
    c->labelKey = l.key;
    c->labelSize = l.size;
    ++labelsPainted;
    Tbm24& b = *c->bm;
    // Sized before its canvas is asked for: the pixels are made once, at the label's size.
    if (b.width() != l.width || b.height() != l.height) b.setsize(l.width, l.height);
    TCanvas* cv = b.canvas();
    cv->Font.Name = "Calibri";
    cv->Font.setSize(l.size);
    cv->Font.Color = l.text;
    cv->Brush.Style = bsClear;
    b.fillAll(bgr(l.box));
    if (c->single) {
        cv->Font.Style = 0;
        fontman->TopTextOut(cv, l.m, roundi(l.L * 0.2), l.line1);
        return;
    }
    cv->Font.Style = fsBold;
    fontman->TopTextOut(cv, l.m, roundi(l.L * 0.2), l.name);
    cv->Font.Style = 0;
    fontman->TopTextOut(cv, l.m, roundi(l.L * 1.2), l.time);
    if (withDate) fontman->TopTextOut(cv, l.m, roundi(l.L * 2.2), l.day);
}

void TmapLocations::measureLabel(Tcity& c) {
    const TlabelLayout l = layoutOf(c);
    c.labelGeneration = labelGeneration;
    c.labelSize = l.size;
    if (c.bm->width() == l.width && c.bm->height() == l.height) return;
    // Not drawn yet: a bitmap of the size without pixels.
    c.bm = std::make_unique<Tbm24>();
    c.bm->setsize(l.width, l.height);
}

void TmapLocations::dropLabel(Tcity& c) {
    const int w = c.bm->width(), h = c.bm->height();
    c.bm = std::make_unique<Tbm24>();
    c.bm->setsize(w, h);
    c.labelKey.clear();
}

namespace {

// How much of the frame labels nearer to the eye cover, in cells of 4 x 4 pixels: the number of
// labels that cover each whole cell, counted up to 4. A label is blended at three quarters: under
// four of them a place shows less than a 255th of itself, which no colour of the frame can hold.
class TcoverGrid {
  public:
    static constexpr int cell = 4;
    static constexpr uint8_t full = 4;
    TcoverGrid(int width, int height)
        : w((width + cell - 1) / cell), h((height + cell - 1) / cell), n(static_cast<size_t>(w) * h, 0),
          frame(Rect(0, 0, width, height)) {}
    // Whether every cell that the segment from (x0, y0) to (x1, y1) passes is covered fully.
    [[nodiscard]] bool covered(int x0, int y0, int x1, int y1) const {
        const int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
        for (int i = 0; i <= steps; i += cell / 2) {
            const int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
            if (!covered(Rect(x - 1, y - 1, x + 2, y + 2))) return false;
        }
        return covered(Rect(x1 - 1, y1 - 1, x1 + 2, y1 + 2));
    }
    // Whether every cell that the box touches is covered fully; a box off the frame shows nothing.
    [[nodiscard]] bool covered(const TRect& box) const {
        const TRect r = clip(box);
        if (r.Left >= r.Right || r.Top >= r.Bottom) return true;
        for (int y = r.Top / cell; y <= (r.Bottom - 1) / cell; ++y)
            for (int x = r.Left / cell; x <= (r.Right - 1) / cell; ++x)
                if (n[static_cast<size_t>(y) * w + x] < full) return false;
        return true;
    }
    // The smallest box of whole cells that holds every cell of the box that is not covered fully;
    // empty when all are.
    [[nodiscard]] TRect exposed(const TRect& box) const {
        const TRect r = clip(box);
        TRect result = Rect(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        if (r.Left >= r.Right || r.Top >= r.Bottom) return Rect(0, 0, 0, 0);
        for (int y = r.Top / cell; y <= (r.Bottom - 1) / cell; ++y)
            for (int x = r.Left / cell; x <= (r.Right - 1) / cell; ++x)
                if (n[static_cast<size_t>(y) * w + x] < full) {
                    result.Left = std::min(result.Left, x * cell);
                    result.Top = std::min(result.Top, y * cell);
                    result.Right = std::max(result.Right, (x + 1) * cell);
                    result.Bottom = std::max(result.Bottom, (y + 1) * cell);
                }
        return result.Left > result.Right ? Rect(0, 0, 0, 0) : result;
    }
    // One more label over each cell that lies wholly inside the box.
    void add(const TRect& box) {
        const TRect r = clip(box);
        const int x0 = (r.Left + cell - 1) / cell, x1 = r.Right / cell;
        const int y0 = (r.Top + cell - 1) / cell, y1 = r.Bottom / cell;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t& k = n[static_cast<size_t>(y) * w + x];
                if (k < full) ++k;
            }
    }

  private:
    int w, h;
    std::vector<uint8_t> n;
    TRect frame;
    [[nodiscard]] TRect clip(const TRect& r) const {
        return Rect(std::max(r.Left, frame.Left), std::max(r.Top, frame.Top), std::min(r.Right, frame.Right),
                    std::min(r.Bottom, frame.Bottom));
    }
};

// Whether a box lies wholly inside the disc of radius r round (cx, cy), a pixel to spare: every
// corner of it does.
bool insideDisc(const TRect& box, int cx, int cy, int r) {
    const double limit = (r - 1.0) * (r - 1.0);
    for (const int x : {box.Left, box.Right})
        for (const int y : {box.Top, box.Bottom})
            if ((x - cx) * static_cast<double>(x - cx) + (y - cy) * static_cast<double>(y - cy) >= limit)
                return false;
    return true;
}

} // namespace

void TmapLocations::Draw(Tbm24& bm) {
    painted.clear();
    if (getcount() == 0 || hideLocations || !gb) return;
    list.clear();
    list.reserve(static_cast<size_t>(getcount()));
    const double r = gb->radius;
    for (int i = 0; i < getcount(); ++i) {
        Tcity& c = *a[static_cast<size_t>(i)];
        c.front = gb->getXYZ(c.x, c.y, c.z, c.Long, c.lat, 1);
        c.x1 = 1.2 * c.x;
        c.y1 = 1.2 * c.y;
        c.z = r > 0 ? c.z / r : 0;
        list.push_back(xyrec{static_cast<double>(i), c.z});
    }
    // Farthest first; two places at one depth both keep their labels, in list order. Sorted once,
    // not placed one by one: that took a look through all the places so far for each place.
    std::stable_sort(list.begin(), list.end(), [](const xyrec& p, const xyrec& q) { return p.y < q.y; });
    cx = bm.width() / 2;
    cy = bm.height() / 2;
    const int ri = roundi(r);
    const int size = fontSize();
    // Which places show, from the nearest: one wholly behind the globe does not, nor one that lies
    // where labels nearer to the eye cover all of it. A long list draws the labels that are out
    // of date as their places come, up to labelsAtOnce in this frame.
    const size_t n = list.size();
    std::vector<uint8_t> draw(n, 0); // 0 not drawn, 1 without its label, 2 with it
    const bool atOnce = getcount() <= labelsAtOnce;
    // A long list's labels are drawn where nearer ones leave them to be seen: under four nearer
    // labels a pixel of one shows less than a 255th of it. A short list is drawn whole.
    std::vector<TRect> seen(atOnce ? 0 : n);
    labelsRedrawn = 0;
    labelsMeasured = 0;
    TcoverGrid cover(bm.width(), bm.height());
    boxes.resize(n);
    for (size_t k = n; k-- > 0;) {
        Tcity& c = *a[static_cast<size_t>(list[k].x)];
        // A label never measured, or not drawn since the font changed size, has no size to tell
        // where it lies: measured, not drawn. Past this frame's share its place is drawn without
        // it (in the box of its last size), and no nearer label is taken to hide it.
        bool sized = true;
        if (c.labelGeneration < 0 || (c.labelKey.empty() && c.labelSize != size)) {
            sized = atOnce || labelsMeasured < labelsMeasuredAtOnce;
            if (sized) {
                measureLabel(c);
                ++labelsMeasured;
            }
        }
        TplaceBox box = placeBox(c);
        // What the place draws: its label, its dot and the line between them.
        const bool covered = !atOnce && sized && cover.covered(box.label) && cover.covered(box.dot) &&
                             cover.covered(box.dotX, box.dotY, box.anchorX, box.anchorY);
        if ((list[k].y <= 0 && insideDisc(box.covered, cx, cy, ri)) || covered) {
            // Nothing of it shows: a long list gives its label's memory back.
            if (!atOnce && !c.labelKey.empty()) dropLabel(c);
            continue;
        }
        if (sized && (c.labelKey.empty() || c.labelGeneration != labelGeneration) &&
            (atOnce || labelsRedrawn < labelsAtOnce)) {
            redrawLabel(static_cast<int>(list[k].x));
            ++labelsRedrawn;
            box = placeBox(c);
        }
        const bool withLabel = !c.labelKey.empty() && !c.bm->isEmpty();
        draw[k] = withLabel ? 2 : 1;
        boxes[k] = box;
        if (withLabel && !atOnce) {
            seen[k] = cover.exposed(box.label);
            // The label's inside: its edges are blended with what lies round them.
            cover.add(Rect(box.label.Left + 1, box.label.Top + 1, box.label.Right - 2, box.label.Bottom - 2));
        }
    }
    HDC dc = bm.canvas()->Handle();
    // The far side shows only outside the disc: each far place is clipped to the part of the
    // outside that its dot, line and label cover.
    bool anyFar = false;
    for (size_t k = 0; k < n && !anyFar; ++k) anyFar = draw[k] && list[k].y <= 0;
    if (anyFar) {
        if (HRGN outside = outsideOfDisc(bm.width(), bm.height(), ri))
            for (size_t k = 0; k < n; ++k)
                if (draw[k] && list[k].y <= 0)
                    drawPlace(bm, static_cast<int>(list[k].x), boxes[k], outside, draw[k] == 2,
                              seen.empty() ? nullptr : &seen[k]);
    }
    // The near side unclipped: its dots go straight into the pixels.
    SelectClipRgn(dc, nullptr);
    for (size_t k = 0; k < n; ++k)
        if (draw[k] && list[k].y > 0)
            drawPlace(bm, static_cast<int>(list[k].x), boxes[k], nullptr, draw[k] == 2,
                      seen.empty() ? nullptr : &seen[k]);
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

TmapLocations::TplaceBox TmapLocations::placeBox(const Tcity& c) const {
    TplaceBox result;
    const int px = roundi(c.x) + cx, py = roundi(c.y) + cy;
    const int ax = roundi(c.x1) + cx, ay = roundi(c.y1) + cy;
    const int w = c.bm->width(), h = c.bm->height();
    double ox = c.hjustify == hjRight ? -w : c.hjustify == hjCentre ? -(w / 2) : 0;
    double oy = c.vjustify == vjCentre ? -(h / 2) : c.vjustify == vjBottom ? -h : 0;
    ox = roundi(ox * 0.7);
    oy = roundi(oy * 0.7);
    double lx = cx + c.x1 + ox, ly = cy + c.y1 + oy;
    // The scaled paste blends a column or row whose samples fall on whole source pixels at half
    // the opacity; at a whole position every seventh one does (7 / 0.7 is whole), which striped
    // the label of a place on the centre meridian of a globe that stands still. A 64th of a pixel
    // off a whole position no column or row lands whole, and the label covers the same pixels.
    if (lx == std::floor(lx)) lx += 1.0 / 64;
    if (ly == std::floor(ly)) ly += 1.0 / 64;
    // The label reaches at most one pixel past its scaled size from its position's floor, the dot
    // three pixels round its centre and the line one pixel round its ends.
    const int left = static_cast<int>(std::floor(lx)), top = static_cast<int>(std::floor(ly));
    const int right = left + static_cast<int>(std::ceil(w * 0.7)) + 2;
    const int bottom = top + static_cast<int>(std::ceil(h * 0.7)) + 2;
    result.lx = lx;
    result.ly = ly;
    result.label = Rect(left, top, right, bottom);
    result.dot = Rect(px - 3, py - 3, px + 4, py + 4);
    result.dotX = px;
    result.dotY = py;
    result.anchorX = ax;
    result.anchorY = ay;
    result.covered = Rect(std::min({left, px - 3, ax}), std::min({top, py - 3, ay}),
                          std::max({right, px + 4, ax + 1}), std::max({bottom, py + 4, ay + 1}));
    return result;
}

namespace {
// The pixels of a place's dot round its centre, with their colours, as the canvas draws it (a
// yellow ellipse of 6 x 6 pixels): taken once from the canvas itself, so that the dots a frame
// puts straight into its pixels are those the canvas would draw.
struct TdotPixel {
    int dx, dy;
    Tbgr colour;
};
const std::vector<TdotPixel>& dotPixels() {
    static const std::vector<TdotPixel> pixels = [] {
        std::vector<TdotPixel> result;
        Tbm24 scratch;
        scratch.setsize(16, 16);
        scratch.fillAll(Tbgr{});
        TCanvas* cv = scratch.canvas();
        cv->Pen.Color = yellow;
        cv->Pen.Style = psSolid;
        cv->Pen.Width = 1;
        cv->Brush.Color = yellow;
        cv->Brush.Style = bsSolid;
        cv->Ellipse(8 - 3, 8 - 3, 8 + 3, 8 + 3);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                Tbgr c;
                scratch.getPixel(x, y, c);
                if (c != Tbgr{}) result.push_back(TdotPixel{x - 8, y - 8, c});
            }
        return result;
    }();
    return pixels;
}
} // namespace

bool TmapLocations::dotInside(Tbm24& bm, int px, int py) {
    return px - 8 >= 0 && py - 8 >= 0 && px + 8 < bm.width() && py + 8 < bm.height();
}

void TmapLocations::putDot(Tbm24& bm, int px, int py) {
    for (const TdotPixel& p : dotPixels()) bm.setPixel(px + p.dx, py + p.dy, p.colour);
}

void TmapLocations::drawPlace(Tbm24& bm, int index, const TplaceBox& box, HRGN outside, bool withLabel,
                              const TRect* within) {
    Tcity* c = getItem(index);
    if (!c) return;
    TCanvas* cv = bm.canvas();
    const int px = box.dotX, py = box.dotY;
    const int ax = box.anchorX, ay = box.anchorY;
    const TRect& covered = box.covered;
    // What the next frame must paint over, with a pixel to spare round the dot and the line.
    painted.push_back(Rect(covered.Left - 1, covered.Top - 1, covered.Right + 1, covered.Bottom + 1));
    HRGN part = nullptr;
    if (outside) {
        part = CreateRectRgn(covered.Left, covered.Top, covered.Right, covered.Bottom);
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
    if (part || !dotInside(bm, px, py))
        cv->Ellipse(px - 3, py - 3, px + 3, py + 3);
    else
        putDot(bm, px, py);
    cv->MoveTo(px, py);
    cv->LineTo(ax, ay);
    if (withLabel && within)
        c->bm->DrawD(bm, box.lx, box.ly, 0.7, 75, *within);
    else if (withLabel)
        c->bm->DrawD(bm, box.lx, box.ly, 0.7, 75);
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
    gridJob.reset();
    reapGrids(true);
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
    if (oldMap && !hasJob(currentbm)) {
        oldMap = nullptr;
        oldSe.reset();
        oldEvenBm.reset();
    }
    // The half second before the first tick after a resize or a resume is there for the map on
    // show to be made: once it is, the globe turns from the clock's next tick on.
    if (timer->Enabled() && timer->Tag == 1 && currentbm && !hasJob(currentbm)) {
        timer->Tag = 0;
        timer->setInterval(frameInterval);
    }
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

int TearthGlobe::frameRadius() const {
    const int side = std::min(bm->width(), bm->height());
    return roundi((side / 2) * radiusF);
}

void TearthGlobe::reapGrids(bool wait) {
    std::erase_if(droppedGrids,
                  [wait](const std::unique_ptr<TgridThread>& t) { return wait || t->Finished(); });
}

void TearthGlobe::prepareGrid() {
    reapGrids(false);
    if (!se || !se->ready()) return;
    const int radius = frameRadius(), mw = se->mapWidth(), mh = se->mapHeight();
    if (gridJob && gridJob->radius == radius && gridJob->mapW == mw && gridJob->mapH == mh &&
        gridJob->gb->tilt() == gb->tilt() && gridJob->gb->rotation() == gb->rotation())
        return;
    if (gridJob) droppedGrids.push_back(std::move(gridJob));
    if (gb->readyFor(radius, mw, mh) || radius < 0 || radius > globeMaxRadius) return;
    auto job = std::make_unique<TgridThread>();
    job->gb = std::make_unique<Tglobe>();
    job->gb->setTilt(gb->tilt());
    job->gb->setRot(gb->rotation());
    job->radius = radius;
    job->mapW = mw;
    job->mapH = mh;
    job->Start();
    gridJob = std::move(job);
}

void TearthGlobe::takeGrid() {
    reapGrids(false);
    if (!gridJob) return;
    if (gridJob->radius == frameRadius() && gridJob->gb->tilt() == gb->tilt() &&
        gridJob->gb->rotation() == gb->rotation()) {
        // Not WaitFor: that would run the map workers' handed calls in the middle of a frame.
        gridJob->waitMade();
        gb->takeFrom(*gridJob->gb);
        droppedGrids.push_back(std::move(gridJob)); // freed once its thread has ended
    } else if (gridJob->Finished()) {
        gridJob.reset();
    }
}

void TearthGlobe::setSize(int width, int height) {
    setproc("setsize");
    char step = 'a';
    std::string failure;
    try {
        fwidth = width;
        fheight = height;
        bm->setsize(width, height);
        fillValid = false;
        openFrameFile();
        gmtDt = now();
        step = 'b';
        locations->fheight = std::min(width, height);
        const int m = getDateman()->minuteDt(gmtDt);
        // Maps started before the first size for this minute are being made or made already.
        if (!mapsBegun || minuteCount(gmtDt) != lastMinuteCount) {
            lastminute = m;
            lastMinuteCount = minuteCount(gmtDt);
            requestMinute(lastminute);
        }
        mapsBegun = false;
        // The projection's grid for the new size is made while the first map is.
        prepareGrid();
        locations->refreshTimes(gmtDt);
        if (!se->ready()) failure = se->err;
    } catch (const std::exception& e) {
        seterr(std::string("step ") + step + ": " + e.what());
        yo(err());
        failure = err();
    }
    timer->setEnabled(true);
    setproc("");
    // Kept after the operation's end, which clears the error text: a frame file without images
    // leaves the reason here, in the log once, and on the disc.
    if (!failure.empty()) seterr(failure);
    if (failure != frameFailure && !failure.empty()) log(failure);
    frameFailure = failure;
}

void TearthGlobe::openFrameFile() {
    if (!se) {
        int w = 0;
        se = std::make_unique<TsunEle2>(fbinFile, w);
        evenBm->setsize(se->mapWidth(), se->mapWidth() / 2);
    }
    se->setSunbase(sb.get());
    locations->se = se.get();
    oddBm = se->image();
}

void TearthGlobe::startMaps() {
    if (se) return; // sized already: setSize has started them
    try {
        openFrameFile();
        gmtDt = now();
        lastminute = getDateman()->minuteDt(gmtDt);
        lastMinuteCount = minuteCount(gmtDt);
        requestMinute(lastminute);
        mapsBegun = true;
    } catch (const std::exception& e) {
        // The first setSize tries again and reports.
        log("startMaps: " + std::string(e.what()));
    }
}

void TearthGlobe::setBinFile(const std::string& value) {
    if (value == fbinFile) return;
    pause();
    fbinFile = value;
    stopJobs();
    mapsBegun = false;
    // The map on show stays on show until the new file's first map is made (a second change
    // meanwhile keeps the first file's map), so a zoom never leaves the globe blank for the
    // seconds a large file takes.
    if (currentbm && !oldMap) {
        oldMap = currentbm;
        oldSe = std::move(se);
        oldEvenBm = std::move(evenBm);
    }
    currentbm = nullptr;
    oddBm = nullptr;
    locations->se = nullptr;
    se.reset();
    evenBm = std::make_unique<TrawBitmap24>();
    lastminute = -1;
    lastMinuteCount = noMinute;
    if (fwidth > 0 && fheight > 0) setSize(fwidth, fheight);
}

void TearthGlobe::setZoomed(bool value) {
    fzoomed = value;
    radiusF = value ? 1.6 : bm->width() > bm->height() ? 0.83 : 0.7;
}

void TearthGlobe::pause() {
    timer->setEnabled(false);
}

int64_t TearthGlobe::minuteCount(TDateTime t) {
    if (!std::isfinite(t) || std::fabs(t) > 1e9) return noMinute + 1; // no calendar's minute
    // The clock's instants are whole seconds: rounded to them, the division is exact.
    const auto seconds = static_cast<int64_t>(std::llround(t * 86400));
    return seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
}

void TearthGlobe::resume() {
    // Before the first setSize there are no maps to make and nothing to draw.
    if (timer->Enabled() || !se) return;
    gmtDt = now();
    const int m = getDateman()->minuteDt(gmtDt);
    if (minuteCount(gmtDt) != lastMinuteCount) {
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
    if (minuteCount(gmtDt) != lastMinuteCount && se) {
        lastminute = m;
        lastMinuteCount = minuteCount(gmtDt);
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
    // The grid made for this size on its worker, waited for when it is not made yet.
    takeGrid();
    // The map on show is never read while a worker may write it: the last frame stays, or the
    // old file's map is drawn while the first map of a new frame file is made.
    TrawBitmap24* map = currentbm;
    if (map && hasJob(map)) {
        if (!oldMap) return;
        map = oldMap;
    }
    // A map that its builder could not make (the frame file failed after it opened) shows why.
    if (map && map->isEmpty() && frameFailure.empty() && se && !se->ready() && !jobRunning()) {
        frameFailure = se->err.empty() ? "the frame file " + fbinFile + " could not be read" : se->err;
        log(frameFailure);
    }
    const bool failed = (!map || map->isEmpty()) && !frameFailure.empty();
    try {
        backBgr = backcolour == 0 ? Tbgr{} : bgr(backcolour);
        const int radius = frameRadius();
        const int cx = bm->width() / 2, cy = bm->height() / 2;
        const TRect square = Rect(cx - radius, cy - radius, cx + radius + 1, cy + radius + 1);
        // Off the sphere only the last frame's dots, lines and labels differ from the background, as
        // long as the frame, the square and the colour are those of the last frame: their boxes
        // are filled first and the globe drawn over them writes the sphere alone.
        const bool sameFrame = !failed && fillValid && bm->rowPt(0) == fillKey.pixels &&
                               bm->width() == fillKey.width && bm->height() == fillKey.height &&
                               square == fillKey.square && backBgr == fillKey.back;
        fillValid = false;
        if (sameFrame)
            for (const TRect& r : lastPainted) fillArea(*bm, backBgr, r);
        // The frame loop of the per-pixel callback doPixel, in one pass; without a map (no frame
        // file) the disc is white.
        if (failed) {
            // No white disc: the frame is filled below and the reason drawn on it.
        } else if (map) {
            gb->DrawMap(*bm, cx, cy, radius, *map, backBgr, sameFrame);
        } else {
            TrawBitmap24 none; // made only without a map, not on every frame
            gb->DrawMap(*bm, cx, cy, radius, none, backBgr, sameFrame);
        }
        const bool squareDrawn = !failed && gb->gridSide() == 2 * radius + 1;
        if (!squareDrawn)
            bm->fillAll(backBgr);
        else if (!sameFrame)
            fillAround(*bm, square, backBgr);
        if (failed) drawFailureDisc(*bm, cx, cy, radius);
        locations->Draw(*bm);
        if (failed) drawFailureReason(*bm, cx, cy, radius, frameFailure);
        lastPainted.assign(locations->painted.begin(), locations->painted.end());
        fillKey = TfillKey{bm->rowPt(0), bm->width(), bm->height(), square, backBgr};
        fillValid = squareDrawn;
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
    const int size = os->fontsize();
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
    fontman->TopTextOut(cv, b, b, line1);
    cv->Font.Style = 0;
    fontman->TopTextOut(cv, b, a + b, line2);
    setWidth(bm->width());
    Invalidate();
}

void TearthHint::place(int x, int y) {
    if (x != Left() || y != Top() || Width() != bm->width() || Height() != bm->height())
        SetBounds(x, y, bm->width(), bm->height());
    // Moved or shown, the window repaints itself; new text is asked for by redraw.
    if (!Visible()) setVisible(true);
}

void TearthHint::Paint() {
    bm->Draw(Canvas(), 0, 0);
}

// ---- TearthCtrl ----

std::vector<TRect> cellRuns(const std::vector<TRect>& boxes, const TRect& bounds, int cell) {
    std::vector<TRect> result;
    if (cell <= 0 || bounds.Right <= bounds.Left || bounds.Bottom <= bounds.Top) return result;
    const int cols = (bounds.Right - bounds.Left + cell - 1) / cell;
    const int rows = (bounds.Bottom - bounds.Top + cell - 1) / cell;
    std::vector<uint8_t> touched(static_cast<size_t>(cols) * rows, 0);
    bool any = false;
    for (const TRect& b : boxes) {
        const int left = std::max(b.Left, bounds.Left), right = std::min(b.Right, bounds.Right);
        const int top = std::max(b.Top, bounds.Top), bottom = std::min(b.Bottom, bounds.Bottom);
        if (left >= right || top >= bottom) continue;
        any = true;
        const int c0 = (left - bounds.Left) / cell, c1 = (right - 1 - bounds.Left) / cell;
        for (int r = (top - bounds.Top) / cell; r <= (bottom - 1 - bounds.Top) / cell; ++r)
            std::fill_n(touched.begin() + static_cast<ptrdiff_t>(r) * cols + c0, c1 - c0 + 1, uint8_t{1});
    }
    if (!any) return result;
    // The runs of the row above, open to be made taller by the same run in this row.
    std::vector<size_t> open, next;
    for (int r = 0; r < rows; ++r) {
        next.clear();
        const int top = bounds.Top + r * cell, bottom = std::min(top + cell, bounds.Bottom);
        size_t o = 0;
        for (int c = 0; c < cols;) {
            if (!touched[static_cast<size_t>(r) * cols + c]) {
                ++c;
                continue;
            }
            const int c0 = c;
            while (c < cols && touched[static_cast<size_t>(r) * cols + c]) ++c;
            const int left = bounds.Left + c0 * cell, right = std::min(bounds.Left + c * cell, bounds.Right);
            while (o < open.size() && result[open[o]].Left < left) ++o;
            if (o < open.size() && result[open[o]].Left == left && result[open[o]].Right == right) {
                result[open[o]].Bottom = bottom;
                next.push_back(open[o]);
            } else {
                next.push_back(result.size());
                result.push_back(Rect(left, top, right, bottom));
            }
        }
        open.swap(next);
    }
    return result;
}

std::vector<TRect> discBands(int x, int y, int radius) {
    constexpr int bands = 16;
    const int r = radius + 1;
    std::vector<TRect> result;
    if (radius < 0) return result;
    result.reserve(bands);
    const int rows = 2 * r + 1;
    for (int k = 0; k < bands; ++k) {
        const int top = y - r + rows * k / bands, bottom = y - r + rows * (k + 1) / bands;
        if (top >= bottom) continue;
        const int nearest =
            top <= y && bottom > y ? 0 : std::min(std::abs(top - y), std::abs(bottom - 1 - y));
        const int half = static_cast<int>(std::ceil(std::sqrt(double(r) * r - double(nearest) * nearest)));
        result.push_back(Rect(x - half, top, x + half + 1, bottom));
    }
    return result;
}

TearthCtrl::TearthCtrl(TComponent* /*AOwner*/, const std::string& binfile, std::unique_ptr<TearthGlobe> renderer)
    : TKXcontrol(nullptr) {
    if (renderer && renderer->binfile() == binfile)
        eg = std::move(renderer);
    else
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
    depthRead = {};
    depth.reset();
    db2.reset();
}

uint32_t TearthCtrl::tickNow() const {
    return ticks ? ticks() : GetTickCount();
}

void TearthCtrl::setLLmap(const std::string& path) {
    depthRead = {}; // a read still going on is waited for
    depth.reset();
    if (!FileExists(path)) return;
    auto read = [path] {
        auto d = std::make_unique<Tdepth2>();
        return d->loadfromfile(path) ? std::move(d) : nullptr;
    };
    try {
        depthRead = std::async(std::launch::async, read);
    } catch (const std::system_error&) {
        depth = read(); // no thread to be had
    }
}

Tdepth2* TearthCtrl::zoneGrid() {
    if (depthRead.valid()) {
        try {
            depth = depthRead.get();
        } catch (const std::exception&) {
            depth.reset(); // no memory for the grid: no zone hint
        }
    }
    return depth.get();
}

void TearthCtrl::setPlaces(const std::string& path) {
    db2.reset();
    if (!FileExists(path)) {
        ::log("there is no " + path + ": no zone hint and no predefined places");
        return;
    }
    auto db = std::make_unique<TliteDb2>();
    db->mustExist = true;
    db->setDatabase(path);
    if (db->valid())
        db2 = std::move(db);
    else
        ::log(path + " cannot be read as a database: no zone hint and no predefined places");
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
    // The first tick comes once the map on show is made: at once when it is made already (its
    // maps were started before the page had a size).
    const bool made = eg->currentbm && !eg->hasJob(eg->currentbm);
    eg->timer->setInterval(made ? frameInterval : firstFrameDelay);
    eg->timer->Tag = made ? 0 : 1;
    eg->timer->setEnabled(true);
}

void TearthCtrl::doMouseEvent(TObject* sender) {
    if (sender == eg.get()) {
        try {
            if (!dragging) {
                // Off the control nothing is under the cursor, though a zoomed disc reaches past it.
                TPoint p = GetCursorPos();
                double lng = 0, lat = 0;
                const bool inside =
                    ::ScreenToClient(Handle(), p) && p.X >= 0 && p.Y >= 0 && p.X < Width() && p.Y < Height();
                const bool valid = inside && eg->gb->getLL(p.X - eg->centrex, p.Y - Height() / 2.0, lng, lat);
                showLL(p.X, p.Y, valid, lng, lat);
            }
            // Shown now: a repaint left to be merged with later ones would stall the turning.
            showFrame();
        } catch (const std::exception& e) {
            // Once, in the log: a box on every frame would stop the program being used.
            if (!frameFailed) log("frame: " + std::string(e.what()));
            frameFailed = true;
        }
        return;
    }
    try {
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
                draggedLong = 0;
            }
            break;
        case 3:
            if (dragging) {
                dragging = false;
                const uint32_t t = tickNow();
                if (eg->gb->getLL(x, y, lng, lat) && t - tickCnt < 200 && t - startTickCount >= 1)
                    eg->deltaR = draggedLong * -25.0 / (t - startTickCount);
                eg->redraw();
            }
            break;
        case 1:
            if (dragging) {
                if (eg->gb->getLL(x, y, lng, lat)) {
                    // The grabbed point's step, the shorter way round: the cursor over the far
                    // side of the antimeridian reads a longitude a turn away.
                    const double step = std::remainder(lng - startLong, 360.0);
                    eg->gb->setCentreLong(eg->gb->centreLong() - step);
                    draggedLong -= step;
                    eg->gb->setTilt(eg->gb->tilt() - (lat - startLat));
                    eg->redraw(); // shows the frame through onPaint
                    tickCnt = tickNow();
                }
            } else {
                const bool valid = eg->gb->getLL(x, y, lng, lat);
                showLL(mousex, mousey, valid, lng, lat);
            }
            break;
        case 6: // the cursor left the control
            showLL(mousex, mousey, false, 0, 0);
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        yo("x");
    }
    if (onMouseEvent2) onMouseEvent2(sender);
}

void TearthCtrl::doMouseMove(TObject*, TShiftState, int X, int Y) {
    if (!saverWnd) return;
    const auto lparam = static_cast<intptr_t>((static_cast<uint32_t>(X) & 0xFFFF) |
                                              (static_cast<uint32_t>(Y) & 0xFFFF) << 16);
    SendMessage(saverWnd, WM_MOUSEMOVE, 0, lparam);
}

void TearthCtrl::showLL(int x, int y, bool valid, double lng, double lat) {
    Tdepth2* const grid = valid && db2 && !asWallClock ? zoneGrid() : nullptr;
    if (grid) {
        const int col = roundi(lng * 10) + 1800, row = 900 - roundi(lat * 10);
        // Longitude 180 and latitude -90 fall one cell past the grid's edge: no zone there.
        const int cell = grid->inView(col, row) ? grid->getitem(col, row) : -1;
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

void TearthCtrl::showFrame() {
    const Tbm24& bm = *eg->bm;
    const TPoint origin = Point(eg->centrex - bm.width() / 2, eg->centrey - bm.height() / 2);
    const TPoint size = Point(bm.width(), bm.height());
    // The renderer writes the disc's square and, beyond it, only the places' dots, leader lines
    // and labels, whose boxes it keeps; the rest of the frame keeps the background.
    const int fx = origin.X + bm.width() / 2, fy = origin.Y + bm.height() / 2;
    const int r = eg->gb->radius + 1;
    const TRect disc = Rect(fx - r, fy - r, fx + r + 1, fy + r + 1);
    std::vector<TRect> parts;
    parts.reserve(eg->locations->painted.size());
    for (const TRect& box : eg->locations->painted)
        parts.push_back(
            Rect(box.Left + origin.X, box.Top + origin.Y, box.Right + origin.X, box.Bottom + origin.Y));
    if (!HandleAllocated() || disc != lastDisc || origin != lastOrigin || size != lastSize ||
        backcolour != lastBack) {
        Repaint();
    } else {
        const HWND wnd = Handle();
        // The disc alone: the corners of its square keep the background and are not copied again.
        for (const TRect& band : discBands(fx, fy, eg->gb->radius)) InvalidateRect(wnd, &band, false);
        // The parts of the last frame are painted over with this frame's background, and this
        // frame's drawn. Each box marked alone cost a fifth of a frame of 100,000 places (the
        // window system merges every box into its region); cells of them repaint a little more of
        // the frame, which holds the whole picture, and cost next to nothing.
        std::vector<TRect> both;
        both.reserve(lastParts.size() + parts.size());
        both.insert(both.end(), lastParts.begin(), lastParts.end());
        both.insert(both.end(), parts.begin(), parts.end());
        for (const TRect& box : cellRuns(both, Rect(0, 0, Width(), Height()), repaintCell))
            InvalidateRect(wnd, &box, false);
        UpdateWindow(wnd);
    }
    lastParts = std::move(parts);
    lastDisc = disc;
    lastOrigin = origin;
    lastSize = size;
    lastBack = backcolour;
}

HDC TearthCtrl::DirectPicture(TPoint& origin, TColor& rest) {
    // A frame not made yet, or drawing after the paint, leaves the picture to Paint.
    if (onPostPaint || eg->bm->isEmpty()) return nullptr;
    origin = Point(eg->centrex - eg->bm->width() / 2, eg->centrey - eg->bm->height() / 2);
    rest = backcolour;
    return eg->bm->getBMdc();
}

// ---- TclockThread ----

namespace {
constexpr TColor olive = 0x00006464;
constexpr TColor red = 0x000000FF;
constexpr TColor handColour = 0x008C8080;

// A solid pen with flat ends, width pixels wide.
HPEN flatPen(int width, TColor colour) {
    LOGBRUSH lb;
    lb.lbStyle = BS_SOLID;
    lb.lbColor = static_cast<COLORREF>(colour);
    return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, static_cast<uint32_t>(width), &lb, 0,
                        nullptr);
}

void line(HDC dc, HPEN pen, TPoint a, TPoint b) {
    const HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, a.X, a.Y, nullptr);
    LineTo(dc, b.X, b.Y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

std::string twoDigits(int v) {
    return (v < 10 ? "0" : "") + IntToStr(v);
}

// The hour as the clocks show it: 0-23, or 12, 1-11 on the 12-hour clock.
std::string hourText(bool use24, int hour) {
    if (use24) return IntToStr(hour);
    return IntToStr(hour % 12 == 0 ? 12 : hour % 12);
}

// Copies the rows of one bitmap into another of the same size.
void copyPixels(TrawBitmap24& from, TrawBitmap24& to) {
    const int w = std::min(from.width(), to.width()), h = std::min(from.height(), to.height());
    if (w <= 0 || h <= 0 || !from.rowPt(0) || !to.rowPt(0)) return;
    for (int y = 0; y < h; ++y) std::memcpy(to.rowPt(y), from.rowPt(y), static_cast<size_t>(w) * 3);
}
} // namespace

std::string TclockThread::fullText(bool use24, int hour, int minute, int sec) {
    std::string result = hourText(use24, hour) + ":" + twoDigits(minute) + ":" + twoDigits(sec);
    if (!use24) result += hour < 12 ? " a.m." : " p.m.";
    return result;
}

std::string TclockThread::shortText(bool use24, int hour, int minute) {
    return hourText(use24, hour) + ":" + twoDigits(minute);
}

TPoint TclockThread::handPoint(int r, double theta, double k) {
    const double a = r;
    return Point(roundi(a + k * a * std::sin(theta)), roundi(a - k * a * std::cos(theta)));
}

void TclockThread::draw() {
    if (!topbm || topbm->isEmpty()) return;
    HDC dc = topbm->dc();
    const int r = topbm->width() / 2;
    const double a = r;
    constexpr double turn = 2 * 3.14159265358979323846;
    int y = 0;
    if (withAnalogue) {
        if (bm) copyPixels(*bm, *topbm);
        const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        const int d = roundi(a / 15);
        Ellipse(dc, r - d, r - d, r + d, r + d);
        const TPoint centre = Point(r, r);
        const double hourAngle = (minute / 60.0 + (hour % 12) + sec / 3600.0) / 12 * turn;
        line(dc, flatPen(4, handColour), centre, handPoint(r, hourAngle, 0.6));
        const double minuteAngle = (minute + sec / 60.0 + milli / 60000.0) / 60 * turn;
        line(dc, flatPen(2, handColour), centre, handPoint(r, minuteAngle, 0.7));
        SelectObject(dc, GetStockObject(GRAY_BRUSH));
        const int m = roundi(a / 25);
        Ellipse(dc, r - m, r - m, r + m, r + m);
        const double secondAngle = (sec / 60.0 + milli / 60000.0) * turn;
        const HPEN pen = CreatePen(PS_SOLID, 1, red);
        const HGDIOBJ oldPen = SelectObject(dc, pen);
        const TPoint back = handPoint(r, secondAngle, -0.1), tip = handPoint(r, secondAngle, 0.9);
        MoveToEx(dc, back.X, back.Y, nullptr);
        LineTo(dc, tip.X, tip.Y);
        const int s = roundi(a / 75);
        Ellipse(dc, r - s, r - s, r + s + 1, r + s + 1);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        SelectObject(dc, oldBrush);
        line(dc, flatPen(4, red), back, handPoint(r, secondAngle, -0.15));
        y = 2 * r + roundi(a / 15);
    } else {
        y = roundi(a / 8);
    }
    const std::string full = fullText(use24, hour, minute, sec);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SIZE size{};
    GetTextExtentPoint32(dc, full, &size);
    const int x = r - size.cx / 2;
    SetTextColor(dc, olive);
    TextOut(dc, x, y, full);
    SetTextColor(dc, yellow);
    TextOut(dc, x, y, shortText(use24, hour, minute));
}

void TclockThread::Execute() {
    try {
        draw();
    } catch (...) {
        // A second that failed to draw is skipped; the next second draws again.
    }
    if (onDone) Queue(onDone);
}

// ---- TclockCtrl ----

TclockCtrl::TclockCtrl(TComponent* AOwner)
    : TKXcontrol(AOwner), bm(std::make_unique<Tbm24>()), backBm(std::make_unique<Tbm24>()),
      topbm(std::make_unique<TrawBitmap24>()), workbm(std::make_unique<TrawBitmap24>()),
      link(std::make_shared<TclockLink>(TclockLink{this})) {
    timer = std::make_unique<TTimer>(nullptr);
    timer->setInterval(10);
    timer->setEnabled(false);
    timer->OnTimer = [this](TObject* sender) { doTimer(sender); };
    OnResize = [this](TObject* sender) { doResize(sender); };
}

TclockCtrl::~TclockCtrl() {
    OnResize = nullptr;
    timer.reset();
    link->owner = nullptr; // a finished worker's handed call now does nothing
    if (running) running->WaitFor();
    running.reset();
    topbm.reset();
    workbm.reset();
    freeFonts();
}

void TclockCtrl::freeFonts() {
    for (HFONT& f : fonts) {
        if (f) DeleteObject(f);
        f = nullptr;
    }
}

void TclockCtrl::setBack(const std::string& path) {
    if (backBm->loadfromFile(path) && backBm->height() > 0) {
        aspect = static_cast<double>(backBm->width()) / backBm->height();
    } else {
        // A face that cannot be read leaves the panel black, in the shape of the face that ships
        // with the program: the dial with room below it for the digital time, which stays.
        log("the clock face " + path + (FileExists(path) ? " cannot be read" : " is missing"));
        backBm->setsize(0, 0);
        aspect = missingFaceAspect;
    }
}

void TclockCtrl::waitForWorker() {
    if (!running) return;
    std::unique_ptr<TclockThread> t = std::move(running);
    runningId = 0; // its handed call finds another id and does nothing
    t->WaitFor();
    t.reset();
    showWork();
}

void TclockCtrl::showWork() {
    std::swap(topbm, workbm);
    std::swap(fonts[0], fonts[1]);
    Invalidate();
}

void TclockCtrl::workerDone(uint64_t id) {
    if (id != runningId || !running) return;
    waitForWorker(); // it has handed this call as its last act
}

void TclockCtrl::doResize(TObject*) {
    waitForWorker();
    const int w = Width(), h = Height();
    freeFonts();
    TrawBitmap24* frames[2] = {topbm.get(), workbm.get()};
    for (int i = 0; i < 2; ++i) {
        frames[i]->setsize(w, h);
        frames[i]->fillBlack();
        if (frames[i]->isEmpty()) continue;
        fonts[i] = fontman->anglefont(isPortrait ? w / 16 : w / 8, 0, false, false, "Calibri");
        HDC dc = frames[i]->dc();
        SelectObject(dc, fonts[i]);
        SetTextColor(dc, yellow);
        SetTextAlign(dc, TA_CENTER);
        SetBkColor(dc, clBlack);
        SetBkMode(dc, OPAQUE);
    }
    bm->setsize(w, h);
    timer->setEnabled(true);
    redraw();
}

void TclockCtrl::redraw() {
    waitForWorker(); // the worker reads the face
    if (bm->isEmpty()) return;
    if (!backBm->isEmpty())
        backBm->Draw(*bm, TRect{0, 0, bm->width(), bm->height()}, 100);
    else
        bm->fillBlack();
    bm->darken(50);
    redrawSecond();
}

void TclockCtrl::redrawSecond() {
    if (running || topbm->isEmpty()) return;
    copyPixels(*topbm, *workbm);
    auto t = std::make_unique<TclockThread>();
    t->withAnalogue = !isPortrait;
    t->bm = bm.get();
    t->topbm = workbm.get();
    t->use24 = use24;
    t->hour = hour;
    t->minute = min;
    t->sec = sec;
    t->milli = milli;
    const uint64_t id = ++lastId;
    std::weak_ptr<TclockLink> l = link;
    t->onDone = [l, id] {
        if (auto p = l.lock(); p && p->owner) p->owner->workerDone(id);
    };
    runningId = id;
    running = std::move(t);
    running->Start();
}

void TclockCtrl::pause() {
    timer->setEnabled(false);
}

void TclockCtrl::resume() {
    lastsec = -1;
    timer->setEnabled(true);
}

void TclockCtrl::doTimer(TObject*) {
    lastdt = clock ? clock() : Now();
    getDateman()->DecodeDateTime(lastdt, year, month, day, hour, min, sec, milli);
    if (sec != lastsec && !running) {
        redrawSecond();
        lastsec = sec;
    }
    if (hour != lastHour) {
        lastHour = hour;
        if (onHour) onHour(this);
    }
}

void TclockCtrl::Paint() {
    TKXcontrol::Paint();
    if (topbm->width() >= 100) topbm->Draw(Canvas()->Handle(), 0, 0);
}

// ---- TlogoControl ----

namespace {
// The day and month names in the labels' language: the words database's word for the English name.
std::string inLanguage(const TmapLocations* ml, const std::string& english) {
    if (!ml || ml->language == "English" || !ml->wordsDb) return english;
    const std::string word = translateWord(*ml->wordsDb, ml->language, english);
    return word.empty() ? english : word;
}

bool inEnglish(const TmapLocations* ml) {
    return !ml || ml->language == "English";
}

std::string readSetting(const TiniLite* ini, const std::string& key, const std::string& def) {
    return ini ? ini->readString("settings", key, def) : def;
}

int readSetting(const TiniLite* ini, const std::string& key, int def) {
    return ini ? ini->readInteger("settings", key, def) : def;
}

double readSetting(const TiniLite* ini, const std::string& key, double def) {
    return ini ? ini->readFloatUK("settings", key, def) : def;
}
} // namespace

std::string dateText(const TmapLocations* ml, TDateTime dt, int year, int month, int day) {
    const std::string dayName = inLanguage(ml, getDateman()->DayName(getDateman()->dayOfWeekDt(dt) - 1));
    const std::string monthName = inLanguage(ml, getDateman()->MonthName(month - 1));
    return dayName + ", " + IntToStr(day) + " " + monthName + " " + IntToStr(year);
}

TlogoControl::TlogoControl(TComponent* AOwner, TiniLite* aini) : TKXcontrol(AOwner), ini(aini) {
    clockColour = readSetting(ini, "clock colour", 65535);
    clockLeft = readSetting(ini, "left clock", std::string("no")) == "yes";
    backcolour = readSetting(ini, "back colour", 0);
    setLogoFile(readSetting(ini, "logo file", std::string()));
    use24 = readSetting(ini, "24 hour clock", std::string("no")) == "yes";
    setWithClock(readSetting(ini, "show clock", std::string("no")) == "yes");
    OnResize = [this](TObject* sender) { doResize(sender); };
}

TlogoControl::~TlogoControl() {
    OnResize = nullptr;
    timer.reset();
    clockBm.reset();
    png.reset();
    bm.reset();
}

void TlogoControl::setLogoFile(const std::string& path) {
    png.reset();
    bm.reset();
    flogofile = path;
    lastBackColour = backcolour;
    if (path.empty() || !FileExists(path)) return;
    auto picture = std::make_unique<TBitmap>();
    bool loaded = false;
    switch (os->getFileType(path)) {
    case file_bmp:
        loaded = picture->LoadFromFile(path);
        break;
    case file_png: {
        auto p = std::make_unique<TPngImage>();
        if (p->LoadFromFile(path) && !p->Empty()) {
            // Transparent parts show the background colour.
            picture->setPixelFormat(pf24bit);
            picture->SetSize(p->Width(), p->Height());
            TCanvas* cv = picture->Canvas();
            cv->Brush.Color = backcolour;
            cv->Brush.Style = bsSolid;
            cv->FillRect(TRect{0, 0, p->Width(), p->Height()});
            cv->Draw(0, 0, p.get());
            png = std::move(p);
            loaded = true;
        }
        break;
    }
    default:
        loaded = BMload(picture.get(), path);
        break;
    }
    // A picture that cannot be read leaves no logo, and an aspect of 1 rather than a division by 0.
    if (!loaded || picture->Width() <= 0 || picture->Height() <= 0) {
        aspect = 1.0;
        return;
    }
    aspect = static_cast<double>(picture->Width()) / picture->Height();
    bm = std::move(picture);
}

void TlogoControl::setWithClock(bool on) {
    timer.reset();
    clockBm.reset();
    fwithclock = on;
    if (!on) return;
    lastSec = -1;
    clockBm = std::make_unique<TBitmap>();
    clockBm->setPixelFormat(pf24bit);
    doResize(this);
    timer = std::make_unique<TTimer>(nullptr);
    timer->setInterval(10);
    timer->OnTimer = [this](TObject* sender) { doTimer(sender); };
    timer->setEnabled(true);
}

void TlogoControl::doTimer(TObject*) {
    lastDt = clock ? clock() : Now();
    getDateman()->DecodeDateTime(lastDt, year, month, day, hour, min, sec);
    if (sec != lastSec) {
        redraw();
        lastSec = sec;
    }
}

std::string TlogoControl::TZname() {
    TdateMan* d = getDateman();
    if (!d) return {};
    return zoneName(d->TimeZone(), d->DaylightName(), d->getgmt());
}

std::string TlogoControl::zoneName(const std::string& zone, const std::string& daylightName,
                                   const SYSTEMTIME& gmt) {
    return getDateman()->isDaylightSaving(zone, gmt) ? daylightName : zone;
}

std::string TlogoControl::mainText(bool use24, int hour, int minute) {
    return hourText(use24, hour) + ":" + twoDigits(minute);
}

std::string TlogoControl::secondsText(bool use24, int hour, int sec) {
    std::string result = ":" + twoDigits(sec);
    if (!use24) result += hour < 12 ? " a.m." : " p.m.";
    return result;
}

void TlogoControl::doResize(TObject*) {
    const int W = Width(), H = Height();
    // The setting runs from 0 to 100; a file's value beyond that is taken as the nearest end, so
    // that no margin is multiplied past the range of a pixel position.
    const double mu = std::clamp(readSetting(ini, "margin", 20), 0, 100) * 0.3 / 100;
    const auto fit = [this](int room, int& f, int& e) {
        if (f <= room) return false;
        f = std::max(0, room);
        e = roundi(f / aspect);
        return true;
    };
    if (W > H) {
        if (fwithclock) {
            clockW = roundi(W * 0.35);
            clockH = roundi(clockW * 0.5);
            if (clockBm) clockBm->SetSize(clockW, clockH);
            int g = roundi(H * mu);
            const int room = W - clockW - 3 * g;
            int e = std::max(0, H - 2 * g);
            int f = roundi(e * aspect);
            if (fit(room, f, e)) g = (H - e) / 2;
            const int gap = std::max(0, (W - f - clockW) / 3);
            const int top = (H - clockH) / 2, bottom = (H + clockH) / 2;
            int left = 0;
            if (clockLeft) {
                boxC = TRect{gap, top, gap + clockW, bottom};
                left = 2 * gap + clockW;
            } else {
                left = gap;
                boxC = TRect{2 * gap + f, top, 2 * gap + f + clockW, bottom};
            }
            box = TRect{left, g, left + f, g + e};
        } else {
            int g = roundi(H * mu);
            const int room = W - 2 * g;
            int e = std::max(0, H - 2 * g);
            int f = roundi(e * aspect);
            if (fit(room, f, e)) g = (H - e) / 2;
            box = TRect{(W - f) / 2, g, (W - f) / 2 + f, g + e};
        }
    } else {
        const int g = roundi(W * mu);
        const int f = std::max(0, W - 2 * g);
        const int e = roundi(f / aspect);
        if (fwithclock) {
            clockW = roundi(W * 0.65);
            clockH = roundi(clockW * 0.5);
            if (clockBm) clockBm->SetSize(clockW, clockH);
            const int gap = std::max(0, (H - e - clockH) / 3);
            box = TRect{(W - f) / 2, gap, (W - f) / 2 + f, gap + e};
            boxC = TRect{(W - clockW) / 2, 2 * gap + e, (W - clockW) / 2 + clockW, 2 * gap + e + clockH};
        } else {
            box = TRect{(W - f) / 2, (H - e) / 2, (W - f) / 2 + f, (H - e) / 2 + e};
        }
    }
}

void TlogoControl::redraw() {
    if (backcolour != lastBackColour) {
        lastBackColour = backcolour;
        const std::string path = flogofile;
        setLogoFile(path); // a PNG is composed on the new colour
    }
    if (!clockBm || clockBm->Empty()) return;
    TCanvas* cv = clockBm->Canvas();
    cv->Font.Name = "Calibri";
    cv->Brush.Color = backcolour;
    cv->Brush.Style = bsSolid;
    cv->FillRect(TRect{0, 0, clockBm->Width(), clockBm->Height()});
    cv->Font.Color = clockColour;
    int size = roundi(clockBm->Height() * 0.25);
    cv->Font.setSize(size);
    fontman->align(cv, 0);
    const std::string main = mainText(use24, hour, min), seconds = secondsText(use24, hour, sec);
    const int mainW = cv->TextWidth(main);
    const int x = (clockBm->Width() - mainW - cv->TextWidth(seconds)) / 2;
    cv->TextOut(x, 0, main);
    cv->Font.Color = os->FadeColour(clockColour, backcolour, 50);
    cv->TextOut(x + mainW, 0, seconds);
    int y = roundi(size * 1.8);
    size = roundi(size * 0.4);
    cv->Font.setSize(size);
    fontman->align(cv, 6);
    const TmapLocations* ml = mapLocations;
    fontman->TopTextOut(cv, clockBm->Width() / 2, y, dateText(ml, lastDt, year, month, day));
    y += roundi(size * 1.8);
    if (inEnglish(ml)) fontman->TopTextOut(cv, clockBm->Width() / 2, y, TZname());
    if (HandleAllocated()) InvalidateRect(Handle(), &boxC, false);
}

void TlogoControl::Paint() {
    TKXcontrol::Paint();
    TCanvas* cv = Canvas();
    cv->Brush.Color = backcolour;
    cv->Brush.Style = bsSolid;
    cv->FillRect(ClientRect());
    HDC dc = cv->Handle();
    if (bm && box.Right > box.Left && box.Bottom > box.Top) {
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top, bm->dc(), 0, 0,
                   bm->Width(), bm->Height(), SRCCOPY);
    }
    if (fwithclock && clockBm && !clockBm->Empty())
        BitBlt(dc, boxC.Left, boxC.Top, clockBm->Width(), clockBm->Height(), clockBm->dc(), 0, 0, SRCCOPY);
}

// ---- TglobePage ----

TglobePage::TglobePage(TComponent* AOwner, const std::string& adir, TiniLite* aini,
                       std::unique_ptr<TearthGlobe> renderer)
    : TKXcontrol(AOwner) {
    doCreate(adir, aini, std::move(renderer));
}

TglobePage::TglobePage(HWND aParentWnd, const std::string& adir, TiniLite* aini) : TKXcontrol(nullptr) {
    parentWnd = aParentWnd;
    if (TWinControl* p = FindControl(aParentWnd)) setParent(p);
    doCreate(adir, aini);
    ec->asWallClock = true;
    OnClick = [this](TObject* sender) { doclick(sender); };
    ec->OnClick = OnClick;
    ec->OnMouseMove = [this](TObject* sender, TShiftState shift, int X, int Y) {
        ec->doMouseMove(sender, shift, X, Y);
    };
}

std::function<int()> TglobePage::monitorWidth;

TglobePage::~TglobePage() {
    OnResize = nullptr;
    onMouseEvent = nullptr;
    bm.reset();
}

int TglobePage::currentMonitorWidth() {
    if (monitorWidth) return monitorWidth();
    return os && os->monitors ? os->monitors->getwidth() : 0;
}

bool TglobePage::withclock() const {
    return readSetting(ini, "show clock", std::string("no")) == "yes";
}

std::string TglobePage::logofile() const {
    return readSetting(ini, "logo file", std::string());
}

std::string TglobePage::frameFile(const std::string& dir, const TiniLite* ini) {
    const bool zoomed =
        readSetting(ini, "zoomed", std::string("no")) == "yes" || currentMonitorWidth() >= 2560;
    return dir + (zoomed ? "3840.bin" : "1920.bin");
}

void TglobePage::doCreate(const std::string& adir, TiniLite* aini, std::unique_ptr<TearthGlobe> renderer) {
    setproc("doCreate");
    log("a");
    char step = 'a';
    try {
        tn_sqlite::dllDir = adir;
        ini = aini;
        dir = adir;
        step = 'b';
        const std::string binfile = frameFile(dir, ini);
        const bool zoomed = binfile == dir + "3840.bin";
        ec = new TearthCtrl(nullptr, binfile, std::move(renderer));
        if (zoomed) ec->eg->setZoomed(true);
        ec->setParent(this);
        step = 'c';
        ec->eg->deltaR = readSetting(ini, "rotation", -0.5);
        ec->eg->gb->setCentreLong(readSetting(ini, "centre long", 0.0));
        if (ini) ec->eg->locations->loadfromIni(ini);
        ec->setLLmap(dir + "tz.bin");
        ec->setPlaces(dir + "places.db");
        step = 'd';
        bm = std::make_unique<Tbm24>();
        OnResize = [this](TObject* sender) { doResize(sender); };
        onMouseEvent = [this](TObject* sender) { doMouseEvent(sender); };
        log("b");
    } catch (const std::exception& e) {
        seterr(std::string("step ") + step + ": " + e.what());
        if (!bm) bm = std::make_unique<Tbm24>();
    }
    setproc("");
}

void TglobePage::doResize(TObject*) {
    if (!ec) return;
    setproc("doResize");
    try {
        const int W = Width(), H = Height();
        isPortrait = W < H;
        const bool withClock = withclock();
        const std::string logo = logofile();
        const bool zoomed = ec->eg->zoomed();
        const bool sidePanel = !logo.empty() || withClock;
        int gw = W, gh = H;
        if (isPortrait) {
            if (!zoomed && sidePanel) gh = roundi(H * 0.7);
        } else {
            if (!zoomed && sidePanel) gw = roundi(W * 0.7);
        }
        ec->SetBounds(0, 0, gw, gh);
        if (withClock && !zoomed && logo.empty()) {
            if (cc) {
                cc->pause();
            } else {
                cc = new TclockCtrl(this);
                cc->setBack(dir + "clockface2.bmp");
                cc->use24 = readSetting(ini, "24 hour clock", std::string("no")) == "yes";
                cc->onHour = [this](TObject* sender) { doHour(sender); };
            }
            cc->isPortrait = isPortrait;
            if (isPortrait) {
                cc->SetBounds(0, gh, W, W / 5);
            } else {
                const int b = (W - gw) / 5;
                const int h = roundi(3 * b / cc->aspect);
                cc->SetBounds(gw + b / 2, (H - h) / 2, 3 * b, h);
            }
            cc->setVisible(true);
            cc->OnClick = ec->OnClick;
            cc->resume();
            if (isPortrait)
                bm->setsize(W, H);
            else
                bm->setsize(W - gw + 1, gh);
            redraw();
        } else if (cc) {
            cc->pause();
            cc->setVisible(false);
        }
        if (!logo.empty() && !zoomed) {
            if (!lc) {
                lc = new TlogoControl(this, ini);
                lc->mapLocations = ec->eg->locations.get();
                lc->OnClick = ec->OnClick;
            }
            if (isPortrait)
                lc->SetBounds(0, gh, gw, H - gh);
            else
                lc->SetBounds(gw, 0, W - gw, H);
            lc->setVisible(true);
        } else if (lc) {
            lc->setVisible(false);
        }
    } catch (const std::exception& e) {
        seterr(e.what());
    }
    setproc("");
}

void TglobePage::redraw() {
    bm->fillBlack();
    if (!cc || bm->isEmpty()) return;
    const int W = Width();
    int x = 0, refWidth = 0;
    const int y = cc->Top() + cc->Height() + (os ? os->gp(2) : 2);
    if (isPortrait) {
        x = W / 2;
        refWidth = roundi(W * 0.5);
    } else {
        x = (cc->Left() + cc->Left() + cc->Width()) / 2 - ec->Width();
        refWidth = cc->Width();
    }
    TCanvas* cv = bm->canvas();
    cv->Font.Name = "Calibri";
    const int size = roundi(refWidth / 20.0);
    cv->Font.setSize(size);
    fontman->align(cv, 6);
    cv->Font.Color = 0x00007878;
    cv->Brush.Style = bsClear;
    const TmapLocations* ml = ec->eg->locations.get();
    fontman->TopTextOut(cv, x, y, dateText(ml, cc->lastdt, cc->year, cc->month, cc->day));
    if (inEnglish(ml)) fontman->TopTextOut(cv, x, y + roundi(size * 1.8), TZname());
}

void TglobePage::Paint() {
    TKXcontrol::Paint();
    TCanvas* cv = Canvas();
    cv->Brush.Color = clBlack;
    cv->Brush.Style = bsSolid;
    cv->FillRect(ClientRect());
    if (withclock() && bm && !bm->isEmpty()) bm->Draw(cv, isPortrait ? 0 : ec->Width() - 1, 0);
}

void TglobePage::reenter() {
    setproc("Reenter");
    char step = 'a';
    try {
        ec->eg->locations->reenter(ini); // redraws the labels
        step = 'b';
        backcolour = logofile().empty() ? 0 : readSetting(ini, "back colour", 0);
        step = 'c';
        const bool use24 = readSetting(ini, "24 hour clock", std::string("no")) == "yes";
        if (cc) cc->use24 = use24;
        step = 'd';
        if (lc) {
            lc->use24 = use24;
            lc->clockColour = readSetting(ini, "clock colour", 65535);
            lc->clockLeft = readSetting(ini, "left clock", std::string("no")) == "yes";
            lc->setWithClock(withclock());
            lc->doResize(lc);
            lc->redraw();
        }
        step = 'e';
        doResize(this);
    } catch (const std::exception& e) {
        seterr(std::string("step ") + step + ": " + e.what());
    }
    setproc("");
}

void TglobePage::zoom(bool zoomin) {
    TearthGlobe* eg = ec->eg.get();
    if (zoomin && !eg->zoomed()) {
        eg->setZoomed(true);
        eg->setBinFile(dir + "3840.bin");
    } else if (!zoomin && eg->zoomed()) {
        eg->setZoomed(false);
        eg->setBinFile(dir + (currentMonitorWidth() < 2560 ? "1920.bin" : "3840.bin"));
    }
    doResize(this);
    eg->redraw();
    if (ini) ini->writeString("settings", "zoomed", os->BoolAsStr(eg->zoomed()));
}

void TglobePage::closedown() {
    ec->eg->pause();
    if (withclock() && cc) cc->pause();
    if (ini) ec->eg->locations->closedown(ini);
}

void TglobePage::doclick(TObject*) {
    // Posted: the parent may free this page when it closes, and the click handler still runs.
    PostMessage(parentWnd, WM_CLOSE, 0, 0);
}

void TglobePage::doHour(TObject*) {
    redraw();
    Invalidate();
}

void TglobePage::doMouseEvent(TObject*) {}
