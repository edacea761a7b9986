// Word wrapping against a model of its rules written apart from the code (line by line, not by
// stepping back through the records), against the platform's own word-wrapped text layout, and
// with hostile spacing, widths and indents.
#include "r_Font.h"
#include "r_edit.h"
#include "unicode.h"
#include "wraptest.h"

#include <climits>
#include <cmath>
#include <limits>
#include <random>

using namespace r_edit;

namespace {

struct Placed {
    int x = 0, y = 0;
};

struct Model {
    std::vector<char32_t> ch;
    std::vector<int> w;
    std::vector<Placed> at;
    int height = 0, actual = 0;
};

// The rules, one line at a time. A line starts at record s and x0; each record is placed where the
// line has got to. A paragraph mark ends the line on it. A record that would reach the width ends
// the line: the next line starts after the last hyphen of the line, or at the space after its last
// word, when that break lies at record 2 or later of the text; else after the record that reached.
// A space at x 0 takes no room.
Model model(TCanvas* c, const std::u32string& text, int width, double spacing, int hang, int indent,
            int paraSpace) {
    Model m;
    const int h0 = c->Font.Height();
    const bool small = std::abs(h0) < 6;
    if (small) c->Font.setHeight((h0 == 0 ? 1 : h0) * 10);
    const int scale = small ? 10 : 1;
    const int W = width * scale;
    for (size_t p = 0; p < text.size(); ++p) {
        if (p > 0 && text[p] == U'|' && text[p - 1] == U'|') {
            m.ch.back() = 13;
            continue;
        }
        m.ch.push_back(text[p]);
    }
    // A character is as wide as it makes the text so far, drawn whole; line ends take no room.
    std::string run;
    for (const char32_t ch : m.ch)
        if (ch != 10 && ch != 13) utf8Append(run, ch);
    std::vector<int> dx;
    GetTextExtentExPoint(c->RequiredState(), run, INT_MAX, nullptr, &dx, nullptr);
    size_t k = 0;
    for (const char32_t ch : m.ch) {
        const bool mark = ch == 10 || ch == 13;
        m.w.push_back(mark ? 0 : dx[k] - (k > 0 ? dx[k - 1] : 0));
        if (!mark) ++k;
    }
    const int L = static_cast<int>(std::nearbyint(fontman->VisualFontHeight(c) * spacing * 1.4));
    const size_t n = m.ch.size();
    m.at.resize(n);
    size_t s = 0;
    int x0 = 0, y = 0, x = 0;
    while (s < n) {
        x = x0;
        long lastBreak = -1;
        size_t j = s;
        bool ended = false;
        for (; j < n; ++j) {
            m.at[j] = {x, y};
            if (m.ch[j] == 13) {
                m.actual = std::max(m.actual, x);
                x0 = indent;
                y += L + paraSpace;
                s = j + 1;
                ended = true;
                break;
            }
            if (x + m.w[j] >= W) {
                m.actual = std::max(m.actual, x);
                s = lastBreak >= 2 ? static_cast<size_t>(lastBreak) + 1 : j + 1;
                x0 = hang;
                y += L;
                ended = true;
                break;
            }
            if (!(m.ch[j] == U' ' && x == 0)) x += m.w[j];
            if (m.ch[j] == U'-' || (j + 1 < n && m.ch[j + 1] == U' ')) lastBreak = static_cast<long>(j);
        }
        if (!ended) break;
        x = x0; // the line after the last break, should the text end there
    }
    if (x > 0) y += L;
    m.actual = std::max(m.actual, x);
    m.height = L / 3 + y;
    if (small) {
        c->Font.setHeight(h0 == 0 ? 1 : h0);
        m.height /= 10;
        m.actual /= 10;
        for (size_t i = 0; i < n; ++i) {
            m.at[i].x /= 10;
            m.at[i].y /= 10;
            m.w[i] /= 10;
        }
    }
    return m;
}

using WrapModelTest = WrapCanvasTest;

} // namespace

