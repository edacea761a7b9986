#pragma once
// The styling library's central unit. The style manager `TstyleMan` is one process-wide object
// (`styleman`) that holds the defaults of the style parts, the drawing switches and the drawing
// helpers, the colour-text parse with its gray switch, the vocabularies that turn the codes of style
// parts into their words and back, the conversions of style sizes between the user's units and
// millimetres, and the catalogue of style properties with their types and defaults.
//
// Colours with tint (`Tcolour`) and the named colours live in graphics' r_colour, where the
// controls reach them; this unit's start part connects r_colour's style-manager hook to `styleman`.
#include "r_base.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class TCanvas;
class TControl;
class TStrings;
class TrgnMake;

// ---- style vocabularies ----

struct TstyleWord {
    int code;
    const char* word;
};

// One vocabulary of style codes and their words. Texts compare with the words whole, exactly and
// case-sensitively; a text that is no word gives unknownCode (so an unknown text reads as the code
// whose word that is, where it has one), a code without a word gives otherWord.
struct TstyleVocabulary {
    const char* name;                     // what the words name
    std::span<const TstyleWord> words;    // each code's own word, in code order
    std::span<const TstyleWord> aliases;  // further words read as a code
    std::span<const TstyleWord> prefixes; // a text that begins with one of these reads as its code
    int unknownCode;
    const char* otherWord;

    [[nodiscard]] std::string nameOf(int code) const;
    [[nodiscard]] int codeOf(const std::string& text) const;
};

enum TstyleVocabularyId : uint8_t {
    svArrow,
    svArrowPath,
    svCaptionBack,
    svCaptionFill,
    svCaption,
    svCaptionChoice,
    svLine,
    svAlignment,
    svFill,
    svJustify,
    svLineJustify,
    svText,
    svEndtype,
    svAnchor,
    svBorder,
    svFurniture,
    svPaper,
    svSymbol,
    svTree,
    svObject,
    svMod,
    svLabel,
    svEffect,
    svTextEffect,
    svSize,
    svCriteria,
    svRelation,
    svFind,
    svCollar,
    svGrid,
    svTime,
    svOp,
    svDataRule,
    svToken,
    svBasicStyle,
    svChart,
    svCount
};

[[nodiscard]] const TstyleVocabulary& styleVocabulary(TstyleVocabularyId id);

// ---- TstyleMan ----

class TstyleMan : public TkxObject {
    KX_CLASS(TstyleMan, r_style)
  public:
    // Becomes the process-wide manager (`styleman`) before it makes anything else, so that the
    // style objects it builds find it there. Reads no file.
    TstyleMan();
    // Frees its members through the environment object; clears `styleman` when that is this one.
    ~TstyleMan() override;

    // ---- progress ----
    // A fraction 0..1 of a long style operation, reported as its percent.
    void setProgress(double x);

    // ---- colours ----
    // The colour-text parse: "none"; a tint after the first ":"; a whole integer; a colour name
    // (unknown names light gray); or red, green and blue separated by commas, a fourth whole
    // integer replacing the tint. With `grayscale` on, a colour (not "none") becomes its gray.
    // Always true.
    bool colourFromName(const std::string& name, int& colour, int& tint) const;
    // The parsed colour faded toward white by its tint; -1 for no colour.
    [[nodiscard]] int colourFromName(const std::string& name) const;
    [[nodiscard]] static int colourCodeFromName(const std::string& name);
    [[nodiscard]] static int colourFromCode(int code);
    [[nodiscard]] static std::string colourNameFromCode(int code);
    [[nodiscard]] static std::string colourNameFromRGB(int rgb);
    [[nodiscard]] static int colourCodeFromRGB(int rgb);
    [[nodiscard]] static int colourToGray(int rgb);
    // The 23 colour names in code order.
    static void colourList(TStrings* strings);

