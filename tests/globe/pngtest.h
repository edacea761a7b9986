#pragma once
// Pictures of the globe tests written as plain PNG files for a person to look at.
#include "forms.h"
#include "r_bitmapRaw.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace pngtest {

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

} // namespace pngtest

// A PNG of 8-bit samples from rows already prefixed with their filter byte; colourType 2 is RGB,
// 6 RGBA.
inline bool writePng(const std::string& path, int w, int h, uint8_t colourType, const std::vector<uint8_t>& raw) {
    using namespace pngtest;
    uLongf packed = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(packed);
    if (compress2(z.data(), &packed, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
    z.resize(packed);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, static_cast<uint32_t>(w));
    put32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0}); // 8 bits, deflate, no filter choice, no interlace
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(f);
}

// A plain 8-bit RGB PNG of the bitmap.
inline bool savePng(TrawBitmap24& b, const std::string& path) {
    const int w = b.width(), h = b.height();
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(w * 3 + 1) * h);
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // no filter
        const uint8_t* p = b.rowPt(y);
        for (int x = 0; x < w; ++x) {
            raw.push_back(p[3 * x + 2]);
            raw.push_back(p[3 * x + 1]);
            raw.push_back(p[3 * x]);
        }
    }
    return writePng(path, w, h, 2, raw);
}

// A file name beside the test program, in the build folder.
inline std::string besideTheProgram(const std::string& name) {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// A plain 8-bit RGB PNG of a painted control with the painted controls inside it, each painted
// afresh and laid over its parent at its place, cut to its parent's box (what a window shows,
// without the window).
inline bool saveControlPng(TCustomControl& root, const std::string& path) {
    const int w = root.Width(), h = root.Height();
    std::vector<TColor> px(static_cast<size_t>(w) * h, clNone);
    const std::function<void(TCustomControl&, int, int, TRect)> lay = [&](TCustomControl& c, int ox, int oy,
                                                                          TRect clip) {
        if (!c.Visible()) return;
        c.PaintTo();
        clip = Rect(std::max(clip.Left, ox), std::max(clip.Top, oy), std::min(clip.Right, ox + c.Width()),
                    std::min(clip.Bottom, oy + c.Height()));
        for (int Y = clip.Top; Y < clip.Bottom; ++Y)
            for (int X = clip.Left; X < clip.Right; ++X) {
                const TColor v = c.PaintedPixel(X - ox, Y - oy);
                if (v != clNone) px[static_cast<size_t>(Y) * w + X] = v;
            }
        for (int i = 0; i < c.ControlCount(); ++i)
            if (auto* child = dynamic_cast<TCustomControl*>(c.Controls(i)))
                lay(*child, ox + child->Left(), oy + child->Top(), clip);
    };
    lay(root, 0, 0, Rect(0, 0, w, h));
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(w * 3 + 1) * h);
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < w; ++x) {
            const TColor v = px[static_cast<size_t>(y) * w + x];
            raw.push_back(static_cast<uint8_t>(v & 0xFF));
            raw.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
            raw.push_back(static_cast<uint8_t>((v >> 16) & 0xFF));
        }
    }
    return writePng(path, w, h, 2, raw);
}