TEST_F(WrapModelTest, LaysOutAsTheModelOnGeneratedTexts) {
    // Letters of several widths, spaces, hyphens, bars, line ends, an accented letter and an
    // ideograph (drawn as a box where the machine has no face for it: the width is what counts).
    const std::u32string alphabet = U"aaaammWWil   --||\n\r\u00E9\u4E2D";
    std::mt19937 rng(108);
    int cases = 0;
    for (int k = 0; k < 1500; ++k) {
        std::u32string text;
        const int len = static_cast<int>(rng() % 60);
        for (int i = 0; i < len; ++i) text += alphabet[rng() % alphabet.size()];
        const int width = 21 + static_cast<int>(rng() % 180);
        const double spacing = k % 3 == 0 ? 1.5 : 1.0;
        const int hang = k % 4 == 0 ? static_cast<int>(rng() % 40) : 0;
        const int indent = k % 5 == 0 ? static_cast<int>(rng() % 40) : 0;
        const int paraSpace = static_cast<int>(rng() % 6);
        const int fontHeight = k % 7 == 0 ? -static_cast<int>(rng() % 6) : -13;
        bm.Canvas()->Font.setHeight(fontHeight);
        const Model m = model(bm.Canvas(), text, width, spacing, hang, indent, paraSpace);
        bm.Canvas()->Font.setHeight(fontHeight);
        w.setwidth(width);
        w.setlinespacing(spacing);
        w.hangingIndent = hang;
        w.Indent = indent;
        w.paraSpace = paraSpace;
        w.fheight = -1;
        w.factualwid = -1;
        std::string utf8;
        for (char32_t c : text) utf8Append(utf8, c);
        w.setvalue(utf8);
        ASSERT_EQ(w.a.size(), m.ch.size()) << k;
        const std::string what =
            "case " + std::to_string(k) + " width " + std::to_string(width) + " text \"" + utf8 + "\"";
        for (size_t i = 0; i < m.ch.size(); ++i) {
            ASSERT_EQ(w.a[i].ch, m.ch[i]) << what << " record " << i;
            ASSERT_EQ(w.a[i].w, m.w[i]) << what << " record " << i;
            ASSERT_EQ(w.a[i].x, m.at[i].x) << what << " record " << i;
            ASSERT_EQ(w.a[i].y, m.at[i].y) << what << " record " << i;
        }
        if (!m.ch.empty()) {
            ASSERT_EQ(w.height(), m.height) << what;
            ASSERT_EQ(w.actualWidth(), m.actual) << what;
        }
        ASSERT_EQ(bm.Canvas()->Font.Height(), fontHeight == 0 ? 1 : fontHeight) << what;
        ++cases;
    }
    EXPECT_EQ(cases, 1500);
}

namespace {

// Lines of the text as the platform's word-wrapped layout breaks it within the width.
int platformLines(TCanvas* c, const std::string& text, int width) {
    auto height = [&](const std::string& s) {
        TRect r = Rect(0, 0, width, 10000);
        return DrawText(c->RequiredState(), s, &r, DT_CALCRECT | DT_WORDBREAK);
    };
    const int one = height("x");
    const int step = height("x\nx") - one;
    return 1 + static_cast<int>(std::lround(static_cast<double>(height(text) - one) / step));
}

int ownLines(TwordWrapLite& w, const std::string& text, int width) {
    w.setwidth(width);
    w.setvalue(text);
    int lines = 0, y = -1;
    for (const charRec& r : w.a)
        if (r.y != y) {
            y = r.y;
            ++lines;
        }
    return lines;
}

} // namespace

