/*
 * Decodes picture files, streams and bitmaps through the imaging codecs, hands out extracts as
 * pixels or bitmaps, draws them and saves them. A Twic first reads just the header and the
 * calibration; makeDecoding creates the decoder, a Twic2, when pixels are first needed. Pixels
 * land in the buffer of the one global wicBase, and getImage copies them on to its shared bitmap.
 * The next extract of whichever picture overwrites both, so use or copy a result before asking for
 * another. Nothing here locks these buffers, so callers must not use pictures on several threads
 * at once.
 */
#include "r_wic.h"

#include "gdi.h"
#include "graphics.h"
#include "r_BitBase.h"
#include "r_bitmapRaw.h"
#include "sysutils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Made by the first Twic and shared by the later ones until r_wic_finalization deletes it.
TwicBase* wicBase = nullptr;

namespace {

// The file-type code of a name (3 BMP, 4 TIFF, 5 JPEG, 140 PNG, 161 GIF ...).
int fileTypeOf(const std::string& name) {
    // With os present its answer is final; the extension is tried below only without os and when
    // getfiletype returns 0, so "A.PNG" is lowered to ".png" and gives 140.
    if (os) return os->getFileType(name);
    const int t = getfiletype(name);
    if (t != 0) return t;
    const std::string ext = LowerCase(ExtractFileExt(name));
    return ext == ".png" ? 140 : (ext == ".gif" ? 161 : 0);
}

// Names the codec to save with. Types without one here, GIF among them, give an empty name, which
// the saving of a part replaces by bmp.
std::string codecFormat(int ftype) {
    switch (ftype) {
    case 3:
        return "bmp";
    case 4:
        return "tiff";
    case 5:
        return "jpeg";
    case 140:
        return "png";
    default:
        return "";
    }
}

// The size (and for BMP and TIFF the depth) that the header of a file or stream of that type gives;
// other types leave them as they are.
template <class Source> void headerSize(Source& from, int ftype, int& width, int& height, int& depth) {
    switch (ftype) {
    case 3:
        // The height INT32_MIN has no positive counterpart in an int, so it stays negative;
        // changeFile and changeMem then turn it into 0, and the decoder supplies the size.
        GetBmpSize(from, width, height, depth);
        // A negative height marks rows stored top down; the picture is as tall either way.
        if (height < 0 && height != INT32_MIN) height = -height;
        break;
    case 4:
        GetTifSize(from, width, height, depth);
        break;
    case 5:
        // JPEG and PNG leave depth alone, so it keeps the 24 that the callers set beforehand.
        GetJPGSize(from, width, height);
        break;
    case 140:
        GetPNGSize(from, width, height);
        break;
    default:
        break;
    }
}

// Whether a BMP, JPEG or GIF stream ends before the picture it declares does. The decoders fill
// what such a file lacks (grey rows, a repeated line) and call it decoded: a picture cut short is
// refused instead, so that nothing stands in for what the file lost. PNG and TIFF decoders refuse
// such files themselves.
bool cutShort(TStream& s, int ftype) {
    // Moves the stream's position; makeDecoding puts that of a caller's stream back. A stream that
    // cannot be positioned is reported as not cut, which leaves the verdict to the decoder.
    const int64_t size = s.Size();
    if (s.Seek(0, soFromBeginning) != 0) return false;
    uint8_t head[34] = {};
    const int64_t got = s.Read(head, sizeof head);
    // Little-endian, as BMP stores its numbers: the bytes 36 00 00 00 (hex) give 54.
    const auto u32 = [&](int at) {
        return static_cast<uint32_t>(head[at]) | static_cast<uint32_t>(head[at + 1]) << 8 |
               static_cast<uint32_t>(head[at + 2]) << 16 | static_cast<uint32_t>(head[at + 3]) << 24;
    };
    // All 34 bytes are needed, because the compression field ends at byte 33.
    if (ftype == 3 && got == sizeof head && head[0] == 'B' && head[1] == 'M') {
        // Uncompressed rows (plain or with bit fields) have a known length; run-length ones do not.
        const uint32_t compression = u32(30);
        if (compression != 0 && compression != 3) return false;
        const int64_t width = static_cast<int32_t>(u32(18));
        // Widened to 64 bits before abs, since a height of INT32_MIN has no absolute value in 32
        // bits.
        const int64_t height = std::abs(static_cast<int64_t>(static_cast<int32_t>(u32(22))));
        const int64_t bits = static_cast<int64_t>(head[28]) | static_cast<int64_t>(head[29]) << 8;
        if (width <= 0 || bits <= 0) return false;
        // Width and bits are below 2^31 and 2^16, so the row length fits; the rows' total is
        // compared by division, as it may not.
        const int64_t rowL = (width * bits + 31) / 32 * 4;
        // Where the pixel rows start. With rows of 10 pixels at 24 bits, rowL is (240 + 31) / 32 *
        // 4 = 32 bytes.
        const int64_t offset = u32(10);
        if (offset > size) return true;
        // Counts the whole rows that fit: 100 rows of 32 bytes need 3200 bytes, and with 3199 left
        // the division gives 99, so the picture is cut short.
        return height > (size - offset) / rowL;
    }
    if (ftype == 5 && got >= 2 && head[0] == 0xFF && head[1] == 0xD8) {
        // Entropy-coded data never hold a marker but a restart, so a whole file has its end-of-image
        // marker after the start of its last scan.
        if (s.Seek(0, soFromBeginning) != 0) return false;
        std::vector<uint8_t> buffer(1 << 16);
        // Both flags live outside the read loop, so a marker split between two blocks of 64 KB is
        // still seen.
        bool ended = false, marker = false;
        for (int64_t n; (n = s.Read(buffer.data(), static_cast<int64_t>(buffer.size()))) > 0;)
            for (int64_t i = 0; i < n; ++i) {
                const uint8_t b = buffer[static_cast<size_t>(i)];
                // A new scan cancels an end marker met before it, such as that of an embedded
                // thumbnail; only an end after the last scan counts.
                if (marker && b == 0xDA) ended = false;
                if (marker && b == 0xD9) ended = true;
                marker = b == 0xFF;
            }
        return !ended;
    }
    if (ftype == 161 && got >= 6 && std::memcmp(head, "GIF8", 4) == 0) {
        // A whole file closes with its trailer byte; some writers pad after it with zeros.
        uint8_t last = 0;
        // Walks back over zero padding to the last byte that is not 0, through at most the final
        // 4096 bytes and not into the first 6. If it finds nothing but zeros, last stays 0 and the
        // file counts as cut short.
        for (int64_t at = size - 1; at >= std::max<int64_t>(6, size - 4096); --at) {
            if (s.Seek(at, soFromBeginning) != at || s.Read(&last, 1) != 1) return false;
            if (last != 0) break;
        }
        return last != 0x3B;
    }
    return false;
}

} // namespace

