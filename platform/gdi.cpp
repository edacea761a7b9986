#include "gdi.h"
#include "gdiimpl.h"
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

namespace {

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

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};

struct BitmapObj : GdiObject {
    BitmapObj() : GdiObject(kBitmap) {}
    int w = 0, h = 0, bpp = 0, rowL = 0;
    std::unique_ptr<uint8_t, AlignedFree> bits;
    // Wraps bits (or is the caller's picture); never copied, so that drawing stays in place.
    QImage own;
    QImage* external = nullptr;
    DcObj* selectedIn = nullptr; // guarded by the table's mutex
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

struct DcObj : GdiObject {
    DcObj() : GdiObject(kDC) {}
    DcState s;
    std::vector<DcState> saved;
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

HandleTable& table() {
    static HandleTable* t = new HandleTable; // lives for the process: handles may outlive statics
    return *t;
}

template <class T> std::shared_ptr<T> lookup(const void* h, Kind k) {
    if (!h) return nullptr;
    auto ob = table().find(reinterpret_cast<uintptr_t>(h));
    if (!ob || ob->kind != k) return nullptr;
    return std::static_pointer_cast<T>(ob);
}

std::shared_ptr<DcObj> dcOf(HDC dc) {
    return lookup<DcObj>(dc, kDC);
}

HGDIOBJ toHandle(uintptr_t h) {
    return reinterpret_cast<HGDIOBJ>(h);
}
HGDIOBJ handleOf(const std::shared_ptr<GdiObject>& ob) {
    return ob ? toHandle(ob->handle) : nullptr;
}

// ---- stock objects ----

struct Stock {
    std::shared_ptr<GdiObject> objects[20];
    std::shared_ptr<BitmapObj> bitmap; // the 1 x 1 picture of a fresh memory context
};

template <class T> std::shared_ptr<T> makeStock() {
    auto ob = std::make_shared<T>();
    ob->stock = true;
    table().add(ob);
    return ob;
}

Stock& stock() {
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
        sys->lf.lfHeight = -16;
        sys->lf.lfWeight = FW_BOLD;
        st->objects[SYSTEM_FONT] = sys;
        auto gui = makeStock<FontObj>();
        gui->lf.lfFaceName = "Tahoma";
        gui->lf.lfHeight = -11;
        st->objects[DEFAULT_GUI_FONT] = gui;
        auto dcb = makeStock<BrushObj>();
        dcb->dcBrush = true;
        st->objects[DC_BRUSH] = dcb;
        auto dcp = makeStock<PenObj>();
        dcp->dcPen = true;
        st->objects[DC_PEN] = dcp;
        st->bitmap = makeStock<BitmapObj>();
        st->bitmap->w = st->bitmap->h = 1;
        st->bitmap->bpp = 1;
        return st;
    }();
    return *s;
}

template <class T> std::shared_ptr<T> stockAs(int i) {
    return std::static_pointer_cast<T>(stock().objects[i]);
}

// ---- colours, pens, brushes and fonts in the drawing engine's terms ----

QColor qcolour(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF brushColour(const DcState& s, const BrushObj& b) {
    return b.dcBrush ? s.dcBrushColour : b.colour;
}
COLORREF penColour(const DcState& s, const PenObj& p) {
    return p.dcPen ? s.dcPenColour : p.colour;
}

Qt::BrushStyle hatchStyle(int hatch) {
    switch (hatch) {
    case HS_HORIZONTAL:
        return Qt::HorPattern;
    case HS_VERTICAL:
        return Qt::VerPattern;
    case HS_FDIAGONAL:
        return Qt::FDiagPattern;
    case HS_BDIAGONAL:
        return Qt::BDiagPattern;
    case HS_CROSS:
        return Qt::CrossPattern;
    default:
        return Qt::DiagCrossPattern;
    }
}

QBrush qbrush(const DcState& s, const BrushObj* b) {
    if (!b || b->isNull()) return Qt::NoBrush;
    if (b->style == BS_HATCHED) return QBrush(qcolour(b->colour), hatchStyle(b->hatch));
    return QBrush(qcolour(brushColour(s, *b)));
}

// Cosmetic pens are one pixel wide whatever their width and leave out the last pixel of a line,
// which Qt's flat cap does for one-pixel lines.
QPen qpen(const DcState& s, const PenObj* p) {
    if (!p || p->isNull()) return Qt::NoPen;
    const bool geometric = (p->style & PS_TYPE_MASK) == PS_GEOMETRIC;
    const uint32_t dash = p->style & PS_STYLE_MASK;
    QPen pen(qcolour(penColour(s, *p)));
    const int w = geometric ? std::max(1, p->width) : 1;
    pen.setWidth(w <= 1 ? 0 : w);
    if (geometric) {
        switch (p->style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE:
            pen.setCapStyle(Qt::SquareCap);
            break;
        case PS_ENDCAP_FLAT:
            pen.setCapStyle(Qt::FlatCap);
            break;
        default:
            pen.setCapStyle(Qt::RoundCap);
        }
        switch (p->style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL:
            pen.setJoinStyle(Qt::BevelJoin);
            break;
        case PS_JOIN_MITER:
            pen.setJoinStyle(Qt::MiterJoin);
            break;
        default:
            pen.setJoinStyle(Qt::RoundJoin);
        }
        if (w <= 1 && (p->style & PS_ENDCAP_MASK) != PS_ENDCAP_SQUARE) pen.setCapStyle(Qt::FlatCap);
    } else {
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    }
    // Dash lengths are in pixels here and in pen widths for the engine.
    const double unit = w <= 1 ? 1.0 : w;
    QList<qreal> pattern;
    switch (dash) {
    case PS_DASH:
        pattern = {18, 6};
        break;
    case PS_DOT:
        pattern = {3, 3};
        break;
    case PS_DASHDOT:
        pattern = {9, 6, 3, 6};
        break;
    case PS_DASHDOTDOT:
        pattern = {9, 3, 3, 3, 3, 3};
        break;
    case PS_ALTERNATE:
        pattern = {1, 1};
        break;
    case PS_USERSTYLE:
        for (uint32_t v : p->pattern) pattern.append(static_cast<qreal>(v));
        break;
    default:
        break;
    }
    if (!pattern.isEmpty()) {
        if (pattern.size() % 2) pattern.append(pattern.back());
        for (qreal& v : pattern) v = std::max<qreal>(v, 0.01) / unit;
        if (!geometric || (p->style & PS_ENDCAP_MASK) != PS_ENDCAP_FLAT) {
            // Dashes with caps grow by the cap at both ends: only flat ends keep exact lengths.
        }
        pen.setDashPattern(pattern);
    }
    return pen;
}

// Character and cell heights are kept to 1 .. kMaxFontPixels pixels: the engine's metrics break
// down far above it (ascents beyond 16384 pixels come back negative), and one glyph of that size
// already covers 16 million pixels.
constexpr int kMaxFontPixels = 4096;

// Logical resolution of every context: the library scales sizes itself.
constexpr int ScreenDpi = 96;

QFont qfont(const LOGFONT& lf) {
    QFont f(QString::fromStdString(lf.lfFaceName.empty() ? std::string("Arial") : lf.lfFaceName));
    f.setWeight(static_cast<QFont::Weight>(std::clamp(lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL, 100, 900)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setHintingPreference(QFont::PreferNoHinting);
    if (lf.lfQuality == NONANTIALIASED_QUALITY) f.setStyleStrategy(QFont::NoAntialias);
    // In 64 bits: the most negative height has no negation in an int.
    const int64_t height = lf.lfHeight;
    int px = height < 0 ? static_cast<int>(std::min<int64_t>(-height, kMaxFontPixels)) : 16;
    if (height > 0) {
        // A positive height is the cell (ascent plus descent): find the character size that fills it.
        const int cellHeight = static_cast<int>(std::min<int64_t>(height, kMaxFontPixels));
        f.setPixelSize(cellHeight);
        const QFontMetricsF m(f);
        const double cell = m.ascent() + m.descent();
        px = cell > 0 ? static_cast<int>(std::lround(static_cast<double>(cellHeight) * cellHeight / cell))
                      : cellHeight;
    }
    f.setPixelSize(std::clamp(px, 1, kMaxFontPixels));
    if (lf.lfWidth > 0) {
        const QFontMetricsF m(f);
        const double avg = m.averageCharWidth();
        if (avg > 0)
            f.setStretch(static_cast<int>(std::lround(std::clamp(100.0 * lf.lfWidth / avg, 1.0, 4000.0))));
    }
    return f;
}

// The context's font with its extra character spacing.
QFont dcFont(const DcState& s) {
    QFont f = qfont(s.font->lf);
    if (s.charExtra != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, s.charExtra);
    return f;
}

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
        return 0;
    }
}

// Every colour picture stores blue, green and red in its first three bytes per pixel.
void putColour(uint8_t* p, COLORREF c) {
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
}

// Coordinates that reach the engine's integer rectangles are kept within +-kCoordMax, so that the
// sum or difference of any two fits an int; no picture is wider or taller (CreateDIBSection).
constexpr int64_t kCoordMax = (int64_t{1} << 30) - 1;

int clampCoord(int64_t v) {
    return static_cast<int>(std::clamp(v, -kCoordMax, kCoordMax));
}

// [left, right) x [top, bottom) cut to the range above; empty where right <= left or bottom <= top.
QRect qrect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return QRect(QPoint(clampCoord(left), clampCoord(top)),
                 QPoint(clampCoord(right) - 1, clampCoord(bottom) - 1));
}

QRect qrect(const TRect& r) {
    return qrect(r.Left, r.Top, r.Right, r.Bottom);
}

// A rectangle of the engine's as [left, right) x [top, bottom), the far edges kept within an int.
TRect trect(const QRect& r) {
    return Rect(r.left(), r.top(), static_cast<int>(std::min<int64_t>(int64_t{r.right()} + 1, INT_MAX)),
                static_cast<int>(std::min<int64_t>(int64_t{r.bottom()} + 1, INT_MAX)));
}

bool isIdentity(const DcState& s) {
    return s.graphicsMode != GM_ADVANCED || s.xform.isIdentity();
}

// The part of rect that the context lets drawing reach: inside the picture and the clip region.
QRegion drawableArea(const DcState& s, const QImage& img, const QRect& rect) {
    QRegion area = QRegion(rect) & QRegion(img.rect());
    if (s.clip) area &= *s.clip;
    return area;
}

// A painter on the context's picture with the clip region, the world transform and the mix mode.
class DcPainter {
  public:
    explicit DcPainter(const DcState& s, bool useTransform = true) {
        QImage* img = s.bitmap ? s.bitmap->target() : nullptr;
        if (!img || img->isNull() || !p.begin(img)) return;
        ok = true;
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

QTransform transformOf(const DcState& s) {
    return s.graphicsMode == GM_ADVANCED ? s.xform : QTransform();
}

// ---- recording into a path ----

void addToPath(DcObj& dc, const QPainterPath& logical) {
    dc.path.addPath(transformOf(dc.s).map(logical));
}

// Draws a shape with the context's pen and brush, or records it while a path is open.
bool drawShape(DcObj& dc, const QPainterPath& shape, bool fill,
               const std::function<void(QPainter&)>& draw = nullptr) {
    if (dc.recording) {
        addToPath(dc, shape);
        return true;
    }
    DcPainter dp(dc.s);
    if (!dp.ok) return false;
    dp.p.setPen(qpen(dc.s, dc.s.pen.get()));
    dp.p.setBrush(fill ? qbrush(dc.s, dc.s.brush.get()) : QBrush(Qt::NoBrush));
    // The engine's own shapes close their outlines pixel-exactly, which a stroked path does not.
    if (draw)
        draw(dp.p);
    else
        dp.p.drawPath(shape);
    return true;
}

QPolygon qpolygon(const TPoint* pts, int count) {
    QPolygon poly(count);
    for (int i = 0; i < count; ++i) poly[i] = QPoint(pts[i].X, pts[i].Y);
    return poly;
}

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

Qt::FillRule fillRule(int mode) {
    return mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
}

// The pen's area for Rectangle and Ellipse: [left, right) x [top, bottom) holds the outline of a
// one-pixel pen; with no pen the fill is one pixel smaller on the right and at the bottom.
QRectF shapeBox(int left, int top, int right, int bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    return QRectF(left, top, static_cast<double>(right) - left - 1, static_cast<double>(bottom) - top - 1);
}

// ---- blits ----

// Puts src (already at the target's size) onto the context's picture at (x, y) with a raster
// operation, through the clip region; the world transform is taken into account by the painter
// when it is not the identity.
bool putImage(const DcState& s, int64_t x, int64_t y, const QImage& src, uint32_t rop) {
    QImage* img = s.bitmap ? s.bitmap->target() : nullptr;
    if (!img || img->isNull()) return false;
    const int bpp = bytesPerPixel(*img);
    if (bpp == 0 || !isIdentity(s)) {
        DcPainter dp(s);
        if (!dp.ok) return false;
        switch (rop) {
        case SRCPAINT:
            dp.p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
            break;
        case SRCAND:
            dp.p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            break;
        case SRCINVERT:
            dp.p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            break;
        case NOTSRCCOPY:
            dp.p.setCompositionMode(QPainter::RasterOp_NotSource);
            break;
        default:
            dp.p.setCompositionMode(QPainter::CompositionMode_Source);
        }
        dp.p.drawImage(QPointF(static_cast<double>(x), static_cast<double>(y)), src);
        return true;
    }
    const QImage conv = src.format() == img->format() ? src : src.convertToFormat(img->format());
    const QRegion area = drawableArea(s, *img, qrect(x, y, x + conv.width(), y + conv.height()));
    for (const QRect& r : area) {
        const int n = r.width() * bpp;
        for (int yy = r.top(); yy <= r.bottom(); ++yy) {
            uint8_t* d = img->scanLine(yy) + r.left() * bpp;
            const uint8_t* sp = conv.constScanLine(static_cast<int>(yy - y)) + (r.left() - x) * bpp;
            if (rop == SRCCOPY) {
                std::memcpy(d, sp, n);
                continue;
            }
            for (int i = 0; i < r.width(); ++i, d += bpp, sp += bpp)
                for (int c = 0; c < 3; ++c) {
                    switch (rop) {
                    case SRCPAINT:
                        d[c] |= sp[c];
                        break;
                    case SRCAND:
                        d[c] &= sp[c];
                        break;
                    case SRCINVERT:
                        d[c] ^= sp[c];
                        break;
                    case NOTSRCCOPY:
                        d[c] = static_cast<uint8_t>(~sp[c]);
                        break;
                    default:
                        d[c] = sp[c];
                    }
                }
        }
    }
    return true;
}

// A plain copy of a 24- or 32-bit picture's part onto another picture, row by row through the clip,
// without an intermediate picture: a window's frame is copied this way on every tick. Returns false
// where the general path is needed (a world transform, other formats, one picture onto itself).
bool copyRows(const DcState& s, int64_t x, int64_t y, const QImage& src, int64_t sx, int64_t sy, int64_t w,
              int64_t h) {
    QImage* img = s.bitmap ? s.bitmap->target() : nullptr;
    if (!img || img->isNull() || img == &src || !isIdentity(s)) return false;
    const int dbpp = bytesPerPixel(*img), sbpp = bytesPerPixel(src);
    const bool same = src.format() == img->format();
    if (dbpp == 0 || sbpp == 0 || !(same || (sbpp == 3 && dbpp == 4))) return false;
    const QRegion area = drawableArea(s, *img, qrect(x, y, x + w, y + h));
    const uint8_t* sbits = src.constBits();
    const qsizetype sstride = src.bytesPerLine();
    for (const QRect& r : area) {
        const int n = r.width();
        for (int yy = r.top(); yy <= r.bottom(); ++yy) {
            uint8_t* dp = img->scanLine(yy) + static_cast<qsizetype>(r.left()) * dbpp;
            const uint8_t* sp = sbits + (yy - y + sy) * sstride + (r.left() - x + sx) * sbpp;
            if (same) {
                std::memcpy(dp, sp, static_cast<size_t>(n) * dbpp);
                continue;
            }
            // Blue, green, red and an opaque fourth byte, as the picture's own conversion gives.
            // Four pixels from three whole words, then the rest with four bytes read at once (the
            // fourth is the next pixel's), all but the row's last pixel.
            static_assert(std::endian::native == std::endian::little);
            auto* d32 = reinterpret_cast<uint32_t*>(dp);
            int i = 0;
            for (; i + 4 <= n; i += 4, sp += 12) {
                uint32_t w[3];
                std::memcpy(w, sp, 12);
                d32[i] = w[0] | 0xFF000000u;
                d32[i + 1] = (w[0] >> 24 | w[1] << 8) | 0xFF000000u;
                d32[i + 2] = (w[1] >> 16 | w[2] << 16) | 0xFF000000u;
                d32[i + 3] = w[2] >> 8 | 0xFF000000u;
            }
            for (; i + 1 < n; ++i, sp += 3) {
                uint32_t v;
                std::memcpy(&v, sp, 4);
                d32[i] = v | 0xFF000000u;
            }
            if (i < n)
                d32[i] = 0xFF000000u | static_cast<uint32_t>(sp[2]) << 16 | static_cast<uint32_t>(sp[1]) << 8 | sp[0];
        }
    }
    return true;
}

// Fills the device rectangle r of the picture through the clip with a colour, or inverts it.
bool fillDevice(const DcState& s, const QRect& r, std::optional<COLORREF> colour) {
    QImage* img = s.bitmap ? s.bitmap->target() : nullptr;
    if (!img || img->isNull()) return false;
    const int bpp = bytesPerPixel(*img);
    if (bpp == 0) {
        DcPainter dp(s, false);
        if (!dp.ok) return false;
        if (colour) {
            dp.p.setCompositionMode(QPainter::CompositionMode_Source);
            dp.p.fillRect(r, qcolour(*colour));
        } else {
            dp.p.setCompositionMode(QPainter::RasterOp_NotDestination);
            dp.p.fillRect(r, Qt::white);
        }
        return true;
    }
    uint8_t px[4] = {0, 0, 0, 0xFF};
    if (colour) putColour(px, *colour);
    for (const QRect& a : drawableArea(s, *img, r)) {
        for (int yy = a.top(); yy <= a.bottom(); ++yy) {
            uint8_t* d = img->scanLine(yy) + a.left() * bpp;
            for (int i = 0; i < a.width(); ++i, d += bpp) {
                if (colour)
                    std::memcpy(d, px, bpp);
                else
                    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(~d[c]);
            }
        }
    }
    return true;
}

// Fills a logical rectangle with a brush: exact bytes where the transform is the identity.
bool fillWithBrush(const DcState& s, const QRect& r, const BrushObj* b) {
    if (!b || b->isNull() || r.isEmpty()) return true;
    if (b->style == BS_SOLID && isIdentity(s)) return fillDevice(s, r, brushColour(s, *b));
    DcPainter dp(s);
    if (!dp.ok) return false;
    if (b->style == BS_HATCHED && s.bkMode == OPAQUE) dp.p.fillRect(r, qcolour(s.bkColour));
    dp.p.fillRect(r, qbrush(s, b));
    return true;
}

// ---- stretching ----

// One axis of a stretch: the source cells [s0, s0 + s) onto d target cells, mirrored when flip,
// of which the cells [t0, t0 + count) are wanted; the source picture is n cells long. Each target
// cell is worked out on its own, so any part of a stretch equals that part of the whole.
struct StretchAxis {
    int64_t s0 = 0, s = 1, d = 1;
    bool flip = false;
    int64_t t0 = 0, count = 0;
    int n = 0;
    // The picture cell of the stretch's source cell k, or -1 outside the picture.
    int64_t cell(int64_t k) const {
        const int64_t c = flip ? s0 + s - 1 - k : s0 + k;
        return c >= 0 && c < n ? c : -1;
    }
};

// The nearest source cell of each wanted target cell (its centre's; a tie goes to the lower cell),
// or -1 where that lies outside the picture.
std::vector<int64_t> nearestCells(const StretchAxis& a) {
    std::vector<int64_t> cells(static_cast<size_t>(a.count));
    for (size_t i = 0; i < cells.size(); ++i) {
        const int64_t t = a.t0 + static_cast<int64_t>(i); // (2t + 1) * s < 2^63: t < d, s <= 2^31
        cells[i] = a.cell(((2 * t + 1) * a.s - 1) / (2 * a.d));
    }
    return cells;
}

// The picture cells behind one target cell with their shares, cells outside the picture left out
// (they read as zero).
struct Span {
    int64_t first = 0;
    std::vector<float> weights; // of picture cells first, first + 1, ...
};

// For each wanted target cell the source cells behind it (the system's HALFTONE): a reduction
// averages the area behind the cell, an enlargement interpolates between the two nearest centres.
std::vector<Span> averageSpans(const StretchAxis& a) {
    std::vector<Span> spans(static_cast<size_t>(a.count));
    // The stretch's source cells that lie inside the picture.
    const int64_t lo = a.flip ? a.s0 + a.s - a.n : -a.s0, hi = a.flip ? a.s0 + a.s : a.n - a.s0;
    std::vector<std::pair<int64_t, float>> parts; // stretch cell, share
    for (size_t i = 0; i < spans.size(); ++i) {
        const int64_t t = a.t0 + static_cast<int64_t>(i);
        parts.clear();
        if (a.d == a.s) {
            parts.emplace_back(t, 1.0f);
        } else if (a.d < a.s) {
            const double scale = static_cast<double>(a.s) / a.d;
            const double from = t * scale, to = (t + 1) * scale;
            const int64_t first = std::max(static_cast<int64_t>(std::floor(from)), lo);
            const int64_t last = std::min({static_cast<int64_t>(std::ceil(to)), a.s, hi});
            for (int64_t k = first; k < last; ++k) {
                const double overlap = std::min<double>(k + 1, to) - std::max<double>(k, from);
                if (overlap > 0) parts.emplace_back(k, static_cast<float>(overlap / scale));
            }
        } else {
            const double p = std::clamp((t + 0.5) * a.s / a.d - 0.5, 0.0, static_cast<double>(a.s - 1));
            const auto k = static_cast<int64_t>(std::floor(p));
            const double f = p - k;
            parts.emplace_back(k, static_cast<float>(1 - f));
            if (f > 0) parts.emplace_back(k + 1, static_cast<float>(f));
        }
        Span& sp = spans[i];
        for (const auto& [k, w] : parts) {
            const int64_t c = a.cell(k);
            if (c < 0) continue;
            if (sp.weights.empty() || c < sp.first) sp.first = c;
            sp.weights.push_back(w);
        }
        if (a.flip) std::reverse(sp.weights.begin(), sp.weights.end());
    }
    return spans;
}

// The picture cells [first, last] that the spans or cells reach, or first > last for none.
std::pair<int64_t, int64_t> cellRange(const std::vector<Span>& spans) {
    std::pair<int64_t, int64_t> r{INT64_MAX, -1};
    for (const Span& sp : spans)
        if (!sp.weights.empty()) {
            r.first = std::min(r.first, sp.first);
            r.second = std::max<int64_t>(r.second, sp.first + static_cast<int64_t>(sp.weights.size()) - 1);
        }
    return r;
}
std::pair<int64_t, int64_t> cellRange(const std::vector<int64_t>& cells) {
    std::pair<int64_t, int64_t> r{INT64_MAX, -1};
    for (int64_t c : cells)
        if (c >= 0) {
            r.first = std::min(r.first, c);
            r.second = std::max(r.second, c);
        }
    return r;
}

// The part of src that the cells reach, in a format whose bytes are read directly (bytesPerPixel);
// origin receives where the part lies in src. src itself where its format serves.
QImage readable(const QImage& src, std::pair<int64_t, int64_t> rx, std::pair<int64_t, int64_t> ry, bool alpha,
                QPoint& origin) {
    origin = QPoint(0, 0);
    const QImage::Format want = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (alpha ? src.format() == want : bytesPerPixel(src) != 0) return src;
    if (rx.first > rx.second || ry.first > ry.second) return QImage(1, 1, want);
    origin = QPoint(static_cast<int>(rx.first), static_cast<int>(ry.first));
    const QRect r(origin, QPoint(static_cast<int>(rx.second), static_cast<int>(ry.second)));
    return src.copy(r).convertToFormat(want);
}

// Pictures made on the way are kept to the size that CreateDIBSection allows.
bool sizeFits(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX && w * h * 4 <= INT32_MAX;
}

// A channel's sum as a byte, rounded to nearest with halves to even: adding and taking away 2^23
// leaves a float no fraction (as std::nearbyint does, without its call).
uint8_t toByte(float v) {
    const float c = std::clamp(v, 0.0f, 255.0f);
    return static_cast<uint8_t>((c + 0x1p23f) - 0x1p23f);
}

// One source row averaged across: ch channels per target cell of xs.
template <int ch>
void averageAcross(const uint8_t* row, int bpp, int64_t originX, const std::vector<Span>& xs, float* out) {
    for (const Span& sx : xs) {
        float c[ch] = {};
        const uint8_t* p = row + (sx.first - originX) * bpp;
        for (float wgt : sx.weights) {
            for (int i = 0; i < ch; ++i) c[i] += p[i] * wgt;
            p += bpp;
        }
        for (int i = 0; i < ch; ++i) *out++ = c[i];
    }
}

// The wanted part of the stretch of src along ax and ay: HALFTONE's averages when average (with
// alpha, premultiplied, when alpha and src has it), else the nearest pixels in src's own format.
// Cells outside src read as zero. A null picture when the part is too large to make.
QImage stretched(const QImage& src, const StretchAxis& ax, const StretchAxis& ay, bool average, bool alpha) {
    if (!sizeFits(ax.count, ay.count)) return QImage();
    const int w = static_cast<int>(ax.count), h = static_cast<int>(ay.count);
    if (!average) {
        const std::vector<int64_t> xs = nearestCells(ax), ys = nearestCells(ay);
        const QImage::Format f = src.format();
        if (f == QImage::Format_Mono || f == QImage::Format_MonoLSB || f == QImage::Format_Indexed8) {
            // Palette pictures keep their indices (zero outside the picture).
            QImage out(w, h, f);
            if (out.isNull()) return out;
            out.setColorTable(src.colorTable());
            for (int ty = 0; ty < h; ++ty)
                for (int tx = 0; tx < w; ++tx) {
                    const bool in = xs[tx] >= 0 && ys[ty] >= 0;
                    out.setPixel(tx, ty,
                                 in ? static_cast<uint>(src.pixelIndex(int(xs[tx]), int(ys[ty]))) : 0u);
                }
            return out;
        }
        QPoint o;
        const QImage work = readable(src, cellRange(xs), cellRange(ys), false, o);
        const int bpp = bytesPerPixel(work);
        QImage out(w, h, work.format());
        if (out.isNull()) return out;
        for (int ty = 0; ty < h; ++ty) {
            uint8_t* d = out.scanLine(ty);
            if (ys[ty] < 0) {
                std::memset(d, 0, static_cast<size_t>(w) * bpp);
                continue;
            }
            const uint8_t* row = work.constScanLine(static_cast<int>(ys[ty] - o.y()));
            for (int tx = 0; tx < w; ++tx, d += bpp) {
                if (xs[tx] < 0)
                    std::memset(d, 0, bpp);
                else
                    std::memcpy(d, row + (xs[tx] - o.x()) * bpp, bpp);
            }
        }
        return out;
    }
    const std::vector<Span> xs = averageSpans(ax), ys = averageSpans(ay);
    QPoint o;
    const QImage work = readable(src, cellRange(xs), cellRange(ys), alpha && src.hasAlphaChannel(), o);
    const int bpp = bytesPerPixel(work);
    const int ch = alpha && work.format() == QImage::Format_ARGB32_Premultiplied ? 4 : 3;
    QImage out(w, h, work.format());
    if (out.isNull()) return out;
    // Source rows averaged across, kept for the next target row (whose span overlaps this one's).
    std::vector<std::pair<int64_t, std::vector<float>>> rows, next;
    std::vector<float> acc(static_cast<size_t>(w) * ch);
    for (int ty = 0; ty < h; ++ty) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const Span& sy = ys[ty];
        next.clear();
        for (size_t k = 0; k < sy.weights.size(); ++k) {
            const int64_t y = sy.first + static_cast<int64_t>(k);
            auto kept = std::find_if(rows.begin(), rows.end(), [y](const auto& r) { return r.first == y; });
            if (kept != rows.end()) {
                next.push_back(std::move(*kept));
            } else {
                next.emplace_back(y, std::vector<float>(acc.size()));
                const uint8_t* row = work.constScanLine(static_cast<int>(y - o.y()));
                if (ch == 3)
                    averageAcross<3>(row, bpp, o.x(), xs, next.back().second.data());
                else
                    averageAcross<4>(row, bpp, o.x(), xs, next.back().second.data());
            }
            const std::vector<float>& across = next.back().second;
            const float wy = sy.weights[k];
            for (size_t i = 0; i < acc.size(); ++i) acc[i] += across[i] * wy;
        }
        rows.swap(next);
        uint8_t* d = out.scanLine(ty);
        for (int tx = 0; tx < w; ++tx, d += bpp) {
            for (int i = 0; i < ch; ++i) d[i] = toByte(acc[tx * ch + i]);
            if (bpp == 4 && ch == 3) d[3] = 0xFF;
        }
    }
    return out;
}

// A rectangle in 64 bits, [left, right) x [top, bottom).
struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

// The box at (x, y) of w x h, normalised: a negative size reaches left of or above the corner.
Box normalisedBox(int64_t x, int64_t y, int64_t w, int64_t h) {
    if (w < 0) x += w;
    if (h < 0) y += h;
    return Box{x, y, x + std::abs(w), y + std::abs(h)};
}

// The part of the logical box that can land on the context's picture: inside the picture and the
// clip region (mapped back through the world transform, a pixel wider for rounding); nullopt
// without a picture.
std::optional<Box> landing(const DcState& s, const Box& box) {
    QImage* img = s.bitmap ? s.bitmap->target() : nullptr;
    if (!img || img->isNull()) return std::nullopt;
    QRect device = img->rect();
    if (s.clip) device &= s.clip->boundingRect();
    if (device.isEmpty()) return Box{};
    Box area{device.left(), device.top(), int64_t{device.right()} + 1, int64_t{device.bottom()} + 1};
    if (!isIdentity(s)) {
        const QRectF back = transformOf(s).inverted().mapRect(QRectF(device));
        auto whole = [](double v) { return static_cast<int64_t>(std::clamp(v, -0x1p62, 0x1p62)); };
        area = Box{whole(std::floor(back.left())) - 1, whole(std::floor(back.top())) - 1,
                   whole(std::ceil(back.right())) + 1, whole(std::ceil(back.bottom())) + 1};
    }
    Box r{std::max(area.left, box.left), std::max(area.top, box.top), std::min(area.right, box.right),
          std::min(area.bottom, box.bottom)};
    return r.empty() ? Box{} : r;
}

// One axis of a stretch of the source cells [from, to) onto the destination cells [dstFrom, dstTo),
// for the destination's cells [landFrom, landTo) that land; the source picture is n cells long.
StretchAxis axisOf(int64_t from, int64_t to, int64_t dstFrom, int64_t dstTo, bool flip, int64_t landFrom,
                   int64_t landTo, int n) {
    StretchAxis a;
    a.s0 = from;
    a.s = to - from;
    a.d = dstTo - dstFrom;
    a.flip = flip;
    a.t0 = landFrom - dstFrom;
    a.count = landTo - landFrom;
    a.n = n;
    return a;
}

// Both axes of a stretch of the source box onto the destination box (both normalised).
std::pair<StretchAxis, StretchAxis> stretchAxes(const Box& dst, const Box& src, bool flipX, bool flipY,
                                                const Box& land, const QImage& img) {
    return {axisOf(src.left, src.right, dst.left, dst.right, flipX, land.left, land.right, img.width()),
            axisOf(src.top, src.bottom, dst.top, dst.bottom, flipY, land.top, land.bottom, img.height())};
}

// The source rectangle clipped to the source picture, the destination moved and cut alike
// (what lies outside the source is not copied).
bool clipSource(const QImage& img, int64_t& x, int64_t& y, int64_t& w, int64_t& h, int64_t& sx, int64_t& sy) {
    if (sx < 0) {
        x -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        y -= sy;
        h += sy;
        sy = 0;
    }
    w = std::min<int64_t>(w, img.width() - sx);
    h = std::min<int64_t>(h, img.height() - sy);
    return w > 0 && h > 0;
}

// ---- state changes ----

void selectBitmapLocked(DcObj& dc, const std::shared_ptr<BitmapObj>& bm) {
    if (dc.s.bitmap && dc.s.bitmap->selectedIn == &dc) dc.s.bitmap->selectedIn = nullptr;
    dc.s.bitmap = bm;
    if (!bm->stock) bm->selectedIn = &dc;
}

std::shared_ptr<DcObj> newMemoryDC() {
    auto dc = std::make_shared<DcObj>();
    dc->s.bitmap = stock().bitmap;
    dc->s.pen = stockAs<PenObj>(BLACK_PEN);
    dc->s.brush = stockAs<BrushObj>(WHITE_BRUSH);
    dc->s.font = stockAs<FontObj>(SYSTEM_FONT);
    return dc;
}

QTransform qtransform(const XFORM& x) {
    return QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
}

XFORM xformOf(const QTransform& t) {
    XFORM x;
    x.eM11 = static_cast<float>(t.m11());
    x.eM12 = static_cast<float>(t.m12());
    x.eM21 = static_cast<float>(t.m21());
    x.eM22 = static_cast<float>(t.m22());
    x.eDx = static_cast<float>(t.dx());
    x.eDy = static_cast<float>(t.dy());
    return x;
}

HRGN newRegion(const QRegion& r) {
    auto ob = std::make_shared<RegionObj>();
    ob->rgn = r;
    return toHandle(table().add(ob));
}

int regionKind(const QRegion& r) {
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The engine scan-converts a polygon into a region only when it is at most 100000 pixels tall (it
// refuses a taller one, losing memory) and works out its edges in ints, which holds up to 2^29
// pixels across: regions of polygons beyond either are not made.
template <class Polygon> bool regionFits(const Polygon& poly) {
    if (poly.isEmpty()) return true;
    double left = poly[0].x(), right = left, top = poly[0].y(), bottom = top;
    for (const auto& p : poly) {
        left = std::min<double>(left, p.x());
        right = std::max<double>(right, p.x());
        top = std::min<double>(top, p.y());
        bottom = std::max<double>(bottom, p.y());
    }
    const double range = static_cast<double>(kCoordMax);
    return bottom - top <= 100000 && right - left <= 0x1p29 && left >= -range && right <= range &&
           top >= -range && bottom <= range;
}

// A path as a region: its closed figures filled with the rule, each pixel whose centre lies inside;
// nullopt where a figure is beyond what a region takes.
std::optional<QRegion> pathRegion(const QPainterPath& path, int fillMode) {
    QRegion result;
    for (const QPolygonF& poly : path.toFillPolygons()) {
        if (!regionFits(poly)) return std::nullopt;
        const QRegion part(poly.toPolygon(), fillRule(fillMode));
        result = fillMode == WINDING ? result.united(part) : result.xored(part);
    }
    return result;
}

// [left, right) x [top, bottom) whichever way round the edges come, within the coordinate range.
QRect normalisedRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    return qrect(left, top, right, bottom);
}

// Where a string starts and its baseline, from the reference point and the text alignment.
struct TextPlacement {
    QPointF origin; // left end of the baseline
    QRectF box;     // the cell, for the opaque background
};

// Whole-pixel ascent and descent of a font, as its text metrics report them.
struct CellMetrics {
    int ascent, descent;
};
CellMetrics cellOf(const QFontMetricsF& m) {
    return {static_cast<int>(std::ceil(m.ascent() - 1e-9)), static_cast<int>(std::ceil(m.descent() - 1e-9))};
}

TextPlacement placeText(const QFontMetricsF& m, const QString& s, double x, double y, uint32_t align) {
    const double w = m.horizontalAdvance(s);
    const CellMetrics cell = cellOf(m);
    double left = x;
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - w / 2;
    else if (align & TA_RIGHT)
        left = x - w;
    double base = y + cell.ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        base = y;
    else if (align & TA_BOTTOM)
        base = y - cell.descent;
    return {QPointF(left, base), QRectF(left, base - cell.ascent, std::ceil(w), cell.ascent + cell.descent)};
}

// The rotation of a font's escapement about the reference point, anticlockwise on the screen.
QTransform escapementAt(const LOGFONT& lf, double x, double y) {
    QTransform t;
    if (lf.lfEscapement != 0) {
        t.translate(x, y);
        t.rotate(-lf.lfEscapement / 10.0);
        t.translate(-x, -y);
    }
    return t;
}

} // namespace

// ---- device capabilities ----

int GetDeviceCaps(HDC h, int index) {
    if (!dcOf(h)) return 0;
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
        return screen ? static_cast<int>(std::lround(screen->physicalSize().width())) : 0;
    case VERTSIZE:
        return screen ? static_cast<int>(std::lround(screen->physicalSize().height())) : 0;
    default:
        return 0;
    }
}

// ---- device contexts ----

HDC CreateCompatibleDC(HDC) {
    auto dc = newMemoryDC();
    return reinterpret_cast<HDC>(table().add(dc));
}

HDC GetDC(HWND) {
    return CreateCompatibleDC(nullptr);
}

int ReleaseDC(HWND, HDC dc) {
    return DeleteDC(dc) ? 1 : 0;
}

bool DeleteDC(HDC h) {
    HandleTable& t = table();
    std::shared_ptr<GdiObject> keep; // freed outside the lock
    {
        std::lock_guard lock(t.m);
        const auto it = t.map.find(reinterpret_cast<uintptr_t>(h));
        if (it == t.map.end() || it->second->kind != kDC) return false;
        auto* dc = static_cast<DcObj*>(it->second.get());
        if (dc->s.bitmap && dc->s.bitmap->selectedIn == dc) dc->s.bitmap->selectedIn = nullptr;
        for (DcState& st : dc->saved)
            if (st.bitmap && st.bitmap->selectedIn == dc) st.bitmap->selectedIn = nullptr;
        keep = std::move(it->second);
        t.map.erase(it);
    }
    return true;
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
    auto dc = dcOf(h);
    if (!dc || !obj) return nullptr;
    auto ob = table().find(reinterpret_cast<uintptr_t>(obj));
    if (!ob) return nullptr;
    switch (ob->kind) {
    case kBitmap: {
        auto bm = std::static_pointer_cast<BitmapObj>(ob);
        std::lock_guard lock(table().m);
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
        return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(regionKind(*dc->s.clip)));
    }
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
    return handleOf(stock().objects[i]);
}

bool DeleteObject(HGDIOBJ obj) {
    HandleTable& t = table();
    std::shared_ptr<GdiObject> keep;
    {
        std::lock_guard lock(t.m);
        const auto it = t.map.find(reinterpret_cast<uintptr_t>(obj));
        if (it == t.map.end() || it->second->kind == kDC || it->second->kind == kIcon) return false;
        if (it->second->stock) return true;
        if (it->second->kind == kBitmap && static_cast<BitmapObj*>(it->second.get())->selectedIn)
            return false;
        keep = std::move(it->second);
        t.map.erase(it);
    }
    return true;
}

int GetObject(HGDIOBJ obj, int size, void* out) {
    auto font = lookup<FontObj>(obj, kFont);
    if (!font || !out || size < static_cast<int>(sizeof(LOGFONT))) return 0;
    *static_cast<LOGFONT*>(out) = font->lf;
    return static_cast<int>(sizeof(LOGFONT));
}

int GetObjectType(HGDIOBJ obj) {
    auto ob = table().find(reinterpret_cast<uintptr_t>(obj));
    if (!ob) return 0;
    switch (ob->kind) {
    case kDC:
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
    return static_cast<int>(dc->saved.size());
}

bool RestoreDC(HDC h, int level) {
    auto dc = dcOf(h);
    if (!dc) return false;
    const int n = static_cast<int>(dc->saved.size());
    const int index = level < 0 ? n + level : level - 1;
    if (index < 0 || index >= n) return false;
    std::lock_guard lock(table().m);
    auto bm = dc->saved[index].bitmap;
    if (bm && !bm->stock && bm->selectedIn && bm->selectedIn != dc.get()) return false;
    DcState st = dc->saved[index];
    dc->saved.resize(index);
    const auto current = dc->s.bitmap;
    dc->s = std::move(st);
    dc->s.bitmap = current;
    if (bm) selectBitmapLocked(*dc, bm);
    return true;
}

// ---- bitmaps ----

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, uint32_t, void** bits) {
    if (bits) *bits = nullptr;
    if (!bmi) return nullptr;
    const BITMAPINFOHEADER& hd = bmi->bmiHeader;
    const int w = hd.biWidth;
    const int h = hd.biHeight == INT32_MIN ? 0 : std::abs(hd.biHeight);
    const int bpp = hd.biBitCount;
    if (w <= 0 || h <= 0 || w > kCoordMax || h > kCoordMax || hd.biCompression != BI_RGB ||
        (bpp != 1 && bpp != 24 && bpp != 32))
        return nullptr;
    const int64_t rowL = ((static_cast<int64_t>(w) * bpp + 31) / 32) * 4;
    const int64_t total = rowL * h;
    if (total > INT32_MAX) return nullptr;
    auto bm = std::make_shared<BitmapObj>();
    bm->w = w;
    bm->h = h;
    bm->bpp = bpp;
    bm->rowL = static_cast<int>(rowL);
    const size_t alloc = ((static_cast<size_t>(total) + 63) / 64) * 64;
    bm->bits.reset(static_cast<uint8_t*>(std::aligned_alloc(64, alloc)));
    if (!bm->bits) return nullptr;
    std::memset(bm->bits.get(), 0, alloc);
    const QImage::Format fmt =
        bpp == 24 ? QImage::Format_BGR888 : (bpp == 32 ? QImage::Format_RGB32 : QImage::Format_Mono);
    bm->own = QImage(bm->bits.get(), w, h, bm->rowL, fmt);
    if (bpp == 1) {
        QList<QRgb> ct;
        for (int i = 0; i < 2; ++i) {
            const RGBQUAD& q = bmi->bmiColors[i];
            ct.append(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
        }
        bm->own.setColorTable(ct);
    }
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
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bm->own.scanLine(y));
            std::fill(row, row + width, 0xFF000000u);
        }
    }
    return h;
}

