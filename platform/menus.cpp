// Popup menus: the menus' items, the menu loop with its windows, and the class library's popup
// menus and popup list.
#include "menus.h"

#include "formsimpl.h"
#include "graphics.h"
#include "screen.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <map>

using namespace forms_internal;

// Keeps menus in a table keyed by handle and runs a modal loop that shows them as windows and
// reports the chosen command. TPopupMenu::Popup turns its tree of TMenuItem into such menus,
// tracks them with the popup list's hidden window as owner, and then destroys them. The choice
// comes back as a posted WM_COMMAND, which the list offers to its menus until one finds the item
// and clicks it. While a loop runs, activeLoop gets events through MenuLoopFilter and no second
// loop can start. A popup menu is registered only if PopupList exists when it is made.
TPopupList* PopupList = nullptr;

// ---- the menus ----

namespace {
// The flags decide how an entry is treated. One that is both owner-drawn and a separator is
// measured and painted as owner-drawn, while setHot and step still pass over it.
struct TMenuEntry {
    uint32_t flags = 0;
    uintptr_t id = 0;  // the command, or the submenu's handle for MF_POPUP
    std::string text;  // MF_STRING
    uintptr_t data = 0; // MF_OWNERDRAW
    bool separator() const { return (flags & MF_SEPARATOR) != 0; }
    bool popup() const { return (flags & MF_POPUP) != 0; }
    bool disabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) != 0; }
    bool ownerDrawn() const { return (flags & MF_OWNERDRAW) != 0; }
};
struct TMenuData {
    std::vector<TMenuEntry> items;
};

// Menus live on the user-interface thread.
std::map<uintptr_t, TMenuData>& menuTable() {
    // Built on first use. A map's nodes stay in place, so a TMenuData pointer remains good while
    // other menus are added or erased.
    static std::map<uintptr_t, TMenuData> table;
    return table;
}
// The number only goes up, so the handle of a destroyed menu is not given to a later one and finds
// nothing in the table.
uintptr_t nextMenuId = 0x10000;

// The handle is only looked up as a number, never followed, so a null or stale one gives nullptr.
// The pointer is good until that menu is destroyed.
TMenuData* menuOf(HMENU menu) {
    auto it = menuTable().find(reinterpret_cast<uintptr_t>(menu));
    return it == menuTable().end() ? nullptr : &it->second;
}

bool appendEntry(HMENU menu, TMenuEntry e) {
    TMenuData* m = menuOf(menu);
    if (!m) return false;
    // A submenu must already be a live menu, so menus are built from the inside out, as buildMenu
    // does.
    if (e.popup() && !menuOf(reinterpret_cast<HMENU>(e.id))) return false;
    m->items.push_back(std::move(e));
    return true;
}

// Two 16-bit halves in one value: makeLong(0, 0xFFFF) gives 0xFFFF0000.
uint32_t makeLong(uint32_t low, uint32_t high) { return (low & 0xFFFF) | (high << 16); }
} // namespace

HMENU CreatePopupMenu() {
    const uintptr_t id = nextMenuId;
    nextMenuId += 4;
    menuTable()[id] = TMenuData{};
    return reinterpret_cast<HMENU>(id);
}

bool DestroyMenu(HMENU menu) {
    TMenuData* m = menuOf(menu);
    if (!m) return false;
    // The items are copied and the menu leaves the table before its submenus are destroyed. A
    // submenu used twice, or a menu that contains itself, is then simply not found the second
    // time, which ends the recursion.
    const std::vector<TMenuEntry> items = m->items;
    menuTable().erase(reinterpret_cast<uintptr_t>(menu));
    for (const TMenuEntry& e : items)
        if (e.popup()) DestroyMenu(reinterpret_cast<HMENU>(e.id));
    return true;
}

bool IsMenu(HMENU menu) { return menuOf(menu) != nullptr; }

bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t idNewItem, const std::string& text) {
    TMenuEntry e;
    // Each overload settles MF_OWNERDRAW itself, whatever the caller passed, so the flag agrees
    // with the field that was filled: text here, data in the other.
    e.flags = flags & ~MF_OWNERDRAW;
    e.id = idNewItem;
    e.text = text;
    return appendEntry(menu, e);
}

bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t idNewItem, uintptr_t itemData) {
    TMenuEntry e;
    e.flags = flags | MF_OWNERDRAW;
    e.id = idNewItem;
    e.data = itemData;
    return appendEntry(menu, e);
}

int GetMenuItemCount(HMENU menu) {
    const TMenuData* m = menuOf(menu);
    // An unknown menu gives -1, an empty one 0.
    return m ? static_cast<int>(m->items.size()) : -1;
}

HMENU GetSubMenu(HMENU menu, int pos) {
    const TMenuData* m = menuOf(menu);
    if (!m || pos < 0 || pos >= static_cast<int>(m->items.size())) return nullptr;
    const TMenuEntry& e = m->items[static_cast<size_t>(pos)];
    return e.popup() ? reinterpret_cast<HMENU>(e.id) : nullptr;
}

uint32_t GetMenuItemID(HMENU menu, int pos) {
    const TMenuData* m = menuOf(menu);
    if (!m || pos < 0 || pos >= static_cast<int>(m->items.size())) return 0xFFFFFFFF;
    const TMenuEntry& e = m->items[static_cast<size_t>(pos)];
    // A submenu's id is a handle and not a command, so it gives the same value as a position out
    // of range.
    return e.popup() ? 0xFFFFFFFF : static_cast<uint32_t>(e.id);
}

// ---- the menu loop ----

namespace {
class TMenuLoop;

// The window of one open menu: a top-level window above all others that never takes the input.
class TMenuWindow : public TCustomControl {
    KX_CLASS(TMenuWindow, Menus)
  public:
    // The level is this window's index in the loop's flevels. The loop is not owned: it holds the
    // window and closes it before it goes itself.
    TMenuWindow(TMenuLoop* loop, int level) : TCustomControl(nullptr), floop(loop), flevel(level) {}
    // Marks a part of the window to be painted again. A paint draws only what was marked since
    // the last one: the picture keeps the rest (moving the highlight draws two items, not all).
    void mark(const TRect& r) {
        // Marks are joined into one bounding box: rows 3 to 23 and 63 to 83 become 3 to 83, and
        // what lies between is drawn again too.
        fdirty = fmarked ? Rect(std::min(fdirty.Left, r.Left), std::min(fdirty.Top, r.Top),
                                std::max(fdirty.Right, r.Right), std::max(fdirty.Bottom, r.Bottom))
                         : r;
        fmarked = true;
        InvalidateRect(Handle(), &r, false);
    }
    void markAll() { mark(ClientRect()); }

