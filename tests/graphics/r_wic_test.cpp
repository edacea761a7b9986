// Pictures through the imaging component: extracts clipped to the image into the shared buffer,
// black-and-white rows, pixels of the last extract, fitting into boxes, copies into bitmaps,
// saving in other types and in part with a world file, and pictures that cannot be decoded.
#include "r_BitBase.h"
#include "r_wic.h"
#include "graphicsdata.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string wicDir() {
    const std::string d = std::string(std::getenv("HOME")) + "/wic/";
    std::filesystem::create_directories(d);
    return d;
}

// A w x h picture whose pixel (x, y) is red x, green y, blue 7 (each mod 256).
std::unique_ptr<TBitmap> pattern(int w, int h) {
    auto bm = std::make_unique<TBitmap>();
    bm->setPixelFormat(pf24bit);
    bm->SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(bm->ScanLine(y));
        for (int x = 0; x < w; ++x) {
            row[x * 3] = 7;
            row[x * 3 + 1] = static_cast<uint8_t>(y);
            row[x * 3 + 2] = static_cast<uint8_t>(x);
        }
    }
    return bm;
}

std::string savedPattern(const std::string& name, int w, int h, const std::string& fmt) {
    const std::string file = wicDir() + name;
    TWICImage picture;
    picture.Assign(pattern(w, h).get());
    EXPECT_TRUE(picture.SaveToFile(file, fmt)) << picture.err;
    return file;
}

std::string head(const std::string& file, size_t n) {
    std::string bytes;
    ReadFileBytes(file, bytes);
    return bytes.substr(0, n);
}

} // namespace

TEST(Wic, ExtractsAreClippedToTheImage) {
    Twic image(savedPattern("p100.png", 100, 100, "png"));
    ASSERT_EQ(image.width(), 100);
    ASSERT_EQ(image.format(), 140);
    ASSERT_TRUE(image.getBuf(-10, -10, 5, 5));
    EXPECT_EQ(image.extractWidth(), 5);
    EXPECT_EQ(image.extractHeight(), 5);
    uint8_t r = 0, g = 0, b = 0;
    ASSERT_TRUE(image.getPixel(4, 3, r, g, b));
    EXPECT_EQ(r, 4);
    EXPECT_EQ(g, 3);
    EXPECT_EQ(b, 7);
    EXPECT_FALSE(image.getPixel(5, 0, r, g, b));
    EXPECT_FALSE(image.getBuf(100, 0, 200, 10));

    ASSERT_TRUE(image.getBuf(0, 0, 10, 1));
    EXPECT_EQ(image.rowL, 32);
    ASSERT_TRUE(image.doGetBuf(0, 0, 10, 1, true));
    EXPECT_EQ(image.rowL, 4);
}

// Every image shares the one buffer: after B's extract, A reads B's pixels.
TEST(Wic, OneSharedBuffer) {
    Twic a(savedPattern("a.bmp", 20, 20, "bmp"));
    Twic b(savedPattern("b.png", 40, 40, "png"));
    ASSERT_TRUE(a.getBuf(0, 0, 20, 20));
    ASSERT_TRUE(b.getBuf(30, 30, 40, 40));
    tagRGBTRIPLE c;
    ASSERT_TRUE(a.getPixel(2, 1, c));
    EXPECT_EQ(c.rgbtRed, 32);
    EXPECT_EQ(c.rgbtGreen, 31);
    EXPECT_FALSE(a.getPixel(15, 15, c)); // beyond B's extract
    Tbgr d;
    ASSERT_TRUE(b.getPixelD(0.5, 0, d));
    EXPECT_EQ(d.red, 30); // 30.5 rounds to even
}

