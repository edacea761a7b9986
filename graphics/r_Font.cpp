/*
 * Keeps the list of installed fonts, measures their letters and draws text with GDI through
 * TCanvas, so that text can be sized in millimetres and placed by the height of a capital A
 * instead of the font's cell. fontfactor measures a font on a small shared bitmap and caches the
 * result with the font's list entry; the size functions and VisualFontHeight build on it. Much of
 * the drawing turns that height into a baseline and reaches GDI through textOut, often by way of
 * doText, which uses up charAtt. Alignment, background mode and pen are shared canvas state, so
 * the order of the calls that set them matters.
 */
#include "r_Font.h"

#include "screen.h"
#include "sysutils.h"
#include "unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

TfontMan* fontman = nullptr;

namespace {
constexpr uint8_t PROOF_QUALITY = 2;
constexpr uint8_t CLIP_LH_ANGLES = 16;
constexpr uint8_t DEFAULT_CHARSET = 1;
// The caption colour for disabled controls.
constexpr int silver = 0xC0C0C0;

// To the nearest whole number within +-1e9, so that no size or position from a style or a caller
// (a font size of 1e300 millimetres) runs past what an int holds; a value that is no number gives 0.
int Round(double v) {
    if (!std::isfinite(v)) return 0;
    // The clamp has to come before the cast, because converting a double outside int's range is
    // undefined. Ties go to the even number in the default rounding mode: 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<int>(std::nearbyint(std::clamp(v, -1e9, 1e9)));
}

std::string utf8Of(char32_t c) {
    std::string s;
    utf8Append(s, c);
    return s;
}

int textWidth(TCanvas* canvas, const std::string& s) {
    return s.empty() ? 0 : canvas->TextWidth(s);
}
} // namespace

// Builds a number from the name alone, so the same name gives the same id in every run. The low
// byte is the first character, the next byte the last one, and the upper 16 bits a weighted sum of
// the characters. "Arial" has the weights 7, 14, 21, 28, 35 and the sum 10752 (0x2A00), which
// gives 0x2A006C41. An empty name gives 0, and a large sum can make the id negative.
int fontIdOf(const std::string& name) {
    std::string a = utf8ToWindows1252(name);
    // At most 255 bytes with weights up to 36 keep the sum far below the 32-bit limit.
    if (a.size() > 255) a.resize(255);
    if (a.empty()) return 0;
    uint32_t sum = 0;
    for (size_t p = 1; p <= a.size(); ++p)
        sum += static_cast<uint32_t>((7 * p) % 37) * static_cast<uint8_t>(a[p - 1]);
    // The remainder is at most 65534, so it fits the 16 bits it is shifted into.
    const uint32_t hash = sum % 65535;
    return static_cast<int>(static_cast<uint8_t>(a.front()) |
                            (uint32_t{static_cast<uint8_t>(a.back())} << 8) | (hash << 16));
}

// ---- TfontMan ----

TfontMan::TfontMan() : ffonts(std::make_unique<TStringList>(true)) {
    if (Screen) ffonts->Assign(*Screen->Fonts());
    // Names beginning with '@' are the Windows variants for vertical writing. Running backwards
    // keeps the indexes still to be visited valid when an entry is deleted.
    for (int i = ffonts->Count() - 1; i >= 0; --i)
        if (!ffonts->Strings(i).empty() && ffonts->Strings(i)[0] == '@') ffonts->Delete(i);
    ffonts->Sort();
    ffonts->setSorted(true);
    // ffontId runs parallel to ffonts: entry i holds the id of name i. It is filled after the
    // sort, since sorting later would separate ids from names.
    ffontId.resize(static_cast<size_t>(ffonts->Count()));
    for (int i = 0; i < ffonts->Count(); ++i) {
        ffontId[static_cast<size_t>(i)] = fontIdOf(ffonts->Strings(i));
        if (ffonts->Strings(i) == "Arial") arialID = ffontId[static_cast<size_t>(i)];
    }
    // The first of these fonts that is installed becomes the sans-serif choice; Tahoma is taken
    // without a check.
    if (ffonts->IndexOf("Open Sans") >= 0)
        fsans = "Open Sans";
    else if (ffonts->IndexOf("Lato") >= 0)
        fsans = "Lato";
    else
        fsans = "Tahoma";
    antiAlias = true;
}

TfontMan::~TfontMan() {
    ffontId.clear();
    ffonts.reset(); // frees the cached measures
    refbm.reset();
    charsInFont.clear();
    charAtt.clear();
}

// ---- font list and ids ----

int TfontMan::fontID(const std::string& fontname) const {
    if (fontname == "Arial") return arialID;
    const int i = ffonts->IndexOf(fontname);
    return i >= 0 ? ffontId[static_cast<size_t>(i)] : arialID;
}

// Searches the ids in list order, so if two names share an id the first one wins. An unknown id
// gives "Arial".
std::string TfontMan::fontnameFromId(int id) const {
    if (id == arialID) return "Arial";
    for (int i = 0; i < ffonts->Count(); ++i)
        if (ffontId[static_cast<size_t>(i)] == id) return ffonts->Strings(i);
    return "Arial";
}

// Makes a font file available under the given name. A name already listed counts as success
// without looking at the file; a missing file gives false and leaves the list as it was.
bool TfontMan::addTTF(const std::string& filename, const std::string& name) {
    if (ffonts->IndexOf(name) >= 0) return true;
    if (!FileExists(filename)) return false;
    AddFontResource(filename);
    const int i = ffonts->Add(name);
    // The id goes in at the index Add returned, which keeps ffontId in step with the names after
    // it.
    ffontId.insert(ffontId.begin() + i, fontIdOf(name));
    if (name == "Arial") arialID = ffontId[static_cast<size_t>(i)];
    return true;
}

// Finds the listed font closest to a requested name: first the exact name, then the name with "
// Regular" or " Rg" added, then the first font that starts with it. After that it falls back to
// Arial, then to the first font in the list. The result is a listed name unless the list is empty.
std::string TfontMan::getFontName(const std::string& name) const {
    if (ffonts->Count() == 0) return "Arial";
    for (const std::string& n : {name, name + " Regular", name + " Rg"}) {
        const int i = ffonts->IndexOf(n);
        if (i >= 0) return ffonts->Strings(i);
    }
    for (int i = 0; i < ffonts->Count(); ++i)
        if (ffonts->Strings(i).rfind(name, 0) == 0) return ffonts->Strings(i);
    const int arial = ffonts->IndexOf("Arial");
    return arial >= 0 ? ffonts->Strings(arial) : ffonts->Strings(0);
}

// Fills charsInFont with the codes the canvas's current font covers and returns how many there
// are. Blanks and control codes up to 32 are left out, as are characters with no width. A failed
// query leaves the list empty and returns 0.
int TfontMan::CharactersInFont(TCanvas* canvas) {
    charsInFont.clear();
    HDC dc = canvas->RequiredState();
    // Called without a buffer, GetFontUnicodeRanges returns the number of bytes needed; the second
    // call fills the buffer.
    const uint32_t size = GetFontUnicodeRanges(dc, nullptr);
    if (size == 0) return 0;
    // Using 32-bit elements gives the GLYPHSET its alignment, and adding 3 before dividing rounds
    // up: 18 bytes take 5 elements.
    std::vector<uint32_t> buffer((size + 3) / 4);
    auto* gs = reinterpret_cast<GLYPHSET*>(buffer.data());
    if (GetFontUnicodeRanges(dc, gs) == 0) return 0;
    for (uint32_t r = 0; r < gs->cRanges; ++r) {
        const WCRANGE range = gs->ranges[r];
        for (uint32_t k = 0; k < range.cGlyphs; ++k) {
            const uint32_t code = range.wcLow + k;
            if (code > 32 && canvas->TextWidth(utf8Of(static_cast<char32_t>(code))) > 0)
                charsInFont.push_back(static_cast<int>(code));
        }
    }
    return static_cast<int>(charsInFont.size());
}