// ---- TwicBase ----

TwicBase::TwicBase() {
    smooth = std::make_unique<TbmSmooth>();
    // Borrowed from smooth, which owns the bitmap; it must not be deleted here.
    bm = smooth->temp.get();
    mono = std::make_unique<TBitmap>();
    mono->setPixelFormat(pf1bit);
}

TwicBase::~TwicBase() {
    log("wicbase detroying");
    // An exception must not leave a destructor, so a failure is logged instead, and the step
    // letters tell how far the clean-up came.
    try {
        seterr("a");
        smooth.reset();
        bm = nullptr;
        seterr("b");
        mono.reset();
        seterr("c");
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<uint8_t>().swap(buf);
        seterr("d");
    } catch (const std::exception& e) {
        log(std::string("wicbase ") + e.what());
    }
    log("wicbase destroyed");
}

// ---- Twic2 ----

Twic2::Twic2(const std::string& filename) : wi(std::make_unique<TWICImage>()) {
    // A failed load is told through floaded and the error text, and getExtract then refuses.
    floaded = wi->LoadFromFile(filename);
    if (!floaded) seterr(wi->err);
}

Twic2::Twic2(TStream* mem) : wi(std::make_unique<TWICImage>()) {
    if (mem) {
        // Decoding starts at the first byte, wherever the caller left the stream.
        mem->Seek(0, soFromBeginning);
        floaded = wi->LoadFromStream(*mem);
    }
    if (!floaded) seterr(mem ? wi->err : "no stream");
}