  protected:
    void CreateParams(TCreateParams& Params) override {
        Params.Style = WS_POPUP | WS_BORDER;
        Params.ExStyle = WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    }
    void Paint() override;

  private:
    TMenuLoop* floop;
    int flevel;
    // Has a meaning only while fmarked is set.
    TRect fdirty;
    bool fmarked = false;
    TPoint fpaintedSize;
};

// The frame of a menu window: a line and a margin inside it.
constexpr int menuFrame = 3;
// Room for the arrow of an item with a submenu.
constexpr int arrowRoom = 14;
constexpr int separatorHeight = 9;
// How long the pointer rests on an item before its submenu opens.
constexpr int submenuDelayMs = 300;
// A menu taller than its monitor is held to it and scrolls: a band at its top and bottom shows
// that more items lie beyond, and pointing at it scrolls by one step per repeat.
constexpr int scrollBand = 12;
constexpr int scrollStep = 16;
constexpr int scrollRepeatMs = 40;

// One open menu with its view. In flevels each level after the first is the submenu of the
// highlighted item of the level before it; setHot and scrollBy close deeper levels to keep this
// true.
struct TMenuLevel {
    HMENU menu = nullptr;
    std::unique_ptr<TMenuWindow> window;
    // The items from the top of the whole list (the window's client coordinates when it does not
    // scroll); on show each is moved by shift().
    std::vector<TRect> rects;
    // The highlighted item, -1 for none; setHot never puts a separator here.
    int hot = -1;
    int scroll = 0;  // pixels of the list above the view
    int band = 0;    // scrollBand when the list is taller than the window, else 0
    int content = 0; // the height of all items
    // With a band of 12 and 40 pixels scrolled away the shift is -28, so an item at 103 in the
    // list shows at 75 in the window.
    int shift() const { return band - scroll; }
    TRect shown(size_t i) const {
        const TRect& r = rects[i];
        return Rect(r.Left, r.Top + shift(), r.Right, r.Bottom + shift());
    }
    // The part of the window the items show in.
    int viewTop() const { return menuFrame + band; }
    int viewBottom() const { return window->ClientHeight() - menuFrame - band; }
    // A list of 1000 pixels in a client height of 600 with bands shows 600 - 2 * (3 + 12) = 570 of
    // them, so scroll can reach 430.
    int maxScroll() const { return std::max(0, content - (viewBottom() - viewTop())); }
    // The first item whose bottom lies below the window's y; the items lie in order from the top.
    size_t firstBelow(int y) const {
        // The y is first taken back to list coordinates. A bottom equal to it counts as above:
        // with bottoms at 23, 43 and 63, the value 43 gives item 2. The result is the number of
        // items when none lies below.
        const int at = y - shift();
        return static_cast<size_t>(std::upper_bound(rects.begin(), rects.end(), at,
                                                    [](int v, const TRect& r) { return v < r.Bottom; }) -
                                   rects.begin());
    }
};

// One modal run of a menu. Events reach filter, which moves the highlight, opens and closes levels
// and at last calls end; run pumps events until then, tidies up and returns the choice.
class TMenuLoop {
  public:
    TMenuLoop(uint32_t flags, HWND owner) : fflags(flags), fowner(owner) {
        fsubmenuTimer.setSingleShot(true);
        QObject::connect(&fsubmenuTimer, &QTimer::timeout, [this] { openHotSubmenu(fsubmenuLevel, false); });
        QObject::connect(&fscrollTimer, &QTimer::timeout, [this] {
            // The repeat stops by itself when its level has been closed or the list has reached
            // its end.
            if (fscrollLevel >= static_cast<int>(flevels.size()) ||
                !scrollBy(fscrollLevel, fscrollDirection * scrollStep))
                fscrollTimer.stop();
        });
    }
    ~TMenuLoop() { closeLevels(0); }
    TMenuLoop(const TMenuLoop&) = delete;
    TMenuLoop& operator=(const TMenuLoop&) = delete;

    // Runs the loop; the chosen command, 0 for none.
    uintptr_t run(HMENU menu, int x, int y);
    bool filter(QObject* obj, QEvent* e);
    // Only records the result. The windows are closed later by run, so the levels stay in place
    // for the code that called this.
    void end(uintptr_t command) {
        fchosen = command;
        fdone = true;
    }
    void paint(int level, TCanvas* canvas, const TRect& box);
    bool itemRect(HMENU menu, uint32_t pos, TRect& r) const;
    HWND windowOf(HMENU menu) const;

  private:
    uint32_t fflags;
    HWND fowner;
    std::vector<TMenuLevel> flevels;
    bool fdone = false;
    uintptr_t fchosen = 0;
    QTimer fsubmenuTimer;
    int fsubmenuLevel = 0;
    QTimer fscrollTimer;
    int fscrollLevel = 0;
    int fscrollDirection = 0;
    int fwheel = 0; // eighths of a degree not yet scrolled
    // The press that closed the menu, to go on to the window under it.
    bool fheldPress = false;
    uint32_t fheldMessage = 0;
    uintptr_t fheldKeys = 0;
    TPoint fheldAt;

