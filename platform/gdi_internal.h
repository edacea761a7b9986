#pragma once
// Inside the drawing layer's own sources (gdi*.cpp) only: the objects behind the handles, their
// table, and the helpers that several subjects of the layer share.
#include "gdi.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QTransform>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace gdi_internal {

// ---- objects behind the handles ----

enum Kind : uint8_t { kDC, kBitmap, kPen, kBrush, kFont, kRegion, kIcon };

struct GdiObject {
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    Kind kind;
    bool stock = false;
    uintptr_t handle = 0;
};

struct DcObj;

// A bitmap's pixels: large ones mapped on their own (see allocPixels), the others from the heap.
struct AlignedFree {
    size_t mapped = 0; // the mapping's length, or 0 for a heap block
    void operator()(uint8_t* p) const;
};

struct BitmapObj : GdiObject {
    BitmapObj() : GdiObject(kBitmap) {}
    int w = 0, h = 0, bpp = 0, rowL = 0;
    std::unique_ptr<uint8_t, AlignedFree> bits;
    // Wraps bits (or is the caller's picture); never copied, so that drawing stays in place.
    QImage own;
    QImage* external = nullptr;
    DcObj* selectedIn = nullptr; // guarded by the table's mutex
    // The picture of a window's context (GetDC of a window), and whether drawing other than a
    // blit has changed it since it last reached the window.
    bool window = false;
    bool painted = false;
    // The picture drawing goes to; null for the stock bitmap, which takes no drawing.
    QImage* target() {
        if (stock) return nullptr;
        return external ? external : &own;
    }
};

struct PenObj : GdiObject {
    PenObj() : GdiObject(kPen) {}
    uint32_t style = PS_SOLID; // the whole style word: type, cap, join and dash style
    int width = 1;
    COLORREF colour = 0;
    std::vector<uint32_t> pattern;
    bool dcPen = false;
    bool extended = false; // made by ExtCreatePen
    bool isNull() const { return (style & PS_STYLE_MASK) == PS_NULL; }
};

struct BrushObj : GdiObject {
    BrushObj() : GdiObject(kBrush) {}
    uint32_t style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = 0;
    bool dcBrush = false;
    bool isNull() const { return style == BS_NULL; }
};

struct FontObj : GdiObject {
    FontObj() : GdiObject(kFont) {}
    LOGFONT lf;
};

struct RegionObj : GdiObject {
    RegionObj() : GdiObject(kRegion) {}
    QRegion rgn;
};

struct IconObj : GdiObject {
    IconObj() : GdiObject(kIcon) {}
    QImage image; // premultiplied alpha
    QPoint hotSpot;
};

struct DcState {
    std::shared_ptr<BitmapObj> bitmap;
    std::shared_ptr<PenObj> pen;
    std::shared_ptr<BrushObj> brush;
    std::shared_ptr<FontObj> font;
    COLORREF textColour = 0;
    COLORREF bkColour = 0xFFFFFF;
    COLORREF dcBrushColour = 0xFFFFFF;
    COLORREF dcPenColour = 0;
    int bkMode = OPAQUE;
    uint32_t textAlign = TA_LEFT | TA_TOP;
    int charExtra = 0; // SetTextCharacterExtra
    QPoint pos;
    int stretchMode = BLACKONWHITE;
    int graphicsMode = GM_COMPATIBLE;
    QTransform xform;
    std::optional<QRegion> clip; // device coordinates
    int fillMode = ALTERNATE;
    int rop2 = R2_COPYPEN;
};

struct WindowSurface;

struct DcObj : GdiObject {
    DcObj() : GdiObject(kDC) {}
    DcState s;
    // A window's context: the window's pictures (gdi_window.cpp); null for a memory context.
    std::shared_ptr<WindowSurface> window;
    std::vector<DcState> saved;
    // The screen's context (GetDC of no window) whose picture of the screen is not taken yet: it is
    // taken at the first read, so that a context made only to measure text or ask the screen's size
    // never holds a copy of the whole screen.
    bool screenPending = false;
    bool recording = false; // between BeginPath and EndPath
    bool pathReady = false; // a closed path waits for StrokePath, FillPath ...
    QPainterPath path;      // device coordinates
};

// ---- the handle table ----

class HandleTable {
  public:
    std::mutex m;
    std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> map;
    uintptr_t next = 0x10000;

    uintptr_t add(std::shared_ptr<GdiObject> ob) {
        std::lock_guard lock(m);
        const uintptr_t h = next;
        next += 4;
        ob->handle = h;
        map.emplace(h, std::move(ob));
        return h;
    }
    std::shared_ptr<GdiObject> find(uintptr_t h) {
        std::lock_guard lock(m);
        const auto it = map.find(h);
        return it == map.end() ? nullptr : it->second;
    }
};

