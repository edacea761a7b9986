// BMP files into the 24-bit raw bitmap: a refused file leaves a reason and the bitmap as it was; a
// loaded one writes out as a plain BMP that loads back to the same pixels.
#include "fuzzsupport.h"
#include "testpaths.h"
#include "r_bitmapRaw.h"

#include <cstring>

namespace {

std::string dir;

std::string bytesOf(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

std::string pixelsOf(TrawBitmap24& b) {
    std::string rows;
    for (int r = 0; r < b.height(); ++r) rows.append(reinterpret_cast<const char*>(b.rowPt(r)), b.width() * 3);
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dir = fuzzDir("bmp24");
    writeSeeds([](const auto& add) {
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{5, 4}}) {
            TrawBitmap24 b;
            b.setsize(w, h);
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    b.setPixel(c, r, bgr(static_cast<uint8_t>(c * 40), static_cast<uint8_t>(r * 60), 200));
            TMemoryStream m;
            b.saveToMem(m);
            add(bytesOf(m));
        }
        std::string magick;
        if (ReadFileBytes(KX_TEST_DATA + "/bmp/imagemagick-24bit-v5.bmp", magick)) add(magick);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TrawBitmap24 b;
    b.setsize(2, 2);
    b.fillAll(bgr(1, 2, 3));
    const std::string before = pixelsOf(b);
    TMemoryStream in;
    in.Write(data, static_cast<int64_t>(size));
    bool loaded;
    if (size > 0 && (data[size - 1] & 1)) {
        WriteFileBytes(dir + "in.bmp", fuzzBytes(data, size));
        loaded = b.loadfromFile(dir + "in.bmp");
    } else {
        loaded = b.loadfromMem(in);
    }
    if (!loaded) {
        FUZZ_CHECK(!b.err.empty());
        FUZZ_CHECK(b.width() == 2 && b.height() == 2 && pixelsOf(b) == before);
        return 0;
    }
    FUZZ_CHECK(b.err.empty() && b.width() > 0 && b.height() > 0);
    TMemoryStream out;
    FUZZ_CHECK(b.saveToMem(out));
    TrawBitmap24 again;
    FUZZ_CHECK(again.loadfromMem(out));
    FUZZ_CHECK(again.width() == b.width() && again.height() == b.height());
    FUZZ_CHECK(pixelsOf(again) == pixelsOf(b));
    return 0;
}