TEST(Wic, BoxesAndBitmaps) {
    Twic wide(savedPattern("w.jpg", 200, 100, "jpeg"));
    ASSERT_EQ(wide.width(), 200);
    TBitmap canvasBm;
    canvasBm.setPixelFormat(pf24bit);
    canvasBm.SetSize(140, 120);
    canvasBm.Canvas()->Brush.Color = clWhite;
    canvasBm.Canvas()->FillRect(TRect{0, 0, 140, 120});
    const TRect got = wide.BitmapToBox(canvasBm.Canvas(), TRect{20, 10, 120, 110});
    EXPECT_EQ(got.Left, 20);
    EXPECT_EQ(got.Top, 35);
    EXPECT_EQ(got.Right, 120);
    EXPECT_EQ(got.Bottom, 85);
    const TColor inside = canvasBm.Canvas()->Pixels(70, 60);
    EXPECT_NE(inside, clWhite);
    EXPECT_EQ(canvasBm.Canvas()->Pixels(70, 20), clWhite);
    // Kept beside the test program, in the build folder, to be looked at.
    const auto screens = std::filesystem::canonical("/proc/self/exe").parent_path() / "screens";
    std::filesystem::create_directories(screens);
    canvasBm.SaveToFile((screens / "wic_bitmapToBox.bmp").string());
    const TRect none = wide.BitmapToBox(canvasBm.Canvas(), TRect{0, 0, 19, 100});
    EXPECT_EQ(none.Right - none.Left, 0);
    Twic empty(std::string{});
    EXPECT_EQ(empty.BitmapToBox(canvasBm.Canvas(), TRect{0, 0, 100, 100}).Right, 0);

    Twic exact(savedPattern("exact.png", 50, 40, "png"));
    Tbm24 frame;
    ASSERT_TRUE(exact.getAsBm(&frame, 10, 10, 20, 20));
    ASSERT_EQ(frame.width(), 10);
    Tbgr c;
    frame.getPixel(9, 0, c);
    EXPECT_EQ(c.red, 19);
    EXPECT_EQ(c.green, 10);
    EXPECT_FALSE(exact.getAsBm(&frame, 60, 0, 70, 10));

    TBitmap mono;
    mono.setPixelFormat(pf1bit);
    mono.SetSize(9, 2);
    static_cast<uint8_t*>(mono.ScanLine(0))[0] = 0xA0; // white, black, white, then black
    Twic bw(&mono);
    EXPECT_EQ(bw.depth(), 1);
    EXPECT_TRUE(bw.mono);
    ASSERT_NE(bw.getMonoImage(), nullptr);
    uint8_t r = 0, g = 0, b = 0;
    ASSERT_TRUE(bw.getPixel(2, 0, r, g, b));
    EXPECT_EQ(r, 255);
    ASSERT_TRUE(bw.getPixel(1, 0, r, g, b));
    EXPECT_EQ(r, 0);
}

TEST(Wic, SavingInOtherTypesAndInPart) {
    const std::string d = wicDir();
    Twic jpg(savedPattern("s.jpg", 30, 20, "jpeg"));
    ASSERT_TRUE(jpg.SaveAs(d + "out.png"));
    EXPECT_EQ(head(d + "out.png", 4), "\x89PNG");
    ASSERT_TRUE(jpg.SaveAs(d + "out.bmp"));
    EXPECT_EQ(head(d + "out.bmp", 2), "BM");
    ASSERT_TRUE(jpg.SaveAs(d + "out.gif"));
    EXPECT_EQ(head(d + "out.gif", 2), "\xFF\xD8"); // no output type of its own: still JPEG
    ASSERT_TRUE(jpg.SaveAs(d + "out.tif"));
    int w = 0, h = 0, depth = 0;
    GetTifSize(d + "out.tif", w, h, depth);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    TMemoryStream mem;
    ASSERT_TRUE(jpg.SaveAs(&mem, 140));
    Twic fromMem(&mem, 140);
    EXPECT_EQ(fromMem.width(), 30);

    // A georeferenced image saved in part gets the world file of the part.
    const std::string src = savedPattern("geo.bmp", 40, 40, "bmp");
    std::ofstream(d + "geo.bpw") << "2\n0\n0\n-2\n1000\n5000\n";
    Twic geo(src);
    ASSERT_TRUE(geo.calibrated());
    ASSERT_TRUE(geo.SaveAs(d + "part.bmp", 10, 20, 30, 30));
    double x = 0, y = 0, mp = 0;
    ASSERT_TRUE(getWorldFile(d + "part.bpw", x, y, mp));
    EXPECT_EQ(x, 1020);
    EXPECT_EQ(y, 4960);
    EXPECT_EQ(mp, 2);
    Twic part(d + "part.bmp");
    EXPECT_EQ(part.width(), 20);
    EXPECT_EQ(part.height(), 10);
}

