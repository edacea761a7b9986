// The frame file of 24-bit images: a file whose header does not describe the frames it holds is
// refused; from one that opens, every frame extracts at full and at smaller widths.
#include "fuzzsupport.h"
#include "r_bitmapRaw.h"

namespace {
std::string dir;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dir = fuzzDir("frames");
    writeSeeds([](const auto& add) {
        for (const auto& [w, h, n] : {std::tuple{2, 1, 1}, std::tuple{5, 3, 3}}) {
            TStringList files;
            for (int i = 0; i < n; ++i) {
                TrawBitmap24 b;
                b.setsize(w, h);
                b.fillAll(bgr(static_cast<uint8_t>(i * 50), 100, 200));
                b.setPixel(0, 0, bgr(255, 0, 0));
                const std::string name = dir + "frame" + std::to_string(i) + ".bmp";
                b.savetofile(name);
                files.Add(name);
            }
            TbitmapBin writer;
            std::string bytes;
            if (writer.MakeFromFiles(dir + "seed.bin", w, h, 24, files) && ReadFileBytes(dir + "seed.bin", bytes))
                add(bytes);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = dir + "in.bin";
    WriteFileBytes(file, fuzzBytes(data, size));
    TbitmapBin reader;
    if (!reader.open(file)) {
        FUZZ_CHECK(!reader.isOpen());
        return 0;
    }
    FUZZ_CHECK(reader.width() > 0 && reader.height() > 0 && reader.depth() == 24);
    FUZZ_CHECK(24 + static_cast<int64_t>(reader.count()) * reader.frameSize() <= static_cast<int64_t>(size));
    TrawBitmap24 rb;
    const int frames = std::min(reader.count(), 4);
    for (int i = 0; i < frames; ++i) {
        FUZZ_CHECK(reader.extract(rb, i));
        FUZZ_CHECK(rb.width() == reader.width() && rb.height() == reader.height());
        uint8_t r = 0, g = 0, b = 0;
        reader.getcolour24(i, reader.width() - 1, reader.height() - 1, r, g, b);
        Tbgr p;
        rb.getPixel(reader.width() - 1, 0, p);
        FUZZ_CHECK(p.red == r && p.green == g && p.blue == b); // the file's last row is the top
        if (reader.width() > 1) FUZZ_CHECK(reader.extract(rb, i, reader.width() / 2));
    }
    FUZZ_CHECK(!reader.extract(rb, reader.count()));
    FUZZ_CHECK(!reader.extract(rb, -1));
    return 0;
}
