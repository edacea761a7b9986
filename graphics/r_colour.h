#pragma once
// The library's colour vocabulary: 23 named colours with the codes 2001 to 2023, colour texts with a
// tint ("none", a colour value, "red, green, blue" or a name, each optionally followed by ":" and
// the tint), the colour with tint that the colour buttons and the styles hold, the way to the
// styling library's manager, the four-byte colour-with-percent record and the user's colour list in
// an ini section. Colours are 0x00BBGGRR with -1 for no colour; a tint below 100 fades the colour
// toward white.
#include "classes.h"

#include <cstdint>
#include <string>

class TKXini;

#pragma pack(push, 1)
struct Trgbp {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t p = 0;
};
#pragma pack(pop)
static_assert(sizeof(Trgbp) == 4);

inline constexpr int colourLightGray = 0xDCDCDC; // the fallback of every lookup that finds nothing

// The code of a name (exact, case and blanks count); 2004 ("light gray") when none.
[[nodiscard]] int colourCodeFromName(const std::string& name);
[[nodiscard]] std::string colourNameFromCode(int code);
[[nodiscard]] int colourFromCode(int code);
// The name of the last code with that value, else the value as decimal text.
[[nodiscard]] std::string colourNameFromRGB(int rgb);
// The last code with that value, else 2004.
[[nodiscard]] int colourCodeFromRGB(int rgb);
// The gray whose three bytes are all (red + green + blue) div 3 of the colour's bytes.
[[nodiscard]] int colourToGray(int rgb);
// Parses a colour text into the unfaded colour and the tint; every text gives both. With
// fourthIsTint, a whole integer after the third comma-separated value replaces the tint.
void parseColourText(const std::string& name, int& colour, int& tint, bool fourthIsTint);
// The colour of a text faded to its tint (-1 for "none"); baseColour and intensity receive the
// unfaded colour and the tint.
int colourFromName(const std::string& name, int& baseColour, int& intensity);
[[nodiscard]] std::string colourNameFromRGBP(int rgb, int percent);
[[nodiscard]] Trgbp RGBPfromName(const std::string& name);
[[nodiscard]] int colourFromRGBP(const Trgbp& rgbp);
// From cyan, magenta, yellow and black percentages (not clamped); r, g, b receive the channels.
int colourFromCMYK(int c, int m, int y, int k, int& r, int& g, int& b);

// ---- the style manager's colour services ----
// The controls that show colours reach the styling library's manager through this hook, as they
// may not link the styling library: the style unit's start fills it and its stop empties it.
struct TstyleManHook {
    // Makes the process-wide style manager when there is none.
    void (*create)() = nullptr;
    // The manager's colour-text parse (its gray switch applied), the manager made first.
    void (*colourFromName)(const std::string& name, int& colour, int& tint) = nullptr;
    // The colour last picked from a drawing, -1 for none or without a manager.
    int (*lastcolour)() = nullptr;
};
extern TstyleManHook styleManHook;

// Nothing while the hook is empty.
void styleManCreate();
// With the hook empty, the colour-text parse with the fourth value as tint and no gray.
void styleManColourFromName(const std::string& name, int& colour, int& tint);
// -1 while the hook is empty.
[[nodiscard]] int styleManLastColour();

// ---- Tcolour ----
// A colour value with its tint, a percentage that fades it toward white: 100 is the colour itself,
// 0 white. Tints outside 0..100 are kept as given and clamped only when the colour is worked out.
class Tcolour : public TObject {
    KX_CLASS(Tcolour, r_colour)
  public:
    Tcolour();
    // Black with tint 100.
    void clear();
    void assign(const Tcolour& colour);
    void setColour(int colour, int tint);
    // The base faded by the given tint; -1 when the base is negative (no colour).
    [[nodiscard]] int gettint(int tint) const;
    // The colour to paint: the base faded by the object's own tint.
    [[nodiscard]] int getcol() const { return gettint(tint); }
    // The base becomes the value, the tint 100.
    void setcol(int value);
    // "none" for base -1, else the decimal base followed by ":" and the tint when that is not 100.
    [[nodiscard]] std::string getS() const;
    // Parses a colour text through the style manager (styleManColourFromName).
    void setS(const std::string& value);

    [[nodiscard]] int colour() const { return getcol(); }
    [[nodiscard]] std::string colourStr() const { return getS(); }
    [[nodiscard]] int faded(int tint) const { return gettint(tint); }

    int base = 0;
    int tint = 100;
};

// ---- TcolourLibrary ----

// The user's colours: the section "colours" of a settings ini, one line name=colour text per
// colour, with the colour faded to its percent attached to the line.
class TcolourLibrary : public TObject {
    KX_CLASS(TcolourLibrary, r_colour)
  public:
    TKXini* ini = nullptr; // not owned
    TStringList* quick = nullptr;
    TStringList* getList();
    int add(const std::string& name, int colour, int percent);
    // index must lie inside the list.
    [[nodiscard]] Trgbp getcolour(int index);
    [[nodiscard]] int colourI(int index);
};

// Empty at start; nothing in the library assigns it. The unit's stop part frees what it holds.
extern TcolourLibrary* colourLibrary;

// The start part empties the colour library and the style manager's hook.

void r_colour_initialization();
void r_colour_finalization();