    // Calls the owner at once; 0 when its control is gone. The owner's code may change or destroy
    // menus, which is why openLevel and paint look the menu up again afterwards.
    intptr_t send(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
        intptr_t r = 0;
        if (TWinControl* c = FindControl(fowner)) guarded(c, [&] { r = c->Perform(msg, wParam, lParam); });
        return r;
    }
    // Both numbers are checked, so a highlight of -1 or a closed level gives nullptr. The pointer
    // reaches into the menu's own list and is good only until that list changes.
    const TMenuEntry* entry(int level, int item) const {
        if (level < 0 || level >= static_cast<int>(flevels.size())) return nullptr;
        const TMenuData* m = menuOf(flevels[static_cast<size_t>(level)].menu);
        if (!m || item < 0 || item >= static_cast<int>(m->items.size())) return nullptr;
        return &m->items[static_cast<size_t>(item)];
    }
    int itemCount(int level) const {
        const TMenuData* m = menuOf(flevels[static_cast<size_t>(level)].menu);
        return m ? static_cast<int>(m->items.size()) : 0;
    }
    bool openLevel(HMENU menu, int x, int y, uint32_t align, const TRect* avoid);
    // Closes the deepest first and destroys the windows. Level from itself goes too:
    // closeLevels(1) leaves only the first menu. References to the levels that remain stay valid,
    // which setHot and openHotSubmenu need.
    void closeLevels(size_t from) {
        while (flevels.size() > from) flevels.pop_back();
    }
    void setHot(int level, int item);
    void openHotSubmenu(int level, bool selectFirst);
    // The level and item under a screen point; level -1 when no menu window is there.
    void hit(TPoint p, int& level, int& item) const;
    void step(int level, int direction);
    // Scrolls the level's list by dy pixels (kept within it); false when it did not move.
    bool scrollBy(int level, int dy);
    // Scrolls the level so that the item shows whole.
    void showItem(int level, int item);
    void markItem(int level, int item);
    void key(int vk);
    TRect monitorAt(TPoint p) const;
};

TMenuLoop* activeLoop = nullptr;

void TMenuWindow::Paint() {
    // A new picture (the first paint, or a new size) has nothing yet: all of it is drawn.
    const TPoint size = Point(ClientWidth(), ClientHeight());
    TRect box = ClientRect();
    // A paint that no mark asked for, such as one after the window was uncovered, also draws
    // everything.
    if (fmarked && size == fpaintedSize)
        box = Rect(std::max(box.Left, fdirty.Left), std::max(box.Top, fdirty.Top),
                   std::min(box.Right, fdirty.Right), std::min(box.Bottom, fdirty.Bottom));
    // Cleared before drawing, so that a mark made by an owner's draw handler counts for the next
    // paint.
    fmarked = false;
    fpaintedSize = size;
    if (floop && box.Right > box.Left && box.Bottom > box.Top) floop->paint(flevel, Canvas(), box);
}

TRect TMenuLoop::monitorAt(TPoint p) const {
    QScreen* s = QGuiApplication::screenAt(QPoint(p.X, p.Y));
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return Rect(0, 0, 1920, 1080);
    // The edges lie one past the last pixel, as the rest of the code expects; QRect's own right()
    // and bottom() would be one less.
    const QRect g = s->geometry();
    return Rect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}

// Measures the items, places a window and adds it as the next level. False, with no level added,
// when the menu is empty or disappears on the way. For a submenu avoid is the parent window's
// rectangle; for the first menu it is null.
bool TMenuLoop::openLevel(HMENU menu, int x, int y, uint32_t align, const TRect* avoid) {
    TMenuData* m = menuOf(menu);
    if (!m || m->items.empty()) return false;
    const int index = static_cast<int>(flevels.size());
    // The owner may fill in or change the menu now, so it is looked up and checked again before it
    // is measured. A menu without items does not get this far.
    send(WM_INITMENUPOPUP, reinterpret_cast<uintptr_t>(menu), makeLong(static_cast<uint32_t>(std::max(0, index)), 0));
    m = menuOf(menu);
    if (!m || m->items.empty()) return false;
    // The items' sizes: owner-drawn ones as the owner measures them, texts in the menu font.
    NONCLIENTMETRICS metrics;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    // Text is measured before there is a window, since the window's size depends on the result.
    // Without a context texts count as 0 by 0 and only their margins remain.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirect(&metrics.lfMenuFont);
    HGDIOBJ oldFont = dc ? SelectObject(dc, font) : nullptr;
    std::vector<TPoint> sizes;
    bool anyPopup = false;
    for (size_t i = 0; i < m->items.size(); ++i) {
        // A copy, because measuring an owner-drawn item runs the owner's code, which may change or
        // destroy the menu. For the same reason m is looked up again before the next round.
        const TMenuEntry e = m->items[i];
        anyPopup = anyPopup || e.popup();
        TPoint size;
        if (e.ownerDrawn()) {
            MEASUREITEMSTRUCT mis;
            mis.itemID = static_cast<uint32_t>(e.id);
            mis.itemData = e.data;
            send(WM_MEASUREITEM, 0, reinterpret_cast<intptr_t>(&mis));
            size = Point(static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight));
        } else if (e.separator()) {
            size = Point(0, separatorHeight);
        } else {
            SIZE sz{0, 0};
            if (dc) GetTextExtentPoint32(dc, withoutAccelerators(e.text), &sz);
            // There are 24 pixels on either side, the left ones holding the tick: a text of 60 by
            // 15 makes an item of 108 by 23.
            size = Point(sz.cx + 2 * 24, sz.cy + 8);
        }
        sizes.push_back(size);
        m = menuOf(menu);
        if (!m) break;
    }
    // The old font is selected back first, as a font should not be deleted while a context uses
    // it. This comes before the check of m, so that nothing is left over when the menu has gone.
    if (dc) {
        SelectObject(dc, oldFont);
        DeleteDC(dc);
    }
    DeleteObject(font);
    if (!m) return false;
    int width = 0, height = 0;
    for (const TPoint& s : sizes) {
        width = std::max(width, s.X);
        height += std::max(0, s.Y);
    }
    // All rows are widened once one item has a submenu, since they share one width.
    if (anyPopup) width += arrowRoom;
    TMenuLevel level;
    level.menu = menu;
    int top = menuFrame;
    for (const TPoint& s : sizes) {
        // A negative height from an owner counts as 0, here and in the sum above. This keeps the
        // bottoms in rising order, without which the search in firstBelow would fail.
        level.rects.push_back(Rect(menuFrame, top, menuFrame + width, top + std::max(0, s.Y)));
        top += std::max(0, s.Y);
    }
    // Placed at the point by the alignment, kept on the point's monitor: a menu that does not fit
    // opens to the other side of the point (a submenu to the other side of its parent); one taller
    // than the monitor is as tall as the monitor and scrolls.
    const TRect mon = monitorAt(Point(x, y));
    level.content = height;
    const int w = width + 2 * menuFrame;
    int h = height + 2 * menuFrame;
    if (h > mon.Height()) {
        // At least 2 * (3 + 12) + 1 = 31 pixels, so that one line of the list is left between the
        // bands.
        h = std::max(mon.Height(), 2 * (menuFrame + scrollBand) + 1);
        level.band = scrollBand;
    }
    // Without an alignment flag the point is the top-left corner. For x = 500 and a width of 120,
    // right alignment gives 380 and centring 440.
    int left = x, topEdge = y;
    if (align & TPM_RIGHTALIGN) left = x - w;
    else if (align & TPM_CENTERALIGN) left = x - w / 2;
    if (align & TPM_BOTTOMALIGN) topEdge = y - h;
    else if (align & TPM_VCENTERALIGN) topEdge = y - h / 2;
    // A submenu goes to the left of its parent and overlaps it by the frame: a parent at 800 and a
    // width of 150 give 653. A first menu is pushed back to the monitor's edge.
    if (left + w > mon.Right) left = avoid ? avoid->Left - w + menuFrame : mon.Right - w;
    // Only a first menu with room above opens upwards. Otherwise the menu moves up just until its
    // bottom meets the monitor's.
    if (topEdge + h > mon.Bottom) topEdge = topEdge - h >= mon.Top && !avoid ? y - h : mon.Bottom - h;
    // These come last and so take precedence: a menu wider than the monitor shows its left part.
    left = std::max(left, mon.Left);
    topEdge = std::max(topEdge, mon.Top);
    level.window = std::make_unique<TMenuWindow>(this, index);
    level.window->SetBounds(left, topEdge, w, h);
    level.window->HandleNeeded();
    // Added before Show, because a paint finds its level by index in flevels and draws nothing if
    // it is not there yet.
    flevels.push_back(std::move(level));
    TMenuWindow* win = flevels.back().window.get();
    win->Show();
    if (QWidget* qw = win->widgetImpl()) {
        if (QGuiApplication::platformName() != "offscreen") qw->raise();
        // Where there is a display the menus take the pointer and the keys, so that a press
        // over another program's window closes them too.
        if (QGuiApplication::platformName() != "offscreen" && index == 0) {
            // The first window's grab serves all levels, as filter finds the menu from the
            // pointer's place on the screen and not from the window that got the event.
            qw->grabMouse();
            qw->grabKeyboard();
        }
    }
    return true;
}

