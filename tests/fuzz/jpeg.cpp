// JPEG files into the layer's JPEG picture: refused bytes leave the picture as it was; a decoded
// picture has a size, draws, and writes out as a JPEG that decodes to the same size.
#include "fuzzsupport.h"
#include "graphics.h"

namespace {

std::string dir;

std::string bytesOf(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    dir = fuzzDir("jpeg");
    writeSeeds([](const auto& add) {
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{9, 5}, std::pair{33, 17}}) {
            TBitmap b;
            b.setPixelFormat(pf24bit);
            b.SetSize(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) b.Canvas()->setPixels(x, y, static_cast<TColor>((x * 40) | (y * 30) << 8));
            TJPEGImage j;
            j.Assign(&b);
            j.CompressionQuality = 50 + w;
            TMemoryStream m;
            if (j.SaveToStream(m)) add(bytesOf(m));
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TJPEGImage j;
    TBitmap start;
    start.SetSize(2, 3);
    j.Assign(&start);
    bool loaded;
    if (size > 0 && (data[size - 1] & 1)) {
        WriteFileBytes(dir + "in.jpg", fuzzBytes(data, size));
        loaded = j.LoadFromFile(dir + "in.jpg");
    } else {
        TMemoryStream in;
        in.Write(data, static_cast<int64_t>(size));
        in.setPosition(0);
        loaded = j.LoadFromStream(in);
    }
    if (!loaded) {
        FUZZ_CHECK(j.Width() == 2 && j.Height() == 3);
        return 0;
    }
    FUZZ_CHECK(!j.Empty());
    // Pictures are kept small enough to draw and write again.
    if (static_cast<int64_t>(j.Width()) * j.Height() > 4000000) return 0;
    TBitmap target;
    target.SetSize(8, 8);
    target.Canvas()->Draw(-1, -1, &j);
    TMemoryStream out;
    FUZZ_CHECK(j.SaveToStream(out));
    out.setPosition(0);
    TJPEGImage again;
    FUZZ_CHECK(again.LoadFromStream(out));
    FUZZ_CHECK(again.Width() == j.Width() && again.Height() == j.Height());
    return 0;
}