// Recreates the font from its own description with just the quality changed, so face, size and
// style stay. If the description can't be read, the font is left alone.
void TfontMan::DisableAntiAliasing(TFont* font) {
    LOGFONT lf;
    if (GetObject(font->Handle(), sizeof(LOGFONT), &lf) == 0) return;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    font->setHandle(CreateFontIndirect(&lf));
}

// Creates a font handle for text turned by angle10 tenths of a degree. Windows counts escapement
// anticlockwise, so the sign is reversed and a positive angle turns clockwise: 900 points the text
// downwards. The callers here hand the new handle to Font.setHandle.
HFONT TfontMan::anglefont(int height, int angle10, bool bold, bool italic, const std::string& font) const {
    std::string name = font;
    // "Name [tag]": the characters before the blank that precedes the bracket.
    const size_t bracket = name.find('[');
    // "Foo [Bar]" has its bracket at index 4 and becomes "Foo". The test for at least 1 matters
    // because 0 - 1 would wrap to the largest size_t and keep the whole string.
    if (bracket != std::string::npos) name = bracket >= 1 ? name.substr(0, bracket - 1) : std::string();
    LOGFONT lf;
    // A negative lfHeight asks Windows for a character height; a positive one would mean the cell
    // height, which includes internal leading.
    lf.lfHeight = -height;
    lf.lfWidth = 0;
    lf.lfEscapement = -angle10;
    lf.lfOrientation = -angle10;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfClipPrecision = CLIP_LH_ANGLES;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = 4;
    lf.lfFaceName = name;
    return CreateFontIndirect(&lf);
}

// ---- measurements ----

TCanvas* TfontMan::refCanvasMade() {
    if (!refbm) {
        refbm = std::make_unique<TBitmap>();
        refbm->setPixelFormat(pf24bit);
        refbm->SetSize(16, 16);
    }
    return refbm->Canvas();
}

// Gets the box around the actual outline of the text, not its cell, by recording the text as a
// path and turning that into a region. The box is relative to the origin the text is drawn at,
// under the current alignment. On false the box is untouched, so callers must give it a value or
// test the result.
bool TfontMan::measure(TCanvas* canvas, const std::string& s, TRect& box) {
    HDC dc = canvas->RequiredState();
    if (!dc) return false;
    BeginPath(dc);
    ::TextOut(dc, 0, 0, s);
    EndPath(dc);
    HRGN rgn = PathToRegion(dc);
    if (!rgn) return false;
    GetRgnBox(rgn, &box);
    // The region belongs to this method and would leak a GDI object if it were not deleted.
    DeleteObject(rgn);
    return true;
}

// Measures "A" and "m" at size 100 and gives the results per unit of font size. The return value
// is Arial's capital height divided by this font's: 96 against 80 pixels gives 1.2, the factor
// that makes this font look as tall as Arial. A listed font is measured once and then answered
// from its TfontRec; an unlisted one is measured on every call.
double TfontMan::fontfactor(const std::string& fontname, double& topgap, double& baseline, double& pttomm,
                            double& pttommLower) {
    const int listed = ffonts->IndexOf(fontname);
    if (listed >= 0) {
        if (const auto* r = dynamic_cast<const TfontRec*>(ffonts->Objects(listed))) {
            topgap = r->top;
            baseline = r->baseline;
            pttomm = r->pttomm;
            pttommLower = r->pttommLower;
            return r->height;
        }
    }
    TCanvas* cv = refCanvasMade();
    // The reference canvas may be the caller's (refCanvas): its font comes back afterwards.
    TFont callersFont;
    callersFont.Assign(cv->Font);
    cv->Pen.Width = 1;
    // Size 100 keeps the rounding to whole pixels small relative to the letter; the divisions by
    // 100 below depend on it.
    cv->Font.setSize(100);
    cv->Font.Name = "Arial";
    HDC dc = cv->RequiredState();
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    // In opaque mode GDI adds the background cell to a text path, and the box would then describe
    // the cell instead of the letter.
    SetBkMode(dc, TRANSPARENT);
    TRect a, m;
    measure(cv, "A", a);
    measure(cv, "m", m);
    const double refHeight = a.Height() / 100.0;
    double factor = 1;
    cv->Font.Name = fontname;
    // Selects the newly named font into the device context. The background mode is set again
    // afterwards because RequiredState changes it.
    cv->RequiredState();
    SetBkMode(dc, TRANSPARENT);
    TRect fa;
    // A font whose "A" leaves no outline keeps Arial's measures: its sizes are divided by them.
    if (measure(cv, "A", fa) && fa.Height() > 0) {
        factor = refHeight / (fa.Height() / 100.0);
        a = fa;
        TRect fm;
        if (measure(cv, "m", fm)) m = fm;
    }
    topgap = a.Top / 100.0;
    baseline = a.Bottom / 100.0;
    // VisualFontHeight reads dpi as well, so it calls fontfactor first. A cached answer doesn't
    // set dpi, but the measurement that filled the cache already has.
    dpi = GetDeviceCaps(dc, LOGPIXELSY);
    // Pixels per millimetre times the test size of 100. At 96 dpi it is about 378, so an "A" 96
    // pixels high gives a pttomm of 0.254 millimetres for each point of font size.
    const double unit = dpi * 100 / 25.4;
    pttomm = unit > 0 ? a.Height() / unit : 0;
    pttommLower = unit > 0 ? m.Height() / unit : 0;
    cv->Font.Assign(callersFont);
    if (listed >= 0) {
        auto* r = new TfontRec();
        r->top = topgap;
        r->baseline = baseline;
        r->pttomm = pttomm;
        r->pttommLower = pttommLower;
        r->height = factor;
        // The list takes ownership of the record and frees it with the list.
        ffonts->setObjects(listed, r);
    }
    return factor;
}

double TfontMan::fontfactor(const std::string& fontname) {
    double t, b, p, l;
    return fontfactor(fontname, t, b, p, l);
}

double TfontMan::fontfactor(const std::string& fontname, double& topgap) {
    double b, p, l;
    return fontfactor(fontname, topgap, b, p, l);
}

// The font size in points at which a capital A is mms millimetres high. With a pttomm of 0.254, 10
// mm needs about 39.4 points. A font without a usable measure gives 0 instead of a division by
// zero.
double TfontMan::fontsize(const std::string& fontname, double mms) {
    double t, b, pttomm, l;
    fontfactor(fontname, t, b, pttomm, l);
    return pttomm > 0 ? mms / pttomm : 0;
}

// The same size as fontsize, still in points, rounded to a whole number.
int TfontMan::fontsizePx(const std::string& fontname, double mms) {
    return Round(fontsize(fontname, mms));
}

// The inverse of fontsize: the height in millimetres of a capital A at the given size in points.
double TfontMan::fontsizemm(const std::string& fontname, double points) {
    double t, b, pttomm, l;
    fontfactor(fontname, t, b, pttomm, l);
    return points * pttomm;
}

double TfontMan::MMtoPoints(const std::string& fontname) {
    return fontsize(fontname, 1);
}

// Pixels per millimetre of the canvas's device, about 3.78 at 96 dpi.
double TfontMan::ppmm(TCanvas* canvas) {
    return GetDeviceCaps(canvas->Handle(), LOGPIXELSY) / 25.4;
}

