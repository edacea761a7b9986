#pragma once
// Raw bitmaps: the 24-bit picture whose pixel bytes the program reads and writes directly, its
// frame file of many images, and the one-bit picture.
//
// Pixel memory is top-down: row 0 (the top of the picture) comes first, each row padded to 4 bytes,
// and every pixel address goes through rowPt. BMP files and frame files hold their rows bottom-up,
// as the format has them; the readers and writers flip them.
#include "classes.h"
#include "gdi.h"
#include "r_ColourBase.h"
#include "types.h"

#include <cstdint>
#include <memory>
#include <string>

// p advanced by i bytes; all address arithmetic on pixel memory goes through it.
[[nodiscard]] inline void* GetOffset(void* p, intptr_t i) {
    return static_cast<uint8_t*>(p) + i;
}
[[nodiscard]] inline const void* GetOffset(const void* p, intptr_t i) {
    return static_cast<const uint8_t*>(p) + i;
}

// ---- TrawBitmap24 ----
// A 24-bit device-independent bitmap with ready BMP headers and a memory device context made on
// demand. One thread at a time per bitmap.
class TrawBitmap24 : public TObject {
    KX_CLASS(TrawBitmap24, r_bitmapRaw)
  public:
    TrawBitmap24();
    ~TrawBitmap24() override;

    // ---- life, size and memory ----
    // Releases the device context and the pixel memory; size and headers stay.
    void clear();
    void setsize(int width, int height);
    void setWid(int Value);
    void setHei(int Value);
    [[nodiscard]] int width() const { return fwidth; }
    [[nodiscard]] int height() const { return fheight; }
    // (0, 0, width - 1, height - 1) and (0, 0, width, height).
    [[nodiscard]] const TRect& clientrect() const { return fbox; }
    [[nodiscard]] const TRect& clientrectPlus() const { return fboxPlus; }
    // The pixel memory's bitmap, made on first use; null when the size has a side of 0 or less.
    HBITMAP getBitmap();
    HBITMAP bitmap() { return getBitmap(); }
    // The memory device context with the bitmap selected; the bitmap owns it.
    HDC getBMdc();
    HDC dc() { return getBMdc(); }
    // First byte of the pixel memory (row 0); null when there is none.
    void* getPt();
    void* imageData() { return getPt(); }
    [[nodiscard]] int imageSize() const { return fImageSize; }
    [[nodiscard]] int rowLength() const { return rowL; }
    // Address of the first byte of row (row 0 at the top); the caller passes 0..height - 1.
    // Null when there is no pixel memory.
    uint8_t* rowPt(int row);
    [[nodiscard]] bool inRange(double col, double row) const;
    [[nodiscard]] bool isEmpty() const { return fwidth <= 0 || fheight <= 0; }

    // ---- filling ----
    void fillWhite();
    void fillBlack();
    void fillAll(const Tbgr& colour);
    // box is cut to clientrect, so the last column and row are never reached; percent below 100
    // blends the colour with that constant opacity.
    void fillRect(const TRect& box, const Tbgr& colour, int percent);

    // ---- BMP input and output ----
    // A file or stream is taken when it is an uncompressed 24-bit BMP with an info header of 40
    // bytes or more (any later version), rows stored bottom-up or top-down, and all its pixel bytes
    // present; otherwise false, err tells why, and the bitmap is left exactly as it was.
    bool loadfromFile(const std::string& filename);
    bool loadfromMem(TStream& mem);
    bool loadFromResource(const std::string& name);
    // Nothing unless the folder exists and there is pixel memory.
    bool savetofile(const std::string& filename);
    bool saveToMem(TStream& mem);
    bool saveToClipboard();

    // ---- single pixels (col, row), row 0 at the top ----
    void setPixel(int col, int row, const Tbgr& c);
    void setPixel(int col, int row, uint8_t r, uint8_t g, uint8_t b);
    void setPixel(int col, int row, int colour);
    void setPixelR(int col, int row, uint8_t value);
    void setPixelG(int col, int row, uint8_t value);
    void setPixelB(int col, int row, uint8_t value);
    // Blends toward (r, g, b) by percent (0 leaves the pixel, 100 and more writes it).
    void setPixel(int col, int row, double percent, uint8_t r, uint8_t g, uint8_t b);
    void setPixel(int col, int row, const Tbgr& c, int percent);
    // Spreads the colour over the up to four pixels around a real-valued position.
    void setPixel(double col, double row, double percent, uint8_t r, uint8_t g, uint8_t b);
    // Positions are clamped to the picture; an empty picture gives white.
    void getPixel(int col, int row, Tbgr& c);
    void getPixeli(int col, int row, Tbgr& c) { getPixel(col, row, c); }
    void getPixel(int col, int row, uint8_t& r, uint8_t& g, uint8_t& b);
    void getPixel(int col, int row, int& colour);