// The platform's own word-wrapped layout of the same text at the same width: every line the own
// wrapping makes fits on one of its lines, and the own wrapping never needs fewer lines. (It may need
// more: it breaks where a character reaches the width, not past it, and leaves kerning out.) English
// and Hebrew, which both break at spaces (Hebrew in logical order).
TEST_F(WrapModelTest, EveryLineFitsThePlatformsLayout) {
    const std::string texts[] = {
        "Choose the places whose local time the clock shows, and the order in which they appear; a "
        "place can be moved with the mouse, renamed or removed, and a well-known city added from the "
        "list of predefined places.",
        "\u05D1\u05D7\u05E8 \u05D0\u05EA \u05D4\u05DE\u05E7\u05D5\u05DE\u05D5\u05EA "
        "\u05E9\u05D4\u05E9\u05E2\u05D5\u05DF "
        "\u05DE\u05E8\u05D0\u05D4 \u05D0\u05EA \u05D4\u05E9\u05E2\u05D4 "
        "\u05D4\u05DE\u05E7\u05D5\u05DE\u05D9\u05EA "
        "\u05E9\u05DC\u05D4\u05DD \u05D5\u05D0\u05EA \u05D4\u05E1\u05D3\u05E8 \u05E9\u05D1\u05D5 "
        "\u05D4\u05DD "
        "\u05DE\u05D5\u05E4\u05D9\u05E2\u05D9\u05DD \u05D1\u05E8\u05E9\u05D9\u05DE\u05D4 \u05E9\u05DC "
        "\u05D4\u05DE\u05E7\u05D5\u05DE\u05D5\u05EA"};
    for (const std::string& text : texts) {
        int more = 0, cases = 0;
        for (int width = 80; width <= 400; width += 7) {
            const int own = ownLines(w, text, width);
            std::vector<std::string> lines;
            int y = -1;
            for (const charRec& r : w.a) {
                if (r.y != y) {
                    y = r.y;
                    lines.emplace_back();
                }
                utf8Append(lines.back(), r.ch);
            }
            ASSERT_EQ(static_cast<int>(lines.size()), own);
            for (std::string line : lines) {
                // A space at the start of a line takes no room there.
                line.erase(0, line.find_first_not_of(' '));
                EXPECT_EQ(platformLines(bm.Canvas(), line, width), 1)
                    << "width " << width << ": \"" << line << "\"";
            }
            const int qt = platformLines(bm.Canvas(), text, width);
            EXPECT_GE(own, qt) << "width " << width;
            more += own > qt;
            ++cases;
        }
        // Mostly the same count: the rounding costs a line now and then, not everywhere.
        EXPECT_LT(more, cases * 2 / 3) << text.substr(0, 20);
    }
}

// A wrapped paragraph, drawn as the wrapping draws it (a character at a time), is as wide on each
// line as the line's text drawn whole: in its extent and in its ink.
TEST_F(WrapModelTest, ALineIsAsWideAsTheSameTextDrawnWhole) {
    const std::string text =
        "Donaudampfschifffahrtselektrizit\u00E4tenhauptbetriebswerkbauunterbeamte und "
        "Grundst\u00FCcksverkehrsgenehmigungszust\u00E4ndigkeits\u00FCbertragungsverordnung; "
        "choose the places whose local time the clock shows, and the order in which they appear.";
    TCanvas* c = bm.Canvas();
    w.setwidth(380);
    w.setvalue(text);
    // Each line's first and last records with ink (its spaces at the ends left out).
    struct Line {
        size_t first, last;
    };
    std::vector<Line> lines;
    constexpr size_t none = SIZE_MAX;
    for (size_t i = 0; i < w.a.size(); ++i) {
        if (i == 0 || w.a[i].y != w.a[i - 1].y) lines.push_back({none, none});
        if (w.a[i].ch == U' ') continue;
        if (lines.back().first == none) lines.back().first = i;
        lines.back().last = i;
    }
    std::erase_if(lines, [](const Line& l) { return l.first == none; });
    ASSERT_GE(lines.size(), 5u);
    const int rows = c->TextHeight("Ay");
    // The rightmost column with ink in a line's rows.
    const auto inkRight = [&](int top) {
        int right = -1;
        for (int y = top; y < top + rows; ++y)
            for (int x = 0; x < bm.Width(); ++x)
                if (c->Pixels(x, y) != clWhite) right = std::max(right, x);
        return right;
    };
    const auto blank = [&] {
        c->Brush.Style = bsSolid;
        c->Brush.Color = clWhite;
        c->FillRect(Rect(0, 0, bm.Width(), bm.Height()));
    };
    blank();
    w.fontColour = 0;
    w.draw(0, 0);
    std::vector<int> wrapInk;
    for (const Line& l : lines) wrapInk.push_back(inkRight(w.a[l.first].y));
    blank();
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        std::string line;
        for (size_t k = l.first; k <= l.last; ++k) utf8Append(line, w.a[k].ch);
        const charRec& first = w.a[l.first];
        const charRec& last = w.a[l.last];
        SIZE whole{};
        GetTextExtentPoint32(c->RequiredState(), line, &whole);
        EXPECT_NEAR(last.x + last.w - first.x, whole.cx, 2) << "line " << i << " \"" << line << "\"";
        c->Font.Color = 0;
        c->Brush.Style = bsClear;
        c->TextOut(first.x, first.y, line);
        EXPECT_NEAR(wrapInk[i], inkRight(first.y), 2) << "line " << i << " \"" << line << "\"";
    }
}