Twic2::~Twic2() = default;

// Copies a box of the picture into the shared buffer and returns the bytes per row, or -1 on
// failure.
int Twic2::getExtract(int left, int top, int right, int bottom, bool mono) {
    if (!floaded || !wicBase) return -1;
    const int rowL = wi->CopyPixels(left, top, right, bottom, mono, wicBase->buf);
    if (rowL < 0) {
        seterr(wi->err);
        return -1;
    }
    // Records the box as clipped to the picture, for getPixel to check against: on a picture 100
    // wide, -5 to 120 gives 100 - 0 = 100. Set after a successful copy, together with the row
    // length and the kind of pixel.
    wicBase->bufWidth = std::min(right, wi->Width()) - std::max(left, 0);
    wicBase->bufHeight = std::min(bottom, wi->Height()) - std::max(top, 0);
    wicBase->bufRowL = rowL;
    wicBase->bufMono = mono;
    return rowL;
}

bool Twic2::SaveAs(const std::string& filename) {
    if (!wi->SaveToFile(filename, codecFormat(fileTypeOf(filename)))) {
        seterr(wi->err);
        return false;
    }
    return true;
}

bool Twic2::SaveAs(TMemoryStream* mem, int ftype) {
    if (!mem || !wi->SaveToStream(*mem, codecFormat(ftype))) {
        seterr(mem ? wi->err : "no stream");
        return false;
    }
    return true;
}

// ---- Twic ----

Twic::Twic(const std::string& filename) {
    init();
    // An empty name leaves a picture without a source, to be given one later by changeFile or
    // changeMem.
    if (!filename.empty()) changeFile(filename);
}

Twic::Twic(TStream* mem, int fileType) {
    init();
    changeMem(mem, fileType);
}

Twic::Twic(TBitmap* bm) {
    init();
    setproc("createBm");
    seterr("a");
    if (!bm || bm->Empty()) return;
    // The bitmap is written out below as a BMP stream, so it passes the same checks and decoder as
    // a BMP file.
    ftype = 3;
    fwidth = bm->Width();
    fheight = bm->Height();
    seterr("b " + std::to_string(fwidth) + " x " + std::to_string(fheight));
    fmp = 1;
    fx2 = fwidth;
    fy2 = fheight;
    fbmMem = std::make_unique<TMemoryStream>();
    seterr("c");
    // A copy as of now: later changes to bm do not show in this picture, and bm may be freed.
    bm->SaveToStream(*fbmMem);
    seterr("d");
    // fmem points at the stream this object owns; release recognises that case and clears the
    // pointer.
    fmem = fbmMem.get();
    mono = bm->PixelFormat() == pf1bit;
    fdepth = mono ? 1 : 24;
    seterr("e");
    setproc("");
}

Twic::Twic(TrawBitmap24* bm) {
    init();
    setproc("create");
    seterr("a");
    if (!bm || bm->isEmpty()) return;
    fbmMem = std::make_unique<TMemoryStream>();
    seterr("b");
    // As with a TBitmap, the pixels are copied into a stream of this object's own, and bm is not
    // needed afterwards.
    bm->saveToMem(*fbmMem);
    seterr("c");
    fmem = fbmMem.get();
    fdepth = 24;
    fwidth = bm->width();
    fheight = bm->height();
    seterr(std::to_string(fwidth) + " x " + std::to_string(fheight));
    fmp = 1;
    fx2 = fwidth;
    fy2 = fheight;
    setproc("");
}

Twic::~Twic() {
    release();
}

void Twic::init() {
    // The first picture creates the shared buffers; later ones find them there.
    if (!wicBase) wicBase = new TwicBase();
    fmask = wicBase->smooth->mask();
}