bool GetBitmapInfo(HBITMAP h, int& width, int& height, int& bitsPerPixel, int& rowLength, void*& bits) {
    auto bm = lookup<BitmapObj>(h, kBitmap);
    if (!bm || bm->stock) return false;
    QImage* img = bm->target();
    width = img->width();
    height = img->height();
    bitsPerPixel = img->depth();
    rowLength = static_cast<int>(img->bytesPerLine());
    bits = img->bits();
    return true;
}

uint32_t SetDIBColorTable(HDC h, uint32_t start, uint32_t count, const RGBQUAD* colours) {
    auto dc = dcOf(h);
    if (!dc || !colours || !dc->s.bitmap) return 0;
    QImage* img = dc->s.bitmap->target();
    if (!img || img->format() != QImage::Format_Mono) return 0;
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
    if (lb->lbStyle == BS_NULL) return GetStockObject(NULL_BRUSH);
    if (lb->lbStyle == BS_HATCHED) return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    return CreateSolidBrush(lb->lbColor);
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    auto p = std::make_shared<PenObj>();
    p->style = static_cast<uint32_t>(style) & PS_STYLE_MASK;
    // Wider than one pixel, a pen of the simple kind is geometric with round ends and joins.
    if (width > 1) p->style |= PS_GEOMETRIC;
    p->width = std::max(width, 1);
    p->colour = colour & 0xFFFFFF;
    return toHandle(table().add(p));
}

