// Window contexts: GetDC of a library window, which any thread may draw through.
#include "gdi.h"
#include "gdi_internal.h"
#include "gdiimpl.h"
#include "forms.h"
#include "formsimpl.h"
#include "threads.h"
#include "x11.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

using namespace gdi_internal;

// The pictures the contexts of one window have drawn, shared by all of them: the last picture that
// reached the window, which its paints show, and the parts of it that were drawn.
struct gdi_internal::WindowSurface {
    HWND wnd = nullptr;
    std::mutex m;
    QImage shown;
    QRegion drawn;
    std::atomic<bool> repaintAsked{false};
};

namespace {

struct TSurfaces {
    std::mutex m;
    std::unordered_map<uintptr_t, std::weak_ptr<WindowSurface>> map;
};

TSurfaces& surfaces() {
    static TSurfaces s;
    return s;
}

// The window's surface while a context of it exists; made when create is set.
std::shared_ptr<WindowSurface> surfaceOf(HWND wnd, bool create) {
    TSurfaces& all = surfaces();
    std::lock_guard lock(all.m);
    const auto key = reinterpret_cast<uintptr_t>(wnd);
    auto it = all.map.find(key);
    if (it != all.map.end()) {
        if (auto s = it->second.lock()) return s;
        all.map.erase(it);
    }
    if (!create) return nullptr;
    auto s = std::make_shared<WindowSurface>();
    s->wnd = wnd;
    all.map.emplace(key, s);
    return s;
}

// A black picture of the size with the overlapping part of from.
QImage resized(const QImage& from, int w, int h) {
    QImage to(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    to.fill(Qt::black);
    const int cw = std::min(to.width(), from.width()), ch = std::min(to.height(), from.height());
    if (!from.isNull() && from.depth() == 32)
        for (int y = 0; y < ch; ++y) std::memcpy(to.scanLine(y), from.constScanLine(y), static_cast<size_t>(cw) * 4);
    return to;
}

void setPicture(BitmapObj& bm, QImage img) {
    bm.own = std::move(img);
    bm.w = bm.own.width();
    bm.h = bm.own.height();
    bm.rowL = static_cast<int>(bm.own.bytesPerLine());
}

// The part r of the context's picture reaches the window.
void present(DcObj& dc, QRect r) {
    BitmapObj& bm = *dc.s.bitmap;
    const QImage& img = bm.own;
    if (bm.painted) {
        r = img.rect();
        bm.painted = false;
    }
    r &= img.rect();
    if (r.isEmpty()) return;
    WindowSurface& ws = *dc.window;
    {
        std::lock_guard lock(ws.m);
        if (ws.shown.size() != img.size()) {
            ws.shown = resized(ws.shown, img.width(), img.height());
            ws.drawn &= QRegion(ws.shown.rect());
        }
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(ws.shown.scanLine(y) + r.left() * 4, img.constScanLine(y) + r.left() * 4,
                        static_cast<size_t>(r.width()) * 4);
        ws.drawn += r;
    }
    if (const uint32_t id = WindowNativeId(ws.wnd); id != 0 && X11PutImage(id, img, r)) return;
    // Without an X window of its own (yet) the window shows the picture at its next paint, which is
    // asked for once until that paint has come; on X11 the window gets its X window then.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || ws.repaintAsked.exchange(true)) return;
    std::weak_ptr<WindowSurface> weak = dc.window;
    const HWND wnd = ws.wnd;
    QMetaObject::invokeMethod(
        app,
        [weak, wnd] {
            if (auto s = weak.lock()) s->repaintAsked = false;
            MakeNativeWindow(wnd);
            InvalidateRect(wnd, nullptr, false);
        },
        Qt::QueuedConnection);
}

} // namespace

namespace gdi_internal {

HDC newWindowDC(HWND wnd) {
    int w = 0, h = 0;
    if (!WindowClientSize(wnd, w, h)) return nullptr;
    auto dc = newMemoryDC();
    dc->window = surfaceOf(wnd, true);
    auto bm = std::make_shared<BitmapObj>();
    bm->bpp = 32;
    bm->window = true;
    {
        // The picture starts as the window's contexts last showed it.
        std::lock_guard lock(dc->window->m);
        setPicture(*bm, resized(dc->window->shown, w, h));
    }
    bm->selectedIn = dc.get();
    dc->s.bitmap = bm;
    // On the user-interface thread the window gets its X window now, before that thread may turn
    // to long work; the other threads' contexts ask for it with their first picture.
    if (IsMainThread()) MakeNativeWindow(wnd);
    return reinterpret_cast<HDC>(table().add(dc));
}

void fitWindowDC(DcObj& dc) {
    int w = 0, h = 0;
    BitmapObj& bm = *dc.s.bitmap;
    if (!WindowClientSize(dc.window->wnd, w, h)) return; // the window is gone: drawing goes nowhere
    if (std::max(1, w) != bm.own.width() || std::max(1, h) != bm.own.height()) setPicture(bm, resized(bm.own, w, h));
}

void presentWindowDC(HDC h, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    auto dc = dcOf(h);
    if (!dc || !dc->window) return;
    present(*dc, transformOf(dc->s).mapRect(normalisedRect(left, top, right, bottom)));
}

void presentWindowDC(DcObj& dc) {
    if (dc.window && dc.s.bitmap->painted) present(dc, QRect());
}

} // namespace gdi_internal

void PaintWindowContexts(HWND wnd, QWidget* widget) {
    auto s = surfaceOf(wnd, false);
    if (!s) return;
    std::lock_guard lock(s->m);
    if (s->drawn.isEmpty()) return;
    QPainter p(widget);
    p.setClipRegion(s->drawn);
    p.drawImage(0, 0, s->shown);
}
