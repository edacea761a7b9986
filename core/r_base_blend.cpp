// Blending, tints and masks (Tblend).
#include "r_base.h"
#include "r_blitSoft.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Ring lengths that are negative or run past the points draw nothing. An empty list stands for one
// ring of all points.
bool ringsFit(const Tpoints& a, const TiList& polys) {
    // The sum is 64-bit so that many large lengths cannot wrap round and pass as a small total.
    // Lengths that add up to fewer points than the list holds are accepted.
    int64_t sum = 0;
    for (int n : polys) {
        if (n < 0) return false;
        sum += n;
    }
    return sum <= static_cast<int64_t>(a.size());
}

// An int is wide enough here because the caller has already put the list through ringsFit, which
// bounds the sum by the number of points.
int ringSum(const TiList& polys) {
    int sum = 0;
    for (int n : polys) sum += n;
    return sum;
}

// The first point seeds the rectangle, so rings that lie far from the origin are not stretched to
// reach 0, 0. Right and Bottom hold the largest coordinates themselves, not one past them, and a
// count of zero gives the empty rectangle at the origin.
TRect boundsOf(const Tpoints& a, int count) {
    TRect r{0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const TPoint& p = a[i];
        if (i == 0) {
            r = TRect{p.X, p.Y, p.X, p.Y};
            continue;
        }
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

// Boxes that do not meet give a rectangle whose Right is below its Left, or Bottom below Top. The
// caller must test width and height before using it.
TRect intersected(const TRect& a, const TRect& b) {
    return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}

// Filled rings on a context: several rings as one PolyPolygon, else one polygon of all points.
void fillRings(HDC dc, const Tpoints& a, const TiList& polys) {
    if (polys.size() > 1)
        PolyPolygon(dc, a.data(), polys.data(), static_cast<int>(polys.size()));
    else
        Polygon(dc, a.data(), static_cast<int>(a.size()));
}

// Ring outlines: several rings as one PolyPolyline, else one polyline of all points.
void outlineRings(HDC dc, const Tpoints& a, const TiList& polys) {
    if (polys.size() > 1) {
        // PolyPolyline takes its counts as unsigned 32-bit values while PolyPolygon takes ints,
        // hence the copy. ringsFit has ruled out negative lengths, which would turn into huge
        // counts here.
        std::vector<uint32_t> counts(polys.begin(), polys.end());
        PolyPolyline(dc, a.data(), counts.data(), static_cast<int>(counts.size()));
    } else {
        Polyline(dc, a.data(), static_cast<int>(a.size()));
    }
}

// The pen is centred on the ring, so a width of 2n covers about n pixels on either side; callers
// that want a band inside the ring ask for twice its width and mask the outer half away. Widths
// below 1 become 1. The old pen goes back into the context before the delete, since GDI must not
// delete an object that is still selected.
void strokeRings(HDC dc, const Tpoints& a, const TiList& polys, int width, int colour) {
    HPEN pen = CreatePen(PS_SOLID, std::max(width, 1), static_cast<COLORREF>(colour));
    HGDIOBJ old = SelectObject(dc, pen);
    outlineRings(dc, a, polys);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The one-bit mask of rings: white ground, rings black.
void ringMask(TBitmap* mask, int width, int height, const Tpoints& a, const TiList& polys) {
    mask->setPixelFormat(pf1bit);
    mask->SetSize(width, height);
    HDC dc = mask->dc();
    const TRect all{0, 0, width, height};
    // The mask bitmap is reused from call to call, so the whole ground is painted white before the
    // rings are drawn.
    FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    fillRings(dc, a, polys);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

// The colour has the COLORREF layout, red in the lowest byte. The whole bitmap is filled, even
// where a caller goes on to use just part of a larger work bitmap.
void fillBitmap(TBitmap* bm, int colour) {
    HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(colour));
    const TRect all{0, 0, bm->Width(), bm->Height()};
    FillRect(bm->dc(), &all, b);
    DeleteObject(b);
}

void processMessages() {
    if (Application) Application->ProcessMessages();
}

} // namespace

Tblend::Tblend() {
    trans = std::make_unique<Ttrans>();
    tiny = std::make_unique<TBitmap>();
    tiny->setPixelFormat(pf24bit);
    tiny->SetSize(200, 200);
    fillBitmap(tiny.get(), 0xFFFFFF); // always one colour throughout
    temp = std::make_unique<TBitmap>();
    temp->setPixelFormat(pf24bit);
    tempmask = std::make_unique<TBitmap>();
    tempmask->setPixelFormat(pf1bit);
    // Grey pictures are 24-bit here with every pixel grey, in place of an 8-bit grey palette.
    tempGray = std::make_unique<TBitmap>();
    tempGray->setPixelFormat(pf24bit);
    // The largest number of pixels handed to one blit. stripWidth turns it into a strip width: a
    // height of 5000 gives strips 5000 pixels wide.
    maxsize = 25000000;
}

Tblend::~Tblend() = default;

// Gives the width of the vertical strips into which the blits below are cut. A height of zero or
// less gives 0, which the callers treat as a failed call; otherwise the result is at least 1,
// because their loops advance by it and would not end on 0.
int Tblend::stripWidth(int height) const {
    if (height <= 0) return 0;
    return static_cast<int>(std::max<uint32_t>(maxsize / static_cast<uint32_t>(height), 1));
}

// Enlarges a work bitmap but never shrinks it, each side on its own: 300 x 100 asked for 200 x 400
// becomes 300 x 400. The bitmap can therefore be larger than requested and hold pixels of earlier
// calls, so callers must first write the area they asked for and pass their own width and height
// on, not those of the bitmap.
void Tblend::grow(TBitmap* bm, int width, int height) const {
    if (bm->Width() < width || bm->Height() < height)
        bm->SetSize(std::max(bm->Width(), width), std::max(bm->Height(), height));
}

// Returns a one-bit handle for any mask. A monochrome mask gives its own handle; a colour picture
// is converted into the shared derivedMask, so that handle serves only until the next colour mask
// comes through here. The caller does not own the handle and must not delete it.
HBITMAP Tblend::maskHandleOf(TBitmap* mask) {
    if (!mask) return nullptr;
    if (mask->Monochrome()) return mask->Handle();
    // The transparency mask of a colour picture: bit 1 where it shows its transparent colour.
    if (!derivedMask) derivedMask = std::make_unique<TBitmap>();
    derivedMask->setPixelFormat(pf1bit);
    derivedMask->SetSize(mask->Width(), mask->Height());
    softColourToMono(derivedMask->dc(), 0, 0, mask->Width(), mask->Height(), mask->dc(), 0, 0,
                     static_cast<COLORREF>(mask->transparentKey()));
    return derivedMask->Handle();
}

// ---- core blends ----

int Tblend::AlphaBlend(HDC tdc, int tLeft, int tTop, int twidth, int theight, HDC sdc, int sleft, int sTop,
                       int swidth, int sheight, BLENDFUNCTION blend) {
    // The layer carries the blend itself, so it is always bound.
    h = 1;
    // The target is worked through in vertical strips from left to right. A height of zero or less
    // returns 0, while a width of zero or less skips the loop and returns 1.
    const int s = stripWidth(theight);
    if (s == 0) return 0;
    int result = 1;
    try {
        const double ratio = twidth > 0 ? static_cast<double>(swidth) / twidth : 0;
        // The offset is 64-bit so that adding a strip to a width close to the int limit cannot
        // overflow.
        for (int64_t o = 0; o < twidth; o += s) {
            const int strip = static_cast<int>(std::min<int64_t>(s, twidth - o));
            // Both ends of the source strip are truncated from the same ratio, so neighbouring
            // strips meet without gap or overlap. With a target of 10, a source of 5 and strips of
            // 3, the source strips start at 0, 1, 3 and 4 and are 1, 2, 1 and 1 wide, together 5.
            // Rounding each width by itself would let the error add up.
            const int t = static_cast<int>(std::trunc(o * ratio));
            const int sw = static_cast<int>(std::trunc((o + strip) * ratio)) - t;
            result = ::AlphaBlend(tdc, tLeft + static_cast<int>(o), tTop, strip, theight, sdc, sleft + t, sTop, sw,
                                  sheight, blend)
                         ? 1
                         : 0;
            // The first strip that fails ends the loop; strips already blended stay on the target.
            if (!result) break;
        }
    } catch (...) {
        result = 0;
    }
    return result;
}

bool Tblend::PercentBlend(HDC tdc, int tLeft, int tTop, int twidth, int theight, HDC sdc, int sleft, int sTop,
                          int swidth, int sheight, double percent) {
    // NaN and infinities count as 0 percent, because converting them to a byte below would be
    // undefined.
    if (!std::isfinite(percent)) percent = 0;
    // Values above 100 are cut here, and a negative value later counts by its size, so -30 blends
    // like 30. Callers may rely on 101 giving the same blend as 100.
    percent = std::min(percent, 100.0);
    BLENDFUNCTION bf;
    bf.BlendOp = AC_SRC_OVER;
    bf.BlendFlags = 0;
    // Rounded half to even: 30 % is 76.5 and gives 76.
    bf.SourceConstantAlpha = static_cast<uint8_t>(std::nearbyint(std::min(std::fabs(percent), 100.0) * 255 / 100));
    // Zero means that the source's own alpha bytes are ignored; the constant alone sets the
    // strength.
    bf.AlphaFormat = 0;
    return AlphaBlend(tdc, tLeft, tTop, twidth, theight, sdc, sleft, sTop, swidth, sheight, bf) != 0;
}

bool Tblend::Blend32(HDC tdc, int tLeft, int tTop, int twidth, int theight, HDC sdc, int sleft, int sTop,
                     int swidth, int sheight) {
    BLENDFUNCTION bf;
    // A constant of 255 adds no fading of its own, so each source pixel's alpha decides how
    // strongly it shows.
    bf.SourceConstantAlpha = 255;
    bf.AlphaFormat = AC_SRC_ALPHA;
    return AlphaBlend(tdc, tLeft, tTop, twidth, theight, sdc, sleft, sTop, swidth, sheight, bf) != 0;
}

bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, int width, int height, double percent) {
    if (!target || !source) return false;
    return PercentBlend(target->Handle(), 0, 0, width, height, source->Handle(), 0, 0, width, height, percent);
}

// The source is read at the same box as the target, so both canvases share one coordinate system.
bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent) {
    if (!target || !source) return false;
    return PercentBlend(target->Handle(), box.Left, box.Top, box.Width(), box.Height(), source->Handle(), box.Left,
                        box.Top, box.Width(), box.Height(), percent);
}