void TMenuLoop::paint(int level, TCanvas* canvas, const TRect& box) {
    if (level < 0 || level >= static_cast<int>(flevels.size())) return;
    const TMenuLevel& lv = flevels[static_cast<size_t>(level)];
    const TMenuData* m = menuOf(lv.menu);
    TWinControl* win = lv.window.get();
    if (!m || !win) return;
    const HDC dc = canvas->Handle();
    const int saved = SaveDC(dc);
    // Restores the context on every way out, the early return after WM_DRAWITEM included, and so
    // takes off both clips set below.
    struct TRestore {
        HDC dc;
        int saved;
        ~TRestore() { RestoreDC(dc, saved); }
    } restore{dc, saved};
    IntersectClipRect(dc, box.Left, box.Top, box.Right, box.Bottom);
    canvas->Brush.Color = GetSysColor(COLOR_MENU);
    canvas->Brush.Style = bsSolid;
    canvas->FillRect(box);
    canvas->Brush.Color = GetSysColor(COLOR_BTNSHADOW);
    canvas->FrameRect(win->ClientRect());
    if (lv.band > 0) {
        // The bands' arrows, grey at the end of the list.
        const int cx = win->ClientWidth() / 2;
        const int up = menuFrame + lv.band / 2, down = win->ClientHeight() - menuFrame - lv.band / 2;
        for (const bool top : {true, false}) {
            const bool more = top ? lv.scroll > 0 : lv.scroll < lv.maxScroll();
            const TColor c = GetSysColor(more ? COLOR_MENUTEXT : COLOR_GRAYTEXT);
            canvas->Pen.Color = c;
            canvas->Brush.Color = c;
            const int cy = top ? up : down, d = top ? -1 : 1;
            // For the upper arrow d is -1, which puts its tip 2 pixels above cy and its base 2
            // below; the lower one is its mirror image.
            canvas->Polygon({Point(cx - 4, cy - 2 * d), Point(cx + 4, cy - 2 * d), Point(cx, cy + 2 * d)});
        }
        // Clips add up, so this one narrows the box further and keeps a half-scrolled item from
        // running over the bands.
        IntersectClipRect(dc, 0, lv.viewTop(), win->ClientWidth(), lv.viewBottom());
    }
    NONCLIENTMETRICS metrics;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    // Only the items in the box: a menu of thousands draws the few on show.
    const size_t count = std::min(m->items.size(), lv.rects.size());
    for (size_t i = lv.firstBelow(std::max(box.Top, lv.viewTop())); i < count; ++i) {
        const TMenuEntry& e = m->items[i];
        const TRect r = lv.shown(i);
        if (r.Top >= std::min(box.Bottom, lv.viewBottom())) break;
        const bool hot = static_cast<int>(i) == lv.hot;
        TColor arrowColour = hot && !e.disabled() ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT);
        if (e.ownerDrawn()) {
            DRAWITEMSTRUCT dis;
            dis.itemID = static_cast<uint32_t>(e.id);
            dis.itemState = (hot ? ODS_SELECTED : 0) | (e.disabled() ? ODS_DISABLED | ODS_GRAYED : 0) |
                            ((e.flags & MF_CHECKED) ? ODS_CHECKED : 0);
            dis.hwndItem = lv.menu;
            dis.rcItem = r;
            dis.itemData = e.data;
            canvas->Refresh();
            dis.hDC = canvas->Handle();
            const int saved = SaveDC(dis.hDC);
            // Holds the owner's drawing to its item, and still within the box being painted.
            IntersectClipRect(dis.hDC, r.Left, r.Top, r.Right, r.Bottom);
            send(WM_DRAWITEM, 0, reinterpret_cast<intptr_t>(&dis));
            RestoreDC(dis.hDC, saved);
            canvas->Refresh();
            arrowColour = GetTextColor(dis.hDC) == CLR_INVALID ? arrowColour : static_cast<TColor>(GetTextColor(dis.hDC));
            // If the owner destroyed the menu, e and m point to freed memory and the arrow below
            // must not read them.
            if (!menuOf(lv.menu)) return;
        } else if (e.separator()) {
            canvas->Pen.Color = GetSysColor(COLOR_BTNSHADOW);
            canvas->MoveTo(r.Left + 2, (r.Top + r.Bottom) / 2);
            canvas->LineTo(r.Right - 2, (r.Top + r.Bottom) / 2);
        } else {
            if (hot && !e.disabled()) {
                canvas->Brush.Color = GetSysColor(COLOR_HIGHLIGHT);
                canvas->FillRect(r);
            }
            canvas->Font.setHandle(CreateFontIndirect(&metrics.lfMenuFont));
            canvas->Font.Color = e.disabled() ? GetSysColor(COLOR_GRAYTEXT)
                                 : hot        ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                              : GetSysColor(COLOR_MENUTEXT);
            // A clear brush leaves the highlight visible behind the text; the solid one is set
            // back for the next fill.
            canvas->Brush.Style = bsClear;
            const std::string text = withoutAccelerators(e.text);
            // Centred in the row: an item from 23 to 46 with text 15 high puts the text at (69 -
            // 15) / 2 = 27.
            const int ty = (r.Top + r.Bottom - canvas->TextHeight(text)) / 2;
            canvas->TextOut(r.Left + 24, ty, text);
            if (e.flags & MF_CHECKED) canvas->TextOut(r.Left + 6, ty, "\u2713");
            canvas->Brush.Style = bsSolid;
        }
        if (e.popup()) {
            // The arrow of a submenu, over the item's right end (owner-drawn ones too).
            const int cx = r.Right - 8, cy = (r.Top + r.Bottom) / 2;
            canvas->Pen.Color = arrowColour;
            canvas->Brush.Color = arrowColour;
            canvas->Brush.Style = bsSolid;
            canvas->Polygon({Point(cx - 3, cy - 4), Point(cx + 1, cy), Point(cx - 3, cy + 4)});
        }
    }
}

