#include "graphics.h"
#include "gdiimpl.h"
#include "sysutils.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// a x b / c rounded to the nearest, halves away from zero, as the system's MulDiv.
int mulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const double v = static_cast<double>(a) * b / c;
    return static_cast<int>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

bool sameLogFont(const LOGFONT& a, const LOGFONT& b) {
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfQuality == b.lfQuality &&
           a.lfFaceName == b.lfFaceName;
}

COLORREF colourRef(TColor c) {
    return static_cast<COLORREF>(c) & 0xFFFFFF;
}

TColor toColour(COLORREF c) {
    return c == CLR_INVALID ? clNone : static_cast<TColor>(c & 0xFFFFFF);
}

// A decoded picture into a 24-bit bitmap.
bool imageToBitmap(QImage img, TBitmap& out) {
    if (img.isNull()) return false;
    img = img.convertToFormat(QImage::Format_BGR888);
    TBitmap fresh;
    fresh.setPixelFormat(pf24bit);
    fresh.SetSize(img.width(), img.height());
    if (fresh.Empty()) return false;
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(fresh.ScanLine(y), img.constScanLine(y), static_cast<size_t>(img.width()) * 3);
    out.Assign(&fresh);
    return true;
}

} // namespace

// ---- TFont ----

TFont::~TFont() {
    if (fhandle) DeleteObject(fhandle);
}

int TFont::Size() const {
    return -mulDiv(fheight, 72, ScreenPixelsPerInch);
}

void TFont::setSize(int points) {
    fheight = -mulDiv(points, ScreenPixelsPerInch, 72);
}

void TFont::Assign(const TFont& other) {
    Name = other.Name;
    Color = other.Color;
    Style = other.Style;
    Orientation = other.Orientation;
    Quality = other.Quality;
    fheight = other.fheight;
}

