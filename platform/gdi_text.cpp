// Fonts and text: the engine's fonts of a context, text output, metrics and kerning.
#include "gdi.h"
#include "gdi_internal.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace gdi_internal;

// ---- symbol fonts ----

namespace {
// The codes of the two symbol fonts that the library draws, each with the Unicode symbols that
// stand for it: the symbol itself first, then the nearest ones in the fonts a system usually has.
struct TSymbolCode {
    char32_t code;
    std::array<char32_t, 3> candidates; // unused places are 0
};
const TSymbolCode wingdingsCodes[] = {
    {0x26, {0x1F56E, 0x1F4D6, 0x25A4}}, // open book
    {0x30, {0x1F5C0, 0x1F4C1, 0x25AD}}, // folder
    {0x33, {0x1F5CF, 0x1F4C4, 0x25AF}}, // page
    {0x6E, {0x25A0}},                   // black square
    {0xA1, {0x25CB}},                   // white circle
    {0xA4, {0x25C9}},                   // circle with a dot
    {0xA5, {0x25CE}},                   // circle with its centre
    {0xA8, {0x25FB, 0x25A1}},           // white square
    {0xB0, {0x2BD0, 0x2316, 0x2295}},   // position indicator
    {0xC3, {0x2BB0, 0x21B2}},           // ribbon arrow down, then left
    {0xC4, {0x2BB1, 0x21B3}},           // down, then right
    {0xC5, {0x2BB2, 0x2B11}},           // left, then up
    {0xC7, {0x2BB4, 0x2B10}},           // left, then down
    {0xCA, {0x2BB7, 0x21B1}},           // up, then right
    {0xE8, {0x1F852, 0x2794, 0x2192}},  // arrow right
    {0xF8, {0x2B02}},                   // arrow down to the right
    {0xFB, {0x2717}},                   // ballot cross
    {0xFC, {0x2714}},                   // tick
    {0xFD, {0x2612}},                   // box with a cross
    {0xFE, {0x2611}},                   // box with a tick
};
const TSymbolCode webdingsCodes[] = {
    {0x33, {0x23F4, 0x25C0}},         // triangle left
    {0x34, {0x23F5, 0x25B6}},         // triangle right
    {0x35, {0x23F6, 0x25B2}},         // triangle up
    {0x36, {0x23F7, 0x25BC}},         // triangle down
    {0x39, {0x23EE, 0x21E4}},         // to the start
    {0x3A, {0x23ED, 0x21E5}},         // to the end
    {0x3B, {0x23F8, 0x2016}},         // pause
    {0x40, {0x1F6E0, 0x2692}},        // tools
    {0x48, {0x1F3E0, 0x2302}},        // house
    {0x69, {0x1F6C8, 0x2139}},        // information
    {0x71, {0x1F5D8, 0x27F3, 0x21BB}}, // turn round
    {0x72, {0x1F5D9, 0x2716}},        // cancel
    {0x73, {0x2753, 0x003F}},         // question
    {0x7E, {0x1F5F2, 0x26A1}},        // lightning
    {0xCA, {0x1F5D4, 0x25A3}},        // window
};

// The installed families looked at for symbols, in this order.
const char* const symbolFamilies[] = {"Symbola", "Noto Sans Symbols2", "Noto Sans Symbols", "DejaVu Sans",
                                      "FreeSerif", "Noto Sans"};

// Which of the two tables a face name asks for; null for any other face.
const TSymbolCode* tableOf(const std::string& face, size_t& count) {
    auto is = [&](const char* name) { return face == name || face == std::string(name) + " Regular"; };
    if (is("Wingdings")) {
        count = std::size(wingdingsCodes);
        return wingdingsCodes;
    }
    if (is("Webdings")) {
        count = std::size(webdingsCodes);
        return webdingsCodes;
    }
    count = 0;
    return nullptr;
}

bool haveFonts() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The symbol families that are installed, in order.
const QStringList& installedSymbolFamilies() {
    static const QStringList families = [] {
        QStringList out;
        for (const char* f : symbolFamilies)
            if (QFontDatabase::hasFamily(QString::fromLatin1(f))) out << QString::fromLatin1(f);
        return out;
    }();
    return families;
}

bool coveredBySymbolFamily(char32_t ch) {
    static std::mutex m;
    static std::map<char32_t, bool> cache;
    std::lock_guard lock(m);
    const auto it = cache.find(ch);
    if (it != cache.end()) return it->second;
    bool found = false;
    for (const QString& f : installedSymbolFamilies())
        if (QFontMetricsF(QFont(f)).inFontUcs4(ch)) {
            found = true;
            break;
        }
    cache.emplace(ch, found);
    return found;
}

// The character a face draws for a character: a symbol font's symbol, or the character itself.
char32_t shownCharacter(const TSymbolCode* table, size_t count, char32_t ch) {
    for (size_t i = 0; i < count; ++i) {
        if (table[i].code != ch) continue;
        for (char32_t c : table[i].candidates)
            if (c != 0 && haveFonts() && coveredBySymbolFamily(c)) return c;
        return table[i].candidates[0];
    }
    return ch;
}

// The text as the face shows it.
QString shownText(const LOGFONT& lf, const QString& s) {
    size_t count = 0;
    const TSymbolCode* table = tableOf(lf.lfFaceName, count);
    if (!table) return s;
    std::u32string out = s.toStdU32String();
    for (char32_t& c : out) c = shownCharacter(table, count, c);
    return QString::fromStdU32String(out);
}
} // namespace

