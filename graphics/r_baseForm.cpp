/*
 * Runs a window frame without a system border: it draws the title bar, its buttons, the menu box
 * and the status strip, and turns mouse input into moving, sizing and maximising. A mouse move
 * leaves a code in hit and a cursor on the form, and the press, drag and release handlers act on
 * those two. sizeStatus carries the stage of a resize from the method that changes the size to
 * doResize, which works out fclient and places the contents there. TtabForm adds tabs and left
 * buttons that draw into their own bitmaps, and pages that fill fclient. start comes first, since
 * it makes the bitmaps and handlers; closedown writes the box that start reads back.
 */
#include "r_baseForm.h"

#include "r_Font.h"
#include "r_Monitors.h"
#include "r_log.h"
#include "r_messages.h"
#include "icons.h"
#include "screen.h"
#include "sysutils.h"
#include "unicode.h"

#include <algorithm>
#include <cmath>

// Set by start and cleared by the destructor of the form it points to, so it is null before the
// first start.
TbaseForm* baseform = nullptr;

namespace {

// Without os the number comes back unscaled, so sizes can be asked for before start has run.
int gp(int n) { return os ? os->gp(n) : n; }

TRect boxOf(int l, int t, int w, int h) { return Rect(l, t, l + w, t + h); }

// Edges in the wrong order count as empty too, not just a zero width or height.
bool isEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// The window system's own maximised and minimised states of the frame's window.
bool windowIsZoomed(TWinControl* w) { return w->HandleAllocated() && IsZoomed(w->Handle()); }
bool windowIsIconic(TWinControl* w) { return w->HandleAllocated() && IsIconic(w->Handle()); }

// How long the window system's resizing must rest before the frame lays itself out again.
inline constexpr uint32_t resizeSettleMs = 200;

// A box brought into a work area: at least 1 x 1, no larger than the area, and with its top-left
// corner inside it, so a box saved for a monitor that is gone opens on screen.
TRect intoWorkArea(const TRect& box, const TRect& area) {
    // The inner max keeps the upper bound at 1 or more; std::clamp is undefined when its upper
    // bound lies below the lower one, as it would for an empty area.
    const int w = std::clamp(box.Width(), 1, std::max(area.Width(), 1));
    const int h = std::clamp(box.Height(), 1, std::max(area.Height(), 1));
    // Uses the width already reduced, so the right edge fits as well. A 1280 wide box saved at
    // 3000 goes to 640 in an area 0..1920: clamp(3000, 0, 1920 - 1280).
    const int l = std::clamp(box.Left, area.Left, std::max(area.Left, area.Right - w));
    const int t = std::clamp(box.Top, area.Top, std::max(area.Top, area.Bottom - h));
    return boxOf(l, t, w, h);
}

// Whether the box shares some area with the work area of a monitor.
bool meetsAWorkArea(const TRect& box) {
    // Strict comparison: boxes that merely touch share no pixel. A box ending at 0 does not meet
    // an area starting at 0.
    auto meets = [&](const TRect& r) {
        return std::max(box.Left, r.Left) < std::min(box.Right, r.Right) &&
               std::max(box.Top, r.Top) < std::min(box.Bottom, r.Bottom);
    };
    const int n = Screen ? Screen->MonitorCount() : 0;
    // With no monitor list the single work area from os decides; without os the answer is false.
    if (n == 0) return os && meets(os->workarea());
    for (int i = 0; i < n; ++i)
        if (meets(Screen->Monitors(i)->WorkareaRect)) return true;
    return false;
}

// The work area of the monitor nearest to the box's centre.
TRect nearestWorkArea(const TRect& box) {
    const int n = Screen ? Screen->MonitorCount() : 0;
    // The box itself is the last resort, which makes intoWorkArea leave it where it is.
    if (n == 0) return os ? os->workarea() : box;
    const int cx = (box.Left + box.Right) / 2, cy = (box.Top + box.Bottom) / 2;
    TRect best = Screen->Monitors(0)->WorkareaRect;
    int64_t bestD = -1;
    for (int i = 0; i < n; ++i) {
        const TRect r = Screen->Monitors(i)->WorkareaRect;
        // Horizontal distance from the centre to the area, 0 inside it. Right is exclusive, so a
        // centre at 1920 is 1 away from an area 0..1920.
        const int64_t dx = cx < r.Left ? r.Left - cx : (cx >= r.Right ? cx - r.Right + 1 : 0);
        const int64_t dy = cy < r.Top ? r.Top - cy : (cy >= r.Bottom ? cy - r.Bottom + 1 : 0);
        // Squared distances order the same way as real ones, and 64 bits hold the squares of
        // far-off coordinates from a broken setting.
        const int64_t d = dx * dx + dy * dy;
        // bestD is -1 until the first monitor was measured. An equal distance does not replace the
        // earlier monitor.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = r;
        }
    }
    return best;
}

// The cursor over the whole program (crDefault gives each control its own back).
void setScreenCursor(TControl*, TCursor cursor) {
    if (Screen) Screen->setCursor(cursor);
}

// Used wherever a font name is needed, so drawing works before fontman exists.
std::string sansFont() { return fontman ? fontman->SansSerif() : std::string("Arial"); }

} // namespace

// ---- TbaseForm ----

TbaseForm::~TbaseForm() {
    // Both globals are cleared only if they still name this form; another form that took the place
    // keeps it.
    if (baseform == this) baseform = nullptr;
    if (Application && Application->MainForm == this) Application->MainForm = nullptr;
    iconbm.reset();
    statusBm.reset();
    titlebm.reset();
    titlebm2.reset();
}