// The one table of the process's objects.
HandleTable& table();

template <class T> std::shared_ptr<T> lookup(const void* h, Kind k) {
    if (!h) return nullptr;
    auto ob = table().find(reinterpret_cast<uintptr_t>(h));
    if (!ob || ob->kind != k) return nullptr;
    return std::static_pointer_cast<T>(ob);
}

// The context of a handle; a window's context is first fitted to the window's size.
std::shared_ptr<DcObj> dcOf(HDC dc);
std::shared_ptr<DcObj> newMemoryDC();
// The picture a read of the context (a blit's source, GetPixel) reads: the screen's context first
// takes what the screen shows; null without a picture.
QImage* readImage(DcObj& dc);
HGDIOBJ toHandle(uintptr_t h);
HGDIOBJ handleOf(const std::shared_ptr<GdiObject>& ob);

// ---- stock objects ----

struct Stock {
    std::shared_ptr<GdiObject> objects[20];
    std::shared_ptr<BitmapObj> bitmap; // the 1 x 1 picture of a fresh memory context
};

Stock& stock();

// Coordinates that reach the engine's integer rectangles are kept within +-kCoordMax, so that the
// sum or difference of any two fits an int; no picture is wider or taller (CreateDIBSection).
constexpr int64_t kCoordMax = (int64_t{1} << 30) - 1;

// A painter on the context's picture with the clip region, the world transform and the mix mode.
class DcPainter {
  public:
    explicit DcPainter(const DcState& s, bool useTransform = true) {
        QImage* img = s.bitmap ? s.bitmap->target() : nullptr;
        if (!img || img->isNull() || !p.begin(img)) return;
        ok = true;
        if (s.bitmap->window) s.bitmap->painted = true;
        p.setRenderHint(QPainter::Antialiasing, false);
        if (s.clip) p.setClipRegion(*s.clip);
        if (useTransform && s.graphicsMode == GM_ADVANCED) p.setWorldTransform(s.xform);
        switch (s.rop2) {
        case R2_XORPEN:
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            break;
        case R2_NOT:
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            break;
        default:
            break;
        }
    }
    QPainter p;
    bool ok = false;
};

// The point counts of several rings: each at least least, and all together no more than an int
// holds, so that walking the point array by them stays within what the caller counted.
template <class T> bool countsFit(const T* counts, int rings, int64_t least) {
    int64_t total = 0;
    for (int i = 0; i < rings; ++i) {
        const int64_t n = counts[i];
        if (n < least || n > INT_MAX) return false;
        total += n;
        if (total > INT_MAX) return false;
    }
    return true;
}

// Pixel helpers, coordinates and transforms (gdi.cpp).
int bytesPerPixel(const QImage& img);
int clampCoord(int64_t v);
QRect qrect(int64_t left, int64_t top, int64_t right, int64_t bottom);
QRect qrect(const TRect& r);
bool isIdentity(const DcState& s);
QRegion drawableArea(const DcState& s, const QImage& img, const QRect& rect);
QTransform transformOf(const DcState& s);
QTransform qtransform(const XFORM& x);
QRect normalisedRect(int64_t left, int64_t top, int64_t right, int64_t bottom);

// Colours, brushes and the path being recorded (gdi_draw.cpp).
QColor qcolour(COLORREF c);
bool fillWithBrush(const DcState& s, const QRect& r, const BrushObj* b);
void addToPath(DcObj& dc, const QPainterPath& logical);
QPolygon qpolygon(const TPoint* pts, int count);
Qt::FillRule fillRule(int mode);

// Window contexts (gdi_window.cpp).
// A new context drawing onto the window; null when there is no such window.
HDC newWindowDC(HWND wnd);
// Fits the context's picture to the window's client size (the window may have been resized).
void fitWindowDC(DcObj& dc);
// The part r (logical coordinates) of a window's context, and whatever other drawing changed,
// reaches the window: at once through the X server where the window has an X window of its own,
// else at the window's next paint, which is asked for.
void presentWindowDC(HDC dc, int64_t left, int64_t top, int64_t right, int64_t bottom);
// What other drawing changed reaches the window (ReleaseDC).
void presentWindowDC(DcObj& dc);

// Regions (gdi_region.cpp).
HRGN newRegion(const QRegion& r);
int regionKind(const QRegion& r);
std::optional<QRegion> pathRegion(const QPainterPath& path, int fillMode);

} // namespace gdi_internal
