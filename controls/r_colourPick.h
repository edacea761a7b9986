#pragma once
// The library's colour chooser and the button that shows a colour and opens it. Colours are
// 0x00BBGGRR with -1 for no colour; an intensity (or tint) fades the colour toward white, 100 being
// the colour itself.
#include "r_base.h"
#include "r_colour.h"
#include "r_edit.h"
#include "r_fileButton.h"

#include <memory>
#include <string>

namespace r_colourPick {

// ==== colour picker ====

// A 25 x 5 palette lightened and darkened by the remembered whiteness and blackness, the colour as
// red:green:blue and as hexadecimal text, lighter and darker steps, the previous colour, colour
// files of type 130 ("unnamed colour": red, green, blue, intensity) and "no colour"; shown in a
// modal dialog by execute.
class TcolourPick : public TKXcontrol {
    KX_CLASS(TcolourPick, r_colourPick)
  public:
    explicit TcolourPick(TComponent* aowner);
    ~TcolourPick() override;

    // The dialog: true for OK, or for its No button ("No colour": colour -1, intensity 100).
    bool execute();
    // Just below the owner's client area.
    bool execute(TControl* ownerBut);
    // Anchored at the screen box; unanchored for an empty box.
    bool execute(const TRect& ownerBox);

    [[nodiscard]] int colour() const { return fcolour; }
    void setcolour(int Value);
    [[nodiscard]] int intensity() const { return fintensity; }
    void setintensity(int Value);
    [[nodiscard]] bool NoColour() const { return fNoColour; }
    void setNoColour(bool Value);
    // "none", or the colour's name or decimal number, ":" and the intensity.
    [[nodiscard]] std::string getstr() const;
    void setstr(const std::string& Value);
    [[nodiscard]] std::string colourStr() const { return getstr(); }
    // The intensity in the top byte, the colour in the low three.
    [[nodiscard]] uint32_t getRGBP() const;
    void setrgbp(uint32_t Value);
    // The shown colour: the colour faded from white by the intensity.
    [[nodiscard]] int fadedColour() const;
    // The shown colour (white for no colour) as "red:green:blue" and as six hexadecimal digits.
    [[nodiscard]] std::string RGBstr() const;
    [[nodiscard]] std::string Hexstr() const;
    // The palette into bm.
    void redraw();
    void updatespot();
    // The colour of palette cell (column 0-24, row 0-4) before and after whiteness and blackness.
    [[nodiscard]] static int determineColour(int i, int j);
    [[nodiscard]] int cellColour(int i, int j) const;
    // The palette cell under a point of the control; false outside the palette.
    [[nodiscard]] bool cellAt(int x, int y, int& i, int& j) const;
    // The texts the two edits take: three integers 0-255 separated by ":", and three hexadecimal
    // pairs; false for any other text.
    [[nodiscard]] static bool parseRGBtext(const std::string& s, int& colour);
    [[nodiscard]] static bool parseHexText(const std::string& s, int& colour);
    // A channel from a slider's percentage: 2.55 per cent, to nearest, halves to even.
    [[nodiscard]] static int channelFromPercent(double percent);
    // The colour file: written beside the old one and put in its place, so a failed write keeps it.
    bool saveColourFile(const std::string& filename) const;
    // The file's colour and intensity (defaults red, green, blue 0 and intensity 100).
    void loadColourFile(const std::string& filename);
    // One handler for the picker's controls.
    void dochange(TObject* Sender);