bool IsSymbolFont(const std::string& face) {
    size_t count = 0;
    return tableOf(face, count) != nullptr;
}

std::vector<std::string> SymbolFontNames() { return {"Webdings", "Wingdings"}; }

std::vector<char32_t> SymbolFontCodes(const std::string& face) {
    size_t count = 0;
    const TSymbolCode* table = tableOf(face, count);
    std::vector<char32_t> out;
    for (size_t i = 0; i < count; ++i) out.push_back(table[i].code);
    return out;
}

char32_t SymbolFontCharacter(const std::string& face, char32_t code) {
    size_t count = 0;
    const TSymbolCode* table = tableOf(face, count);
    if (!table) return 0;
    const char32_t c = shownCharacter(table, count, code);
    return c == code ? 0 : c;
}

bool FontCoversCharacter(char32_t ch) {
    if (!haveFonts()) return false;
    if (coveredBySymbolFamily(ch)) return true;
    return QFontMetricsF(QFont()).inFontUcs4(ch);
}

namespace {

// Character and cell heights are kept to 1 .. kMaxFontPixels pixels: the engine's metrics break
// down far above it (ascents beyond 16384 pixels come back negative), and one glyph of that size
// already covers 16 million pixels.
constexpr int kMaxFontPixels = 4096;

QFont qfont(const LOGFONT& lf) {
    QFont f(QString::fromStdString(lf.lfFaceName.empty() ? std::string("Arial") : lf.lfFaceName));
    // A symbol font draws its symbols from the installed fonts that have them.
    if (IsSymbolFont(lf.lfFaceName) && !installedSymbolFamilies().isEmpty()) f.setFamilies(installedSymbolFamilies());
    f.setWeight(static_cast<QFont::Weight>(std::clamp(lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL, 100, 900)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setHintingPreference(QFont::PreferNoHinting);
    if (lf.lfQuality == NONANTIALIASED_QUALITY) f.setStyleStrategy(QFont::NoAntialias);
    // In 64 bits: the most negative height has no negation in an int.
    const int64_t height = lf.lfHeight;
    int px = height < 0 ? static_cast<int>(std::min<int64_t>(-height, kMaxFontPixels)) : 16;
    if (height > 0) {
        // A positive height is the cell (ascent plus descent): find the character size that fills it.
        const int cellHeight = static_cast<int>(std::min<int64_t>(height, kMaxFontPixels));
        f.setPixelSize(cellHeight);
        const QFontMetricsF m(f);
        const double cell = m.ascent() + m.descent();
        px = cell > 0 ? static_cast<int>(std::lround(static_cast<double>(cellHeight) * cellHeight / cell))
                      : cellHeight;
    }
    f.setPixelSize(std::clamp(px, 1, kMaxFontPixels));
    if (lf.lfWidth > 0) {
        const QFontMetricsF m(f);
        const double avg = m.averageCharWidth();
        if (avg > 0)
            f.setStretch(static_cast<int>(std::lround(std::clamp(100.0 * lf.lfWidth / avg, 1.0, 4000.0))));
    }
    return f;
}

// The context's font with its extra character spacing.
QFont dcFont(const DcState& s) {
    QFont f = qfont(s.font->lf);
    if (s.charExtra != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, s.charExtra);
    return f;
}

// Where a string starts and its baseline, from the reference point and the text alignment.
struct TextPlacement {
    QPointF origin; // left end of the baseline
    QRectF box;     // the cell, for the opaque background
};

// Whole-pixel ascent and descent of a font, as its text metrics report them.
struct CellMetrics {
    int ascent, descent;
};
CellMetrics cellOf(const QFontMetricsF& m) {
    return {static_cast<int>(std::ceil(m.ascent() - 1e-9)), static_cast<int>(std::ceil(m.descent() - 1e-9))};
}

TextPlacement placeText(const QFontMetricsF& m, const QString& s, double x, double y, uint32_t align) {
    const double w = m.horizontalAdvance(s);
    const CellMetrics cell = cellOf(m);
    double left = x;
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - w / 2;
    else if (align & TA_RIGHT)
        left = x - w;
    double base = y + cell.ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        base = y;
    else if (align & TA_BOTTOM)
        base = y - cell.descent;
    return {QPointF(left, base), QRectF(left, base - cell.ascent, std::ceil(w), cell.ascent + cell.descent)};
}

// The rotation of a font's escapement about the reference point, anticlockwise on the screen.
QTransform escapementAt(const LOGFONT& lf, double x, double y) {
    QTransform t;
    if (lf.lfEscapement != 0) {
        t.translate(x, y);
        t.rotate(-lf.lfEscapement / 10.0);
        t.translate(-x, -y);
    }
    return t;
}

} // namespace

// ---- text ----

namespace {
// Text at a reference point; clipRect limits it, opaqueRect is filled with the background first
// (and then no cell background is drawn).
bool drawTextAt(DcObj& dc, double x, double y, const QString& text, const QRect* clipRect,
                const QRect* opaqueRect) {
    const LOGFONT& lf = dc.s.font->lf;
    const QString s = shownText(lf, text);
    const QFont f = dcFont(dc.s);
    const QFontMetricsF m(f);
    uint32_t align = dc.s.textAlign;
    if (align & TA_UPDATECP) {
        x = dc.s.pos.x();
        y = dc.s.pos.y();
    }
    const TextPlacement pl = placeText(m, s, x, y, align);
    if (align & TA_UPDATECP) {
        const double w = m.horizontalAdvance(s);
        if ((align & TA_CENTER) != TA_CENTER)
            dc.s.pos.setX(static_cast<int>(std::lround(x + ((align & TA_RIGHT) ? -w : w))));
    }
    const QTransform esc = escapementAt(lf, x, y);
    if (dc.recording) {
        QPainterPath path;
        path.addText(pl.origin, f, s);
        addToPath(dc, esc.map(path));
        return true;
    }
    DcPainter dp(dc.s);
    if (!dp.ok) return false;
    if (opaqueRect) dp.p.fillRect(*opaqueRect, qcolour(dc.s.bkColour));
    if (clipRect) dp.p.setClipRect(*clipRect, Qt::IntersectClip);
    dp.p.setTransform(esc, true);
    if (dc.s.bkMode == OPAQUE && !opaqueRect) dp.p.fillRect(pl.box, qcolour(dc.s.bkColour));
    dp.p.setRenderHint(QPainter::TextAntialiasing, lf.lfQuality != NONANTIALIASED_QUALITY);
    dp.p.setFont(f);
    dp.p.setPen(qcolour(dc.s.textColour));
    dp.p.drawText(pl.origin, s);
    return true;
}
} // namespace

bool TextOut(HDC h, int x, int y, const std::string& text) {
    auto dc = dcOf(h);
    if (!dc) return false;
    return drawTextAt(*dc, x, y, QString::fromStdString(text), nullptr, nullptr);
}

bool ExtTextOut(HDC h, int x, int y, uint32_t options, const TRect* r, const std::string& text) {
    auto dc = dcOf(h);
    if (!dc) return false;
    std::optional<QRect> box;
    if (r) box = qrect(*r);
    const QRect* clipRect = box && (options & ETO_CLIPPED) ? &*box : nullptr;
    const QRect* opaqueRect = box && (options & ETO_OPAQUE) ? &*box : nullptr;
    return drawTextAt(*dc, x, y, QString::fromStdString(text), clipRect, opaqueRect);
}

bool GetTextExtentPoint32(HDC h, const std::string& text, SIZE* size) {
    auto dc = dcOf(h);
    if (!dc || !size) return false;
    const QFontMetricsF m(dcFont(dc->s));
    const CellMetrics cell = cellOf(m);
    size->cx = static_cast<int>(std::ceil(m.horizontalAdvance(shownText(dc->s.font->lf, QString::fromStdString(text))) - 1e-9));
    size->cy = cell.ascent + cell.descent;
    return true;
}

bool GetTextExtentExPoint(HDC h, const std::string& text, int maxExtent, int* fit, std::vector<int>* dx,
                          SIZE* size) {
    auto dc = dcOf(h);
    if (!dc) return false;
    const QFontMetricsF m(dcFont(dc->s));
    const std::u32string chars = shownText(dc->s.font->lf, QString::fromStdString(text)).toStdU32String();
    if (dx) dx->clear();
    if (dx) dx->reserve(chars.size());
    // A text repeats few characters: each is measured once.
    std::map<char32_t, double> advance;
    double total = 0;
    int extent = 0, within = 0;
    bool over = false;
    for (const char32_t c : chars) {
        auto it = advance.find(c);
        if (it == advance.end())
            it = advance.emplace(c, m.horizontalAdvance(QString::fromStdU32String({c}))).first;
        total += it->second;
        extent = static_cast<int>(std::lround(std::clamp(total, double{INT_MIN}, double{INT_MAX})));
        if (dx) dx->push_back(extent);
        over = over || extent > maxExtent;
        if (!over) ++within;
    }
    if (fit) *fit = within;
    if (size) {
        size->cx = extent;
        const CellMetrics cell = cellOf(m);
        size->cy = cell.ascent + cell.descent;
    }
    return true;
}

bool GetTextMetrics(HDC h, TEXTMETRIC* tm) {
    auto dc = dcOf(h);
    if (!dc || !tm) return false;
    const QFont f = qfont(dc->s.font->lf);
    const QFontMetricsF m(f);
    const CellMetrics cell = cellOf(m);
    tm->tmAscent = cell.ascent;
    tm->tmDescent = cell.descent;
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading = std::max(0, tm->tmHeight - f.pixelSize());
    tm->tmExternalLeading = static_cast<int>(std::lround(m.leading()));
    tm->tmAveCharWidth = static_cast<int>(std::lround(m.averageCharWidth()));
    tm->tmMaxCharWidth = static_cast<int>(std::lround(m.maxWidth()));
    tm->tmWeight = dc->s.font->lf.lfWeight;
    return true;
}

std::string GetTextFace(HDC h) {
    auto dc = dcOf(h);
    if (!dc) return {};
    if (IsSymbolFont(dc->s.font->lf.lfFaceName)) return dc->s.font->lf.lfFaceName;
    return QFontInfo(qfont(dc->s.font->lf)).family().toStdString();
}

int DrawText(HDC h, const std::string& text, TRect* r, uint32_t format) {
    auto dc = dcOf(h);
    if (!dc || !r) return 0;
    const QFont f = dcFont(dc->s);
    const QRect box = qrect(*r);
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : ((format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft);
    if (format & DT_SINGLELINE)
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter
                                       : ((format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop);
    else
        flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if (format & DT_SINGLELINE) flags |= Qt::TextSingleLine;
    QString s = shownText(dc->s.font->lf, QString::fromStdString(text));
    // A carriage return and line feed, a carriage return alone and a line feed alone each break
    // the line, as the system's text drawing has them; the painter breaks at line feeds only.
    if (!(format & DT_SINGLELINE)) s.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    const QFontMetrics m(f);
    const QRect need =
        m.boundingRect(format & DT_WORDBREAK ? box : QRect(box.topLeft(), QSize(1 << 20, 1 << 20)),
                       flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom), s);
    if (format & DT_CALCRECT) {
        r->Right = static_cast<int>(std::min<int64_t>(int64_t{r->Left} + need.width(), INT_MAX));
        r->Bottom = static_cast<int>(std::min<int64_t>(int64_t{r->Top} + need.height(), INT_MAX));
        return need.height();
    }
    DcPainter dp(dc->s);
    if (!dp.ok) return 0;
    if (!(format & DT_NOCLIP)) dp.p.setClipRect(box, Qt::IntersectClip);
    if (dc->s.bkMode == OPAQUE) dp.p.fillRect(m.boundingRect(box, flags, s), qcolour(dc->s.bkColour));
    dp.p.setFont(f);
    dp.p.setPen(qcolour(dc->s.textColour));
    dp.p.drawText(box, flags, s);
    return need.height();
}

int SetTextCharacterExtra(HDC h, int extra) {
    auto dc = dcOf(h);
    if (!dc) return static_cast<int>(0x80000000u);
    return std::exchange(dc->s.charExtra, extra);
}

int GetTextCharacterExtra(HDC h) {
    auto dc = dcOf(h);
    return dc ? dc->s.charExtra : static_cast<int>(0x80000000u);
}

namespace {
// Pair kerning of a font, worked out once per face, weight, slant and pixel size.
struct KernKey {
    std::string face;
    int weight, italic, px;
    bool operator<(const KernKey& o) const {
        return std::tie(face, weight, italic, px) < std::tie(o.face, o.weight, o.italic, o.px);
    }
};

std::vector<KERNINGPAIR> kerningOf(const QFont& f) {
    static std::mutex m;
    static std::map<KernKey, std::vector<KERNINGPAIR>> cache;
    const KernKey key{f.family().toStdString(), f.weight(), f.italic() ? 1 : 0, f.pixelSize()};
    std::lock_guard lock(m);
    const auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::vector<KERNINGPAIR> pairs;
    const QFontMetricsF fm(f);
    double adv[128] = {};
    for (int c = 33; c < 127; ++c) adv[c] = fm.horizontalAdvance(QChar(c));
    for (int a = 33; a < 127; ++a)
        for (int b = 33; b < 127; ++b) {
            const QString pair = QString(QChar(a)) + QChar(b);
            const long k = std::lround(fm.horizontalAdvance(pair) - adv[a] - adv[b]);
            if (k != 0) pairs.push_back({static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<int32_t>(k)});
        }
    cache.emplace(key, pairs);
    return pairs;
}
} // namespace

uint32_t GetKerningPairs(HDC h, uint32_t count, KERNINGPAIR* pairs) {
    auto dc = dcOf(h);
    if (!dc) return 0;
    const std::vector<KERNINGPAIR> all = kerningOf(qfont(dc->s.font->lf));
    if (!pairs || count == 0) return static_cast<uint32_t>(all.size());
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(all.size()));
    std::copy_n(all.begin(), n, pairs);
    return n;
}

uint32_t GetFontUnicodeRanges(HDC h, GLYPHSET* gs) {
    auto dc = dcOf(h);
    if (!dc) return 0;
    const QRawFont raw = QRawFont::fromFont(qfont(dc->s.font->lf));
    std::vector<WCRANGE> ranges;
    uint32_t supported = 0;
    if (IsSymbolFont(dc->s.font->lf.lfFaceName)) {
        // A symbol font has the codes it draws.
        for (char32_t c : SymbolFontCodes(dc->s.font->lf.lfFaceName)) {
            ++supported;
            if (!ranges.empty() && ranges.back().wcLow + ranges.back().cGlyphs == c)
                ++ranges.back().cGlyphs;
            else
                ranges.push_back({static_cast<uint16_t>(c), 1});
        }
    } else if (raw.isValid()) {
        for (uint32_t c = 0; c <= 0xFFFF; ++c) {
            if ((c >= 0xD800 && c <= 0xDFFF) || !raw.supportsCharacter(c)) continue;
            ++supported;
            if (!ranges.empty() && ranges.back().wcLow + ranges.back().cGlyphs == c)
                ++ranges.back().cGlyphs;
            else
                ranges.push_back({static_cast<uint16_t>(c), 1});
        }
    }
    const size_t size = offsetof(GLYPHSET, ranges) + sizeof(WCRANGE) * std::max<size_t>(ranges.size(), 1);
    if (gs) {
        gs->cbThis = static_cast<uint32_t>(size);
        gs->flAccel = 0;
        gs->cGlyphsSupported = supported;
        gs->cRanges = static_cast<uint32_t>(ranges.size());
        if (!ranges.empty()) std::memcpy(static_cast<void*>(gs->ranges), ranges.data(), sizeof(WCRANGE) * ranges.size());
    }
    return static_cast<uint32_t>(size);
}

int AddFontResource(const std::string& file) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
    return id < 0 ? 0 : static_cast<int>(QFontDatabase::applicationFontFamilies(id).size());
}