bool Tblend::PercentBlend(TCanvas* target, TBitmap* source, int x, int y, double percent) {
    if (!target || !source) return false;
    return PercentBlend(target->Handle(), x, y, source->Width(), source->Height(), source->dc(), 0, 0,
                        source->Width(), source->Height(), percent);
}

// The same width and height are used for reading and drawing, so the bitmap is not scaled to fit
// them.
bool Tblend::PercentBlend(TCanvas* target, TBitmap* source, int x, int y, int width, int height, double percent) {
    if (!target || !source) return false;
    return PercentBlend(target->Handle(), x, y, width, height, source->dc(), 0, 0, width, height, percent);
}

bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, int width, int height, double percent, TBitmap* mask) {
    return PercentBlend(target, source, TRect{0, 0, width, height}, percent, 0, 0, mask, false, false);
}

bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, int width, int height, double percent, TBitmap* mask,
                          bool invertMask) {
    return PercentBlend(target, source, TRect{0, 0, width, height}, percent, 0, 0, mask, invertMask, false);
}

// Passing the box's corner as the offset makes target, source and mask share one coordinate
// system. The overloads that take width and height start all three at 0, 0.
bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent, TBitmap* mask,
                          bool invertMask) {
    return PercentBlend(target, source, box, percent, box.Left, box.Top, mask, invertMask, false);
}

bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent, TBitmap* mask,
                          bool invertMask, bool grayscale) {
    return PercentBlend(target, source, box, percent, box.Left, box.Top, mask, invertMask, grayscale);
}

// The masked blend on which the other masked overloads rest. The blend is built in temp, then temp
// and the target are each blacked out where the other is to show, and the two are joined with OR.
// With a mask, the offsets place both the source and the mask; without one they are not used and
// the source is read at the box.
bool Tblend::PercentBlend(TCanvas* target, TCanvas* source, const TRect& box, double percent, int maskOffsetX,
                          int maskOffsetY, TBitmap* mask, bool invertMask, bool grayscale) {
    if (!target || !source) return false;
    const int w = box.Width(), hgt = box.Height();
    if (w <= 0 || hgt <= 0) return false;
    const HDC tdc = target->Handle(), sdc = source->Handle();
    if (!mask) {
        if (!grayscale) return PercentBlend(tdc, box.Left, box.Top, w, hgt, sdc, box.Left, box.Top, w, hgt, percent);
        // The source is greyed in a copy, so the source canvas itself keeps its colours.
        grow(tempGray.get(), w, hgt);
        ::BitBlt(tempGray->dc(), 0, 0, w, hgt, sdc, box.Left, box.Top, SRCCOPY);
        softGrey(tempGray->dc(), 0, 0, w, hgt);
        return PercentBlend(tdc, box.Left, box.Top, w, hgt, tempGray->dc(), 0, 0, w, hgt, percent);
    }
    const int mx = maskOffsetX, my = maskOffsetY;
    grow(temp.get(), w, hgt);
    const HDC t = temp->dc();
    bool result = true;
    // Below 100 percent the source is blended over a copy of the target; from 100 on a plain copy
    // of the source gives the same picture without blending.
    if (percent < 100) {
        ::BitBlt(t, 0, 0, w, hgt, tdc, box.Left, box.Top, SRCCOPY);
        result = PercentBlend(t, 0, 0, w, hgt, sdc, mx, my, w, hgt, percent);
    } else {
        ::BitBlt(t, 0, 0, w, hgt, sdc, mx, my, SRCCOPY);
    }
    // Grey is applied after the blend here, so the target's share in temp turns grey as well.
    // Without a mask, only the source is greyed before it is blended.
    if (grayscale) softGrey(t, 0, 0, w, hgt);
    const HDC mdc = mask->dc();
    constexpr uint32_t notMaskAnd = 0x00220326; // destination AND NOT source
    // Inverted, the target keeps its pixels where the mask is white and the blend shows where it
    // is black.
    if (invertMask) {
        softBitBlt(tdc, box.Left, box.Top, w, hgt, mdc, mx, my, SRCAND);
        softBitBlt(t, 0, 0, w, hgt, mdc, mx, my, notMaskAnd);
    } else {
        // Not inverted, the blend shows where the mask is white. For a blend byte 0x40 and a
        // target byte 0x90 under white, temp keeps 0x40 and the target drops to 0, so the OR below
        // gives 0x40; under black it is temp that drops to 0 and 0x90 remains.
        softBitBlt(t, 0, 0, w, hgt, mdc, mx, my, SRCAND);
        softBitBlt(tdc, box.Left, box.Top, w, hgt, mdc, mx, my, notMaskAnd);
    }
    softBitBlt(tdc, box.Left, box.Top, w, hgt, t, 0, 0, SRCPAINT);
    // This reports the blend alone; the results of the mask steps are not looked at.
    return result;
}

bool Tblend::PercentBlend(TCanvas* target, TBitmap* source, int x, int y, double percent, TBitmap* mask,
                          bool invertMask) {
    if (!source) return false;
    return PercentBlend(target, source, x, y, source->Width(), source->Height(), percent, mask, invertMask);
}

// The bitmap and its mask are read from their origins, like the blends of a bitmap without a mask.
bool Tblend::PercentBlend(TCanvas* target, TBitmap* source, int x, int y, int width, int height, double percent,
                          TBitmap* mask, bool invertMask) {
    if (!source) return false;
    if (!mask) return PercentBlend(target, source, x, y, width, height, percent);
    return PercentBlend(target, source->Canvas(), TRect{x, y, x + width, y + height}, percent, 0, 0, mask, invertMask,
                        false);
}