// Lets go of the decoder before the stream it was made from. Both change methods and the
// destructor come through here.
void Twic::release() {
    if (os) {
        os->unassign(wic2, false);
    } else {
        wic2.reset();
    }
    // A stream of the caller's is not owned and is left alone.
    if (fmem == fbmMem.get()) fmem = nullptr;
    fbmMem.reset();
}

void Twic::changeFile(const std::string& filename) {
    release();
    fname = filename;
    fmem = nullptr;
    ftype = fileTypeOf(filename);
    fwidth = fheight = 0;
    fdepth = 24;
    try {
        headerSize(filename, ftype, fwidth, fheight, fdepth);
    } catch (const EFOpenError& e) {
        seterr(e.what());
    }
    fwidth = std::max(fwidth, 0);
    fheight = std::max(fheight, 0);
    fcalibrated = getCalibration(filename, fx1, fy1, fx2, fy2, fmp);
    // Written as a negation so that a pixel size of NaN is refused as well as 0 and below.
    if (!fcalibrated || !(fmp > 0)) {
        // The search knows no PNG header: the image's own size describes it in pixels.
        fcalibrated = false;
        fx1 = fy1 = 0;
        fx2 = fwidth;
        fy2 = fheight;
        fmp = 1;
    }
}

void Twic::changeMem(TStream* mem, int aftype) {
    release();
    fname.clear();
    // Borrowed, not copied: the stream has to stay alive as long as pixels may still be asked for.
    fmem = mem;
    ftype = aftype;
    fwidth = fheight = 0;
    fdepth = 24;
    if (mem) {
        headerSize(*mem, aftype, fwidth, fheight, fdepth);
    }
    fwidth = std::max(fwidth, 0);
    fheight = std::max(fheight, 0);
    fcalibrated = false;
    // A stream has no calibration, so one pixel is one unit and the box runs from 0, 0 to the
    // picture's width and height.
    fx1 = fy1 = 0;
    fx2 = fwidth;
    fy2 = fheight;
    fmp = 1;
}

// Makes the decoder on first need; true when pixels can be had. It may replace fwidth and fheight,
// so a caller that has clipped to them must clip again.
bool Twic::makeDecoding() {
    // A decoder that failed to load is kept too, so the load is not tried again until changeFile
    // or changeMem releases it.
    if (wic2) return wic2->loaded();
    bool cut = false;
    if (!fname.empty()) {
        try {
            TFileStream f(fname, fmOpenRead | fmShareDenyNone);
            cut = cutShort(f, ftype);
        } catch (const EFOpenError&) {
            // The decoder says why it cannot open the file.
        }
    } else if (fmem) {
        // The check reads through the stream, so the caller's position is noted and restored.
        const int64_t at = fmem->Position();
        cut = cutShort(*fmem, ftype);
        fmem->Seek(at, soFromBeginning);
    }
    if (cut) {
        seterr("the picture file is cut short");
        return false;
    }
    if (!fname.empty())
        wic2 = std::make_unique<Twic2>(fname);
    else if (fmem)
        wic2 = std::make_unique<Twic2>(fmem);
    else
        return false;
    if (!wic2->loaded()) {
        seterr(wic2->err());
        return false;
    }
    // The codec knows the size of pictures whose header this unit does not read.
    if (wic2->wi->Width() > 0 && wic2->wi->Height() > 0) {
        // The decoder's size outranks the header's. A calibrated picture keeps its world box;
        // otherwise the box is in pixels and follows the new size.
        fwidth = wic2->wi->Width();
        fheight = wic2->wi->Height();
        if (!fcalibrated) {
            fx2 = fwidth;
            fy2 = fheight;
        }
    }
    return true;
}

bool Twic::getBuf(int left, int top, int right, int bottom) {
    return doGetBuf(left, top, right, bottom, false);
}