HPEN ExtCreatePen(uint32_t style, uint32_t width, const LOGBRUSH* lb, uint32_t styleCount,
                  const uint32_t* styles) {
    if (!lb) return nullptr;
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    if (!geometric && width != 1) return nullptr;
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
    if (!t.isInvertible()) return false;
    dc->s.xform = t;
    return true;
}

bool ModifyWorldTransform(HDC h, const XFORM* xf, uint32_t mode) {
    auto dc = dcOf(h);
    if (!dc || dc->s.graphicsMode != GM_ADVANCED) return false;
    QTransform t;
    switch (mode) {
    case MWT_IDENTITY:
        break;
    case MWT_LEFTMULTIPLY:
        if (!xf) return false;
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

// ---- drawing ----

bool LineTo(HDC h, int x, int y) {
    auto dc = dcOf(h);
    if (!dc) return false;
    const QPoint from = dc->s.pos;
    dc->s.pos = QPoint(x, y);
    if (dc->recording) {
        const QTransform t = transformOf(dc->s);
        if (dc->path.elementCount() == 0) dc->path.moveTo(t.map(QPointF(from)));
        dc->path.lineTo(t.map(QPointF(x, y)));
        return true;
    }
    DcPainter dp(dc->s);
    if (!dp.ok) return false;
    dp.p.setPen(qpen(dc->s, dc->s.pen.get()));
    dp.p.drawLine(from, QPoint(x, y));
    return true;
}

bool Polyline(HDC h, const TPoint* pts, int count) {
    auto dc = dcOf(h);
    if (!dc || !pts || count < 2) return false;
    QPainterPath path;
    path.moveTo(pts[0].X, pts[0].Y);
    for (int i = 1; i < count; ++i) path.lineTo(pts[i].X, pts[i].Y);
    if (dc->recording) {
        addToPath(*dc, path);
        return true;
    }
    DcPainter dp(dc->s);
    if (!dp.ok) return false;
    dp.p.setPen(qpen(dc->s, dc->s.pen.get()));
    dp.p.drawPolyline(qpolygon(pts, count));
    return true;
}

bool PolyPolyline(HDC h, const TPoint* pts, const uint32_t* counts, int polylines) {
    if (!pts || !counts || polylines <= 0 || !countsFit(counts, polylines, 0)) return false;
    bool ok = true;
    for (int i = 0; i < polylines; ++i) {
        ok = Polyline(h, pts, static_cast<int>(counts[i])) && ok;
        pts += counts[i];
    }
    return ok;
}

bool Polygon(HDC h, const TPoint* pts, int count) {
    auto dc = dcOf(h);
    if (!dc || !pts || count < 2) return false;
    QPainterPath path;
    path.setFillRule(fillRule(dc->s.fillMode));
    path.addPolygon(QPolygonF(qpolygon(pts, count)));
    path.closeSubpath();
    return drawShape(*dc, path, true);
}

bool PolyPolygon(HDC h, const TPoint* pts, const int* counts, int polygons) {
    auto dc = dcOf(h);
    if (!dc || !pts || !counts || polygons <= 0 || !countsFit(counts, polygons, 2)) return false;
    QPainterPath path;
    path.setFillRule(fillRule(dc->s.fillMode));
    for (int i = 0; i < polygons; ++i) {
        path.addPolygon(QPolygonF(qpolygon(pts, counts[i])));
        path.closeSubpath();
        pts += counts[i];
    }
    return drawShape(*dc, path, true);
}

bool Rectangle(HDC h, int left, int top, int right, int bottom) {
    auto dc = dcOf(h);
    if (!dc) return false;
    QPainterPath path;
    if (dc->recording || (dc->s.pen && !dc->s.pen->isNull())) {
        const QRectF box = shapeBox(left, top, right, bottom);
        path.addRect(box);
        return drawShape(*dc, path, true, [&](QPainter& p) { p.drawRect(box); });
    }
    // Without a pen the fill is one pixel short on the right and at the bottom.
    const QRect r = normalisedRect(left, top, right, bottom);
    return fillWithBrush(dc->s, qrect(r.left(), r.top(), r.right(), r.bottom()), dc->s.brush.get());
}

bool RoundRect(HDC h, int left, int top, int right, int bottom, int w, int hh) {
    auto dc = dcOf(h);
    if (!dc) return false;
    QPainterPath path;
    const QRectF box = shapeBox(left, top, right, bottom);
    path.addRoundedRect(box, w / 2.0, hh / 2.0);
    return drawShape(*dc, path, true, [&](QPainter& p) { p.drawRoundedRect(box, w / 2.0, hh / 2.0); });
}

bool Ellipse(HDC h, int left, int top, int right, int bottom) {
    auto dc = dcOf(h);
    if (!dc) return false;
    QPainterPath path;
    const QRectF box = shapeBox(left, top, right, bottom);
    path.addEllipse(box);
    return drawShape(*dc, path, true, [&](QPainter& p) { p.drawEllipse(box); });
}

namespace {
// The angle (degrees, anticlockwise on the screen) of a radial point of the ellipse's box.
double radialAngle(const QRectF& box, int x, int y) {
    const QPointF c = box.center();
    return std::atan2(-(y - c.y()) * box.width(), (x - c.x()) * box.height()) * 180 / std::numbers::pi;
}

bool arcOrPie(HDC h, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye, bool pie) {
    auto dc = dcOf(h);
    if (!dc) return false;
    const QRectF box = shapeBox(left, top, right, bottom);
    const double a0 = radialAngle(box, xs, ys);
    double sweep = radialAngle(box, xe, ye) - a0;
    if (sweep <= 0) sweep += 360; // arcs run anticlockwise from the start to the end point
    QPainterPath path;
    if (pie) {
        path.moveTo(box.center());
        path.arcTo(box, a0, sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, a0);
        path.arcTo(box, a0, sweep);
    }
    return drawShape(*dc, path, pie);
}
} // namespace

bool Arc(HDC h, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
    return arcOrPie(h, left, top, right, bottom, xs, ys, xe, ye, false);
}

bool Pie(HDC h, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
    return arcOrPie(h, left, top, right, bottom, xs, ys, xe, ye, true);
}

bool PolyBezier(HDC h, const TPoint* pts, int count) {
    auto dc = dcOf(h);
    if (!dc || !pts || count < 4 || (count - 1) % 3) return false;
    QPainterPath path;
    path.moveTo(pts[0].X, pts[0].Y);
    for (int i = 1; i + 2 < count; i += 3)
        path.cubicTo(pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, pts[i + 2].X, pts[i + 2].Y);
    return drawShape(*dc, path, false);
}

int FillRect(HDC h, const TRect* r, HBRUSH brush) {
    auto dc = dcOf(h);
    if (!dc || !r) return 0;
    auto b = lookup<BrushObj>(brush, kBrush);
    if (!b) return 0;
    return fillWithBrush(dc->s, qrect(*r), b.get()) ? 1 : 0;
}

int FrameRect(HDC h, const TRect* r, HBRUSH brush) {
    auto dc = dcOf(h);
    if (!dc || !r || r->IsEmpty()) return 0;
    auto b = lookup<BrushObj>(brush, kBrush);
    if (!b) return 0;
    const QRect q = qrect(*r);
    bool ok = fillWithBrush(dc->s, QRect(q.left(), q.top(), q.width(), 1), b.get());
    ok = fillWithBrush(dc->s, QRect(q.left(), q.bottom(), q.width(), 1), b.get()) && ok;
    ok = fillWithBrush(dc->s, QRect(q.left(), q.top(), 1, q.height()), b.get()) && ok;
    ok = fillWithBrush(dc->s, QRect(q.right(), q.top(), 1, q.height()), b.get()) && ok;
    return ok ? 1 : 0;
}

bool InvertRect(HDC h, const TRect* r) {
    auto dc = dcOf(h);
    if (!dc || !r) return false;
    return fillDevice(dc->s, transformOf(dc->s).mapRect(qrect(*r)), std::nullopt);
}

bool PatBlt(HDC h, int x, int y, int w, int hh, uint32_t rop) {
    auto dc = dcOf(h);
    if (!dc) return false;
    const QRect r = normalisedRect(x, y, int64_t{x} + w, int64_t{y} + hh);
    switch (rop) {
    case BLACKNESS:
        return fillDevice(dc->s, r, COLORREF(0));
    case WHITENESS:
        return fillDevice(dc->s, r, COLORREF(0xFFFFFF));
    case DSTINVERT:
        return fillDevice(dc->s, r, std::nullopt);
    case PATCOPY:
        return fillWithBrush(dc->s, r, dc->s.brush.get());
    default:
        return false;
    }
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF colour) {
    auto dc = dcOf(h);
    if (!dc) return CLR_INVALID;
    const QPoint p = transformOf(dc->s).map(QPoint(x, y));
    QImage* img = dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
    if (!img || !img->valid(p) || (dc->s.clip && !dc->s.clip->contains(p))) return CLR_INVALID;
    if (img->depth() == 1) {
        // A 1-bit picture takes the index of the nearer palette colour.
        const QList<QRgb> table = img->colorTable();
        int best = 0, bestDistance = INT_MAX;
        for (int i = 0; i < static_cast<int>(table.size()); ++i) {
            const int dr = qRed(table[i]) - GetRValue(colour), dg = qGreen(table[i]) - GetGValue(colour),
                      db = qBlue(table[i]) - GetBValue(colour);
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        img->setPixel(p, static_cast<uint>(best));
    } else {
        img->setPixel(p, qcolour(colour).rgb());
    }
    const QRgb c = img->pixel(p);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

COLORREF GetPixel(HDC h, int x, int y) {
    auto dc = dcOf(h);
    if (!dc) return CLR_INVALID;
    const QPoint p = transformOf(dc->s).map(QPoint(x, y));
    QImage* img = dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
    if (!img || !img->valid(p) || (dc->s.clip && !dc->s.clip->contains(p))) return CLR_INVALID;
    const QRgb c = static_cast<const QImage*>(img)->pixel(p);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// ---- text ----

namespace {
// Text at a reference point; clipRect limits it, opaqueRect is filled with the background first
// (and then no cell background is drawn).
bool drawTextAt(DcObj& dc, double x, double y, const QString& s, const QRect* clipRect,
                const QRect* opaqueRect) {
    const LOGFONT& lf = dc.s.font->lf;
    const QFont f = dcFont(dc.s);
    const QFontMetricsF m(f);
    uint32_t align = dc.s.textAlign;
    if (align & TA_UPDATECP) {
        x = dc.s.pos.x();
        y = dc.s.pos.y();
    }
    const TextPlacement pl = placeText(m, s, x, y, align);
    if (align & TA_UPDATECP) {
        const double w = m.horizontalAdvance(s);
        if ((align & TA_CENTER) != TA_CENTER)
            dc.s.pos.setX(static_cast<int>(std::lround(x + ((align & TA_RIGHT) ? -w : w))));
    }
    const QTransform esc = escapementAt(lf, x, y);
    if (dc.recording) {
        QPainterPath path;
        path.addText(pl.origin, f, s);
        addToPath(dc, esc.map(path));
        return true;
    }
    DcPainter dp(dc.s);
    if (!dp.ok) return false;
    if (opaqueRect) dp.p.fillRect(*opaqueRect, qcolour(dc.s.bkColour));
    if (clipRect) dp.p.setClipRect(*clipRect, Qt::IntersectClip);
    dp.p.setTransform(esc, true);
    if (dc.s.bkMode == OPAQUE && !opaqueRect) dp.p.fillRect(pl.box, qcolour(dc.s.bkColour));
    dp.p.setRenderHint(QPainter::TextAntialiasing, lf.lfQuality != NONANTIALIASED_QUALITY);
    dp.p.setFont(f);
    dp.p.setPen(qcolour(dc.s.textColour));
    dp.p.drawText(pl.origin, s);
    return true;
}
} // namespace

bool TextOut(HDC h, int x, int y, const std::string& text) {
    auto dc = dcOf(h);
    if (!dc) return false;
    return drawTextAt(*dc, x, y, QString::fromStdString(text), nullptr, nullptr);
}

bool ExtTextOut(HDC h, int x, int y, uint32_t options, const TRect* r, const std::string& text) {
    auto dc = dcOf(h);
    if (!dc) return false;
    std::optional<QRect> box;
    if (r) box = qrect(*r);
    const QRect* clipRect = box && (options & ETO_CLIPPED) ? &*box : nullptr;
    const QRect* opaqueRect = box && (options & ETO_OPAQUE) ? &*box : nullptr;
    return drawTextAt(*dc, x, y, QString::fromStdString(text), clipRect, opaqueRect);
}

bool GetTextExtentPoint32(HDC h, const std::string& text, SIZE* size) {
    auto dc = dcOf(h);
    if (!dc || !size) return false;
    const QFontMetricsF m(dcFont(dc->s));
    const CellMetrics cell = cellOf(m);
    size->cx = static_cast<int>(std::ceil(m.horizontalAdvance(QString::fromStdString(text)) - 1e-9));
    size->cy = cell.ascent + cell.descent;
    return true;
}

bool GetTextMetrics(HDC h, TEXTMETRIC* tm) {
    auto dc = dcOf(h);
    if (!dc || !tm) return false;
    const QFont f = qfont(dc->s.font->lf);
    const QFontMetricsF m(f);
    const CellMetrics cell = cellOf(m);
    tm->tmAscent = cell.ascent;
    tm->tmDescent = cell.descent;
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading = std::max(0, tm->tmHeight - f.pixelSize());
    tm->tmExternalLeading = static_cast<int>(std::lround(m.leading()));
    tm->tmAveCharWidth = static_cast<int>(std::lround(m.averageCharWidth()));
    tm->tmMaxCharWidth = static_cast<int>(std::lround(m.maxWidth()));
    tm->tmWeight = dc->s.font->lf.lfWeight;
    return true;
}

std::string GetTextFace(HDC h) {
    auto dc = dcOf(h);
    if (!dc) return {};
    return QFontInfo(qfont(dc->s.font->lf)).family().toStdString();
}

int DrawText(HDC h, const std::string& text, TRect* r, uint32_t format) {
    auto dc = dcOf(h);
    if (!dc || !r) return 0;
    const QFont f = dcFont(dc->s);
    const QRect box = qrect(*r);
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : ((format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft);
    if (format & DT_SINGLELINE)
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter
                                       : ((format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop);
    else
        flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if (format & DT_SINGLELINE) flags |= Qt::TextSingleLine;
    const QString s = QString::fromStdString(text);
    const QFontMetrics m(f);
    const QRect need =
        m.boundingRect(format & DT_WORDBREAK ? box : QRect(box.topLeft(), QSize(1 << 20, 1 << 20)),
                       flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom), s);
    if (format & DT_CALCRECT) {
        r->Right = static_cast<int>(std::min<int64_t>(int64_t{r->Left} + need.width(), INT_MAX));
        r->Bottom = static_cast<int>(std::min<int64_t>(int64_t{r->Top} + need.height(), INT_MAX));
        return need.height();
    }
    DcPainter dp(dc->s);
    if (!dp.ok) return 0;
    if (!(format & DT_NOCLIP)) dp.p.setClipRect(box, Qt::IntersectClip);
    if (dc->s.bkMode == OPAQUE) dp.p.fillRect(m.boundingRect(box, flags, s), qcolour(dc->s.bkColour));
    dp.p.setFont(f);
    dp.p.setPen(qcolour(dc->s.textColour));
    dp.p.drawText(box, flags, s);
    return need.height();
}

int SetTextCharacterExtra(HDC h, int extra) {
    auto dc = dcOf(h);
    if (!dc) return static_cast<int>(0x80000000u);
    return std::exchange(dc->s.charExtra, extra);
}

int GetTextCharacterExtra(HDC h) {
    auto dc = dcOf(h);
    return dc ? dc->s.charExtra : static_cast<int>(0x80000000u);
}

namespace {
// Pair kerning of a font, worked out once per face, weight, slant and pixel size.
struct KernKey {
    std::string face;
    int weight, italic, px;
    bool operator<(const KernKey& o) const {
        return std::tie(face, weight, italic, px) < std::tie(o.face, o.weight, o.italic, o.px);
    }
};

std::vector<KERNINGPAIR> kerningOf(const QFont& f) {
    static std::mutex m;
    static std::map<KernKey, std::vector<KERNINGPAIR>> cache;
    const KernKey key{f.family().toStdString(), f.weight(), f.italic() ? 1 : 0, f.pixelSize()};
    std::lock_guard lock(m);
    const auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::vector<KERNINGPAIR> pairs;
    const QFontMetricsF fm(f);
    double adv[128] = {};
    for (int c = 33; c < 127; ++c) adv[c] = fm.horizontalAdvance(QChar(c));
    for (int a = 33; a < 127; ++a)
        for (int b = 33; b < 127; ++b) {
            const QString pair = QString(QChar(a)) + QChar(b);
            const long k = std::lround(fm.horizontalAdvance(pair) - adv[a] - adv[b]);
            if (k != 0) pairs.push_back({static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<int32_t>(k)});
        }
    cache.emplace(key, pairs);
    return pairs;
}
} // namespace

uint32_t GetKerningPairs(HDC h, uint32_t count, KERNINGPAIR* pairs) {
    auto dc = dcOf(h);
    if (!dc) return 0;
    const std::vector<KERNINGPAIR> all = kerningOf(qfont(dc->s.font->lf));
    if (!pairs || count == 0) return static_cast<uint32_t>(all.size());
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(all.size()));
    std::copy_n(all.begin(), n, pairs);
    return n;
}

uint32_t GetFontUnicodeRanges(HDC h, GLYPHSET* gs) {
    auto dc = dcOf(h);
    if (!dc) return 0;
    const QRawFont raw = QRawFont::fromFont(qfont(dc->s.font->lf));
    std::vector<WCRANGE> ranges;
    uint32_t supported = 0;
    if (raw.isValid()) {
        for (uint32_t c = 0; c <= 0xFFFF; ++c) {
            if ((c >= 0xD800 && c <= 0xDFFF) || !raw.supportsCharacter(c)) continue;
            ++supported;
            if (!ranges.empty() && ranges.back().wcLow + ranges.back().cGlyphs == c)
                ++ranges.back().cGlyphs;
            else
                ranges.push_back({static_cast<uint16_t>(c), 1});
        }
    }
    const size_t size = offsetof(GLYPHSET, ranges) + sizeof(WCRANGE) * std::max<size_t>(ranges.size(), 1);
    if (gs) {
        gs->cbThis = static_cast<uint32_t>(size);
        gs->flAccel = 0;
        gs->cGlyphsSupported = supported;
        gs->cRanges = static_cast<uint32_t>(ranges.size());
        if (!ranges.empty()) std::memcpy(static_cast<void*>(gs->ranges), ranges.data(), sizeof(WCRANGE) * ranges.size());
    }
    return static_cast<uint32_t>(size);
}

int AddFontResource(const std::string& file) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
    return id < 0 ? 0 : static_cast<int>(QFontDatabase::applicationFontFamilies(id).size());
}


// ---- blits ----

bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, uint32_t rop) {
    auto d = dcOf(dst);
    if (!d) return false;
    if (rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATCOPY)
        return PatBlt(dst, x, y, w, h, rop);
    auto s = dcOf(src);
    if (!s || w <= 0 || h <= 0) return false;
    QImage* simg = s->s.bitmap ? s->s.bitmap->target() : nullptr;
    if (!simg || simg->isNull()) return false;
    const QPoint so = transformOf(s->s).map(QPoint(sx, sy));
    int64_t tx = x, ty = y, cw = w, ch = h, cx = so.x(), cy = so.y();
    if (!clipSource(*simg, tx, ty, cw, ch, cx, cy)) return true;
    if (rop == SRCCOPY && copyRows(d->s, tx, ty, *simg, cx, cy, cw, ch)) return true;
    const QImage part =
        simg->copy(static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cw), static_cast<int>(ch));
    return putImage(d->s, tx, ty, part, rop);
}

bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, uint32_t rop) {
    if (w == sw && h == sh && w > 0 && h > 0) return BitBlt(dst, x, y, w, h, src, sx, sy, rop);
    auto d = dcOf(dst);
    auto s = dcOf(src);
    if (!d || !s || w == 0 || h == 0 || sw == 0 || sh == 0) return false;
    QImage* simg = s->s.bitmap ? s->s.bitmap->target() : nullptr;
    if (!simg || simg->isNull()) return false;
    // Negative sizes mirror: the boxes are normalised and the flips kept.
    const Box to = normalisedBox(x, y, w, h), from = normalisedBox(sx, sy, sw, sh);
    const bool flipX = (w < 0) != (sw < 0), flipY = (h < 0) != (sh < 0);
    // Only the part that lands is stretched. HALFTONE averages the source area behind each target
    // pixel (and interpolates an enlargement); the other modes pick one pixel.
    const std::optional<Box> land = landing(d->s, to);
    if (!land) return false;
    if (land->empty()) return true;
    const auto [ax, ay] = stretchAxes(to, from, flipX, flipY, *land, *simg);
    const QImage part = stretched(*simg, ax, ay, d->s.stretchMode == HALFTONE, false);
    return !part.isNull() && putImage(d->s, land->left, land->top, part, rop);
}

bool AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
    auto d = dcOf(dst);
    auto s = dcOf(src);
    if (!d || !s || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || blend.BlendOp != AC_SRC_OVER) return false;
    QImage* simg = s->s.bitmap ? s->s.bitmap->target() : nullptr;
    QImage* dimg = d->s.bitmap ? d->s.bitmap->target() : nullptr;
    if (!simg || !dimg || sx < 0 || sy < 0 || int64_t{sx} + sw > simg->width() ||
        int64_t{sy} + sh > simg->height())
        return false;
    // Only the part that lands is stretched, with HALFTONE's averages.
    const Box to{x, y, int64_t{x} + w, int64_t{y} + h};
    const std::optional<Box> land = landing(d->s, to);
    if (!land) return false;
    if (land->empty()) return true;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) && simg->hasAlphaChannel();
    const auto [ax, ay] =
        stretchAxes(to, Box{sx, sy, int64_t{sx} + sw, int64_t{sy} + sh}, false, false, *land, *simg);
    const QImage part = stretched(*simg, ax, ay, true, perPixel);
    if (part.isNull()) return false;
    const int bpp = bytesPerPixel(*dimg);
    if (bpp == 0 || !isIdentity(d->s)) {
        DcPainter dp(d->s);
        if (!dp.ok) return false;
        dp.p.setOpacity(blend.SourceConstantAlpha / 255.0);
        dp.p.drawImage(QPointF(static_cast<double>(land->left), static_cast<double>(land->top)), part);
        return true;
    }
    const QImage conv = perPixel ? part.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                 : part.convertToFormat(dimg->format());
    const int sbpp = perPixel ? 4 : bpp;
    const int a = blend.SourceConstantAlpha;
    for (const QRect& r :
         drawableArea(d->s, *dimg, qrect(land->left, land->top, land->right, land->bottom))) {
        for (int yy = r.top(); yy <= r.bottom(); ++yy) {
            uint8_t* dp = dimg->scanLine(yy) + r.left() * bpp;
            const uint8_t* sp =
                conv.constScanLine(static_cast<int>(yy - land->top)) + (r.left() - land->left) * sbpp;
            for (int i = 0; i < r.width(); ++i, dp += bpp, sp += sbpp) {
                if (perPixel) {
                    // Premultiplied source: dst = src * a + dst * (1 - srcAlpha * a).
                    const int sa = (sp[3] * a + 127) / 255;
                    for (int c = 0; c < 3; ++c)
                        dp[c] = static_cast<uint8_t>(
                            std::min(255, (sp[c] * a + 127) / 255 + (dp[c] * (255 - sa) + 127) / 255));
                } else {
                    for (int c = 0; c < 3; ++c)
                        dp[c] = static_cast<uint8_t>((sp[c] * a + dp[c] * (255 - a) + 127) / 255);
                }
            }
        }
    }
    return true;
}