// Blends whatever onDraw paints. The callback gets a copy of the target rather than an empty
// bitmap, so places it leaves untouched blend with their own colour and look unchanged.
bool Tblend::PercentBlend(TCanvas* target, int width, int height, int percent, const TNotifyEvent& onDraw) {
    if (!target || width <= 0 || height <= 0) return false;
    temp->SetSize(width, height);
    ::BitBlt(temp->dc(), 0, 0, width, height, target->Handle(), 0, 0, SRCCOPY);
    processMessages();
    if (onDraw) onDraw(temp->Canvas());
    const bool result = PercentBlend(target->Handle(), 0, 0, width, height, temp->dc(), 0, 0, width, height, percent);
    processMessages();
    return result;
}

// ---- tints ----

void Tblend::Tint(TCanvas* canvas, TRect box, int colour, int percent) {
    if (!canvas) return;
    // The box is a copy, so corners given in reverse order can be swapped without touching the
    // caller's rectangle.
    if (box.Right < box.Left) std::swap(box.Left, box.Right);
    if (box.Bottom < box.Top) std::swap(box.Top, box.Bottom);
    const int w = box.Width(), hgt = box.Height();
    if (w < 1 || hgt < 1) return;
    const HDC dc = canvas->Handle();
    // A negative colour is no colour but a switch to the grey mode, and it is tested before
    // customBM, so it wins over a custom picture.
    if (colour < 0) {
        // Grey and lighter, through the work bitmap so that any context can be tinted.
        grow(temp.get(), w, hgt);
        ::BitBlt(temp->dc(), 0, 0, w, hgt, dc, box.Left, box.Top, SRCCOPY);
        for (int y = 0; y < hgt; ++y) {
            auto* row = static_cast<uint8_t*>(temp->ScanLine(y));
            for (int x = 0; x < w; ++x) {
                uint8_t* p = row + 3 * x;
                int g = (p[0] + p[1] + p[2]) / 3;
                // Percent lifts the grey towards white: a mean of 100 at 40 percent becomes 100 +
                // 155 * 0.4 = 162. At 0 percent the pixel just turns grey, and at 100 it becomes
                // white.
                if (g < 255) g = static_cast<int>(std::nearbyint(g + (255 - g) * percent / 100.0));
                p[0] = p[1] = p[2] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            }
        }
        ::BitBlt(dc, box.Left, box.Top, w, hgt, temp->dc(), 0, 0, SRCCOPY);
        return;
    }
    // customBM is set only while the ring tint further down runs. Its picture then takes the place
    // of the flat colour and is read from 0, 0, so it must be at least as large as the box.
    if (customBM) {
        PercentBlend(dc, box.Left, box.Top, w, hgt, customBM->dc(), 0, 0, w, hgt, percent);
        return;
    }
    // The colour block is filled only when its colour changes (every fill fills it whole), and a
    // box it covers takes as many of its pixels as it has, unstretched: a map tints many small
    // boxes in a few colours.
    const auto* first = static_cast<const uint8_t*>(tiny->ScanLine(0));
    // Pixels are stored blue, green, red while the colour holds red in its lowest byte, hence the
    // crossed shifts. One pixel can speak for the whole bitmap only as long as nothing but
    // fillBitmap draws into tiny.
    if (!first || first[0] != ((colour >> 16) & 0xFF) || first[1] != ((colour >> 8) & 0xFF) ||
        first[2] != (colour & 0xFF))
        fillBitmap(tiny.get(), colour);
    // A box of 500 x 50 reads 200 x 50 pixels and stretches them, which cannot be seen because
    // they are all of one colour.
    const int sw = std::min(w, tiny->Width()), sh = std::min(hgt, tiny->Height());
    PercentBlend(dc, box.Left, box.Top, w, hgt, tiny->dc(), 0, 0, sw, sh, percent);
}

void Tblend::Tint(TCanvas* canvas, const TRect& box, int colour, int percent, TBitmap* mask, bool invertmask) {
    Tint(canvas, box, colour, percent, mask, invertmask, nullptr);
}

// Tints through a mask: the tinted picture is prepared in temp and MaskBlt copies the wanted part
// back. maskBox gives the place in the mask that belongs to the box's corner; when it is null the
// mask is read at the box's own canvas position.
void Tblend::Tint(TCanvas* canvas, const TRect& box, int colour, int percent, TBitmap* mask, bool invertmask,
                  const TRect* maskBox) {
    if (!mask) {
        Tint(canvas, box, colour, percent);
        return;
    }
    if (!canvas) return;
    const int w = box.Width(), hgt = box.Height();
    if (w < 1 || hgt < 1) return;
    const int mx = maskBox ? maskBox->Left : box.Left, my = maskBox ? maskBox->Top : box.Top;
    grow(temp.get(), w, hgt);
    if (percent == 100) {
        fillBitmap(temp.get(), colour);
    } else {
        ::BitBlt(temp->dc(), 0, 0, w, hgt, canvas->Handle(), box.Left, box.Top, SRCCOPY);
        // In the grey mode this call uses temp as both canvas and work bitmap. That works because
        // temp is already large enough, so grow leaves it alone, and the copies run from 0, 0 to
        // 0, 0.
        Tint(temp->Canvas(), TRect{0, 0, w, hgt}, colour, percent);
    }
    // The top byte of the raster code applies where the mask is black and the next byte where it
    // is white; CC copies the source and AA keeps the target. So 0xCCAA0029 tints the black part,
    // which is where ringMask draws its rings, and 0xAACC0020 tints the white part.
    MaskBlt(canvas, box.Left, box.Top, w, hgt, temp->Canvas(), 0, 0, mask, mx, my,
            invertmask ? 0xAACC0020u : 0xCCAA0029u);
}