// Prepares the form in a fixed order: handlers, saved monitor and box, caption height and colour,
// then the bitmaps and the title that is drawn with them, and at last one layout through doResize.
void TbaseForm::start() {
    baseform = this;
    BorderStyle = bsNone;
    if (!os) os = new Tos();
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { doMouseMove(s, sh, x, y); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseDown(s, b, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { doMouseUp(s, b, sh, x, y); };
    OnMouseLeave = [this](TObject* s) { doMouseLeave(s); };
    OnResize = [this](TObject* s) { doResize(s); };

    TKXini* ini = os->settings();
    const std::string monitorName = ini ? ini->readString("settings", "monitor", "") : std::string();
    if (os->monitors) {
        // A negative answer means the saved monitor was not found, and the current selection
        // stays.
        const int m = os->monitors->findFromFullName(monitorName);
        if (m >= 0) os->monitors->setIndex(m);
    }
    const TRect wa = os->workarea();
    // Centres 1280 x 720 in the work area: with 1920 x 1040 x is 320 and y is 160. lastBox holds
    // edges relative to the work area's corner, not screen positions.
    const int x = (wa.Width() - 1280) / 2, y = (wa.Height() - 720) / 2;
    lastBox = Rect(x, y, x + 1280, y + 720);
    std::string s = ini ? ini->readString("settings", "last box", "") : std::string();
    if (s.empty()) {
        SetBounds(x, y, Width(), Height());
    } else {
        // The text is what closedown wrote: a word and four numbers. Each getnext takes the next
        // field, so the calls stay separate statements; as arguments of one call their order would
        // be unspecified.
        const std::string first = os->getnext(s);
        Position = poDesigned;
        const int a = os->StrToInt(os->getnext(s));
        const int b = os->StrToInt(os->getnext(s));
        const int c = os->StrToInt(os->getnext(s));
        const int d = os->StrToInt(os->getnext(s));
        // After "no" the numbers are left, top, width and height on the screen; after another word
        // they are the four edges of lastBox relative to the work area.
        if (first == "no") {
            // Exactly as saved; only a box that no monitor shows any of (its monitor is gone, or
            // the text is broken) is brought into the nearest work area.
            const TRect box = boxOf(a, b, c, d);
            const TRect r = meetsAWorkArea(box) ? box : intoWorkArea(box, nearestWorkArea(box));
            SetBounds(r.Left, r.Top, r.Width(), r.Height());
        } else {
            // Tells doResize and setMaximized that lastBox came from the settings, so the bounds
            // given to the window below do not overwrite it.
            firstResize = true;
            // A box saved on another desktop is brought back into the work area it is relative to.
            const TRect r = intoWorkArea(Rect(a + wa.Left, b + wa.Top, c + wa.Left, d + wa.Top), wa);
            // Back to relative edges. With a work area at (0, 40), a saved 100,100,1100,820
            // becomes 100,140,1100,860 on screen and returns here as 100,100,1100,820.
            lastBox = Rect(r.Left - wa.Left, r.Top - wa.Top, r.Right - wa.Left, r.Bottom - wa.Top);
            if (Screen && Screen->MonitorCount() > 1 && os->monitors) {
                // An unknown monitor name gives index 0. Covering that monitor puts the window's
                // middle on it, which is what findMonitor looks at when the frame is maximised
                // later. fmaximized is not changed here.
                const int index = std::max(os->monitors->findFromFullName(monitorName), 0);
                TRect m;
                getMonitorRect(index, m);
                if (!isEmpty(m)) {
                    putOnMonitor(index);
                    SetBounds(m.Left, m.Top, m.Width(), m.Height());
                }
            }
        }
    }
    // The bitmaps do not exist yet, so this just stores the height; they are sized from fcapH
    // further down.
    setCapH(gp(22));
    leftx = gp(120);
    statusx = leftx;
    xBox = TRect{};
    fstatusRect = TRect{};
    colour = os->FadeColour(0xEAC8AC, 0, 5);
    menuStr.clear();

    iconbm = std::make_unique<TBitmap>();
    iconbm->setPixelFormat(pf24bit);
    iconbm->SetSize(32, 32);
    // The fill and iconTransparentColour must stay equal: where the picture leaves the fill
    // visible, BitmapToBox is told to treat that colour as transparent. Without a picture file the
    // whole icon is this colour.
    iconbm->Canvas()->Brush.Color = 0x0000FF;
    iconbm->Canvas()->FillRect(Rect(0, 0, 32, 32));
    iconTransparentColour = 0x0000FF;
    // The icon is named after the program: app.exe looks for app.png in resourcedir.
    const std::string iconFile = os->resourcedir + ChangeFileExt(ExtractFileName(ParamStr0()), ".png");
    if (FileExists(iconFile)) {
        TBitmap png;
        if (png.LoadFromFile(iconFile)) iconbm->Canvas()->StretchDraw(Rect(0, 0, 32, 32), &png);
    }

    statusBm = std::make_unique<TBitmap>();
    statusBm->setPixelFormat(pf24bit);
    // Width 10 stands for no room: Paint does not draw the strip at that width and setStatus puts
    // no text in it. doResize gives it the real width.
    statusBm->SetSize(10, std::max(fcapH - 2, 1));
    statusBm->Canvas()->Font.Name = sansFont();
    statusBm->Canvas()->Font.setSize(os->fontsize());
    statusBm->Canvas()->Font.Style = fsBold;
    titlebm = std::make_unique<TBitmap>();
    titlebm2 = std::make_unique<TBitmap>();
    setTitle("CORVATH");
    if (Application)
        Application->OnException = [this](TObject* sender, const std::exception& e) { MyExceptionHandler(sender, e); };
    // doResize clears firstResize, but this first layout is not a sizing by the user, so the flag
    // is put back for the next one.
    const bool restored = firstResize;
    doResize(this);
    firstResize = restored;
}

// Writes the text start parses. A maximised frame saves lastBox, the box to go back to, instead of
// its present size; a normal one at (100, 80) of 1280 x 720 writes "no,100,80,1280,720". Without
// settings nothing is written.
void TbaseForm::closedown() {
    TKXini* ini = os ? os->settings() : nullptr;
    if (!ini) return;
    std::string s;
    if (fmaximized)
        s = "yes," + std::to_string(lastBox.Left) + "," + std::to_string(lastBox.Top) + "," +
            std::to_string(lastBox.Right) + "," + std::to_string(lastBox.Bottom);
    else
        s = "no," + std::to_string(Left()) + "," + std::to_string(Top()) + "," + std::to_string(Width()) + "," +
            std::to_string(Height());
    ini->writestring("settings", "last box", s);
    os->setChanged(this);
}

// Draws the text about twice as large as needed and shrinks it for smooth letters, once on the
// active and once on the inactive background, so Paint just picks a bitmap.
void TbaseForm::setTitle(const std::string& value) {
    // Kept even when the bitmaps are missing, because setCapH draws the title again from it.
    fTitle = value;
    if (!titlebm || !titlebm2 || !os) return;
    const int c = fcapH;
    for (int k = 0; k < 2; ++k) {
        TBitmap* bm = k == 0 ? titlebm.get() : titlebm2.get();
        bm->setPixelFormat(pf24bit);
        // A provisional width, so that there is a canvas to measure on. The height is twice that
        // of the finished strip: 42 for a caption of 22.
        bm->SetSize(300, std::max(2 * c - 2, 1));
        TCanvas* cv = bm->Canvas();
        const bool railway = fontman && fontman->fonts()->IndexOf("Railway") >= 0;
        cv->Font.Name = railway ? std::string("Railway") : sansFont();
        cv->Font.setSize(os->fontsize(16.0));
        cv->Font.Style = 0;
        cv->Brush.Color = k == 0 ? colour : 0xDCDCDC;
        // The letter spacing has to be in force for measuring as well as for drawing, or the width
        // would not fit the text.
        if (fontman) fontman->fontSpace(cv, 16);
        const int w = cv->TextWidth(value);
        bm->SetSize(std::max(w + 2, 1), bm->Height());
        if (fontman) fontman->fontSpace(cv, 16);
        cv->FillRect(Rect(0, 0, bm->Width(), bm->Height()));
        cv->Font.Color = 0xFFFFFF;
        if (fontman) fontman->VCentredText(cv, 1, 0, bm->Height(), value);
        if (fontman) fontman->fontSpace(cv, 0);
        const int W = bm->Width(), H = bm->Height();
        // HALFTONE averages the source pixels when shrinking; the other modes would drop or merge
        // whole rows and columns.
        SetStretchBltMode(bm->dc(), HALFTONE);
        StretchBlt(bm->dc(), 0, 0, std::max(W / 2, 1), std::max(c - 2, 1), bm->dc(), 0, 0, W, H, SRCCOPY);
        // Cuts the bitmap down to its top left quarter, where the reduced picture now lies.
        bm->SetSize(std::max(W / 2, 1), std::max(H / 2, 1));
    }
}

// Everything drawn in the caption depends on its height, so the status bitmap (two rows less, for
// the border lines) and the title follow at once, as far as they exist.
void TbaseForm::setCapH(int value) {
    fcapH = value;
    if (statusBm) statusBm->SetSize(statusBm->Width(), std::max(value - 2, 1));
    if (!fTitle.empty()) setTitle(fTitle);
}

void TbaseForm::SimulateMagnification(double value) {
    if (!os) return;
    // Comes before gp, so that the new caption height uses the new factor.
    os->setMagnify(value);
    setCapH(gp(22));
}

// Gives the smallest box around the work areas of all monitors: 0..1920 and 1920..3840 give
// 0..3840. It can contain places no monitor shows. Without Screen or monitors it is empty.
void TbaseForm::workArea(TRect& rect) {
    rect = TRect{};
    if (!Screen) return;
    const int n = Screen->MonitorCount();
    for (int i = 0; i < n; ++i) {
        const TRect w = Screen->Monitors(i)->WorkareaRect;
        rect = i == 0 ? w
                      : Rect(std::min(rect.Left, w.Left), std::min(rect.Top, w.Top), std::max(rect.Right, w.Right),
                             std::max(rect.Bottom, w.Bottom));
    }
}

// The frame's own way to SetBounds, differing from it by the capital and by the minimum size.
void TbaseForm::setBounds(int x, int y, int width, int height) {
    // Never narrower than the minimum, and never 0 or negative (an edge dragged past the other).
    width = std::max({width, minwidth, 1});
    height = std::max({height, minheight, 1});
    SetBounds(x, y, width, height);
}

// Switches between filling a work area and lastBox. A call that changes nothing leaves sizeStatus
// at 0 and returns before any handler runs.
void TbaseForm::setMaximized(bool value) {
    sizeStatus = 0;
    if (windowIsZoomed(this)) {
        yo("zoomed");
        return;
    }
    if (value == fmaximized) return;
    // The handler is taken off while flags, box and bounds change, so it does not lay out from a
    // half-changed state; it is put back and called once at the end.
    const TNotifyEvent resize = OnResize;
    OnResize = nullptr;
    TRect wa;
    workArea(wa);
    // A box restored at start stays the box to restore to until the window was sized once.
    if (!fmaximized && !firstResize)
        lastBox = Rect(Left() - wa.Left, Top() - wa.Top, Left() + Width() - wa.Left, Top() + Height() - wa.Top);
    firstResize = false;
    fmaximized = value;
    if (value) {
        sizeStatus = 1;
        fclient = Rect(0, fcapH, wa.Width(), wa.Height());
        const int n = Screen ? Screen->MonitorCount() : 0;
        if (n <= 1) {
            // When the work area is as tall as the screen, three rows at the bottom stay
            // uncovered: a height of 1080 gives 1077.
            if (Screen && Screen->Height() == wa.Height())
                setBounds(wa.Left, wa.Top, wa.Width(), wa.Height() - 3);
            else
                setBounds(wa.Left, wa.Top, wa.Width(), wa.Height());
            if (onInternalSizeChanged) onInternalSizeChanged(this);
            if (onMaximized) onMaximized(nullptr);
        } else {
            // Must be asked before setBounds, while the window still stands on the monitor the
            // user had it on.
            const int m = findMonitor();
            const TRect r = Screen->Monitors(m)->WorkareaRect;
            const TRect first = Screen->Monitors(0)->BoundsRect;
            // Equality with the first monitor's full bounds means that nothing of it is reserved;
            // then three rows are left free here as well.
            if (r == first)
                setBounds(r.Left, r.Top, r.Width(), r.Height() - 3);
            else
                setBounds(r.Left, r.Top, r.Width(), r.Height());
        }
    } else {
        // 2 also stands for minimised elsewhere; wm_displaychange does nothing while it is set.
        sizeStatus = 2;
        setBounds(lastBox.Left + wa.Left, lastBox.Top + wa.Top, lastBox.Width(), lastBox.Height());
    }
    OnResize = resize;
    if (OnResize) OnResize(this);
}

// Also has a side effect: the monitor found is written to the settings, from where start picks it
// up.
int TbaseForm::findMonitor() {
    int result = 0;
    const int cx = Left() + Width() / 2, cy = Top() + Height() / 2;
    if (os && os->monitors) {
        // The monitor the window is on, when its middle lies on that one: monitors that are
        // desktops of their own all begin at (0, 0), and the middle lies on each of them. Else
        // the first monitor the middle lies on.
        const HMONITOR on = HandleAllocated() ? MonitorFromWindow(Handle(), MONITOR_DEFAULTTONULL) : nullptr;
        bool found = false;
        for (int i = 0; i < os->monitors->count(); ++i) {
            const TRect b = os->monitors->getBox(i);
            if (!(cx >= b.Left && cx < b.Right && cy >= b.Top && cy < b.Bottom)) continue;
            // The first match is taken, and a later one replaces it if it has the window's own
            // handle. With two monitors both at (0, 0) and the window on the second, result is
            // first 0, then 1.
            if (!found || os->monitors->getItem(i)->handle == reinterpret_cast<intptr_t>(on)) result = i;
            found = true;
        }
        if (TKXini* ini = os->settings()) ini->writestring("settings", "monitor", os->monitors->getFullName(result));
    }
    // The two monitor lists can differ in length, and callers index Screen's with the result.
    if (Screen && result >= Screen->MonitorCount()) result = 0;
    return result;
}

// An index outside the list is ignored, so callers need not check it.
void TbaseForm::putOnMonitor(int index) {
    if (!os || !os->monitors || index < 0 || index >= os->monitors->count()) return;
    SetWindowMonitor(Handle(), reinterpret_cast<HMONITOR>(os->monitors->getItem(index)->handle));
}

// Moves the window to a monitor and centres it there at 1280 x 720, or at two thirds of the
// monitor in a direction where it exceeds 1920 or 1080. A monitor of 2560 x 1440 gives 1707 x 960.
void TbaseForm::setMonitor(int index) {
    if (!os || !os->monitors) return;
    // The list is read anew before the index is checked against its count; an index that no longer
    // exists becomes 0.
    os->monitors->refresh();
    if (index < 0 || index >= os->monitors->count()) index = 0;
    os->monitors->setIndex(index);
    putOnMonitor(index);
    const TRect box = os->monitors->getBox(index);
    int width = 1280, height = 720;
    if (box.Width() > 1920) width = static_cast<int>(std::nearbyint(2.0 * box.Width() / 3));
    if (box.Height() > 1080) height = static_cast<int>(std::nearbyint(2.0 * box.Height() / 3));
    setBounds((box.Left + box.Right - width) / 2, (box.Top + box.Bottom - height) / 2, width, height);
}

void TbaseForm::ResetMonitor() {
    // Cleared before the bounds change, so a resize that follows lays out a normal frame and not a
    // maximised one.
    fmaximized = false;
    setBounds(100, 100, 1000, 720);
}

// Measures the label in the font DrawMenuBox uses, so menuW is known before the first paint; the
// title and the status strip start to the right of it.
void TbaseForm::setOnmenu(const TNotifyEvent& value) {
    fonMenu = value;
    Canvas()->Font.Name = sansFont();
    Canvas()->Font.setSize(os ? os->fontsize(7.0) : 7);
    Canvas()->Font.Style = 0;
    menuW = menuStr.empty() ? gp(6) : Canvas()->TextWidth(menuStr) + gp(12);
}

// Paints the menu box up or pressed. Pressed means one pixel further right and down and no white
// edge. It also sets fmenuBox, which doMouseMove tests and doMouseDown uses to place the menu.
void TbaseForm::DrawMenuBox(bool down) {
    const int c = fcapH, d = down ? 1 : 0;
    TCanvas* cv = Canvas();
    cv->Brush.Color = active ? colour : 0xDCDCDC;
    cv->Font.Name = sansFont();
    cv->Font.setSize(os ? os->fontsize(7.0) : 7);
    cv->Font.Style = 0;
    cv->Font.Color = 0;
    menuW = menuStr.empty() ? gp(6) : cv->TextWidth(menuStr) + gp(12);
    // Wide enough to wipe both positions of the box. With a caption of 22, no label and no scaling
    // it clears 1..24, while the box spans 2..20 up and 3..21 pressed.
    cv->FillRect(Rect(1, 1, c + menuW - gp(4), c - 1));
    fmenuBox = Rect(d + 2, d + 2, c + menuW - gp(8) + d, c - 2 + d);
    cv->Rectangle(fmenuBox);
    if (!down) {
        cv->Pen.Color = 0xFFFFFF;
        cv->MoveTo(fmenuBox.Left, fmenuBox.Bottom);
        cv->LineTo(fmenuBox.Left, fmenuBox.Top);
        cv->LineTo(fmenuBox.Right, fmenuBox.Top);
        cv->Pen.Color = 0;
    }
    if (fontman) fontman->VCentredText(cv, c + d, d, c + d, menuStr);
    if (os && iconbm) os->BitmapToBox(cv, iconbm.get(), Rect(d + 4, d + 4, c - 4 + d, c - 4 + d), iconTransparentColour);
}

// Draws the status strip into its bitmap and straight onto the window, without waiting for a
// paint. Left is the text, shortened if needed; right is frStatus.
void TbaseForm::setStatus(const std::string& value) {
    if (!statusBm || !os) return;
    // Errors raised while drawing end here, so a status text cannot stop the operation that
    // reports it.
    try {
        TCanvas* cv = statusBm->Canvas();
        const int W = statusBm->Width(), H = statusBm->Height();
        cv->Brush.Color = active ? colour : 0xDCDCDC;
        // Too narrow for text: the background alone is shown, and fstatus keeps the text it had.
        if (W < 100) {
            cv->FillRect(Rect(0, 0, W, H));
            Canvas()->Draw(statusx, 1, statusBm.get());
            return;
        }
        // gp(16) is the margin of gp(8) on both sides of the text.
        captionW = cv->TextWidth(value) + gp(16);
        fstatus = value;
        std::string s = value;
        int room = W;
        const int defSize = os->fontsize();
        if (!frStatus.empty()) {
            cv->Font.setSize(defSize);
            cv->Font.Style = 0;
            // What remains for the left text. frStatus is measured in the plain style it is drawn
            // in, then bold is set again for the left text.
            room = W - cv->TextWidth(frStatus) - gp(8);
            cv->Font.Style = fsBold;
        }
        if (captionW > room) {
            // captionW includes the margins, so they come off the room the shortened text may
            // fill.
            s = os->shortenedFilename(cv, room - gp(16), value);
            captionW = cv->TextWidth(s) + gp(16);
        }
        bool attributes = false;
        if (!fname.empty() && fontman) {
            // One entry per character: from the character before the first '[' on, white and
            // bold; the name part of the file (after the last folder separator, '\' or '/', up
            // to the last '.', or to the end without one) white.
            const std::u32string u = utf8ToU32(s);
            fontman->charAtt.assign(u.size(), attRec{});
            const size_t br = u.find(U'[');
            if (br != std::u32string::npos)
                for (size_t i = br == 0 ? 0 : br - 1; i < u.size(); ++i) fontman->charAtt[i] = attRec{0xFFFFFF, fsBold};
            const size_t sep = u.find_last_of(U"\\/");
            const size_t from = sep == std::u32string::npos ? 0 : sep + 1;
            size_t dot = u.rfind(U'.');
            // A dot in a folder name is no extension: in "C:\v1.2\town" it lies before from, and
            // the name runs to the end.
            if (dot == std::u32string::npos || dot < from) dot = u.size();
            for (size_t i = from; i < dot; ++i) fontman->charAtt[i].colour = 0xFFFFFF;
            attributes = true;
        }
        cv->FillRect(Rect(0, 0, W, H));
        cv->Font.Color = active ? 0x800000 : 0x808080;
        if (!frStatus.empty()) {
            cv->Font.setSize(defSize);
            cv->Font.Style = 0;
            const int rx = W - cv->TextWidth(frStatus) - gp(8);
            // The right text is left out when the left one would reach into it.
            if (captionW < rx && fontman) fontman->VCentredText(cv, rx, 0, H - 2, frStatus);
            cv->Font.Style = fsBold;
        }
        if (!fstatus.empty() && fontman) {
            cv->Font.Style = 0;
            cv->Font.Color = statusFontColour;
            const int x = gp(8);
            const size_t br = s.find('[');
            if (!attributes && br != std::string::npos && active) {
                const std::string head = s.substr(0, br);
                fontman->VCentredText(cv, x, 0, H - 2, head);
                const int hx = x + cv->TextWidth(head);
                // Leaves out the bracket and the last character, which is taken to be the closing
                // one: "Zoom [50%]" gives the head "Zoom " and the inner text "50%".
                const std::string inner = s.size() > br + 2 ? s.substr(br + 1, s.size() - br - 2) : std::string();
                cv->Font.Color = 0xFFFFFF;
                cv->Font.Style = fsBold;
                fontman->VCentredText(cv, hx, 0, H - 2, inner);
                cv->Font.Style = 0;
            } else {
                fontman->VCentredText(cv, x, 0, H - 2, s);
            }
        }
        // charAtt belongs to the shared fontman, so it is emptied before other text is drawn.
        if (fontman) fontman->charAtt.clear();
        Canvas()->Draw(statusx, 1, statusBm.get());
    } catch (...) {
    }
}

void TbaseForm::setRStatus(const std::string& value) {
    frStatus = value;
    setStatus(fstatus);
}

// fname is set first, because setStatus colours the text as a file name when it is not empty. It
// stays set, so later status texts are coloured that way too.
void TbaseForm::setFname(const std::string& value) {
    fname = value;
    setStatus(fname);
    if (fontman) fontman->charAtt.clear();
}

// Commands by negative code: maximise, minimise, restore and close; other codes do nothing.
void TbaseForm::doCommand(int command) {
    switch (command) {
    case -1: setMaximized(true); Invalidate(); break;
    case -2: Perform(WM_SYSCOMMAND, SC_MINIMIZE, 0); break; // the window system's, as the button
    case -3: setMaximized(false); Invalidate(); break;
    case -4: Close(); break;
    default: break;
    }
}

void TbaseForm::log(const std::string& s) {
    // The :: is needed: a plain log would find this member instead of the global function.
    if (logging && r_log::log) ::log(std::string(UnitName()) + "." + ClassName() + "." + s);
}

void TbaseForm::MyExceptionHandler(TObject* Sender, const std::exception& E) {
    applicationExceptionHandler(Sender, E, this, onError);
}

// Paints from back to front: body, client border, title bar, buttons from the right, menu box,
// divider, title and status. The hooks come last and so draw over everything here.
void TbaseForm::Paint() {
    TForm::Paint();
    if (!os) return;
    TCanvas* cv = Canvas();
    const int c = fcapH, q = c / 4, h = c / 2, W = Width(), Hh = Height();
    cv->Brush.Color = 0xFFFFFF;
    cv->Brush.Style = bsSolid;
    cv->Pen.Color = 0;
    cv->Pen.Width = 1;
    cv->Rectangle(0, c - 1, W, Hh);
    cv->Pen.Color = 0xC0C0C0;
    cv->Rectangle(fclient.Left - 1, fclient.Top - 1, fclient.Right + 1, fclient.Bottom + 1);
    os->NullFill(cv, fclient);
    cv->Brush.Style = bsSolid;
    cv->Pen.Color = 0;
    cv->Pen.Width = 1;
    cv->Brush.Color = active ? colour : 0xDCDCDC;
    cv->Font.Color = active ? 0xFFFFFF : 0x404040;
    cv->Rectangle(0, 0, W, c);
    cv->Pen.Color = active ? linecolour : 0x808080;
    const int n = onHelp ? 4 : 3;
    for (int i = 1; i <= n; ++i) {
        // Button i starts i caption heights from the right edge. With a width of 1000 and a
        // caption of 22 these are 978 (close), 956 (maximise), 934 (minimise) and 912 (help).
        // doMouseMove tests the same borders.
        const int bx = W - c * i;
        cv->Pen.Width = 1;
        cv->MoveTo(bx, 1);
        cv->LineTo(bx, c - 1);
        const int cx = bx + h + 1;
        switch (i) {
        case 1: {
            cv->Pen.Width = 2;
            const int d = q - 2;
            cv->MoveTo(cx - d, h - d);
            cv->LineTo(cx + d, h + d);
            cv->MoveTo(cx - d, h + d);
            cv->LineTo(cx + d, h - d);
            cv->Pen.Width = 1;
            break;
        }
        case 2:
            cv->Brush.Style = bsClear;
            // Two overlapping boxes stand for restoring, a single one for maximising.
            if (fmaximized) {
                cv->Rectangle(cx - q, h - 2, cx + q - 1, h + q);
                cv->Rectangle(cx - q + 2, h - 4, cx + q + 1, h + q - 2);
            } else {
                cv->Rectangle(cx - q, h - q, cx + q, h + q);
                cv->MoveTo(cx - q, h + q - 2);
                cv->LineTo(cx + q, h + q - 2);
            }
            cv->Brush.Style = bsSolid;
            break;
        case 3:
            cv->Brush.Style = bsClear;
            cv->Rectangle(cx - q, h, cx + q, h + q);
            cv->MoveTo(cx - q, h + q - 2);
            cv->LineTo(cx + q, h + q - 2);
            cv->Brush.Style = bsSolid;
            break;
        case 4: {
            cv->Rectangle(bx, 0, bx + c + 1, c);
            if (active) {
                cv->Brush.Color = 0x0000B4;
                cv->Font.Color = 0xFFFFFF;
                const int g = gp(2);
                cv->FillRect(Rect(bx + g, g, bx + c + 1 - g, c - g));
            }
            if (statusBm) statusBm->SetSize(std::max(W - 4 * c - statusx - 2, 10), statusBm->Height());
            cv->Font.Name = os->fontname().empty() ? sansFont() : os->fontname();
            cv->Font.Style = fsBold;
            cv->Font.setSize(static_cast<int>(std::nearbyint(c * 0.5)));
            if (fontman) {
                // 6 is TA_CENTER, so cx is the middle of the question mark. The old alignment
                // comes back without the centring bits, as the texts after it start at their left
                // end.
                const uint32_t old = fontman->align(cv, 6);
                SetBkMode(cv->RequiredState(), TRANSPARENT);
                fontman->VCentredText(cv, cx, h, "?");
                fontman->align(cv, static_cast<int>(old & ~TA_CENTER));
            }
            cv->Brush.Color = active ? colour : 0xDCDCDC;
            break;
        }
        default: break;
        }
    }
    cv->Font.Name = sansFont();
    if (fonMenu) DrawMenuBox(false);
    if (!isEmpty(xBox)) {
        cv->Brush.Color = os->FadeColour(colour, 0xFFFFFF, 40);
        cv->FillRect(xBox);
        const HDC dc = cv->RequiredState();
        HPEN pen = os->dottedpen(0x0000FF);
        HGDIOBJ old = SelectObject(dc, pen);
        // xBox is four pixels wide around the divider, so Left + 2 is the divider's own position.
        MoveToEx(dc, xBox.Left + 2, xBox.Top, nullptr);
        LineTo(dc, xBox.Left + 2, xBox.Bottom);
        // The old pen goes back first, since a pen still selected into a context must not be
        // deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    TBitmap* t = active ? titlebm.get() : titlebm2.get();
    if (t) cv->Draw(c + q + menuW - 4, 1, t);
    if (fontman) fontman->fontSpace(cv, 0);
    cv->Font.setSize(os->fontsize());
    // With a menu, DrawMenuBox has already drawn the icon inside its box.
    if (!fonMenu && iconbm) os->BitmapToBox(cv, iconbm.get(), Rect(4, 4, c - 4, c - 4), iconTransparentColour);
    if (statusBm && statusBm->Width() > 10) cv->Draw(statusx, 1, statusBm.get());
    cv->Pen.Color = 0;
    cv->Brush.Style = bsClear;
    // The bar's outline once more with an empty brush, to close it over what was painted since.
    cv->Rectangle(0, 0, W, c);
    cv->Brush.Style = bsSolid;
    if (onInternalPaint) onInternalPaint(this);
    if (onPostPaint) onPostPaint(this);
}

// Lays out the frame for its present size: client box, remembered box, status strip and main.
// Callers set sizeStatus first, because it decides whether the contents move.
void TbaseForm::doResize(TObject*) {
    // A minimised window has no size worth laying out or remembering.
    if (windowIsIconic(this)) return;
    const int c = fcapH;
    // A normal frame keeps three pixels at the sides and the bottom for its border; a maximised
    // one has none there.
    fclient = fmaximized ? Rect(0, c, Width(), Height()) : Rect(3, c, Width() - 3, Height() - 3);
    if (!fmaximized && os) {
        // While firstResize is set, lastBox still holds the box from the settings, which one
        // resize may not overwrite.
        if (!firstResize) {
            const TRect wa = os->workarea();
            lastBox = Rect(Left() - wa.Left, Top() - wa.Top, Left() + Width() - wa.Left, Top() + Height() - wa.Top);
        }
        firstResize = false;
    }
    // Goes through WndProc to wm_ncactivate, which draws the caption anew in the colours of the
    // present state.
    if (Visible() && HandleAllocated()) Perform(WM_NCACTIVATE, active ? 1 : 0, 0);
    if (statusBm) {
        const int k = onHelp ? 4 : 3;
        // What the buttons and the start of the strip leave over: 1000 wide, caption 22, help
        // button and statusx 300 give 1000 - 88 - 300 - 2 = 610.
        const int w = Width() - k * c - statusx - 2;
        statusBm->SetSize(w <= 10 ? 10 : w, statusBm->Height());
    }
    setStatus(fstatus);
    // Keeps the strip clear of the title. The max lets it stay further right where tabs have
    // already pushed it.
    if (titlebm) statusx = std::max(statusx, titlebm->Width() + c + menuW + 8);
    // During a drag (4) the contents stay as they are; they are placed once, when the sizing has
    // ended.
    if (main && sizeStatus != 4) main->SetBounds(fclient.Left, fclient.Top, fclient.Width(), fclient.Height());
    if (sizeStatus != 4 && onSizeChanged) onSizeChanged(this);
    Invalidate();
}

// Finds the edge within four pixels of the pointer and records it in the cursor, which edgeResize
// and edgesOf read back. Left and right share a cursor, as do top and bottom, so rightEdge and
// topedge tell them apart; the caller clears both first.
bool TbaseForm::hitedge(int X, int Y) {
    if (fmaximized) return false;
    const int W = Width(), H = Height();
    if (X > W - 4) {
        rightEdge = true;
        setCursor(Y > H - 4 ? crSizeNWSE : crSizeWE);
    } else if (X < 4) {
        setCursor(Y > H - 4 ? crSizeNESW : crSizeWE);
    } else if (Y > H - 4) {
        setCursor(crSizeNS);
    } else if (Y < 4) {
        topedge = true;
        setCursor(crSizeNS);
    } else {
        return false;
    }
    return true;
}

// X and Y are relative to the window. Dragging the right or bottom edge makes them the new width
// or height; dragging the left or top edge moves the corner and takes the same amount off the
// size.
void TbaseForm::edgeResize(int X, int Y) {
    const int L = Left(), T = Top(), W = Width(), H = Height();
    switch (Cursor()) {
    case crSizeWE:
        if (rightEdge)
            setBounds(L, T, X, H);
        else
            setBounds(L + std::min(X, W - std::max(minwidth, 1)), T, W - X, H);
        break;
    case crSizeNWSE: setBounds(L, T, X, Y); break;
    case crSizeNS:
        if (topedge)
            setBounds(L, T + std::min(Y, H - std::max(minheight, 1)), W, H - Y);
        else
            setBounds(L, T, W, Y);
        break;
    case crSizeNESW: setBounds(L + std::min(X, W - std::max(minwidth, 1)), T, W - X, Y); break;
    default: break;
    }
}

// With bit 8 of Shift set, the hit found earlier is kept and acted on; otherwise hit is found
// anew. Its codes: 1 title bar, 2 minimise, 3 maximise, 4 close, 5 edge, 6 menu box, 7 menu box
// pressed, 8 divider, 9 status, 10 help.
void TbaseForm::doMouseMove(TObject*, TShiftState Shift, int X, int Y) {
    if (Shift & 8) {
        switch (hit) {
        case 1:
        // The pointer position is relative to the window, which follows it, so the distance from
        // the point pressed is the step still to go. x0 and y0 therefore stay as they were at the
        // press.
        case 9: setBounds(Left() + X - x0, Top() + Y - y0, Width(), Height()); break;
        case 5:
            // Set before the size changes, so that a resize caused by it leaves the contents
            // alone.
            sizeStatus = 4;
            edgeResize(X, Y);
            if (onSizeChanged) onSizeChanged(this);
            break;
        case 8:
            mouseX = X;
            if (onMoveX) onMoveX(this);
            break;
        default: break;
        }
    } else {
        // Remembered to notice entering and leaving the status area.
        const int prior = hit;
        if (hit == 7) DrawMenuBox(false);
        hit = 0;
        rightEdge = false;
        topedge = false;
        const int c = fcapH, W = Width();
        if (fonMenu && os && os->PtInRect(fmenuBox, X, Y)) {
            hit = 6;
            setCursor(crHandPoint);
        } else if (hitedge(X, Y)) {
            hit = 5;
        } else {
            setCursor(crDefault);
            hit = 0;
            if (Y < c) {
                hit = 1;
                // Later tests override earlier ones. With a width of 1000 and a caption of 22, X =
                // 960 passes 934 and 956 but not 978, so hit ends as 3. Divider and status come
                // last and win.
                if (onHelp && X > W - 4 * c) hit = 10;
                if (X > W - 3 * c) hit = 2;
                if (X > W - 2 * c) hit = 3;
                if (X > W - c) hit = 4;
                if (os && os->PtInRect(xBox, X, Y)) hit = 8;
                if (onOverStatus && os && os->PtInRect(fstatusRect, X, Y)) hit = 9;
            }
            switch (hit) {
            case 1: setCursor(fmaximized ? crDefault : crSizeAll); break;
            case 8: setCursor(crSizeWE); break;
            case 9:
                setCursor(crSizeAll);
                // Called once on entering with the form as sender, and once on leaving with null.
                if (prior != 9 && onOverStatus) onOverStatus(this);
                break;
            case 2:
            case 3:
            case 4:
            case 10: setCursor(crHandPoint); break;
            default: break;
            }
            if (hit != 9 && prior == 9 && onOverStatus) onOverStatus(nullptr);
        }
    }
    if (hit == 10 && !helpHint.empty()) {
        Hint = helpHint;
        ShowHint = true;
    } else {
        ShowHint = false;
        Hint.clear();
    }
}

namespace {
// The window edges an edge cursor of the frame stands for.
int edgesOf(TCursor cursor, bool rightEdge, bool topedge) {
    // Reads the cursor the same way edgeResize does; a cursor that is no edge gives 0.
    switch (cursor) {
    case crSizeWE: return rightEdge ? EDGE_RIGHT : EDGE_LEFT;
    case crSizeNWSE: return EDGE_RIGHT | EDGE_BOTTOM;
    case crSizeNESW: return EDGE_LEFT | EDGE_BOTTOM;
    case crSizeNS: return topedge ? EDGE_TOP : EDGE_BOTTOM;
    default: return 0;
    }
}
} // namespace

void TbaseForm::doMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    // The point pressed is the fixed reference for dragging in doMouseMove.
    x0 = X;
    y0 = Y;
    sizeStatus = 0;
    // Where the window system keeps placement to itself, it follows the pointer for the frame; the
    // frame's own moves then do nothing.
    if (WindowSystemPlacesWindows() && (hit == 1 || hit == 9 || hit == 5)) {
        const bool started = hit == 5 ? StartSystemResize(Handle(), edgesOf(Cursor(), rightEdge, topedge))
                                      : StartSystemMove(Handle());
        if (started) {
            // The window system now does the dragging, so the moves and the release that follow
            // find nothing to act on. If it did not start, the frame drags by itself below.
            hit = 0;
            return;
        }
    }
    switch (hit) {
    case 2:
        // The window system minimises; its WM_SIZE tells the frame.
        sizeStatus = 2;
        Perform(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    case 3:
        // Handlers are told before and after the switch; onMaximized gets null before and the form
        // after. sizeStatus is set twice because setMaximized overwrites it.
        sizeStatus = fmaximized ? 1 : 3;
        if (onInternalSizeChanged) onInternalSizeChanged(this);
        if (onMaximized) onMaximized(nullptr);
        setMaximized(!fmaximized);
        Invalidate();
        sizeStatus = fmaximized ? 1 : 3;
        if (onInternalSizeChanged) onInternalSizeChanged(this);
        if (onMaximized) onMaximized(this);
        break;
    case 4: Close(); break;
    case 6:
        // Draws first, since this shifts fmenuBox, whose lower left corner then becomes the menu's
        // position on the screen.
        DrawMenuBox(true);
        // 7 makes the next move without a button, or the release, draw the box up again.
        hit = 7;
        menuXY = ClientToScreen(Point(fmenuBox.Left, fmenuBox.Bottom));
        if (fonMenu) fonMenu(this);
        break;
    case 10:
        if (onHelp) onHelp(this);
        break;
    default: break;
    }
}

void TbaseForm::doMouseUp(TObject*, TMouseButton, TShiftState, int X, int Y) {
    x0 = X;
    y0 = Y;
    switch (hit) {
    case 5:
        // 5 means finished: doResize now places the contents and TtabForm lays out the page.
        sizeStatus = 5;
        edgeResize(X, Y);
        if (main) main->SetBounds(fclient.Left, fclient.Top, fclient.Width(), fclient.Height());
        if (onInternalSizeChanged) onInternalSizeChanged(this);
        if (onSizeChanged) onSizeChanged(this);
        setCursor(crDefault);
        break;
    case 7: DrawMenuBox(false); break;
    case 8:
        // The null sender tells the handler that the divider drag is over.
        if (onMoveX) onMoveX(nullptr);
        break;
    default: break;
    }
    hit = 0;
}

// Leaving the window brings no further move, so leaving the status area is reported here.
void TbaseForm::doMouseLeave(TObject*) {
    if (onOverStatus && hit == 9) {
        onOverStatus(nullptr);
        hit = 0;
        Hint.clear();
    }
}

void TbaseForm::doDblClick(TObject*) {
    // Only the free part of the title bar reacts; a double click on a button or an edge does
    // nothing more.
    if (hit != 1) return;
    hit = 0;
    setMaximized(!fmaximized);
    Invalidate();
}

// Fits the frame to changed monitors and ends maximised. It goes through the normal state because
// setMaximized ignores a value that is already set, and setMonitor puts the window where
// findMonitor will look for it.
void TbaseForm::wm_displaychange() {
    if (sizeStatus == 2) return;
    setMaximized(false);
    setMonitor(os && os->monitors ? os->monitors->currentIndex() : 0);
    setMaximized(true);
}

void TbaseForm::wm_ncactivate(bool wParam) {
    // Set before setStatus, which chooses its colours by it.
    active = wParam;
    setStatus(fstatus);
    Invalidate();
    if (onActivate) onActivate(this);
}

// Handles three cases: minimised, back from minimised, and an ordinary size change, whose layout
// is put off by the timer.
void TbaseForm::wm_size(TMessage& msg) {
    if (msg.WParam == SIZE_MINIMIZED) {
        // Remembered so that the next size message is taken as the return from the task bar.
        iconic = true;
        sizeStatus = 2;
        if (onSizeChanged) onSizeChanged(this);
        return;
    }
    if (iconic) {
        // Restored from the task bar: the frame is as it was before.
        iconic = false;
        TForm::WndProc(msg);
        sizeStatus = fmaximized ? 1 : 3;
        if (OnResize) OnResize(this);
        return;
    }
    // The window system resizes: the layout waits until its resizing rests.
    sizeStatus = 4;
    TForm::WndProc(msg);
    if (onSizeChanged) onSizeChanged(this);
    if (!settle) {
        settle = std::make_unique<TTimer>(nullptr);
        settle->setEnabled(false);
        settle->setInterval(resizeSettleMs);
        // The timer belongs to the form, so this does not outlive the pointer it holds.
        settle->OnTimer = [this](TObject*) {
            settle->setEnabled(false);
            // Another stage, such as the end of a mouse drag, has meanwhile taken over the layout.
            if (sizeStatus != 4) return;
            sizeStatus = 5;
            if (OnResize) OnResize(this);
        };
    }
    // Off and on restarts the wait, so a stream of size messages gives one layout, 200 ms after
    // the last.
    settle->setEnabled(false);
    settle->setEnabled(true);
}

void TbaseForm::WndProc(TMessage& msg) {
    switch (msg.Msg) {
    case WM_DISPLAYCHANGE: wm_displaychange(); return;
    case WM_NCACTIVATE:
        // The base class goes first, so the frame's own caption is drawn after whatever it does.
        TForm::WndProc(msg);
        wm_ncactivate(msg.WParam == 1);
        return;
    // Reports the background as erased. Paint fills the whole window, and erasing before that
    // would flicker.
    case WM_ERASEBKGND: msg.Result = 1; return;
    case WM_LBUTTONDBLCLK: doDblClick(this); return;
    case WM_SIZE: wm_size(msg); return;
    default: TForm::WndProc(msg);
    }
}

// ---- TformTab ----

TformTab::TformTab(TComponent* aowner) : TKXcontrol(aowner), bm(std::make_unique<TBitmap>()) {
    bm->setPixelFormat(pf24bit);
    // One pixel wide until setname measures the caption; the height is final and passed on to the
    // control.
    bm->SetSize(1, gp(18));
    setHeight(bm->Height());
    selcolour = os ? os->selColour : 0x80503C;
    bm->Canvas()->Font.Name = sansFont();
    bm->Canvas()->Font.setSize(os ? os->fontsize() : 8);
    setCursor(crHandPoint);
}

TformTab::~TformTab() { bm.reset(); }

// The font of the bitmap measures the name, and the control takes the bitmap's size, so picture
// and control match before redraw.
void TformTab::setname(const std::string& value) {
    fname = value;
    bm->SetSize(bm->Canvas()->TextWidth(value) + gp(16), bm->Height());
    setWidth(bm->Width());
    redraw();
}

// Changes the height alone; a redraw has to follow, as redrawtabs does when it places the tab.
void TformTab::setshort(bool value) {
    fshort = value;
    bm->SetSize(bm->Width(), value ? gp(16) : gp(18));
    setHeight(bm->Height());
}

// Draws the tab into its bitmap in one of three looks: selected, selectable, or greyed because the
// tab is disabled or the form inactive. It needs form and os.
void TformTab::redraw() {
    if (!form || !os) return;
    TCanvas* cv = bm->Canvas();
    const int W = bm->Width(), H = bm->Height();
    const bool on = form->active && Enabled();
    if (form->fsel == this) {
        cv->Brush.Color = form->active ? selcolour : 0x808080;
        cv->Font.Color = 0xFFFFFF;
    } else if (on) {
        cv->Brush.Color = nonselcolour;
        cv->Font.Color = nonSelFontColour;
    } else {
        cv->Brush.Color = form->disabledColour;
        cv->Font.Color = 0xC0C0C0;
    }
    int corner;
    if (on) {
        cv->Pen.Color = fshort ? 0x808080 : 0;
        corner = backcolour;
    } else {
        cv->Pen.Color = os->FadeColour(cv->Brush.Color, 0, 50);
        corner = os->FadeColour(cv->Brush.Color, 0, 25);
    }
    cv->Brush.Style = bsSolid;
    cv->Rectangle(0, 0, W, H);
    SetBkMode(cv->RequiredState(), TRANSPARENT);
    if (fontman) fontman->VCentredText(cv, gp(8), 0, H, fname);
    // Three pixels in both upper corners take the colour behind the tab, and the pixel diagonally
    // inside takes the border colour, which makes the corners look round.
    for (const TPoint p : {Point(0, 0), Point(1, 0), Point(0, 1), Point(W - 1, 0), Point(W - 2, 0), Point(W - 1, 1)})
        cv->setPixels(p.X, p.Y, corner);
    cv->setPixels(1, 1, cv->Pen.Color);
    cv->setPixels(W - 2, 1, cv->Pen.Color);
    cv->Pen.Color = 0;
    cv->MoveTo(0, H - 1);
    cv->LineTo(W, H - 1);
    Invalidate();
}

void TformTab::Paint() {
    TKXcontrol::Paint();
    Canvas()->Draw(0, 0, bm.get());
}

// ---- TformButton ----

TformButton::TformButton(TComponent* aowner) : TKXcontrol(aowner), bm(std::make_unique<TBitmap>()) {
    bm->setPixelFormat(pf24bit);
    bm->SetSize(1, gp(18));
    setHeight(bm->Height());
    bm->Canvas()->Font.Name = sansFont();
    bm->Canvas()->Font.setSize(os ? os->fontsize() : 8);
    setCursor(crHandPoint);
}

TformButton::~TformButton() { bm.reset(); }

void TformButton::setname(const std::string& value) {
    fname = value;
    int w = bm->Canvas()->TextWidth(value) + gp(8);
    // Types 1 to 6 show a sign at the right end and need room for it.
    if (ftype >= 1 && ftype <= 6) w += gp(12);
    bm->SetSize(w, bm->Height());
    setWidth(w);
    redraw();
}

void TformButton::setType(int value) {
    ftype = value;
    // setname knows how wide text and sign are together; without text the button has a fixed
    // width.
    if (!fname.empty()) {
        setname(fname);
    } else {
        bm->SetSize(gp(16), bm->Height());
        setWidth(bm->Width());
        redraw();
    }
}

// Disables the button and notes the reason, so that redraw hatches it; the hatching shows after
// the next redraw.
void TformButton::setProhibit(bool value) {
    setEnabled(!value);
    fProhibit = value;
}

void TformButton::redraw() {
    if (!os) return;
    TCanvas* cv = bm->Canvas();
    const int W = bm->Width(), H = bm->Height();
    int fill, ink;
    if (active && Enabled()) {
        fill = os->FadeColour(colour, 0xFFFFFF, 25);
        ink = 0xA03C3C;
    } else if (active) {
        fill = os->FadeColour(colour, 0xFFFFFF, 50);
        ink = 0xC0C0C0;
    } else {
        fill = 0xDCDCDC;
        ink = 0xC0C0C0;
    }
    cv->Brush.Color = fill;
    cv->Brush.Style = bsSolid;
    cv->FillRect(Rect(0, 0, W, H));
    const HDC dc = cv->RequiredState();
    HPEN pen = os->dottedpen(ink);
    HGDIOBJ old = SelectObject(dc, pen);
    // The empty brush keeps the fill under the dotted border. It is a stock object and needs no
    // deleting.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, 0, 0, W, H);
    SelectObject(dc, old);
    DeleteObject(pen);
    // The context was changed behind the canvas's back; this makes the canvas select its own pen
    // and brush again before it draws on.
    cv->Refresh();
    cv->Font.Color = ink;
    SetBkMode(cv->RequiredState(), TRANSPARENT);
    if (fontman) fontman->VCentredText(cv, gp(4), 0, H, fname);
    const int m = fname.empty() ? gp(14) : gp(12);
    const int glyph = Enabled() && form && form->active ? 0xFF0000 : ink;
    if (ftype == 1 || ftype == 2 || ftype == 5 || ftype == 6) {
        const bool plus = ftype == 1 || ftype == 5;
        // q is half the sign's width, and cx puts its left end at W - m. With W 60, H 18 and m 12
        // a plus has q 3 and cx 51, so its bar runs from 48 to 54.
        const int cy = H / 2, q = H / 4 - (plus ? 1 : 0), cx = W - m + q;
        cv->Brush.Color = glyph;
        cv->FillRect(Rect(cx - q, cy - 1, cx + q, cy + 1));
        if (plus) cv->FillRect(Rect(cx - 1, cy - q, cx + 1, cy + q + 1));
    } else if (ftype == 3 || ftype == 4) {
        cv->Font.Name = "Arial";
        cv->Font.Color = glyph;
        if (fontman) fontman->VCentredText(cv, W - m, 0, H, ftype == 3 ? "\xE2\x96\xBA" : "\xE2\x97\x84");
        // The name's font comes back, because setname measures with this canvas.
        cv->Font.Name = sansFont();
        cv->Font.setSize(os->fontsize());
    }
    if (fProhibit) {
        cv->Pen.Color = 0xA0A0FF;
        // Slanted lines from the left edge down to the bottom: with H 18 from (0, 0) to (18, 18),
        // then from (0, 3) to (15, 18), and so on.
        for (int y = 0; y < H; y += 3) {
            cv->MoveTo(0, y);
            cv->LineTo(H - y, H);
        }
    }
    Invalidate();
}

void TformButton::Paint() {
    TKXcontrol::Paint();
    Canvas()->Draw(0, 0, bm.get());
}

// ---- TtabForm ----

TtabForm::~TtabForm() {
    *alive = false;
    // alive is false by now, so callbacks still held by Application or a running delay do nothing
    // while the tabs go.
    for (TformTab* t : a) delete t;
    for (TformButton* x : b) delete x;
    a.clear();
    b.clear();
    fsel = nullptr;
    priorTab = nullptr;
}

// The base start runs first, because the OnResize it sets is replaced here with the tab form's
// own.
void TtabForm::start() {
    TbaseForm::start();
    // The limits come before setx, which clamps to them.
    minXdivide = 200;
    maxXdivide = 400;
    setx(200);
    setCapH(gp(22));
    disabledColour = 0xFFFFFF;
    onMoveX = [this](TObject* s) { doMoveX(s); };
    OnResize = [this](TObject* s) { doResize(s); };
    onInternalSizeChanged = [this](TObject* s) { doResize(s); };
    onInternalPaint = [this](TObject* s) { doPaint2(s); };
    if (Application) {
        // Application can outlive this form. The weak pointer fails once the form is gone, and the
        // flag is false while it is being destroyed.
        std::weak_ptr<bool> live = alive;
        Application->OnActivate = [this, live](TObject* s) {
            if (auto l = live.lock(); l && *l) doActivate(s);
        };
        Application->OnDeactivate = [this, live](TObject* s) {
            if (auto l = live.lock(); l && *l) doDeActivate(s);
        };
    }
}

TformTab* TtabForm::add(const std::string& name, int id) {
    auto* t = new TformTab(this);
    t->backcolour = colour;
    // Before setname, whose redraw returns without drawing when form is missing.
    t->form = this;
    t->setname(name);
    t->id = id;
    t->OnClick = [this](TObject* s) { doClick(s); };
    // The form deletes the tab in its destructor; the caller gets a pointer to use, not to delete.
    a.push_back(t);
    return t;
}

TformButton* TtabForm::addLeftButton(const std::string& name, int id) {
    auto* x = new TformButton(this);
    x->colour = colour;
    x->form = this;
    x->setname(name);
    x->id = id;
    x->OnClick = [this](TObject* s) { doClick(s); };
    b.push_back(x);
    return x;
}

// With duplicate ids the last tab added wins; null when none has the id.
TformTab* TtabForm::find(int id) const {
    TformTab* result = nullptr;
    for (TformTab* t : a)
        if (t->id == id) result = t;
    return result;
}

// Same as a click on the tab, handlers included; an index outside the list does nothing.
void TtabForm::selectTab(int index) {
    if (index < 0 || index >= getCount()) return;
    doClick(a[static_cast<size_t>(index)]);
}

// Changes the highlighted tab alone, without showing its page or calling the tab handlers as
// doClick does. With null, redrawtabs selects the first tab.
void TtabForm::setSel(TformTab* value) {
    if (value == fsel) return;
    fsel = value;
    redrawtabs();
}

void TtabForm::redrawtabs() { redrawtabs(true); }

void TtabForm::redrawtabs(bool startFirst) {
    // 7 switches off both this and doResize.
    if (sizeStatus == 7) return;
    if (startFirst && !fsel && !a.empty()) {
        // With nothing selected the first tab is clicked, and doClick comes back here with fsel
        // set, so this call has nothing left to do.
        doClick(a.front());
        return;
    }
    log("redrawtabs a");
    // Before a monitor was selected its factor is 0: the magnification then stays as it is.
    if (os && os->monitors && os->monitors->si && os->monitors->si->fmagnify != 0)
        os->setMagnify(os->fffontMagnification / os->monitors->si->fmagnify);
    setCapH(gp(22));
    const int c = fcapH;
    // fx is an unscaled position, so it goes through gp here; doMoveX converts the other way.
    int x = gp(fx + 4);
    for (TformTab* t : a) {
        if (!t->Visible()) continue;
        t->setParent(this);
        // Set on the caption's lower edge, so short tabs start lower. Hidden tabs were skipped and
        // leave no gap.
        t->SetBounds(x, c - t->Height(), t->Width(), t->Height());
        t->redraw();
        x += gp(2) + t->Width() + t->spacer;
        // Ends up behind the last visible tab. Unscaled, with fx 200, tabs of 60 and 80 and no
        // spacer, x goes 204, 266, 348, and the status starts at 348.
        statusx = x;
    }
    // Reckons with four buttons; without the help button one caption height is given back.
    int w = Width() - 4 * c - statusx - 2;
    if (w <= 10)
        w = 10;
    else if (!onHelp)
        w += c;
    if (statusBm) statusBm->SetSize(w, statusBm->Height());
    fstatusRect = Rect(statusx, 0, statusx + w, c);
    RefreshButtons();
    log("redrawtabs b");
}

void TtabForm::RefreshButtons() {
    if (b.empty()) return;
    const int c = fcapH;
    // Runs from the divider to the left, so the first button is the rightmost. Unscaled, with fx
    // 200, a button of 50 lies at 146..196 and the next one ends at 144.
    int x = gp(fx - 4);
    for (TformButton* t : b) {
        if (!t->Visible()) continue;
        t->setParent(this);
        t->SetBounds(x - t->Width(), (c - t->Height()) / 2, t->Width(), t->Height());
        t->active = active;
        t->redraw();
        t->Repaint();
        x -= gp(2) + t->Width();
    }
}

// Writes straight onto the window, ending eight pixels before the divider. The old text is wiped
// by measuring it again, so fleft must hold exactly what was drawn last.
void TtabForm::setLeftStatus(const std::string& value) {
    if (!active || value == fleft) return;
    TCanvas* cv = Canvas();
    const int c = fcapH;
    if (!fleft.empty()) {
        cv->Brush.Color = colour;
        cv->FillRect(Rect(fx - 8 - cv->TextWidth(fleft), 1, fx - 4, c - 2));
    }
    if (!value.empty()) {
        cv->Font.Color = 0xFF0000;
        SetBkMode(cv->RequiredState(), TRANSPARENT);
        if (fontman) fontman->VCentredText(cv, fx - 8 - cv->TextWidth(value), 0, c, value);
    }
    fleft = value;
}

void TtabForm::setx(int value) {
    // The inner max keeps the bounds in order when maxXdivide is below minXdivide.
    value = std::clamp(value, minXdivide, std::max(minXdivide, maxXdivide));
    fx = value;
    // Without a handler for the divider xBox stays empty, so it is neither painted nor hit.
    if (onXdivide) xBox = Rect(value - 2, 1, value + 2, fcapH - 1);
}

// Serves tabs and left buttons. A tab click saves the old tab's status text, fetches and sizes the
// new page, shows it alone and then reports the selection. Clicking the selected tab again runs
// the same steps, which doResize2 uses to lay it out.
void TtabForm::doClick(TObject* Sender) {
    // The cursor comes back whatever the handlers raise.
    struct CursorBack {
        TControl* c;
        ~CursorBack() { setScreenCursor(c, crDefault); }
    } back{this};
    if (auto* button = dynamic_cast<TformButton*>(Sender)) {
        if (onButton) onButton(button);
        active = true;
        redrawtabs();
        return;
    }
    auto* tab = dynamic_cast<TformTab*>(Sender);
    if (!tab || !tab->Enabled()) return;
    setScreenCursor(this, crHourGlass);
    if (fsel) {
        if (onLeaveTab) onLeaveTab(fsel);
        // Each tab has its own status text, shown again when the tab comes back.
        fsel->currentStatusStr = fstatus;
    }
    fsel = tab;
    // A page can be made at the first visit; the handler may also leave it null, and then no page
    // is shown.
    if (!tab->page && onNeedpage) onNeedpage(tab);
    if (tab->page) tab->page->SetBounds(fclient.Left, fclient.Top, fclient.Width(), fclient.Height());
    for (TformTab* t : a)
        if (t->page) {
            t->page->setVisible(t == fsel);
        }
    // Comes before setStatus, since it sets where the strip starts and how wide it is.
    redrawtabs();
    setStatus(tab->currentStatusStr);
    if (onSelect) onSelect(tab);
    priorTab = tab;
}

void TtabForm::doActivate(TObject*) {
    active = true;
    redrawtabs();
    if (onActivateForm) onActivateForm(this);
}

void TtabForm::doDeActivate(TObject*) {
    active = false;
    redrawtabs();
    if (onActivateForm) onActivateForm(this);
}

// Lets the base lay out the frame, then treats the page by stage: at once when sizing has finished
// (5), a little later after maximising or restoring (1 and 3), otherwise not at all.
void TtabForm::doResize(TObject* Sender) {
    if (sizeStatus == 7) return;
    TbaseForm::doResize(Sender);
    if (windowIsIconic(this) || !fsel) return;
    switch (sizeStatus) {
    case 1:
    case 3: {
        // Moves the page out of view to the right, so the note doPaint2 draws can be seen until
        // the delayed layout.
        if (fsel->page) fsel->page->setLeft(fclient.Right + 20);
        Invalidate();
        if (os) {
            std::weak_ptr<bool> live = alive;
            // The form may be gone when the delay ends, so the callback checks alive first.
            os->delay(20, [this, live](TObject* s) {
                if (auto l = live.lock(); l && *l) doResize2(s);
            }, this);
        }
        break;
    }
    case 5: doResize2(Sender); break;
    default: break;
    }
}

void TtabForm::doResize2(TObject*) {
    // Cleared first, so that doPaint2 stops drawing its note and a resize from here does not start
    // another round. It is cleared again at the end because handlers run in between.
    sizeStatus = 0;
    setScreenCursor(this, crHourGlass);
    if (fsel && fsel->page) fsel->page->SetBounds(fclient.Left, fclient.Top, fclient.Width(), fclient.Height());
    if (fsel) doClick(fsel);
    sizeStatus = 0;
    setScreenCursor(this, crDefault);
}

void TtabForm::doMoveX(TObject* Sender) {
    // mouseX is in screen pixels, while setx takes the unscaled position.
    if (os) setx(os->shrinkPixels(mouseX));
    // The base version on purpose: the frame is laid out again without laying out the page at each
    // step of the drag.
    TbaseForm::doResize(this);
    // Passes the sender on, so the handler sees null when the drag has ended.
    if (onXdivide) onXdivide(Sender);
}

// Shows a note in the middle of the client box while the page is moved away or not there yet.
void TtabForm::doPaint2(TObject*) {
    if (sizeStatus != 1 && sizeStatus != 3 && sizeStatus != 6) return;
    TCanvas* cv = Canvas();
    cv->Font.Color = 0;
    cv->Font.setSize(os ? os->fontsize(12.0) : 12);
    cv->Font.Style = 0;
    if (!fontman) return;
    const uint32_t old = fontman->align(cv, 6);
    fontman->spacing(cv, 8);
    SetBkMode(cv->RequiredState(), TRANSPARENT);
    // Four tenths of the way down: a client height of 700 puts the text 280 below its top.
    fontman->TopTextOut(cv, fclient.Width() / 2 + fclient.Left,
                        static_cast<int>(std::nearbyint(0.4 * fclient.Height())) + fclient.Top,
                        sizeStatus == 6 ? "initializing..." : "resizing...");
    fontman->spacing(cv, 0);
    cv->Font.setSize(os ? os->fontsize() : 8);
    fontman->align(cv, static_cast<int>(old & ~uint32_t{TA_CENTER}));
}