bool TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                    COLORREF transparent) {
    auto d = dcOf(dst);
    auto s = dcOf(src);
    if (!d || !s || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
    QImage* simg = s->s.bitmap ? s->s.bitmap->target() : nullptr;
    if (!simg || simg->isNull()) return false;
    // Only the part that lands is stretched, picking pixels as StretchBlt does.
    const Box to{x, y, int64_t{x} + w, int64_t{y} + h};
    const std::optional<Box> land = landing(d->s, to);
    if (!land) return false;
    if (land->empty()) return true;
    const auto [ax, ay] =
        stretchAxes(to, Box{sx, sy, int64_t{sx} + sw, int64_t{sy} + sh}, false, false, *land, *simg);
    QImage part = stretched(*simg, ax, ay, false, false);
    if (part.isNull()) return false;
    // The transparent pixels become fully transparent, and the rest is drawn over the target.
    part = part.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
    for (int yy = 0; yy < part.height(); ++yy) {
        auto* row = reinterpret_cast<QRgb*>(part.scanLine(yy));
        for (int i = 0; i < part.width(); ++i)
            if ((row[i] | 0xFF000000u) == key) row[i] = 0;
    }
    DcPainter dp(d->s);
    if (!dp.ok) return false;
    dp.p.drawImage(QPointF(static_cast<double>(land->left), static_cast<double>(land->top)), part);
    return true;
}

// ---- gradients ----

namespace {
// Paints a picture of the box at its place through the context's transform and clip; pixels left
// transparent in it are not drawn.
bool paintPicture(DcObj& dc, const QRect& box, const QImage& picture) {
    DcPainter dp(dc.s);
    if (!dp.ok) return false;
    dp.p.drawImage(box.topLeft(), picture);
    return true;
}

bool gradientRect(DcObj& dc, const TRIVERTEX& a, const TRIVERTEX& b, bool vertical) {
    const QRect box = normalisedRect(a.x, a.y, b.x, b.y);
    if (box.isEmpty()) return true;
    const TRIVERTEX& first = (vertical ? a.y <= b.y : a.x <= b.x) ? a : b;
    const TRIVERTEX& last = &first == &a ? b : a;
    const int n = vertical ? box.height() : box.width();
    if (static_cast<int64_t>(box.width()) * box.height() > (int64_t{1} << 28)) return false;
    QImage picture(box.size(), QImage::Format_RGB32);
    for (int i = 0; i < n; ++i) {
        const double t = n > 1 ? (i + 0.5) / n : 0.5;
        auto mix = [t](uint16_t p, uint16_t q) {
            return static_cast<int>(std::lround((p + (q - p) * t))) >> 8;
        };
        const QRgb c = qRgb(mix(first.Red, last.Red), mix(first.Green, last.Green), mix(first.Blue, last.Blue));
        if (vertical)
            std::fill_n(reinterpret_cast<QRgb*>(picture.scanLine(i)), box.width(), c);
        else
            for (int y = 0; y < box.height(); ++y) reinterpret_cast<QRgb*>(picture.scanLine(y))[i] = c;
    }
    return paintPicture(dc, box, picture);
}

bool gradientTriangle(DcObj& dc, const TRIVERTEX& a, const TRIVERTEX& b, const TRIVERTEX& c) {
    const int64_t left = std::min({a.x, b.x, c.x}), right = std::max({a.x, b.x, c.x});
    const int64_t top = std::min({a.y, b.y, c.y}), bottom = std::max({a.y, b.y, c.y});
    const QRect box = qrect(left, top, right + 1, bottom + 1);
    if (static_cast<int64_t>(box.width()) * box.height() > (int64_t{1} << 28)) return false;
    const double area = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
    if (area == 0) return true;
    QImage picture(box.size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < box.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const double py = box.top() + y + 0.5;
        for (int x = 0; x < box.width(); ++x) {
            const double px = box.left() + x + 0.5;
            // Barycentric weights of the pixel centre; inside when all three have the area's sign.
            const double wa = (double(b.x - px) * (c.y - py) - double(c.x - px) * (b.y - py)) / area;
            const double wb = (double(c.x - px) * (a.y - py) - double(a.x - px) * (c.y - py)) / area;
            const double wc = 1 - wa - wb;
            if (wa < 0 || wb < 0 || wc < 0) continue;
            auto mix = [&](uint16_t p, uint16_t q, uint16_t r) {
                return std::clamp(static_cast<int>(std::lround(wa * p + wb * q + wc * r)) >> 8, 0, 255);
            };
            row[x] = qRgb(mix(a.Red, b.Red, c.Red), mix(a.Green, b.Green, c.Green), mix(a.Blue, b.Blue, c.Blue));
        }
    }
    return paintPicture(dc, box, picture);
}
} // namespace

int GradientFill(HDC h, TRIVERTEX* vertices, uint32_t nVertex, void* mesh, uint32_t nMesh, uint32_t mode) {
    auto dc = dcOf(h);
    if (!dc || (!vertices && nVertex > 0) || (!mesh && nMesh > 0)) return 0;
    if (mode == GRADIENT_FILL_RECT_H || mode == GRADIENT_FILL_RECT_V) {
        const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
        for (uint32_t i = 0; i < nMesh; ++i)
            if (rects[i].UpperLeft >= nVertex || rects[i].LowerRight >= nVertex) return 0;
        for (uint32_t i = 0; i < nMesh; ++i)
            if (!gradientRect(*dc, vertices[rects[i].UpperLeft], vertices[rects[i].LowerRight],
                              mode == GRADIENT_FILL_RECT_V))
                return 0;
        return 1;
    }
    if (mode == GRADIENT_FILL_TRIANGLE) {
        const auto* tris = static_cast<const GRADIENT_TRIANGLE*>(mesh);
        for (uint32_t i = 0; i < nMesh; ++i)
            if (tris[i].Vertex1 >= nVertex || tris[i].Vertex2 >= nVertex || tris[i].Vertex3 >= nVertex) return 0;
        for (uint32_t i = 0; i < nMesh; ++i)
            if (!gradientTriangle(*dc, vertices[tris[i].Vertex1], vertices[tris[i].Vertex2], vertices[tris[i].Vertex3]))
                return 0;
        return 1;
    }
    return 0;
}

// ---- regions and clipping ----

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return newRegion(QRegion(normalisedRect(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const TRect* r) {
    return r ? CreateRectRgn(r->Left, r->Top, r->Right, r->Bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    // The ellipse's outline as a polygon, as the engine's own elliptic regions take it (which
    // would be left unusable beyond the size that a polygon's region takes).
    const QRect r = normalisedRect(left, top, right, bottom);
    if (r.isEmpty()) return newRegion(QRegion());
    QPainterPath path;
    path.addEllipse(r.x(), r.y(), r.width(), r.height());
    const QPolygon outline = path.toSubpathPolygons().at(0).toPolygon();
    return regionFits(outline) ? newRegion(QRegion(outline, Qt::OddEvenFill)) : nullptr;
}

HRGN CreatePolygonRgn(const TPoint* pts, int count, int fillMode) {
    if (!pts || count < 3) return newRegion(QRegion());
    const QPolygon poly = qpolygon(pts, count);
    return regionFits(poly) ? newRegion(QRegion(poly, fillRule(fillMode))) : nullptr;
}

HRGN CreatePolyPolygonRgn(const TPoint* pts, const int* counts, int polygons, int fillMode) {
    if (!pts || !counts || polygons <= 0 || !countsFit(counts, polygons, 2)) return nullptr;
    QPainterPath path;
    path.setFillRule(fillRule(fillMode));
    for (int i = 0; i < polygons; ++i) {
        path.addPolygon(QPolygonF(qpolygon(pts, counts[i])));
        path.closeSubpath();
        pts += counts[i];
    }
    const std::optional<QRegion> r = pathRegion(path, fillMode);
    return r ? newRegion(*r) : nullptr;
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    auto d = lookup<RegionObj>(dst, kRegion);
    auto a = lookup<RegionObj>(src1, kRegion);
    if (!d || !a) return ERROR;
    if (mode == RGN_COPY) {
        d->rgn = a->rgn;
        return regionKind(d->rgn);
    }
    auto b = lookup<RegionObj>(src2, kRegion);
    if (!b) return ERROR;
    switch (mode) {
    case RGN_AND:
        d->rgn = a->rgn.intersected(b->rgn);
        break;
    case RGN_OR:
        d->rgn = a->rgn.united(b->rgn);
        break;
    case RGN_XOR:
        d->rgn = a->rgn.xored(b->rgn);
        break;
    case RGN_DIFF:
        d->rgn = a->rgn.subtracted(b->rgn);
        break;
    default:
        return ERROR;
    }
    return regionKind(d->rgn);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!r) return ERROR;
    // The region stays within the coordinate range, or is left where it is.
    if (!r->rgn.isEmpty()) {
        const QRect b = r->rgn.boundingRect();
        if (b.left() + int64_t{dx} < -kCoordMax || b.right() + int64_t{dx} >= kCoordMax ||
            b.top() + int64_t{dy} < -kCoordMax || b.bottom() + int64_t{dy} >= kCoordMax)
            return ERROR;
    }
    r->rgn.translate(dx, dy);
    return regionKind(r->rgn);
}

int GetRgnBox(HRGN rgn, TRect* box) {
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!r || !box) return ERROR;
    const QRect b = r->rgn.boundingRect();
    *box = r->rgn.isEmpty() ? TRect{} : trect(b);
    return regionKind(r->rgn);
}

bool PtInRegion(HRGN rgn, int x, int y) {
    auto r = lookup<RegionObj>(rgn, kRegion);
    return r && r->rgn.contains(QPoint(x, y));
}

bool EqualRgn(HRGN a, HRGN b) {
    auto ra = lookup<RegionObj>(a, kRegion);
    auto rb = lookup<RegionObj>(b, kRegion);
    return ra && rb && ra->rgn == rb->rgn;
}

bool FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
    auto dc = dcOf(h);
    auto r = lookup<RegionObj>(rgn, kRegion);
    auto b = lookup<BrushObj>(brush, kBrush);
    if (!dc || !r || !b) return false;
    DcState st = dc->s;
    st.clip = st.clip ? st.clip->intersected(r->rgn) : r->rgn;
    st.graphicsMode = GM_COMPATIBLE;
    return fillWithBrush(st, r->rgn.boundingRect(), b.get());
}

int GetRegionRects(HRGN rgn, TRect* rects, int max) {
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!r) return 0;
    int n = 0;
    for (const QRect& q : r->rgn) {
        if (rects && n < max) rects[n] = trect(q);
        ++n;
    }
    return n;
}

