/*
 * Implements GDI-style handles, device contexts and bitmaps on top of Qt images. Objects are held
 * by shared pointers in one process-wide table and found again by handle; a context's DcState
 * holds references of its own, so a pen, brush or font deleted while selected stays usable there.
 * Bitmaps are stricter: selectedIn ties a non-stock bitmap to one context at a time, and it
 * changes under the table's lock. SaveDC and RestoreDC stack whole copies of the state. Pictures
 * are QImages, either owned by the bitmap or borrowed from the caller, and a window's context is
 * presented when it is released.
 */
#include "gdi.h"
#include "gdi_internal.h"
#include "gdiimpl.h"
#include "largemem.h"
#include "sysutils.h"

#include <QClipboard>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QFontDatabase>
#include <QRawFont>
#include <QScreen>
#include <QRegion>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace gdi_internal;

namespace gdi_internal {

HandleTable& table() {
    static HandleTable* t = new HandleTable; // lives for the process: handles may outlive statics
    return *t;
}

// The usual way from a handle to its context: null for an unknown handle or one of another kind. A
// window's context goes through fitWindowDC on each call, before the caller looks at its state.
std::shared_ptr<DcObj> dcOf(HDC dc) {
    auto ob = lookup<DcObj>(dc, kDC);
    if (ob && ob->window) fitWindowDC(*ob);
    return ob;
}

HGDIOBJ toHandle(uintptr_t h) {
    return reinterpret_cast<HGDIOBJ>(h);
}
// An empty pointer gives a null handle, so an unfilled slot or an unset selection needs no check
// at the caller.
HGDIOBJ handleOf(const std::shared_ptr<GdiObject>& ob) {
    return ob ? toHandle(ob->handle) : nullptr;
}

template <class T> std::shared_ptr<T> makeStock() {
    auto ob = std::make_shared<T>();
    // Set before the object enters the table, so no thread can find it without the mark. The mark
    // makes DeleteObject leave it in place and lets a bitmap sit in many contexts at once.
    ob->stock = true;
    table().add(ob);
    return ob;
}

Stock& stock() {
    // Built once, on first use, and kept for the life of the process. Slots that are not filled
    // here stay null.
    static Stock* s = [] {
        auto* st = new Stock;
        auto brush = [](uint32_t style, COLORREF c) {
            auto b = makeStock<BrushObj>();
            b->style = style;
            b->colour = c;
            return b;
        };
        auto pen = [](uint32_t style, COLORREF c) {
            auto p = makeStock<PenObj>();
            p->style = style;
            p->colour = c;
            return p;
        };
        st->objects[WHITE_BRUSH] = brush(BS_SOLID, 0xFFFFFF);
        st->objects[LTGRAY_BRUSH] = brush(BS_SOLID, 0xC0C0C0);
        st->objects[GRAY_BRUSH] = brush(BS_SOLID, 0x808080);
        st->objects[DKGRAY_BRUSH] = brush(BS_SOLID, 0x404040);
        st->objects[BLACK_BRUSH] = brush(BS_SOLID, 0);
        st->objects[NULL_BRUSH] = brush(BS_NULL, 0);
        st->objects[WHITE_PEN] = pen(PS_SOLID, 0xFFFFFF);
        st->objects[BLACK_PEN] = pen(PS_SOLID, 0);
        st->objects[NULL_PEN] = pen(PS_NULL, 0);
        auto sys = makeStock<FontObj>();
        sys->lf.lfFaceName = "Arial";
        // By GDI's convention a negative height is the character height without internal leading:
        // 16 pixels is 12 points at 96 dpi.
        sys->lf.lfHeight = -16;
        sys->lf.lfWeight = FW_BOLD;
        st->objects[SYSTEM_FONT] = sys;
        auto gui = makeStock<FontObj>();
        gui->lf.lfFaceName = "Tahoma";
        gui->lf.lfHeight = -11;
        st->objects[DEFAULT_GUI_FONT] = gui;
        auto dcb = makeStock<BrushObj>();
        // Marked instead of coloured: the colour belongs to the context, where SetDCBrushColor
        // stores it, so one stock brush can serve contexts with different colours.
        dcb->dcBrush = true;
        st->objects[DC_BRUSH] = dcb;
        auto dcp = makeStock<PenObj>();
        dcp->dcPen = true;
        st->objects[DC_PEN] = dcp;
        // The placeholder of a context that has no bitmap of its own yet. Only its size and depth
        // are set; it gets no pixel buffer here.
        st->bitmap = makeStock<BitmapObj>();
        st->bitmap->w = st->bitmap->h = 1;
        st->bitmap->bpp = 1;
        return st;
    }();
    return *s;
}

// The cast is unchecked: T must be the type that stock() stored at index i.
template <class T> std::shared_ptr<T> stockAs(int i) {
    return std::static_pointer_cast<T>(stock().objects[i]);
}

// Logical resolution of every context: the library scales sizes itself.
constexpr int ScreenDpi = 96;

// ---- pixel helpers for the 24- and 32-bit pictures ----

int bytesPerPixel(const QImage& img) {
    switch (img.format()) {
    case QImage::Format_BGR888:
        return 3;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return 4;
    default:
        // Other formats, the 1-bit one among them, have no whole number of bytes handled here, so
        // 0 tells the caller to take another way.
        return 0;
    }
}

int clampCoord(int64_t v) {
    // The argument is 64 bits wide so that callers can add offsets and sizes first and have the
    // sum cut afterwards, without overflow.
    return static_cast<int>(std::clamp(v, -kCoordMax, kCoordMax));
}

// [left, right) x [top, bottom) cut to the range above; empty where right <= left or bottom <= top.
QRect qrect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    // QRect's corner points are inclusive, hence the - 1: left 2 and right 5 cover the columns 2
    // to 4, a width of 3, and right equal to left gives a width of 0.
    return QRect(QPoint(clampCoord(left), clampCoord(top)),
                 QPoint(clampCoord(right) - 1, clampCoord(bottom) - 1));
}

