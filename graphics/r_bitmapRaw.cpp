#include "r_bitmapRaw.h"
#include "r_fileBase.h"
#include "sysutils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KX_RAW_SSE2 1
#endif

namespace {

// Bytes per stored row of a 24-bit picture; 0 when the row would not fit in an int.
int rowLength24(int width) {
    const int64_t r = ((static_cast<int64_t>(width) * 3 + 3) / 4) * 4;
    return r > INT32_MAX ? 0 : static_cast<int>(r);
}

// Pixel bytes of a picture, or -1 when they would not fit in an int.
int64_t imageBytes(int rowL, int height) {
    const int64_t n = static_cast<int64_t>(rowL) * height;
    return n > INT32_MAX ? -1 : n;
}

uint8_t roundByte(double v) {
    v = std::nearbyint(v);
    if (!(v >= 0)) return 0;
    return v > 255 ? 255 : static_cast<uint8_t>(v);
}

// Reads exactly n bytes at the stream's position.
bool readAll(TStream& s, void* buf, int64_t n) {
    return s.Read(buf, n) == n;
}

// The stream over a file opened through the raw file layer, for the BMP reader.
class RawFileStream : public TStream {
  public:
    explicit RawFileStream(int handle) : f(handle) {}
    int64_t Read(void* buffer, int64_t count) override {
        int64_t done = 0;
        auto* p = static_cast<uint8_t*>(buffer);
        while (done < count) {
            const uint32_t part = static_cast<uint32_t>(std::min<int64_t>(count - done, 1 << 30));
            const int n = r_fileBase::FileRead(f, p + done, part);
            if (n <= 0) break;
            done += n;
        }
        return done;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, int origin) override {
        int64_t target = offset;
        if (origin == soFromCurrent) target += r_fileBase::FilePosition(f);
        if (origin == soFromEnd) target += r_fileBase::filesize(f);
        if (target < 0 || target > INT32_MAX || !r_fileBase::FileSeek(f, static_cast<int>(target))) return -1;
        return target;
    }
    int64_t Size() override { return r_fileBase::filesize(f); }
    void setSize(int64_t) override {}

  private:
    int f;
};

// Runs a stream reader over a file opened through the raw file layer; a reader's exception counts
// as a refused file.
template <class Reader> bool readFileThrough(const std::string& filename, Reader&& read) {
    int f = -1;
    if (!r_fileBase::FileExists(filename) || !r_fileBase::fileOpen(f, filename)) return false;
    RawFileStream s(f);
    bool ok = false;
    try {
        ok = read(s);
    } catch (...) {
        ok = false;
    }
    r_fileBase::FileClose(f);
    return ok;
}

// Tells whether target pixels lie in the clip region of a bitmap's context; the region is taken
// once, before a drawing loop, instead of asking the context per pixel.
class ClipTest {
  public:
    explicit ClipTest(HDC dc) {
        // One region per thread to take the clip into: a frame pastes tens of thousands of labels,
        // and making and freeing a region for each was a tenth of the paste.
        thread_local const std::unique_ptr<std::remove_pointer_t<HRGN>, decltype(&DeleteObject)> scratch(
            CreateRectRgn(0, 0, 0, 0), &DeleteObject);
        const HRGN r = scratch.get();
        if (dc && r && GetClipRgn(dc, r) == 1) {
            clipped = true;
            rects.resize(std::max(0, GetRegionRects(r, nullptr, 0)));
            GetRegionRects(r, rects.data(), static_cast<int>(rects.size()));
        }
    }
    bool visible(int x, int y) const {
        if (!clipped) return true;
        for (const TRect& q : rects)
            if (x >= q.Left && x < q.Right && y >= q.Top && y < q.Bottom) return true;
        return false;
    }
    // The columns from..to (to excluded) of row y that are visible, as sorted, disjoint runs.
    void rowSpans(int y, int from, int to, std::vector<std::pair<int, int>>& out) const {
        out.clear();
        if (from >= to) return;
        if (!clipped) {
            out.emplace_back(from, to);
            return;
        }
        for (const TRect& q : rects)
            if (y >= q.Top && y < q.Bottom && q.Left < to && q.Right > from)
                out.emplace_back(std::max(q.Left, from), std::min(q.Right, to));
        std::sort(out.begin(), out.end());
        size_t n = 0;
        for (const auto& run : out) {
            if (n > 0 && run.first <= out[n - 1].second)
                out[n - 1].second = std::max(out[n - 1].second, run.second);
            else
                out[n++] = run;
        }
        out.resize(n);
    }

  private:
    bool clipped = false;
    std::vector<TRect> rects;
};

// Six bytes at p (two pixels side by side) in the low bytes of a whole number, read as four bytes
// and two straight into registers: six bytes copied into a number in memory and read back whole
// would wait for the two stores on every read.
inline uint64_t twoPixels(const uint8_t* p) {
    uint32_t low;
    uint16_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 2);
    return low | static_cast<uint64_t>(high) << 32;
}

#ifdef KX_RAW_SSE2
// The sample of four pixels with both fractions above 0, as the paste's scalar arithmetic takes it:
// per channel int(h + (k - h) fy) of the rows' values h = int(p + (q - p) fx) and k, in the same
// double operations (a product, then a sum, truncated), two channels at a time. top holds the upper
// row's two pixels (left, then right), bottom the lower row's; out gets blue, green and red.
inline void sampleFour(uint64_t top, uint64_t bottom, double fx, double fy, int out[3]) {
    const uint64_t low = 0xFFFFFF;
    // The left pixels' channels, upper row first, and the right pixels' in the same order.
    const uint64_t left = (top & low) | (bottom & low) << 24, right = (top >> 24) | (bottom >> 24) << 24;
    const __m128i zero = _mm_setzero_si128();
    const __m128i l16 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(left)), zero);
    const __m128i r16 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(right)), zero);
    const __m128i l0 = _mm_unpacklo_epi16(l16, zero), l1 = _mm_unpackhi_epi16(l16, zero);
    const __m128i r0 = _mm_unpacklo_epi16(r16, zero), r1 = _mm_unpackhi_epi16(r16, zero);
    const __m128d tx = _mm_set1_pd(fx), ty = _mm_set1_pd(fy);
    // int(p + (q - p) t) in doubles, back as doubles; q - p of two whole numbers is exact.
    auto lerp = [](__m128d p, __m128d q, __m128d t) {
        return _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_add_pd(p, _mm_mul_pd(_mm_sub_pd(q, p), t))));
    };
    // Upper blue and green; upper red and lower blue; lower green and red.
    const __m128d h0 = lerp(_mm_cvtepi32_pd(l0), _mm_cvtepi32_pd(r0), tx);
    const __m128d h1 = lerp(_mm_cvtepi32_pd(_mm_srli_si128(l0, 8)), _mm_cvtepi32_pd(_mm_srli_si128(r0, 8)), tx);
    const __m128d h2 = lerp(_mm_cvtepi32_pd(l1), _mm_cvtepi32_pd(r1), tx);
    const __m128d lowerBG = _mm_shuffle_pd(h1, h2, 1), lowerR = _mm_unpackhi_pd(h2, h2);
    const __m128i bg = _mm_cvttpd_epi32(_mm_add_pd(h0, _mm_mul_pd(_mm_sub_pd(lowerBG, h0), ty)));
    const __m128i r = _mm_cvttpd_epi32(_mm_add_sd(h1, _mm_mul_sd(_mm_sub_sd(lowerR, h1), ty)));
    out[0] = _mm_cvtsi128_si32(bg);
    out[1] = _mm_cvtsi128_si32(_mm_srli_si128(bg, 4));
    out[2] = _mm_cvtsi128_si32(r);
}

// p + (q - p) t in doubles, four at a time, as the scalar paste works it out (no fused product and
// sum); q - p of two whole numbers is exact.
__attribute__((target("avx2"), always_inline)) inline __m256d lerpFour(__m256d p, __m256d q, __m256d t) {
    return _mm256_add_pd(p, _mm256_mul_pd(_mm256_sub_pd(q, p), t));
}