void Tblend::Tint(TCanvas* canvas, int width, int height, int colour, int percent, TBitmap* mask) {
    Tint(canvas, width, height, colour, percent, mask, false);
}

void Tblend::Tint(TCanvas* canvas, int width, int height, int colour, int percent, TBitmap* mask, bool invertmask) {
    if (!canvas || width < 1 || height < 1) return;
    grow(temp.get(), width, height);
    if (percent == 100) {
        fillBitmap(temp.get(), colour);
    } else {
        ::BitBlt(temp->dc(), 0, 0, width, height, canvas->Handle(), 0, 0, SRCCOPY);
        Tint(temp->Canvas(), TRect{0, 0, width, height}, colour, std::min(percent, 100));
    }
    // The two codes stand the other way round from the box overload: here the white part of the
    // mask gets the tint unless invertmask is set. Swapping one overload for the other therefore
    // needs the flag turned as well.
    softMaskBlt(canvas->Handle(), 0, 0, width, height, temp->dc(), 0, 0, maskHandleOf(mask), 0, 0,
                invertmask ? 0xCCAA0029u : 0xAACC0020u, static_cast<COLORREF>(canvas->Brush.Color));
}

// Equal colours and an edge width of 0 lead to the plain branch, without an edge picture.
void Tblend::Tint(TCanvas* canvas, const TRect& box, const Tpoints& a, const TiList& polys, int colour, int percent) {
    Tint(canvas, box, a, polys, colour, colour, 0, false, percent);
}

void Tblend::Tint(TCanvas* canvas, const TRect& box, const Tpoints& a, const TiList& polys, int colour,
                  int edgecolour, int edgewidth, bool graded, int percent) {
    // Unlike FeatherEdge and MaskPolygon, this method draws nothing for an empty ring list, and it
    // also wants at least four points.
    if (!canvas || a.size() < 4 || polys.empty() || !ringsFit(a, polys)) return;
    try {
        // The mask holds the rings' one-pixel outline, whose right and bottom pixels lie on the
        // largest coordinates: the tinted box reaches them, so that the right and bottom edges are
        // tinted as the left and top ones are.
        TRect bounds = boundsOf(a, ringSum(polys));
        bounds.Right += 1;
        bounds.Bottom += 1;
        const TRect bb = intersected(bounds, box);
        if (bb.Width() < 1 || bb.Height() < 1 || box.Right < 1 || box.Bottom < 1) return;
        // The mask starts at 0, 0 and reaches to the box's right and bottom, so mask and canvas
        // coordinates are the same and the rings need no shift. A box from 100, 50 to 300, 200
        // needs a mask of 300 x 200.
        ringMask(tempmask.get(), box.Right, box.Bottom, a, polys);
        // Half the edge width lies inside the ring, and that is the part the mask lets through.
        // Integer division drops the odd pixel: a width of 5 strokes 4 pixels, and a width of 1
        // gives no edge at all.
        const int half = edgewidth / 2;
        if (colour == edgecolour || half < 1) {
            Tint(canvas, bb, colour, percent, tempmask.get(), false, nullptr);
            return;
        }
        if (!polybm) {
            polybm = std::make_unique<TBitmap>();
            polybm->setPixelFormat(pf24bit);
        }
        // The picture covers just the tinted box, so that its 0, 0 matches the corner of bb when
        // the tint reads it.
        polybm->SetSize(bb.Width(), bb.Height());
        fillBitmap(polybm.get(), colour);
        TCanvas* pc = polybm->Canvas();
        // The rings keep their canvas coordinates; the shift brings the corner of bb to the
        // picture's origin.
        trans->move(pc, -bb.Left, -bb.Top, 0, 1);
        const HDC pdc = pc->Handle();
        if (graded) {
            // The widest stroke comes first and each narrower one covers its middle, which leaves
            // nested bands. With half = 4 the widths are 8, 6, 4 and 2 and the fade values 75, 50,
            // 25 and 0. In the opposite order the last, widest stroke would hide the others.
            for (int p = half; p >= 1; --p)
                strokeRings(pdc, a, polys, 2 * p, os ? os->FadeColour(edgecolour, colour, (p - 1) * 100.0 / half) : edgecolour);
        } else {
            strokeRings(pdc, a, polys, 2 * half, edgecolour);
        }
        // The shift is taken off before the picture serves as a blend source that is read from 0,
        // 0.
        trans->clear();
        // A borrowed pointer; polybm remains the owner. It must be null again on every way out,
        // the exception path included, or later plain tints would paint this picture instead of
        // their colour.
        customBM = polybm.get();
        // 101 keeps the picture from being replaced by a flat fill; the blend brings it back to 100.
        Tint(canvas, bb, colour, percent == 100 ? 101 : percent, tempmask.get(), false, nullptr);
        customBM = nullptr;
    } catch (...) {
        customBM = nullptr;
    }
}

// ---- pictures and masks ----

