// Icons and cursors: drawing them and the lifetime of their handles.
#include "gdi.h"
#include "gdi_internal.h"
#include "gdiimpl.h"

#include <QPainter>

using namespace gdi_internal;

// ---- icons and cursors ----

bool DrawIconEx(HDC h, int x, int y, HICON icon, int width, int height, uint32_t, HBRUSH flickerFree,
                uint32_t flags) {
    auto dc = dcOf(h);
    auto ic = lookup<IconObj>(icon, kIcon);
    // DI_NORMAL is the DI_IMAGE and DI_MASK bits together, so flags holding neither ask for
    // nothing to draw and fail.
    if (!dc || !ic || width < 0 || height < 0 || (flags & DI_NORMAL) == 0) return false;
    const bool fallback = (flags & DI_DEFAULTSIZE) != 0;
    // Each zero side is replaced on its own: without DI_DEFAULTSIZE, a 32 x 32 icon asked for at 0
    // x 48 is drawn 32 x 48.
    if (width == 0) width = fallback ? GetSystemMetrics(SM_CXICON) : ic->image.width();
    if (height == 0) height = fallback ? GetSystemMetrics(SM_CYICON) : ic->image.height();
    const QRect box = qrect(x, y, int64_t{x} + width, int64_t{y} + height);
    if (flickerFree) {
        auto b = lookup<BrushObj>(flickerFree, kBrush);
        if (!b) return false;
        // Filled before the icon is blended, so the brush shows through its transparent pixels.
        fillWithBrush(dc->s, transformOf(dc->s).mapRect(box), b.get());
    }
    QImage picture = ic->image;
    if ((flags & DI_NORMAL) == DI_IMAGE) {
        // The colours alone, opaque, as they are where the icon covers fully.
        picture = picture.convertToFormat(QImage::Format_RGB32);
    } else if ((flags & DI_NORMAL) == DI_MASK) {
        // The shape alone: black wherever the icon covers.
        picture = QImage(picture.size(), QImage::Format_ARGB32_Premultiplied);
        // Black is valid premultiplied colour at any alpha, so copying alpha alone keeps soft
        // edges; every pixel is written, as a new QImage starts uninitialised.
        for (int yy = 0; yy < picture.height(); ++yy) {
            const auto* src = reinterpret_cast<const QRgb*>(ic->image.constScanLine(yy));
            auto* dst = reinterpret_cast<QRgb*>(picture.scanLine(yy));
            for (int xx = 0; xx < picture.width(); ++xx) dst[xx] = qRgba(0, 0, 0, qAlpha(src[xx]));
        }
    }
    DcPainter dp(dc->s);
    if (!dp.ok) return false;
    // Replaces the raster operation DcPainter may have set from rop2, so an icon is alpha blended
    // even under R2_XORPEN.
    dp.p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    dp.p.setRenderHint(QPainter::SmoothPixmapTransform, picture.size() != box.size());
    dp.p.drawImage(box, picture);
    return true;
}

bool DrawIcon(HDC dc, int x, int y, HICON icon) {
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

bool DestroyIcon(HICON icon) {
    HandleTable& t = table();
    // Declared before the lock so that it is destroyed after it: if this is the last reference,
    // the picture is freed with the mutex released.
    std::shared_ptr<GdiObject> keep;
    std::lock_guard lock(t.m);
    // Searched directly because lookup() would lock the same non-recursive mutex again.
    const auto it = t.map.find(reinterpret_cast<uintptr_t>(icon));
    if (it == t.map.end() || it->second->kind != kIcon) return false;
    // A shared icon stays in the table, yet the call succeeds.
    if (it->second->stock) return true;
    keep = std::move(it->second);
    t.map.erase(it);
    return true;
}

bool DestroyCursor(HCURSOR cursor) {
    return DestroyIcon(cursor);
}

bool GetIconSize(HICON icon, int& width, int& height, TPoint& hotSpot) {
    auto ic = lookup<IconObj>(icon, kIcon);
    if (!ic) return false;
    width = ic->image.width();
    height = ic->image.height();
    hotSpot = TPoint{ic->hotSpot.x(), ic->hotSpot.y()};
    return true;
}

bool IconImage(HICON icon, QImage& image, QPoint& hotSpot) {
    auto ic = lookup<IconObj>(icon, kIcon);
    if (!ic) return false;
    // QImage shares its pixels until one side writes, so this copy is cheap and the caller's
    // changes don't reach the icon.
    image = ic->image;
    hotSpot = ic->hotSpot;
    return true;
}

HICON CreateIconFromImage(const QImage& image, TPoint hotSpot, bool shared) {
    if (image.isNull()) return nullptr;
    auto ic = std::make_shared<IconObj>();
    // A picture of its own, whatever memory the caller's image wraps.
    ic->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied).copy();
    if (ic->image.isNull()) return nullptr;
    ic->hotSpot = QPoint(hotSpot.X, hotSpot.Y);
    // Set before add() makes the handle findable; DestroyIcon relies on it.
    ic->stock = shared;
    return reinterpret_cast<HICON>(table().add(ic));
}