// The plain paste's pixels of one target row from out on, four at a time while each of the four
// has all four of its samples inside the bitmap (its pair offset, from row0, not negative; the
// row's fraction fy above 0): each exactly as sampleFour and the blend at the share of four samples
// give it. pairs and fracs hold the pixels' left sample offsets and column fractions, n the pixels
// left in the run; lowerWide says that the lower row is not the bitmap's last. Returns the number of
// pixels done, a multiple of four.
__attribute__((target("avx2"))) int pasteFourAvx2(const uint8_t* row0, intptr_t rowL, const int* pairs,
                                                  bool lowerWide, const double* fracs, double fy, int share,
                                                  uint64_t boxPair, uint8_t* out, int n) {
    // Within each half (two pixels): a channel's left and right samples to the low bytes of four
    // double words, the first pixel's then the second's, as [left 0, left 1, right 0, right 1].
    const __m256i channel[3] = {_mm256_setr_epi8(0, -1, -1, -1, 8, -1, -1, -1, 3, -1, -1, -1, 11, -1, -1, -1,
                                                 0, -1, -1, -1, 8, -1, -1, -1, 3, -1, -1, -1, 11, -1, -1, -1),
                                _mm256_setr_epi8(1, -1, -1, -1, 9, -1, -1, -1, 4, -1, -1, -1, 12, -1, -1, -1,
                                                 1, -1, -1, -1, 9, -1, -1, -1, 4, -1, -1, -1, 12, -1, -1, -1),
                                _mm256_setr_epi8(2, -1, -1, -1, 10, -1, -1, -1, 5, -1, -1, -1, 13, -1, -1, -1,
                                                 2, -1, -1, -1, 10, -1, -1, -1, 5, -1, -1, -1, 13, -1, -1,
                                                 -1)};
    const __m256i sides = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    // Blue, green and red of four pixels, channel after channel, back into pixel order.
    const __m128i interleave = _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    const __m256d ty = _mm256_set1_pd(fy);
    // Eight bytes read for each two pixels: the two past them do not count.
    const __m256i sixBytes = _mm256_set1_epi64x(0xFFFFFFFFFFFF);
    const __m256i box = _mm256_set1_epi64x(static_cast<long long>(boxPair));
    const __m256i hundred = _mm256_set1_epi16(100), shares = _mm256_set1_epi16(static_cast<short>(share));
    const __m256i fifty = _mm256_set1_epi16(50), one = _mm256_set1_epi16(1);
    // v / 100 rounded down is (v x 41944) >> 22 for v in 0..25500.
    const __m256i reciprocal = _mm256_set1_epi16(static_cast<short>(41944));
    // The box's colour four times, in pixel order.
    const __m128i boxSample =
        _mm_shuffle_epi8(_mm_cvtsi64_si128(static_cast<long long>(boxPair)),
                         _mm_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, -1, -1, -1, -1));
    // Two pixels of the row at p in the low six bytes of a 64-bit lane; the two bytes above them
    // are read too where the row below follows in memory (wide), else left 0.
    auto pairOf = [](const uint8_t* p, bool wide) __attribute__((target("avx2"), always_inline)) {
        if (wide) {
            long long v;
            std::memcpy(&v, p, 8);
            return v;
        }
        return static_cast<long long>(twoPixels(p));
    };
    int k = 0;
    for (; k + 4 <= n; k += 4, out += 12) {
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + k));
        if (_mm_movemask_ps(_mm_castsi128_ps(at)) != 0) break;
        const uint8_t* const a0 = row0 + pairs[k];
        const uint8_t* const a1 = row0 + pairs[k + 1];
        const uint8_t* const a2 = row0 + pairs[k + 2];
        const uint8_t* const a3 = row0 + pairs[k + 3];
        // The upper row always has the lower one after it.
        const __m256i upper =
            _mm256_setr_epi64x(pairOf(a0, true), pairOf(a1, true), pairOf(a2, true), pairOf(a3, true));
        const __m256i lower = _mm256_setr_epi64x(pairOf(a0 + rowL, lowerWide), pairOf(a1 + rowL, lowerWide),
                                                 pairOf(a2 + rowL, lowerWide), pairOf(a3 + rowL, lowerWide));
        __m128i sample;
        if (_mm256_movemask_epi8(
                _mm256_and_si256(_mm256_cmpeq_epi64(_mm256_and_si256(upper, sixBytes), box),
                                 _mm256_cmpeq_epi64(_mm256_and_si256(lower, sixBytes), box))) == -1) {
            // Inside the plain box every sample is its colour (before the box is known, boxPair is
            // two black pixels: samples all black are black).
            sample = boxSample;
        } else {
            const __m256d tx = _mm256_loadu_pd(fracs + k);
            __m128i v[3];
            for (int c = 0; c < 3; ++c) {
                // [left 0..3, right 0..3] of the channel, upper row and lower row.
                const __m256i u = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(upper, channel[c]), sides);
                const __m256i d = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(lower, channel[c]), sides);
                const __m256d h = _mm256_cvtepi32_pd(
                    _mm256_cvttpd_epi32(lerpFour(_mm256_cvtepi32_pd(_mm256_castsi256_si128(u)),
                                                 _mm256_cvtepi32_pd(_mm256_extracti128_si256(u, 1)), tx)));
                const __m256d l = _mm256_cvtepi32_pd(
                    _mm256_cvttpd_epi32(lerpFour(_mm256_cvtepi32_pd(_mm256_castsi256_si128(d)),
                                                 _mm256_cvtepi32_pd(_mm256_extracti128_si256(d, 1)), tx)));
                v[c] = _mm256_cvttpd_epi32(lerpFour(h, l, ty));
            }
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[2]));
            sample = _mm_shuffle_epi8(bytes, interleave);
        }
        // round(t + (s - t) share / 100), halves to even, as the table of hundredths gives it.
        uint32_t last;
        std::memcpy(&last, out + 8, 4);
        const __m128i target = _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out)),
                                                static_cast<int>(last), 2);
        const __m256i t = _mm256_cvtepu8_epi16(target), s = _mm256_cvtepu8_epi16(sample);
        const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(t, hundred),
                                           _mm256_mullo_epi16(_mm256_sub_epi16(s, t), shares));
        __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(v, reciprocal), 6);
        const __m256i rest = _mm256_sub_epi16(v, _mm256_mullo_epi16(q, hundred));
        const __m256i up =
            _mm256_or_si256(_mm256_cmpgt_epi16(rest, fifty),
                            _mm256_and_si256(_mm256_cmpeq_epi16(rest, fifty),
                                             _mm256_cmpeq_epi16(_mm256_and_si256(q, one), one)));
        q = _mm256_sub_epi16(q, up);
        const __m128i blended = _mm_packus_epi16(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), blended);
        last = static_cast<uint32_t>(_mm_extract_epi32(blended, 2));
        std::memcpy(out + 8, &last, 4);
    }
    return k;
}
#endif

// v / 100 rounded to the nearest whole number, halves to even, for v in 0..25500: the blend of two
// bytes at a share in per cent, 100 t + (s - t) share, in hundredths.
const std::array<uint8_t, 25501>& roundedHundredths() {
    static const std::array<uint8_t, 25501> table = [] {
        std::array<uint8_t, 25501> t{};
        for (int v = 0; v <= 25500; ++v) {
            int q = v / 100;
            const int r = v - 100 * q;
            if (r > 50 || (r == 50 && (q & 1))) ++q;
            t[static_cast<size_t>(v)] = static_cast<uint8_t>(q);
        }
        return t;
    }();
    return table;
}

// a + (b - a) x t, truncated and kept in 0..255.
uint8_t lerpByte(int a, int b, double t) {
    const double v = std::trunc(a + (b - a) * t);
    if (!(v >= 0)) return 0;
    return v > 255 ? 255 : static_cast<uint8_t>(v);
}

// Pixel memory of a new picture, made before a loader lets the old one go; null (and bits null)
// when it cannot be made.
HBITMAP newPixels(int width, int height, int bitCount, const RGBQUAD* palette, void*& bits) {
    BITMAPINFO nb{};
    nb.bmiHeader.biSize = 40;
    nb.bmiHeader.biWidth = width;
    nb.bmiHeader.biHeight = height;
    nb.bmiHeader.biPlanes = 1;
    nb.bmiHeader.biBitCount = static_cast<uint16_t>(bitCount);
    nb.bmiHeader.biCompression = BI_RGB;
    if (palette) {
        nb.bmiColors[0] = palette[0];
        nb.bmiColors[1] = palette[1];
    }
    bits = nullptr;
    HBITMAP made = CreateDIBSection(nullptr, &nb, DIB_RGB_COLORS, &bits);
    if (made && !bits) {
        DeleteObject(made);
        made = nullptr;
    }
    return made;
}

// What a BMP file says of itself: its two headers and where its rows lie.
struct BmpHeaders {
    BITMAPFILEHEADER f;
    BITMAPINFOHEADER hd;
    int width = 0;
    int height = 0;        // always above 0
    bool topDown = false;  // rows stored from the top (a negative height in the file)
    int64_t afterInfo = 0; // first byte after the info header: where a palette starts
};

// Reads and checks the headers of a BMP file of bitCount bits per pixel, uncompressed. Every
// version of the info header from the 40-byte one on begins with the same 40 bytes (the later
// ones add colour masks and colour-space fields after them), so those are read and the rest is
// passed over; the pixel rows lie where the file header's offset says. False with a reason in err.
bool readBmpHeaders(TStream& s, int64_t size, int bitCount, BmpHeaders& b, std::string& err) {
    if (size < 54 || s.Seek(0, soFromBeginning) != 0 || !readAll(s, &b.f, 14) || !readAll(s, &b.hd, 40)) {
        err = "not a BMP file: fewer than 54 bytes";
        return false;
    }
    const BITMAPINFOHEADER& hd = b.hd;
    if (b.f.bfType != 0x4D42) {
        err = "not a BMP file: no \"BM\" at its start";
        return false;
    }
    if (hd.biSize < 40 || hd.biSize > size - 14) {
        err = "BMP info header of " + IntToStr(hd.biSize) + " bytes not supported";
        return false;
    }
    if (hd.biBitCount != bitCount) {
        err = IntToStr(hd.biBitCount) + "-bit BMP not supported";
        return false;
    }
    if (hd.biCompression != BI_RGB) {
        err = "compressed BMP not supported (compression " + IntToStr(hd.biCompression) + ")";
        return false;
    }
    // INT_MIN has no positive counterpart: no real picture is that tall.
    if (hd.biWidth <= 0 || hd.biHeight == 0 || hd.biHeight == INT32_MIN) {
        err = "BMP of " + IntToStr(hd.biWidth) + " x " + IntToStr(hd.biHeight) + " pixels not supported";
        return false;
    }
    b.width = hd.biWidth;
    b.topDown = hd.biHeight < 0;
    b.height = b.topDown ? -hd.biHeight : hd.biHeight;
    b.afterInfo = 14 + static_cast<int64_t>(hd.biSize);
    return true;
}

