// The legend a colour range draws of itself: a titled box with a bar of its bands, their value
// captions and, for terrain, the bar shaped as a hill with its sea level; and the bands of style
// ranges drawn as style patches.
#include "r_style.h"

#include "r_Font.h"
#include "r_style_internal.h"
#include "unicode.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using r_style_internal::roundPixel;

namespace {

constexpr TColor black = 0x000000;

bool whole(double v) {
    return std::isfinite(v) && v == std::floor(v);
}

// A number with at most four decimals, trailing zeros dropped.
std::string number4(double v) {
    return os->DoubleToStringUK(v, 4);
}

} // namespace

// ---- bands of style ranges ----

void TcolourRange::stylePatch(TCanvas* canvas, const std::string& stylename, TRect box, double ppmm, int colour,
                              double size) {
    if (!ssr || !styleman) return;
    TstyleMan& m = *styleman;
    if (!sd) sd = std::make_unique<Tstyledef>();
    const std::string name = stylename.empty() ? "default" : stylename;
    if (!m.getStyle(ssr, name, TstyleMan::ObjectCode(fType), sd.get())) return;
    canvas->Brush.Style = bsSolid;
    canvas->Brush.Color = clWhite;
    canvas->Pen.Style = psSolid;
    canvas->Pen.Width = 1;
    canvas->Pen.Color = 0xC0C0C0;
    canvas->Rectangle(box);
    sd->obType = fType == "fill" ? 6 : fType == "line" ? 2 : 1;
    if (sd->obType == 1) {
        if (size != 0) sd->setProperty("symbol.size", os->DoubleToStrUK(size, 6));
        if (colour != -1) sd->setProperty("symbol.colour", std::to_string(colour));
    }
    sd->rectangularPreview = true;
    Tstyledef* before = m.fstyleDef;
    m.setStyleDef(sd.get());
    TRect patch = box;
    if (sd->obType == 2) patch.Left += std::max(1, roundPixel(2 * ppmm));
    m.Patch(canvas, patch, ppmm, false, true);
    if (sd->obType == 6) {
        canvas->Pen.Style = psSolid;
        canvas->Pen.Width = std::max(1, roundPixel(0.2 * ppmm));
        canvas->Pen.Color = black;
        canvas->Brush.Style = bsClear;
        canvas->Rectangle(box);
        canvas->Brush.Style = bsSolid;
        canvas->Pen.Width = 1;
    }
    // The scratch definition stays the range's; the manager goes back to what it drew with.
    m.setStyleDef(before == m.defStyleDef.get() ? nullptr : before);
}

// ---- the legend ----

namespace {

// What one legend drawing works with: the canvas and its pixels per millimetre.
struct Tlegend {
    TCanvas* c;
    double ppmm;

    // Millimetres as pixels, a positive length at least one.
    [[nodiscard]] int px(double mm) const {
        const int p = roundPixel(mm * ppmm);
        return mm > 0 ? std::max(1, p) : p;
    }

    void font(const std::string& name, const std::string& colour, bool bold, bool italic, bool underline,
              double sizeMm) const {
        c->Font.Name = name.empty() ? os->fontname() : name;
        TFontStyles style = 0;
        if (bold) style |= fsBold;
        if (italic) style |= fsItalic;
        if (underline) style |= fsUnderline;
        c->Font.Style = style;
        c->Font.Color = styleman ? styleman->colourFromName(colour) : black;
        if (!fontman) fontman = new TfontMan();
        // The font manager gives the character height as a negative cell height.
        c->Font.setHeight(std::min(-1, fontman->fontHeight(c, c->Font.Name, ppmm, sizeMm)));
        c->Brush.Style = bsClear;
    }

    // A caption ending at x (right-aligned) or starting there, vertically centred on y; a ">=" in it
    // written as the sign "≥" in "Arial".
    void caption(const std::string& s, int x, int y, bool rightAligned) const {
        const Tparts p = parts(s);
        int left = rightAligned ? x - p.width() : x;
        const int top = y - lineHeight() / 2;
        if (!p.before.empty()) c->TextOut(left, top, p.before);
        left += p.wBefore;
        if (p.sign) {
            const std::string face = c->Font.Name;
            c->Font.Name = "Arial";
            c->TextOut(left, top, ge);
            c->Font.Name = face;
            left += p.wSign;
            if (!p.after.empty()) c->TextOut(left, top, p.after);
        }
    }