QRect qrect(const TRect& r) {
    return qrect(r.Left, r.Top, r.Right, r.Bottom);
}

bool isIdentity(const DcState& s) {
    // A transform left in the state counts only in the advanced mode, which is also how
    // transformOf treats it.
    return s.graphicsMode != GM_ADVANCED || s.xform.isIdentity();
}

// The part of rect that the context lets drawing reach: inside the picture and the clip region.
QRegion drawableArea(const DcState& s, const QImage& img, const QRect& rect) {
    QRegion area = QRegion(rect) & QRegion(img.rect());
    // No clip means no limit beyond the picture, whereas an empty clip region lets nothing
    // through.
    if (s.clip) area &= *s.clip;
    return area;
}

QTransform transformOf(const DcState& s) {
    return s.graphicsMode == GM_ADVANCED ? s.xform : QTransform();
}

// ---- state changes ----

void selectBitmapLocked(DcObj& dc, const std::shared_ptr<BitmapObj>& bm) {
    // The caller holds the table's lock. The old bitmap is let go before the new one is claimed,
    // so selecting the same bitmap again still ends with selectedIn set. A stock bitmap records no
    // context.
    if (dc.s.bitmap && dc.s.bitmap->selectedIn == &dc) dc.s.bitmap->selectedIn = nullptr;
    dc.s.bitmap = bm;
    if (!bm->stock) bm->selectedIn = &dc;
}

std::shared_ptr<DcObj> newMemoryDC() {
    // The context is not in the table yet: the caller adds it. The stock bitmap can be assigned
    // directly because it keeps no selectedIn.
    auto dc = std::make_shared<DcObj>();
    dc->s.bitmap = stock().bitmap;
    dc->s.pen = stockAs<PenObj>(BLACK_PEN);
    dc->s.brush = stockAs<BrushObj>(WHITE_BRUSH);
    dc->s.font = stockAs<FontObj>(SYSTEM_FONT);
    return dc;
}

QTransform qtransform(const XFORM& x) {
    // Both types multiply row vectors, so the fields match one to one: x' = eM11 * x + eM21 * y +
    // eDx.
    return QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
}

XFORM xformOf(const QTransform& t) {
    XFORM x;
    // QTransform holds doubles, so a transform read back may have lost precision.
    x.eM11 = static_cast<float>(t.m11());
    x.eM12 = static_cast<float>(t.m12());
    x.eM21 = static_cast<float>(t.m21());
    x.eM22 = static_cast<float>(t.m22());
    x.eDx = static_cast<float>(t.dx());
    x.eDy = static_cast<float>(t.dy());
    return x;
}

// [left, right) x [top, bottom) whichever way round the edges come, within the coordinate range.
QRect normalisedRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    // Edges 10 and 4 become [4, 10), the columns 4 to 9. Swapping comes first because qrect takes
    // reversed edges as empty.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    return qrect(left, top, right, bottom);
}