// Tells whether n bytes of rows lie in the file from the file header's offset, which must be at
// or after first; asked before any memory is taken for them.
bool bmpRowsPresent(int64_t size, const BmpHeaders& b, int64_t first, int64_t n, std::string& err) {
    const int64_t at = b.f.bfOffBits;
    if (at < first) {
        err = "BMP pixel data at byte " + IntToStr(at) + " overlaps its headers";
        return false;
    }
    if (n < 0 || at + n > size) {
        err = "BMP pixel data cut short";
        return false;
    }
    return true;
}

// Reads n bytes of rows from the file header's offset.
bool readBmpRows(TStream& s, const BmpHeaders& b, int64_t n, void* rows, std::string& err) {
    const int64_t at = b.f.bfOffBits;
    if (s.Seek(at, soFromBeginning) != at || !readAll(s, rows, n)) {
        err = "BMP pixel data cannot be read";
        return false;
    }
    return true;
}

// Keeps a real position where integer arithmetic on it stays defined.
double tame(double v) {
    return std::isfinite(v) ? std::clamp(v, -1e9, 1e9) : -1e9;
}

} // namespace

// ---- TrawBitmap24 ----

TrawBitmap24::TrawBitmap24() : mem(std::make_unique<TMemoryStream>()) {}

TrawBitmap24::~TrawBitmap24() {
    clear();
}

void TrawBitmap24::clear() {
    const bool hadDc = fdc != nullptr;
    if (fdc) {
        SelectObject(fdc, saveH);
        DeleteObject(h);
        DeleteDC(fdc);
    } else if (h) {
        DeleteObject(h);
    }
    h = nullptr;
    saveH = nullptr;
    fdc = nullptr;
    fpt = nullptr;
    if (hadDc) dcReleased();
}

void TrawBitmap24::setsize(int width, int height) {
    fwidth = width;
    fheight = height;
    init();
}

void TrawBitmap24::setWid(int Value) {
    fwidth = Value;
    init();
}

void TrawBitmap24::setHei(int Value) {
    fheight = Value;
    init();
}

void TrawBitmap24::buildHeaders() {
    const uint16_t reserved1 = fh.bfReserved1, reserved2 = fh.bfReserved2;
    fh = BITMAPFILEHEADER{};
    fh.bfType = 0x4D42;
    fh.bfSize = static_cast<uint32_t>(fImageSize) + 54;
    fh.bfReserved1 = reserved1;
    fh.bfReserved2 = reserved2;
    fh.bfOffBits = 54;
    bi = BITMAPINFO{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = fwidth;
    bi.bmiHeader.biHeight = fheight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    bi.bmiHeader.biSizeImage = static_cast<uint32_t>(fImageSize);
}

void TrawBitmap24::init() {
    try {
        clear();
        // A side of 0 or less leaves an empty picture: no pixel memory can be made for it and its
        // image size is 0, so no read or write can reach beyond what exists.
        const int r = rowLength24(fwidth);
        if (fwidth > 0 && fheight > 0 && r > 0) rowL = r;
        fbox = Rect(0, 0, fwidth - 1, fheight - 1);
        fboxPlus = Rect(0, 0, fwidth, fheight);
        const int64_t n = isEmpty() ? 0 : imageBytes(rowL, fheight);
        fImageSize = n < 0 ? 0 : static_cast<int>(n);
        buildHeaders();
        if (onChangeSize) onChangeSize(this);
    } catch (...) {
    }
}

HBITMAP TrawBitmap24::getBitmap() {
    if (!h && !isEmpty() && fImageSize > 0) {
        void* bits = nullptr;
        h = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits);
        fpt = h ? static_cast<uint8_t*>(bits) : nullptr;
    }
    return h;
}

HDC TrawBitmap24::getBMdc() {
    getBitmap();
    if (h && !fdc) {
        fdc = CreateCompatibleDC(nullptr);
        saveH = SelectObject(fdc, h);
    }
    return fdc;
}

void* TrawBitmap24::getPt() {
    if (!fpt) getBitmap();
    return fpt;
}

uint8_t* TrawBitmap24::rowPt(int row) {
    if (!fpt) getBitmap();
    if (!fpt) return nullptr;
    return static_cast<uint8_t*>(GetOffset(fpt, static_cast<intptr_t>(rowL) * row));
}

bool TrawBitmap24::inRange(double col, double row) const {
    return col >= 0 && col <= fwidth - 1 && row >= 0 && row <= fheight - 1;
}

// ---- filling ----

void TrawBitmap24::fillWhite() {
    const TRect r = Rect(0, 0, fwidth, fheight);
    if (HDC d = getBMdc()) FillRect(d, &r, GetStockObject(WHITE_BRUSH));
}

void TrawBitmap24::fillBlack() {
    const TRect r = Rect(0, 0, fwidth, fheight);
    if (HDC d = getBMdc()) FillRect(d, &r, GetStockObject(BLACK_BRUSH));
}

void TrawBitmap24::fillAll(const Tbgr& colour) {
    uint8_t* top = rowPt(0);
    if (!top) return;
    auto* px = reinterpret_cast<Tbgr*>(top);
    std::fill(px, px + fwidth, colour);
    const size_t n = static_cast<size_t>(fwidth) * 3;
    for (int r = 1; r < fheight; ++r) std::memcpy(rowPt(r), top, n);
}

void TrawBitmap24::fillRect(const TRect& box, const Tbgr& colour, int percent) {
    const TRect r = Rect(std::max(box.Left, fbox.Left), std::max(box.Top, fbox.Top),
                         std::min(box.Right, fbox.Right), std::min(box.Bottom, fbox.Bottom));
    if (r.IsEmpty()) return;
    HDC d = getBMdc();
    if (!d) return;
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(colouri(colour)));
    if (percent < 100) {
        if (!tempbm) tempbm = std::make_unique<TrawBitmap24>();
        if (tempbm->width() < r.Width() || tempbm->height() < r.Height())
            tempbm->setsize(std::max(tempbm->width(), r.Width()), std::max(tempbm->height(), r.Height()));
        const TRect part = Rect(0, 0, r.Width(), r.Height());
        if (HDC t = tempbm->dc()) {
            FillRect(t, &part, brush);
            BLENDFUNCTION bf;
            bf.SourceConstantAlpha = roundByte(percent * 2.55);
            AlphaBlend(d, r.Left, r.Top, r.Width(), r.Height(), t, 0, 0, r.Width(), r.Height(), bf);
        }
    } else {
        FillRect(d, &r, brush);
    }
    DeleteObject(brush);
}

// ---- BMP input and output ----

bool TrawBitmap24::loadBMP(TStream& s) {
    // Everything is checked against the real size before anything of this bitmap changes.
    err.clear();
    const int64_t size = s.Size();
    BmpHeaders b;
    if (!readBmpHeaders(s, size, 24, b, err)) return false;
    const BITMAPFILEHEADER& f = b.f;
    const BITMAPINFOHEADER& hd = b.hd;
    const int r = rowLength24(b.width);
    const int64_t n = r > 0 ? imageBytes(r, b.height) : -1;
    if (n < 0) {
        err = "BMP of " + IntToStr(b.width) + " x " + IntToStr(b.height) + " pixels too large";
        return false;
    }
    if (!bmpRowsPresent(size, b, b.afterInfo, n, err)) return false;
    mem->setSize(n);
    if (!readBmpRows(s, b, n, mem->Memory(), err)) {
        mem->Clear();
        return false;
    }
    // The new pixel memory comes first: without it the old picture stays.
    void* bits = nullptr;
    HBITMAP nh = newPixels(b.width, b.height, 24, nullptr, bits);
    if (!nh) {
        mem->Clear();
        err = "no pixel memory for a BMP of " + IntToStr(b.width) + " x " + IntToStr(b.height) + " pixels";
        return false;
    }
    clear();
    fwidth = b.width;
    fheight = b.height;
    rowL = r;
    fbox = Rect(0, 0, fwidth - 1, fheight - 1);
    fboxPlus = Rect(0, 0, fwidth, fheight);
    fImageSize = static_cast<int>(n);
    // The headers are our own again (pixels follow at byte 54), keeping what the file said of
    // itself beyond that: the reserved words and the resolution.
    fh.bfReserved1 = f.bfReserved1;
    fh.bfReserved2 = f.bfReserved2;
    buildHeaders();
    bi.bmiHeader.biXPelsPerMeter = hd.biXPelsPerMeter;
    bi.bmiHeader.biYPelsPerMeter = hd.biYPelsPerMeter;
    h = nh;
    fpt = static_cast<uint8_t*>(bits);
    const auto* src = static_cast<const uint8_t*>(mem->Memory());
    for (int row = 0; row < fheight; ++row) {
        const int stored = b.topDown ? row : fheight - 1 - row;
        std::memcpy(rowPt(row), src + static_cast<intptr_t>(rowL) * stored, rowL);
    }
    // The file's bytes have been taken over; keeping a second copy would only cost memory.
    mem->Clear();
    if (onLoad) onLoad(this);
    return true;
}

bool TrawBitmap24::loadfromFile(const std::string& filename) {
    err = "cannot open " + filename;
    return readFileThrough(filename, [this](TStream& s) { return loadBMP(s); });
}

bool TrawBitmap24::loadfromMem(TStream& s) {
    try {
        return loadBMP(s);
    } catch (...) {
        err = "BMP cannot be read";
        return false;
    }
}

bool TrawBitmap24::loadFromResource(const std::string& name) {
    std::string bytes;
    if (!LoadRCData(name, bytes) || bytes.empty()) return false;
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    return loadfromMem(s);
}

