#pragma once
// Where the raster graphics and text tests find what tools/graphicsdata.sh made: pictures by
// Pillow, GDAL and ImageMagick with Pillow's decoding of them, GDAL's geotransforms, cairo's
// drawings and FreeType's font measures. $KX_GRAPHICS_DIR (./test.sh sets it to
// build/graphicsdata), else build/graphicsdata of the source tree. Helpers read its tables and raw
// pictures.
#include "graphics.h"
#include "r_base.h"
#include "sysutils.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

inline std::string graphicsDataDir() {
    if (const char* env = std::getenv("KX_GRAPHICS_DIR"); env && *env)
        return IncludeTrailingPathDelimiter(env);
    return ExpandFileName(std::string(KX_TEST_DATA) + "/../../build/graphicsdata") + "/";
}

// Where the environment variable CI is set, a test whose outside data are missing fails, so that a
// run meant to compare with them cannot pass without them; elsewhere it skips.
#define KX_NEEDS_GRAPHICS_DATA(part)                                                                         \
    do {                                                                                                     \
        if (!FileExists(graphicsDataDir() + (part))) {                                                       \
            const char* ci = std::getenv("CI");                                                              \
            if (ci && *ci) FAIL() << "missing " << graphicsDataDir() << (part) << ", and CI is set";         \
            GTEST_SKIP() << "missing " << graphicsDataDir() << (part) << " (tools/graphicsdata.sh)";         \
        }                                                                                                    \
    } while (false)

// A file's bytes; empty when it cannot be read.
inline std::string graphicsBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The lines of a table, each cut at its tabs.
inline std::vector<std::vector<std::string>> graphicsTable(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(graphicsBytes(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> row;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            row.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// One pixel of a raw RGB picture (top row first) as red, green, blue.
struct RgbPixel {
    uint8_t r = 0, g = 0, b = 0;
};

inline RgbPixel rgbAt(const std::string& raw, int width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return RgbPixel{static_cast<uint8_t>(raw[i]), static_cast<uint8_t>(raw[i + 1]),
                    static_cast<uint8_t>(raw[i + 2])};
}

inline int channelDiff(const RgbPixel& a, const RgbPixel& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// A number of a table ("." as decimal separator); 0 when it is none.
inline double graphicsNumber(const std::string& s) {
    double v = 0;
    return TryStrToFloatDot(s, v) ? v : 0;
}

// A 24-bit bitmap's pixels as RGB bytes, top row first.
inline std::string bitmapRgb(TBitmap& bm) {
    std::string rgb;
    for (int y = 0; y < bm.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(bm.ScanLine(y));
        for (int x = 0; x < bm.Width(); ++x) {
            rgb += static_cast<char>(row[3 * x + 2]);
            rgb += static_cast<char>(row[3 * x + 1]);
            rgb += static_cast<char>(row[3 * x]);
        }
    }
    return rgb;
}

// The cases that cairo drew (tools/graphicsdata/cairodraw.py) of one kind.
inline std::vector<std::vector<std::string>> cairoCases(const std::string& kind) {
    std::vector<std::vector<std::string>> result;
    for (auto& row : graphicsTable(graphicsDataDir() + "cairo/cases.tsv"))
        if (row[0] == kind) result.push_back(std::move(row));
    return result;
}

// Compares a picture with cairo's where a shape's edge does not decide: pixels that cairo's
// antialiased coverage shows wholly inside or wholly outside the shape must be within tolerance;
// edge pixels belong to the rasteriser's own rule. Returns the number of pixels that differ, and the
// first of them in where.
inline int differingPixels(const std::string& got, const std::string& want, const std::string& cover, int w,
                           int h, int tolerance, std::string& where) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = cover.empty() ? 255 : static_cast<uint8_t>(cover[static_cast<size_t>(y) * w + x]);
            if (c != 0 && c != 255) continue;
            if (channelDiff(rgbAt(got, w, x, y), rgbAt(want, w, x, y)) > tolerance) {
                if (n == 0) where = std::to_string(x) + "," + std::to_string(y);
                ++n;
            }
        }
    return n;
}

// A 24-bit bitmap holding a raw RGB picture of w x h pixels.
inline std::unique_ptr<TBitmap> bitmapOfRgb(const std::string& rgb, int w, int h) {
    auto bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(pf24bit);
    bm->SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(bm->ScanLine(y));
        for (int x = 0; x < w; ++x) {
            const RgbPixel p = rgbAt(rgb, w, x, y);
            row[3 * x] = p.b;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.r;
        }
    }
    return bm;
}

// The rings of a cairo fill case ("x,y x,y ...;x,y ...") as points and ring lengths.
inline void cairoRings(const std::string& text, Tpoints& a, TiList& polys) {
    a.clear();
    polys.clear();
    size_t start = 0;
    for (;;) {
        const size_t semi = text.find(';', start);
        const std::string ring =
            text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        int n = 0;
        std::istringstream in(ring);
        std::string pt;
        while (in >> pt) {
            const size_t comma = pt.find(',');
            a.push_back(TPoint{StrToInt(pt.substr(0, comma)), StrToInt(pt.substr(comma + 1))});
            ++n;
        }
        polys.push_back(n);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
}