int TfontMan::fontHeight(TCanvas*, const std::string& fontname, double mms) {
    return -Round(ScreenPixelsPerInch * fontsize(fontname, mms) / 72);
}

// As above, but for a device with the given pixels per millimetre; ppmm * 25.4 turns that into
// pixels per inch.
int TfontMan::fontHeight(TCanvas*, const std::string& fontname, double ppmm, double mms) {
    return -Round(fontsize(fontname, mms) * ppmm * 25.4 / 72);
}

// Takes the wanted capital height in pixels of this canvas, converts it to millimetres and then to
// a Font.Height for the canvas's current font. A device that reports no resolution gives 0.
int TfontMan::fontHeight(TCanvas* canvas, int visualHeight) {
    const double p = ppmm(canvas);
    if (p <= 0) return 0;
    return -Round(ScreenPixelsPerInch * fontsize(canvas->Font.Name, visualHeight / p) / 72);
}

// The height in pixels of a capital A in the canvas's current font, on which the placing of text
// here rests. At size 10, with a pttomm of 0.254 and 96 dpi, it is 9.6. It returns 0 when the
// device reports no resolution, which the drawing methods then treat as too small to write.
double TfontMan::VisualFontHeight(TCanvas* canvas) {
    double topgap, baseline, pttomm, lower;
    fontfactor(canvas->Font.Name, topgap, baseline, pttomm, lower);
    const int logPixels = GetDeviceCaps(canvas->Handle(), LOGPIXELSY);
    if (logPixels <= 0) return 0;
    double result = std::abs(canvas->Font.Size() * pttomm * ppmm(canvas)) * dpi / logPixels;
    if (includeLowerHt) result *= baseline;
    return result;
}

// ---- spacing and alignment ----

void TfontMan::fontSpace(TCanvas* canvas, int percent) {
    SetTextCharacterExtra(canvas->Handle(), Round(percent * std::abs(canvas->Font.Height()) / 100.0));
}

void TfontMan::spacing(TCanvas* canvas, int percent) {
    fontSpace(canvas, percent);
}

// Sets the text alignment and returns the old one so that the caller can put it back. TA_BOTTOM is
// special: it keeps the horizontal part, the low three bits. With centre and baseline set (30), 30
// % 8 is 6 and the new value is 14. Other values replace the whole alignment.
uint32_t TfontMan::align(TCanvas* canvas, int value) {
    HDC dc = canvas->Handle();
    const uint32_t old = GetTextAlign(dc);
    if (value == static_cast<int>(TA_BOTTOM))
        SetTextAlign(dc, (old % 8) + TA_BOTTOM);
    else
        SetTextAlign(dc, static_cast<uint32_t>(value));
    return old;
}

void TfontMan::getJustify(TCanvas* canvas, int& hjustify, int& vjustify) {
    const uint32_t a = GetTextAlign(canvas->Handle());
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the full centre pattern must be tested
    // first; otherwise centred text would be reported as right-aligned. The next line does the
    // same for TA_BASELINE (24) and TA_BOTTOM (8).
    hjustify = (a & TA_CENTER) == TA_CENTER ? 6 : ((a & TA_RIGHT) ? 2 : 0);
    vjustify = (a & TA_BASELINE) == TA_BASELINE ? 24 : ((a & TA_BOTTOM) ? 8 : 0);
}

// ---- text placed by its letters ----

void TfontMan::setBackground(TCanvas* canvas) {
    SetBkMode(canvas->Handle(), opaque ? OPAQUE : TRANSPARENT);
}

// The last step before GDI for most text here. Callers choose the background mode beforehand, and
// it survives the selection of the font. Without a device context nothing is drawn.
void TfontMan::textOut(TCanvas* canvas, int x, int y, const std::string& s) {
    HDC dc = canvas->Handle();
    if (!dc) return;
    const int mode = GetBkMode(dc);
    canvas->RequiredState(); // selects the font and sets the brush's background, which is kept
    SetBkMode(dc, mode);
    ::TextOut(dc, x, y, s);
}

// Strokes the outline of the text with a wide pen. The caller then writes the text on top, which
// covers the inner half of the stroke, so a width of 4 shows about 2 pixels around the letters.
// The caller must have set the alignment the text will use, or halo and text won't coincide.
void TfontMan::haloPath(TCanvas* canvas, int x, int y, const std::string& s, int colour, int width) {
    HDC dc = canvas->Handle();
    BeginPath(dc);
    // Goes through textOut and not doText, so that charAtt is still there for the text drawn over
    // the halo.
    textOut(canvas, x, y, s);
    EndPath(dc);
    const TColor oldColour = canvas->Pen.Color;
    canvas->Pen.Color = colour;
    canvas->Pen.Width = width;
    // Selects the new pen into the device context; StrokePath would otherwise use the previous
    // one.
    canvas->RequiredState();
    StrokePath(dc);
    canvas->Pen.Width = 1;
    canvas->Pen.Color = oldColour;
}

void TfontMan::TopTextOut(TCanvas* canvas, int x, int y, const std::string& s) {
    TopTextOut(canvas, x, y, s, -1, 0);
}

void TfontMan::TopTextOut(TCanvas* canvas, int x, int y, const std::string& s, int highLightColour) {
    TopTextOut(canvas, x, y, s, highLightColour, 0);
}

// Writes text whose capitals have their top at y, by moving y down by the visual height and
// drawing on the baseline. Horizontal alignment is kept and the old alignment is restored. A
// negative highLightColour means no halo. A positive highlightWidth is the pen width, 0 chooses a
// sixth of the visual height and a negative value a quarter.
void TfontMan::TopTextOut(TCanvas* canvas, int x, int y, const std::string& s, int highLightColour,
                          int highlightWidth) {
    if (s.empty()) return;
    HDC dc = canvas->Handle();
    if (!dc) return;
    const uint32_t oldAlign = GetTextAlign(dc);
    SetTextAlign(dc, (oldAlign & ~TA_BOTTOM) | TA_BASELINE);
    const double vh = VisualFontHeight(canvas);
    if (vh <= 2) {
        // Too small to read: a line as long as the text stands in for it.
        const int height = canvas->Font.Height();
        const int size = canvas->Font.Size();
        // The width is measured at size 20 and scaled down, because tiny sizes round too coarsely:
        // size 1 with 200 pixels at size 20 gives a line of 10.
        canvas->Font.setSize(20);
        const int w20 = canvas->TextWidth(s);
        canvas->Font.setHeight(height);
        const int w = Round(size * w20 / 20.0);
        canvas->Pen.Color = canvas->Font.Color;
        canvas->MoveTo(x, y + 1);
        canvas->LineTo(x + w, y + 1);
    } else {
        setBackground(canvas);
        y += Round(vh);
        if (highLightColour >= 0) {
            int width = highlightWidth;
            if (width <= 0) {
                width = highlightWidth == 0 ? Round(vh / 6) : Round(vh / 4);
                if (width == 0) width = 2;
                // An even pen width spreads equally to both sides of the outline. At a visual
                // height of 30 the default is 5, raised to 6.
                if (width % 2 != 0) ++width;
            }
            haloPath(canvas, x, y, s, highLightColour, width);
        }
        if (antiAlias) {
            doText(canvas, x, y, s);
        } else {
            // Without anti-aliasing the letters are recorded as a path, then filled and outlined
            // in the font's colour.
            BeginPath(dc);
            textOut(canvas, x, y, s);
            EndPath(dc);
            const TColor brushColour = canvas->Brush.Color;
            const TBrushStyle brushStyle = canvas->Brush.Style;
            canvas->Brush.Color = canvas->Font.Color;
            canvas->Brush.Style = bsSolid;
            canvas->Pen.Color = canvas->Font.Color;
            canvas->RequiredState();
            StrokeAndFillPath(dc);
            canvas->Brush.Color = brushColour;
            canvas->Brush.Style = brushStyle;
        }
    }
    SetTextAlign(dc, oldAlign);
}