bool TrawBitmap24::savetofile(const std::string& filename) {
    const std::string dir = ExtractFileDir(filename);
    if (!fpt || fImageSize <= 0 || (!dir.empty() && !DirectoryExists(dir))) return false;
    int f = -1;
    if (!r_fileBase::fileCreate(f, filename)) return false;
    bool ok = r_fileBase::FileWrite(f, &fh, 14) && r_fileBase::FileWrite(f, &bi.bmiHeader, 40);
    for (int row = fheight - 1; ok && row >= 0; --row) ok = r_fileBase::FileWrite(f, rowPt(row), rowL);
    r_fileBase::FileClose(f);
    return ok;
}

bool TrawBitmap24::saveToMem(TStream& s) {
    try {
        s.setSize(static_cast<int64_t>(fImageSize) + 54);
        s.Seek(0, soFromBeginning);
        s.WriteBuffer(&fh, 14);
        s.WriteBuffer(&bi.bmiHeader, 40);
        if (!fpt || fImageSize <= 0) return false;
        for (int row = fheight - 1; row >= 0; --row) s.WriteBuffer(rowPt(row), rowL);
        return true;
    } catch (...) {
        return false;
    }
}

bool TrawBitmap24::saveToClipboard() {
    if (fImageSize <= 0 || !fpt) return false;
    std::vector<uint8_t> dib(40 + static_cast<size_t>(fImageSize));
    std::memcpy(dib.data(), &bi.bmiHeader, 40);
    for (int row = 0; row < fheight; ++row)
        std::memcpy(dib.data() + 40 + static_cast<size_t>(rowL) * (fheight - 1 - row), rowPt(row), rowL);
    return SetClipboardDIB(dib.data(), static_cast<uint32_t>(dib.size()));
}

// ---- single pixels ----

void TrawBitmap24::setPixel(int col, int row, const Tbgr& c) {
    if (col < 0 || col >= fwidth || row < 0 || row >= fheight || !getPt()) return;
    std::memcpy(pixelAt(col, row), &c, 3);
}

void TrawBitmap24::setPixel(int col, int row, uint8_t r, uint8_t g, uint8_t b) {
    setPixel(col, row, bgr(b, g, r));
}

void TrawBitmap24::setPixel(int col, int row, int colour) {
    setPixel(col, row, bgr(colour));
}

void TrawBitmap24::setPixelR(int col, int row, uint8_t value) {
    if (col < 0 || col >= fwidth || row < 0 || row >= fheight || !getPt()) return;
    pixelAt(col, row)[2] = value;
}

void TrawBitmap24::setPixelG(int col, int row, uint8_t value) {
    if (col < 0 || col >= fwidth || row < 0 || row >= fheight || !getPt()) return;
    pixelAt(col, row)[1] = value;
}

void TrawBitmap24::setPixelB(int col, int row, uint8_t value) {
    if (col < 0 || col >= fwidth || row < 0 || row >= fheight || !getPt()) return;
    pixelAt(col, row)[0] = value;
}

