// Word wrapping of a text into lines for a width, and drawing the laid-out text.
#include "r_edit.h"

#include "r_Font.h"
#include "unicode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace r_edit {

TwordWrapLite::TwordWrapLite() : fspace(1.0) {}

TwordWrapLite::~TwordWrapLite() = default;

std::string TwordWrapLite::value() const {
    std::string result;
    for (const charRec& r : a) {
        if (r.ch == 13)
            result += "||";
        else
            utf8Append(result, r.ch);
    }
    return result;
}

void TwordWrapLite::setvalue(const std::string& Value) {
    if (!canvas) {
        a.clear();
        return;
    }
    const std::u32string text = utf8ToU32(Value);
    issmall = std::abs(canvas->Font.Height()) < 6;
    if (issmall) {
        // Measured at ten times the size, then brought back. The width is scaled in the layout
        // alone, so that the largest width does not run over the integers.
        if (canvas->Font.Height() == 0) canvas->Font.setHeight(1);
        canvas->Font.setHeight(canvas->Font.Height() * 10);
    }
    a.clear();
    a.reserve(text.size());
    for (size_t p = 0; p < text.size(); ++p) {
        const char32_t c = text[p];
        if (p > 0 && c == U'|' && text[p - 1] == U'|' && !a.empty()) {
            a.back().ch = 13;
            a.back().w = 0;
            continue;
        }
        charRec r;
        r.ch = c;
        a.push_back(r);
    }
    measure();
    const bool laidOut = layout(issmall ? 10 : 1);
    if (issmall) {
        canvas->Font.setHeight(canvas->Font.Height() / 10);
        // A height and width the layout did not touch are at the real scale already.
        if (laidOut) {
            fheight /= 10;
            factualwid /= 10;
        }
        for (charRec& r : a) {
            r.x /= 10;
            r.y /= 10;
            r.w /= 10;
        }
    }
}

void TwordWrapLite::measure() {
    // The characters are drawn one at a time, each where the widths before it put it. Their widths
    // come from the running extents of the whole text, so that a line of them is as wide as the
    // same characters drawn together, where whole-pixel widths of each alone would add up wider.
    std::string run;
    std::vector<size_t> at;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].ch == 10 || a[i].ch == 13) continue;
        utf8Append(run, a[i].ch);
        at.push_back(i);
    }
    std::vector<int> dx;
    canvas->TextExtent(" "); // the canvas's font into its context
    bool ok = false;
    if (HDC dc = canvas->Handle()) {
        ok = GetTextExtentExPoint(dc, run, INT_MAX, nullptr, &dx, nullptr);
    } else {
        HDC screen = GetDC(nullptr);
        SelectObject(screen, canvas->Font.Handle());
        ok = GetTextExtentExPoint(screen, run, INT_MAX, nullptr, &dx, nullptr);
        ReleaseDC(nullptr, screen);
    }
    if (ok && dx.size() == at.size()) {
        int before = 0;
        for (size_t k = 0; k < at.size(); ++k) {
            a[at[k]].w = dx[k] - before;
            before = dx[k];
        }
        return;
    }
    // A text the context could not measure whole (no context, or characters it reads otherwise):
    // each character alone.
    for (const size_t i : at) {
        std::string one;
        utf8Append(one, a[i].ch);
        a[i].w = canvas->TextExtent(one).cx;
    }
}

namespace {
int saturated(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}
} // namespace

bool TwordWrapLite::layout(int scale) {
    const int64_t W = int64_t{fwidth} * scale;
    if (!canvas || W <= 20) return false;
    // A spacing that is no number, or lines further apart than the integers reach, cannot be laid
    // out: as with too narrow a width, nothing is.
    const double spaced = std::nearbyint(fontman->VisualFontHeight(canvas) * fspace * 1.4);
    if (!(std::abs(spaced) <= INT_MAX)) return false;
    // Positions are summed wide and kept at the largest integer: hostile indents and spacings
    // give far-off positions, not wrapped-around ones.
    const int64_t L = static_cast<int64_t>(spaced);
    int64_t x = 0;
    int64_t y = 0;
    int64_t widest = 0;
    int K = 0;
    const int n = static_cast<int>(a.size());
    factualwid = 0;
    if (n == 0) return false;
    for (int i = 0; i < n; ++i) {
        charRec& r = a[static_cast<size_t>(i)];
        r.x = saturated(x);
        r.y = saturated(y);
        if (r.ch == 13 || x + r.w >= W) {
            const bool para = r.ch == 13;
            // After a wrap at a break the walk goes on with record K + 2 (the loop adds one):
            // after the hyphen, or at the space that followed the word.
            if (!para && K > 0) i = K + 1;
            K = 0;
            widest = std::max(widest, x);
            x = para ? Indent : hangingIndent;
            y = std::clamp<int64_t>(y + (para ? L + paraSpace : L), INT_MIN, INT_MAX);
            continue;
        }
        if (!(r.ch == U' ' && x == 0)) x = std::min<int64_t>(x + r.w, INT_MAX);
        if (r.ch == U'-' || (i + 1 < n && a[static_cast<size_t>(i) + 1].ch == U' ')) K = i - 1;
    }
    if (x > 0) y = std::min<int64_t>(y + L, INT_MAX);
    widest = std::max(widest, x);
    factualwid = saturated(widest);
    fheight = saturated(L / 3 + y);
    return true;
}

void TwordWrapLite::draw(int x, int y) {
    if (!canvas) return;
    fontman->fontSpace(canvas, 0);
    SetTextAlign(canvas->Handle(), TA_LEFT | TA_TOP);
    canvas->Brush.Style = bsClear;
    SetBkMode(canvas->Handle(), TRANSPARENT);
    canvas->Font.Color = fontColour;
    const bool pixels = std::abs(canvas->Font.Height()) < 4;
    for (const charRec& r : a) {
        if (r.ch == 10 || r.ch == 13) continue;
        if (pixels) {
            canvas->setPixels(x + r.x, y + r.y, fontColour);
        } else {
            std::string one;
            utf8Append(one, r.ch);
            canvas->TextOut(x + r.x, y + r.y, one);
        }
    }
}

} // namespace r_edit