int SelectClipRgn(HDC h, HRGN rgn) {
    return ExtSelectClipRgn(h, rgn, RGN_COPY);
}

int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
    auto dc = dcOf(h);
    if (!dc) return ERROR;
    if (!rgn) {
        if (mode != RGN_COPY) return ERROR;
        dc->s.clip.reset();
        return SIMPLEREGION;
    }
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!r) return ERROR;
    QImage* img = dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
    const QRegion current = dc->s.clip ? *dc->s.clip : QRegion(img ? img->rect() : QRect());
    switch (mode) {
    case RGN_COPY:
        dc->s.clip = r->rgn;
        break;
    case RGN_AND:
        dc->s.clip = current.intersected(r->rgn);
        break;
    case RGN_OR:
        dc->s.clip = current.united(r->rgn);
        break;
    case RGN_XOR:
        dc->s.clip = current.xored(r->rgn);
        break;
    case RGN_DIFF:
        dc->s.clip = current.subtracted(r->rgn);
        break;
    default:
        return ERROR;
    }
    return regionKind(*dc->s.clip);
}

namespace {
int changeClip(HDC h, int left, int top, int right, int bottom, bool exclude) {
    auto dc = dcOf(h);
    if (!dc) return ERROR;
    const QRegion r = transformOf(dc->s).map(QRegion(normalisedRect(left, top, right, bottom)));
    QImage* img = dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
    const QRegion current = dc->s.clip ? *dc->s.clip : QRegion(img ? img->rect() : QRect(0, 0, 1, 1));
    dc->s.clip = exclude ? current.subtracted(r) : current.intersected(r);
    return regionKind(*dc->s.clip);
}
} // namespace

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
    return changeClip(h, left, top, right, bottom, false);
}