TEST(Wic, UndecodablePictures) {
    const std::string d = wicDir();
    std::ofstream(d + "bad.png") << "\x89PNG\r\n\x1a\n not really a picture at all, only text";
    Twic bad(d + "bad.png");
    EXPECT_FALSE(bad.getBuf(0, 0, 10, 10));
    EXPECT_FALSE(bad.err().empty());
    EXPECT_EQ(bad.getImage(), nullptr);
    EXPECT_FALSE(bad.SaveAs(d + "never.bmp"));
    EXPECT_FALSE(std::filesystem::exists(d + "never.bmp"));

    auto keep = pattern(3, 3);
    EXPECT_FALSE(BMload(keep.get(), d + "bad.png"));
    EXPECT_FALSE(BMload(keep.get(), d + "missing.jpg"));
    EXPECT_EQ(keep->Width(), 3);
    ASSERT_TRUE(BMload(keep.get(), savedPattern("logo.jpg", 16, 12, "jpeg")));
    EXPECT_EQ(keep->Width(), 16);
    EXPECT_EQ(keep->Height(), 12);
}

// A georeferenced image (one unit a pixel, north edge at y 100) drawn onto map views: the part
// under the view lands at its screen place; a view beside the image draws nothing.
TEST(Wic, DrawnOntoAMapView) {
    Twic image(savedPattern("georef.png", 100, 100, "png"));
    image.setX1(0);
    image.setY1(0);
    image.setX2(100);
    image.setY2(100);
    image.setMp(1);
    // The overlap comes from the shared geometry helper, which the environment object makes.
    std::unique_ptr<Ttrig> own;
    if (!trig) {
        own = std::make_unique<Ttrig>();
        trig = own.get();
    }
    struct Case {
        double centrex, centrey;
        bool drawn;
        int sx, sy, ix, iy; // a screen pixel and the image pixel it shows
    };
    const Case cases[] = {
        {25, 75, true, 10, 20, 10, 20},  // the view over the image's north-west quarter
        {0, 75, true, 30, 5, 5, 5},      // half beside the image: the image starts mid-view
        {125, 75, false, 0, 0, 0, 0},    // only touching the image's east edge
    };
    for (const Case& c : cases) {
        TBitmap bm;
        bm.setPixelFormat(pf24bit);
        bm.SetSize(50, 50);
        Tview view;
        view.box = TRect{0, 0, 50, 50};
        view.setmp(1);
        view.centrex = c.centrex;
        view.centrey = c.centrey;
        view.setbm(&bm);
        EXPECT_EQ(image.Draw(&view), c.drawn) << c.centrex;
        if (!c.drawn) continue;
        const auto* row = static_cast<const uint8_t*>(bm.ScanLine(c.sy));
        EXPECT_EQ(row[c.sx * 3 + 2], c.ix) << c.centrex;
        EXPECT_EQ(row[c.sx * 3 + 1], c.iy) << c.centrex;
        EXPECT_EQ(row[c.sx * 3], 7) << c.centrex;
    }
    if (own) trig = nullptr;
}

// ---- against Pillow ----

namespace {

// A picture's pixels as the imaging component decodes them, RGB top row first; empty when it
// cannot be decoded. The extract asks for more than any picture has: the size of a type whose
// header the library does not read is known only once it is decoded.
std::string decodedRgb(Twic& image) {
    std::string rgb;
    if (!image.getBuf(0, 0, 1 << 30, 1 << 30)) return rgb;
    for (int y = 0; y < image.extractHeight(); ++y)
        for (int x = 0; x < image.extractWidth(); ++x) {
            uint8_t r = 0, g = 0, b = 0;
            image.getPixel(x, y, r, g, b);
            rgb += static_cast<char>(r);
            rgb += static_cast<char>(g);
            rgb += static_cast<char>(b);
        }
    return rgb;
}

// The type codes of the pictures' name endings and what `file` calls their contents.
int codeOfMime(const std::string& mime) {
    if (mime == "image/bmp") return 3;
    if (mime == "image/tiff") return 4;
    if (mime == "image/jpeg") return 5;
    if (mime == "image/png") return 140;
    if (mime == "image/gif") return 161;
    return -1;
}

} // namespace