LOGFONT TFont::logFont() const {
    LOGFONT lf;
    lf.lfHeight = fheight;
    lf.lfEscapement = lf.lfOrientation = Orientation;
    lf.lfWeight = (Style & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (Style & fsItalic) ? 1 : 0;
    lf.lfUnderline = (Style & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (Style & fsStrikeOut) ? 1 : 0;
    switch (Quality) {
    case fqNonAntialiased:
        lf.lfQuality = NONANTIALIASED_QUALITY;
        break;
    case fqAntialiased:
        lf.lfQuality = ANTIALIASED_QUALITY;
        break;
    case fqClearType:
        lf.lfQuality = CLEARTYPE_QUALITY;
        break;
    default:
        lf.lfQuality = DEFAULT_QUALITY;
    }
    lf.lfFaceName = Name;
    return lf;
}

void TFont::setHandle(HFONT h) {
    LOGFONT lf;
    if (!h || GetObject(h, sizeof(LOGFONT), &lf) == 0) return;
    Name = lf.lfFaceName;
    fheight = lf.lfHeight;
    Orientation = lf.lfEscapement;
    Style = static_cast<TFontStyles>((lf.lfWeight >= 600 ? fsBold : 0) | (lf.lfItalic ? fsItalic : 0) |
                                     (lf.lfUnderline ? fsUnderline : 0) | (lf.lfStrikeOut ? fsStrikeOut : 0));
    switch (lf.lfQuality) {
    case NONANTIALIASED_QUALITY:
        Quality = fqNonAntialiased;
        break;
    case ANTIALIASED_QUALITY:
        Quality = fqAntialiased;
        break;
    case CLEARTYPE_QUALITY:
        Quality = fqClearType;
        break;
    default:
        Quality = fqDefault;
    }
    if (fhandle && fhandle != h) DeleteObject(fhandle);
    fhandle = h;
    fmade = logFont();
}

HFONT TFont::Handle() {
    const LOGFONT lf = logFont();
    if (!fhandle || !sameLogFont(lf, fmade)) {
        if (fhandle) DeleteObject(fhandle);
        fhandle = CreateFontIndirect(&lf);
        fmade = lf;
    }
    return fhandle;
}

// ---- TPen ----

TPen::~TPen() {
    if (fhandle) DeleteObject(fhandle);
}

void TPen::Assign(const TPen& other) {
    Color = other.Color;
    Width = other.Width;
    Style = other.Style;
    Mode = other.Mode;
}

HPEN TPen::Handle() {
    if (!fhandle || fmadeColor != Color || fmadeWidth != Width || fmadeStyle != Style) {
        if (fhandle) DeleteObject(fhandle);
        int style = PS_SOLID;
        switch (Style) {
        case psDash:
            style = PS_DASH;
            break;
        case psDot:
            style = PS_DOT;
            break;
        case psDashDot:
            style = PS_DASHDOT;
            break;
        case psDashDotDot:
            style = PS_DASHDOTDOT;
            break;
        case psClear:
            style = PS_NULL;
            break;
        case psInsideFrame:
            style = PS_INSIDEFRAME;
            break;
        default:
            break;
        }
        fhandle = CreatePen(style, Width, colourRef(Color));
        fmadeColor = Color;
        fmadeWidth = Width;
        fmadeStyle = Style;
    }
    return fhandle;
}

// ---- TBrush ----

TBrush::~TBrush() {
    if (fhandle) DeleteObject(fhandle);
}

void TBrush::Assign(const TBrush& other) {
    Color = other.Color;
    Style = other.Style;
}

HBRUSH TBrush::Handle() {
    if (!fhandle || fmadeColor != Color || fmadeStyle != Style) {
        if (fhandle) DeleteObject(fhandle);
        switch (Style) {
        case bsSolid:
            fhandle = CreateSolidBrush(colourRef(Color));
            break;
        case bsClear:
            fhandle = GetStockObject(NULL_BRUSH);
            break;
        default:
            fhandle = CreateHatchBrush(Style - bsHorizontal + HS_HORIZONTAL, colourRef(Color));
        }
        fmadeColor = Color;
        fmadeStyle = Style;
    }
    return fhandle;
}

// ---- TCanvas ----

TCanvas::~TCanvas() {
    Refresh();
}

HDC TCanvas::Handle() {
    if (!fhandle && OnHandleNeeded) {
        fhandle = OnHandleNeeded();
        fpenMade = fbrushMade = ffontMade = nullptr;
    }
    return fhandle;
}

void TCanvas::setHandle(HDC dc) {
    if (dc != fhandle) Refresh();
    fhandle = dc;
    fpenMade = fbrushMade = ffontMade = nullptr;
}

void TCanvas::Refresh() {
    fpenMade = fbrushMade = ffontMade = nullptr;
    if (!fhandle) return;
    SelectObject(fhandle, GetStockObject(BLACK_PEN));
    SelectObject(fhandle, GetStockObject(WHITE_BRUSH));
    SelectObject(fhandle, GetStockObject(SYSTEM_FONT));
}

HDC TCanvas::requireState(bool font, bool pen, bool brush) {
    HDC dc = Handle();
    if (!dc) return nullptr;
    if (font) {
        if (HFONT f = Font.Handle(); f != ffontMade) ffontMade = SelectObject(dc, f) ? f : nullptr;
        SetTextColor(dc, colourRef(Font.Color));
    }
    if (pen) {
        if (HPEN p = Pen.Handle(); p != fpenMade) fpenMade = SelectObject(dc, p) ? p : nullptr;
        SetROP2(dc, Pen.Mode == pmXor ? R2_XORPEN : (Pen.Mode == pmNot ? R2_NOT : R2_COPYPEN));
    }
    if (brush) {
        if (HBRUSH b = Brush.Handle(); b != fbrushMade) fbrushMade = SelectObject(dc, b) ? b : nullptr;
        SetBkColor(dc, colourRef(Brush.Color));
        SetBkMode(dc, Brush.Style == bsClear ? TRANSPARENT : OPAQUE);
    }
    return dc;
}

TPoint TCanvas::PenPos() const {
    TPoint p;
    if (fhandle) GetCurrentPositionEx(fhandle, &p);
    return p;
}

void TCanvas::MoveTo(int x, int y) {
    if (HDC dc = Handle()) MoveToEx(dc, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    if (HDC dc = requireState(false, true, true)) ::LineTo(dc, x, y);
}

void TCanvas::Polyline(const std::vector<TPoint>& pts) {
    if (HDC dc = requireState(false, true, true)) ::Polyline(dc, pts.data(), static_cast<int>(pts.size()));
}

void TCanvas::Polygon(const std::vector<TPoint>& pts) {
    if (HDC dc = requireState(false, true, true)) ::Polygon(dc, pts.data(), static_cast<int>(pts.size()));
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    if (HDC dc = requireState(false, true, true)) ::Rectangle(dc, left, top, right, bottom);
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int w, int h) {
    if (HDC dc = requireState(false, true, true)) ::RoundRect(dc, left, top, right, bottom, w, h);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    if (HDC dc = requireState(false, true, true)) ::Ellipse(dc, left, top, right, bottom);
}

void TCanvas::Arc(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
    if (HDC dc = requireState(false, true, true)) ::Arc(dc, left, top, right, bottom, xs, ys, xe, ye);
}

void TCanvas::Pie(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
    if (HDC dc = requireState(false, true, true)) ::Pie(dc, left, top, right, bottom, xs, ys, xe, ye);
}

void TCanvas::FillRect(const TRect& r) {
    if (HDC dc = requireState(false, false, true)) ::FillRect(dc, &r, Brush.Handle());
}

void TCanvas::FrameRect(const TRect& r) {
    if (HDC dc = requireState(false, false, true)) ::FrameRect(dc, &r, Brush.Handle());
}

void TCanvas::DrawFocusRect(const TRect& r) {
    if (HDC dc = requireState(false, false, false)) ::DrawFocusRect(dc, &r);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    HDC dc = requireState(true, false, true);
    if (!dc) return;
    ::TextOut(dc, x, y, text);
    SIZE s;
    GetTextExtentPoint32(dc, text, &s);
    MoveToEx(dc, x + s.cx, y, nullptr);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
    HDC dc = requireState(true, false, true);
    if (!dc) return;
    ExtTextOut(dc, x, y, ETO_CLIPPED | (Brush.Style == bsClear ? 0 : ETO_OPAQUE), &r, text);
}

SIZE TCanvas::TextExtent(const std::string& text) {
    SIZE s;
    HDC dc = requireState(true, false, false);
    if (dc) {
        GetTextExtentPoint32(dc, text, &s);
        return s;
    }
    // Measuring needs no picture: a passing context of the screen does.
    HDC screen = GetDC(nullptr);
    SelectObject(screen, Font.Handle());
    GetTextExtentPoint32(screen, text, &s);
    ReleaseDC(nullptr, screen);
    return s;
}

void TCanvas::Draw(int x, int y, TBitmap* graphic) {
    if (!graphic || graphic->Empty()) return;
    HDC dc = Handle();
    HDC src = graphic->dc();
    if (!dc || !src) return;
    const int w = graphic->Width(), h = graphic->Height();
    if (graphic->Transparent)
        TransparentBlt(dc, x, y, w, h, src, 0, 0, w, h, colourRef(graphic->transparentKey()));
    else
        BitBlt(dc, x, y, w, h, src, 0, 0, CopyMode);
}

struct TPngImage::Impl {
    QImage image; // premultiplied 32-bit, as the painter blends it
};

void TCanvas::Draw(int x, int y, TPngImage* graphic) {
    if (!graphic || graphic->Empty()) return;
    QImage* target = ImageOfDC(Handle());
    if (!target || target->isNull()) return;
    QPainter p(target);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(x, y, graphic->d->image);
}

void TCanvas::StretchDraw(const TRect& r, TBitmap* graphic) {
    if (!graphic || graphic->Empty()) return;
    HDC dc = Handle();
    HDC src = graphic->dc();
    if (!dc || !src) return;
    const int w = graphic->Width(), h = graphic->Height();
    if (graphic->Transparent)
        TransparentBlt(dc, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, w, h,
                       colourRef(graphic->transparentKey()));
    else
        StretchBlt(dc, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, w, h, CopyMode);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
    if (!source) return;
    HDC dc = Handle();
    HDC src = source->Handle();
    if (!dc || !src) return;
    StretchBlt(dc, dest.Left, dest.Top, dest.Width(), dest.Height(), src, sourceRect.Left, sourceRect.Top,
               sourceRect.Width(), sourceRect.Height(), CopyMode);
}

TColor TCanvas::Pixels(int x, int y) {
    HDC dc = Handle();
    return dc ? toColour(GetPixel(dc, x, y)) : clNone;
}

void TCanvas::setPixels(int x, int y, TColor c) {
    if (HDC dc = Handle()) SetPixel(dc, x, y, colourRef(c));
}

TRect TCanvas::ClipRect() {
    TRect r;
    if (HDC dc = Handle()) GetClipBox(dc, &r);
    return r;
}

void TCanvas::ExcludeClipRect(const TRect& r) {
    if (HDC dc = Handle()) ::ExcludeClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
}

void TCanvas::ResetClip() {
    if (HDC dc = Handle()) SelectClipRgn(dc, nullptr);
}

// ---- TBitmap ----

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
    if (fcanvas) fcanvas->setHandle(nullptr);
    release();
}

void TBitmap::release() {
    if (fdc) {
        SelectObject(fdc, fsaved);
        DeleteDC(fdc);
    }
    if (fbitmap) DeleteObject(fbitmap);
    fdc = nullptr;
    fbitmap = nullptr;
    fsaved = nullptr;
    fbits = nullptr;
    frowL = 0;
}

bool TBitmap::make(int w, int h, TPixelFormat f) {
    if (w <= 0 || h <= 0) return false;
    BITMAPINFO bi;
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = f == pf1bit ? 1 : (f == pf32bit ? 32 : 24);
    bi.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits);
    if (!bm) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP saved = SelectObject(dc, bm);
    const TRect all = Rect(0, 0, w, h);
    ::FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
    if (fdc) BitBlt(dc, 0, 0, std::min(w, fwidth), std::min(h, fheight), fdc, 0, 0, SRCCOPY);
    release();
    fbitmap = bm;
    fdc = dc;
    fsaved = saved;
    fbits = static_cast<uint8_t*>(bits);
    int bw = 0, bh = 0, bpp = 0;
    void* b = nullptr;
    GetBitmapInfo(bm, bw, bh, bpp, frowL, b);
    return true;
}

void TBitmap::SetSize(int w, int h) {
    if (w == fwidth && h == fheight) return;
    if (w > 0 && h > 0) {
        if (!make(w, h, fformat)) return;
    } else {
        release();
    }
    fwidth = std::max(w, 0);
    fheight = std::max(h, 0);
    if (fcanvas) fcanvas->setHandle(fdc);
}

void TBitmap::setPixelFormat(TPixelFormat f) {
    if (f == fformat) return;
    fformat = f;
    if (!Empty() && make(fwidth, fheight, f) && fcanvas) fcanvas->setHandle(fdc);
}

TCanvas* TBitmap::Canvas() {
    if (!fcanvas) {
        fcanvas = std::make_unique<TCanvas>();
        fcanvas->OnHandleNeeded = [this] { return fdc; };
        fcanvas->setHandle(fdc);
    }
    return fcanvas.get();
}

void* TBitmap::ScanLine(int row) {
    if (!fbits || row < 0 || row >= fheight) return nullptr;
    return fbits + static_cast<intptr_t>(frowL) * row;
}

HBITMAP TBitmap::Handle() {
    return fbitmap;
}

HDC TBitmap::dc() {
    return fdc;
}

TColor TBitmap::transparentKey() {
    if (TransparentColor != clNone) return TransparentColor & 0xFFFFFF;
    return fdc ? toColour(GetPixel(fdc, 0, fheight - 1)) : clNone;
}

bool TBitmap::LoadFromFile(const std::string& name) {
    QImage img;
    if (!img.load(QString::fromStdString(name))) return false;
    return imageToBitmap(std::move(img), *this);
}

bool TBitmap::SaveToFile(const std::string& name) {
    err.clear();
    const QString suffix = QFileInfo(QString::fromStdString(name)).suffix().toLower();
    QByteArray format;
    if (suffix == "png") format = "png";
    else if (suffix == "jpg" || suffix == "jpeg") format = "jpeg";
    else if (suffix == "tif" || suffix == "tiff") format = "tiff";
    else if (suffix != "bmp" && QImageReader::supportedImageFormats().contains(suffix.toLatin1()))
        format = suffix.toLatin1(); // a picture name: written as asked, or refused below
    TMemoryStream bytes;
    if (format.isEmpty()) {
        if (!SaveToStream(bytes)) {
            err = Empty() ? "the bitmap is empty" : "the bitmap could not be written as BMP";
            return false;
        }
    } else {
        const QImage* img = ImageOfDC(fdc);
        if (Empty() || !img) {
            err = "the bitmap is empty";
            return false;
        }
        if (!QImageWriter::supportedImageFormats().contains(format)) {
            err = "pictures of type \"" + suffix.toStdString() + "\" cannot be written";
            return false;
        }
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (!writer.write(*img)) {
            err = "the " + format.toStdString() + " codec failed: " + writer.errorString().toStdString();
            return false;
        }
        bytes.Write(encoded.constData(), encoded.size());
    }
    if (!bytes.SaveToFile(name)) {
        err = "cannot write \"" + name + "\"";
        return false;
    }
    return true;
}

bool TBitmap::SaveToStream(TStream& stream) {
    const QImage* img = ImageOfDC(fdc);
    if (Empty() || !fbits || !img) return false;
    const int bpp = fformat == pf1bit ? 1 : (fformat == pf32bit ? 32 : 24);
    const int used = (fwidth * bpp + 7) / 8; // bytes of a row that hold pixels
    const uint32_t paletteSize = bpp == 1 ? 8 : 0;
    const uint32_t offset = 14 + 40 + paletteSize;
    const uint32_t imageSize = static_cast<uint32_t>(frowL) * static_cast<uint32_t>(fheight);
    BITMAPFILEHEADER fh;
    fh.bfType = 0x4D42; // "BM"
    fh.bfSize = offset + imageSize;
    fh.bfOffBits = offset;
    BITMAPINFOHEADER ih;
    ih.biSize = 40;
    ih.biWidth = fwidth;
    ih.biHeight = fheight; // positive: bottom-up rows
    ih.biPlanes = 1;
    ih.biBitCount = static_cast<uint16_t>(bpp);
    ih.biCompression = BI_RGB;
    ih.biSizeImage = imageSize;
    std::string out;
    out.reserve(fh.bfSize);
    out.append(reinterpret_cast<const char*>(&fh), sizeof fh);
    out.append(reinterpret_cast<const char*>(&ih), sizeof ih);
    if (bpp == 1) {
        const QList<QRgb> table = img->colorTable();
        for (int i = 0; i < 2; ++i) {
            const QRgb c = i < table.size() ? table[i] : (i ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            const char quad[4] = {static_cast<char>(qBlue(c)), static_cast<char>(qGreen(c)),
                                  static_cast<char>(qRed(c)), 0};
            out.append(quad, 4);
        }
    }
    // Only the bytes that hold pixels are copied; the padding of a row is written as zeros.
    for (int y = fheight - 1; y >= 0; --y) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(frowL), '\0');
        std::memcpy(out.data() + at, fbits + static_cast<intptr_t>(frowL) * y, static_cast<size_t>(used));
    }
    return stream.Write(out.data(), static_cast<int64_t>(out.size())) == static_cast<int64_t>(out.size());
}

