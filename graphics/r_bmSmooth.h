#pragma once
// Scaled drawing of 24-bit pictures with good quality, every pixel optionally passed through a mask
// on the way: translucent, lightened, grey or two-tone, white made transparent, with other settings
// inside and outside a one-bit mask shape.
#include "graphics.h"
#include "r_base.h"

#include <cstdint>
#include <memory>

class Tbm24;

// The mask settings; percentages run from 0 to 100.
struct maskRec {
    int opacity = 100;
    int intensity = 100;
    int outerOpacity = 100;
    int outerIntensity = 100;
    bool grey = false;
    bool outergrey = false;
    int monoColour = 0;
    int outMonoColour = 0;
    bool whiteIsTransparent = false;
    bool isVector = false;
    uint8_t whiteLimit = 250;
};

// Resets m to the defaults; isVector is kept.
void clear(maskRec& m);

// ---- TmaskBase ----
class TmaskBase : public TObject {
    KX_CLASS(TmaskBase, r_bmSmooth)
  public:
    TmaskBase();
    void clear();
    [[nodiscard]] bool maskUsed() const;
    void start();
    // The one-bit mask bitmap (not owned); its set (white) bits are inside the shape.
    void setMono(TBitmap* Value);
    [[nodiscard]] TBitmap* mono() const { return fmono; }
    // Inside the mask shape; every position is inside without a mask bitmap or onPixel, and a
    // position outside the mask bitmap is outside the shape.
    bool isWhite(int col, int row);
    // The pixel (r, g, b) at mask position (col, row) turned into the pixel to store over the
    // pixel current... beneath it.
    void ProcessPixel(int col, int row, uint8_t currentR, uint8_t currentG, uint8_t currentB, uint8_t& r,
                      uint8_t& g, uint8_t& b);

    uint8_t* pt0 = nullptr; // the mask bitmap's row 0 (the top row: memory is top-down here)
    int rowL = 0;
    TRect target;
    TBitmap* fmono = nullptr;
    int mr = -1, mg = -1, mb = -1;
    int mor = -1, mog = -1, mob = -1;
    TNotifyEvent onPixel;
    int pendingCol = 0;
    int pendingRow = 0;
    bool pendingWhite = false;
    maskRec m;
    TRect viewBox;
};

// ---- TbmSmooth ----
class TbmSmooth : public TkxObject {
    KX_CLASS(TbmSmooth, r_bmSmooth)
  public:
    TbmSmooth();
    ~TbmSmooth() override;
    [[nodiscard]] TmaskBase* mask() const { return fmask.get(); }

    // The top-left sourceWidth x sourceHeight of source into target. Without a target bitmap the
    // background under masked pixels is white; with one, pixels of target outside it are skipped.
    void Draw(TCanvas* canvas, const TRect& target, TBitmap* source, int sourceWidth, int sourceHeight);
    void Draw(TBitmap* bm24, const TRect& target, TBitmap* source, int sourceWidth, int sourceHeight);
    // A raw block of 24-bit rows, row 0 at sourceBuf, sourceRowL bytes apart.
    void Draw(TBitmap* bm24, const TRect& target, const void* sourceBuf, int sourceRowL, int sourceWidth,
              int sourceHeight);
    void Draw(Tbm24* bm2424, const TRect& target, const void* sourceBuf, int sourceRowL, int sourceWidth,
              int sourceHeight);
    // bm over baseBm unscaled, through the mask addressed in bm's own coordinates; pixels of bm
    // outside baseBm are skipped. Both 24-bit.
    void Draw(TBitmap* baseBm, TBitmap* bm);
    void Draw(TBitmap* baseBm, TBitmap* bm, int left, int top);
    // Every pixel of box, Right and Bottom included, that lies in basebm moved toward colour.
    void FadeRect(TBitmap* basebm, const TRect& box, int colour, int percent);

    std::unique_ptr<TmaskBase> fmask;
    std::unique_ptr<TBitmap> temp2;
    double multiplyLimit = 1.0;
    std::unique_ptr<TBitmap> temp;
    TCanvas* suppliedCanvas = nullptr;

  private:
    struct Tpixels; // a 24-bit picture's rows
    struct Tsource; // the picture drawn: a bitmap or a raw block
    void doDraw(TCanvas* canvas, Tpixels* targetBm, const TRect& target, const Tsource& source);
    void drawToBitmap(TBitmap* bm24, const TRect& target, const Tsource& source);
    void applyFade(TCanvas* canvas, Tpixels* targetBm, const TRect& target, int w, int h);
    void grow(TBitmap* bm, int w, int h);
};
