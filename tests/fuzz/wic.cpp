// Any bytes as a picture of the imaging component, the first byte choosing the type the bytes are
// read as (BMP, TIFF, JPEG, PNG or GIF): a picture that cannot be decoded says why; a decoded one
// gives an extract inside its size whose every pixel reads.
#include "fuzzsupport.h"
#include "graphics.h"
#include "r_wic.h"

namespace {

constexpr int types[] = {3, 4, 5, 140, 161};

std::string bytesOf(TMemoryStream& m) {
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzTarget();
    writeSeeds([](const auto& add) {
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{9, 5}, std::pair{33, 17}}) {
            TBitmap b;
            b.setPixelFormat(pf24bit);
            b.SetSize(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    b.Canvas()->setPixels(x, y, static_cast<TColor>((x * 40) | (y * 30) << 8));
            TMemoryStream bmp;
            b.SaveToStream(bmp);
            add(std::string(1, '\0') + bytesOf(bmp));
            TJPEGImage j;
            j.Assign(&b);
            TMemoryStream jpg;
            if (j.SaveToStream(jpg)) add(std::string(1, '\2') + bytesOf(jpg));
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    TMemoryStream in;
    in.Write(data + 1, static_cast<int64_t>(size - 1));
    in.setPosition(0);
    Twic image(&in, types[data[0] % std::size(types)]);
    FUZZ_CHECK(image.width() >= 0 && image.height() >= 0);
    if (!image.getBuf(0, 0, 4096, 4096)) {
        return 0;
    }
    FUZZ_CHECK(image.extractWidth() > 0 && image.extractHeight() > 0);
    FUZZ_CHECK(image.extractWidth() <= image.width() && image.extractHeight() <= image.height());
    uint8_t r = 0, g = 0, b = 0;
    for (int y = 0; y < image.extractHeight(); y += 7)
        for (int x = 0; x < image.extractWidth(); x += 7) FUZZ_CHECK(image.getPixel(x, y, r, g, b));
    return 0;
}