// Clips the box to the picture and extracts it into the shared buffer. On success wid, hei and
// rowL describe what lies there; the drawing and copying methods rely on these rather than on the
// box they asked for.
bool Twic::doGetBuf(int left, int top, int right, int bottom, bool asMono) {
    setproc("doGetBuf");
    seterr("a");
    // Clipping needs a size, so a picture whose header gave none is decoded first.
    if ((fwidth <= 0 || fheight <= 0) && !makeDecoding()) return false;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, fwidth);
    bottom = std::min(bottom, fheight);
    wid = right - left;
    hei = bottom - top;
    if (wid <= 0 || hei <= 0) {
        setproc("");
        return false;
    }
    if (!makeDecoding()) return false;
    // Decoding replaces a header's size that disagrees with the picture's (bytes of another type
    // than their name says): the extract keeps within what was decoded.
    wid = std::min(right, fwidth) - left;
    // If the header said 200 by 100 and the picture decodes to 150 by 80, a request for the whole
    // gives 150 by 80.
    hei = std::min(bottom, fheight) - top;
    if (wid <= 0 || hei <= 0) {
        setproc("");
        return false;
    }
    const int r = wic2->getExtract(left, top, left + wid, top + hei, asMono);
    if (r < 0) {
        seterr(wic2->err());
        return false;
    }
    rowL = r;
    setproc("");
    return true;
}

// Copies the extract into a bitmap that is reused between calls. Unless forceActualSize is set the
// bitmap grows but does not shrink, so it can be larger than the extract: use wid and hei, not its
// own size.
TBitmap* Twic::copyToShared(TBitmap* target, bool asMono) {
    if (forceActualSize) {
        target->SetSize(wid, hei);
        // The request holds for one copy.
        forceActualSize = false;
    } else if (target->Width() < wid || target->Height() < hei) {
        target->SetSize(std::max(wid, target->Width()), std::max(hei, target->Height()));
    }
    // Pixel bytes without row padding, as the two row lengths may differ: 10 pixels take 2 bytes
    // in mono and 30 in colour.
    const size_t bytes = asMono ? static_cast<size_t>((wid + 7) / 8) : static_cast<size_t>(wid) * 3;
    for (int i = 0; i < hei; ++i)
        if (void* row = target->ScanLine(i))
            std::memcpy(row, wicBase->buf.data() + static_cast<size_t>(rowL) * i, bytes);
    return target;
}

// The bitmap returned belongs to wicBase: do not free it, and copy it if it must outlast the next
// extract.
TBitmap* Twic::getImage(int left, int top, int right, int bottom) {
    if (!doGetBuf(left, top, right, bottom, false)) return nullptr;
    return copyToShared(wicBase->bm, false);
}

TBitmap* Twic::getImage() {
    if (fwidth <= 0 && !makeDecoding()) return nullptr;
    // Sets the exact size, smaller too, where copyToShared would merely grow the bitmap; with
    // forceActualSize it does the sizing itself.
    if (!forceActualSize) wicBase->bm->SetSize(fwidth, fheight);
    return getImage(0, 0, fwidth, fheight);
}

TBitmap* Twic::getMonoImage(int left, int top, int right, int bottom) {
    if (!doGetBuf(left, top, right, bottom, true)) return nullptr;
    return copyToShared(wicBase->mono.get(), true);
}

TBitmap* Twic::getMonoImage() {
    if (fwidth <= 0 && !makeDecoding()) return nullptr;
    if (!forceActualSize) wicBase->mono->SetSize(fwidth, fheight);
    return getMonoImage(0, 0, fwidth, fheight);
}

// Positions count from the corner of the last extract, not of the picture, and the pixels are
// those of whichever picture made that extract. False outside it, or when it is mono.
bool Twic::getPixel(int col, int row, tagRGBTRIPLE& c) const {
    const TwicBase* w = wicBase;
    if (!w || w->bufMono || col < 0 || row < 0 || col >= w->bufWidth || row >= w->bufHeight ||
        w->buf.size() < static_cast<size_t>(w->bufRowL) * w->bufHeight)
        return false;
    // Three bytes to a pixel, blue first.
    const uint8_t* p = w->buf.data() + static_cast<size_t>(w->bufRowL) * row + col * 3;
    c.rgbtBlue = p[0];
    c.rgbtGreen = p[1];
    c.rgbtRed = p[2];
    return true;
}