// Where the screen can be read (X11), the screen's context holds what the screen shows when it is
// first read, so that a copy from it copies the screen; drawing into it reaches nothing visible.
// Taken on the program's main thread only; elsewhere the context keeps the 1 x 1 stock bitmap.
QImage* readImage(DcObj& dc) {
    if (dc.screenPending) {
        // Cleared before the attempt, so there is only one: a first read on another thread or a
        // failed grab is not tried again.
        dc.screenPending = false;
        QCoreApplication* app = QCoreApplication::instance();
        // A context given a bitmap of the program's before its first read never takes the screen.
        QScreen* screen = app && QGuiApplication::platformName() == "xcb" &&
                                  QThread::currentThread() == app->thread() && dc.s.bitmap == stock().bitmap
                              ? QGuiApplication::primaryScreen()
                              : nullptr;
        // Window 0 stands for the whole screen. The conversion to 32 bits makes the depth set
        // below true whatever format the grab comes in.
        const QImage shot =
            screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
        if (!shot.isNull()) {
            auto bm = std::make_shared<BitmapObj>();
            bm->w = shot.width();
            bm->h = shot.height();
            bm->bpp = 32;
            bm->rowL = static_cast<int>(shot.bytesPerLine());
            bm->own = shot;
            // Taken only after the slow grab, so other threads can go on using handles meanwhile.
            // The new bitmap is not put into the table; the context's reference alone keeps it
            // alive.
            std::lock_guard lock(table().m);
            // A bitmap the program selected into the context meanwhile stays.
            if (dc.s.bitmap == stock().bitmap) selectBitmapLocked(dc, bm);
        }
    }
    return dc.s.bitmap ? dc.s.bitmap->target() : nullptr;
}

} // namespace gdi_internal

// ---- device capabilities ----

int GetDeviceCaps(HDC h, int index) {
    if (!dcOf(h)) return 0;
    // The cast gives null when there is no application object or only a console one; the answers
    // then fall back to 1920 x 1080 pixels and a physical size of 0.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return ScreenDpi;
    case HORZRES:
        return screen ? screen->geometry().width() : 1920;
    case VERTRES:
        return screen ? screen->geometry().height() : 1080;
    case HORZSIZE:
        // Qt gives the physical size in millimetres with a fraction: 527.6 is reported as 528.
        return screen ? static_cast<int>(std::lround(screen->physicalSize().width())) : 0;
    case VERTSIZE:
        return screen ? static_cast<int>(std::lround(screen->physicalSize().height())) : 0;
    default:
        return 0;
    }
}

// ---- device contexts ----

HDC CreateCompatibleDC(HDC) {
    // The context passed in has no influence: the new one starts with the 1 x 1 stock bitmap until
    // the program selects another.
    auto dc = newMemoryDC();
    return reinterpret_cast<HDC>(table().add(dc));
}

HDC GetDC(HWND wnd) {
    if (wnd) return newWindowDC(wnd);
    auto dc = newMemoryDC();
    // Nothing is grabbed here; readImage does it at the first read, so a screen context used only
    // for measuring costs no screen shot.
    dc->screenPending = true;
    return reinterpret_cast<HDC>(table().add(dc));
}

int ReleaseDC(HWND, HDC h) {
    // The picture must reach the window before DeleteDC removes the context; DeleteDC by itself
    // does not present it. The plain lookup, not dcOf, is used, so the context is not fitted again
    // just before it is shown.
    if (auto dc = lookup<DcObj>(h, kDC); dc && dc->window) presentWindowDC(*dc);
    return DeleteDC(h) ? 1 : 0;
}

bool DeleteDC(HDC h) {
    HandleTable& t = table();
    std::shared_ptr<GdiObject> keep; // freed outside the lock
    {
        std::lock_guard lock(t.m);
        const auto it = t.map.find(reinterpret_cast<uintptr_t>(h));
        if (it == t.map.end() || it->second->kind != kDC) return false;
        auto* dc = static_cast<DcObj*>(it->second.get());
        // Without this the bitmap would point at a context that is gone, and would count as
        // selected for good: DeleteObject and selection into another context would both refuse it.
        if (dc->s.bitmap && dc->s.bitmap->selectedIn == dc) dc->s.bitmap->selectedIn = nullptr;
        for (DcState& st : dc->saved)
            if (st.bitmap && st.bitmap->selectedIn == dc) st.bitmap->selectedIn = nullptr;
        keep = std::move(it->second);
        t.map.erase(it);
    }
    return true;
}

