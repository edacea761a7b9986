#pragma once
// The class library's canvas, font, pen, brush and bitmap: thin objects over the layer's device
// contexts (gdi.h). A canvas draws through its Handle; before each drawing call it selects its
// font, pen and brush into that context, so that changes to them take effect at once.
#include "classes.h"
#include "gdi.h"
#include "types.h"

#include <memory>
#include <string>
#include <vector>

// Screen resolution of the layer: Qt's own scaling is off and the library scales sizes itself.
inline constexpr int ScreenPixelsPerInch = 96;

// ---- TFont ----
using TFontStyles = uint8_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

enum TFontQuality : uint8_t { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType };

class TFont : public TObject {
    KX_CLASS(TFont, Graphics)
  public:
    TFont() = default;
    ~TFont() override;
    std::string Name = "Arial";
    TColor Color = clBlack;
    TFontStyles Style = 0;
    int Orientation = 0; // tenths of a degree, anticlockwise
    TFontQuality Quality = fqDefault;
    // Height in pixels: negative for the character height, positive for the cell; Size in points
    // at the screen's resolution. One is kept, the other follows from it.
    int Height() const { return fheight; }
    void setHeight(int v) { fheight = v; }
    int Size() const;
    void setSize(int points);
    bool Bold() const { return Style & fsBold; }
    bool Italic() const { return Style & fsItalic; }
    void Assign(const TFont& other);
    LOGFONT logFont() const;
    // The font object of the current settings, made anew after a change; owned by the font.
    HFONT Handle();
    // Takes over a font object (the font then owns it): name, height, style, angle and quality
    // follow its description. An invalid handle changes nothing.
    void setHandle(HFONT h);

  private:
    int fheight = -12; // 9 points
    HFONT fhandle = nullptr;
    LOGFONT fmade;
};

// ---- TPen ----
enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : uint8_t { pmCopy, pmNot, pmXor };

class TPen : public TObject {
    KX_CLASS(TPen, Graphics)
  public:
    TPen() = default;
    ~TPen() override;
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
    void Assign(const TPen& other);
    HPEN Handle();

  private:
    HPEN fhandle = nullptr;
    TColor fmadeColor = -2;
    int fmadeWidth = -1;
    TPenStyle fmadeStyle = psSolid;
};

// ---- TBrush ----
enum TBrushStyle : uint8_t {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

class TBrush : public TObject {
    KX_CLASS(TBrush, Graphics)
  public:
    TBrush() = default;
    ~TBrush() override;
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
    void Assign(const TBrush& other);
    HBRUSH Handle();

  private:
    HBRUSH fhandle = nullptr;
    TColor fmadeColor = -2;
    TBrushStyle fmadeStyle = bsSolid;
};

// ---- TCanvas ----
class TBitmap;
class TPngImage;
class TJPEGImage;

enum TCopyMode : uint32_t {
    cmSrcCopy = SRCCOPY,
    cmSrcAnd = SRCAND,
    cmSrcPaint = SRCPAINT,
    cmSrcInvert = SRCINVERT
};

class TCanvas : public TObject {
    KX_CLASS(TCanvas, Graphics)
  public:
    TCanvas() = default;
    ~TCanvas() override;
    TFont Font;
    TPen Pen;
    TBrush Brush;
    uint32_t CopyMode = cmSrcCopy;

    // The device context drawn on; not owned. A canvas without one draws nothing.
    HDC Handle();
    void setHandle(HDC dc);
    bool HandleAllocated() const { return fhandle != nullptr; }
    // Called when the canvas has no context and one is needed (a bitmap hands out its own).
    std::function<HDC()> OnHandleNeeded;
    // Selects the stock objects back, so that the canvas's own are chosen anew at the next call.
    void Refresh();
    // Selects the canvas's font, pen and brush now; a pen selected into the Handle after this is
    // then drawn with by the canvas until selected back.
    HDC RequiredState() { return requireState(true, true, true); }

    TPoint PenPos() const;
    void setPenPos(const TPoint& p) { MoveTo(p.X, p.Y); }
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const std::vector<TPoint>& pts);
    void Polygon(const std::vector<TPoint>& pts);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int left, int top, int right, int bottom, int w, int h);
    void Ellipse(int left, int top, int right, int bottom);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void Arc(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
    void Pie(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);
    void DrawFocusRect(const TRect& r);
    // Text at (x, y) in the font's colour; the brush fills its cell unless its style is clear.
    void TextOut(int x, int y, const std::string& text);
    // The text clipped to r, drawn at (x, y).
    void TextRect(const TRect& r, int x, int y, const std::string& text);
    SIZE TextExtent(const std::string& text);
    int TextWidth(const std::string& text) { return TextExtent(text).cx; }
    int TextHeight(const std::string& text) { return TextExtent(text).cy; }
    void Draw(int x, int y, TBitmap* graphic);
    // The picture blended through its opacity onto what is there.
    void Draw(int x, int y, TPngImage* graphic);
    void Draw(int x, int y, TJPEGImage* graphic);
    void StretchDraw(const TRect& r, TBitmap* graphic);
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);
    TColor Pixels(int x, int y);
    void setPixels(int x, int y, TColor c);
    TRect ClipRect();
    // Leaves the rectangle out of every later drawing until the clip is reset.
    void ExcludeClipRect(const TRect& r);
    void ResetClip();
    // The pixel at (x, y), clNone outside or without a context.
    TColor Pixel(int x, int y) { return Pixels(x, y); }
    void Lock() {}
    void Unlock() {}

  private:
    HDC fhandle = nullptr;
    // What the canvas itself selected last. Like the class library, it selects its own font, pen
    // or brush again only when that object changed, so a pen selected into the Handle directly is
    // drawn with until it is selected back.
    HGDIOBJ fpenMade = nullptr, fbrushMade = nullptr, ffontMade = nullptr;
    // Selects font, pen and brush and sets the text colour and background.
    HDC requireState(bool font, bool pen, bool brush);
};