// Looks from the deepest level outwards, because a submenu overlaps its parent. A point on a band,
// the frame or below the last item gives the level with item -1; filter treats that differently
// from level -1, which closes the menus on a press.
void TMenuLoop::hit(TPoint p, int& level, int& item) const {
    level = -1;
    item = -1;
    for (int l = static_cast<int>(flevels.size()) - 1; l >= 0; --l) {
        const TMenuLevel& lv = flevels[static_cast<size_t>(l)];
        const TPoint c = lv.window->ScreenToClient(p);
        if (c.X < 0 || c.Y < 0 || c.X >= lv.window->Width() || c.Y >= lv.window->Height()) continue;
        level = l;
        if (c.Y < lv.viewTop() || c.Y >= lv.viewBottom()) return;
        // The items lie in order from the top: the one under the point is found by halving.
        const size_t i = lv.firstBelow(c.Y);
        if (i >= lv.rects.size()) return;
        const TRect r = lv.shown(i);
        if (c.X >= r.Left && c.X < r.Right && c.Y >= r.Top && c.Y < r.Bottom) item = static_cast<int>(i);
        return;
    }
}

// Moves a level's highlight, marks the old and new rows for painting and tells the owner. An item
// of -1, or a separator, clears the highlight.
void TMenuLoop::setHot(int level, int item) {
    TMenuLevel& lv = flevels[static_cast<size_t>(level)];
    const TMenuEntry* e = entry(level, item);
    if (e && e->separator()) item = -1, e = nullptr;
    // Pointing into a menu closes the submenus beyond the one its highlighted item opened.
    const bool keepsChild = item == lv.hot && item >= 0;
    closeLevels(static_cast<size_t>(level) + (keepsChild ? 2 : 1));
    if (item == lv.hot) return;
    markItem(level, lv.hot);
    lv.hot = item;
    markItem(level, item);
    // The timer opens whatever item is highlighted when it fires, so a wait begun for the former
    // item must not run on for this one. After a move of the pointer, filter starts a new wait.
    fsubmenuTimer.stop();
    if (e) {
        const uint32_t flags = (e->flags & (MF_POPUP | MF_OWNERDRAW | MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE;
        // As in Windows, the message names a submenu by its position and other items by their
        // command. Clearing the highlight sends nothing.
        const uint32_t id = e->popup() ? static_cast<uint32_t>(item) : static_cast<uint32_t>(e->id);
        send(WM_MENUSELECT, makeLong(id, flags), reinterpret_cast<intptr_t>(lv.menu));
    }
}

void TMenuLoop::markItem(int level, int item) {
    if (level < 0 || level >= static_cast<int>(flevels.size())) return;
    const TMenuLevel& lv = flevels[static_cast<size_t>(level)];
    // Lets setHot pass -1 when there was no highlight before or there is none now.
    if (item < 0 || item >= static_cast<int>(lv.rects.size())) return;
    const TRect r = lv.shown(static_cast<size_t>(item));
    // The whole row: the owner may draw past the item's own width, as the arrow does.
    lv.window->mark(Rect(0, r.Top, lv.window->ClientWidth(), r.Bottom));
}

bool TMenuLoop::scrollBy(int level, int dy) {
    TMenuLevel& lv = flevels[static_cast<size_t>(level)];
    // At 420 of at most 430, a step of 48 ends at 430. The next call does not move and gives
    // false, which stops the repeat timer.
    const int to = std::clamp(lv.scroll + dy, 0, lv.maxScroll());
    if (to == lv.scroll) return false;
    // The submenus beyond would no longer stand beside their items.
    closeLevels(static_cast<size_t>(level) + 1);
    lv.scroll = to;
    lv.window->markAll();
    return true;
}

// Scrolls by just what is missing: an item whose top is at 5 in a view that starts at 15 moves the
// list by -10. An item already in full view causes no scrolling.
void TMenuLoop::showItem(int level, int item) {
    const TMenuLevel& lv = flevels[static_cast<size_t>(level)];
    if (lv.band == 0 || item < 0 || item >= static_cast<int>(lv.rects.size())) return;
    const TRect r = lv.shown(static_cast<size_t>(item));
    if (r.Top < lv.viewTop())
        scrollBy(level, r.Top - lv.viewTop());
    else if (r.Bottom > lv.viewBottom())
        scrollBy(level, r.Bottom - lv.viewBottom());
}

void TMenuLoop::openHotSubmenu(int level, bool selectFirst) {
    if (level < 0 || level >= static_cast<int>(flevels.size())) return;
    const TMenuLevel& lv = flevels[static_cast<size_t>(level)];
    const TMenuEntry* e = entry(level, lv.hot);
    if (!e || !e->popup() || e->disabled()) return;
    // This submenu is open already, so it keeps its own highlight and deeper levels.
    if (static_cast<int>(flevels.size()) > level + 1 &&
        flevels[static_cast<size_t>(level) + 1].menu == reinterpret_cast<HMENU>(e->id))
        return;
    closeLevels(static_cast<size_t>(level) + 1);
    const TRect r = lv.shown(static_cast<size_t>(lv.hot));
    // One frame up and over the parent's right frame: the submenu's own frame of 3 pixels then
    // brings its first item level with the item that opened it.
    const TPoint topRight = lv.window->ClientToScreen(Point(lv.window->Width() - menuFrame, r.Top - menuFrame));
    const TRect parent = Rect(lv.window->Left(), lv.window->Top(), lv.window->Left() + lv.window->Width(),
                              lv.window->Top() + lv.window->Height());
    // The places are worked out before this call, since openLevel adds to flevels and may move the
    // levels, after which lv is no longer valid.
    if (!openLevel(reinterpret_cast<HMENU>(e->id), topRight.X, topRight.Y, 0, &parent)) return;
    if (selectFirst) step(level + 1, 1);
}

// Moves to the next item in the direction, past separators but not past disabled items. After n
// tries it gives up, so a menu of separators alone changes nothing.
void TMenuLoop::step(int level, int direction) {
    const int n = itemCount(level);
    if (n == 0) return;
    int i = flevels[static_cast<size_t>(level)].hot;
    for (int k = 0; k < n; ++k) {
        // With 5 items, down from 4 gives 0 and up from 0 gives 4; adding n keeps the remainder
        // from going negative. With no highlight it starts at the first or last item.
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        const TMenuEntry* e = entry(level, i);
        if (e && !e->separator()) {
            showItem(level, i);
            setHot(level, i);
            return;
        }
    }
}

// Keys act on the deepest open menu. Left and Escape close one level at a time; at the first menu
// Left does nothing and Escape ends the loop.
void TMenuLoop::key(int vk) {
    const int level = static_cast<int>(flevels.size()) - 1;
    if (level < 0) return;
    const TMenuEntry* e = entry(level, flevels[static_cast<size_t>(level)].hot);
    switch (vk) {
    case VK_DOWN: step(level, 1); break;
    case VK_UP: step(level, -1); break;
    case VK_RIGHT: openHotSubmenu(level, true); break;
    case VK_LEFT:
        if (level > 0) closeLevels(static_cast<size_t>(level));
        break;
    case VK_ESCAPE:
        if (level > 0) closeLevels(static_cast<size_t>(level));
        else end(0);
        break;
    // Both choose the highlighted item or open its submenu. On a disabled item, or with none
    // highlighted, Return closes the menus without a choice and Space does nothing.
    case VK_RETURN:
    case VK_SPACE:
        if (e && e->popup() && !e->disabled()) openHotSubmenu(level, true);
        else if (e && !e->disabled()) end(e->id);
        else if (vk == VK_RETURN) end(0);
        break;
    default: break;
    }
}

// True swallows the event, so keys and mouse do not reach other windows while a menu is open.
// Paints, timers and the like get false and go their usual way.
bool TMenuLoop::filter(QObject*, QEvent* e) {
    switch (e->type()) {
    case QEvent::ApplicationDeactivate:
        end(0);
        return false;
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!fdone) key(virtualKeyOf(k->key(), k->modifiers() & Qt::KeypadModifier));
        return true;
    }
    case QEvent::Wheel: {
        // The wheel scrolls the menu under the pointer (the last one opened when none is).
        auto* w = static_cast<QWheelEvent*>(e);
        if (fdone || flevels.empty()) return true;
        const QPoint g = w->globalPosition().toPoint();
        int level = -1, item = -1;
        hit(Point(g.x(), g.y()), level, item);
        if (level < 0) level = static_cast<int>(flevels.size()) - 1;
        // A notch is 120, but fine wheels send less. Three turns of 50 add up to 150, which makes
        // one notch and leaves 30 for the next event. A notch moves the list by 3 * 16 = 48
        // pixels, upwards when the delta is positive.
        fwheel += w->angleDelta().y();
        const int notches = fwheel / 120;
        fwheel -= notches * 120;
        if (notches != 0) scrollBy(level, -notches * 3 * scrollStep);
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: return true;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: break;
    default: return false;
    }
    // Input from the window system reaches a window first and then its widget; input the layer
    // makes reaches the widget alone. The loop takes it where it first comes, and so once.
    if (fdone || flevels.empty()) return true;
    auto* me = static_cast<QMouseEvent*>(e);
    const QPoint g = me->globalPosition().toPoint();
    const TPoint p = Point(g.x(), g.y());
    int level = -1, item = -1;
    hit(p, level, item);
    const QEvent::Type type = e->type();
    if (level < 0) {
        // A press outside all menus closes them and is kept for run to pass on. A double click is
        // passed on as a plain press. Moves and releases out here have no effect.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            fheldPress = true;
            fheldMessage = mouseMessage(QEvent::MouseButtonPress, me->button());
            fheldKeys = mouseKeys(me->buttons(), me->modifiers());
            fheldAt = p;
            end(0);
        }
        return true;
    }
    // Pointing at a scroll band scrolls its menu until the pointer leaves it.
    const TMenuLevel& lv = flevels[static_cast<size_t>(level)];
    const TPoint c = lv.window->ScreenToClient(p);
    // The value is also the direction to scroll: -1 on the upper band, 1 on the lower, 0
    // elsewhere.
    const int band = lv.band == 0 ? 0 : c.Y < lv.viewTop() ? -1 : c.Y >= lv.viewBottom() ? 1 : 0;
    if (band != 0 && type == QEvent::MouseMove) {
        // Started only when the pointer enters a band. Otherwise each small move within it would
        // scroll a step more and put off the timer.
        if (!fscrollTimer.isActive() || fscrollLevel != level || fscrollDirection != band) {
            fscrollLevel = level;
            fscrollDirection = band;
            scrollBy(level, band * scrollStep);
            fscrollTimer.start(scrollRepeatMs);
        }
        return true;
    }
    fscrollTimer.stop();
    if (type == QEvent::MouseMove) {
        // Off any item only the deepest menu loses its highlight. In a parent menu the pointer can
        // thus cross the frame to the submenu without closing it.
        if (item >= 0 || level == static_cast<int>(flevels.size()) - 1) setHot(level, item);
        const TMenuEntry* en = entry(level, item);
        if (en && en->popup() && !en->disabled()) {
            fsubmenuLevel = level;
            // Each move starts the wait again, so the submenu opens only once the pointer has
            // rested.
            fsubmenuTimer.start(submenuDelayMs);
        }
    } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        setHot(level, item);
        openHotSubmenu(level, false);
    } else {
        const TMenuEntry* en = entry(level, item);
        // The release chooses, so the button can be pressed on one item and let go on another. Let
        // go on a separator, a submenu or a disabled item, the menus stay open.
        if (en && !en->separator() && !en->popup() && !en->disabled()) end(en->id);
    }
    return true;
}