void TrawBitmap24::setPixel(int col, int row, double percent, uint8_t r, uint8_t g, uint8_t b) {
    if (!inRange(col, row) || !getPt()) return;
    uint8_t* p = pixelAt(col, row);
    if (percent < 100) {
        p[0] = roundByte(p[0] + (b - p[0]) * percent / 100);
        p[1] = roundByte(p[1] + (g - p[1]) * percent / 100);
        p[2] = roundByte(p[2] + (r - p[2]) * percent / 100);
    } else {
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
}

void TrawBitmap24::setPixel(int col, int row, const Tbgr& c, int percent) {
    if (percent < 100)
        setPixel(col, row, static_cast<double>(percent), c.red, c.green, c.blue);
    else
        setPixel(col, row, c);
}

void TrawBitmap24::setPixel(double col, double row, double percent, uint8_t r, uint8_t g, uint8_t b) {
    if (!std::isfinite(col) || !std::isfinite(row) || std::abs(col) > 1e9 || std::abs(row) > 1e9) return;
    // The pixel at or left of (above) the position: a position just left of column 0 shares its
    // colour between the column outside and column 0.
    const int c0 = static_cast<int>(std::floor(col)), r0 = static_cast<int>(std::floor(row));
    const double fx = col - c0, fy = row - r0;
    if (fx > 0 && fy > 0) {
        setPixel(c0, r0, percent * (1 - fx) * (1 - fy), r, g, b);
        setPixel(c0 + 1, r0, percent * fx * (1 - fy), r, g, b);
        setPixel(c0, r0 + 1, percent * fy * (1 - fx), r, g, b);
        setPixel(c0 + 1, r0 + 1, percent * fx * fy, r, g, b);
    } else if (fx > 0) {
        setPixel(c0, r0, percent * (1 - fx), r, g, b);
        setPixel(c0 + 1, r0, percent * fx, r, g, b);
    } else if (fy > 0) {
        setPixel(c0, r0, percent * (1 - fy), r, g, b);
        setPixel(c0, r0 + 1, percent * fy, r, g, b);
    } else {
        setPixel(c0, r0, percent, r, g, b);
    }
}

void TrawBitmap24::getPixel(int col, int row, Tbgr& c) {
    if (isEmpty() || !getPt()) {
        c = bgr(255, 255, 255);
        return;
    }
    col = std::clamp(col, 0, fwidth - 1);
    row = std::clamp(row, 0, fheight - 1);
    std::memcpy(&c, pixelAt(col, row), 3);
}

void TrawBitmap24::getPixel(int col, int row, uint8_t& r, uint8_t& g, uint8_t& b) {
    Tbgr c;
    getPixel(col, row, c);
    r = c.red;
    g = c.green;
    b = c.blue;
}

void TrawBitmap24::getPixel(int col, int row, int& colour) {
    Tbgr c;
    getPixel(col, row, c);
    colour = colouri(c);
}

// ---- copies to a device context ----

void TrawBitmap24::Draw(HDC target, int x, int y) {
    if (HDC d = getBMdc()) BitBlt(target, x, y, fwidth, fheight, d, 0, 0, SRCCOPY);
}

void TrawBitmap24::Draw(HDC target, const TRect& box) {
    HDC d = getBMdc();
    if (!d) return;
    SetStretchBltMode(target, HALFTONE);
    StretchBlt(target, box.Left, box.Top, box.Width(), box.Height(), d, 0, 0, fwidth, fheight, SRCCOPY);
}

void TrawBitmap24::DrawExtract(HDC target, int x, int y, const TRect& extract) {
    HDC d = getBMdc();
    if (!d) return;
    int sx = extract.Left, sy = extract.Top, w = extract.Width(), hh = extract.Height();
    if (x < 0) {
        sx -= x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        sy -= y;
        hh += y;
        y = 0;
    }
    if (w > 0 && hh > 0) BitBlt(target, x, y, w, hh, d, sx, sy, SRCCOPY);
}

void TrawBitmap24::DrawExtract(HDC target, const TRect& source, const TRect& targetBox) {
    try {
        HDC d = getBMdc();
        if (!d) return;
        SetStretchBltMode(target, HALFTONE);
        StretchBlt(target, targetBox.Left, targetBox.Top, targetBox.Width(), targetBox.Height(), d,
                   source.Left, source.Top, source.Width(), source.Height(), SRCCOPY);
    } catch (...) {
    }
}

// ---- sampling at real positions ----

void TrawBitmap24::getPixelD(double col, double row, Tbgr& c) {
    col = tame(col);
    row = tame(row);
    int c0 = static_cast<int>(col), r0 = static_cast<int>(row);
    const double fx = col - c0, fy = row - r0;
    double wx, wy;
    if (fx < 0.5) {
        --c0;
        wx = 0.5 - fx;
    } else {
        wx = 1 - (fx - 0.5);
    }
    if (fy < 0.5) {
        --r0;
        wy = 0.5 - fy;
    } else {
        wy = 1 - (fy - 0.5);
    }
    Tbgr p00, p10, p01, p11;
    getPixel(c0, r0, p00);
    getPixel(c0 + 1, r0, p10);
    getPixel(c0, r0 + 1, p01);
    getPixel(c0 + 1, r0 + 1, p11);
    auto mix = [&](uint8_t a, uint8_t b, uint8_t d, uint8_t e) {
        return roundByte(a * wx * wy + b * (1 - wx) * wy + d * wx * (1 - wy) + e * (1 - wx) * (1 - wy));
    };
    c.blue = mix(p00.blue, p10.blue, p01.blue, p11.blue);
    c.green = mix(p00.green, p10.green, p01.green, p11.green);
    c.red = mix(p00.red, p10.red, p01.red, p11.red);
}

void TrawBitmap24::getPixelD(double col, double row, uint8_t& r, uint8_t& g, uint8_t& b,
                             bool useInitialValues) {
    if (!(col >= -1) || !(row >= -1)) return;
    col = tame(col);
    row = tame(row);
    const Tbgr initial = bgr(b, g, r);
    int c0, r0;
    double fx, fy;
    if (col >= 0) {
        c0 = static_cast<int>(col);
        fx = col - c0;
    } else {
        c0 = -1;
        fx = col + 1;
    }
    if (row >= 0) {
        r0 = static_cast<int>(row);
        fy = row - r0;
    } else {
        r0 = -1;
        fy = row + 1;
    }
    // Outside the picture a read gives the initial values, or black without them.
    auto read = [&](int c, int rr) {
        if (c >= 0 && c < fwidth && rr >= 0 && rr < fheight && getPt()) {
            Tbgr p;
            std::memcpy(&p, pixelAt(c, rr), 3);
            return p;
        }
        return useInitialValues ? initial : bgr(0, 0, 0);
    };
    dCnt = 0;
    Tbgr s = read(c0, r0);
    dCnt = 1;
    if (fx > 0 || fy > 0) {
        // The row below is read like the others, so that the bottom edge softens as the rest do.
        Tbgr p01;
        if (fy > 0) {
            p01 = read(c0, r0 + 1);
            ++dCnt;
        }
        if (fx > 0) {
            const Tbgr p10 = read(c0 + 1, r0);
            ++dCnt;
            s = bgr(lerpByte(s.blue, p10.blue, fx), lerpByte(s.green, p10.green, fx),
                    lerpByte(s.red, p10.red, fx));
            if (fy > 0) {
                const Tbgr p11 = read(c0 + 1, r0 + 1);
                ++dCnt;
                p01 = bgr(lerpByte(p01.blue, p11.blue, fx), lerpByte(p01.green, p11.green, fx),
                          lerpByte(p01.red, p11.red, fx));
            }
        }
        if (fy > 0)
            s = bgr(lerpByte(s.blue, p01.blue, fy), lerpByte(s.green, p01.green, fy),
                    lerpByte(s.red, p01.red, fy));
    }
    r = s.red;
    g = s.green;
    b = s.blue;
}

// ---- lines and colour effects ----

void TrawBitmap24::setLine(int x1, int y1, int x2, int y2, const Tbgr& c) {
    if (x1 == x2 && y1 == y2) {
        setPixel(x1, y1, c);
        return;
    }
    const int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
    // Only the steps whose pixel can lie inside the picture are walked: the steps of the longer
    // axis between its edges. Each pixel is worked out from the line's ends as in a walk from the
    // first end, so the pixels drawn are the same.
    if (std::abs(dx) < std::abs(dy)) {
        const int64_t from = std::max<int64_t>(std::min(y1, y2), 0);
        const int64_t to = std::min<int64_t>(std::max(y1, y2), static_cast<int64_t>(fheight) - 1);
        for (int64_t y = from; y <= to; ++y) {
            const double x = x1 + static_cast<double>(dx) * (y - y1) / static_cast<double>(dy);
            setPixel(static_cast<int>(std::nearbyint(x)), static_cast<int>(y), c);
        }
    } else {
        const int64_t from = std::max<int64_t>(std::min(x1, x2), 0);
        const int64_t to = std::min<int64_t>(std::max(x1, x2), static_cast<int64_t>(fwidth) - 1);
        for (int64_t x = from; x <= to; ++x) {
            const double y = y1 + static_cast<double>(dy) * (x - x1) / static_cast<double>(dx);
            setPixel(static_cast<int>(x), static_cast<int>(std::nearbyint(y)), c);
        }
    }
}

void TrawBitmap24::darken(int col, int row, double percent) {
    if (!(percent > 0) || col < 0 || col >= fwidth || row < 0 || row >= fheight || !getPt()) return;
    uint8_t* p = pixelAt(col, row);
    const double f = 1 - percent / 100;
    for (int i = 0; i < 3; ++i) p[i] = roundByte(p[i] * f);
}

void TrawBitmap24::darken(double percent) {
    for (int r = 0; r < fheight; ++r)
        for (int c = 0; c < fwidth; ++c) setPixel(c, r, percent, 0, 0, 0);
}

void TrawBitmap24::lighten(int col, int row, double percent) {
    setPixel(col, row, percent, 255, 255, 255);
}

void TrawBitmap24::lighten(double percent) {
    for (int r = 0; r < fheight; ++r)
        for (int c = 0; c < fwidth; ++c) setPixel(c, r, percent, 255, 255, 255);
}

void TrawBitmap24::makeGrey(int col, int row) {
    if (col < 0 || col >= fwidth || row < 0 || row >= fheight || !getPt()) return;
    uint8_t* p = pixelAt(col, row);
    const auto grey = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    p[0] = p[1] = p[2] = grey;
}

void TrawBitmap24::makeGrey() {
    for (int r = 0; r < fheight; ++r)
        for (int c = 0; c < fwidth; ++c) makeGrey(c, r);
}

void TrawBitmap24::makeMonochrome(int colour) {
    if (colour == 0) {
        makeGrey();
        return;
    }
    if (!getPt()) return;
    const Tbgr target = bgr(colour);
    for (int r = 0; r < fheight; ++r)
        for (int c = 0; c < fwidth; ++c) {
            uint8_t* p = pixelAt(c, r);
            const int d = (p[0] + p[1] + p[2]) / 3;
            Tbgr out;
            ::FadeColour(bgr(255, 255, 255), target, (255 - d) / 255.0 * 100, out);
            std::memcpy(p, &out, 3);
        }
}

// ---- blending whole bitmaps ----

void TrawBitmap24::blend(TrawBitmap24& source, double percent) {
    if (source.width() != fwidth || source.height() != fheight) return;
    for (int r = 0; r < fheight; ++r)
        for (int c = 0; c < fwidth; ++c) {
            Tbgr s;
            source.getPixel(c, r, s);
            setPixel(c, r, percent, s.red, s.green, s.blue);
        }
}

void TrawBitmap24::blend(TrawBitmap24& source, double percent, bool whiteIsTransparent, int left, int top) {
    blend(source, percent, whiteIsTransparent ? 0xFFFFFF : -1, left, top);
}

void TrawBitmap24::blend(TrawBitmap24& source, double percent, int TransparentColour, int left, int top) {
    if (source.width() != fwidth || source.height() != fheight) return;
    for (int r = 0; r < fheight; ++r)
        for (int c = 0; c < fwidth; ++c) {
            Tbgr s;
            source.getPixel(c, r, s);
            if (TransparentColour >= 0 && colouri(s) == TransparentColour) continue;
            const int64_t tx = static_cast<int64_t>(left) + c, ty = static_cast<int64_t>(top) + r;
            if (tx < 0 || tx >= fwidth || ty < 0 || ty >= fheight) continue;
            setPixel(static_cast<int>(tx), static_cast<int>(ty), percent, s.red, s.green, s.blue);
        }
}

// ---- drawing this bitmap into another ----

void TrawBitmap24::Draw(TrawBitmap24& target, int x, int y, int percent) {
    Draw(target, x, y, percent, -1);
}

void TrawBitmap24::Draw(TrawBitmap24& target, int x, int y, int percent, int transparentColour) {
    if (isEmpty() || target.isEmpty() || !getPt() || !target.getPt()) return;
    const ClipTest clip(target.dc());
    for (int r = 0; r < fheight; ++r) {
        const int64_t ty = static_cast<int64_t>(y) + r;
        if (ty < 0 || ty >= target.height()) continue;
        for (int c = 0; c < fwidth; ++c) {
            const int64_t tx = static_cast<int64_t>(x) + c;
            if (tx < 0 || tx >= target.width() || !clip.visible(static_cast<int>(tx), static_cast<int>(ty)))
                continue;
            Tbgr s;
            std::memcpy(&s, pixelAt(c, r), 3);
            if (transparentColour >= 0 && colouri(s) == transparentColour) continue;
            target.setPixel(static_cast<int>(tx), static_cast<int>(ty), s, percent);
        }
    }
}

void TrawBitmap24::Draw(TrawBitmap24& target, const TRect& box, int percent) {
    // Sides and offsets in 64 bits: a box may reach from one end of the integers to the other.
    const int64_t bw = static_cast<int64_t>(box.Right) - box.Left,
                  bh = static_cast<int64_t>(box.Bottom) - box.Top;
    if (bw <= 0 || bh <= 0 || isEmpty() || !target.getPt()) return;
    const int x0 = std::max(box.Left, 0), x1 = std::min(box.Right, target.width());
    const int y0 = std::max(box.Top, 0), y1 = std::min(box.Bottom, target.height());
    for (int ty = y0; ty < y1; ++ty) {
        const double sy =
            static_cast<double>(static_cast<int64_t>(ty) - box.Top) / static_cast<double>(bh) * fheight;
        for (int tx = x0; tx < x1; ++tx) {
            const double sx =
                static_cast<double>(static_cast<int64_t>(tx) - box.Left) / static_cast<double>(bw) * fwidth;
            Tbgr c;
            getPixelD(sx, sy, c);
            if (percent <= 99) {
                Tbgr t, mixed;
                target.getPixel(tx, ty, t);
                ::FadeColour(t, c, percent, mixed);
                c = mixed;
            }
            target.setPixel(tx, ty, c);
        }
    }
}

void TrawBitmap24::DrawD(TrawBitmap24& target, double x, double y, int percent, int transparentColour) {
    drawD(target, x, y, 1, percent, transparentColour);
}

void TrawBitmap24::DrawD(TrawBitmap24& target, double x, double y, double multiply, int percent) {
    drawD(target, x, y, multiply, percent, -1);
}

void TrawBitmap24::DrawD(TrawBitmap24& target, double x, double y, double multiply, int percent,
                         const TRect& within) {
    drawD(target, x, y, multiply, percent, -1, &within);
}

void TrawBitmap24::drawD(TrawBitmap24& target, double x, double y, double multiply, int percent,
                         int transparentColour, const TRect* within) {
    if (!std::isfinite(multiply) || multiply <= 0 || isEmpty() || target.isEmpty() || !target.getPt()) return;
    x = tame(x);
    y = tame(y);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const double fx = x - x0, fy = y - y0;
    const double outWd = std::nearbyint(fwidth * multiply), outHd = std::nearbyint(fheight * multiply);
    if (outHd < 0 || outWd < 0) return;
    // Only the part that can land on the target is walked.
    const int outW = static_cast<int>(std::min(outWd, 1e9)), outH = static_cast<int>(std::min(outHd, 1e9));
    int iFrom = std::max(0, -y0), iTo = std::min(outH, target.height() - 1 - y0);
    int jFrom = std::max(0, -x0), jTo = std::min(outW, target.width() - 1 - x0);
    // A column's and a row's samples depend on them alone: a part is drawn as the whole would be.
    if (within) {
        iFrom = std::max(iFrom, within->Top - y0);
        iTo = std::min(iTo, within->Bottom - 1 - y0);
        jFrom = std::max(jFrom, within->Left - x0);
        jTo = std::min(jTo, within->Right - 1 - x0);
    }
    if (iFrom > iTo || jFrom > jTo || !getPt()) return;
    const ClipTest clip(target.dc());
    // Each target pixel is the edge-aware sample (getPixelD with the target pixel standing for
    // everything outside this bitmap) at (j / multiply - fx, i / multiply - fy), blended by
    // dCnt x percent / 4 as setPixel does. The sample's cell and fractions depend on the column
    // and the row alone: worked out once per column and once per row.
    struct Step {
        int cell;
        double frac;
    };
    auto stepOf = [](double v) {
        v = tame(v);
        // v > -1 always here: fx and fy lie in 0..1 and j, i are not negative.
        return v >= 0 ? Step{static_cast<int>(v), v - static_cast<int>(v)} : Step{-1, v + 1};
    };
    // lerpByte and roundByte where the result cannot leave 0..255 (fractions in 0..1, shares of
    // 0..99 per cent): the same values, without the library calls in the loop.
    auto lerp = [](int a, int b, double t) {
        return static_cast<uint8_t>(static_cast<int>(a + (b - a) * t));
    };
    const bool plainShares = percent >= 0 && percent < 100;
    // The share of each sample count.
    int shares[5];
    for (int k = 0; k < 5; ++k) shares[k] = static_cast<int>(std::nearbyint(k * percent / 4.0));
    // The columns' and the rows' working lists, kept by the thread from one paste to the next: a
    // frame pastes tens of thousands of labels.
    thread_local std::vector<Step> cols;
    thread_local std::vector<int> pairAt;
    thread_local std::vector<std::pair<int, int>> spans;
    cols.resize(static_cast<size_t>(jTo - jFrom + 1));
    for (int j = jFrom; j <= jTo; ++j) cols[j - jFrom] = stepOf(j / multiply - fx);
    // Per column, the byte offset of its left sample where it has two inside this bitmap (the
    // usual case, read straight from the rows), else -1.
    pairAt.resize(cols.size());
    for (size_t k = 0; k < cols.size(); ++k)
        pairAt[k] = cols[k].cell >= 0 && cols[k].cell + 1 < fwidth && cols[k].frac > 0 ? 3 * cols[k].cell : -1;
    const int w = fwidth, h = fheight;
    // The blend of a plain share: round(t + (s - t) pc / 100), halves to even, in whole numbers.
    // The exact value is a multiple of 1/100 and its floating-point form is off by far less than
    // 1/100, so both round alike.
    const uint8_t* const hundredths = roundedHundredths().data();
    auto blendInt = [hundredths](int t, int s, int pc) {
        return hundredths[100 * t + (s - t) * pc]; // pc in 0..99: the index lies in 0..25500
    };
    // lerp of two equal values is that value: most of a label is its plain box.
    auto lerp3 = [&](const Tbgr& a, const Tbgr& b, double t) {
        if (a.blue == b.blue && a.green == b.green && a.red == b.red) return a;
        return Tbgr{lerp(a.blue, b.blue, t), lerp(a.green, b.green, t), lerp(a.red, b.red, t)};
    };
    bool fourAtOnce = false;
#ifdef KX_RAW_SSE2
    // Four pixels at a time where all four samples of each lie inside this bitmap: the columns'
    // fractions side by side.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    fourAtOnce = avx2 && vectorPaste;
    thread_local std::vector<double> fracs;
    if (fourAtOnce) {
        fracs.resize(cols.size());
        for (size_t k = 0; k < cols.size(); ++k) fracs[k] = cols[k].frac;
    }
#endif
    // The plain paste of another bitmap: each sample whose cells all lie inside this bitmap is read
    // straight from its rows, with the counts' shares blended in whole numbers. Plain locals: the
    // byte stores into the target may alias anything that lives in memory.
    const bool plainPaste = plainShares && transparentColour < 0 && &target != this;
    const Step* const colSteps = cols.data();
    const uint8_t* const src = getPt() ? pixelAt(0, 0) : nullptr;
    const intptr_t srcRowL = rowL;
    int lastCnt = 0;
    bool pasted = false;
    uint8_t box[3] = {0, 0, 0};
    uint64_t boxPair = 0; // two pixels of the box's colour, as twoPixels reads them
    uint8_t boxBlend[3][256];
    bool boxKnown = false, boxTables = false;
    for (int i = iFrom; i <= iTo; ++i) {
        const int ty = y0 + i;
        const Step rs = stepOf(i / multiply - fy);
        const int r0 = rs.cell;
        const double fyi = rs.frac;
        // Rows r0 and r0 + 1 of this bitmap, null outside it; read live, so that a bitmap drawn onto
        // itself reads what earlier pixels wrote, as pixel by pixel.
        const uint8_t* row0 = r0 >= 0 && r0 < h ? pixelAt(0, r0) : nullptr;
        const uint8_t* row1 = r0 + 1 >= 0 && r0 + 1 < h ? pixelAt(0, r0 + 1) : nullptr;
        uint8_t* out = target.rowPt(ty);
        // The row's visible columns, left to right.
        clip.rowSpans(ty, x0 + jFrom, x0 + jTo + 1, spans);
        if (plainPaste && row0 && (fyi <= 0 || row1) && src) {
            const int sh1 = shares[1], sh2 = shares[2], sh4 = shares[4];
            if (!boxKnown && outW * (iTo - iFrom + 1) >= 1024) {
                // The colour of the label's corner, most likely its box, and one by one its blend
                // with every byte value at the share of four samples (four at a time works the box's
                // blend out as any sample's).
                std::memcpy(box, src, 3);
                const uint8_t boxTwice[6] = {box[0], box[1], box[2], box[0], box[1], box[2]};
                boxPair = twoPixels(boxTwice);
                boxKnown = true;
                boxTables = !fourAtOnce;
                if (boxTables)
                    for (int ch = 0; ch < 3; ++ch)
                        for (int v = 0; v < 256; ++v) boxBlend[ch][v] = blendInt(v, box[ch], sh4);
            }
            const size_t nSpans = spans.size();
            const int* const pairs = pairAt.data();
            for (size_t k = 0; k < nSpans; ++k) {
                const int spanFrom = spans[k].first, spanTo = spans[k].second;
                for (int tx = spanFrom; tx < spanTo; ++tx) {
#ifdef KX_RAW_SSE2
                    if (fourAtOnce && fyi > 0 && spanTo - tx >= 4) {
                        const int done = pasteFourAvx2(row0, srcRowL, pairs + (tx - x0 - jFrom), r0 + 2 < h,
                                                       fracs.data() + (tx - x0 - jFrom), fyi, sh4, boxPair,
                                                       out + 3 * tx, spanTo - tx);
                        if (done > 0) {
                            tx += done - 1;
                            lastCnt = 4;
                            pasted = true;
                            continue;
                        }
                    }
#endif
                    const int pair = pairs[tx - x0 - jFrom];
                    if (fyi > 0 && pair >= 0) {
                        // Four samples inside this bitmap, most often: each row's two pixels read
                        // as one number.
                        uint8_t* t = out + 3 * tx;
                        const uint8_t* a = row0 + pair;
                        const uint64_t upper = twoPixels(a), lower = twoPixels(a + srcRowL);
                        if (boxTables && upper == boxPair && lower == boxPair) {
                            // Inside the plain box all four samples are its colour: the blend is a
                            // look-up of the target byte.
                            t[0] = boxBlend[0][t[0]];
                            t[1] = boxBlend[1][t[1]];
                            t[2] = boxBlend[2][t[2]];
                            lastCnt = 4;
                            pasted = true;
                            continue;
                        }
#ifdef KX_RAW_SSE2
                        int sample[3];
                        sampleFour(upper, lower, colSteps[tx - x0 - jFrom].frac, fyi, sample);
                        t[0] = blendInt(t[0], sample[0], sh4);
                        t[1] = blendInt(t[1], sample[1], sh4);
                        t[2] = blendInt(t[2], sample[2], sh4);
                        lastCnt = 4;
                        pasted = true;
                        continue;
#endif
                    }
                    const Step cs = colSteps[tx - x0 - jFrom];
                    const int c0 = cs.cell;
                    const double fxj = cs.frac;
                    uint8_t* t = out + 3 * tx;
                    if (c0 < 0 || c0 + (fxj > 0 ? 1 : 0) >= w) {
                        // A sample reaching past the side: the general way below.
                        const Tbgr initial{t[0], t[1], t[2]};
                        auto read = [&](const uint8_t* row, int c) {
                            if (!row || c < 0 || c >= w) return initial;
                            return Tbgr{row[3 * c], row[3 * c + 1], row[3 * c + 2]};
                        };
                        int cnt = 1;
                        Tbgr sp = read(row0, c0);
                        Tbgr p01;
                        if (fyi > 0) {
                            p01 = read(row1, c0);
                            ++cnt;
                        }
                        if (fxj > 0) {
                            ++cnt;
                            sp = lerp3(sp, read(row0, c0 + 1), fxj);
                            if (fyi > 0) {
                                ++cnt;
                                p01 = lerp3(p01, read(row1, c0 + 1), fxj);
                            }
                        }
                        if (fyi > 0) sp = lerp3(sp, p01, fyi);
                        const int pc = shares[cnt];
                        t[0] = blendInt(t[0], sp.blue, pc);
                        t[1] = blendInt(t[1], sp.green, pc);
                        t[2] = blendInt(t[2], sp.red, pc);
                        lastCnt = cnt;
                        pasted = true;
                        continue;
                    }
                    const uint8_t* a = src + srcRowL * r0 + 3 * c0;
                    int s0 = a[0], s1 = a[1], s2 = a[2];
                    int pc = sh1, cnt = 1;
                    if (fxj > 0) {
                        const uint8_t* b = a + 3;
                        if (b[0] != s0 || b[1] != s1 || b[2] != s2) {
                            s0 = lerp(s0, b[0], fxj);
                            s1 = lerp(s1, b[1], fxj);
                            s2 = lerp(s2, b[2], fxj);
                        }
                        pc = sh2;
                        cnt = 2;
                    }
                    if (fyi > 0) {
                        const uint8_t* c = a + srcRowL;
                        int q0 = c[0], q1 = c[1], q2 = c[2];
                        if (fxj > 0) {
                            const uint8_t* d = c + 3;
                            if (d[0] != q0 || d[1] != q1 || d[2] != q2) {
                                q0 = lerp(q0, d[0], fxj);
                                q1 = lerp(q1, d[1], fxj);
                                q2 = lerp(q2, d[2], fxj);
                            }
                            pc = sh4;
                            cnt = 4;
                        } else {
                            pc = sh2;
                            cnt = 2;
                        }
                        if (q0 != s0 || q1 != s1 || q2 != s2) {
                            s0 = lerp(s0, q0, fyi);
                            s1 = lerp(s1, q1, fyi);
                            s2 = lerp(s2, q2, fyi);
                        }
                    }
                    t[0] = blendInt(t[0], s0, pc);
                    t[1] = blendInt(t[1], s1, pc);
                    t[2] = blendInt(t[2], s2, pc);
                    lastCnt = cnt;
                    pasted = true;
                }
            }
            continue;
        }
        for (const auto& span : spans)
            for (int tx = span.first; tx < span.second; ++tx) {
                const int j = tx - x0;
                uint8_t* t = out + 3 * tx;
                const Tbgr initial{t[0], t[1], t[2]};
                const Step cs = cols[j - jFrom];
                const int c0 = cs.cell;
                const double fxj = cs.frac;
                auto read = [&](const uint8_t* row, int c) {
                    if (!row || c < 0 || c >= w) return initial;
                    return Tbgr{row[3 * c], row[3 * c + 1], row[3 * c + 2]};
                };
                int cnt = 1;
                Tbgr s = read(row0, c0);
                if (fxj > 0 || fyi > 0) {
                    Tbgr p01;
                    if (fyi > 0) {
                        p01 = read(row1, c0);
                        ++cnt;
                    }
                    if (fxj > 0) {
                        const Tbgr p10 = read(row0, c0 + 1);
                        ++cnt;
                        s = lerp3(s, p10, fxj);
                        if (fyi > 0) {
                            const Tbgr p11 = read(row1, c0 + 1);
                            ++cnt;
                            p01 = lerp3(p01, p11, fxj);
                        }
                    }
                    if (fyi > 0) s = lerp3(s, p01, fyi);
                }
                dCnt = cnt;
                if (transparentColour >= 0 && colouri(s) == transparentColour) continue;
                const int pc = shares[cnt];
                if (plainShares) {
                    t[0] = blendInt(t[0], s.blue, pc);
                    t[1] = blendInt(t[1], s.green, pc);
                    t[2] = blendInt(t[2], s.red, pc);
                } else if (pc < 100) {
                    t[0] = roundByte(t[0] + (s.blue - t[0]) * static_cast<double>(pc) / 100);
                    t[1] = roundByte(t[1] + (s.green - t[1]) * static_cast<double>(pc) / 100);
                    t[2] = roundByte(t[2] + (s.red - t[2]) * static_cast<double>(pc) / 100);
                } else {
                    t[0] = s.blue;
                    t[1] = s.green;
                    t[2] = s.red;
                }
            }
    }
    if (pasted) dCnt = lastCnt;
}

// ---- TbitmapBin ----

TbitmapBin::~TbitmapBin() {
    close();
}

bool TbitmapBin::open(const std::string& filename) {
    int nf = -1;
    if (!r_fileBase::fileOpen(nf, filename)) return false;
    int32_t head[6] = {};
    const int64_t size = r_fileBase::filesize(nf);
    const bool read = r_fileBase::FileRead(nf, head, sizeof head) == static_cast<int>(sizeof head);
    const int w = head[0], hh = head[1], depth = head[2], rowL = head[3], frame = head[4], cnt = head[5];
    // The header must describe 24-bit frames that the file really holds.
    const bool valid = read && w > 0 && hh > 0 && depth == 24 && rowL == rowLength24(w) && rowL > 0 &&
                       static_cast<int64_t>(rowL) * hh == frame && cnt >= 0 &&
                       24 + static_cast<int64_t>(cnt) * frame <= size;
    if (!valid) {
        r_fileBase::FileClose(nf);
        return false;
    }
    close();
    f = nf;
    fwidth = w;
    fheight = hh;
    fdepth = depth;
    frowL = rowL;
    fsize = frame;
    fcount = cnt;
    fHeaderSize = 24;
    return true;
}

void TbitmapBin::close() {
    temp.reset();
    if (f >= 0) r_fileBase::FileClose(f);
    f = -1;
}

bool TbitmapBin::extract(TrawBitmap24& rb, int index) {
    if (f < 0 || index < 0 || index >= fcount) return false;
    rb.clear();
    if (rb.width() != fwidth || rb.height() != fheight) {
        rb.setsize(0, 0);
        rb.setWid(fwidth);
        rb.setHei(fheight);
    }
    uint8_t* bits = static_cast<uint8_t*>(rb.imageData());
    if (!bits || rb.imageSize() != fsize) return false;
    const int64_t at = fHeaderSize + static_cast<int64_t>(index) * fsize;
    if (at > INT32_MAX || !r_fileBase::FileSeek(f, static_cast<int>(at))) return false;
    if (r_fileBase::FileRead(f, bits, static_cast<uint32_t>(fsize)) != fsize) return false;
    // The frame's rows are bottom-up, as in a BMP file: turn them round in place.
    std::vector<uint8_t> swap(frowL);
    for (int top = 0, bottom = fheight - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = rb.rowPt(top);
        uint8_t* b = rb.rowPt(bottom);
        std::memcpy(swap.data(), a, frowL);
        std::memcpy(a, b, frowL);
        std::memcpy(b, swap.data(), frowL);
    }
    return true;
}

bool TbitmapBin::extract(TrawBitmap24& rb, int index, int width) {
    if (width <= 0 || width >= fwidth) return extract(rb, index);
    if (f < 0 || index < 0 || index >= fcount) return false;
    // Never an empty picture: a frame shrunk to a sliver keeps one row.
    const int th =
        std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(width) * fheight / fwidth)));
    if (rb.width() != width || rb.height() != th) {
        rb.setWid(width);
        rb.setHei(th);
    }
    if (!temp) temp = std::make_unique<TrawBitmap24>();
    if (!extract(*temp, index)) return false;
    HDC d = rb.dc();
    if (!d) return false;
    temp->Draw(d, Rect(0, 0, rb.width(), rb.height()));
    return true;
}