bool Twic::getPixel(int col, int row, uint8_t& r, uint8_t& g, uint8_t& b) const {
    const TwicBase* w = wicBase;
    if (!w || col < 0 || row < 0 || col >= w->bufWidth || row >= w->bufHeight ||
        w->buf.size() < static_cast<size_t>(w->bufRowL) * w->bufHeight)
        return false;
    if (w->bufMono) {
        // Eight pixels to a byte, the leftmost in the highest bit: column 10 is in byte 1, shifted
        // down by 7 - 2 = 5.
        const uint8_t byte = w->buf[static_cast<size_t>(w->bufRowL) * row + col / 8];
        r = g = b = (byte >> (7 - col % 8) & 1) ? 255 : 0;
        return true;
    }
    tagRGBTRIPLE c;
    if (!getPixel(col, row, c)) return false;
    r = c.rgbtRed;
    g = c.rgbtGreen;
    b = c.rgbtBlue;
    return true;
}

// Mixes the four pixels around a fractional position by nearness. At column 2.25, row 3.5 the
// weights are 0.375 and 0.125 in row 3 and the same in row 4.
bool Twic::getPixelD(double col, double row, Tbgr& c) const {
    const int c0 = static_cast<int>(col), r0 = static_cast<int>(row);
    const double fx = col - c0, fy = row - r0;
    const int cs[4] = {c0, c0 + 1, c0, c0 + 1};
    const int rs[4] = {r0, r0, r0 + 1, r0 + 1};
    const double ws[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    double sum[3] = {0, 0, 0}, total = 0;
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        uint8_t r = 0, g = 0, b = 0;
        // Neighbours beyond the extract are left out, and dividing by the weights that did count
        // keeps the edge from darkening.
        if (!getPixel(cs[k], rs[k], r, g, b)) continue;
        any = true;
        sum[0] += r * ws[k];
        sum[1] += g * ws[k];
        sum[2] += b * ws[k];
        total += ws[k];
    }
    auto channel = [&](double s) { return static_cast<uint8_t>(std::min(255.0, std::nearbyint(s / total))); };
    // No pixel, or none with a weight, gives white and avoids a division by 0.
    if (total <= 0) {
        c = Tbgr{255, 255, 255};
    } else {
        c.red = channel(sum[0]);
        c.green = channel(sum[1]);
        c.blue = channel(sum[2]);
    }
    return any;
}

bool Twic::getPixelD(double col, double row, tagRGBTRIPLE& c) const {
    Tbgr b;
    const bool result = getPixelD(col, row, b);
    c.rgbtBlue = b.blue;
    c.rgbtGreen = b.green;
    c.rgbtRed = b.red;
    return result;
}

bool Twic::Draw(Tview* view) {
    boxrec o;
    if (!view || !(fmp > 0) || !trig ||
        !trig->BoxesOverlap(view->leftx(), view->bottomy(), view->rightx(), view->topy(), fx1, fy1, fx2, fy2, o))
        return false;
    // The overlap's west-north and east-south corners on the screen, and in image pixels.
    TRect target;
    view->screenXY(o.left, o.top, target.Left, target.Top);
    view->screenXY(o.right, o.bottom, target.Right, target.Bottom);
    // World to pixels, with rows counted down from the top edge fy2. With fx1 = 1000, fy2 = 500
    // and 2 units to a pixel, a left of 1100 is column 50 and a top of 460 is row 20.
    const TRect source{static_cast<int>(std::nearbyint((o.left - fx1) / fmp)),
                       static_cast<int>(std::nearbyint((fy2 - o.top) / fmp)),
                       static_cast<int>(std::nearbyint((o.right - fx1) / fmp)),
                       static_cast<int>(std::nearbyint((fy2 - o.bottom) / fmp))};
    // Draws on the first surface the view has: its 24-bit bitmap, its plain bitmap, then its
    // canvas.
    if (view->bm24()) {
        DrawExtract(view->bm24(), target, source);
    } else if (view->bm()) {
        DrawExtract(view->bm(), target, source);
    } else if (view->canvas) {
        if (TBitmap* bm = getImage(source.Left, source.Top, source.Right, source.Bottom))
            view->canvas->CopyRect(target, bm->Canvas(),
                                   TRect{0, 0, source.Width(), source.Height()});
    }
    // Tells that picture and view overlap, not that something was drawn.
    return true;
}