void Tblend::MonoAsColour(TCanvas* canvas, const TRect& box, int colour, TBitmap* mono) {
    if (!canvas || !mono) return;
    // The canvas keeps this brush colour after the call.
    canvas->Brush.Color = colour;
    // In this code F0 paints the brush where the mask is black and AA keeps the target where it is
    // white. No source is involved, so its context is null. The mask is read at the box's
    // position, not from its origin.
    softMaskBlt(canvas->Handle(), box.Left, box.Top, box.Width(), box.Height(), nullptr, 0, 0, maskHandleOf(mono),
                box.Left, box.Top, 0xF0AA0029u, static_cast<COLORREF>(colour));
}

void Tblend::Texture(TBitmap* target24, TBitmap* graybm, int colour, int opacity, int x, int y, int width,
                     int height) {
    if (!target24 || !graybm || target24->Empty() || graybm->Empty()) return;
    // Bytes per pixel of each picture; 0 marks a monochrome grey picture, which has no whole byte
    // per pixel and is turned away below.
    const int gstep = graybm->PixelFormat() == pf32bit ? 4 : graybm->Monochrome() ? 0 : 3;
    const int tstep = target24->PixelFormat() == pf32bit ? 4 : 3;
    if (gstep == 0 || target24->Monochrome()) return;
    // Ordered blue, green, red to match the bytes of a pixel, so that one index k serves both.
    const double cc[3] = {static_cast<double>((colour >> 16) & 0xFF), static_cast<double>((colour >> 8) & 0xFF),
                          static_cast<double>(colour & 0xFF)};
    for (int r = 0; r < height; ++r) {
        // The texture is cut to the target as well as to the grey picture.
        if (r >= graybm->Height() || y + r < 0 || y + r >= target24->Height()) continue;
        const auto* g = static_cast<const uint8_t*>(graybm->ScanLine(r));
        auto* t = static_cast<uint8_t*>(target24->ScanLine(y + r));
        for (int c = 0; c < width; ++c) {
            if (c >= graybm->Width() || x + c < 0 || x + c >= target24->Width()) continue;
            // One byte is enough because the three channels of a grey pixel are equal.
            const int gv = g[c * gstep];
            if (gv == 0) continue;
            uint8_t* p = t + static_cast<size_t>(x + c) * tstep;
            for (int k = 0; k < 3; ++k) {
                // Grey and opacity together set how far the pixel moves towards the colour: from
                // 100 towards 200 with grey 128 and opacity 50 it moves 100 * 128 / 256 * 50 / 100
                // = 25, to 125. As the divisor is 256, grey 255 at full opacity stops just short:
                // from 0 towards 255 it reaches 254.
                const double v = (cc[k] - p[k]) * gv / 256 * opacity / 100 + p[k];
                p[k] = static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
            }
        }
    }
}

// The bitmap overload needs scan lines, which a canvas does not offer, so the area passes through
// temp and back. In temp it starts at 0, 0, hence the zero offsets.
void Tblend::Texture(TCanvas* target, TBitmap* graybm, int colour, int opacity, int x, int y, int width,
                     int height) {
    if (!target || width < 1 || height < 1) return;
    grow(temp.get(), width, height);
    ::BitBlt(temp->dc(), 0, 0, width, height, target->Handle(), x, y, SRCCOPY);
    Texture(temp.get(), graybm, colour, opacity, 0, 0, width, height);
    ::BitBlt(target->Handle(), x, y, width, height, temp->dc(), 0, 0, SRCCOPY);
}

// Draws bm where the mask is black and keeps the canvas where it is white. Both routes follow this
// rule, one through MaskBlt and the other through four plain raster steps.
bool Tblend::MaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm, TBitmap* mask) {
    if (!canvas || !bm || !mask) return false;
    try {
        const int w = box.Width(), hgt = box.Height();
        if (os && os->fwinID > 99)
            return MaskBlt(canvas, box.Left, box.Top, w, hgt, bm->Canvas(), 0, 0, mask, 0, 0, 0xCCAA0029u);
        grow(temp.get(), w, hgt);
        const HDC t = temp->dc(), dc = canvas->Handle();
        softBitBlt(t, 0, 0, w, hgt, mask->dc(), 0, 0, SRCCOPY);
        // SRCERASE is source AND NOT destination. As temp holds the mask, the picture survives
        // under black and becomes 0 under white.
        softBitBlt(t, 0, 0, w, hgt, bm->dc(), 0, 0, SRCERASE);
        softBitBlt(dc, box.Left, box.Top, w, hgt, mask->dc(), 0, 0, SRCAND);
        // Under black the canvas is now 0, so XOR puts the picture there; under white temp is 0,
        // so XOR leaves the canvas as it was. The canvas must have been cut with the mask before
        // this step.
        softBitBlt(dc, box.Left, box.Top, w, hgt, t, 0, 0, SRCINVERT);
        return true;
    } catch (...) {
        return false;
    }
}

// Pixels of the given colour turn white in the mask, so MaskDraw leaves them out and the canvas
// shows through. The mask is built in the shared tempmask and replaces what was there.
bool Tblend::ColourMaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm, int colour) {
    if (!bm) return false;
    ColourToMono(bm, tempmask.get(), colour);
    return MaskDraw(canvas, box, bm, tempmask.get());
}

bool Tblend::WhiteMaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm) {
    return ColourMaskDraw(canvas, box, bm, 0xFFFFFF);
}

bool Tblend::WhiteMaskDraw(TCanvas* canvas, const TRect& box, TBitmap* bm, bool asMerge) {
    if (!canvas || !bm) return false;
    ColourToMono(bm, tempmask.get(), 0xFFFFFF);
    // With asMerge, the code C0 joins the picture by AND with the canvas's brush colour instead of
    // copying it; white pixels are left out either way.
    return MaskBlt(canvas, box.Left, box.Top, box.Width(), box.Height(), bm->Canvas(), 0, 0, tempmask.get(), 0, 0,
                   asMerge ? 0xC0AA0029u : 0xCCAA0029u);
}

