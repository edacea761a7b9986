#pragma once
// The imaging component: image files of any type the system's codecs read (BMP, PNG, JPEG, TIFF,
// GIF and more) decoded on request into 24-bit or one-bit rows, only the rectangle asked for where
// the format allows, and pictures written as BMP, PNG, JPEG or TIFF.
#include "classes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap;

struct tagRGBTRIPLE {
    uint8_t rgbtBlue = 0;
    uint8_t rgbtGreen = 0;
    uint8_t rgbtRed = 0;
};

// The largest picture a decoder may allocate, in megabytes. Large map images need far more than
// the codecs' own default of 256; set once for the process.
inline constexpr int imageAllocationLimitMB = 4096;

// One picture: a file or the bytes of a stream, decoded when pixels are asked for, or a bitmap
// assigned to it. Failures give false (or -1) with err telling why; nothing is raised.
class TWICImage : public TObject {
    KX_CLASS(TWICImage, Graphics)
  public:
    TWICImage();
    ~TWICImage() override;
    // The picture's type and size are read now; false when no codec reads it.
    bool LoadFromFile(const std::string& name);
    // The stream's bytes from position 0 to its end are copied.
    bool LoadFromStream(TStream& stream);
    // A copy of the bitmap's pixels (1, 24 or 32 bits) becomes the picture.
    void Assign(TBitmap* bm);
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const;
    // The codec's name of the type it was read in ("jpeg", "png", "tiff", "bmp", "gif" ...); "bmp"
    // for an assigned bitmap.
    [[nodiscard]] std::string format() const;
    // Decodes the rectangle (clipped to the picture) into buf: rows top-down, each the returned row
    // length apart (padded to 4 bytes); 24-bit rows as blue, green, red, or with mono one bit a
    // pixel, most significant bit first, 1 for white. buf grows when smaller, never shrinks. -1 for
    // an empty rectangle or a failed decode.
    int CopyPixels(int left, int top, int right, int bottom, bool mono, std::vector<uint8_t>& buf);
    // Writes the whole picture as "bmp", "png", "jpeg" or "tiff"; an empty format keeps the type it
    // was read in. False when it cannot be decoded, encoded in that type, or written.
    bool SaveToFile(const std::string& name, const std::string& fmt);
    bool SaveToStream(TStream& stream, const std::string& fmt);
    std::string err;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