    r_edit::TKXdlg* dlg = nullptr; // while execute runs
    std::unique_ptr<Tblend> blend;
    int fcolour = 0;
    int spotx = -1;
    int spoty = 5;
    int fintensity = 100;
    int blackness = 0;
    int whiteness = 0;
    bool supress = false;
    bool fNoColour = false;
    std::unique_ptr<TBitmap> bm;
    std::unique_ptr<TBitmap> basebm;
    TRect palBox;
    TRect intensityBox;
    TRect oldBox;
    TRect selbox;
    r_edit::TcheckBox* noBox = nullptr;
    r_edit::TlistBox* listBox = nullptr;
    r_edit::TcomboBox* fillBox = nullptr;
    r_fileButton::TopenFileButton* openBut = nullptr;
    r_fileButton::TsaveFileButton* saveBut = nullptr;
    r_edit::Tbutton* upBut = nullptr;
    r_edit::Tbutton* downBut = nullptr;
    r_edit::Tbutton* saveBut2 = nullptr;
    r_edit::Tedit* rgbEdit = nullptr;
    r_edit::Tedit* hexedit = nullptr;
    r_edit::Tedit* nameedit = nullptr;
    r_edit::TsliderLite* whiteSlide = nullptr;
    r_edit::TsliderLite* blackSlide = nullptr;
    r_edit::Tslider* rslide = nullptr;
    r_edit::Tslider* gslide = nullptr;
    r_edit::Tslider* bslide = nullptr;
    r_edit::Tslider* islide = nullptr;
    TNotifyEvent onChange;
    bool withName = false;
    bool withFillstyle = false;
    std::string name;
    bool withNoColour = false;
    int oldColour = -1;
    int fillStyle = 1;
    int oldIntensity = 100;
    bool rightalign = false;

  protected:
    void Paint() override;

  private:
    void doPreShow(TObject* sender);
    void doMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void doMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void doDrawItem(r_edit::TmenuItem3* item, TCanvas* canvas, TRect rect, bool selected);
    // The edits show the texts of the colour in blue.
    void showTexts();
    // The four rows' bars and positions for the colour and intensity.
    void showSliders();
    void dodrawItem2(TWinControl* control, int index, TRect rect, TOwnerDrawState state);
    bool fpreShown = false;
    std::shared_ptr<int> flife = std::make_shared<int>(0);
};

// A colour file, read-only: colour and intensity (channels kept within 0-255, the intensity within
// 0-100; red, green and blue 0 and intensity 100 where a key is missing). False for no file.
bool readColourFile(const std::string& filename, int& colour, int& intensity);
// Written beside the old file and put in its place, so a failed write keeps it.
bool writeColourFile(const std::string& filename, int colour, int intensity);

// ==== colour button ====

// The owner-drawn button with a round swatch of its colour at its right end; a click opens the
// colour picker below it and announces the choice through onSelect.
class TcolourButton : public r_edit::TKXbutton {
    KX_CLASS(TcolourButton, r_colourPick)
  public:
    // Black at tint 50; the style manager is made when there is none.
    explicit TcolourButton(TComponent* aowner);
    ~TcolourButton() override;

    // Colour and tint in the button's colour object (owned by the button).
    Tcolour* colour();
    void setColour(const Tcolour& Value);
    void setcolour(int acolour, int atint);
    // The shown colour; writing sets the colour at tint 100.
    [[nodiscard]] int colourI() const;
    void setcolourI(int Value);
    [[nodiscard]] const std::string& colourstr() const { return fstr; }
    // Parsed by the style manager into colour and tint ("none", a name, a number, "r,g,b", ":tint").
    void setcolourstr(const std::string& Value);
    [[nodiscard]] bool various() const { return fvarious; }
    void setVarious(bool Value);
    // The click: the picker, then the choice and onSelect.
    void doExecute(TObject* sender);
    // The swatch's look: 0 the colour, 1 the mixed state, 2 no colour or disabled.
    [[nodiscard]] int swatchLook() const;
    [[nodiscard]] TRect swatchBox() const;

    std::string fstr;
    std::string fcaption;
    std::unique_ptr<Tcolour> fcol;
    bool fvarious = false;
    bool withNoColour = false;
    bool returnCursor = true;
    TNotifyEvent onSelect;
    int selectedColour = 0;
    int selectedTint = 50;

  protected:
    void Paint() override;
};

} // namespace r_colourPick