uintptr_t TMenuLoop::run(HMENU menu, int x, int y) {
    // Sent even when nothing then opens, as is WM_EXITMENULOOP at the end, so the owner always
    // gets the two as a pair.
    send(WM_ENTERMENULOOP, 1, 0);
    const bool opened = FindControl(fowner) && openLevel(menu, x, y, fflags, nullptr);
    if (opened) {
        activeLoop = this;
        QEventLoop loop;
        // Checked after each batch of events: the loop also ends when the owner's window or the
        // menu has gone, or the application is closing.
        while (!fdone && FindControl(fowner) && IsMenu(menu) && !(Application && Application->Terminated()))
            loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        // Cleared before the windows close, so that events arising from that are no longer
        // filtered.
        activeLoop = nullptr;
        fsubmenuTimer.stop();
        fscrollTimer.stop();
        if (!flevels.empty())
            if (QWidget* qw = flevels.front().window->widgetImpl()) {
                // The grabs are given back while the window that took them still exists.
                qw->releaseKeyboard();
                qw->releaseMouse();
            }
        closeLevels(0);
    }
    // Flags of 0xFFFF with no menu are the sign in Windows that the menu has closed.
    send(WM_MENUSELECT, makeLong(0, 0xFFFF), 0);
    send(WM_EXITMENULOOP, 1, 0);
    // Only now that the menus are gone does the point lead to the window beneath them. The press
    // is posted in that window's client coordinates.
    if (fheldPress)
        if (const HWND below = WindowFromPoint(fheldAt)) {
            TPoint c = fheldAt;
            ScreenToClient(below, c);
            PostInputMessage(below, fheldMessage, fheldKeys, packPoint(c.X, c.Y));
        }
    return fchosen;
}