bool Twic::Draw(TCanvas* canvas, const TRect& source, const TRect& target) {
    TBitmap* bm = getImage(source.Left, source.Top, source.Right, source.Bottom);
    if (!bm) return false;
    // wid and hei are passed along because the shared bitmap may be larger than the extract.
    wicBase->smooth->Draw(canvas, target, bm, wid, hei);
    return true;
}

void Twic::DrawExtract(TCanvas* canvas, int left, int top, int right, int bottom) {
    TBitmap* bm = getImage(left, top, right, bottom);
    if (!bm || !canvas) return;
    // Unscaled, at the canvas's top left corner.
    const TRect r{0, 0, right - left, bottom - top};
    canvas->CopyRect(r, bm->Canvas(), r);
}

void Twic::DrawExtract(TBitmap* bm24, const TRect& target, const TRect& source) {
    if (!getBuf(source.Left, source.Top, source.Right, source.Bottom)) return;
    // Scales straight from the shared buffer, which saves the copy into a bitmap.
    wicBase->smooth->Draw(bm24, target, wicBase->buf.data(), rowL, wid, hei);
}

void Twic::DrawExtract(Tbm24* bm24, const TRect& target, const TRect& source) {
    if (!getBuf(source.Left, source.Top, source.Right, source.Bottom)) return;
    wicBase->smooth->Draw(bm24, target, wicBase->buf.data(), rowL, wid, hei);
}

void Twic::getAsBm(TBitmap* bm) {
    TBitmap* shared = getImage();
    if (!shared || !bm) return;
    bm->setPixelFormat(mono ? pf1bit : pf24bit);
    bm->SetSize(fwidth, fheight);
    // Gives the caller a copy of its own, which later extracts do not touch.
    BitBlt(bm->dc(), 0, 0, fwidth, fheight, shared->dc(), 0, 0, SRCCOPY);
}

void Twic::getAsBm(Tbm24* bm) {
    TBitmap* shared = getImage();
    if (!shared || !bm) return;
    bm->setsize(fwidth, fheight);
    BitBlt(bm->dc(), 0, 0, fwidth, fheight, shared->dc(), 0, 0, SRCCOPY);
}

bool Twic::getAsBm(Tbm24* bm, int left, int top, int right, int bottom) {
    // Clipped here as well, so that bm gets the size of the extract and not of the box asked for.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, fwidth);
    bottom = std::min(bottom, fheight);
    if (!bm || right <= left || bottom <= top) return false;
    TBitmap* shared = getImage(left, top, right, bottom);
    if (!shared) return false;
    bm->setsize(right - left, bottom - top);
    BitBlt(bm->dc(), 0, 0, right - left, bottom - top, shared->dc(), 0, 0, SRCCOPY);
    return true;
}