    // ---- vocabularies: the word of a code and the code of a word ----
    [[nodiscard]] static std::string arrowName(int code);
    [[nodiscard]] static int arrowCode(const std::string& name);
    [[nodiscard]] static std::string arrowPathName(int code);
    [[nodiscard]] static int arrowPathCode(const std::string& name);
    [[nodiscard]] static std::string captionbackName(int code);
    [[nodiscard]] static int captionbackCode(const std::string& name);
    [[nodiscard]] static std::string captionfillName(int code);
    [[nodiscard]] static int captionfillCode(const std::string& name);
    [[nodiscard]] static std::string captionName(int code);
    [[nodiscard]] static int captionCode(const std::string& name);
    [[nodiscard]] static std::string captionChoiceName(int code);
    [[nodiscard]] static int captionChoiceCode(const std::string& name);
    [[nodiscard]] static std::string lineName(int code);
    [[nodiscard]] static int lineCode(const std::string& name);
    [[nodiscard]] static std::string alignmentName(int code);
    [[nodiscard]] static int alignmentCode(const std::string& name);
    [[nodiscard]] static std::string FillName(int code);
    [[nodiscard]] static int FillCode(const std::string& name);
    [[nodiscard]] static std::string JustifyName(int code);
    [[nodiscard]] static int JustifyCode(const std::string& name);
    [[nodiscard]] static std::string lineJustifyName(int code);
    [[nodiscard]] static int lineJustifyCode(const std::string& name);
    [[nodiscard]] static std::string textName(int code);
    [[nodiscard]] static int textCode(const std::string& name);
    [[nodiscard]] static std::string endtypeName(int code);
    [[nodiscard]] static int endtypeCode(const std::string& name);
    [[nodiscard]] static std::string anchorName(int code);
    [[nodiscard]] static int anchorCode(const std::string& name);
    [[nodiscard]] static std::string borderName(int code);
    [[nodiscard]] static int borderCode(const std::string& name);
    [[nodiscard]] static std::string furnitureName(int code);
    [[nodiscard]] static int furnitureCode(const std::string& name);
    [[nodiscard]] static std::string paperName(int code);
    [[nodiscard]] static int paperCode(const std::string& name);
    [[nodiscard]] static std::string SymbolName(int code);
    [[nodiscard]] static int SymbolCode(const std::string& name);
    [[nodiscard]] static std::string TreeFromCode(int code);
    [[nodiscard]] static int TreeFromName(const std::string& name);
    [[nodiscard]] static std::string ObjectName(int code);
    [[nodiscard]] static int ObjectCode(const std::string& name);
    // The plural word of an object type: "points", "lines", "polygons", "text"; else empty.
    [[nodiscard]] static std::string ObjectNames(int obType);
    [[nodiscard]] static std::string ModName(int code);
    [[nodiscard]] static int ModCode(const std::string& name);
    [[nodiscard]] static std::string labelName(int code);
    [[nodiscard]] static int labelCode(const std::string& name);
    [[nodiscard]] static std::string EffectFromCode(int code);
    [[nodiscard]] static int EffectFromName(const std::string& name);
    [[nodiscard]] static std::string TextEffectFromCode(int code);
    [[nodiscard]] static int TextEffectFromName(const std::string& name);
    [[nodiscard]] static std::string sizeFromCode(int code);
    [[nodiscard]] static int sizeFromName(const std::string& name);
    [[nodiscard]] static std::string criteriaFromCode(int code);
    [[nodiscard]] static int criteriaFromName(const std::string& name);
    [[nodiscard]] static std::string RelationFromCode(int code);
    [[nodiscard]] static int RelationFromName(const std::string& name);
    [[nodiscard]] static std::string FindFromCode(int code);
    [[nodiscard]] static int FindFromName(const std::string& name);
    [[nodiscard]] static std::string NameFromCollar(int code);
    [[nodiscard]] static int CollarFromName(const std::string& name);
    [[nodiscard]] static std::string NameFromGrid(int code);
    [[nodiscard]] static int gridFromName(const std::string& name);
    [[nodiscard]] static std::string NameFromTime(int code);
    [[nodiscard]] static int TimeFromName(const std::string& name);
    [[nodiscard]] static std::string opStr(int code);
    [[nodiscard]] static int OpCode(const std::string& name);
    [[nodiscard]] static std::string DataRuleName(int code);
    [[nodiscard]] static int DataRuleCode(const std::string& name);
    [[nodiscard]] static std::string TokenName(int code);
    [[nodiscard]] static int TokenCode(const std::string& name);
    [[nodiscard]] static std::string BasicStyleName(int code);
    [[nodiscard]] static int BasicStyleCode(const std::string& name);
    [[nodiscard]] static std::string ChartName(int code);
    [[nodiscard]] static int ChartCode(const std::string& name);
    // Fill codes 2 to 8.
    [[nodiscard]] static bool isHatchFill(int code);
    // The environment object's tool names and ids.
    [[nodiscard]] std::string toolname(uint32_t id) const;
    [[nodiscard]] int ToolCode(const std::string& name) const;