// Returns the handle selected before, which the caller passes back later to restore it; null means
// that nothing changed. Regions are the exception, since their result is not a handle.
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
    auto dc = dcOf(h);
    if (!dc || !obj) return nullptr;
    auto ob = table().find(reinterpret_cast<uintptr_t>(obj));
    if (!ob) return nullptr;
    switch (ob->kind) {
    case kBitmap: {
        // A window's context draws onto its window only.
        if (dc->window) return nullptr;
        auto bm = std::static_pointer_cast<BitmapObj>(ob);
        std::lock_guard lock(table().m);
        // A bitmap belongs to one context at a time, but selecting it again into the same one is
        // allowed. Test and claim happen under one lock, so two threads cannot both get it.
        if (!bm->stock && bm->selectedIn && bm->selectedIn != dc.get()) return nullptr;
        HGDIOBJ old = handleOf(dc->s.bitmap);
        selectBitmapLocked(*dc, bm);
        return old;
    }
    case kPen: {
        HGDIOBJ old = handleOf(dc->s.pen);
        dc->s.pen = std::static_pointer_cast<PenObj>(ob);
        return old;
    }
    case kBrush: {
        HGDIOBJ old = handleOf(dc->s.brush);
        dc->s.brush = std::static_pointer_cast<BrushObj>(ob);
        return old;
    }
    case kFont: {
        HGDIOBJ old = handleOf(dc->s.font);
        dc->s.font = std::static_pointer_cast<FontObj>(ob);
        return old;
    }
    case kRegion: {
        // Selecting a region sets the clip to a copy of it; the result is the region's kind.
        dc->s.clip = std::static_pointer_cast<RegionObj>(ob)->rgn;
        // A small number dressed as a handle: it must not be selected back as if it were the
        // previous region.
        return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(regionKind(*dc->s.clip)));
    }
    // Contexts and icons share the handle table but cannot be selected.
    default:
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC h, int kind) {
    auto dc = dcOf(h);
    if (!dc) return nullptr;
    switch (kind) {
    case OBJ_PEN:
        return handleOf(dc->s.pen);
    case OBJ_BRUSH:
        return handleOf(dc->s.brush);
    case OBJ_FONT:
        return handleOf(dc->s.font);
    case OBJ_BITMAP:
        return handleOf(dc->s.bitmap);
    default:
        return nullptr;
    }
}

HGDIOBJ GetStockObject(int i) {
    if (i < 0 || i >= 20) return nullptr;
    // An index in range that stock() did not fill gives null as well.
    return handleOf(stock().objects[i]);
}

bool DeleteObject(HGDIOBJ obj) {
    HandleTable& t = table();
    std::shared_ptr<GdiObject> keep;
    {
        std::lock_guard lock(t.m);
        const auto it = t.map.find(reinterpret_cast<uintptr_t>(obj));
        // Contexts go through DeleteDC, which also lets go of their bitmap; icons are refused here
        // too.
        if (it == t.map.end() || it->second->kind == kDC || it->second->kind == kIcon) return false;
        // Reported as success although nothing is freed, so callers may delete whatever they
        // selected without asking whether it was stock.
        if (it->second->stock) return true;
        // The caller must first select another bitmap into the context or delete the context.
        // Pens, brushes and fonts need no such test, because the context's own reference keeps
        // them alive.
        if (it->second->kind == kBitmap && static_cast<BitmapObj*>(it->second.get())->selectedIn)
            return false;
        keep = std::move(it->second);
        t.map.erase(it);
    }
    return true;
}

int GetObject(HGDIOBJ obj, int size, void* out) {
    auto font = lookup<FontObj>(obj, kFont);
    // Answers for fonts only; other kinds give 0. The result is assigned as a LOGFONT, so out must
    // already point to one.
    if (!font || !out || size < static_cast<int>(sizeof(LOGFONT))) return 0;
    *static_cast<LOGFONT*>(out) = font->lf;
    return static_cast<int>(sizeof(LOGFONT));
}

int GetObjectType(HGDIOBJ obj) {
    auto ob = table().find(reinterpret_cast<uintptr_t>(obj));
    if (!ob) return 0;
    switch (ob->kind) {
    case kDC:
        // Contexts of windows and of the screen answer the same as memory contexts.
        return OBJ_MEMDC;
    case kBitmap:
        return OBJ_BITMAP;
    case kPen:
        return static_cast<PenObj*>(ob.get())->extended ? OBJ_EXTPEN : OBJ_PEN;
    case kBrush:
        return OBJ_BRUSH;
    case kFont:
        return OBJ_FONT;
    case kRegion:
        return OBJ_REGION;
    case kIcon:
        return 0;
    }
    return 0;
}

bool GdiFlush() {
    return true;
}

int SaveDC(HDC h) {
    auto dc = dcOf(h);
    if (!dc) return 0;
    dc->saved.push_back(dc->s);
    // The result is the level to give RestoreDC: 1 after the first save. The copy shares its pens,
    // brushes and fonts, so they outlive a DeleteObject made before the restore.
    return static_cast<int>(dc->saved.size());
}