void TbitmapBin::getcolour24(int index, int col, int row, uint8_t& r, uint8_t& g, uint8_t& b) {
    if (f < 0 || index < 0 || index >= fcount || col < 0 || col >= fwidth || row < 0 || row >= fheight)
        return;
    const int64_t at =
        fHeaderSize + static_cast<int64_t>(fsize) * index + static_cast<int64_t>(frowL) * row + 3 * col;
    uint8_t px[3];
    if (at > INT32_MAX || !r_fileBase::FileSeek(f, static_cast<int>(at)) ||
        r_fileBase::FileRead(f, px, 3) != 3)
        return;
    b = px[0];
    g = px[1];
    r = px[2];
}

bool TbitmapBin::MakeFromFiles(const std::string& target, int wid, int hei, int depth,
                               const TStringList& files) {
    const int rowL = rowLength24(wid);
    const int64_t frame = rowL > 0 && hei > 0 ? imageBytes(rowL, hei) : -1;
    if (depth != 24 || wid <= 0 || frame <= 0) return false;
    int out = -1;
    if (!r_fileBase::fileCreate(out, target)) return false;
    const int32_t head[6] = {wid, hei, depth, rowL, static_cast<int32_t>(frame), files.Count()};
    bool ok = r_fileBase::FileWrite(out, head, sizeof head);
    fHeaderSize = 24;
    std::vector<uint8_t> buf(static_cast<size_t>(frame));
    for (int i = 0; ok && i < files.Count(); ++i) {
        int src = -1;
        if (!r_fileBase::fileOpen(src, files.Strings(i))) {
            ok = false;
            break;
        }
        // Each source must be a plain 24-bit BMP of the frame's size, its rows right after the
        // 54 header bytes: those rows are the frame as it is stored.
        uint8_t hdr[54];
        BITMAPFILEHEADER fhd;
        BITMAPINFOHEADER ihd;
        ok = r_fileBase::FileRead(src, hdr, 54) == 54;
        std::memcpy(&fhd, hdr, 14);
        std::memcpy(&ihd, hdr + 14, 40);
        ok = ok && fhd.bfType == 0x4D42 && fhd.bfOffBits == 54 && ihd.biSize == 40 && ihd.biBitCount == 24 &&
             ihd.biCompression == BI_RGB && ihd.biWidth == wid && ihd.biHeight == hei &&
             r_fileBase::filesize(src) >= 54 + frame &&
             r_fileBase::FileRead(src, buf.data(), static_cast<uint32_t>(frame)) == frame &&
             r_fileBase::FileWrite(out, buf.data(), static_cast<uint32_t>(frame));
        r_fileBase::FileClose(src);
    }
    r_fileBase::FileClose(out);
    if (!ok) DeleteFile(target);
    return ok;
}