    // ---- copies to a device context ----
    void Draw(HDC target, int x, int y);
    void Draw(HDC target, const TRect& box);
    void DrawExtract(HDC target, int x, int y, const TRect& extract);
    void DrawExtract(HDC target, const TRect& source, const TRect& targetBox);

    // ---- sampling at real positions (a pixel covers (c, r) to (c + 1, r + 1)) ----
    // Centre-based bilinear sample; positions beyond an edge repeat the edge pixel.
    void getPixelD(double col, double row, Tbgr& c);
    // Edge-aware sample from the pixel corner, counting its samples in dCnt (1, 2 or 4). With
    // useInitialValues the values of r, g, b on entry stand for everything outside the bitmap,
    // otherwise black does. Nothing changes when col or row is below -1.
    void getPixelD(double col, double row, uint8_t& r, uint8_t& g, uint8_t& b, bool useInitialValues);
    void getPixelD(double col, double row, uint8_t& r, uint8_t& g, uint8_t& b) {
        getPixelD(col, row, r, g, b, false);
    }

    // ---- lines and colour effects ----
    // One pixel per step along the longer axis, both ends included; equal ends set that pixel.
    void setLine(int x1, int y1, int x2, int y2, const Tbgr& c);
    void darken(int col, int row, double percent);
    void darken(double percent);
    void lighten(int col, int row, double percent);
    void lighten(double percent);
    void makeGrey(int col, int row);
    void makeGrey();
    // White stays white, black becomes the colour; colour 0 greys the picture.
    void makeMonochrome(int colour);

    // ---- blending whole bitmaps (only a source of this bitmap's size) ----
    void blend(TrawBitmap24& source, double percent);
    void blend(TrawBitmap24& source, double percent, bool whiteIsTransparent, int left, int top);
    void blend(TrawBitmap24& source, double percent, int TransparentColour, int left, int top);

    // ---- drawing this bitmap into another ----
    // Pixels outside the target or its context's clip region are skipped; source pixels of the
    // transparent colour (when 0 or more) too.
    void Draw(TrawBitmap24& target, int x, int y, int percent);
    void Draw(TrawBitmap24& target, int x, int y, int percent, int transparentColour);
    // Scaled into box with the centre-based sampler; the clip region is not consulted.
    void Draw(TrawBitmap24& target, const TRect& box, int percent);
    // At a real-valued position with soft edges: the opacity is dCnt x percent / 4.
    void DrawD(TrawBitmap24& target, double x, double y, int percent, int transparentColour);
    void DrawD(TrawBitmap24& target, double x, double y, double multiply, int percent);
    // The same, drawing only the target's pixels inside within: each is the pixel the whole paste
    // gives it.
    void DrawD(TrawBitmap24& target, double x, double y, double multiply, int percent, const TRect& within);

    TNotifyEvent onChangeSize;
    TNotifyEvent onLoad;
    // Why the last load refused its file; empty after a load that succeeded.
    std::string err;

    // Samples taken by the last edge-aware read at a real position.
    int dCnt = 0;
    // The real-position paste takes four pixels at a time where the processor can; off, the same
    // pixels one by one.
    bool vectorPaste = true;

  protected:
    void init();
    // Called whenever the device context is released, so that a canvas on it can be re-pointed.
    virtual void dcReleased() {}

    std::unique_ptr<TMemoryStream> mem;
    HBITMAP h = nullptr;
    HBITMAP saveH = nullptr;
    HDC fdc = nullptr;
    BITMAPFILEHEADER fh;
    BITMAPINFO bi;
    int fwidth = 0;
    int fheight = 0;
    int rowL = 0;
    int fImageSize = 0;
    uint8_t* fpt = nullptr;
    std::unique_ptr<TrawBitmap24> tempbm;
    TRect fbox;
    TRect fboxPlus;

  private:
    void buildHeaders();
    bool loadBMP(TStream& s);
    void drawD(TrawBitmap24& target, double x, double y, double multiply, int percent, int transparentColour,
               const TRect* within = nullptr);
    uint8_t* pixelAt(int col, int row) { return fpt + static_cast<intptr_t>(rowL) * row + 3 * col; }
};