bool RestoreDC(HDC h, int level) {
    auto dc = dcOf(h);
    if (!dc) return false;
    const int n = static_cast<int>(dc->saved.size());
    // Negative levels count back from the newest, positive ones up from the oldest. With 3 saved
    // states, -1 gives index 2 and 1 gives index 0; level 0 gives -1 and is refused.
    const int index = level < 0 ? n + level : level - 1;
    if (index < 0 || index >= n) return false;
    std::lock_guard lock(table().m);
    auto bm = dc->saved[index].bitmap;
    // The saved bitmap may have been selected into another context since. Refusing here, before
    // the first change, leaves both the state and the stack as they were.
    if (bm && !bm->stock && bm->selectedIn && bm->selectedIn != dc.get()) return false;
    // Copied out first because the resize below drops this entry together with all newer ones.
    DcState st = dc->saved[index];
    dc->saved.resize(index);
    const auto current = dc->s.bitmap;
    dc->s = std::move(st);
    // Puts the bitmap in use back for a moment, so that selectBitmapLocked finds it as the old one
    // and clears its selectedIn; overwritten directly, it would stay marked as selected.
    dc->s.bitmap = current;
    if (bm) selectBitmapLocked(*dc, bm);
    return true;
}

// ---- bitmaps ----

void gdi_internal::AlignedFree::operator()(uint8_t* p) const {
    // The mapped length chooses the way to free: non-zero for a block from MapLargeBlock, zero for
    // one from the heap.
    if (mapped)
        UnmapLargeBlock(p, mapped);
    else
        std::free(p);
}

namespace {

// Zeroed pixels aligned to 64 bytes. A picture of a megabyte or more (a day map, a frame) gets a
// mapping of its own backed by huge pages where the system has them (MapLargeBlock). Smaller ones
// come from the heap.
std::unique_ptr<uint8_t, gdi_internal::AlignedFree> allocPixels(size_t bytes) {
    // Rounded up to whole blocks of 64, as aligned_alloc wants a multiple of the alignment: 100
    // bytes become 128.
    const size_t alloc = ((bytes + 63) / 64) * 64;
    if (alloc >= largeBlockMin) {
        // MapLargeBlock sets the length it really mapped; the deleter carries it, since unmapping
        // needs it.
        size_t mapped = 0;
        void* p = MapLargeBlock(alloc, mapped);
        if (!p) return {nullptr, gdi_internal::AlignedFree{}};
        return {static_cast<uint8_t*>(p), gdi_internal::AlignedFree{mapped}};
    }
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(64, alloc));
    if (p) std::memset(p, 0, alloc);
    return {p, gdi_internal::AlignedFree{}};
}

} // namespace

QImage MakeLargeImage(int w, int h) {
    // A size out of range gives a null image, as does a failed allocation below, so callers test
    // isNull().
    if (w <= 0 || h <= 0 || w > kCoordMax || h > kCoordMax) return QImage();
    const size_t rowL = static_cast<size_t>(w) * 4;
    auto bits = allocPixels(rowL * static_cast<size_t>(h));
    if (!bits) return QImage();
    // The image frees its pixels with the deleter they came with.
    auto* owner = new std::unique_ptr<uint8_t, AlignedFree>(std::move(bits));
    // Qt calls the cleanup function when the last image sharing these pixels goes, which may be
    // long after this call; that is why the owner is on the heap.
    return QImage(
        owner->get(), w, h, static_cast<qsizetype>(rowL), QImage::Format_RGB32,
        [](void* info) { delete static_cast<std::unique_ptr<uint8_t, AlignedFree>*>(info); }, owner);
}

// Makes an uncompressed bitmap of 1, 24 or 32 bits whose pixels the program can write directly
// through bits. A refused request returns null and leaves *bits null.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, uint32_t, void** bits) {
    if (bits) *bits = nullptr;
    if (!bmi) return nullptr;
    const BITMAPINFOHEADER& hd = bmi->bmiHeader;
    const int w = hd.biWidth;
    // INT32_MIN has no positive counterpart, so std::abs could not represent the result; 0 makes
    // the next test refuse it.
    const int h = hd.biHeight == INT32_MIN ? 0 : std::abs(hd.biHeight);
    const int bpp = hd.biBitCount;
    if (w <= 0 || h <= 0 || w > kCoordMax || h > kCoordMax || hd.biCompression != BI_RGB ||
        (bpp != 1 && bpp != 24 && bpp != 32))
        return nullptr;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes. The 64-bit sum keeps wide rows from overflowing.
    const int64_t rowL = ((static_cast<int64_t>(w) * bpp + 31) / 32) * 4;
    const int64_t total = rowL * h;
    if (total > INT32_MAX) return nullptr;
    auto bm = std::make_shared<BitmapObj>();
    bm->w = w;
    bm->h = h;
    bm->bpp = bpp;
    bm->rowL = static_cast<int>(rowL);
    bm->bits = allocPixels(static_cast<size_t>(total));
    if (!bm->bits) return nullptr;
    const QImage::Format fmt =
        bpp == 24 ? QImage::Format_BGR888 : (bpp == 32 ? QImage::Format_RGB32 : QImage::Format_Mono);
    // The image wraps the buffer without copying, so what the program writes through the returned
    // pointer is in the picture at once.
    bm->own = QImage(bm->bits.get(), w, h, bm->rowL, fmt);
    // A 1-bit picture takes its two colours from bmiColors, so the caller must supply both entries
    // behind the header.
    if (bpp == 1) {
        QList<QRgb> ct;
        for (int i = 0; i < 2; ++i) {
            const RGBQUAD& q = bmi->bmiColors[i];
            ct.append(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
        }
        bm->own.setColorTable(ct);
    }
    // The bitmap still owns the memory: the pointer is good only as long as the bitmap lives.
    if (bits) *bits = bm->bits.get();
    return toHandle(table().add(bm));
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    BITMAPINFO bi;
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits);
    if (h) std::memset(bits, 0, static_cast<size_t>(width) * 4 * height);
    if (h) {
        auto bm = lookup<BitmapObj>(h, kBitmap);
        // A 32-bit image without alpha expects 0xFF in the top byte of each pixel, so the new
        // picture is filled with opaque black rather than left at zero.
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bm->own.scanLine(y));
            std::fill(row, row + width, 0xFF000000u);
        }
    }
    return h;
}