TRect Twic::BitmapToBox(TCanvas* canvas, const TRect& box) {
    const int bw = box.Width(), bh = box.Height();
    // An image without a size has no aspect to fit.
    if (bw < 20 || bh < 20 || fwidth <= 0 || fheight <= 0) return TRect{0, 0, 0, 0};
    // Width to height of the picture and of the box; comparing them tells which sides get a
    // margin.
    const double a = static_cast<double>(fwidth) / fheight;
    const double b = static_cast<double>(bw) / bh;
    char line[80];
    std::snprintf(line, sizeof line, "%.2f %.2f", a, b);
    std::string text = line;
    // The decimal sign follows the locale; the log is given a point.
    std::replace(text.begin(), text.end(), ',', '.');
    log(text);
    TRect result = box;
    if (b >= a) {
        // The box is the wider one: a picture of 200 by 100 in a box of 300 by 100 leaves (300 -
        // 200) / 2 = 50 on the left and the right.
        const int d = static_cast<int>(std::nearbyint((bw - bh * a) / 2));
        result.Left += d;
        result.Right -= d;
    } else {
        // The box is the taller one: the same picture in 100 by 100 leaves (100 - 50) / 2 = 25
        // above and below.
        const int d = static_cast<int>(std::nearbyint((bh - bw / a) / 2));
        result.Top += d;
        result.Bottom -= d;
    }
    forceActualSize = true;
    log("getImage");
    TBitmap* bm = getImage();
    log("gotImage");
    if (bm && canvas) wicBase->smooth->Draw(canvas, result, bm, wid, hei);
    log("drawn");
    return result;
}

bool Twic::SaveAs(const std::string& filename) {
    // The bitmap itself is not used: the call makes sure that the decoder exists and can deliver,
    // and the decoder then saves the picture.
    if (!getImage() || !wic2) return false;
    if (!wic2->SaveAs(filename)) {
        seterr(wic2->err());
        return false;
    }
    if (fcalibrated && !MakeWorldFile(filename, fwidth, fheight, fx1, fy1, fmp)) {
        seterr("the world file of " + filename + " could not be written");
        return false;
    }
    return true;
}

bool Twic::SaveAs(const std::string& filename, int left, int top, int right, int bottom) {
    // The whole bitmap is saved, so it must be exactly as large as the extract, without remains of
    // an earlier, larger one.
    forceActualSize = true;
    TBitmap* bm = getImage(left, top, right, bottom);
    // A failed getImage may not have used up the request, which would then resize the bitmap at
    // some later call.
    forceActualSize = false;
    if (!bm) return false;
    TWICImage picture;
    picture.Assign(bm);
    std::string fmt = codecFormat(fileTypeOf(filename));
    if (!picture.SaveToFile(filename, fmt.empty() ? "bmp" : fmt)) {
        seterr(picture.err);
        return false;
    }
    // The extract starts at the clipped column, and the world file has to match: with fx1 = 1000
    // and 2 units to a pixel, column 50 lies at 1100.
    left = std::max(left, 0);
    bottom = top + hei;
    if (fcalibrated && !MakeWorldFile(filename, wid, hei, fx1 + fmp * left, fy2 - fmp * bottom, fmp)) {
        seterr("the world file of " + filename + " could not be written");
        return false;
    }
    return true;
}

bool Twic::SaveAs(TMemoryStream* mem, int aformat) {
    // Called for the decoding, as in saving to a file; a mono picture is fetched as such.
    if (!(mono ? getMonoImage() : getImage()) || !wic2) return false;
    if (!wic2->SaveAs(mem, aformat)) {
        seterr(wic2->err());
        return false;
    }
    return true;
}

// ---- unit globals and routines ----

bool BMload(TBitmap* bm, const std::string& filename) {
    if (!bm) return false;
    TWICImage picture;
    if (!picture.LoadFromFile(filename)) return false;
    std::vector<uint8_t> buf;
    const int w = picture.Width(), h = picture.Height();
    const int rowL = picture.CopyPixels(0, 0, w, h, false, buf);
    if (rowL < 0) return false;
    // Filled on the side and assigned at the end, so bm keeps its old picture when loading or
    // copying the pixels fails.
    TBitmap fresh;
    fresh.setPixelFormat(pf24bit);
    fresh.SetSize(w, h);
    if (fresh.Empty()) return false;
    for (int y = 0; y < h; ++y)
        std::memcpy(fresh.ScanLine(y), buf.data() + static_cast<size_t>(rowL) * y,
                    static_cast<size_t>(w) * 3);
    bm->Assign(&fresh);
    return true;
}

void r_wic_initialization() {
    wicBase = nullptr;
}

void r_wic_finalization() {
    // Also frees the shared bitmaps, so one obtained from getImage must not be used after this.
    delete wicBase;
    wicBase = nullptr;
}