// ---- TbitmapMono ----

namespace {
int rowLength1(int width) {
    const int64_t r = ((static_cast<int64_t>(width) + 7) / 8 + 3) / 4 * 4;
    return r > INT32_MAX ? 0 : static_cast<int>(r);
}
} // namespace

TbitmapMono::TbitmapMono() {
    colours[0] = RGBQUAD{0, 0, 0, 0};
    colours[1] = RGBQUAD{255, 255, 255, 0};
}

TbitmapMono::~TbitmapMono() {
    clear();
}

void TbitmapMono::clear() {
    doclear(true);
}

void TbitmapMono::doclear(bool resetSize) {
    if (customPen) blackPen();
    if (fdc) {
        SelectObject(fdc, saveH);
        DeleteObject(h);
        DeleteDC(fdc);
    } else if (h) {
        DeleteObject(h);
    }
    h = nullptr;
    saveH = nullptr;
    fdc = nullptr;
    fpt = nullptr;
    if (resetSize) {
        fwidth = fheight = 0;
        fImageSize = 0;
    }
}

void TbitmapMono::setwidth(int Value) {
    fwidth = Value;
    init();
}

void TbitmapMono::setHeight(int Value) {
    fheight = Value;
    init();
}

void TbitmapMono::setSize(int width, int height) {
    fwidth = width;
    fheight = height;
    init();
}