    [[nodiscard]] int width(const std::string& s) const { return parts(s).width(); }
    [[nodiscard]] int lineHeight() const { return c->TextExtent("Ag").cy; }

    // The caption in lines no wider than room: wrapped at blanks into at most three lines, and a
    // word or a last line that does not fit cut short and ended with "…", so that a caption never
    // runs out of the legend and always shows its beginning. No line when not even "…" fits.
    [[nodiscard]] std::vector<std::string> fitted(const std::string& s, int room) const {
        if (width(s) <= room) return {s};
        std::vector<std::string> out;
        if (width(ellipsis) > room) return out;
        std::vector<std::string> words;
        for (size_t at = 0; at <= s.size();) {
            const size_t blank = std::min(s.find(' ', at), s.size());
            if (blank > at) words.push_back(s.substr(at, blank - at));
            at = blank + 1;
        }
        constexpr size_t mostLines = 3;
        size_t w = 0;
        while (w < words.size() && out.size() < mostLines) {
            std::string line = words[w++];
            while (w < words.size() && width(line + " " + words[w]) <= room) line += " " + words[w++];
            if (width(line) > room || (out.size() + 1 == mostLines && w < words.size()))
                line = cut(line, room);
            out.push_back(line);
        }
        return out;
    }

    void line(int x1, int y1, int x2, int y2) const {
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    }

  private:
    static constexpr const char* ge = "\xE2\x89\xA5";
    static constexpr const char* ellipsis = "\xE2\x80\xA6";

    // A caption's text before and after its ">=", and the widths of its pieces.
    struct Tparts {
        std::string before, after;
        bool sign = false;
        int wBefore = 0, wSign = 0, wAfter = 0;
        [[nodiscard]] int width() const { return wBefore + wSign + wAfter; }
    };
    [[nodiscard]] Tparts parts(const std::string& s) const {
        Tparts p;
        p.before = s;
        const size_t at = s.find(">=");
        p.sign = at != std::string::npos;
        if (p.sign) {
            p.before = s.substr(0, at);
            p.after = s.substr(at + 2);
            const std::string face = c->Font.Name;
            c->Font.Name = "Arial";
            p.wSign = c->TextExtent(ge).cx;
            c->Font.Name = face;
        }
        p.wBefore = p.before.empty() ? 0 : c->TextExtent(p.before).cx;
        p.wAfter = p.after.empty() ? 0 : c->TextExtent(p.after).cx;
        return p;
    }

    // The longest beginning of the text, in whole characters, that fits the room with "…" after it.
    [[nodiscard]] std::string cut(const std::string& s, int room) const {
        std::string kept;
        for (size_t i = 0; i < s.size();) {
            utf8Next(s, i);
            if (width(s.substr(0, i) + ellipsis) > room) break;
            kept = s.substr(0, i);
        }
        return kept + ellipsis;
    }
};

// The captions of the room left of the bar. Each caption stands for a height on the bar (a
// boundary, or a band's middle) and may lie only so far from it: a value caption, which a leader
// joins to its boundary, within two lines of it; a band caption beside its own band, centred on it
// (anywhere within the band when the band is taller than the caption), never beside another band.
// Captions that cannot all lie there without covering each other, the rows that value captions
// and their leaders take (blocked) or the legend's edges are thinned: those that stand one after
// another from the bottom are shown, or every n-th where that shows as many, the others left out
// (their ticks stay).
struct TcaptionStack {
    struct Titem {
        std::vector<std::string> lines; // none: nothing to write
        int want;                       // the height the caption stands for
        int lo = 0, hi = 0;             // where its middle may lie
        int top = 0;                    // its top, once placed
        int x = 0;                      // where its lines end (right-aligned) or begin
        int mark = 0;                   // the band's or boundary's own height, for ticks and leaders
        bool shown = false;
    };
    // Rows taken, [top, bottom).
    struct Trows {
        int top, bottom;
    };
    std::vector<Titem> items;