bool TBitmap::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    BITMAPFILEHEADER fh;
    if (stream.Read(&fh, sizeof fh) != static_cast<int64_t>(sizeof fh) || fh.bfType != 0x4D42 ||
        fh.bfSize < sizeof fh + sizeof(BITMAPINFOHEADER) || fh.bfSize > stream.Size() - start) {
        stream.setPosition(start);
        return false;
    }
    std::string file(fh.bfSize, '\0');
    std::memcpy(file.data(), &fh, sizeof fh);
    const int64_t rest = static_cast<int64_t>(fh.bfSize - sizeof fh);
    if (stream.Read(file.data() + sizeof fh, rest) != rest) {
        stream.setPosition(start);
        return false;
    }
    BITMAPINFOHEADER ih;
    std::memcpy(&ih, file.data() + sizeof fh, sizeof ih);
    const int w = ih.biWidth;
    const int h = ih.biHeight == INT32_MIN ? 0 : std::abs(ih.biHeight);
    const int bpp = ih.biBitCount;
    // The depths a bitmap keeps are copied row by row, so their bytes survive a save; a 1-bit
    // picture only when its palette is black then white, the two colours a bitmap of ours has.
    bool direct = ih.biSize >= 40 && ih.biCompression == BI_RGB && ih.biPlanes == 1 && w > 0 &&
                  h > 0 && (bpp == 1 || bpp == 24 || bpp == 32);
    int64_t rowL = 0;
    if (direct) {
        rowL = (static_cast<int64_t>(w) * bpp + 31) / 32 * 4;
        direct = fh.bfOffBits >= sizeof fh + ih.biSize && fh.bfOffBits <= fh.bfSize &&
                 rowL * h <= static_cast<int64_t>(fh.bfSize - fh.bfOffBits);
    }
    if (direct && bpp == 1) {
        const size_t pal = sizeof fh + ih.biSize;
        static const uint8_t blackWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        direct = pal + 8 <= fh.bfOffBits && std::memcmp(file.data() + pal, blackWhite, 3) == 0 &&
                 std::memcmp(file.data() + pal + 4, blackWhite + 4, 3) == 0;
    }
    TBitmap fresh;
    if (direct) {
        fresh.setPixelFormat(bpp == 1 ? pf1bit : (bpp == 32 ? pf32bit : pf24bit));
        fresh.SetSize(w, h);
        if (fresh.Empty()) return false;
        const size_t used = static_cast<size_t>((static_cast<int64_t>(w) * bpp + 7) / 8);
        for (int y = 0; y < h; ++y) {
            const int fileRow = ih.biHeight < 0 ? y : h - 1 - y;
            std::memcpy(fresh.ScanLine(y), file.data() + fh.bfOffBits + rowL * fileRow, used);
        }
    } else {
        return imageToBitmap(QImage::fromData(reinterpret_cast<const uchar*>(file.data()),
                                              static_cast<int>(file.size()), "BMP"),
                             *this);
    }
    Assign(&fresh);
    return true;
}

