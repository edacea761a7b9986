/*
 * Reads pictures through Qt's image codecs, hands out rectangles of them as 24-bit or 1-bit rows,
 * and encodes them again. Loading finds out the type and size and leaves the pixels undecoded
 * where the codec can tell the size without them; CopyPixels and the save methods decode later
 * from the kept file name or bytes. Loads and Assign build a fresh Impl and then swap it in, and a
 * load whose probe fails keeps the old picture.
 */
#include "imaging.h"

#include "graphics.h"

#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstring>

// One picture and where its pixels come from. An assigned bitmap has neither file nor bytes, only
// whole. A picture loaded by name is opened again for decoding, so the file must stay in place
// until whole is filled.
struct TWICImage::Impl {
    QString file;     // the picture's file, or
    QByteArray bytes; // the bytes it was read from
    QByteArray fmt;   // the type it was read in
    QSize size;
    QImage whole; // the whole picture once decoded (assigned bitmaps, formats without clipping)
    // Also true after an empty bitmap was assigned; size is then invalid.
    bool loaded = false;

    // A reader on the picture's source; buffer must outlive it.
    void open(QImageReader& reader, QBuffer& buffer) const {
        if (!file.isEmpty()) {
            reader.setFileName(file);
        } else {
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            reader.setDevice(&buffer);
        }
        // Pixels stay as stored, without the turn that a photo's orientation tag asks for, so that
        // size and the clip rectangle refer to the same layout as the decoded image.
        reader.setAutoTransform(false);
    }

    bool probe(std::string& err) {
        QImageReader reader;
        QBuffer buffer;
        open(reader, buffer);
        if (!reader.canRead()) {
            err = "no codec reads the picture: " + reader.errorString().toStdString();
            return false;
        }
        fmt = reader.format();
        size = reader.size();
        if (!size.isValid()) {
            // The codec tells the size only by decoding.
            if (!decodeWhole(err)) return false;
            size = whole.size();
        }
        loaded = true;
        return true;
    }

    bool decodeWhole(std::string& err) {
        // The first success is kept for later calls; after a failure whole stays null, so the next
        // call tries again.
        if (!whole.isNull()) return true;
        QImageReader reader;
        QBuffer buffer;
        open(reader, buffer);
        QImage img;
        if (!reader.read(&img)) {
            err = "the picture cannot be decoded: " + reader.errorString().toStdString();
            return false;
        }
        whole = img;
        return true;
    }

    // The rectangle decoded; a null image with err on failure.
    QImage extract(const QRect& r, std::string& err) {
        // Tries the cheapest way first: the kept picture, then a codec that can clip, then a full
        // decode. A clipped read leaves whole empty, so the next rectangle opens the source again.
        if (whole.isNull()) {
            QImageReader reader;
            QBuffer buffer;
            open(reader, buffer);
            if (reader.supportsOption(QImageIOHandler::ClipRect)) {
                reader.setClipRect(r);
                QImage img;
                // An image of another size than asked for is not accepted; the full decode below
                // replaces it.
                if (reader.read(&img) && img.size() == r.size()) return img;
            }
            if (!decodeWhole(err)) return {};
        }
        return whole.copy(r);
    }
};

namespace {
void raiseAllocationLimit() {
    // The static's initialiser runs once, even with several threads. The limit is Qt's own and
    // holds for the whole process.
    static const bool done = [] {
        QImageReader::setAllocationLimit(imageAllocationLimitMB);
        return true;
    }();
    (void)done;
}
} // namespace

// d is set here and only ever replaced by another Impl, which is why the methods use it without a
// null check.
TWICImage::TWICImage() : d(std::make_unique<Impl>()) {
    raiseAllocationLimit();
}

TWICImage::~TWICImage() = default;

bool TWICImage::LoadFromFile(const std::string& name) {
    auto fresh = std::make_unique<Impl>();
    fresh->file = QString::fromStdString(name);
    if (!fresh->probe(err)) return false;
    d = std::move(fresh);
    err.clear();
    return true;
}

bool TWICImage::LoadFromStream(TStream& stream) {
    auto fresh = std::make_unique<Impl>();
    const int64_t size = stream.Size();
    if (size <= 0 || size > INT32_MAX) {
        err = "no picture in the stream";
        return false;
    }
    fresh->bytes.resize(static_cast<qsizetype>(size));
    // The stream is read from its start, wherever its position was.
    stream.Seek(0, soFromBeginning);
    if (stream.Read(fresh->bytes.data(), size) != size) {
        err = "the stream could not be read";
        return false;
    }
    if (!fresh->probe(err)) return false;
    d = std::move(fresh);
    err.clear();
    return true;
}