int ExcludeClipRect(HDC h, int left, int top, int right, int bottom) {
    return changeClip(h, left, top, right, bottom, true);
}

int GetClipBox(HDC h, TRect* r) {
    auto dc = dcOf(h);
    if (!dc || !r) return ERROR;
    QImage* img = dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
    const QRect pic = img ? img->rect() : QRect(0, 0, 1, 1);
    const QRegion area = dc->s.clip ? dc->s.clip->intersected(pic) : QRegion(pic);
    const QRect b = transformOf(dc->s).inverted().mapRect(area.boundingRect());
    *r = area.isEmpty() ? TRect{} : trect(b);
    return regionKind(area);
}

int GetClipRgn(HDC h, HRGN rgn) {
    auto dc = dcOf(h);
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!dc || !r) return -1;
    if (!dc->s.clip) return 0;
    r->rgn = *dc->s.clip;
    return 1;
}

bool PtVisible(HDC h, int x, int y) {
    auto dc = dcOf(h);
    if (!dc) return false;
    const QPoint p = transformOf(dc->s).map(QPoint(x, y));
    QImage* img = dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
    if (!img || !img->valid(p)) return false;
    return !dc->s.clip || dc->s.clip->contains(p);
}

// ---- paths ----

bool BeginPath(HDC h) {
    auto dc = dcOf(h);
    if (!dc) return false;
    dc->path = QPainterPath();
    dc->recording = true;
    dc->pathReady = false;
    return true;
}