    // Places the captions within [limitTop, limitBottom), clear of the blocked rows.
    void place(int lineHeight, int limitTop, int limitBottom, const std::vector<Trows>& blocked) {
        std::vector<Titem*> all;
        for (Titem& it : items)
            if (!it.lines.empty()) all.push_back(&it);
        // From the bottom of the bar up.
        std::stable_sort(all.begin(), all.end(),
                         [](const Titem* a, const Titem* b) { return a->want > b->want; });
        const int count = static_cast<int>(all.size());
        if (count == 0 || fits(all, lineHeight, limitTop, limitBottom, blocked, false)) return;
        // As many as stand at their places one after another from the bottom, each that does not
        // left out; every n-th where that shows as many (bands of one height), so that the shown
        // ones keep a regular step.
        fits(all, lineHeight, limitTop, limitBottom, blocked, true);
        int shown = 0;
        for (const Titem& it : items) shown += it.shown;
        for (int n = 2; n <= count; ++n)
            for (int phase = 0; phase < n; ++phase) {
                std::vector<Titem*> some;
                for (int i = phase; i < count; i += n) some.push_back(all[static_cast<size_t>(i)]);
                if (static_cast<int>(some.size()) >= shown &&
                    fits(some, lineHeight, limitTop, limitBottom, blocked, false))
                    return;
            }
        // The places of the greedy ones again.
        fits(all, lineHeight, limitTop, limitBottom, blocked, true);
    }

    static int height(const Titem& it, int lineHeight) {
        return static_cast<int>(it.lines.size()) * lineHeight;
    }

    // Places the captions (from the bottom up) each as near its height as it may lie; false when
    // one cannot be placed, unless skipping, when that one is left out and the rest go on.
    bool fits(const std::vector<Titem*>& some, int lineHeight, int limitTop, int limitBottom,
              const std::vector<Trows>& blocked, bool skipping) {
        for (Titem& it : items) it.shown = false;
        int below = limitBottom; // the top of the caption placed last, below this one
        for (Titem* it : some) {
            const int h = height(*it, lineHeight);
            const auto clear = [&](int top) {
                if (top < limitTop || top + h > below) return false;
                return std::none_of(blocked.begin(), blocked.end(),
                                    [&](const Trows& r) { return top < r.bottom && r.top < top + h; });
            };
            // The middles to try: its own height, and either side of whatever is in its way.
            std::vector<int> tops{it->want - h / 2, it->lo - h / 2, it->hi - h / 2, below - h};
            for (const Trows& r : blocked) {
                tops.push_back(r.top - h);
                tops.push_back(r.bottom);
            }
            const int wantTop = it->want - h / 2;
            std::stable_sort(tops.begin(), tops.end(), [wantTop](int a, int b) {
                return std::abs(a - wantTop) < std::abs(b - wantTop);
            });
            bool done = false;
            for (const int top : tops) {
                if (top + h / 2 < it->lo || top + h / 2 > it->hi || !clear(top)) continue;
                it->top = top;
                it->shown = true;
                below = top;
                done = true;
                break;
            }
            if (!done && !skipping) return false;
        }
        return true;
    }
};
} // namespace

