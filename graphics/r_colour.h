#pragma once
// The library's colour vocabulary: 23 named colours with the codes 2001 to 2023, colour texts with a
// tint ("none", a colour value, "red, green, blue" or a name, each optionally followed by ":" and
// the tint), the four-byte colour-with-percent record and the user's colour list in an ini section.
// Colours are 0x00BBGGRR with -1 for no colour; a tint below 100 fades the colour toward white.
#include <cstdint>
#include <string>

class TKXini;
class TStringList;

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
// Parses a colour text into the unfaded colour and the tint. With fourthIsTint, a whole integer
// after the third comma-separated value replaces the tint.
void parseColourText(const std::string& name, int& colour, int& tint, bool fourthIsTint);
// The colour of a text faded to its tint (-1 for "none"); baseColour and intensity receive the
// unfaded colour and the tint.
int colourFromName(const std::string& name, int& baseColour, int& intensity);
[[nodiscard]] std::string colourNameFromRGBP(int rgb, int percent);
[[nodiscard]] Trgbp RGBPfromName(const std::string& name);
[[nodiscard]] int colourFromRGBP(const Trgbp& rgbp);
// From cyan, magenta, yellow and black percentages (not clamped); r, g, b receive the channels.
int colourFromCMYK(int c, int m, int y, int k, int& r, int& g, int& b);

// ---- TcolourLibrary ----
#include "classes.h"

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

void r_colour_initialization();
void r_colour_finalization();