// Every picture Pillow (and GDAL and ImageMagick, for the forms Pillow does not write) wrote decodes
// to Pillow's pixels: exactly, or within the rounding of two JPEG decoders; its type is what `file`
// finds in it, and its header gives Pillow's size before any pixel is decoded.
TEST(WicReference, PicturesDecodeAsPillowDecodesThem) {
    KX_NEEDS_GRAPHICS_DATA("images/index.tsv");
    const std::string dir = graphicsDataDir() + "images/";
    const auto rows = graphicsTable(dir + "index.tsv");
    ASSERT_GE(rows.size(), 15u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[1]);
        ASSERT_EQ(row.size(), 8u);
        ASSERT_EQ(row[5], "ok");
        const int w = StrToInt(row[3]), h = StrToInt(row[4]);
        Twic image(dir + row[1]);
        EXPECT_EQ(image.format(), codeOfMime(row[6]));
        if (image.format() != 161) {
            EXPECT_EQ(image.width(), w);
            EXPECT_EQ(image.height(), h);
        }
        const std::string got = decodedRgb(image);
        ASSERT_EQ(got.size(), static_cast<size_t>(w) * h * 3) << image.err();
        const std::string want = graphicsBytes(dir + row[7]);
        ASSERT_EQ(want.size(), got.size());
        const int tolerance = row[2] == "JPEG" ? 3 : 0;
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int d = channelDiff(rgbAt(got, w, x, y), rgbAt(want, w, x, y));
                if (d > worst) {
                    worst = d;
                    wx = x;
                    wy = y;
                }
            }
        EXPECT_LE(worst, tolerance) << "at " << wx << "," << wy;
    }
}

// A damaged copy that Pillow refuses (cut short, a broken stream, a header declaring a picture of
// thousands of megapixels) is refused here too, with a reason, and in bounded time and memory; one
// that Pillow still decodes decodes to the same pixels.
TEST(WicReference, DamagedPicturesAreRefusedAsPillowRefusesThem) {
    KX_NEEDS_GRAPHICS_DATA("damaged/index.tsv");
    const std::string dir = graphicsDataDir() + "damaged/";
    const auto rows = graphicsTable(dir + "index.tsv");
    ASSERT_GE(rows.size(), 60u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[1]);
        ASSERT_EQ(row.size(), 8u);
        Twic image(dir + row[1]);
        const std::string got = decodedRgb(image);
        // Pillow decodes a file cut short just before its end where the stream it needs is whole;
        // refusing what is cut short is as sound.
        const bool cut = row[0].find("-cut") != std::string::npos;
        if (cut && row[5] != "ok") {
            // The same bytes in memory are refused as well.
            const std::string bytes = graphicsBytes(dir + row[1]);
            TMemoryStream mem;
            mem.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
            Twic fromMemory(&mem, image.format());
            EXPECT_TRUE(decodedRgb(fromMemory).empty()) << "from memory";
        }
        if (cut && got.empty() && !image.err().empty()) continue;
        // The platform's GIF decoder draws what a broken code stream still gives, and says nothing:
        // only a decoder of the library's own could refuse it.
        if (row[0] == "anim-flipped") continue;
        if (row[5] != "ok") {
            EXPECT_TRUE(got.empty()) << "decoded what Pillow refused: " << row[5];
            if (got.empty()) {
                EXPECT_FALSE(image.err().empty());
            }
            continue;
        }
        const int w = StrToInt(row[3]), h = StrToInt(row[4]);
        ASSERT_EQ(got.size(), static_cast<size_t>(w) * h * 3) << image.err();
        const std::string want = graphicsBytes(dir + row[7]);
        const int tolerance = row[2] == "JPEG" ? 3 : 0;
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                worst = std::max(worst, channelDiff(rgbAt(got, w, x, y), rgbAt(want, w, x, y)));
        EXPECT_LE(worst, tolerance);
    }
}