void TBitmap::Assign(TBitmap* source) {
    if (!source || source == this) return;
    release();
    fwidth = fheight = 0;
    fformat = source->fformat;
    Transparent = source->Transparent;
    TransparentColor = source->TransparentColor;
    if (!source->Empty() && make(source->fwidth, source->fheight, fformat)) {
        fwidth = source->fwidth;
        fheight = source->fheight;
        BitBlt(fdc, 0, 0, fwidth, fheight, source->fdc, 0, 0, SRCCOPY);
    }
    if (fcanvas) fcanvas->setHandle(fdc);
}

// ---- TPngImage ----

TPngImage::TPngImage() : d(std::make_unique<Impl>()) {}

TPngImage::~TPngImage() = default;

bool TPngImage::LoadFromFile(const std::string& name) {
    QImageReader reader(QString::fromStdString(name), "png");
    QImage img;
    if (!reader.read(&img) || img.isNull()) return false;
    d->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

int TPngImage::Width() const {
    return d->image.width();
}

int TPngImage::Height() const {
    return d->image.height();
}

// ---- TJPEGImage ----

namespace {
bool isJpeg(const QByteArray& bytes) {
    return bytes.size() > 3 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xD8 &&
           static_cast<uint8_t>(bytes[2]) == 0xFF;
}
} // namespace

TJPEGImage::TJPEGImage() : fbitmap(std::make_unique<TBitmap>()) {}
TJPEGImage::~TJPEGImage() = default;

int TJPEGImage::Width() const { return fbitmap->Width(); }
int TJPEGImage::Height() const { return fbitmap->Height(); }

bool TJPEGImage::LoadFromFile(const std::string& name) {
    TMemoryStream bytes;
    if (!bytes.LoadFromFile(name)) return false;
    return LoadFromStream(bytes);
}

bool TJPEGImage::LoadFromStream(TStream& stream) {
    const int64_t n = stream.Size() - stream.Position();
    if (n <= 0 || n > (int64_t(1) << 31) - 1) return false;
    QByteArray bytes(static_cast<qsizetype>(n), '\0');
    if (stream.Read(bytes.data(), n) != n || !isJpeg(bytes)) return false;
    QImage img;
    if (!img.loadFromData(bytes, "JPEG")) return false;
    return imageToBitmap(img, *fbitmap);
}

bool TJPEGImage::SaveToStream(TStream& stream) {
    const QImage* img = ImageOfDC(fbitmap->dc());
    if (Empty() || !img) return false;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(CompressionQuality, 1, 100));
    if (!writer.write(img->convertToFormat(QImage::Format_RGB888))) return false;
    return stream.Write(encoded.constData(), encoded.size()) == encoded.size();
}

bool TJPEGImage::SaveToFile(const std::string& name) {
    TMemoryStream bytes;
    if (!SaveToStream(bytes)) return false;
    return WriteFileAtomic(name, std::string(static_cast<const char*>(bytes.Memory()), static_cast<size_t>(bytes.Size())));
}

void TJPEGImage::Assign(TBitmap* source) {
    if (!source || source->Empty()) {
        fbitmap = std::make_unique<TBitmap>();
        return;
    }
    fbitmap->Assign(source);
}

void TJPEGImage::Assign(const TJPEGImage& source) {
    if (&source == this) return;
    Assign(source.fbitmap.get());
}

void TCanvas::Draw(int x, int y, TJPEGImage* graphic) {
    if (graphic) Draw(x, y, graphic->bitmap());
}