// ---- TBitmap ----
enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf24bit, pf32bit };

// A picture in the layer's memory (a device-independent section) with a canvas on it; resizing
// keeps what fits of the old picture, as the class library does.
class TBitmap : public TObject {
    KX_CLASS(TBitmap, Graphics)
  public:
    TBitmap();
    ~TBitmap() override;
    int Width() const { return fwidth; }
    int Height() const { return fheight; }
    void setWidth(int w) { SetSize(w, fheight); }
    void setHeight(int h) { SetSize(fwidth, h); }
    void SetSize(int w, int h);
    TPixelFormat PixelFormat() const { return fformat; }
    void setPixelFormat(TPixelFormat f);
    bool Monochrome() const { return fformat == pf1bit; }
    bool Empty() const { return fwidth <= 0 || fheight <= 0; }
    TCanvas* Canvas();
    // Row row of the pixel memory (row 0 at the top); null outside or for an empty bitmap.
    void* ScanLine(int row);
    HBITMAP Handle();
    HDC dc();
    bool Transparent = false;
    TColor TransparentColor = clNone; // clNone: the bottom-left pixel's colour
    std::string err;                  // why the last save failed
    // The colour that a transparent drawing leaves out.
    TColor transparentKey();
    // Any picture the layer can decode.
    bool LoadFromFile(const std::string& name);
    // Written in the format the name's extension asks for: ".png", ".jpg"/".jpeg" and
    // ".tif"/".tiff" through the image codecs, any other name as BMP (SaveToStream). A picture
    // format the codecs cannot write (".gif") is refused: false, with err saying why.
    bool SaveToFile(const std::string& name);
    // The bitmap as a BMP file at the stream's position, in its own depth (1, 24 or 32 bits; a
    // 1-bit bitmap with its two palette colours), rows bottom-up. False for an empty bitmap or when
    // the stream takes fewer bytes.
    bool SaveToStream(TStream& stream);
    // A BMP file at the stream's position, which ends after it. Uncompressed 1-bit (black and
    // white), 24- and 32-bit pictures keep their depth and bytes; any other BMP becomes 24-bit.
    // False, the bitmap unchanged, when the bytes are no BMP or end before its pixels.
    bool LoadFromStream(TStream& stream);
    void Assign(TBitmap* source);

  private:
    int fwidth = 0, fheight = 0;
    TPixelFormat fformat = pfDevice;
    HBITMAP fbitmap = nullptr;
    HBITMAP fsaved = nullptr;
    HDC fdc = nullptr;
    uint8_t* fbits = nullptr;
    int frowL = 0;
    std::unique_ptr<TCanvas> fcanvas;
    void release();
    bool make(int w, int h, TPixelFormat f);
};

// ---- TPngImage ----
// A PNG picture with its opacity, as decoded; a canvas draws it blended through its alpha channel.
class TPngImage : public TObject {
    KX_CLASS(TPngImage, pngimage)
  public:
    TPngImage();
    ~TPngImage() override;
    // False, the picture unchanged, when the file is not a PNG picture that can be decoded.
    bool LoadFromFile(const std::string& name);
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const;
    [[nodiscard]] bool Empty() const { return Width() <= 0 || Height() <= 0; }

  private:
    friend class TCanvas;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// ---- TJPEGImage ----
// A JPEG picture: decoded from a file or a stream, or taken from a bitmap, and written as JPEG at
// CompressionQuality (1-100). A canvas draws it as the bitmap it decodes to.
class TJPEGImage : public TObject {
    KX_CLASS(TJPEGImage, jpeg)
  public:
    TJPEGImage();
    ~TJPEGImage() override;
    // False, the picture unchanged, when the file or the bytes are no JPEG picture.
    bool LoadFromFile(const std::string& name);
    bool LoadFromStream(TStream& stream);
    // False, with nothing written (or the stream unchanged), for an empty picture or a failure.
    bool SaveToFile(const std::string& name);
    bool SaveToStream(TStream& stream);
    // The bitmap's picture (compressed at the next save); an empty bitmap empties it.
    void Assign(TBitmap* source);
    void Assign(const TJPEGImage& source);
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const;
    [[nodiscard]] bool Empty() const { return Width() <= 0 || Height() <= 0; }
    // The decoded picture (owned by the image).
    TBitmap* bitmap() { return fbitmap.get(); }
    int CompressionQuality = 90;

  private:
    std::unique_ptr<TBitmap> fbitmap;
};