// Spacings and sizes no caller means: the layout keeps within the integers and says nothing
// wrong. A spacing that is no number lays nothing out, as a width of 20 does.
TEST_F(WrapModelTest, HostileSpacingAndSizesStayWithinTheIntegers) {
    w.setwidth(200);
    w.setvalue("abc def||ghi");
    const int h = w.height();
    for (double spacing : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300}) {
        w.setlinespacing(spacing);
        w.setvalue("abc def||ghi");
        EXPECT_EQ(w.height(), h) << spacing;
        EXPECT_EQ(w.a.size(), 11u);
    }
    // A spacing that lays out lines too far apart for the integers: the lines stop at the largest.
    w.setlinespacing(1e8);
    w.setvalue(std::string(2000, 'x'));
    EXPECT_EQ(w.a.back().y, INT_MAX);
    EXPECT_EQ(w.height(), INT_MAX);
    w.setlinespacing(1.0);
    // Indents and a paragraph space at the largest integer.
    w.hangingIndent = INT_MAX;
    w.Indent = INT_MAX;
    w.paraSpace = INT_MAX;
    w.setvalue("abc def abc def abc def abc def abc def||ghi");
    EXPECT_LE(w.a.back().x, INT_MAX);
    EXPECT_EQ(w.a.back().y, INT_MAX);
    w.hangingIndent = INT_MIN;
    w.Indent = INT_MIN;
    w.paraSpace = INT_MIN;
    w.setvalue("abc def abc def abc def abc def abc def||ghi");
    EXPECT_GE(w.a.back().x, INT_MIN);
    // The largest width with a font measured at ten times its size.
    w.hangingIndent = w.Indent = w.paraSpace = 0;
    bm.Canvas()->Font.setHeight(-4);
    w.setwidth(INT_MAX);
    w.setvalue("abc def");
    EXPECT_EQ(w.width(), INT_MAX);
    EXPECT_EQ(w.a.back().y, 0);
    EXPECT_GT(w.actualWidth(), 0);
    // A layout that does not run leaves the height as it was, however often the text is set.
    w.setvalue("abc def");
    const int small = w.height();
    ASSERT_GT(small, 0);
    for (const char* text : {"abc", "", "abc def"}) {
        w.setwidth(2);
        w.setvalue(text);
        EXPECT_EQ(w.height(), small) << text;
    }
    w.setwidth(200);
    w.setlinespacing(std::numeric_limits<double>::quiet_NaN());
    w.setvalue("abc");
    EXPECT_EQ(w.height(), small);
}