void TWICImage::Assign(TBitmap* bm) {
    auto fresh = std::make_unique<Impl>();
    // The type that a later save uses when none is given.
    fresh->fmt = "bmp";
    fresh->loaded = true;
    if (bm && !bm->Empty()) {
        const int w = bm->Width(), h = bm->Height();
        QImage img;
        int bytes = 0;
        switch (bm->PixelFormat()) {
        case pf1bit:
            img = QImage(w, h, QImage::Format_Mono);
            // Bit 0 is black and bit 1 white, matching the bitmap's own 1-bit rows.
            img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
            bytes = (w + 7) / 8;
            break;
        case pf32bit:
            // RGB32 ignores the fourth byte, so any opacity in the bitmap is dropped.
            img = QImage(w, h, QImage::Format_RGB32);
            bytes = w * 4;
            break;
        default:
            img = QImage(w, h, QImage::Format_BGR888);
            bytes = w * 3;
            break;
        }
        // Copied row by row, pixel bytes only, since the two row lengths need not be equal.
        for (int y = 0; y < h; ++y)
            if (const void* row = bm->ScanLine(y))
                std::memcpy(img.scanLine(y), row, static_cast<size_t>(bytes));
        fresh->whole = img;
        fresh->size = img.size();
    }
    d = std::move(fresh);
}

int TWICImage::Width() const {
    return d->size.isValid() ? d->size.width() : 0;
}

int TWICImage::Height() const {
    return d->size.isValid() ? d->size.height() : 0;
}

std::string TWICImage::format() const {
    return d->fmt.toStdString();
}

int TWICImage::CopyPixels(int left, int top, int right, int bottom, bool mono, std::vector<uint8_t>& buf) {
    // right and bottom are exclusive while QRect's corner is inclusive, hence the - 1. After
    // clipping, the rows start at the clipped corner: left -5 and right 10 give rows 10 pixels
    // wide, beginning at the picture's column 0.
    const QRect r =
        QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(QRect(QPoint(0, 0), d->size));
    if (!d->loaded || r.isEmpty()) {
        err = "nothing to decode";
        return -1;
    }
    QImage img = d->extract(r, err);
    if (img.isNull()) return -1;
    const int w = r.width(), h = r.height();
    // Rows are padded to a multiple of 4 bytes: 10 pixels take 2 bytes, padded to 4, in mono, and
    // 30 bytes, padded to 32, in colour.
    const int rowL = mono ? ((w + 7) / 8 + 3) & ~3 : (w * 3 + 3) & ~3;
    const size_t need = static_cast<size_t>(rowL) * static_cast<size_t>(h);
    // Only ever grows, so a caller can reuse one buffer; bytes past the needed size keep their old
    // content.
    if (buf.size() < need) buf.resize(need);
    if (mono) {
        const QImage grey = img.convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
            const uchar* s = grey.constScanLine(y);
            uint8_t* o = buf.data() + static_cast<size_t>(rowL) * y;
            // The loop only sets bits, so the row must start at zero; this clears the padding too.
            std::memset(o, 0, static_cast<size_t>(rowL));
            // Grey 128 and above becomes 1, the leftmost pixel in the top bit: x = 10 sets 0x20 in
            // byte 1.
            for (int x = 0; x < w; ++x)
                if (s[x] >= 128) o[x / 8] = static_cast<uint8_t>(o[x / 8] | (0x80 >> (x % 8)));
        }
    } else {
        const QImage bgr = img.convertToFormat(QImage::Format_BGR888);
        for (int y = 0; y < h; ++y) {
            uint8_t* o = buf.data() + static_cast<size_t>(rowL) * y;
            std::memcpy(o, bgr.constScanLine(y), static_cast<size_t>(w) * 3);
            std::memset(o + w * 3, 0, static_cast<size_t>(rowL - w * 3));
        }
    }
    return rowL;
}

namespace {
bool encode(const QImage& img, QIODevice* device, const QByteArray& fmt, std::string& err) {
    QImageWriter writer(device, fmt);
    if (!writer.canWrite() || !writer.write(img)) {
        err = "the picture cannot be written as " + fmt.toStdString() + ": " +
              writer.errorString().toStdString();
        return false;
    }
    return true;
}
} // namespace

bool TWICImage::SaveToFile(const std::string& name, const std::string& fmt) {
    TMemoryStream mem;
    // Encoded in memory first, so a picture that cannot be encoded leaves an existing file
    // untouched.
    if (!SaveToStream(mem, fmt)) return false;
    if (!mem.SaveToFile(name)) {
        err = "cannot write \"" + name + "\"";
        return false;
    }
    return true;
}

bool TWICImage::SaveToStream(TStream& stream, const std::string& fmt) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!d->loaded || !d->decodeWhole(err)) return false;
    // Without fmt the picture goes back out in the type it was read in. That fails for types Qt
    // reads but does not write, such as GIF.
    if (!encode(d->whole, &buffer, fmt.empty() ? d->fmt : QByteArray::fromStdString(fmt), err)) return false;
    if (stream.Write(bytes.constData(), bytes.size()) != bytes.size()) {
        err = "the stream took fewer bytes";
        return false;
    }
    return true;
}