void TbitmapMono::init() {
    doclear(false);
    // A side of 0 or less leaves no pixel memory behind, so that no row of the old size can be
    // reached through the new one.
    const int r = rowLength1(fwidth);
    const int64_t n = fwidth > 0 && fheight > 0 && r > 0 ? imageBytes(r, fheight) : -1;
    if (n < 0) {
        fImageSize = 0;
        return;
    }
    rowL = r;
    fImageSize = static_cast<int>(n);
    fh = BITMAPFILEHEADER{};
    fh.bfType = 0x4D42;
    fh.bfSize = static_cast<uint32_t>(fImageSize) + 62;
    fh.bfOffBits = 62;
    bi = BITMAPINFO{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = fwidth;
    bi.bmiHeader.biHeight = fheight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 1;
    bi.bmiHeader.biCompression = BI_RGB;
    bi.bmiHeader.biSizeImage = static_cast<uint32_t>(fImageSize);
}

HBITMAP TbitmapMono::getBitmap() {
    if (!h && fImageSize > 0) {
        bi.bmiColors[0] = colours[0];
        bi.bmiColors[1] = colours[1];
        void* bits = nullptr;
        h = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits);
        fpt = h ? static_cast<uint8_t*>(bits) : nullptr;
    }
    return h;
}

HDC TbitmapMono::getBMdc() {
    getBitmap();
    if (h && !fdc) {
        fdc = CreateCompatibleDC(nullptr);
        saveH = SelectObject(fdc, h);
        SetDIBColorTable(fdc, 0, 2, colours);
    }
    return fdc;
}

void TbitmapMono::fillBlack() {
    if (getBitmap()) std::memset(fpt, 0, static_cast<size_t>(fImageSize));
}

void TbitmapMono::fillWhite() {
    if (getBitmap()) std::memset(fpt, 255, static_cast<size_t>(fImageSize));
}

void TbitmapMono::selectPen(HPEN pen) {
    HDC d = getBMdc();
    if (!d) return;
    HGDIOBJ old = SelectObject(d, pen);
    if (customPen) DeleteObject(old);
    customPen = nullptr;
}

void TbitmapMono::blackPen() {
    selectPen(GetStockObject(BLACK_PEN));
}

void TbitmapMono::whitePen() {
    selectPen(GetStockObject(WHITE_PEN));
}

void TbitmapMono::blackBrush() {
    if (HDC d = getBMdc()) SelectObject(d, GetStockObject(BLACK_BRUSH));
}

void TbitmapMono::whiteBrush() {
    if (HDC d = getBMdc()) SelectObject(d, GetStockObject(WHITE_BRUSH));
}

void TbitmapMono::solidPen(int width, int colour) {
    HDC d = getBMdc();
    if (!d) return;
    HPEN pen = CreatePen(PS_SOLID, width, static_cast<COLORREF>(colour) & 0xFFFFFF);
    HGDIOBJ old = SelectObject(d, pen);
    if (customPen) DeleteObject(old);
    customPen = pen;
}

uint8_t* TbitmapMono::byteAt(int col, int row) {
    if (!inRange(col, row) || !getBitmap()) return nullptr;
    return fpt + static_cast<intptr_t>(rowL) * row + col / 8;
}

bool TbitmapMono::isWhite(int col, int row) {
    const uint8_t* p = byteAt(col, row);
    return p && (*p & (0x80 >> (col % 8)));
}

void TbitmapMono::setPixel(int col, int row, bool white) {
    uint8_t* p = byteAt(col, row);
    if (!p) return;
    const auto bit = static_cast<uint8_t>(0x80 >> (col % 8));
    *p = white ? (*p | bit) : (*p & ~bit);
}

void TbitmapMono::invert(int col, int row) {
    if (uint8_t* p = byteAt(col, row)) *p ^= static_cast<uint8_t>(0x80 >> (col % 8));
}

uint8_t* TbitmapMono::getRow(int index) {
    if (index < 0 || index >= fheight || !getBitmap()) return nullptr;
    return fpt + static_cast<intptr_t>(rowL) * index;
}

void TbitmapMono::Draw(HDC target, int x, int y) {
    if (HDC d = getBMdc()) BitBlt(target, x, y, fwidth, fheight, d, 0, 0, SRCCOPY);
}

bool TbitmapMono::savetofile(const std::string& filename) {
    if (!fpt || fImageSize <= 0) return false;
    int f = -1;
    if (!r_fileBase::fileCreate(f, filename)) return false;
    bool ok = r_fileBase::FileWrite(f, &fh, 14) && r_fileBase::FileWrite(f, &bi.bmiHeader, 40) &&
              r_fileBase::FileWrite(f, colours, 8);
    for (int row = fheight - 1; ok && row >= 0; --row) ok = r_fileBase::FileWrite(f, getRow(row), rowL);
    r_fileBase::FileClose(f);
    return ok;
}

bool TbitmapMono::saveToMem(TStream& s) {
    try {
        s.setSize(static_cast<int64_t>(fImageSize) + 62);
        s.Seek(0, soFromBeginning);
        s.WriteBuffer(&fh, 14);
        s.WriteBuffer(&bi.bmiHeader, 40);
        s.WriteBuffer(colours, 8);
        bool ok = fpt != nullptr;
        try {
            for (int row = fheight - 1; ok && row >= 0; --row) s.WriteBuffer(getRow(row), rowL);
        } catch (...) {
            ok = false;
        }
        s.Seek(0, soFromBeginning);
        return ok;
    } catch (...) {
        return false;
    }
}

bool TbitmapMono::load(TStream& s) {
    err.clear();
    const int64_t size = s.Size();
    BmpHeaders b;
    if (!readBmpHeaders(s, size, 1, b, err)) return false;
    const BITMAPINFOHEADER& hd = b.hd;
    // The two palette entries follow the info header, whatever its version.
    RGBQUAD pal[2];
    if (b.afterInfo + 8 > size || s.Seek(b.afterInfo, soFromBeginning) != b.afterInfo ||
        !readAll(s, pal, 8)) {
        err = "BMP palette cut short";
        return false;
    }
    const int r = rowLength1(b.width);
    const int64_t n = r > 0 ? imageBytes(r, b.height) : -1;
    if (n < 0) {
        err = "BMP of " + IntToStr(b.width) + " x " + IntToStr(b.height) + " pixels too large";
        return false;
    }
    if (!bmpRowsPresent(size, b, b.afterInfo + 8, n, err)) return false;
    std::vector<uint8_t> rows(static_cast<size_t>(n));
    if (!readBmpRows(s, b, n, rows.data(), err)) return false;
    // The new pixel memory comes first: without it the old picture stays.
    void* bits = nullptr;
    HBITMAP nh = newPixels(b.width, b.height, 1, pal, bits);
    if (!nh) {
        err = "no pixel memory for a BMP of " + IntToStr(b.width) + " x " + IntToStr(b.height) + " pixels";
        return false;
    }
    doclear(true);
    colours[0] = pal[0];
    colours[1] = pal[1];
    fwidth = b.width;
    fheight = b.height;
    init();
    bi.bmiHeader.biXPelsPerMeter = hd.biXPelsPerMeter;
    bi.bmiHeader.biYPelsPerMeter = hd.biYPelsPerMeter;
    bi.bmiColors[0] = colours[0];
    bi.bmiColors[1] = colours[1];
    h = nh;
    fpt = static_cast<uint8_t*>(bits);
    for (int row = 0; row < fheight; ++row) {
        const int stored = b.topDown ? row : fheight - 1 - row;
        std::memcpy(getRow(row), rows.data() + static_cast<intptr_t>(rowL) * stored, rowL);
    }
    return true;
}

bool TbitmapMono::loadFromfile(const std::string& filename) {
    err = "cannot open " + filename;
    return readFileThrough(filename, [this](TStream& s) { return load(s); });
}

bool TbitmapMono::LoadFromMem(TStream& s) {
    try {
        return load(s);
    } catch (...) {
        err = "BMP cannot be read";
        return false;
    }
}