bool EndPath(HDC h) {
    auto dc = dcOf(h);
    if (!dc || !dc->recording) return false;
    dc->recording = false;
    dc->pathReady = true;
    return true;
}

bool AbortPath(HDC h) {
    auto dc = dcOf(h);
    if (!dc) return false;
    dc->path = QPainterPath();
    dc->recording = dc->pathReady = false;
    return true;
}

bool CloseFigure(HDC h) {
    auto dc = dcOf(h);
    if (!dc || !dc->recording) return false;
    dc->path.closeSubpath();
    return true;
}

namespace {
// Draws the finished path (device coordinates) and discards it.
bool renderPath(HDC h, bool stroke, bool fill) {
    auto dc = dcOf(h);
    if (!dc || !dc->pathReady) return false;
    QPainterPath path = dc->path;
    path.setFillRule(fillRule(dc->s.fillMode));
    dc->path = QPainterPath();
    dc->pathReady = false;
    DcPainter dp(dc->s, false);
    if (!dp.ok) return false;
    if (fill) {
        dp.p.setPen(Qt::NoPen);
        dp.p.setBrush(qbrush(dc->s, dc->s.brush.get()));
        dp.p.drawPath(path);
    }
    if (stroke) {
        QPen pen = qpen(dc->s, dc->s.pen.get());
        if (pen.style() != Qt::NoPen && dc->s.graphicsMode == GM_ADVANCED && pen.width() > 0) {
            // A geometric pen's width is in logical units, so it scales with the transform.
            const QTransform& t = dc->s.xform;
            pen.setWidthF(pen.widthF() * std::sqrt(std::abs(t.determinant())));
        }
        dp.p.setPen(pen);
        dp.p.setBrush(Qt::NoBrush);
        dp.p.drawPath(path);
    }
    return true;
}
} // namespace

bool StrokePath(HDC h) {
    return renderPath(h, true, false);
}
bool FillPath(HDC h) {
    return renderPath(h, false, true);
}
bool StrokeAndFillPath(HDC h) {
    return renderPath(h, true, true);
}

HRGN PathToRegion(HDC h) {
    auto dc = dcOf(h);
    if (!dc || !dc->pathReady) return nullptr;
    const std::optional<QRegion> r = pathRegion(dc->path, dc->s.fillMode);
    dc->path = QPainterPath();
    dc->pathReady = false;
    return r ? newRegion(*r) : nullptr;
}