bool TMenuLoop::itemRect(HMENU menu, uint32_t pos, TRect& r) const {
    for (const TMenuLevel& lv : flevels) {
        if (lv.menu != menu || pos >= lv.rects.size()) continue;
        const TRect shown = lv.shown(pos);
        // The answer is in screen coordinates. For an item scrolled out of view it lies outside
        // the part of the window where items show.
        const TPoint a = lv.window->ClientToScreen(Point(shown.Left, shown.Top));
        r = Rect(a.X, a.Y, a.X + shown.Width(), a.Y + shown.Height());
        return true;
    }
    return false;
}

HWND TMenuLoop::windowOf(HMENU menu) const {
    for (const TMenuLevel& lv : flevels)
        if (lv.menu == menu) return lv.window->Handle();
    return nullptr;
}
} // namespace

bool forms_internal::MenuLoopFilter(QObject* obj, QEvent* e) { return activeLoop && activeLoop->filter(obj, e); }

// With TPM_RETURNCMD the result is the command, or 0 for none. Otherwise 1 means that the menu was
// run, whatever was chosen. It is 0 for an unknown menu or owner, and while another menu is open.
int TrackPopupMenu(HMENU menu, uint32_t flags, int x, int y, int, HWND owner, const TRect*) {
    if (!IsMenu(menu) || !FindControl(owner) || activeLoop) return 0;
    if (isNonInteractive() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    TMenuLoop loop(flags, owner);
    const uintptr_t chosen = loop.run(menu, x, y);
    if (flags & TPM_RETURNCMD) return static_cast<int>(chosen);
    // Posted, so that the command is handled after the loop is over and its handler can open
    // another menu.
    if (chosen != 0 && !(flags & TPM_NONOTIFY)) PostMessage(owner, WM_COMMAND, chosen & 0xFFFF, 0);
    return 1;
}

bool EndMenu() {
    if (!activeLoop) return false;
    // Only asks the loop to end; the windows may still be there when this returns.
    activeLoop->end(0);
    return true;
}

bool GetMenuItemRect(HWND, HMENU menu, uint32_t pos, TRect* rect) {
    TRect r;
    if (!activeLoop || !rect || !activeLoop->itemRect(menu, pos, r)) return false;
    *rect = r;
    return true;
}

HWND GetMenuWindow(HMENU menu) { return activeLoop ? activeLoop->windowOf(menu) : nullptr; }

// ---- TMenuItem ----

namespace {
// Runs from 1 to 65535 and then from 1 again. 0 is left out because the menu loop uses it for no
// choice.
uint16_t nextCommand = 1;
} // namespace

TMenuItem::TMenuItem(TComponent* aowner) : TComponent(aowner), fcommand(nextCommand++) {
    if (nextCommand == 0) nextCommand = 1;
}

// The children go first, then the link from the parent, so that neither side keeps a pointer to
// this item.
TMenuItem::~TMenuItem() {
    Clear();
    if (fparent) fparent->Remove(this);
}

// An item has one parent at most. Adding it elsewhere moves it, and adding it again to the same
// parent puts it at the end.
void TMenuItem::Add(TMenuItem* item) {
    if (!item || item == this) return;
    if (item->fparent) item->fparent->Remove(item);
    item->fparent = this;
    fitems.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(fitems.begin(), fitems.end(), item);
    if (it == fitems.end()) return;
    fitems.erase(it);
    // The item is not freed, only left without a parent.
    item->fparent = nullptr;
}

void TMenuItem::Clear() {
    while (!fitems.empty()) {
        TMenuItem* item = fitems.back();
        // Taken out and unlinked before it is deleted, so that its destructor finds no parent and
        // does not reach back into this list.
        fitems.pop_back();
        item->fparent = nullptr;
        // An item made with an owner is freed by it.
        if (!item->Owner()) delete item;
    }
}

TMenuItem* TMenuItem::Find(uint16_t command) {
    if (fcommand == command) return this;
    for (TMenuItem* item : fitems)
        if (TMenuItem* found = item->Find(command)) return found;
    return nullptr;
}

void TMenuItem::Click() {
    // Enabled is read at the click, so an item disabled after its command was posted does nothing.
    if (Enabled && OnClick) OnClick(this);
}

// ---- TPopupMenu ----

TPopupMenu::TPopupMenu(TComponent* aowner) : TComponent(aowner), fitems(std::make_unique<TMenuItem>(nullptr)) {
    if (PopupList) PopupList->Add(this);
}

TPopupMenu::~TPopupMenu() {
    if (PopupList) PopupList->Remove(this);
}

namespace {
// The menu of the items under an item; null when none is visible.
HMENU buildMenu(const TMenuItem* parent) {
    HMENU menu = CreatePopupMenu();
    for (int i = 0; i < parent->Count(); ++i) {
        const TMenuItem* item = parent->Items(i);
        // Positions in the menu can therefore differ from those in Items. The choice is found by
        // command, which does not depend on them.
        if (!item->Visible) continue;
        const uint32_t state = (item->Enabled ? 0 : MF_GRAYED) | (item->Checked ? MF_CHECKED : 0);
        if (item->Caption == "-") {
            AppendMenu(menu, MF_SEPARATOR, 0, std::string());
        } else if (item->Count() > 0) {
            // Built first because AppendMenu takes only a live submenu. From then on it belongs to
            // the parent, and DestroyMenu on the parent frees it.
            HMENU sub = buildMenu(item);
            AppendMenu(menu, MF_POPUP | state, reinterpret_cast<uintptr_t>(sub), item->Caption);
        } else {
            AppendMenu(menu, MF_STRING | state, item->Command(), item->Caption);
        }
    }
    return menu;
}
} // namespace

void TPopupMenu::Popup(int X, int Y) {
    // Runs before the items are read, so the handler can still change, hide or tick them.
    if (OnPopup) OnPopup(this);
    if (!PopupList) return;
    HMENU menu = buildMenu(fitems.get());
    const uint32_t align = Alignment == paRight ? TPM_RIGHTALIGN : Alignment == paCenter ? TPM_CENTERALIGN : 0;
    // Returns when the menu has closed. A chosen command is only posted by then, and is later
    // looked up among the TMenuItem objects, so the menu itself can be destroyed at once.
    TrackPopupMenu(menu, align, X, Y, 0, PopupList->Window());
    DestroyMenu(menu);
}

bool TPopupMenu::DispatchCommand(uint16_t command) {
    TMenuItem* item = fitems->Find(command);
    // The root has a command of its own but is never shown, so a match with it does not count.
    if (!item || item == fitems.get()) return false;
    item->Click();
    return true;
}

// ---- TPopupList ----

namespace {
// The popup list's hidden window: every message goes to the list's window procedure.
class TPopupListWindow : public TWinControl {
    KX_CLASS(TPopupListWindow, Menus)
  public:
    explicit TPopupListWindow(TPopupList* list) : TWinControl(nullptr), flist(list) { fvisible = false; }
    // The inherited procedure is not called, so messages get no default handling here.
    void WndProc(TMessage& msg) override { flist->WndProc(msg); }

  private:
    TPopupList* flist;
};
} // namespace

TPopupList::TPopupList() = default;
TPopupList::~TPopupList() = default;

HWND TPopupList::Window() {
    // Made on first use, so the window does not exist until a popup menu needs an owner.
    if (!fwindow) fwindow = std::make_unique<TPopupListWindow>(this);
    return fwindow->Handle();
}

void TPopupList::Add(TPopupMenu* menu) {
    if (menu && std::find(fmenus.begin(), fmenus.end(), menu) == fmenus.end()) fmenus.push_back(menu);
}

void TPopupList::Remove(TPopupMenu* menu) {
    auto it = std::find(fmenus.begin(), fmenus.end(), menu);
    if (it != fmenus.end()) fmenus.erase(it);
}

void TPopupList::WndProc(TMessage& message) {
    if (message.Msg != WM_COMMAND) return;
    const auto command = static_cast<uint16_t>(message.WParam & 0xFFFF);
    // Walks a copy, so the walk holds if a handler adds or removes menus. The first menu that
    // knows the command ends the search.
    for (TPopupMenu* menu : std::vector<TPopupMenu*>(fmenus))
        if (std::find(fmenus.begin(), fmenus.end(), menu) != fmenus.end() && menu->DispatchCommand(command)) {
            message.Result = 0;
            return;
        }
}