bool GetBitmapInfo(HBITMAP h, int& width, int& height, int& bitsPerPixel, int& rowLength, void*& bits) {
    auto bm = lookup<BitmapObj>(h, kBitmap);
    // The stock bitmap is refused because stock() gives it no pixels to point at.
    if (!bm || bm->stock) return false;
    QImage* img = bm->target();
    width = img->width();
    height = img->height();
    bitsPerPixel = img->depth();
    rowLength = static_cast<int>(img->bytesPerLine());
    // The pointer leads into the bitmap's own image or, for one made by CreateImageDC, into the
    // caller's picture.
    bits = img->bits();
    return true;
}

uint32_t SetDIBColorTable(HDC h, uint32_t start, uint32_t count, const RGBQUAD* colours) {
    auto dc = dcOf(h);
    if (!dc || !colours || !dc->s.bitmap) return 0;
    QImage* img = dc->s.bitmap->target();
    if (!img || img->format() != QImage::Format_Mono) return 0;
    // Edits a copy of the table and sets it back whole. Entries past its end are ignored and not
    // counted: from start 1 with count 5, a table of two colours changes one entry and returns 1.
    QList<QRgb> ct = img->colorTable();
    uint32_t done = 0;
    for (uint32_t i = start; i < start + count && i < static_cast<uint32_t>(ct.size()); ++i, ++done)
        ct[i] = qRgb(colours[done].rgbRed, colours[done].rgbGreen, colours[done].rgbBlue);
    img->setColorTable(ct);
    return done;
}