void TfontMan::BaseTextOut(TCanvas* canvas, int x, int y, const std::string& s) {
    BaseTextOut(canvas, x, y, s, -1);
}

// Writes text with its baseline at y. Text with a visual height of 2 or less is left out
// altogether, where TopTextOut would draw a line for it.
void TfontMan::BaseTextOut(TCanvas* canvas, int x, int y, const std::string& s, int highLightColour) {
    if (s.empty()) return;
    HDC dc = canvas->Handle();
    if (!dc) return;
    const uint32_t oldAlign = GetTextAlign(dc);
    SetTextAlign(dc, (oldAlign & ~TA_BOTTOM) | TA_BASELINE);
    setBackground(canvas);
    const double vh = VisualFontHeight(canvas);
    if (vh > 2) {
        if (highLightColour >= 0) haloPath(canvas, x, y, s, highLightColour, std::max(Round(vh / 6), 2));
        doText(canvas, x, y, s);
    }
    SetTextAlign(dc, oldAlign);
}

void TfontMan::VCentredText(TCanvas* canvas, int x, int y, const std::string& text) {
    VCentredText(canvas, x, y, text, -1);
}

// Centres the capitals on y by putting the baseline half a visual height below it: a height of 10
// at y = 100 spans 95 to 105. Letters that go below the baseline don't count.
void TfontMan::VCentredText(TCanvas* canvas, int x, int y, const std::string& text, int highlightcolour) {
    if (text.empty()) return;
    BaseTextOut(canvas, x, y + Round(VisualFontHeight(canvas) / 2), text, highlightcolour);
}

void TfontMan::VCentredText(TCanvas* canvas, int x, int y1, int y2, const std::string& text) {
    VCentredText(canvas, x, (y1 + y2) / 2, text);
}

// Writes the parts between bars as separate lines and returns the height from the top of the first
// line to the last baseline. With a visual height of 10 the pitch is 14, so three lines return 38.
// An empty part in the middle still takes a line, a bar at the very end adds none, and empty text
// returns the height of one line.
int TfontMan::TopMultiTextOut(TCanvas* canvas, int x, int y, const std::string& bartext) {
    const double vh = VisualFontHeight(canvas);
    const int pitch = Round(vh * 1.4);
    int result = Round(vh);
    std::string rest = bartext;
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        const std::string part = bar == std::string::npos ? rest : rest.substr(0, bar);
        rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
        TopTextOut(canvas, x, y, part);
        y += pitch;
        if (!rest.empty()) result += pitch;
    }
    return result;
}

// Centres the real outline of the text on y, so accents and descenders count, unlike in
// VCentredText. hAlign takes 0 for left, 2 for right and 6 for centre; other values draw nothing.
// The canvas is left with left and top alignment.
void TfontMan::drawVerticallyCentredText(TCanvas* canvas, const std::string& text, int x, int y, int hAlign) {
    if (text.empty()) return;
    TCanvas* ref = refCanvasMade();
    ref->Font.Assign(canvas->Font);
    ref->Pen.Width = 1;
    HDC rdc = ref->RequiredState();
    SetTextAlign(rdc, TA_LEFT | TA_TOP);
    SetBkMode(rdc, TRANSPARENT);
    TRect b;
    if (!measure(ref, text, b)) b = TRect();
    HDC dc = canvas->Handle();
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    setBackground(canvas);
    // The outline starts b.Top below the drawing position, so that offset is taken off too. With a
    // top of 5, a height of 20 and y = 100 the text goes to 85 and its outline covers 90 to 110.
    const int y2 = y - b.Height() / 2 - b.Top;
    switch (hAlign) {
    case 0:
        doText(canvas, x, y2, text);
        break;
    case 2:
        doText(canvas, x - b.Width(), y2, text);
        break;
    case 6:
        doText(canvas, x - b.Width() / 2 - b.Left, y2, text);
        break;
    default:
        break;
    }
}

void TfontMan::drawCentredText(TCanvas* canvas, const std::string& text, int x, int y) {
    drawVerticallyCentredText(canvas, text, x, y, 6);
}

// Draws one character, turned by the given degrees, as large as fits in the box and centred in it.
// It is measured at height 100 on the shared canvas and then scaled. A font the screen doesn't
// list is replaced by Arial, and a character without an outline, such as a blank, draws nothing.
void TfontMan::drawCharInBox(TCanvas* canvas, const std::string& ch, const std::string& fontname,
                             const TRect& box, double degrees) {
    const bool bold = canvas->Font.Bold(), italic = canvas->Font.Italic();
    const std::string name =
        Screen && Screen->Fonts()->IndexOf(fontname) >= 0 ? fontname : std::string("Arial");
    TCanvas* ref = refCanvasMade();
    ref->Font.Name = name;
    ref->Pen.Width = 1;
    ref->Font.setHandle(anglefont(100, Round(degrees * 10), bold, italic, name));
    HDC rdc = ref->RequiredState();
    SetTextAlign(rdc, TA_LEFT | TA_TOP);
    SetBkMode(rdc, TRANSPARENT);
    TRect g;
    if (!measure(ref, ch, g) || g.Width() == 0 || g.Height() == 0) return;
    // The tighter direction decides: an outline 40 wide and 80 high in a box of 60 by 60 gives
    // 0.75, not 1.5.
    const double scale = std::min(static_cast<double>(box.Height()) / g.Height(),
                                  static_cast<double>(box.Width()) / g.Width());
    // The outline rarely begins at the drawing position, so its scaled offset is subtracted as
    // well as half its size.
    const int x = Round((box.Left + box.Right) / 2 - scale * (g.Width() / 2.0) - scale * g.Left);
    const int y = Round((box.Top + box.Bottom) / 2 - scale * (g.Height() / 2.0) - scale * g.Top);
    const std::string oldName = canvas->Font.Name;
    const int oldHeight = canvas->Font.Height();
    const double p2 = ppmm(canvas);
    canvas->Font.Name = name;
    // Brings the measured height to the canvas's resolution when that differs from the shared
    // bitmap's.
    canvas->Font.setHandle(anglefont(Round(scale * 100 * (p2 > 0 ? ppmm(ref) / p2 : 1)), Round(degrees * 10),
                                     bold, italic, name));
    HDC dc = canvas->Handle();
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SetBkMode(dc, TRANSPARENT);
    textOut(canvas, x, y, ch);
    // The angle is part of the font handle, so an unturned font is set first; name and height
    // alone would not describe the removal of the turn.
    canvas->Font.setHandle(anglefont(Round(scale * 100), 0, bold, italic, name));
    canvas->Font.Name = oldName;
    canvas->Font.setHeight(oldHeight);
}

void TfontMan::drawCharInBox(TCanvas* canvas, const std::string& ch, const std::string& fontname,
                             const TRect& box) {
    drawCharInBox(canvas, ch, fontname, box, 0);
}