// Paints a band along the inside of the rings that fades away from the edge. It is built in temp
// while the canvas stays untouched as the original to blend back, and the mask lets only the ring
// area through at the end.
void Tblend::FeatherEdge(TCanvas* canvas, int width, int height, const Tpoints& a, const TiList& polys, int colour,
                         int bandwidth, int percent, int steps) {
    if (!canvas || width < 1 || height < 1 || a.empty() || !ringsFit(a, polys)) return;
    const TiList rings = polys.empty() ? TiList{static_cast<int>(a.size())} : polys;
    if (steps == 0) steps = 1;
    temp->SetSize(width, height);
    const HDC t = temp->dc(), dc = canvas->Handle();
    ::BitBlt(t, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    ringMask(tempmask.get(), width, height, a, rings);
    if (steps == 1) {
        // The stroke is laid on at full strength, then the original is blended over it by 100 -
        // percent, which leaves the colour at percent.
        strokeRings(t, a, rings, 2 * bandwidth, colour);
        PercentBlend(t, 0, 0, width, height, dc, 0, 0, width, height, 100 - percent);
    } else {
        // Strokes run from wide to narrow, and each pass blends the original back more strongly.
        // With 4 steps, a band of 8 and 60 percent, the widths are 16, 12, 8 and 4 and the blends
        // 10, 20, 30 and 40. The innermost band meets only the last blend and keeps 60 percent;
        // the outermost meets all four and keeps 0.9 * 0.8 * 0.7 * 0.6, about 30 percent.
        for (int k = 0; k < steps; ++k) {
            strokeRings(t, a, rings, static_cast<int>(std::nearbyint((steps - k) * bandwidth * 2.0 / steps)), colour);
            PercentBlend(t, 0, 0, width, height, dc, 0, 0, width, height,
                         std::nearbyint((k + 1) * (100.0 - percent) / steps));
        }
    }
    MaskBlt(canvas, 0, 0, width, height, temp->Canvas(), 0, 0, tempmask.get(), 0, 0, 0xCCAA0029u);
}

// Lets the callback draw on a copy of the canvas and brings the drawing back at the given percent,
// inside the rings only.
void Tblend::MaskPolygon(TCanvas* canvas, int width, int height, const Tpoints& a, const TiList& polys, int percent,
                         const TNotifyEvent& onWantDraw) {
    if (!canvas || width < 1 || height < 1 || a.empty() || !ringsFit(a, polys)) return;
    temp->SetSize(width, height);
    const HDC dc = canvas->Handle();
    ::BitBlt(temp->dc(), 0, 0, width, height, dc, 0, 0, SRCCOPY);
    ringMask(tempmask.get(), width, height, a, polys);
    if (onWantDraw) onWantDraw(temp->Canvas());
    // The canvas still holds the original, so blending it over the drawing by 100 - percent leaves
    // the drawing at percent.
    PercentBlend(temp->dc(), 0, 0, width, height, dc, 0, 0, width, height, 100 - percent);
    MaskBlt(canvas, 0, 0, width, height, temp->Canvas(), 0, 0, tempmask.get(), 0, 0, 0xCCAA0029u);
}

// Makes a one-bit picture in which pixels of the given colour are white and the others black.
// monoBm takes on the size of colourBm and loses its earlier content; if either is null, it stays
// as it was.
void Tblend::ColourToMono(TBitmap* colourBm, TBitmap* monoBm, int colour) {
    if (!colourBm || !monoBm) return;
    monoBm->setPixelFormat(pf1bit);
    monoBm->SetSize(colourBm->Width(), colourBm->Height());
    softColourToMono(monoBm->dc(), 0, 0, colourBm->Width(), colourBm->Height(), colourBm->dc(), 0, 0,
                     static_cast<COLORREF>(colour));
}

// Joins the white runs of each row into one region. The caller owns the result and must delete it.
// Null comes back for a mask that is missing, empty or not monochrome, and also for one without a
// white pixel.
HRGN Tblend::MaskToRgn(TBitmap* mono, bool overlapping) {
    if (!mono || !mono->Monochrome() || mono->Empty()) return nullptr;
    HRGN result = nullptr;
    const int w = mono->Width();
    for (int y = 0; y < mono->Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(mono->ScanLine(y));
        // Eight pixels share a byte with the leftmost in the highest bit: x = 10 is byte 1, bit
        // 0x20.
        auto white = [&](int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; };
        int x = 0;
        while (x < w) {
            if (!white(x)) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < w && white(x)) ++x;
            // A region leaves out its right and bottom edge, so a run over x 3 to 5 in row 2
            // becomes 3, 2, 6, 3. The overlapping form adds one pixel to the right and below, 3,
            // 2, 7, 4, so that runs touching only at a corner also overlap.
            HRGN r = overlapping ? CreateRectRgn(x0, y, x + 1, y + 2) : CreateRectRgn(x0, y, x, y + 1);
            if (!result) {
                result = r;
            } else {
                CombineRgn(result, result, r, RGN_OR);
                // CombineRgn copies the shape into result, so the run's own region is no longer
                // needed. The first run's region is kept, as it became the result.
                DeleteObject(r);
            }
        }
    }
    return result;
}