void TcolourRange::DrawLegend(TCanvas* canvas, int leftx, int topy, double ppmm) {
    if (!canvas || !os) return;
    if (!std::isfinite(ppmm) || ppmm <= 0) return;
    Tlegend L{canvas, ppmm};
    const int W = L.px(legWidth), H = L.px(legHeight), M = L.px(legMargin);
    TFont savedFont;
    savedFont.Assign(canvas->Font);
    if (Legbackcolour != "none" && styleman) {
        canvas->Brush.Style = bsSolid;
        canvas->Brush.Color = styleman->colourFromName(Legbackcolour);
        canvas->FillRect(TRect{leftx, topy, leftx + W, topy + H});
    }
    if (!trans) trans = std::make_unique<Ttrans>();
    trans->clip(canvas, leftx, topy, leftx + W, topy + H);
    const double inner = legWidth - 2 * legMargin;
    const int barLeft = leftx + L.px(legMargin + inner - legColWidth);
    const int barRight = leftx + L.px(legMargin + inner);
    int y = M;
    // Captions stay below the title, or within the legend's box.
    int captionLimit = topy;
    if (!legTitle.empty()) {
        L.font(legTitleFont, legTitleFontColour, legTitleBold, legTitleItalic, legTitleUnderline, legTitleFontSize);
        canvas->TextOut(leftx + M, topy + y, legTitle);
        captionLimit = topy + y + L.lineHeight();
        y += L.px(legTitleFontSize * 2.4);
    }
    const int n = getCount();
    int barTop = topy + y;
    int barBottom = topy + L.px(legHeight - legMargin);
    const bool graded = !asStrings && fType == "colour" && n > 0;
    if (graded && bands.front()->mode != 0) barTop += L.px(legFontSize / 2);
    if (graded && bands.back()->mode != 0) barBottom -= L.px(legFontSize / 2);
    const double span = n > 0 ? topvalue - bands.front()->min : 0;
    const double scale = span > 0 && std::isfinite(span) ? (barBottom - barTop) / span : 0;
    const auto yOf = [&](double v) { return barBottom - roundPixel((v - bands.front()->min) * scale); };

    L.font(legFont, legFontColour, legBold, legItalic, legUnderline, legFontSize);
    canvas->Pen.Style = psSolid;
    canvas->Pen.Width = L.px(0.2);
    canvas->Pen.Color = black;
    const int captionRight = barLeft - L.px(3);
    const bool ticks = fType == "colour" || fType == "fill";
    const int tickLength = L.px(2);
    const int seaTickEnd = barLeft + (barRight - barLeft) * 180 / 220;
    const auto tick = [&](int ty, bool aboveSea) {
        if (!ticks) return;
        L.line(barLeft - tickLength, ty, LegTerrain && aboveSea ? seaTickEnd : barLeft, ty);
    };

    // The boxes of the entries, their captions and their bands.
    struct Tentry {
        int index;
        int top, bottom;
    };
    std::vector<Tentry> entries;
    if (asStrings) {
        const int count = n + (allOtherStr.empty() ? 0 : 1);
        for (int k = 0; k < count; ++k) {
            const int top = barTop + roundPixel(static_cast<double>(barBottom - barTop) * k / count);
            const int bottom = barTop + roundPixel(static_cast<double>(barBottom - barTop) * (k + 1) / count);
            entries.push_back(Tentry{k < n ? k : -1, top, bottom});
        }
    } else {
        for (int i = 0; i < n; ++i)
            entries.push_back(Tentry{i, i + 1 < n ? yOf(bands[static_cast<size_t>(i) + 1]->min) : barTop,
                                     yOf(bands[static_cast<size_t>(i)]->min)});
    }
    const bool allWhole = [&] {
        if (!whole(topvalue)) return false;
        return std::all_of(bands.begin(), bands.end(), [](const auto& b) { return whole(b->min); });
    }();
    const std::string userUnits = legUserUnits.empty() ? std::string() : " " + legUserUnits;
    const int lh = L.lineHeight();
    // The captions stay within the legend's box, below its title.
    const int limitTop = captionLimit, limitBottom = topy + H;
    std::vector<TcaptionStack::Trows> taken;
    // Value captions at the lower boundaries of graded bands, with a dashed leader to the bar at
    // the boundary's height: placed first, as a boundary is a line's height; the rows they and
    // their leaders take are kept clear of band captions.
    if (!asStrings && fType == "colour") {
        const auto valueText = [&](double v) {
            if (LegTerrain) {
                if (v == 0) return os->wd("surface", "Sea level");
                return ::units->altitudeStr(v, 0, false) + " " +
                       ::units->LongUnitName(::units->altitudeUnits);
            }
            return number4(v) + userUnits;
        };
        TcaptionStack values;
        const auto value = [&](double v, int by) {
            TcaptionStack::Titem it{{valueText(v)}, by};
            it.lo = by - 2 * lh;
            it.hi = by + 2 * lh;
            it.x = leftx + M;
            it.mark = by;
            values.items.push_back(std::move(it));
        };
        for (int i = 0; i < n; ++i)
            if (bands[static_cast<size_t>(i)]->mode != 0)
                value(bands[static_cast<size_t>(i)]->min, entries[static_cast<size_t>(i)].bottom);
        if (n > 0 && bands.back()->mode != 0) value(topvalue, barTop);
        values.place(lh, limitTop, limitBottom, taken);
        const int dash = L.px(0.5), step = std::max(1, L.px(1.2));
        for (const TcaptionStack::Titem& it : values.items) {
            if (!it.shown) continue;
            const int cy = it.top + lh / 2;
            L.caption(it.lines[0], it.x, cy, false);
            taken.push_back(
                TcaptionStack::Trows{std::min(it.top, it.mark), std::max(it.top + lh, it.mark + 1)});
            // A caption moved clear of another leads to its boundary on a slant.
            const int from = it.x + L.width(it.lines[0]) + L.px(2);
            const auto yAt = [&](int x) {
                return from >= barLeft ? it.mark
                                       : cy + roundPixel(static_cast<double>(it.mark - cy) * (x - from) /
                                                         (barLeft - from));
            };
            for (int x = from; x < barLeft; x += step) {
                const int x2 = std::min(x + dash, barLeft);
                L.line(x, yAt(x), x2, yAt(x2));
            }
        }
    }
    // Band captions, wrapped or cut to the room left of the bar, each with its tick at its band.
    TcaptionStack bandCaptions;
    std::vector<bool> aboveSea;
    for (const Tentry& e : entries) {
        const int mid = (e.top + e.bottom) / 2;
        std::string s;
        bool above = false;
        if (asStrings) {
            s = e.index >= 0 ? bands[static_cast<size_t>(e.index)]->strValue : allOtherStr;
        } else {
            const Tbandrec& b = *bands[static_cast<size_t>(e.index)];
            if (!(!b.caption.empty() || b.mode == 0 || fType != "colour")) continue;
            if (!b.caption.empty() || b.mode != 0) {
                s = b.caption;
            } else if (allWhole) {
                const double upper =
                    e.index + 1 < n ? bands[static_cast<size_t>(e.index) + 1]->min : topvalue;
                s = os->DoubleToStringUK(b.min, 0) + "..." + os->DoubleToStringUK(upper - 1, 0) + userUnits;
            } else if (e.index == 0 && n > 1) {
                s = "< " + number4(bands[1]->min) + userUnits;
            } else {
                // Later bands, and a single one, from their own min up.
                s = ">= " + number4(b.min) + userUnits;
            }
            above = b.min >= 0;
        }
        std::vector<std::string> lines;
        if (!s.empty()) lines = L.fitted(s, captionRight - (leftx + M));
        TcaptionStack::Titem it{std::move(lines), mid};
        // Within its band: anywhere there when the band is taller than the caption, else on its
        // middle.
        const int h = static_cast<int>(it.lines.size()) * lh;
        it.lo = std::min(mid, e.top + h / 2);
        it.hi = std::max(mid, e.bottom - (h - h / 2));
        if (e.bottom - e.top < h) it.lo = it.hi = mid;
        it.x = captionRight;
        it.mark = mid;
        bandCaptions.items.push_back(std::move(it));
        aboveSea.push_back(above);
    }
    bandCaptions.place(lh, limitTop, limitBottom, taken);
    for (size_t k = 0; k < bandCaptions.items.size(); ++k) {
        const TcaptionStack::Titem& it = bandCaptions.items[k];
        if (it.shown)
            for (size_t j = 0; j < it.lines.size(); ++j)
                L.caption(it.lines[j], it.x, it.top + static_cast<int>(j) * lh + lh / 2, true);
        tick(it.mark, aboveSea[k]);
    }
    // The hill the terrain bar is cut to.
    Tpoints hill;
    if (LegTerrain && n > 0) {
        const int sea = bands.front()->min < 0 ? yOf(0) : barBottom;
        hill.push_back(TPoint{barRight, sea});
        hill.push_back(TPoint{barLeft, sea});
        hill.push_back(TPoint{barLeft, barBottom});
        for (int i = 0; i <= 220; ++i)
            hill.push_back(TPoint{barLeft + (barRight - barLeft) * i / 220,
                                  roundPixel((barTop + barBottom) / 2.0 +
                                         (barBottom - barTop) * std::cos(i * std::numbers::pi / 180) / 2)});
        hill.push_back(TPoint{barRight, sea});
        trans->saveclip(canvas);
        if (HRGN r = CreatePolygonRgn(hill.data(), static_cast<int>(hill.size()), ALTERNATE)) {
            ExtSelectClipRgn(canvas->Handle(), r, RGN_AND);
            DeleteObject(r);
        }
    }
    for (const Tentry& e : entries)
        if (e.bottom > e.top) DrawBand(canvas, e.index, TRect{barLeft, e.top, barRight, e.bottom}, ppmm);
    canvas->Pen.Style = psSolid;
    canvas->Pen.Width = L.px(0.2);
    canvas->Pen.Color = black;
    canvas->Brush.Style = bsClear;
    if (!hill.empty()) {
        trans->unclip();
        canvas->Polyline(hill);
    } else if (fType == "colour") {
        canvas->Rectangle(TRect{barLeft, barTop, barRight, barBottom});
    }
    canvas->Brush.Style = bsSolid;
    canvas->Pen.Width = 1;
    trans->unclip();
    canvas->Font.Assign(savedFont);
}
