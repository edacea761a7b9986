// BMP files into the one-bit bitmap: a refused file leaves a reason and the bitmap as it was; a
// loaded one writes out as a plain BMP that loads back to the same bits and palette.
#include "fuzzsupport.h"
#include "r_bitmapRaw.h"

#include <cstring>

namespace {

std::string dir;

std::string bytesOf(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

std::string bitsOf(TbitmapMono& b) {
    std::string bits;
    for (int r = 0; r < b.height(); ++r)
        for (int c = 0; c < b.width(); ++c) bits += b.isWhite(c, r) ? '1' : '0';
    return bits;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dir = fuzzDir("bmp1");
    writeSeeds([](const auto& add) {
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{9, 2}, std::pair{33, 3}}) {
            TbitmapMono b;
            b.setSize(w, h);
            b.fillBlack();
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) b.setPixel(c, r, (c + r) % 3 == 0);
            TMemoryStream m;
            b.saveToMem(m);
            add(bytesOf(m));
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TbitmapMono b;
    b.setSize(3, 3);
    b.fillBlack();
    b.setPixel(1, 1, true);
    const std::string before = bitsOf(b);
    bool loaded;
    if (size > 0 && (data[size - 1] & 1)) {
        WriteFileBytes(dir + "in.bmp", fuzzBytes(data, size));
        loaded = b.loadFromfile(dir + "in.bmp");
    } else {
        TMemoryStream in;
        in.Write(data, static_cast<int64_t>(size));
        loaded = b.LoadFromMem(in);
    }
    if (!loaded) {
        FUZZ_CHECK(!b.err.empty());
        FUZZ_CHECK(b.width() == 3 && b.height() == 3 && bitsOf(b) == before);
        return 0;
    }
    FUZZ_CHECK(b.err.empty() && b.width() > 0 && b.height() > 0);
    TMemoryStream out;
    FUZZ_CHECK(b.saveToMem(out));
    TbitmapMono again;
    FUZZ_CHECK(again.LoadFromMem(out));
    FUZZ_CHECK(again.width() == b.width() && again.height() == b.height());
    FUZZ_CHECK(bitsOf(again) == bitsOf(b));
    FUZZ_CHECK(std::memcmp(again.colours, b.colours, sizeof b.colours) == 0);
    return 0;
}
