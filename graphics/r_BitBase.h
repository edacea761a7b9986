#pragma once
// Image files without their pixels: type by name, width, height and depth from the BMP, PNG, JPEG
// and TIFF headers, and where the image lies on the ground (world files, national grid tile names,
// GeoTIFF tags and the library's calibration trailer).
//
// The header readers read only what the file holds: a short file, or a TIFF entry or offset beyond
// its end, is never read past, and an output that the header does not give is left as it was.
#include "classes.h"

#include <cstdint>
#include <string>

// The unit's raw file routines share their names with the class library's helpers of other
// results, so they live in the unit's namespace; they behave like those of r_fileBase.
namespace r_BitBase {
bool fileOpen(int& f, const std::string& name);
bool FileClose(int f);
int FileRead(int f, void* buffer, uint32_t size);
int filesize(int f);
bool FileSeek(int f, int offset);
int FilePosition(int f);
} // namespace r_BitBase

// ---- types and header sizes ----
// By the last three letters of the name, any case ("jpeg" by its last four): 4 TIFF ("tif", "iff"),
// 5 JPEG, 3 BMP, 100 JPEG 2000, 210 its code stream, 14 ECW, 215 tile sets; 0 for anything else.
[[nodiscard]] int getfiletype(const std::string& filename);

// Width and height: the signed 32-bit values at bytes 18 and 22; no signature check. depth: the
// 16-bit bits per pixel at byte 28, 0 counting as 24. Streams are read at absolute positions.
void GetBmpSize(const std::string& filename, int& width, int& height);
void GetBmpSize(const std::string& filename, int& width, int& height, int& depth);
void GetBmpSize(TStream& stream, int& width, int& height, int& depth);
// Only under the PNG signature: the low 16 bits of the header chunk's width and height. The file
// form raises the class library's file-open error when the file cannot be opened.
void GetPNGSize(const std::string& filename, int& width, int& height);
void GetPNGSize(TStream& stream, int& width, int& height);
uint16_t ReadMWord(TStream& stream);
// The first frame header's height and width; false (sizes unchanged, the stream back at 0) when
// there is none. The file form raises the file-open error.
bool GetJPGSize(const std::string& filename, int& width, int& height);
bool GetJPGSize(TStream& stream, int& width, int& height);
// The first directory of a TIFF file: -1 for a missing width or height, depth = samples per pixel
// x bits per sample (each 1 when missing). A file too short for its header and directory leaves
// the outputs unchanged.
void GetTifSize(const std::string& filename, int& width, int& height);
void GetTifSize(const std::string& filename, int& width, int& height, int& depth);
void GetTifSize(TStream& stream, int& width, int& height, int& depth);
[[nodiscard]] int getTiffDepth(const std::string& filename);

// ---- georeferencing ----
// Edges in metres, y northwards: x1 west, y1 south, x2 east, y2 north; mp metres per pixel. An
// image without georeferencing is (0, 0, width, height) with mp 1.

// False when the world file does not exist or has fewer than six lines. mp from line 1 (1 unless
// above 0), x and y (the top-left corner) from lines 5 and 6; a projection file beside it naming
// the unit "Feet_US" or "Feet" turns the three into metres.
bool getWorldFile(const std::string& filename, double& x, double& y, double& mp);
// The calibration trailer at the end of an image file (version 3 or 4): x the west edge, y the
// north edge. False, outputs unchanged, without one, or when its dpi or pixel size is 0.
bool getKXcalibration(const std::string& filename, double& x, double& y, double& mp);
// GeoTIFF pixel scale and tie point of a TIFF file; false without a pixel size (x2, y2 are then
// the size and mp 1). Raises the file-open error when the file cannot be opened.
bool GetGeoTiff(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp,
                int& width, int& height, std::string& description);
// British National Grid tiles: the south-west corner and side in metres of a reference of 2, 4, 6
// or 8 characters, or of 8 digits.
bool getTileSW(const std::string& ref, double& x, double& y, double& size);
// The box of a file's tile name, with the 7-character 500 m and 8-character 250 m forms.
bool getTileBox(const std::string& name, double& x1, double& y1, double& x2, double& y2);
// True when the file's name (without folder and extension) is a tile name. With width 0 the size
// comes from the image's header; mp = tile side / width when the width is above 0.
bool OScalibration(const std::string& filename, int width, int height, double& x1, double& y1, double& x2,
                   double& y2, double& mp);
bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp);
bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2);
// World file, tile name, GeoTIFF tags, trailer, in that order; false when none was found (the
// image is then described in pixels).
bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp);
bool doGetCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp,
                      int& width, int& height, bool withSizes);
// Writes the world file of a BMP, TIFF or JPEG image (west and north edges of the image); false
// for other types or when it could not be written.
bool MakeWorldFile(const std::string& filename, int width, int height, double x1, double y1, double mp);