// ---- TbitmapBin ----
// Reader and writer of the frame file: a 24-byte header (width, height, depth, row length, frame
// size, count) and count frames of bottom-up 24-bit rows. One thread at a time per reader.
class TbitmapBin : public TObject {
    KX_CLASS(TbitmapBin, r_bitmapRaw)
  public:
    TbitmapBin() = default;
    ~TbitmapBin() override;
    // True when the file opened and its header agrees with its size; on failure the reader stays
    // as it was. A reader already open gives its file up for the new one.
    bool open(const std::string& filename);
    void close();
    [[nodiscard]] bool isOpen() const { return f >= 0; }
    // Frame index into rb at full size; false on a closed reader or a bad index (rb unchanged).
    bool extract(TrawBitmap24& rb, int index);
    // At a smaller width, the height following by the aspect ratio; width 0 or beyond the frame's
    // gives the full size.
    bool extract(TrawBitmap24& rb, int index, int width);
    // One pixel straight from the file; row counts from the bottom, as stored.
    void getcolour24(int index, int col, int row, uint8_t& r, uint8_t& g, uint8_t& b);
    // Writes a frame file from 24-bit BMP files of wid x hei pixels; false (and no file left) when
    // a source is missing or of another kind, or depth is not 24.
    bool MakeFromFiles(const std::string& target, int wid, int hei, int depth, const TStringList& files);

    [[nodiscard]] int count() const { return fcount; }
    [[nodiscard]] int headersize() const { return fHeaderSize; }
    [[nodiscard]] int width() const { return fwidth; }
    [[nodiscard]] int height() const { return fheight; }
    [[nodiscard]] int depth() const { return fdepth; }
    [[nodiscard]] int rowLength() const { return frowL; }
    [[nodiscard]] int frameSize() const { return fsize; }

  private:
    std::unique_ptr<TrawBitmap24> temp;
    int f = -1;
    int fcount = 0;
    int fwidth = 0;
    int fheight = 0;
    int fdepth = 0;
    int frowL = 0;
    int fHeaderSize = 0;
    int fsize = 0;
};

// ---- TbitmapMono ----
// A one-bit picture with a two-colour palette (entry 0 black, 1 white unless a load says other),
// direct bit access and a device context with black, white or custom pens and brushes. Bit
// (col, row) is bit 7 - col mod 8 of byte col div 8 of row row; a set bit is palette entry 1.
class TbitmapMono : public TObject {
    KX_CLASS(TbitmapMono, r_bitmapRaw)
  public:
    TbitmapMono();
    ~TbitmapMono() override;
    // Releases pixels, context and any custom pen, and sets the size to 0 x 0.
    void clear();
    void setwidth(int Value);
    void setHeight(int Value);
    void setSize(int width, int height);
    [[nodiscard]] int width() const { return fwidth; }
    [[nodiscard]] int height() const { return fheight; }
    [[nodiscard]] int rowLength() const { return rowL; }
    [[nodiscard]] int imageSize() const { return fImageSize; }
    HBITMAP getBitmap();
    HBITMAP bitmap() { return getBitmap(); }
    HDC getBMdc();
    HDC dc() { return getBMdc(); }
    void fillBlack();
    void fillWhite();
    void blackPen();
    void whitePen();
    void blackBrush();
    void whiteBrush();
    void solidPen(int width, int colour);
    // Positions outside the picture read black and are not written.
    [[nodiscard]] bool isWhite(int col, int row);
    void setPixel(int col, int row, bool white);
    void invert(int col, int row);
    [[nodiscard]] bool inRange(int col, int row) const {
        return col >= 0 && col < fwidth && row >= 0 && row < fheight;
    }
    // Row index (row 0 at the top); null without pixel memory or outside.
    uint8_t* getRow(int index);
    uint8_t* rowPtr(int index) { return getRow(index); }
    void Draw(HDC target, int x, int y);
    bool savetofile(const std::string& filename);
    bool saveToMem(TStream& mem);
    // Only an uncompressed 1-bit BMP with an info header of 40 bytes or more, its two palette
    // entries and all its pixel bytes (rows bottom-up or top-down); otherwise false, err tells why,
    // and the bitmap stays as it was.
    bool loadFromfile(const std::string& filename);
    bool LoadFromMem(TStream& mem);
    RGBQUAD colours[2];
    std::string err; // why the last load refused its file

  private:
    HBITMAP h = nullptr;
    HBITMAP saveH = nullptr;
    HPEN customPen = nullptr;
    HDC fdc = nullptr;
    BITMAPFILEHEADER fh;
    BITMAPINFO bi;
    int fwidth = 0;
    int fheight = 0;
    int rowL = 0;
    int fImageSize = 0;
    uint8_t* fpt = nullptr;
    void doclear(bool resetSize);
    void init();
    bool load(TStream& s);
    uint8_t* byteAt(int col, int row);
    void selectPen(HPEN pen);
};
