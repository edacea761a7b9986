#pragma once
// Pictures of any type the imaging component decodes: size, depth and georeferencing known from the
// header at once, pixels decoded only for the rectangle needed into one shared buffer, drawn
// smoothed into boxes and bitmaps, and saved whole or in part as BMP, PNG, JPEG or TIFF with a
// world file.
//
// All images share one buffer and one pair of bitmaps (the unit's wicBase): use them from the
// user-interface thread only, and use the result of an extract before asking any image for another.
#include "imaging.h"
#include "r_base.h"
#include "r_bmSmooth.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap;
class TCanvas;
class TrawBitmap24;
class Tbm24;
struct Tbgr;

// ---- TwicBase ----
// The process's shared buffers, made by the first image that needs them.
class TwicBase : public TkxObject {
    KX_CLASS(TwicBase, r_wic)
  public:
    TwicBase();
    ~TwicBase() override;

    TBitmap* bm = nullptr; // the scaler's temp bitmap: extracts are copied into it
    std::unique_ptr<TBitmap> mono;
    std::vector<uint8_t> buf;
    std::unique_ptr<TbmSmooth> smooth;
    // What the buffer holds now: the last extract of any image.
    int bufWidth = 0;
    int bufHeight = 0;
    int bufRowL = 0;
    bool bufMono = false;
};

// ---- Twic2 ----
// One decoding of a file or stream.
class Twic2 : public TkxObject {
    KX_CLASS(Twic2, r_wic)
  public:
    explicit Twic2(const std::string& filename);
    explicit Twic2(TStream* mem);
    ~Twic2() override;
    // False when the source could not be decoded (err tells why).
    [[nodiscard]] bool loaded() const { return floaded; }
    // The rectangle into the shared buffer; its row length, or -1 with err.
    int getExtract(int left, int top, int right, int bottom, bool mono);
    // The output type by the name's file-type code: 3 BMP, 4 TIFF, 5 JPEG, 140 PNG; other codes keep
    // the type the picture was read in.
    bool SaveAs(const std::string& filename);
    bool SaveAs(TMemoryStream* mem, int ftype);

    std::unique_ptr<TWICImage> wi;

  private:
    bool floaded = false;
};

// ---- Twic ----
class Twic : public TkxObject {
    KX_CLASS(Twic, r_wic)
  public:
    explicit Twic(const std::string& filename);
    // The stream stays the caller's and must live as long as the image.
    Twic(TStream* mem, int fileType);
    explicit Twic(TBitmap* bm);
    explicit Twic(TrawBitmap24* bm);
    ~Twic() override;

    void init();
    void changeFile(const std::string& filename);
    void changeMem(TStream* mem, int ftype);
    void release();

    [[nodiscard]] int width() const { return fwidth; }
    [[nodiscard]] int height() const { return fheight; }
    [[nodiscard]] int depth() const { return fdepth; }
    [[nodiscard]] int format() const { return ftype; }
    [[nodiscard]] bool calibrated() const { return fcalibrated; }
    [[nodiscard]] double x1() const { return fx1; }
    [[nodiscard]] double y1() const { return fy1; }
    [[nodiscard]] double x2() const { return fx2; }
    [[nodiscard]] double y2() const { return fy2; }
    [[nodiscard]] double mp() const { return fmp; }
    void setCalibrated(bool v) { fcalibrated = v; }
    void setX1(double v) { fx1 = v; }
    void setY1(double v) { fy1 = v; }
    void setX2(double v) { fx2 = v; }
    void setY2(double v) { fy2 = v; }
    void setMp(double v) { fmp = v; }
    [[nodiscard]] TmaskBase* mask() const { return fmask; }
    [[nodiscard]] int extractWidth() const { return wid; }
    [[nodiscard]] int extractHeight() const { return hei; }

    // The rectangle clipped to the image into the shared buffer; false when empty or undecodable.
    bool getBuf(int left, int top, int right, int bottom);
    bool doGetBuf(int left, int top, int right, int bottom, bool asMono);
    // The extract in the shared bitmap from its top-left corner; null when empty or undecodable.
    TBitmap* getImage(int left, int top, int right, int bottom);
    TBitmap* getImage();
    TBitmap* getMonoImage(int left, int top, int right, int bottom);
    TBitmap* getMonoImage();
    // Pixels of the shared buffer, relative to the last extract of any image.
    bool getPixel(int col, int row, tagRGBTRIPLE& c) const;
    bool getPixel(int col, int row, uint8_t& r, uint8_t& g, uint8_t& b) const;
    bool getPixelD(double col, double row, tagRGBTRIPLE& c) const;
    bool getPixelD(double col, double row, Tbgr& c) const;
    bool Draw(TCanvas* canvas, const TRect& source, const TRect& target);
    // The georeferenced image onto a map view: the part under the view's world rectangle, into its
    // frame bitmap, else its bitmap, else copied unscaled onto its canvas. False when they do not
    // overlap.
    bool Draw(Tview* view);
    void DrawExtract(TCanvas* canvas, int left, int top, int right, int bottom);
    void DrawExtract(TBitmap* bm24, const TRect& target, const TRect& source);
    void DrawExtract(Tbm24* bm24, const TRect& target, const TRect& source);
    void getAsBm(TBitmap* bm);
    void getAsBm(Tbm24* bm);
    bool getAsBm(Tbm24* bm, int left, int top, int right, int bottom);
    // The whole image fitted into box; the rectangle used, empty for a box under 20 pixels wide or
    // high or an image without size.
    TRect BitmapToBox(TCanvas* canvas, const TRect& box);
    bool SaveAs(const std::string& filename);
    bool SaveAs(const std::string& filename, int left, int top, int right, int bottom);
    bool SaveAs(TMemoryStream* mem, int format);

    std::unique_ptr<Twic2> wic2;
    std::string loadedName;
    std::string fname;
    TStream* fmem = nullptr;
    std::unique_ptr<TMemoryStream> fbmMem;
    TmaskBase* fmask = nullptr;
    bool fcalibrated = false;
    double fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
    double fmp = 1;
    int wid = 0, hei = 0;
    int ftype = 0;
    int fdepth = 0;
    int fwidth = 0, fheight = 0;
    int rowL = 0;
    bool forceActualSize = false;
    bool mono = false;

  private:
    TBitmap* copyToShared(TBitmap* target, bool asMono);
    bool makeDecoding();
};

// ---- unit globals and routines ----
extern TwicBase* wicBase;

// Loads any picture file into bm; false, bm unchanged, when it cannot be read.
bool BMload(TBitmap* bm, const std::string& filename);

void r_wic_initialization();
void r_wic_finalization();
