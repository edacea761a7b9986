#pragma once
// The font manager: the installed fonts with their 32-bit ids, the default sans-serif font, fonts
// measured by the height of their visible capitals, and every text-drawing helper of the library
// (text placed by its letters, halos, captions beside controls, word wrapping, measured,
// bracketed, stretched, angled and arc text).
#include "classes.h"
#include "forms.h"
#include "gdi.h"
#include "graphics.h"

#include <memory>
#include <string>
#include <vector>

// The colour and style of one character of the next text output.
struct attRec {
    int colour = 0; // 0x00BBGGRR
    TFontStyles style = 0;
};

// The cached measures of one font: the top and bottom of its capital "A" below the top of the
// character cell (reference pixels per point), the heights of "A" and "m" in millimetres per
// point, and the font factor (Arial's capital height over this font's).
class TfontRec : public TObject {
    KX_CLASS(TfontRec, r_Font)
  public:
    double top = 0;
    double baseline = 0;
    double pttomm = 0;
    double pttommLower = 0;
    double height = 0;
};

class TfontMan : public TObject {
    KX_CLASS(TfontMan, r_Font)
  public:
    TfontMan();
    ~TfontMan() override;

    TStringList* fonts() const { return ffonts.get(); }
    const std::string& SansSerif() const { return fsans; }

    // ---- font list and ids ----
    // The id of a listed font; Arial's id for "Arial" and for names not listed.
    [[nodiscard]] int fontID(const std::string& fontname) const;
    // The first listed name with that id; "Arial" for Arial's id and for unknown ids.
    [[nodiscard]] std::string fontnameFromId(int id) const;
    // Makes a font file available for this session under name; true when name is listed already.
    bool addTTF(const std::string& filename, const std::string& name);
    // The installed font to use for a requested name (the name, its " Regular" and " Rg" forms,
    // the first font beginning with it, Arial, the first font; "Arial" when none is listed).
    [[nodiscard]] std::string getFontName(const std::string& name) const;
    // The characters (above 32) that the canvas's font draws, into charsInFont; their number.
    int CharactersInFont(TCanvas* canvas);
    void DisableAntiAliasing(TFont* font);
    // A new font object (the caller owns it): a character height of height pixels, turned
    // clockwise by angle10 tenths of a degree; 0 when it cannot be made.
    [[nodiscard]] HFONT anglefont(int height, int angle10, bool bold, bool italic,
                                  const std::string& font) const;

    // ---- measurements (sizes in points; the visible height is the capital "A") ----
    double fontfactor(const std::string& fontname, double& topgap, double& baseline, double& pttomm,
                      double& pttommLower);
    double fontfactor(const std::string& fontname);
    double fontfactor(const std::string& fontname, double& topgap);
    double fontsize(const std::string& fontname, double mms);
    int fontsizePx(const std::string& fontname, double mms);
    double fontsizemm(const std::string& fontname, double points);
    double MMtoPoints(const std::string& fontname);
    double ppmm(TCanvas* canvas);
    int fontHeight(TCanvas* canvas, const std::string& fontname, double mms);
    int fontHeight(TCanvas* canvas, const std::string& fontname, double ppmm, double mms);
    int fontHeight(TCanvas* canvas, int visualHeight);
    // The capital height in pixels of the canvas's current font.
    double VisualFontHeight(TCanvas* canvas);

    // ---- spacing and alignment ----
    void fontSpace(TCanvas* canvas, int percent);
    void spacing(TCanvas* canvas, int percent);
    // Sets the text alignment and returns the previous one; 8 (bottom) keeps the horizontal bits.
    uint32_t align(TCanvas* canvas, int value);
    void getJustify(TCanvas* canvas, int& hjustify, int& vjustify);

    // ---- text placed by its letters ----
    void TopTextOut(TCanvas* canvas, int x, int y, const std::string& s);
    void TopTextOut(TCanvas* canvas, int x, int y, const std::string& s, int highLightColour);
    void TopTextOut(TCanvas* canvas, int x, int y, const std::string& s, int highLightColour,
                    int highlightWidth);
    void BaseTextOut(TCanvas* canvas, int x, int y, const std::string& s);
    void BaseTextOut(TCanvas* canvas, int x, int y, const std::string& s, int highLightColour);
    void VCentredText(TCanvas* canvas, int x, int y, const std::string& text);
    void VCentredText(TCanvas* canvas, int x, int y, const std::string& text, int highlightcolour);
    void VCentredText(TCanvas* canvas, int x, int y1, int y2, const std::string& text);
    int TopMultiTextOut(TCanvas* canvas, int x, int y, const std::string& bartext);
    void drawVerticallyCentredText(TCanvas* canvas, const std::string& text, int x, int y, int hAlign);
    void drawCentredText(TCanvas* canvas, const std::string& text, int x, int y);
    void drawCharInBox(TCanvas* canvas, const std::string& ch, const std::string& fontname, const TRect& box,
                       double degrees);
    void drawCharInBox(TCanvas* canvas, const std::string& ch, const std::string& fontname, const TRect& box);
    void doText(TCanvas* canvas, int x, int y, const std::string& text);
    int WordWrap(TCanvas* canvas, int x, int y, int width, const std::string& caption, bool drawit,
                 double lineSpacing);
    int WordWrap(TCanvas* canvas, int x, int y, int width, const std::string& caption, bool drawit);
    int WordWrap(TCanvas* canvas, int x, int y, int width, const std::string& caption);