    // ---- size conversions ----
    // Sizes in the world are in the user's linear units, sizes on paper in the paper units. The
    // texts written for the user carry the user's decimal separator. They need the environment.
    // A number in linear units as metres with 6 decimals.
    [[nodiscard]] std::string worldToMetric(const std::string& s) const;
    // A number in paper units as millimetres with 6 decimals.
    [[nodiscard]] std::string ToMetric(const std::string& s) const;
    // Metres in linear units with 2 decimals.
    [[nodiscard]] std::string worldFromMetric(double mm) const;
    // Millimetres in paper units with 2 decimals.
    [[nodiscard]] std::string FromMetric(double mm) const;
    [[nodiscard]] std::string worldUnitStr() const;
    [[nodiscard]] std::string UnitStr(bool sizeOnTheGround) const;
    // The translated caption left of the edit control and the unit of its size right of it.
    void SizeCaption(TCanvas* canvas, TControl* edit, const std::string& caption, bool sizeOnGround) const;

    // ---- property catalogue ----
    // The field-type code of a property key (1 text, 3 integer, 5 yes/no, 6 number, 51 colour),
    // decided by its last dotted part.
    [[nodiscard]] static int PropertyType(const std::string& key);
    // The default of a property for a style of the object type; empty for a key without one.
    [[nodiscard]] std::string defProp(int obtype, const std::string& key) const;
    // The polygon defaults.
    [[nodiscard]] std::string defProp(const std::string& key) const;
    // The value of the key in the based-on style's key=value lines when they hold it (names compare
    // without regard to case), else the catalogue's default.
    [[nodiscard]] std::string defProp(int obtype, const std::string& key, const TStrings* basedOn) const;
    [[nodiscard]] int defPropI(const std::string& key) const;
    [[nodiscard]] double defPropD(const std::string& key) const;

    // ---- properties ----
    [[nodiscard]] const std::string& stylename() const { return fstyle; }
    void setstylename(const std::string& value) { fstyle = value; }

    // ---- fields ----
    std::unique_ptr<TrgnMake> rm;
    std::string fstyle;
    std::unique_ptr<TBitmap> vertexBM;
    std::unique_ptr<TBitmap> vertexBM2;
    TRect LastCaptionBox{};
    double LastCaptionAngle = 0;
    double pendingArea = 0;
    double currentMp = 1.0; // ground metres per pixel of the current view
    std::string currentPolygonStyle = "none";
    std::string currentLinestyle = "none";
    std::string currentPointstyle = "none";
    std::string currentTextStyle = "none";
    std::unique_ptr<Ttrans> trans;
    double defLineWidth = 0.2; // millimetres, as the other sizes below
    double defLineGap = 1.0;
    double defLineDot = 0.5;
    double defLineDash = 2.0;
    int defaultColour = 0xDCFFFF;
    int defOpacity = 60;
    std::string defFontName = "Arial";
    std::string defLegendCaption = "Abc";
    double defFontSize = 2.0;
    double defSymbolSize = 4.0;
    int defSymbolCode = 1;
    double defPointLabelOffset = 8.0; // used negated as the vertical offset
    TNotifyEvent onSymbolDraw;
    double ppmm = 4.0; // pixels per millimetre of the current view
    int ghostcolour = 0xDCDCDC;
    int showvertices = 0;
    int lastcolour = -1; // a colour picked from a drawing, -1 for none
    bool quickpolys = false;
    bool ghost = false;
    bool showLineEnds = false;
    bool quicktransparent = false;
    bool invisible = false;
    bool supressBoundaries = false;
    bool actualSizePointsInPatch = false;
    bool selectedShowVertices = false;
    bool selected = false;
    bool grayscale = false; // also turns parsed colours gray
    bool fillOnly = false;
    int roadstatus = 0;
    std::string defaultStylefile;
    HRGN clipR = nullptr;
    std::unique_ptr<Tblend> blend;
    int mintextheight = 6; // pixels
    bool withpolys = true;
    bool withlines = true;
    bool withpoints = true;
    bool withtext = true;
};

// The process-wide style manager; nil until the first one is made.
extern TstyleMan* styleman;

// The start part empties `styleman` and the font manager's global and fills r_colour's style-manager
// hook; the stop part empties the hook and frees `styleman`, then the font manager.
void r_style_initialization();
void r_style_finalization();