// Writes text letter by letter with the colours and styles in charAtt, provided there is exactly
// one entry for each character; otherwise the text is written in one piece and charAtt is left
// alone. After use charAtt is emptied, so the attributes apply to a single text and must be set
// again for the next.
void TfontMan::doText(TCanvas* canvas, int x, int y, const std::string& text) {
    const std::vector<std::string> chars = utf8Characters(text);
    if (charAtt.size() != chars.size()) {
        textOut(canvas, x, y, text);
        return;
    }
    HDC dc = canvas->Handle();
    const TColor colour = canvas->Font.Color;
    const uint32_t oldAlign = GetTextAlign(dc);
    // With TA_UPDATECP GDI ignores the coordinates given to TextOut and writes at the current
    // position, moving it on after each letter. That is why the same x and y can be passed in the
    // loop.
    SetTextAlign(dc, oldAlign | TA_UPDATECP);
    MoveToEx(dc, x, y, nullptr);
    for (size_t i = 0; i < chars.size(); ++i) {
        canvas->Font.Color = charAtt[i].colour;
        canvas->Font.Style = charAtt[i].style;
        textOut(canvas, x, y, chars[i]);
    }
    SetTextAlign(dc, oldAlign);
    canvas->Font.Color = colour;
    charAtt.clear();
}