// ---- objects ----

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto b = std::make_shared<BrushObj>();
    // Only the three colour bytes are kept; flags in the top byte of a COLORREF are dropped.
    b->colour = colour & 0xFFFFFF;
    return toHandle(table().add(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
    auto b = std::make_shared<BrushObj>();
    b->style = BS_HATCHED;
    b->hatch = hatch;
    b->colour = colour & 0xFFFFFF;
    return toHandle(table().add(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    // No new object is made: the shared stock brush comes back, and DeleteObject on it succeeds
    // without effect. Styles other than null and hatched end as a solid brush.
    if (lb->lbStyle == BS_NULL) return GetStockObject(NULL_BRUSH);
    if (lb->lbStyle == BS_HATCHED) return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    return CreateSolidBrush(lb->lbColor);
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    auto p = std::make_shared<PenObj>();
    p->style = static_cast<uint32_t>(style) & PS_STYLE_MASK;
    // Wider than one pixel, a pen of the simple kind is geometric with round ends and joins.
    if (width > 1) p->style |= PS_GEOMETRIC;
    // A width of 0 or less means one pixel.
    p->width = std::max(width, 1);
    p->colour = colour & 0xFFFFFF;
    return toHandle(table().add(p));
}

HPEN ExtCreatePen(uint32_t style, uint32_t width, const LOGBRUSH* lb, uint32_t styleCount,
                  const uint32_t* styles) {
    if (!lb) return nullptr;
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // Only geometric pens may be wide; a cosmetic one has to ask for exactly 1.
    if (!geometric && width != 1) return nullptr;
    // A pattern of the caller's own needs 1 to 16 lengths. They are copied below, so the array
    // need not outlive the call.
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE && (styleCount == 0 || styleCount > 16 || !styles))
        return nullptr;
    auto p = std::make_shared<PenObj>();
    p->style = style;
    p->extended = true;
    p->width = static_cast<int>(std::max<uint32_t>(width, 1));
    p->colour = lb->lbColor & 0xFFFFFF;
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE) p->pattern.assign(styles, styles + styleCount);
    return toHandle(table().add(p));
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return nullptr;
    auto f = std::make_shared<FontObj>();
    f->lf = *lf;
    return toHandle(table().add(f));
}

COLORREF SetDCBrushColor(HDC h, COLORREF colour) {
    auto dc = dcOf(h);
    if (!dc) return CLR_INVALID;
    // Kept in the context whether or not the DC brush is selected, so it may be set beforehand;
    // SaveDC and RestoreDC carry it along.
    return std::exchange(dc->s.dcBrushColour, colour & 0xFFFFFF);
}

COLORREF SetDCPenColor(HDC h, COLORREF colour) {
    auto dc = dcOf(h);
    if (!dc) return CLR_INVALID;
    return std::exchange(dc->s.dcPenColour, colour & 0xFFFFFF);
}

// ---- state ----

COLORREF SetTextColor(HDC h, COLORREF colour) {
    auto dc = dcOf(h);
    // Like the setters after it, returns the value replaced, so the caller can put it back, and an
    // out-of-band value when the handle is no context.
    return dc ? std::exchange(dc->s.textColour, colour & 0xFFFFFF) : CLR_INVALID;
}
COLORREF GetTextColor(HDC h) {
    auto dc = dcOf(h);
    return dc ? dc->s.textColour : CLR_INVALID;
}
COLORREF SetBkColor(HDC h, COLORREF colour) {
    auto dc = dcOf(h);
    return dc ? std::exchange(dc->s.bkColour, colour & 0xFFFFFF) : CLR_INVALID;
}
COLORREF GetBkColor(HDC h) {
    auto dc = dcOf(h);
    return dc ? dc->s.bkColour : CLR_INVALID;
}
int SetBkMode(HDC h, int mode) {
    auto dc = dcOf(h);
    // An unknown mode changes nothing; 0 is no valid mode, so it cannot be taken for a previous
    // one.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->s.bkMode, mode);
}
int GetBkMode(HDC h) {
    auto dc = dcOf(h);
    return dc ? dc->s.bkMode : 0;
}
uint32_t SetTextAlign(HDC h, uint32_t align) {
    auto dc = dcOf(h);
    return dc ? std::exchange(dc->s.textAlign, align) : GDI_ERROR;
}
uint32_t GetTextAlign(HDC h) {
    auto dc = dcOf(h);
    return dc ? dc->s.textAlign : GDI_ERROR;
}
int SetStretchBltMode(HDC h, int mode) {
    auto dc = dcOf(h);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(dc->s.stretchMode, mode);
}
int GetStretchBltMode(HDC h) {
    auto dc = dcOf(h);
    return dc ? dc->s.stretchMode : 0;
}
int SetPolyFillMode(HDC h, int mode) {
    auto dc = dcOf(h);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    return std::exchange(dc->s.fillMode, mode);
}
int GetPolyFillMode(HDC h) {
    auto dc = dcOf(h);
    return dc ? dc->s.fillMode : 0;
}
int SetROP2(HDC h, int rop2) {
    auto dc = dcOf(h);
    if (!dc || rop2 < 1 || rop2 > 16) return 0;
    return std::exchange(dc->s.rop2, rop2);
}
int GetROP2(HDC h) {
    auto dc = dcOf(h);
    return dc ? dc->s.rop2 : 0;
}

bool MoveToEx(HDC h, int x, int y, TPoint* previous) {
    auto dc = dcOf(h);
    if (!dc) return false;
    if (previous) *previous = Point(dc->s.pos.x(), dc->s.pos.y());
    dc->s.pos = QPoint(x, y);
    // The position stays in logical units, while the path takes the point already transformed: a
    // later change of the transform does not move what was recorded.
    if (dc->recording) dc->path.moveTo(transformOf(dc->s).map(QPointF(x, y)));
    return true;
}

bool GetCurrentPositionEx(HDC h, TPoint* pt) {
    auto dc = dcOf(h);
    if (!dc || !pt) return false;
    *pt = Point(dc->s.pos.x(), dc->s.pos.y());
    return true;
}

int SetGraphicsMode(HDC h, int mode) {
    auto dc = dcOf(h);
    if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
    // Back to the compatible mode only with the identity transform, as on the system.
    if (mode == GM_COMPATIBLE && !dc->s.xform.isIdentity()) return 0;
    return std::exchange(dc->s.graphicsMode, mode);
}
int GetGraphicsMode(HDC h) {
    auto dc = dcOf(h);
    return dc ? dc->s.graphicsMode : 0;
}

bool SetWorldTransform(HDC h, const XFORM* xf) {
    auto dc = dcOf(h);
    if (!dc || !xf || dc->s.graphicsMode != GM_ADVANCED) return false;
    const QTransform t = qtransform(*xf);
    // A transform that flattens the plane, such as one with all four factors 0, cannot be undone
    // to map points back; it is refused and the old one stays.
    if (!t.isInvertible()) return false;
    dc->s.xform = t;
    return true;
}

bool ModifyWorldTransform(HDC h, const XFORM* xf, uint32_t mode) {
    auto dc = dcOf(h);
    if (!dc || dc->s.graphicsMode != GM_ADVANCED) return false;
    // Starts as the identity, which is the whole of MWT_IDENTITY; that mode therefore accepts a
    // null xf.
    QTransform t;
    switch (mode) {
    case MWT_IDENTITY:
        break;
    case MWT_LEFTMULTIPLY:
        if (!xf) return false;
        // In Qt's product the left factor acts first. With a scale by 2 in place and a shift by 10
        // given, x = 1 becomes (1 + 10) * 2 = 22 here, but 1 * 2 + 10 = 12 when multiplied from
        // the right.
        t = qtransform(*xf) * dc->s.xform;
        break;
    case MWT_RIGHTMULTIPLY:
        if (!xf) return false;
        t = dc->s.xform * qtransform(*xf);
        break;
    default:
        return false;
    }
    if (!t.isInvertible()) return false;
    dc->s.xform = t;
    return true;
}

bool GetWorldTransform(HDC h, XFORM* xf) {
    auto dc = dcOf(h);
    if (!dc || !xf) return false;
    *xf = xformOf(dc->s.xform);
    return true;
}

// ---- resources and clipboard ----

bool LoadRCData(const std::string& name, std::string& bytes) {
    // Cleared first, so a refused name leaves no earlier content behind.
    bytes.clear();
    // The name must be a plain file name: with a slash or ".." it could lead out of the resources
    // directory.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return false;
    const std::string file = ExtractFilePath(ParamStr0()) + "resources/" + name;
    return FileExists(file) && ReadFileBytes(file, bytes);
}

bool SetClipboardDIB(const void* data, uint32_t size) {
    if (!data || size < 40 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    // The clipboard belongs to the user-interface thread; a call from another one is refused
    // rather than queued.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return false;
    BITMAPINFOHEADER hd;
    // Copied because the caller's block need not be aligned for the structure.
    std::memcpy(&hd, data, 40);
    if (hd.biBitCount != 24 || hd.biWidth <= 0 || hd.biHeight <= 0 || hd.biCompression != BI_RGB)
        return false;
    const int64_t rowL = ((int64_t(hd.biWidth) * 24 + 31) / 32) * 4;
    // The block must hold the header and all padded rows: 3 x 2 pixels have rows of 12 bytes and
    // need 40 + 24 = 64 bytes.
    if (40 + rowL * hd.biHeight > size) return false;
    QImage img(hd.biWidth, hd.biHeight, QImage::Format_BGR888);
    const auto* rows = static_cast<const uint8_t*>(data) + 40;
    // The source starts with its bottom row, the image with its top one. Only the pixels of a row
    // are copied, since the padding of the two need not agree.
    for (int y = 0; y < hd.biHeight; ++y)
        std::memcpy(img.scanLine(y), rows + rowL * (hd.biHeight - 1 - y),
                    static_cast<size_t>(hd.biWidth) * 3);
    QGuiApplication::clipboard()->setImage(img);
    return true;
}

// ---- contexts over the layer's own pictures ----

HDC CreateImageDC(QImage* image) {
    if (!image) return nullptr;
    auto bm = std::make_shared<BitmapObj>();
    // The picture is borrowed, not copied: it must outlive the context, and drawing into the
    // context changes it directly.
    bm->external = image;
    bm->w = image->width();
    bm->h = image->height();
    bm->bpp = image->depth();
    bm->rowL = static_cast<int>(image->bytesPerLine());
    auto dc = newMemoryDC();
    table().add(bm);
    {
        std::lock_guard lock(table().m);
        selectBitmapLocked(*dc, bm);
    }
    const HDC h = reinterpret_cast<HDC>(table().add(dc));
    // The picture's bitmap lives as long as the context: its handle is not handed out.
    auto& t = table();
    std::lock_guard lock(t.m);
    // After this no handle finds the bitmap, so the program can neither delete it nor select it
    // elsewhere; the context's reference alone keeps it.
    t.map.erase(bm->handle);
    return h;
}

QImage* ImageOfDC(HDC h) {
    auto dc = dcOf(h);
    // Unlike readImage, this does not fetch the screen for a context that still waits for its
    // first read.
    return dc && dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
}