std::vector<RGBQUAD> Tblend::graypalette() const {
    std::vector<RGBQUAD> p(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        p[i] = RGBQUAD{v, v, v, 0};
    }
    return p;
}

// Builds a ramp from the given dark colour at index 0 to white at index 255. A channel with a dark
// value of 55 gives 51 / 255 * 200 + 55 = 95 at index 51.
std::vector<RGBQUAD> Tblend::tintPalette(int BlackRed, int BlackGreen, int BlackBlue) const {
    std::vector<RGBQUAD> p(256);
    auto ch = [](int i, int black) {
        return static_cast<uint8_t>(std::clamp(std::nearbyint(i / 255.0 * (255 - black) + black), 0.0, 255.0));
    };
    // RGBQUAD lists blue first, so the channels go in the reverse order of the parameters.
    for (int i = 0; i < 256; ++i) p[i] = RGBQUAD{ch(i, BlackBlue), ch(i, BlackGreen), ch(i, BlackRed), 0};
    return p;
}

// ---- blit wrappers ----

bool Tblend::BitBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sourcex,
                    int sourcey, uint32_t copymode) {
    if (!target || !source) return false;
    const HDC tdc = target->Handle(), sdc = source->Handle();
    SetStretchBltMode(tdc, HALFTONE);
    const int s = stripWidth(height);
    if (s == 0) return false;
    bool result = true;
    // Source and target advance by the same offset, as nothing is scaled. The loop ends at the
    // first strip that fails, and a width of zero or less draws nothing and returns true.
    for (int64_t o = 0; o < width && result; o += s) {
        const int strip = static_cast<int>(std::min<int64_t>(s, width - o));
        result = ::BitBlt(tdc, left + static_cast<int>(o), top, strip, height, sdc, sourcex + static_cast<int>(o),
                          sourcey, copymode);
    }
    return result;
}

bool Tblend::StretchBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sleft,
                        int stop, int swidth, int sheight, uint32_t copymode, int stretchMode) {
    if (!target || !source) return false;
    const HDC tdc = target->Handle(), sdc = source->Handle();
    SetStretchBltMode(tdc, stretchMode);
    const int s = stripWidth(height);
    if (s == 0) return false;
    // The strips share the source out as in AlphaBlend, by truncating both ends. Negative sizes do
    // not mirror the picture: a negative height returns false, and a negative width draws nothing.
    const double ratio = width > 0 ? static_cast<double>(swidth) / width : 0;
    bool result = true;
    for (int64_t o = 0; o < width && result; o += s) {
        const int strip = static_cast<int>(std::min<int64_t>(s, width - o));
        const int t = static_cast<int>(std::trunc(o * ratio));
        const int sw = static_cast<int>(std::trunc((o + strip) * ratio)) - t;
        result = ::StretchBlt(tdc, left + static_cast<int>(o), top, strip, height, sdc, sleft + t, stop, sw, sheight,
                              copymode);
    }
    return result;
}

bool Tblend::StretchBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sleft,
                        int stop, int swidth, int sheight, uint32_t copymode) {
    // The averaging HALFTONE mode is chosen only when the width shrinks; the heights play no part
    // in the choice.
    return StretchBlt(target, left, top, width, height, source, sleft, stop, swidth, sheight, copymode,
                      width < swidth ? HALFTONE : COLORONCOLOR);
}

void Tblend::CopyRect(TCanvas* target, TCanvas* source, const TRect& targetBox, int sourcex, int sourcey) {
    BitBlt(target, targetBox.Left, targetBox.Top, targetBox.Width(), targetBox.Height(), source, sourcex, sourcey,
           SRCCOPY);
}

bool Tblend::MaskBlt(TCanvas* target, int left, int top, int width, int height, TCanvas* source, int sourcex,
                     int sourcey, TBitmap* MonoMask, int maskx, int masky, uint32_t copymode) {
    if (!target) return false;
    // The source may be null for raster codes that use only the brush or the target.
    const HDC tdc = target->Handle(), sdc = source ? source->Handle() : nullptr;
    // The mask is resolved once, before the loop, so a colour mask is converted a single time and
    // not for each strip.
    const HBITMAP mask = maskHandleOf(MonoMask);
    const COLORREF brush = static_cast<COLORREF>(target->Brush.Color);
    const int s = stripWidth(height);
    if (s == 0) return false;
    bool result = true;
    for (int64_t o = 0; o < width && result; o += s) {
        const int strip = static_cast<int>(std::min<int64_t>(s, width - o));
        const int off = static_cast<int>(o);
        // Target, source and mask move on by the same offset, which keeps the mask aligned with
        // the picture across strips.
        result = softMaskBlt(tdc, left + off, top, strip, height, sdc, sourcex + off, sourcey, mask, maskx + off,
                             masky, copymode, brush);
    }
    return result;
}

bool Tblend::PlgBlt(TCanvas* target, const Tpoints& targetPg, TCanvas* source, int sleft, int stop, int swidth,
                    int sheight, HBITMAP MonoMask, int maskx, int masky) {
    // Three corner points define the parallelogram; only the pointer is passed on, so the length
    // has to be checked here. The mask is a plain handle and does not pass through maskHandleOf,
    // so a colour picture is not converted.
    if (!target || !source || targetPg.size() < 3) return false;
    return softPlgBlt(target->Handle(), targetPg.data(), source->Handle(), sleft, stop, swidth, sheight, MonoMask,
                      maskx, masky);
}

// ==== end of blending, tints and masks ====