    // ---- captions beside boxes and controls ----
    void CaptionL(TCanvas* canvas, const TRect& box, const std::string& caption, int colour);
    void CaptionL(TCanvas* canvas, const TRect& box, const std::string& caption);
    void CaptionR(TCanvas* canvas, const TRect& box, const std::string& caption);
    void CaptionT(TCanvas* canvas, const TRect& box, const std::string& caption);
    void CaptionB(TCanvas* canvas, const TRect& box, const std::string& caption);
    void CaptionL(TCanvas* canvas, TControl* c, const std::string& caption);
    void CaptionL(TCanvas* canvas, int yoffset, TControl* c, const std::string& caption);
    void CaptionL(TCanvas* canvas, TControl* c, const std::string& caption, int colour);
    void CaptionR(TCanvas* canvas, TControl* c, const std::string& caption);
    void CaptionR(TCanvas* canvas, TControl* c, const std::string& caption, int colour);
    void CaptionT(TCanvas* canvas, TControl* c, const std::string& caption);
    void CaptionT(TCanvas* canvas, TControl* c, const std::string& caption, int colour);
    void CaptionB(TCanvas* canvas, TControl* c, const std::string& caption);
    void CaptionLT(TCanvas* canvas, TControl* c, const std::string& caption, const std::string& caption2,
                   int colour);
    void CaptionLT(TCanvas* canvas, TControl* c, const std::string& caption, const std::string& caption2);
    void CaptionLT(TCanvas* canvas, TControl* c, const std::string& caption);
    void refreshL(HWND win, TControl* c);
    void refreshR(HWND win, TControl* c);
    void InvalidateL(TControl* c);
    void InvalidateR(TControl* c);

    // ---- measured, bracketed, stretched, arc and angled text (angles in radians) ----
    // The reference canvas in that font and size; it belongs to the font manager.
    TCanvas* refCanvas(const std::string& fontname, int fontsize);
    int TextWidth(const std::string& fontname, int fontsize, const std::string& s);
    SIZE TextExtent(const std::string& fontname, int fontsize, const std::string& s);
    SIZE TextExtent(TCanvas* canvas, const std::string& s);
    // The inked box of s written at (x, y) with the canvas's alignment, turned by rotation.
    void TextExtent(TCanvas* canvas, int x, int y, const std::string& s, TRect& box);
    void TextExtent(TCanvas* canvas, int x, int y, const std::string& s, double rotation, TRect& box);
    int BracketTextWidth(TCanvas* canvas, const std::string& text, const std::string& bracketText);
    void BracketText(TCanvas* canvas, int x, int y, const std::string& text, const std::string& bracketText);
    void VcentredBracketText(TCanvas* canvas, int x, int y, const std::string& text,
                             const std::string& bracketText);
    // Letters spaced to fill width; a text of fewer than two letters is written as it is.
    void StretchText(TCanvas* canvas, int x, int y, int width, const std::string& s);
    void ShadowTopTextOut(TCanvas* canvas, int x, int y, const std::string& s);
    // Turned clockwise by angle about (cx, cy); hjustify 0 starts, 2 ends the text there, else
    // centred; vjustify 0 hangs the capitals below the point, 6 centres them, else the baseline.
    void AngleText(TCanvas* canvas, int cx, int cy, int hjustify, int vjustify, double angle,
                   double gapPercent, const std::string& s);
    // Along a circle with the middle of the text at angle (0 above the centre, clockwise),
    // kerned; text in the lower half is flipped to stay readable (swapped by invert). A radius of
    // 0 or less draws nothing.
    void ArcText(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                 const std::string& s);
    void Arctext2(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                  const std::string& s, bool invert);
    void Arctext3(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                  double maxAngularExtent, const std::string& s, bool invert);
    void ArcText(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                 const std::string& s, bool invert);
    void Arctext(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                 const std::string& s, const std::string& prefix, const std::string& prefixfont);
    void Arctext(TCanvas* canvas, int cx, int cy, double radius, double angle, double gap,
                 const std::string& s, const std::string& prefix, const std::string& prefixfont, bool invert);
    // gaps[i] is the gap after letter i as a fraction of the font size; missing ones are 0.
    void Arctext(TCanvas* canvas, int cx, int cy, double radius, double angle,
                 const std::vector<double>& gaps, const std::string& s, bool invert);

    int dpi = 0;
    bool opaque = false;
    bool includeLowerHt = false;
    std::vector<attRec> charAtt;
    std::vector<int> charsInFont;
    int arialID = 0;
    int lastWordWrapWidth = 0;
    bool antiAlias = true;

  private:
    std::unique_ptr<TStringList> ffonts; // owns the cached TfontRec objects
    std::vector<int> ffontId;
    std::string fsans;
    std::unique_ptr<TBitmap> refbm;

    TCanvas* refCanvasMade();
    // The inked box of s written at (0, 0) on the canvas, as a path's region; false when none.
    bool measure(TCanvas* canvas, const std::string& s, TRect& box);
    // The canvas's background mode for text, as opaque asks.
    void setBackground(TCanvas* canvas);
    // Writes s at (x, y) with the canvas's font, as the context is set (no background change).
    void textOut(TCanvas* canvas, int x, int y, const std::string& s);
    void haloPath(TCanvas* canvas, int x, int y, const std::string& s, int colour, int width);
    void writeBracketText(TCanvas* canvas, int x, int y, const std::string& text,
                          const std::string& bracketText, bool centred);
    // Letters of s along the circle, each centred at its angle (the prefix form and the gap form).
    void arcLetters(TCanvas* canvas, int cx, int cy, double radius, double angle, const std::string& s,
                    const std::string& prefix, const std::string& prefixfont, const std::vector<int>& gapsPx,
                    bool invert);
};

// The 32-bit id of a font name (from its Windows-1252 bytes).
[[nodiscard]] int fontIdOf(const std::string& name);

extern TfontMan* fontman;
