// Word wrapping of a text into lines for a width, and drawing the laid-out text.
#include "r_edit.h"

#include "r_Font.h"
#include "unicode.h"

#include <algorithm>
#include <cmath>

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
        // Measured at ten times the size, then brought back.
        if (canvas->Font.Height() == 0) canvas->Font.setHeight(1);
        canvas->Font.setHeight(canvas->Font.Height() * 10);
        fwidth *= 10;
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
        if (c != 10 && c != 13) {
            std::string one;
            utf8Append(one, c);
            r.w = canvas->TextExtent(one).cx;
        }
        a.push_back(r);
    }
    layout();
    if (issmall) {
        fwidth /= 10;
        canvas->Font.setHeight(canvas->Font.Height() / 10);
        fheight /= 10;
        factualwid /= 10;
        for (charRec& r : a) {
            r.x /= 10;
            r.y /= 10;
            r.w /= 10;
        }
    }
}

void TwordWrapLite::layout() {
    if (!canvas || fwidth <= 20) return;
    const int L = static_cast<int>(std::nearbyint(fontman->VisualFontHeight(canvas) * fspace * 1.4));
    int x = 0;
    int y = 0;
    factualwid = 0;
    int K = 0;
    const int n = static_cast<int>(a.size());
    if (n == 0) return;
    for (int i = 0; i < n; ++i) {
        charRec& r = a[static_cast<size_t>(i)];
        r.x = x;
        r.y = y;
        if (r.ch == 13 || x + r.w >= fwidth) {
            const bool para = r.ch == 13;
            // After a wrap at a break the walk goes on with record K + 2 (the loop adds one):
            // after the hyphen, or at the space that followed the word.
            if (!para && K > 0) i = K + 1;
            K = 0;
            factualwid = std::max(factualwid, x);
            x = para ? Indent : hangingIndent;
            y += para ? L + paraSpace : L;
            continue;
        }
        if (!(r.ch == U' ' && x == 0)) x += r.w;
        if (r.ch == U'-' || (i + 1 < n && a[static_cast<size_t>(i) + 1].ch == U' ')) K = i - 1;
    }
    if (x > 0) y += L;
    factualwid = std::max(factualwid, x);
    fheight = L / 3 + y;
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