// Breaks a caption into lines no wider than width and returns the total height; the widest line is
// left in lastWordWrapWidth. With drawit false it just measures, by the same steps. If the caption
// contains a bar, bars separate the paragraphs; otherwise line breaks do. Words are never split,
// so a long one can exceed the width.
int TfontMan::WordWrap(TCanvas* canvas, int x, int y, int width, const std::string& caption, bool drawit,
                       double lineSpacing) {
    std::vector<std::string> paragraphs;
    if (caption.find('|') != std::string::npos) {
        size_t start = 0;
        for (;;) {
            const size_t bar = caption.find('|', start);
            paragraphs.push_back(
                caption.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    } else {
        TStringList lines;
        lines.setText(caption);
        for (int i = 0; i < lines.Count(); ++i) paragraphs.push_back(lines.Strings(i));
    }
    const double vh = VisualFontHeight(canvas);
    // The line pitch comes from the font size, not the visual height: size 10 with a spacing of
    // 1.5 gives 15.
    const int pitch = Round(std::abs(canvas->Font.Size()) * lineSpacing);
    const int sw = canvas->TextWidth(" ");
    int result = 0, widest = 0;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        std::vector<std::string> words;
        size_t start = 0;
        for (;;) {
            const size_t blank = paragraphs[p].find(' ', start);
            words.push_back(
                paragraphs[p].substr(start, blank == std::string::npos ? std::string::npos : blank - start));
            if (blank == std::string::npos) break;
            start = blank + 1;
        }
        std::string line;
        // Starting at minus one blank cancels the blank counted before the first word. With a
        // blank of 4 and a width of 100, words of 50 and 40 fill 94; a third of 30 would make 128
        // and starts a new line.
        int w = -sw, h = 0;
        for (const std::string& word : words) {
            const int ww = textWidth(canvas, word);
            if (sw + w + ww > width) {
                if (drawit) TopTextOut(canvas, x, y + h, line);
                widest = std::max(widest, textWidth(canvas, line));
                line.clear();
                w = -sw;
                h += pitch;
            }
            if (!line.empty()) line += ' ';
            line += word;
            w += sw + ww;
        }
        widest = std::max(widest, textWidth(canvas, line));
        if (drawit) TopTextOut(canvas, x, y + h, line);
        // A paragraph followed by another takes a full pitch for its last line, the final one just
        // its visual height. Two lines and then one, with pitch 15 and visual height 10, give 30 +
        // 10 = 40.
        const int height = p + 1 < paragraphs.size() ? h + pitch : h + Round(vh);
        y += height;
        result += height;
    }
    lastWordWrapWidth = widest;
    return result;
}

int TfontMan::WordWrap(TCanvas* canvas, int x, int y, int width, const std::string& caption, bool drawit) {
    return WordWrap(canvas, x, y, width, caption, drawit, 1.5);
}

int TfontMan::WordWrap(TCanvas* canvas, int x, int y, int width, const std::string& caption) {
    return WordWrap(canvas, x, y, width, caption, true, 1.5);
}

// ---- captions beside boxes and controls ----

void TfontMan::CaptionL(TCanvas* canvas, const TRect& box, const std::string& caption, int colour) {
    if (colour >= 0) canvas->Font.Color = colour;
    HDC dc = canvas->Handle();
    SetTextAlign(dc, TA_RIGHT);
    setBackground(canvas);
    VCentredText(canvas, box.Left - canvas->Font.Size() / 2, (box.Top + box.Bottom) / 2, caption);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
}

void TfontMan::CaptionL(TCanvas* canvas, const TRect& box, const std::string& caption) {
    CaptionL(canvas, box, caption, -1);
}

void TfontMan::CaptionR(TCanvas* canvas, const TRect& box, const std::string& caption) {
    SetTextAlign(canvas->Handle(), TA_LEFT);
    setBackground(canvas);
    VCentredText(canvas, box.Right + canvas->Font.Size() / 4, (box.Top + box.Bottom) / 2, caption);
}

// Puts the baseline half a visual height above the top of the box.
void TfontMan::CaptionT(TCanvas* canvas, const TRect& box, const std::string& caption) {
    SetTextAlign(canvas->Handle(), TA_LEFT);
    setBackground(canvas);
    BaseTextOut(canvas, box.Left, box.Top - Round(VisualFontHeight(canvas) * 0.5), caption);
}

// Puts the top of the capitals half a visual height below the box.
void TfontMan::CaptionB(TCanvas* canvas, const TRect& box, const std::string& caption) {
    SetTextAlign(canvas->Handle(), TA_LEFT);
    setBackground(canvas);
    TopTextOut(canvas, box.Left, box.Bottom + Round(VisualFontHeight(canvas) / 2), caption);
}

void TfontMan::CaptionL(TCanvas* canvas, TControl* c, const std::string& caption) {
    CaptionL(canvas, 0, c, caption);
}

// Captions a control in black, or in silver if it or its parent is disabled; hidden or null
// controls get none. The control's bounds are relative to its parent, so the canvas should be the
// parent's. The font is left black.
void TfontMan::CaptionL(TCanvas* canvas, int yoffset, TControl* c, const std::string& caption) {
    if (!c || !c->Visible()) return;
    const bool enabled = c->Enabled() && (!c->Parent() || c->Parent()->Enabled());
    TRect box = c->BoundsRect();
    box.Top += yoffset;
    box.Bottom += yoffset;
    CaptionL(canvas, box, caption, enabled ? clBlack : silver);
    canvas->Font.Color = clBlack;
}

void TfontMan::CaptionL(TCanvas* canvas, TControl* c, const std::string& caption, int colour) {
    if (!c || !c->Visible()) return;
    CaptionL(canvas, c->BoundsRect(), caption, colour);
    canvas->Font.Color = clBlack;
}

void TfontMan::CaptionR(TCanvas* canvas, TControl* c, const std::string& caption) {
    if (!c || !c->Visible()) return;
    canvas->Font.Color = c->Enabled() ? clBlack : silver;
    CaptionR(canvas, c->BoundsRect(), caption);
    if (!c->Enabled()) canvas->Font.Color = clBlack;
}

void TfontMan::CaptionR(TCanvas* canvas, TControl* c, const std::string& caption, int colour) {
    if (!c) return;
    canvas->Font.Color = colour;
    CaptionR(canvas, c->BoundsRect(), caption);
    canvas->Font.Color = clBlack;
}

void TfontMan::CaptionT(TCanvas* canvas, TControl* c, const std::string& caption) {
    if (!c || !c->Visible()) return;
    canvas->Font.Color = c->Enabled() ? clBlack : silver;
    CaptionT(canvas, c->BoundsRect(), caption);
    if (!c->Enabled()) canvas->Font.Color = clBlack;
}

void TfontMan::CaptionT(TCanvas* canvas, TControl* c, const std::string& caption, int colour) {
    if (!c || !c->Visible()) return;
    canvas->Font.Color = colour;
    CaptionT(canvas, c->BoundsRect(), caption);
    if (!c->Enabled()) canvas->Font.Color = clBlack;
}

void TfontMan::CaptionB(TCanvas* canvas, TControl* c, const std::string& caption) {
    if (!c || !c->Visible()) return;
    if (!c->Enabled()) canvas->Font.Color = silver;
    CaptionB(canvas, c->BoundsRect(), caption);
    if (!c->Enabled()) canvas->Font.Color = clBlack;
}

// Writes up to two lines to the left of a control, starting from its top instead of its middle.
// With a top of 100 and a font size of 10, the first is centred on 110 and the second has its top
// at 120. A disabled control's caption is silver whatever the colour given.
void TfontMan::CaptionLT(TCanvas* canvas, TControl* c, const std::string& caption,
                         const std::string& caption2, int colour) {
    if (!c || !c->Visible()) return;
    canvas->Font.Color = c->Enabled() ? colour : silver;
    HDC dc = canvas->Handle();
    SetTextAlign(dc, TA_RIGHT);
    setBackground(canvas);
    const int size = canvas->Font.Size();
    const int x = c->Left() - size / 2;
    VCentredText(canvas, x, (c->Top() + c->Top() + 2 * size) / 2, caption);
    if (!caption2.empty()) TopTextOut(canvas, x, c->Top() + 2 * size, caption2);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    if (!c->Enabled()) canvas->Font.Color = clBlack;
}

void TfontMan::CaptionLT(TCanvas* canvas, TControl* c, const std::string& caption,
                         const std::string& caption2) {
    CaptionLT(canvas, c, caption, caption2, clBlack);
}

void TfontMan::CaptionLT(TCanvas* canvas, TControl* c, const std::string& caption) {
    CaptionLT(canvas, c, caption, std::string(), clBlack);
}

// Marks the strip from the window's left edge to the control for repainting, where CaptionL
// writes. The background is not erased first.
void TfontMan::refreshL(HWND win, TControl* c) {
    if (!c || !c->Visible()) return;
    const TRect r = Rect(0, c->Top(), c->Left(), c->Top() + c->Height());
    InvalidateRect(win, &r, false);
}

// The same for the right side, limited to a strip 500 pixels wide because the window's own width
// is not known here.
void TfontMan::refreshR(HWND win, TControl* c) {
    if (!c || !c->Visible()) return;
    const TRect r =
        Rect(c->Left() + c->Width(), c->Top(), c->Left() + c->Width() + 500, c->Top() + c->Height());
    InvalidateRect(win, &r, false);
}

// Like refreshL, but it finds the window through the control's parent and also works for a hidden
// control, whose old caption may need to go.
void TfontMan::InvalidateL(TControl* c) {
    if (!c || !c->Parent()) return;
    const TRect r = Rect(0, c->Top(), c->Left(), c->Top() + c->Height());
    InvalidateRect(c->Parent()->Handle(), &r, false);
}

void TfontMan::InvalidateR(TControl* c) {
    if (!c || !c->Parent()) return;
    const TRect r = Rect(c->Left() + c->Width(), c->Top(), c->Parent()->Width(), c->Top() + c->Height());
    InvalidateRect(c->Parent()->Handle(), &r, false);
}

// ---- measured, bracketed, stretched, arc and angled text ----

namespace {
constexpr double pi = 3.14159265358979323846;

// Calls write under a coordinate system turned by a about (x, y), then restores the old one.
void turned(TCanvas* canvas, double x, double y, double a, const std::function<void()>& write) {
    HDC dc = canvas->Handle();
    // World transforms need the advanced graphics mode.
    const int oldMode = SetGraphicsMode(dc, GM_ADVANCED);
    XFORM old;
    GetWorldTransform(dc, &old);
    XFORM t;
    t.eM11 = static_cast<float>(std::cos(a));
    t.eM12 = static_cast<float>(std::sin(a));
    t.eM21 = static_cast<float>(-std::sin(a));
    t.eM22 = static_cast<float>(std::cos(a));
    t.eDx = static_cast<float>(x);
    t.eDy = static_cast<float>(y);
    // Multiplying from the left applies the turn first and the existing transform afterwards, so a
    // canvas that is already scaled or shifted keeps that.
    ModifyWorldTransform(dc, &t, MWT_LEFTMULTIPLY);
    write();
    // The old transform has to return before the old mode, since Windows refuses to leave the
    // advanced mode while a transform other than the identity is set.
    SetWorldTransform(dc, &old);
    SetGraphicsMode(dc, oldMode);
}

// The point of the circle at angle a (0 above the centre, clockwise).
void circlePoint(int cx, int cy, double radius, double a, int& x, int& y) {
    x = cx + static_cast<int>(std::nearbyint(radius * std::sin(a)));
    y = cy - static_cast<int>(std::nearbyint(radius * std::cos(a)));
}

// Angles above pi are brought down by full turns, so that 7 * pi / 4 becomes -pi / 4 and isUpright
// finds it in the upper half.
double normalised(double angle) {
    while (angle > pi) angle -= 2 * pi;
    return angle;
}

// Text on the upper half of the circle stands with its feet towards the centre; on the lower half
// it is flipped so that it still reads from left to right. invert swaps the two.
bool isUpright(double angle, bool invert) {
    return (std::abs(angle) <= pi / 2 && !invert) || (std::abs(angle) > pi / 2 && invert);
}

// Arc text needs a real circle: a radius of 0 or less (or not a number) turns positions into
// infinities that no pixel can take.
bool drawableArc(double radius, double angle) {
    return radius > 0 && std::isfinite(radius) && std::isfinite(angle);
}
} // namespace

// Returns the shared measuring canvas with the given font selected. It isn't a private copy: the
// next call changes the font again, so use it at once. fontfactor restores the font it finds,
// which lets TextExtent ask for the visual height on this canvas.
TCanvas* TfontMan::refCanvas(const std::string& fontname, int fontsize) {
    TCanvas* cv = refCanvasMade();
    cv->Font.setSize(fontsize);
    cv->Font.Name = fontname;
    return cv;
}

int TfontMan::TextWidth(const std::string& fontname, int fontsize, const std::string& s) {
    return textWidth(refCanvas(fontname, fontsize), s);
}

// The width is the text's advance and the height that of a capital A, not the box around the
// outline.
SIZE TfontMan::TextExtent(const std::string& fontname, int fontsize, const std::string& s) {
    TCanvas* cv = refCanvas(fontname, fontsize);
    return SIZE{textWidth(cv, s), Round(VisualFontHeight(cv))};
}

SIZE TfontMan::TextExtent(TCanvas* canvas, const std::string& s) {
    return SIZE{textWidth(canvas, s), Round(VisualFontHeight(canvas))};
}

// Gives the box around the outline of the text as it would appear at (x, y) under the canvas's
// alignment. Nothing is painted, and a text without an outline gives an empty box.
void TfontMan::TextExtent(TCanvas* canvas, int x, int y, const std::string& s, TRect& box) {
    box = TRect();
    HDC dc = canvas->Handle();
    if (!dc) return;
    SetBkMode(dc, TRANSPARENT);
    BeginPath(dc);
    textOut(canvas, x, y, s);
    EndPath(dc);
    if (HRGN rgn = PathToRegion(dc)) {
        GetRgnBox(rgn, &box);
        DeleteObject(rgn);
    }
}

// The same for text turned by rotation, in radians and clockwise; pi / 2 becomes 900 tenths of a
// degree. A rotation of 0 avoids replacing the font.
void TfontMan::TextExtent(TCanvas* canvas, int x, int y, const std::string& s, double rotation, TRect& box) {
    if (rotation == 0) {
        TextExtent(canvas, x, y, s, box);
        return;
    }
    const int h = canvas->Font.Height();
    const bool bold = canvas->Font.Bold(), italic = canvas->Font.Italic();
    const std::string name = canvas->Font.Name;
    // anglefont negates the height it gets, so passing -h keeps the canvas's own height and sign.
    canvas->Font.setHandle(anglefont(-h, Round(rotation * 180 / pi * 10), bold, italic, name));
    TextExtent(canvas, x, y, s, box);
    canvas->Font.setHandle(anglefont(-h, 0, bold, italic, name));
    // anglefont cuts a bracketed tag off the name, so the full name is put back.
    canvas->Font.Name = name;
}

int TfontMan::BracketTextWidth(TCanvas* canvas, const std::string& text, const std::string& bracketText) {
    return textWidth(canvas, bracketText.empty() ? text : text + " [" + bracketText + "]");
}

// Writes "text [bracketText]" in three pieces so that the middle one can have its own colour. With
// widths of 60 and 30 the pieces start at x, x + 60 and x + 90, which assumes left alignment.
// Without a bracket text the brackets are omitted too.
void TfontMan::writeBracketText(TCanvas* canvas, int x, int y, const std::string& text,
                                const std::string& bracketText, bool centred) {
    auto write = [&](int at, const std::string& s) {
        if (centred)
            VCentredText(canvas, at, y, s);
        else
            TopTextOut(canvas, at, y, s);
    };
    if (bracketText.empty()) {
        write(x, text);
        return;
    }
    const TColor c = canvas->Font.Color;
    const int w = textWidth(canvas, text + " [");
    write(x, text + " [");
    const int wb = textWidth(canvas, bracketText);
    // White text and the grey that belongs to each mode keep their colour within the brackets;
    // other colours change to blue.
    if (c != 0xFFFFFF && c != (centred ? 0xB4B4B4 : 0x808080)) canvas->Font.Color = clBlue;
    write(x + w, bracketText);
    canvas->Font.Color = c;
    write(x + w + wb, "]");
}

void TfontMan::BracketText(TCanvas* canvas, int x, int y, const std::string& text,
                           const std::string& bracketText) {
    writeBracketText(canvas, x, y, text, bracketText, false);
}

void TfontMan::VcentredBracketText(TCanvas* canvas, int x, int y, const std::string& text,
                                   const std::string& bracketText) {
    writeBracketText(canvas, x, y, text, bracketText, true);
}

// Spreads the text over the given width by adding equal space between letters. Four letters 170
// wide in a width of 200 get 30 / 3 = 10 pixels each. A remainder is not distributed, and text
// that is already too wide is not squeezed.
void TfontMan::StretchText(TCanvas* canvas, int x, int y, int width, const std::string& s) {
    HDC dc = canvas->Handle();
    // Any earlier extra spacing is removed first, as it would be included in the measured width;
    // it returns at the end.
    const int previous = SetTextCharacterExtra(dc, 0);
    const int n = utf8Length(s);
    // One letter has no gap to spread the width over.
    if (n >= 2) {
        const int tw = textWidth(canvas, s);
        const int gap = (width - tw) / (n - 1);
        if (gap > 0) SetTextCharacterExtra(dc, gap);
    }
    TopTextOut(canvas, x, y, s);
    SetTextCharacterExtra(dc, previous);
}

void TfontMan::ShadowTopTextOut(TCanvas* canvas, int x, int y, const std::string& s) {
    if (s.empty()) return;
    HDC dc = canvas->Handle();
    const double vh = VisualFontHeight(canvas);
    if (vh > 2) {
        const uint32_t oldAlign = GetTextAlign(dc);
        SetTextAlign(dc, (oldAlign & ~TA_BOTTOM) | TA_BASELINE);
        setBackground(canvas);
        BeginPath(dc);
        // The same baseline that TopTextOut works out below, so the black outline lies exactly
        // behind the text.
        textOut(canvas, x, y + Round(vh), s);
        EndPath(dc);
        canvas->Pen.Color = clBlack;
        canvas->Pen.Width = 4;
        canvas->RequiredState();
        StrokePath(dc);
        canvas->Pen.Width = 1;
        SetTextAlign(dc, oldAlign);
    }
    TopTextOut(canvas, x, y, s);
}

// Writes text turned clockwise by angle (radians) and anchored at (cx, cy). hjustify 0 puts the
// anchor at the start, 2 at the end and other values at the middle; vjustify 0 puts it at the top
// of the capitals, 6 at half their height and other values on the baseline.
void TfontMan::AngleText(TCanvas* canvas, int cx, int cy, int hjustify, int vjustify, double angle,
                         double gapPercent, const std::string& s) {
    HDC dc = canvas->Handle();
    if (!dc || !std::isfinite(angle)) return;
    SetTextAlign(dc, TA_CENTER | TA_BASELINE);
    SetBkMode(dc, TRANSPARENT);
    const double vh = VisualFontHeight(canvas);
    // Set before the width is measured, so that w includes the gaps.
    fontSpace(canvas, Round(gapPercent));
    const double w = textWidth(canvas, s);
    const double sn = std::sin(angle), cs = std::cos(angle);
    double x = cx, y = cy;
    // The text is drawn centred on its baseline, so the anchor is moved to that point along the
    // turned axes: (-sn, cs) is down and (cs, sn) is forward. At angle 0 with vh 10 and w 40, a
    // top-left anchor at (100, 100) becomes (120, 110); at pi / 2 it becomes (90, 120).
    if (vjustify == 0) {
        x -= sn * vh;
        y += cs * vh;
    } else if (vjustify == 6) {
        x -= sn * vh / 2;
        y += cs * vh / 2;
    }
    if (hjustify == 0) {
        x += w / 2 * cs;
        y += w / 2 * sn;
    } else if (hjustify == 2) {
        x -= w / 2 * cs;
        y -= w / 2 * sn;
    }
    turned(canvas, x, y, angle, [&] { textOut(canvas, 0, 0, s); });
    fontSpace(canvas, 0);
}

void TfontMan::ArcText(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                       const std::string& s) {
    Arctext2(canvas, cx, cy, radius, angle, gap, s, false);
}

void TfontMan::Arctext2(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                        const std::string& s, bool invert) {
    Arctext3(canvas, cx, cy, radius, angle, gap, 0, s, invert);
}

// Writes text along a circle with its middle at angle, each letter turned to follow the curve and
// centred on the line. gap is a multiple of the font size. A positive maxAngularExtent, in
// radians, limits the gap so that the text stays within that angle where it can; letters are not
// made smaller.
void TfontMan::Arctext3(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                        double maxAngularExtent, const std::string& s, bool invert) {
    const std::vector<std::string> letters = utf8Characters(s);
    const int n = static_cast<int>(letters.size());
    HDC dc = canvas->Handle();
    if (n == 0 || !dc || !drawableArc(radius, angle)) return;
    // The font must be selected before its kerning pairs are read.
    canvas->RequiredState();
    std::vector<KERNINGPAIR> pairs(GetKerningPairs(dc, 0, nullptr));
    if (!pairs.empty()) pairs.resize(GetKerningPairs(dc, static_cast<uint32_t>(pairs.size()), pairs.data()));
    const std::u32string codes = utf8ToU32(s);
    std::vector<int> w(static_cast<size_t>(n)), k(static_cast<size_t>(n), 0);
    double total = 0;
    for (int i = 0; i < n; ++i) {
        // A blank is given the width of "#" here.
        w[static_cast<size_t>(i)] =
            textWidth(canvas, letters[static_cast<size_t>(i)] == " " ? std::string("#")
                                                                     : letters[static_cast<size_t>(i)]);
        total += w[static_cast<size_t>(i)];
        if (i + 1 < n)
            for (const KERNINGPAIR& p : pairs)
                if (p.wFirst == codes[static_cast<size_t>(i)] &&
                    p.wSecond == codes[static_cast<size_t>(i) + 1])
                    k[static_cast<size_t>(i)] = p.iKernAmount;
    }
    const double size = std::abs(canvas->Font.Size());
    // A single letter has no gaps to share the spare room between.
    if (maxAngularExtent > 0 && n > 1) {
        // The room left for each gap. An extent of 1 radian at radius 100 is 100 pixels; five
        // letters totalling 80 leave 20 / 4 = 5, which at font size 10 caps gap at 0.5.
        const double spare = (maxAngularExtent * radius - total) / (n - 1);
        if (spare >= 0)
            gap = size > 0 ? std::min(gap, spare / size) : 0;
        else
            gap = 0;
    }
    SetTextAlign(dc, TA_CENTER | TA_BASELINE);
    SetBkMode(dc, TRANSPARENT);
    // Writing the baseline half a capital's height below the circle's line centres the letters on
    // it.
    const int h = Round(VisualFontHeight(canvas) / 2);
    const int gapPx = Round(size * gap);
    const double span = ((n - 1) * gapPx + total) / radius;
    angle = normalised(angle);
    const bool upright = isUpright(angle, invert);
    // a is the leading edge of the next letter. Upright text starts on the left and runs
    // clockwise; flipped text starts on the other side and runs anticlockwise, with its letters
    // turned by a further pi.
    double a = upright ? angle - span / 2 : angle + span / 2;
    for (int i = 0; i < n; ++i) {
        const int wi = w[static_cast<size_t>(i)];
        const double centre = upright ? a + (wi / 2) / radius : a - (wi / 2) / radius;
        int x = 0, y = 0;
        circlePoint(cx, cy, radius, centre, x, y);
        turned(canvas, x, y, upright ? centre : centre + pi,
               [&] { textOut(canvas, 0, h, letters[static_cast<size_t>(i)]); });
        const double advance = (k[static_cast<size_t>(i)] + wi + gapPx) / radius;
        a = upright ? a + advance : a - advance;
    }
}

void TfontMan::ArcText(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                       const std::string& s, bool invert) {
    Arctext(canvas, cx, cy, radius, angle, gap, s, std::string(), std::string(), invert);
}

void TfontMan::Arctext(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                       const std::string& s, const std::string& prefix, const std::string& prefixfont) {
    Arctext(canvas, cx, cy, radius, angle, gap, s, prefix, prefixfont, false);
}

// Uses one gap, a multiple of the font size, after the letters of both prefix and s.
void TfontMan::Arctext(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                       const std::string& s, const std::string& prefix, const std::string& prefixfont,
                       bool invert) {
    const int gapPx = Round(canvas->Font.Size() * gap);
    const int n = utf8Length(s) + utf8Length(prefix);
    arcLetters(canvas, cx, cy, radius, angle, s, prefix, prefixfont,
               std::vector<int>(static_cast<size_t>(n), gapPx), invert);
}

// Takes a separate gap for each letter, as multiples of the font size. Missing gaps and values
// that are not finite count as 0.
void TfontMan::Arctext(TCanvas* canvas, int cx, int cy, double radius, double angle,
                       const std::vector<double>& gaps, const std::string& s, bool invert) {
    const int n = utf8Length(s);
    const int size = canvas->Font.Size();
    std::vector<int> gapsPx(static_cast<size_t>(std::max(n, 0)), 0);
    // The gap after letter i, for the letters that have a gap and within the gaps given.
    for (int i = 0; i + 1 < n && i < static_cast<int>(gaps.size()); ++i)
        gapsPx[static_cast<size_t>(i)] =
            std::isfinite(gaps[static_cast<size_t>(i)]) ? Round(size * gaps[static_cast<size_t>(i)]) : 0;
    arcLetters(canvas, cx, cy, radius, angle, s, std::string(), std::string(), gapsPx, invert);
}

// Draws an optional prefix in its own font and then s along a circle, the whole centred on angle.
// gapsPx is in pixels and indexed through both texts, prefix first. An empty s draws nothing, even
// with a prefix.
void TfontMan::arcLetters(TCanvas* canvas, int cx, int cy, double radius, double angle, const std::string& s,
                          const std::string& prefix, const std::string& prefixfont,
                          const std::vector<int>& gapsPx, bool invert) {
    const std::vector<std::string> letters = utf8Characters(s);
    const std::vector<std::string> prefixLetters = utf8Characters(prefix);
    HDC dc = canvas->Handle();
    if (letters.empty() || !dc || !drawableArc(radius, angle)) return;
    const size_t np = prefixLetters.size();
    // The gap after each letter, prefix letters first; the last letter of s has none.
    auto gapAfter = [&](size_t i) {
        return i + 1 < np + letters.size() && i < gapsPx.size() ? gapsPx[i] : 0;
    };
    double total = textWidth(canvas, s);
    for (size_t i = 0; i + 1 < letters.size(); ++i) total += gapAfter(np + i);
    double first = textWidth(canvas, letters.front());
    const std::string name = canvas->Font.Name;
    if (np > 0) {
        canvas->Font.Name = prefixfont;
        total += textWidth(canvas, prefix);
        // The prefix's last letter has a gap too, which separates it from s.
        for (size_t i = 0; i < np; ++i) total += gapAfter(i);
        first = textWidth(canvas, prefixLetters.front());
    }
    const double span = total / radius;
    const double f = first / (2 * radius);
    SetTextAlign(dc, TA_CENTER);
    angle = normalised(angle);
    const bool upright = isUpright(angle, invert);
    // a runs along the letters' leading edges and each letter is centred half its own width on:
    // advancing a centre by the whole width of its letter (as the first letter's offset f would
    // have it) lets a narrow letter and a wide one overlap.
    double a = upright ? f + (angle - span / 2) : angle + span / 2 - f;
    // Takes f out again, leaving the leading edge of the first letter. A total of 100 at radius
    // 100 spans 1 radian, so upright text at angle 0 starts at -0.5.
    a = upright ? a - f : a + f;
    // Measures with the font currently on the canvas and moves a on, so letters must be placed in
    // reading order. From a = -0.5 at radius 100, a letter 20 wide with a gap of 5 is centred at
    // -0.4 and the next starts at -0.25.
    auto place = [&](const std::string& letter, size_t index) {
        const double w = textWidth(canvas, letter);
        const double centre = upright ? a + w / 2 / radius : a - w / 2 / radius;
        int x = 0, y = 0;
        circlePoint(cx, cy, radius, centre, x, y);
        turned(canvas, x, y, upright ? centre : centre + pi, [&] { VCentredText(canvas, 0, 0, letter); });
        const double advance = (w + gapAfter(index)) / radius;
        a = upright ? a + advance : a - advance;
    };
    for (size_t i = 0; i < np; ++i) place(prefixLetters[i], i);
    // The canvas's own font has to be back before s is placed, because place both measures and
    // draws with it.
    if (np > 0) canvas->Font.Name = name;
    for (size_t i = 0; i < letters.size(); ++i) place(letters[i], np + i);
}