bool SelectClipPath(HDC h, int mode) {
    HRGN r = PathToRegion(h);
    if (!r) return false;
    const int kind = ExtSelectClipRgn(h, r, mode);
    DeleteObject(r);
    return kind != ERROR;
}

// ---- icons and cursors ----

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}

bool DrawIconEx(HDC h, int x, int y, HICON icon, int width, int height, uint32_t, HBRUSH flickerFree,
                uint32_t flags) {
    auto dc = dcOf(h);
    auto ic = lookup<IconObj>(icon, kIcon);
    if (!dc || !ic || width < 0 || height < 0 || (flags & DI_NORMAL) == 0) return false;
    const bool fallback = (flags & DI_DEFAULTSIZE) != 0;
    if (width == 0) width = fallback ? GetSystemMetrics(SM_CXICON) : ic->image.width();
    if (height == 0) height = fallback ? GetSystemMetrics(SM_CYICON) : ic->image.height();
    const QRect box = qrect(x, y, int64_t{x} + width, int64_t{y} + height);
    if (flickerFree) {
        auto b = lookup<BrushObj>(flickerFree, kBrush);
        if (!b) return false;
        fillWithBrush(dc->s, transformOf(dc->s).mapRect(box), b.get());
    }
    QImage picture = ic->image;
    if ((flags & DI_NORMAL) == DI_IMAGE) {
        // The colours alone, opaque, as they are where the icon covers fully.
        picture = picture.convertToFormat(QImage::Format_RGB32);
    } else if ((flags & DI_NORMAL) == DI_MASK) {
        // The shape alone: black wherever the icon covers.
        picture = QImage(picture.size(), QImage::Format_ARGB32_Premultiplied);
        for (int yy = 0; yy < picture.height(); ++yy) {
            const auto* src = reinterpret_cast<const QRgb*>(ic->image.constScanLine(yy));
            auto* dst = reinterpret_cast<QRgb*>(picture.scanLine(yy));
            for (int xx = 0; xx < picture.width(); ++xx) dst[xx] = qRgba(0, 0, 0, qAlpha(src[xx]));
        }
    }
    DcPainter dp(dc->s);
    if (!dp.ok) return false;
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
    std::shared_ptr<GdiObject> keep;
    std::lock_guard lock(t.m);
    const auto it = t.map.find(reinterpret_cast<uintptr_t>(icon));
    if (it == t.map.end() || it->second->kind != kIcon) return false;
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
    ic->stock = shared;
    return reinterpret_cast<HICON>(table().add(ic));
}

// ---- resources and clipboard ----

bool LoadRCData(const std::string& name, std::string& bytes) {
    bytes.clear();
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return false;
    const std::string file = ExtractFilePath(ParamStr0()) + "resources/" + name;
    return FileExists(file) && ReadFileBytes(file, bytes);
}

bool SetClipboardDIB(const void* data, uint32_t size) {
    if (!data || size < 40 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return false;
    BITMAPINFOHEADER hd;
    std::memcpy(&hd, data, 40);
    if (hd.biBitCount != 24 || hd.biWidth <= 0 || hd.biHeight <= 0 || hd.biCompression != BI_RGB)
        return false;
    const int64_t rowL = ((int64_t(hd.biWidth) * 24 + 31) / 32) * 4;
    if (40 + rowL * hd.biHeight > size) return false;
    QImage img(hd.biWidth, hd.biHeight, QImage::Format_BGR888);
    const auto* rows = static_cast<const uint8_t*>(data) + 40;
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
    t.map.erase(bm->handle);
    return h;
}

QImage* ImageOfDC(HDC h) {
    auto dc = dcOf(h);
    return dc && dc->s.bitmap ? dc->s.bitmap->target() : nullptr;
}

// ---- paths read back and regions as rectangle lists ----

namespace {
// The points of a path with their types, in the coordinates that toLogical gives. A figure that
// ends on its first point is closed: its last line back is left out and the point before it marked.
void pathPoints(const QPainterPath& path, const QTransform& toLogical, std::vector<TPoint>& pts,
                std::vector<uint8_t>& types) {
    auto point = [&](const QPointF& p) {
        const QPointF q = toLogical.map(p);
        return Point(clampCoord(std::llround(std::clamp(q.x(), -1e18, 1e18))),
                     clampCoord(std::llround(std::clamp(q.y(), -1e18, 1e18))));
    };
    QPointF start;    // the figure's first point in the path
    int elements = 0; // elements of the figure so far
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        const bool figureEnds = i + 1 == n || path.elementAt(i + 1).isMoveTo();
        if (e.isMoveTo()) {
            if (figureEnds) continue; // a move that nothing follows draws no figure
            start = QPointF(e.x, e.y);
            elements = 1;
            pts.push_back(point(start));
            types.push_back(PT_MOVETO);
        } else {
            pts.push_back(point(QPointF(e.x, e.y)));
            types.push_back(e.isLineTo() ? PT_LINETO : PT_BEZIERTO);
            ++elements;
        }
        if (!figureEnds || elements < 3 || QPointF(e.x, e.y) != start) continue;
        if (e.isLineTo()) {
            pts.pop_back();
            types.pop_back();
        }
        types.back() |= PT_CLOSEFIGURE; // at least a move and one more point remain
    }
}
} // namespace

bool FlattenPath(HDC h) {
    auto dc = dcOf(h);
    if (!dc || !dc->pathReady) return false;
    QPainterPath flat;
    flat.setFillRule(dc->path.fillRule());
    for (const QPolygonF& figure : dc->path.toSubpathPolygons()) {
        if (figure.isEmpty()) continue;
        flat.moveTo(figure[0]);
        for (qsizetype i = 1; i < figure.size(); ++i) flat.lineTo(figure[i]);
    }
    dc->path = flat;
    return true;
}

int GetPath(HDC h, TPoint* pts, uint8_t* types, int count) {
    auto dc = dcOf(h);
    if (!dc || !dc->pathReady) return -1;
    const QTransform t = transformOf(dc->s);
    std::vector<TPoint> p;
    std::vector<uint8_t> ty;
    pathPoints(dc->path, t.isInvertible() ? t.inverted() : QTransform(), p, ty);
    const int n = static_cast<int>(std::min<size_t>(p.size(), INT_MAX));
    if (!pts || !types || count == 0) return n;
    if (count < n) return -1;
    std::copy_n(p.begin(), n, pts);
    std::copy_n(ty.begin(), n, types);
    return n;
}

namespace {
// The region of a union of rectangles in the engine's own form: bands top to bottom, in each the
// spans left to right without overlap or contact, neighbouring bands with equal spans merged.
QRegion regionOfRects(std::vector<QRect> rects) {
    std::erase_if(rects, [](const QRect& r) { return r.isEmpty(); });
    if (rects.empty()) return QRegion();
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    std::vector<int64_t> edges;
    edges.reserve(rects.size() * 2);
    for (const QRect& r : rects) {
        edges.push_back(r.top());
        edges.push_back(int64_t{r.bottom()} + 1);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    struct Band {
        int64_t top, bottom;
        std::vector<std::pair<int64_t, int64_t>> spans; // [left, right)
    };
    std::vector<Band> bands;
    std::vector<size_t> active;
    std::vector<std::pair<int64_t, int64_t>> spans;
    size_t next = 0;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const int64_t top = edges[k], bottom = edges[k + 1];
        std::erase_if(active, [&](size_t i) { return int64_t{rects[i].bottom()} + 1 <= top; });
        while (next < rects.size() && rects[next].top() == top) active.push_back(next++);
        spans.clear();
        for (size_t i : active) spans.emplace_back(rects[i].left(), int64_t{rects[i].right()} + 1);
        std::sort(spans.begin(), spans.end());
        size_t m = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            if (m > 0 && spans[i].first <= spans[m - 1].second)
                spans[m - 1].second = std::max(spans[m - 1].second, spans[i].second);
            else
                spans[m++] = spans[i];
        }
        spans.resize(m);
        if (spans.empty()) continue;
        if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans)
            bands.back().bottom = bottom;
        else
            bands.push_back({top, bottom, spans});
    }
    std::vector<QRect> out;
    for (const Band& b : bands)
        for (const auto& [left, right] : b.spans) out.push_back(qrect(left, b.top, right, b.bottom));
    QRegion result;
    result.setRects(out.data(), static_cast<int>(out.size()));
    return result;
}
} // namespace

HRGN ExtCreateRegion(const XFORM* xf, uint32_t count, const RGNDATA* data) {
    if (!data || count < sizeof(RGNDATAHEADER)) return nullptr;
    const RGNDATAHEADER hd = data->rdh;
    if (hd.dwSize != sizeof(RGNDATAHEADER) || hd.iType != RDH_RECTANGLES ||
        uint64_t{hd.nCount} * sizeof(TRect) > count - sizeof(RGNDATAHEADER))
        return nullptr;
    std::vector<QRect> rects;
    rects.reserve(hd.nCount);
    const auto* bytes = reinterpret_cast<const char*>(data) + sizeof(RGNDATAHEADER);
    for (uint32_t i = 0; i < hd.nCount; ++i) {
        TRect r;
        std::memcpy(&r, bytes + size_t{i} * sizeof(TRect), sizeof r);
        if (r.Left < r.Right && r.Top < r.Bottom) rects.push_back(qrect(r));
    }
    QRegion rgn = regionOfRects(std::move(rects));
    if (xf) {
        const QTransform t = qtransform(*xf);
        if (!t.isInvertible()) return nullptr;
        if (!t.isIdentity()) rgn = t.map(rgn);
    }
    return newRegion(rgn);
}

uint32_t GetRegionData(HRGN rgn, uint32_t count, RGNDATA* data) {
    auto r = lookup<RegionObj>(rgn, kRegion);
    if (!r) return 0;
    const uint64_t n = static_cast<uint64_t>(r->rgn.rectCount());
    const uint64_t need = sizeof(RGNDATAHEADER) + n * sizeof(TRect);
    if (need > UINT32_MAX) return 0;
    if (!data) return static_cast<uint32_t>(need);
    if (count < need) return 0;
    RGNDATAHEADER hd;
    hd.nCount = static_cast<uint32_t>(n);
    hd.nRgnSize = static_cast<uint32_t>(n * sizeof(TRect));
    hd.rcBound = r->rgn.isEmpty() ? TRect{} : trect(r->rgn.boundingRect());
    data->rdh = hd;
    auto* bytes = reinterpret_cast<char*>(data) + sizeof(RGNDATAHEADER);
    size_t i = 0;
    for (const QRect& q : r->rgn) {
        const TRect t = trect(q);
        std::memcpy(bytes + i++ * sizeof(TRect), &t, sizeof t);
    }
    return count;
}

bool FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int w, int hh) {
    auto dc = dcOf(h);
    auto r = lookup<RegionObj>(rgn, kRegion);
    auto b = lookup<BrushObj>(brush, kBrush);
    if (!dc || !r || !b) return false;
    if (r->rgn.isEmpty() || w <= 0 || hh <= 0) return true;
    // The region less its inside: the pixels whose neighbours w across and h down, diagonals
    // included, all lie in the region.
    const QRect box = r->rgn.boundingRect();
    if (box.left() - int64_t{w} < -kCoordMax || box.right() + int64_t{w} >= kCoordMax ||
        box.top() - int64_t{hh} < -kCoordMax || box.bottom() + int64_t{hh} >= kCoordMax)
        return false;
    // The 3 x 3 neighbourhood taken as a row and then a column: four intersections instead of eight.
    const QRegion across = r->rgn & r->rgn.translated(-w, 0) & r->rgn.translated(w, 0);
    const QRegion inside = across & across.translated(0, -hh) & across.translated(0, hh);
    const QRegion frame = r->rgn.subtracted(inside);
    DcState st = dc->s;
    st.clip = st.clip ? st.clip->intersected(frame) : frame;
    st.graphicsMode = GM_COMPATIBLE;
    return fillWithBrush(st, frame.boundingRect(), b.get());
}
