#pragma once
// The styling library's central unit. The style manager `TstyleMan` is one process-wide object
// (`styleman`) that holds the defaults of the style parts, the drawing switches and the drawing
// helpers, the colour-text parse with its gray switch, the vocabularies that turn the codes of style
// parts into their words and back, the conversions of style sizes between the user's units and
// millimetres, the catalogue of style properties with their types and defaults, the default and the
// current style definition and the turning of style sizes into pixels. Point symbols are lists of
// elements in a frame of -100 .. 100 (`Telement`, `Tsymbol`); a style definition (`Tstyledef`)
// keeps its look in style parts, one per kind of drawing, built from dotted key=value properties.
//
// Colours with tint (`Tcolour`) and the named colours live in graphics' r_colour, where the
// controls reach them; this unit's start part connects r_colour's style-manager hook to `styleman`.
#include "r_base.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TCanvas;
class TControl;
class TStrings;
class TStringList;
class TrgnMake;
class ThitList;
class Tstyledef;
class Tstylesetrec;
class Tstylerec;
class TcolourRange;
class TstyleSetMan;
class Tsymbol;
class TsymbolMan;
class TsymbolDraw;
class TlineDraw;
class TfillDraw;
class TtextDraw;
class TcaptionDraw;
class ThierarchyLines;
class TKXini;
class TLineData;
class TFillData;
class TSymbolData;
class TFontData;
class TarrowData;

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

    // ---- caption pointer paths ----
    // The leader of a caption anchored at (x, y) to the tip (tipx, tipy), pixels with y downwards,
    // into a (emptied first), and its direction at the tip as a bearing (0 up, pi/2 right, pi down,
    // -pi/2 left). Path types: 0 straight; 1 across, then along (the anchor kept 1.5 tip sizes off
    // the tip sideways); 2 along, then across; 3 a curve ending horizontally and 4 vertically
    // (21 points, then the tip itself when tipsize > 0); 5 the curve of 4 for a tip farther across
    // than down, else 3; 6 round the caption's box extent. Other types: an empty path.
    void ArrowPath(TCanvas* canvas, int tipsize, int x, int y, int tipx, int tipy, int pathType,
                   double labelRotation, const TRect& extent, Tpoints& a, double& arrowangle) const;

    // ---- styled drawing of map objects ----
    // Geometry already in pixels on the view's canvas, in the current style; every drawing first
    // takes the view's pixels per millimetre as `ppmm`. Clips the operations change are put back
    // to `clipR` (none when 0); the region made for a polygon is freed before they return.

    // Pen 1 solid black, brush solid white, font "Arial" 9 points plain, text from its top-left.
    static void DefaultCanvas(TCanvas* canvas);
    // The rings as one polygon with holes.
    void Polygon(Tview* view, const TpolyPoints& a);
    // polys: the points of each ring (empty or one entry: one ring). Nothing with `invisible`;
    // fewer than four points set the first one black. Quick and ghost modes draw plain outlines;
    // otherwise the fill part's tint, patterns and edge band clipped to the polygon, the selection
    // highlight, then each ring's boundary in the line style (none with `supressBoundaries`). A
    // styled polygon clears `selected`. A polygon no region can be made of draws nothing more
    // once its fill was due.
    void Polygon(Tview* view, const Tpoints& a, const TiList& polys);
    // Each ring an open line when there are several, else a as one.
    void Polyline(Tview* view, const Tpoints& a, const TiList& polys);
    void Polyline(Tview* view, const Tpoints& a);
    // One line in the current style, with the selection, vertex and end markers the switches ask
    // for; nothing for fewer than two points.
    void Polyline(Tview* view, const Tpoints& a, bool closed);
    // The current style's symbol at (x, y), after a yellow ring when selected.
    void Point(Tview* view, int x, int y);
    void Point(Tview* view, int x, int y, Tstyledef* sd);
    // The value along the pixel points a (the anchor first) in the current style's font part.
    void TextObject(Tview* view, const Tpoints& a, int TextHeight, int hJustify, int Vjustify, double rotation,
                    const std::string& value, double maxgap, const Txyvalues* original);
    // At one point, centred and unturned, without the selection.
    void TextObject(Tview* view, int x, int y, int TextHeight, const std::string& value);
    // sd's caption at the world points, sized on the ground and turned along their first segment.
    void TextObject(Tview* view, const Txyvalues& xy, Tstyledef* sd);

    // ---- styled captions ----
    // The value ("§" taken out) in the current style's caption part at (x, y), pointing at the tip
    // (tipx -1000: none). An empty value draws only a caption symbol, nothing without one. Sets
    // `LastCaptionBox` and `LastCaptionAngle`.
    void DrawCaption(Tview* vw, int x, int y, const std::string& value);
    void DrawCaption(Tview* vw, int x, int y, int tipx, int tipy, const std::string& value);
    void DrawCaption(Tview* vw, int x, int y, int tipx, int tipy, double rotation, const std::string& value);
    // The box the caption would take; empty for an empty value.
    [[nodiscard]] TRect MeasureCaption(Tview* vw, int x, int y, int tipx, int tipy, double rotation,
                                       const std::string& value);
    // The caption at the point (x, y) of a line running (dx, dy) there, by the caption's location:
    // 1 level at the point, 2 turned along the line, 3 to 6 beside it (upright, never upside down).
    void DrawLineCaption(Tview* vw, int x, int y, double dx, double dy, const std::string& value);

    // ---- legend patches and previews ----
    // The current style in a box: a point symbol, a wave of line, a round or square sample of a
    // fill with its boundary, or a sample of text. Greyed when not enabled. False, the canvas left
    // alone, without a current style or for another object type. The style's parts are not
    // changed.
    bool Patch(TCanvas* canvas, const TRect& box, double ppmm);
    bool Patch(TCanvas* canvas, const TRect& box, double ppmm, bool withborder, bool enabled);
    // The range's bands side by side in the box: colours and gradients, or each band's style (from
    // ssr) as a patch. Sets `actualSizePointsInPatch` for style ranges.
    void RangePatch(TCanvas* canvas, const TRect& box, Tstylesetrec* ssr, TcolourRange* cr, double ppmm,
                    bool enabled);
    void RangePatch(TCanvas* canvas, const TRect& box, Tstylesetrec* ssr, TcolourRange* cr, double ppmm);
    // The record's preview picture (points, lines, polygons and text): 140 x 50 pixels, polygons
    // 140 x 66 with a margin of 8. The current style is the same before and after.
    void UpdatePreview(Tstylerec* sr);
    void UpdatePreviews(Tstylesetrec* ssr);
    // The arrow between the two halves of a band whose start and end differ (code 0xE8 of the
    // symbol font "Wingdings"), black, centred on (x, y); the canvas's font is the environment's
    // afterwards.
    static void arrowBetween(TCanvas* canvas, int x, int y, int points);

    // ---- default style, current style and pixel widths ----
    // The definition the drawing operations use; setting none makes it the default definition.
    // Setting one clears the line drawer and loads the point-symbol drawer with the default symbol
    // part.
    [[nodiscard]] Tstyledef* styleDef() const { return fstyleDef; }
    void setStyleDef(Tstyledef* sd);
    // Fill names with their codes as entry ids (codes 0-11), line names with theirs (19-30, no 28).
    [[nodiscard]] TStringList* filltypes() const { return ffillTypes.get(); }
    [[nodiscard]] TStringList* linetypes() const { return flineTypes.get(); }
    // A style size in pixels: millimetres times `ppmm`, or ground metres over `currentMp` (made 1
    // when 0) for a style sized on the ground. A positive size gives at least min; 0 or less is
    // kept, so an invisible line stays invisible. The result is finite and within +-maxPixelWidth
    // whatever the size, NaN giving 0.
    [[nodiscard]] double PixelWidthD(double mms, double min);
    [[nodiscard]] double PixelWidthD(double mms);
    [[nodiscard]] int PixelWidth(double mms);
    static constexpr double maxPixelWidth = 1e8;

    // ---- symbol library ----
    // The library of basic symbols and of the symbols kept in style sets, made on first call.
    TsymbolMan* getSymbolMan();
    [[nodiscard]] TsymbolMan* symbolMan() { return getSymbolMan(); }
    // The symbol style sr read into the manager's scratch symbol, which the next call overwrites:
    // its definition lines, the set's pictures for its picture elements and its name. Always true.
    bool getSymbol(Tstylesetrec* ssr, Tstylerec* sr, Tsymbol*& sym);
    // A name that is a number and the global id of a symbol style of ssr gives that style (false);
    // any other name the basic symbol of that name, "solid circle" when there is none (true). The
    // symbol's set is ssr either way.
    bool getSymbol(Tstylesetrec* ssr, const std::string& name, Tsymbol*& sym);

    // ---- style lookup, editing and lists ----
    // The first of the definition's modifiers, own lines and based-on lines that holds the key gives
    // the value (names compare without regard to case); else the catalogue's polygon default.
    [[nodiscard]] std::string getProperty(const Tstyledef* sd, const std::string& key) const;
    // Some style of the set has the uid name and the object type.
    [[nodiscard]] bool styleExists(const Tstylesetrec* ssr, int obtype, const std::string& name) const;
    // The style of that name and type resolved into sd (`Tstylesetrec::getStyleDef`).
    bool getStyle(Tstylesetrec* ssr, const std::string& name, int obtype, Tstyledef* sd);
    bool getStyle(Tstylesetrec* ssr, const std::string& name, int obtype, Tstyledef* sd, const TStrings* modifiers);
    // Always the form that makes a new definition of the name when there is no such style.
    bool getStyle(Tstylesetrec* ssr, const std::string& name, int obtype, Tstyledef* sd, const TStrings* modifiers,
                  bool allownew);
    bool getStyle(Tstylesetrec* ssr, const std::string& name, Tstyledef* sd, const TStrings* modifiers, int obtype,
                  bool allownew);
    // The style of that uid; false when the set has none.
    bool getStyle(Tstylesetrec* ssr, const std::string& uid, Tstyledef* sd);
    void quickGetStyle(Tstylesetrec* ssr, const std::string& name, int obType, Tstyledef* sd);
    // The style whose uid is the number, else the set's first, else sd cleared.
    void quickGetStyle(Tstylesetrec* ssr, int id, Tstyledef* sd);
    // sd cleared with the object type: defaults only.
    void getDefaultStyle(int obType, Tstyledef* sd);
    // The "priority" of the style of that name and type; 0 when there is none.
    int GetPriority(Tstylesetrec* ssr, const std::string& name, int obtype);
    // key=value into the lines of the style with that uid (by name and type); nothing when none.
    void setProperty(Tstylesetrec* ssr, const std::string& uid, const std::string& key, const std::string& value);
    void setProperty(Tstylesetrec* ssr, int obtype, const std::string& name, const std::string& key,
                     const std::string& value);
    // False when a style of the type is called newname or none oldname; else renames it, and every
    // style of the type based on "oldname" is based on newname.
    bool RenameStyle(Tstylesetrec* ssr, int obtype, const std::string& oldname, const std::string& newname);
    // Nothing when no style of the type has the name.
    void deleteStyle(Tstylesetrec* ssr, int obtype, const std::string& name);
    // Every style's name with its object type as the entry's id; the filter is not applied.
    void getStyleList(const Tstylesetrec* ssr, TStrings* list);
    void getStyleList(const Tstylesetrec* ssr, TStrings* list, const std::string& filter);
    // The uids of the styles of the types with their records.
    void getTypeList(int obType, const Tstylesetrec* ssr, TStrings* list);
    void getTypeList(const bSet& obTypes, const Tstylesetrec* ssr, TStrings* list);
    // The other styles of uid's type whose based-on chain ends without reaching uid's style.
    void getAllowableBasedOn(const Tstylesetrec* ssr, const std::string& uid, TStrings* list);
    // Whether the style listId may be based on the reference basedon without a cycle.
    [[nodiscard]] bool CanBeBasedOn(const Tstylesetrec* ssr, int obtype, const std::string& listId,
                                    const std::string& basedon) const;

    // ---- import and export ----
    // Copies the styles of the uids from source to target (a target without a file name takes
    // none), with the symbol styles that they use, each once.
    void Importstyles(Tstylesetrec* source, Tstylesetrec* target, const TStrings* names, bool overwrite);
    // Reads a style table into the set, cleared first; the header alone is a table of no styles.
    // False, with err, for a table that is missing or empty, a bad header or a line with another
    // number of items than the header (the lines before it stay).
    bool importStyles(const std::string& source, Tstylesetrec* target);
    // The table read into a set on the style-set file target, saved there when it read whole.
    bool importStyles(const std::string& source, const std::string& target);
    // The styles (of the types; an empty set of types stands for all) as a style table. False, with
    // err, when the file cannot be written.
    bool ExportStyles(Tstylesetrec* ssr, const std::string& filename);
    bool ExportStyles(Tstylesetrec* ssr, const std::string& filename, const bSet& obtypes);
    // A style-set file of the styles named "type,name" (the whole set without names); nothing
    // written when none is found.
    bool ExportStyles(Tstylesetrec* ssr, const TStrings* names, const std::string& filename);
    // The section "styles" of the default style file (`defaultStylefile`, else the one in the base
    // folder, else four built-in styles) into the ini.
    void SaveDefaultStyles(TKXini* ini);
    void SaveDefaultStyles(const std::string& filename);
    // A new style of the type word in the set, with the definition text's lines.
    Tstylerec* addRange(const std::string& typestr, Tstylesetrec* ssr, const std::string& definition);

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
    std::unique_ptr<TstyleSetMan> styleSetMan;
    std::unique_ptr<Tsymbol> fsym;            // the scratch symbol of getSymbol
    std::unique_ptr<TsymbolMan> fsymbolMan;   // made by getSymbolMan
    std::unique_ptr<TfillDraw> fill;          // the fill drawer
    std::unique_ptr<TtextDraw> text;          // the drawer of text objects
    std::unique_ptr<TcaptionDraw> caption;    // the caption drawer
    std::unique_ptr<TlineDraw> line;          // the line drawer
    std::unique_ptr<TsymbolDraw> symbol;      // the point-symbol drawer
    std::unique_ptr<ThierarchyLines> LineHierarchy; // hierarchy lines, through the line drawer
    Tstyledef* fstyleDef = nullptr;         // the current definition, not owned
    std::unique_ptr<Tstyledef> defStyleDef; // owns the default parts below
    std::unique_ptr<TStringList> ffillTypes;
    std::unique_ptr<TStringList> flineTypes;
    std::unique_ptr<Tstyledef> basicStyle; // kept for the basic styles
    std::unique_ptr<TLineData> defLine;
    std::unique_ptr<TLineData> defBlankLine; // line type 19, "none"
    std::unique_ptr<TFillData> defFill;
    std::unique_ptr<TSymbolData> defSymbol;
    std::unique_ptr<TFontData> defFont;
    std::unique_ptr<TarrowData> defArrow;
    std::unique_ptr<TStringList> basicstyles; // names of the basic styles
    double defLineWidth = 0.2;                // millimetres, as the other sizes below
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

// ==== symbols ====

class Tsymbol;

// Element types of a symbol; 2 and 5 have no word and are never read from a definition.
enum TelementType : int {
    etNone = -1,
    etLine = 0,
    etPolygon = 1,
    etText = 3,
    etCircle = 4,
    etRectangle = 6,
    etEllipse = 7,
    etSymbol = 8,
    etImage = 9
};

// One graphic element of a point symbol, in the symbol frame (x to the right, y upwards, the
// symbol within -100 .. 100). Lines and polygons keep their rings in `xy` and (cx, cy) as the
// lower-left corner of their box; a text is centred on cx with its foot on cy; the other shapes are
// centred on (cx, cy). Colours are kept as given with their tint and as painted (the given colour
// faded toward white by the tint), -1 for none. Nothing here draws an element.
class Telement : public TObject {
    KX_CLASS(Telement, r_style)
  public:
    Telement();
    // Size 200 x 200, line width 10, text height 100, no type, no colours, no points, half tones;
    // keeps rotation, position, text and the text styles.
    void clear();
    // Copies everything but `transparentColour`, `index`, `parent`, `tag` and `changed`.
    void assign(const Telement& e);
    // Turns the angle (radians) into 0 .. 2 pi and snaps it to a quarter turn less than a degree
    // away (0 only from above); a non-finite angle becomes 0.
    void setRotation(double a);
    // Turns the element clockwise by a (radians): a circle stays, lines and polygons turn their
    // points about the middle of their stored box and measure it again, the rest change rotation.
    void rotate(double a);
    // The box in frame units; lines and polygons also store it (points at x 999 are left out).
    void getboundingbox(double& x1, double& y1, double& x2, double& y2);
    // Fits the element to the box, (x1, y1) staying where it is.
    void setboundingbox(double x1, double y1, double x2, double y2);
    void setboundingbox(double x1, double y1, double x2, double y2, double fixedx, double fixedy);
    // Applies one key of the element's definition; keys of another type are ignored.
    void setproperty(const std::string& key, const std::string& value);
    // The element's lines "element.<index>.<key>=<value>", CR LF between them: the type first, then
    // the keys of the type whose written value differs from the default, then rotation and repeats.
    [[nodiscard]] std::string getdef() const;
    // Applies the lines of a symbol definition that belong to this element's index, in order.
    void setdef(const std::string& text);

    int index = 0;
    bool changed = false;
    Tsymbol* parent = nullptr;
    int tag = 0;
    std::string symbolName;
    TBitmap* bm = nullptr; // shared with the style set's pictures, not owned
    int obType = etNone;
    std::string text;
    std::string fontname = "Arial";
    std::string bitmapfile;
    double frotation = 0; // radians
    double size = 10;     // line width; the multiplier of a symbol element
    double fontsize = 100;
    double rwidth = 0;
    double rheight = 0;
    double width = 200;
    double height = 200;
    double cx = 0;
    double cy = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool outline = false;
    bool transparent = false;
    bool HalfTones = true;
    int linecolour = -1;
    int fillcolour = -1;
    int fontcolour = -1;
    int symbolcolour = -1;
    int transparentColour = -1;
    int outlinewidth = 5;
    int linec = -1;
    int fillc = -1;
    int fontc = -1;
    int symbolc = -1;
    int tranc = -1;
    int linet = 100;
    int fillt = 100;
    int fontt = 100;
    int symbolt = 100;
    int trant = 100;
    int repeats = 1;
    TpolyXyValues xy;

    // The largest distance from the frame's centre that a symbol text gives a number: the frame is
    // -100 .. 100, and within this bound every size, box and turn worked out from the numbers stays
    // finite and writes back as it was read.
    static constexpr double maxFrameValue = 1e6;

  private:
    void cornersFromCentre();
};

// A named point symbol: its elements in drawing order, an anchor, a colour and a description.
class Tsymbol : public TObject {
    KX_CLASS(Tsymbol, r_style)
  public:
    Tsymbol();
    ~Tsymbol() override;

    [[nodiscard]] int getcount() const { return static_cast<int>(elements.size()); }
    // Frees the elements; no colour, description, font or picture, transparent, not bold or italic.
    // Name, code, anchor, character and the given colour stay.
    void clear();
    // A new cleared element of this symbol at the end; its index.
    int add();
    // A copy of ele at the end; its index.
    int duplicate(const Telement& ele);
    // Frees the element and closes the gap; an index out of range does nothing.
    void Delete(int index);
    [[nodiscard]] int indexof(const Telement* ele) const;
    void Swap(int a, int b);
    [[nodiscard]] bool containsSymbols() const;
    // The names of the symbol elements, in order, joined by CR.
    [[nodiscard]] std::string symbolRefs() const;
    [[nodiscard]] bool containsBitmaps() const;
    // Code, name, colour, anchor, hidden flag, font and character (font symbols), picture (picture
    // symbols), preview and a copy of every element; not the given colour, description, bold,
    // italic or predefined flag.
    void assign(const Tsymbol& source);
    // The definition text, lines separated by CR LF: name, anchor, colour, bold, italic,
    // description (line breaks as "|"), count, then each element's lines.
    [[nodiscard]] std::string getdef();
    // Clears the symbol and reads a definition: first the lines that are not an element's, then the
    // element lines, so "count" makes the elements before any element key arrives, wherever it
    // stands.
    void setdef(const std::string& text);
    void setProperty(const std::string& key, const std::string& value);

    // The most elements a definition makes: "count" beyond it makes this many.
    static constexpr int maxElements = 10000;

    std::string fname;
    int uid = 0; // the basic symbol's code; 15 a font character, 18 a picture
    bool isPredefined = false;
    Tstylesetrec* ssr = nullptr; // the style set the symbol was read from, not owned
    std::unique_ptr<TJPEGImage> preview;
    int listHeight = 0;
    std::string description;
    std::string fontname;
    TBitmap* bm = nullptr; // not owned
    std::string ch;
    std::vector<std::unique_ptr<Telement>> elements;
    int colour = 0;
    int colourc = -1;
    int colourt = 100;
    double anchorx = 0;
    double anchory = 0;
    bool hidden = false;
    bool readonly = false;
    bool transparent = false;
    bool bold = false;
    bool italic = false;
};

// ==== style parts ====
// A style definition keeps its look in parts, one per kind of drawing, each made when a property
// first addresses it. A part reads text properties into typed fields (`setProperty`), moves a
// number or a colour part of the way towards a target (`slideProperty`: old + (value - old) x
// percent / 100, not clamped; a colour channel by channel, a target of -1 giving -1), lists its
// properties as key=default lines with their ids for an editor (`properties`: the key prefixed by
// parent and a dot, the id its code plus parentCode) and clears itself to its defaults.
//
// Keys compare exactly. A dotted key's first segment names a sub-part, which is made with the same
// owning definition when first addressed and owned from then on. Unknown keys and segments change
// nothing and report nothing; a number that does not read is 0. Lengths are millimetres; colours
// are 0x00BBGGRR (-1 none) with a tint 0-100. `fsd`, the owning definition, may be null.
// `readsReal` tells whether the part reads a key's value as a number.

// One stroke.
class TLineData : public TObject {
    KX_CLASS(TLineData, r_style)
  public:
    explicit TLineData(Tstyledef* sd);
    // Solid black, the manager's widths and lengths, spacing 3, no back line, dots without colour.
    void clear();
    void setProperty(const std::string& key, const std::string& value);
    void slideProperty(const std::string& key, double value, double percent);
    // A stroke under ".right", ".left" or ".centre" lists "none" as its type.
    static void properties(const std::string& parent, TStrings* list, int parentCode);
    [[nodiscard]] static bool readsReal(const std::string& key);

    Tstyledef* fsd = nullptr;
    int linetype = 20;
    int colour = 0;
    int tint = 100;
    double width = 0.2;
    double dot = 0.5;
    double dash = 2.0;
    double gap = 1.0;
    double spacing = 3;
    bool withBackLine = false;
    int dotcolour = -1;
    int dottint = 100;
    int backcolour = 0;
    int backtint = 100;
    double backextrawidth = 0;
    int autocolour = 0;
};

// An ornament repeated along one side or the centre of a composite line.
class TeffectData : public TObject {
    KX_CLASS(TeffectData, r_style)
  public:
    explicit TeffectData(Tstyledef* sd);
    void clear();
    // Clears, then copies every field but the owner from source when there is one.
    void assign(const TeffectData* source);
    void setProperty(const std::string& key, const std::string& value);
    void slideProperty(const std::string& key, double value, double percent);
    static void properties(const std::string& parent, TStrings* list, int parentCode);
    [[nodiscard]] static bool readsReal(const std::string& key);

    Tstyledef* fsd = nullptr;
    int effectType = 0;
    std::string colourStr = "0"; // kept as written
    double width = 6;
    double spacing = 10;
    int randomspacing = 0;
    int randomwidth = 0;
};

// The decoration at one end of a line.
class TlineEndData : public TObject {
    KX_CLASS(TlineEndData, r_style)
  public:
    explicit TlineEndData(Tstyledef* sd);
    void clear();
    void setProperty(const std::string& key, const std::string& value);
    static void properties(const std::string& parent, TStrings* list, int parentCode);
    [[nodiscard]] static bool readsReal(const std::string& key);

    Tstyledef* fsd = nullptr;
    int endType = 0;
    double size = 3;
};

// The composite line of a style: a base stroke, optional side and centre strokes with their
// ornaments, up to two symbols along the line and both ends. Keys without a dot that are not its
// own go to the base stroke; "start", "finish", "right", "left", "centre", "symbol" and "symbol2"
// lead to the sub-parts ("right.effect." and the like to the ornaments).
class TFancyLineData : public TObject {
    KX_CLASS(TFancyLineData, r_style)
  public:
    explicit TFancyLineData(Tstyledef* sd);
    ~TFancyLineData() override;
    // Frees every sub-part.
    void clear();
    void setProperty(const std::string& key, const std::string& value);
    void slideProperty(const std::string& key, double value, double percent);
    // Makes the base stroke, the start, the right ornament and the first symbol when absent.
    void properties(const std::string& parent, TStrings* list, int parentCode);
    [[nodiscard]] static bool readsReal(const std::string& key);

    Tstyledef* fsd = nullptr;
    int symbolOrientation = 0;
    bool hassecondsymbol = false;
    bool curved = false;
    double maxgap = 10;
    std::unique_ptr<TlineEndData> startEnd;
    std::unique_ptr<TlineEndData> finishEnd;
    std::unique_ptr<TLineData> base;
    std::unique_ptr<TLineData> right;
    std::unique_ptr<TLineData> left;
    std::unique_ptr<TeffectData> righteffect;
    std::unique_ptr<TeffectData> lefteffect;
    std::unique_ptr<TeffectData> centreeffect;
    std::unique_ptr<TLineData> centre;
    std::unique_ptr<TSymbolData> symbol;
    std::unique_ptr<TSymbolData> symbol2;

    TLineData& needBase();
    TLineData& needSide(std::unique_ptr<TLineData>& side);
    TeffectData& needEffect(std::unique_ptr<TeffectData>& effect);
    TSymbolData& needSymbol(std::unique_ptr<TSymbolData>& s);
    TlineEndData& needEnd(std::unique_ptr<TlineEndData>& end);
};

// The pointer from a caption to its object.
class TarrowData : public TObject {
    KX_CLASS(TarrowData, r_style)
  public:
    explicit TarrowData(Tstyledef* sd);
    void clear();
    // "colour" takes the colour faded by its tint; "curved" is true for "yes" alone.
    void setProperty(const std::string& key, const std::string& value);
    // The type's default is the current type's word.
    void properties(const std::string& parent, TStrings* list, int parentCode) const;
    [[nodiscard]] static bool readsReal(const std::string& key);

    Tstyledef* fsd = nullptr;
    int tipType = 4;
    int colour = 0;
    bool curved = false;
    double linewidth = 0.4;
    double size = 3;
};

// A point symbol, also repeated along lines and inside fills. Its properties take effect only when
// the owning definition belongs to a style set, where the symbol and the picture named are looked
// up; a size of 0 or less is not taken.
class TSymbolData : public TObject {
    KX_CLASS(TSymbolData, r_style)
  public:
    explicit TSymbolData(Tstyledef* sd);
    ~TSymbolData() override;
    // Sets the manager's default symbol type first (a property like any other); keeps `symb`.
    void clear();
    void setProperty(const std::string& key, const std::string& value);
    void slideProperty(const std::string& key, double value, double percent);
    static void properties(const std::string& parent, TStrings* list, int parentCode);
    [[nodiscard]] static bool readsReal(const std::string& key);

    Tstyledef* fsd = nullptr;
    std::string symbolType;
    std::string symbolset;
    std::string fontname = "Arial";
    Tstylesetrec* ssr = nullptr; // the owning definition's set when the part was made, not owned
    std::string ch = " ";
    std::string filename;
    std::unique_ptr<Tsymbol> symb;
    TBitmap* bm = nullptr; // the style set's picture, not owned
    int colour = 0;
    int tint = 100;
    bool transparent = true;
    double size = 4;
    double rotation = 0;
    double spacing = 5;
    bool bold = false;
    bool italic = false;

  private:
    void resolveSymbol();
    void resolvePicture();
};

// The font and text effects of a text style or a caption.
class TFontData : public TObject {
    KX_CLASS(TFontData, r_style)
  public:
    explicit TFontData(Tstyledef* sd);
    void clear();
    // Copies every field but the owner.
    void assign(const TFontData& fd);
    void setProperty(const std::string& key, const std::string& value);
    void slideProperty(const std::string& key, double value, double percent);
    static void properties(const std::string& parent, TStrings* list, int parentCode);
    [[nodiscard]] static bool readsReal(const std::string& key);

    Tstyledef* fsd = nullptr;
    std::string font = "Arial";
    bool bold = false;
    bool italic = false;
    bool outline = false;
    bool underline = false;
    int colour = 0;
    int tint = 100;
    int opacity = 100;
    int outlinecolour = 0;
    int outlinetint = 100;
    double outlinewidth = 3;
    double height = 2.0;
    int hJustify = 0;
    int vjustify = 0;
    int percentSize = 100;
    int effect = 0;
};

// The panel behind a caption, with its border stroke (keys "border.").
class TpanelData : public TObject {
    KX_CLASS(TpanelData, r_style)
  public:
    explicit TpanelData(Tstyledef* sd);
    ~TpanelData() override;
    void clear();
    void setProperty(const std::string& key, const std::string& value);
    void slideProperty(const std::string& key, double value, double percent);
    static void properties(const std::string& parent, TStrings* list, int parentCode);
    [[nodiscard]] static bool readsReal(const std::string& key);

    Tstyledef* fsd = nullptr;
    int colour = 0xFFFFFF;
    int tint = 100;
    int opacity = 100;
    double shadow = 0;
    double vmargin = 0.8;
    double hmargin = 1.5;
    std::unique_ptr<TLineData> linedata;
    int backType = 1;
};

// A caption: font, panel (opacity 60 after clearing), symbol and pointer, and its placement. Keys
// "panel.", "symbol." and "arrow." lead to those parts; another dotted key loses its first segment;
// keys that are not the caption's own go to the font.
class TcaptionData : public TObject {
    KX_CLASS(TcaptionData, r_style)
  public:
    explicit TcaptionData(Tstyledef* sd);
    ~TcaptionData() override;
    void clear();
    // "offset y" on a point style also sets the point label offset.
    void setProperty(const std::string& key, const std::string& value);
    void slideProperty(const std::string& key, double value, double percent);
    // Makes the font, panel, symbol and arrow when absent.
    void properties(const std::string& parent, TStrings* list, int parentCode);
    [[nodiscard]] static bool readsReal(const std::string& key);

    Tstyledef* fsd = nullptr;
    std::unique_ptr<TFontData> font;
    std::unique_ptr<TarrowData> arrow;
    std::unique_ptr<TpanelData> panel;
    std::unique_ptr<TSymbolData> symbol; // made with the symbol type "none"
    int location = 1;
    double lineJustify = 50;
    double rotation = 0;
    double pointLabelOffsetY = -8;
    double labeloffsetX = 0;
    double labelOffsetY = 0;

    TFontData& needFont();
    TpanelData& needPanel();
    TSymbolData& needSymbol();
    TarrowData& needArrow();
};

// An area fill with hatches ("hatch.", "hatch2."), symbols ("symbol.", "symbol2."), dots, an edge
// band and an optional second fill, which the owning definition resolves in its style set.
class TFillData : public TObject {
    KX_CLASS(TFillData, r_style)
  public:
    explicit TFillData(Tstyledef* sd);
    ~TFillData() override;
    void clear();
    void setProperty(const std::string& key, const std::string& value);
    void slideProperty(const std::string& key, double value, double percent);
    // Makes the first hatch and the first symbol when absent.
    void properties(const std::string& parent, TStrings* list, int parentCode);
    [[nodiscard]] static bool readsReal(const std::string& key);

    Tstyledef* fsd = nullptr;
    int filltype = 1;
    int colour = 0xDCFFFF;
    int tint = 100;
    int opacity = 60;
    double randomness = 0;
    double dotsize = 0.3;
    int dotcolour = 0;
    int dottint = 100;
    double dotsizerandomness = 0;
    double dotspacing = 1;
    double dotspacerandomness = 0;
    int edgecolour = 0x00FF00;
    int edgetint = 100;
    double edgewidth = 0;
    bool edgegraded = false;
    bool edgeout = false;
    int edgeopacity = 10;
    bool hassecondhatch = false;
    bool hassecondsymbol = false;
    bool symbolsspillout = false;
    std::unique_ptr<TLineData> hatch;
    std::unique_ptr<TLineData> hatch2;
    std::unique_ptr<TSymbolData> symbol;
    std::unique_ptr<TSymbolData> symbol2;
    std::unique_ptr<TBitmap> tile; // handed over by whoever fills it; no property sets it
    std::unique_ptr<Tstyledef> secondSD;
    std::string secondfill; // uid or name of the second fill's style

    TLineData& needHatch(std::unique_ptr<TLineData>& h);
    TSymbolData& needSymbol(std::unique_ptr<TSymbolData>& s);
};

// ==== style definition ====

// One complete style: its identity, its text properties in three key=value lists (the style's own
// lines, the lines of its based-on style and temporary modifiers that take precedence) and the
// parts that turn them into fields. Keys "fill.", "line.", "symbol.", "caption." and "text." lead
// to the parts, made when first addressed; keys without a dot set the definition's own fields.
// Key lookups in the lists ignore case.
class Tstyledef : public TObject {
    KX_CLASS(Tstyledef, r_style)
  public:
    // Makes the process-wide style manager when there is none.
    Tstyledef();
    ~Tstyledef() override;

    // Frees the parts and empties the lists; a polygon with the manager's legend caption, shown in
    // legends, preview scale 10000 with a rectangular preview. Keeps uid, set, recording flags,
    // onChanged, modifiedKey and preview.
    void clear();
    // Applies one property. "preview" is ignored. With storeValues (storeModifiedValues) the
    // property is recorded in thisdef (modifiers): its line is replaced, or removed when the value
    // equals the catalogue's default for this object type and based-on lines; a value that a part
    // reads as a number and that reads is first written with six decimals, and applied so. "based
    // on" is recorded only. onChanged runs last, modifiedKey naming the key.
    void setProperty(const std::string& key, const std::string& value);
    // Each key=value line (key and value trimmed, quotes taken off the key) in order.
    void setProperties(const TStrings* values);
    // The text's lines (CR LF, LF or CR).
    void setProperties(const std::string& text);
    // Takes the key's recorded line out of the lists that record; the parts keep their values.
    void revert(const std::string& key);
    // Only dotted keys of a part slide, the part made when absent.
    void slideProperty(const std::string& key, double value, double percent);
    // The definition's own properties, then those of the fill, line, symbol, caption and text
    // parts (each made when absent); every id in the list is distinct.
    void properties(TStrings* list);
    // The resolved list: the type line, all modifiers, then the own and the based-on lines whose
    // key is not in the list yet.
    TStringList* getResolved();
    // Rebuilds the definition from its style set, onChanged silent meanwhile; without a set it says
    // that it needs one.
    void refresh();
    // Whether the part that a key leads to reads its value as a number.
    [[nodiscard]] static bool readsReal(const std::string& key);

    std::unique_ptr<TStringList> resList;
    TStringList* styles = nullptr;
    std::string uid;
    bool debug = false;
    ThitList* selList = nullptr;
    TNotifyEvent onChanged;
    std::string modifiedKey;
    bool storeValues = false;
    bool storeModifiedValues = false;
    std::unique_ptr<TStringList> customValues;
    std::unique_ptr<TStringList> modifiers;
    std::unique_ptr<TStringList> thisdef;
    std::unique_ptr<TStringList> basedondef;
    Tstylesetrec* ssr = nullptr; // not owned
    std::string name;
    std::string basedon;
    std::string caption;
    std::string description;
    std::string category;
    int obType = 6;
    bool hidden = false;
    bool sizeOnTheGround = false;
    bool showInLegend = true;
    int priority = 0;
    double styleNum = 0;
    std::unique_ptr<TcaptionData> cap;
    std::unique_ptr<TFillData> Fill;
    std::unique_ptr<TFancyLineData> Line;
    std::unique_ptr<TSymbolData> Symbol;
    std::unique_ptr<TFontData> Text;
    std::unique_ptr<TBitmap> preview;
    double previewscale = 10000;
    bool rectangularPreview = true;
    bool straightPreview = false;
    int listheight = 0;

    TcaptionData& needCap();
    TFillData& needFill();
    TFancyLineData& needLine();
    TSymbolData& needSymbol();
    TFontData& needText();

  private:
    void record(TStringList* list, const std::string& key, const std::string& value) const;
    void resolveSecondFill();
};

// ==== style sets ====

// One stored style of a set: its key in the set (`uid`), object type, global id and key=value
// property lines. A change of its lines drops its cached preview and reports to its set.
class Tstylerec : public TObject {
    KX_CLASS(Tstylerec, r_style)
  public:
    // With a set, a change of the lines marks the set changed.
    explicit Tstylerec(Tstylesetrec* ssr);
    ~Tstylerec() override;
    void doChange(TObject* sender);
    // The preview picture, drawn by the style manager first when there is none (none for a style
    // of a type without previews).
    TBitmap* getPreview();
    // The preview drawn again.
    void refreshPreview();
    // The object type, the lines (reporting no change), the preview when sr has one, and the global
    // id only for symbol styles (type 17): a copy of another style is a style of its own. Not the
    // uid.
    void assign(const Tstylerec& sr);

    TNotifyEvent onChange;
    std::unique_ptr<TBitmap> fpreview;
    Tstylesetrec* fssr = nullptr; // not owned
    std::string uid;
    uint32_t globalUid = 0; // 0 until assigned; then 100000 up to 2000099999
    int obType = 0;
    std::unique_ptr<TStringList> a;
};

// A style set: the styles (`Tstylerec`) of one style-set file, in list order, with the pictures
// that bitmap symbols and symbol elements use, the default style of each object type, lookups by
// name, uid and global id, selections for lists and legends, and the resolution of a stored style
// along its based-on chain into a style definition.
//
// The style-set file is an ini text: the section "styles" holds the four default uids ("polygon
// style=0" ...), then per style "uid.type=<object word>", "uid.id=<global id>" and one
// "uid.<key>=<value>" line per property line; the section "bitmaps" holds one "name=<hex>" line per
// picture, the picture as a BMP file in upper-case hexadecimal. Uids are texts without a dot; the
// uids a set makes are numbers whose ten-thousands tell the object type (polygon 0, line 10000,
// point 20000, text 30000, symbol 40000, range 50000, chart 60000, other 70000).
//
// A set is `changed` when its styles or their lines changed since it was read or saved; a set
// read from a file is written back there when it is freed changed. Reading changes it only when a
// style without a global id got one. A file that is there but is no ini is never written over by
// the set: reading it gives `err` (and the manager's), and the set starts from the default styles.
class Tstylesetrec : public TkxObject {
    KX_CLASS(Tstylesetrec, r_style)
  public:
    // Reads the file (no name: the default style file of the base folder, else the application
    // ini) and registers the set with the manager's style-set register under the name.
    explicit Tstylesetrec(const std::string& filename);
    explicit Tstylesetrec(TKXini* ini);
    // With allowEmpty an ini without styles leaves the set empty. The set takes the ini's file name
    // (registered under it) but not the ini, which stays the caller's.
    Tstylesetrec(TKXini* ini, bool allowEmpty);
    // Unregisters; saves to its file when changed (never over a file that is no ini).
    ~Tstylesetrec() override;

    // ---- files ----
    // A style-set file read through a read-only ini; no name: the default style file of the base
    // folder when it exists, else the application ini. The file name is the name given.
    void loadFromFile(const std::string& filename);
    // The styles and pictures of the ini; the file name is the ini's.
    void loadFromFile(TKXini* ini);
    // savetofile(filename, none); clears changed when the file is the set's own and was written.
    // False, with err and a log line, when it could not be written (the old file stays whole).
    bool savetofile(const std::string& filename);
    // The listed styles (all without a list) and every picture into the file, its other sections
    // kept.
    bool savetofile(const std::string& filename, const TStrings* uidList);
    void savetofile(TKXini* ini);
    void savetofile(TKXini* ini, const TStrings* uidList);
    // The set as the lines of its file, global ids only for symbol styles; clears changed.
    void savetolist(TStrings* list);
    // Unless allowEmpty: the default style file of the base folder, when it exists.
    void loaddefaults();
    // The pictures freed, the lists of caption-symbol styles and data fields emptied, the file read
    // again when the set has one; not changed.
    void reload();
    // The default uids reset, then reload.
    void clear();
    // A copy of every style (with its global id) and picture of ssr; changed.
    void assign(const Tstylesetrec* ssr);

    // ---- styles ----
    [[nodiscard]] int count() const { return list->Count(); }
    // The style at the index, its uid refreshed from the list; nullptr outside.
    Tstylerec* getrec(int index) const;
    Tstylerec* item(int index) const { return getrec(index); }
    // Its "name" line, or the index when it has none; the uids 0, 10000, 20000 and 30000 give the
    // translated "unclassified polygon", "... line", "... point" and "... text", other
    // non-positive multiples of 10000 an empty text.
    [[nodiscard]] std::string getname(int index) const;
    void setName(int index, const std::string& value);
    // The first style of the type (any type for 0) whose "name" line is name exactly; -1 when none.
    [[nodiscard]] int IndexOf(int obtype, const std::string& name) const;
    [[nodiscard]] int IndexOf(const std::string& name) const;
    // Above 99999 a global id, else the uid in decimal; -1 when none.
    [[nodiscard]] int IndexOf(uint32_t globalUID) const;
    [[nodiscard]] int IndexOf(const Tstylerec* sr) const;
    // The style of the uid (the list's text); -1 when none.
    [[nodiscard]] int IndexOfUid(const std::string& uid) const;
    [[nodiscard]] bool ContainsType(int obType) const;
    // A free uid for a new style of the type: the type's first uid plus `lastNew` when free, else the
    // first free one above the first uid.
    std::string NextFreeName(int obType);
    // A new style of the type with a free uid and a global id of its own.
    Tstylerec* add(int obtype);
    // Takes sr over. When a style of its type has its name: with overwriteIfExists that style's
    // place and uid get sr (the old style freed); otherwise sr is renamed "name (n)" with the first
    // free n and appended with a free uid. Returns sr.
    Tstylerec* add(std::unique_ptr<Tstylerec> sr, bool overwriteIfExists);
    Tstylerec* insert(int index, int obType);
    Tstylerec* insert(int index, std::unique_ptr<Tstylerec> sr, bool overwriteIfExists);
    // Appends a style of that uid and type as the style-set file and the macros make them: the uid
    // as given, no global id yet.
    Tstylerec* append(const std::string& uid, int obType);
    // A global id that no style of the set has: 100000 plus a random number below 2000000000, drawn
    // from the style sets' own generator (drawing reseeds the process-wide one).
    [[nodiscard]] uint32_t newGlobalId() const;
    // Nothing outside the list.
    void Delete(int index);
    void swap(int a, int b);
    void swap(const Tstylerec* a, const Tstylerec* b);
    // To index + 1 (moveup) or index - 1 (movedown) where there is room; changed either way.
    void moveup(int index);
    void movedown(int index);

    // ---- default styles ----
    // The name of the default style of the type; when the set has none, the translated
    // "unclassified ..." and the default uid is reset to the type's first uid.
    std::string polystyle();
    std::string linestyle();
    std::string pointstyle();
    std::string textstyle();
    // The "descending" line of the style "options" (made with type 0 when written).
    [[nodiscard]] bool sortDescending() const;
    void setSortDescending(bool value);

    // ---- resolving styles ----
    // The working definition filled from the style at the index (negative: cleared with obtype),
    // made the manager's current definition.
    Tstyledef* apply(int obtype, int index);
    Tstyledef* apply(Tstylerec* sr);
    // sd cleared and given sr's identity and lines, then rebuilt from its set; made current.
    Tstyledef* apply(Tstylerec* sr, Tstyledef* sd);
    // The style of source's uid takes source's own lines, "based on" and "name"; false when none.
    bool update(const Tstyledef* source);
    // Fills `selection` with the indexes of the styles of the types (by type with sortByType),
    // ordered by category and name when asked; hidden styles ("hide in legends" other than "no")
    // only with includeHidden. A name filter "*x" asks for names holding x, any other for names
    // beginning with it (lower case); an id filter likewise on uids, case sensitive. True when
    // something was selected.
    bool select(const bSet& obTypes, bool sortByType, bool sortByName, bool sortByCat, bool includeHidden,
                const std::string& nameStartsWith, const std::string& IdStartsWith);
    // Resolves the style at the index into sd: the modifiers, then the style's lines, then those of
    // its bases for keys not given yet; a cycle or a missing base ends the chain. Second fills and
    // pictures of bitmap symbols are resolved in this set; a second fill that comes back to a style
    // being resolved is left out. False for an index outside the list.
    bool getStyleDef(Tstyledef* sd, int index, const TStrings* modifiers);
    bool getStyleDef(Tstyledef* sd, int obtype, const std::string& name, const TStrings* modifiers);
    bool getStyleDef(Tstyledef* sd, int obtype, const std::string& name);
    // A missing style gives sd cleared with this set, the type and the name, and true.
    bool getStyleDef(Tstyledef* sd, int obtype, const std::string& name, bool allowNew);
    // Edits a stored style through "uid.<property key>": an unknown numeric uid makes a style of the
    // type its ten-thousands tell; "type" sets the object type; an empty property key deletes the
    // style; an empty value removes the key's line. The uid "<type word>[,from[,to]]" (point, line,
    // polygon or text) applies the edit to the styles of the type within uids from..to (0..9999
    // above the type's first uid).
    void setProperty(const std::string& key, const std::string& value);
    // Marks the set changed.
    void doChange(TObject* sender);
    // Notes what a property key of the style uid tells the set: a "data.<field>" key its field in
    // `customFields`, "caption.symbol.type" the uid in `StylesWithCapSymbols`.
    void noteKey(const std::string& uid, const std::string& key);

    std::unique_ptr<Tstyledef> sd; // the working definition of apply; its set is this set
    std::string fname;
    TKXini* fini = nullptr; // not owned; nothing here assigns it
    bool allowEmpty = false;
    int lastNew = 0;
    std::unique_ptr<TStringList> fBitmaps; // pictures by name, each owning its TBitmap
    std::unique_ptr<TStringList> fCapSymb; // uids of the styles that set "caption.symbol.type"
    std::unique_ptr<TStringList> temp;
    std::unique_ptr<TStringList> list; // uid per entry, owning its Tstylerec
    TiList selection;
    bool bitmapschanged = false;
    std::string pointstyleID = "20000";
    std::string linestyleID = "10000";
    std::string polystyleID = "0";
    std::string textstyleID = "30000";
    std::unique_ptr<TStringList> stylesUsed; // sorted; kept for callers
    std::unique_ptr<TStringList> customFields; // attribute fields the "data." keys name
    bool changed = false;
    int lastIndex = -1;

    [[nodiscard]] const std::string& filename() const { return fname; }
    [[nodiscard]] TKXini* ini() const { return fini; }
    [[nodiscard]] TStringList* bitmaps() const { return fBitmaps.get(); }
    [[nodiscard]] TStringList* StylesWithCapSymbols() const { return fCapSymb.get(); }

    // The most nested resolutions of second fills: a chain of distinct styles ends here.
    static constexpr int maxResolveDepth = 32;
    // The most pixels of a picture a set keeps (2048 x 2048): pictures are symbols, and a few bytes
    // can ask for a picture of any size.
    static constexpr int64_t maxPicturePixels = int64_t{1} << 22;

  private:
    // Set when the file named was there but was no ini: never written over by the set.
    bool fnotIni = false;
    // The styles being resolved, innermost last.
    std::vector<const Tstylerec*> fresolving;
    // The default style file being read, so that one without styles does not read itself again.
    bool floadingDefaults = false;

    void makeLists();
    void resetDefaultIds();
    Tstylerec* place(int index, std::unique_ptr<Tstylerec> sr, bool overwriteIfExists);
    int giveGlobalIds();
    void report(const std::string& why);
    void reportNotIni(const std::string& filename);
    // The ini's file as the set's own, noting (and saying) when it is there but is no ini.
    void takeFileOf(const TKXini* ini);
    void readPictures(const TStringList* lines);
    void fitDefaultIds();
    std::string defaultName(std::string& id, int obType, const std::string& firstUid, const char* word);
    void appendSelection(const bSet& types, bool sortByName, bool sortByCat, bool includeHidden,
                         const std::string& nameFilter, const std::string& idFilter);
    void forgetPictures();
};

// ==== style-set register and style macros ====

// The register of the open style sets by file name, so that a set whose file was rewritten is read
// again wherever it is held, and the style macro (command 192): key=value lines that create, edit,
// copy and delete the stored styles of a style-set file.
class TstyleSetMan : public TkxObject {
    KX_CLASS(TstyleSetMan, r_style)
  public:
    TstyleSetMan();
    // close first.
    ~TstyleSetMan() override;
    // Registers ssr under the name when it is not empty.
    void doCreate(Tstylesetrec* ssr, const std::string& filename);
    // Removes ssr's first entry.
    void doDestroy(const Tstylesetrec* ssr);
    // Reads again every set registered under exactly that name.
    void Update(const std::string& filename);
    // A macro that opened its file itself writes its set into it, frees both and updates the sets
    // of that file; otherwise the set is only forgotten.
    void close();
    // Code 192 only. Without a set open, the "filename" line names the file, else `defaultSSR` is
    // used; a file that is there but is no ini is left alone, with err. "uid.key=value" writes the
    // line ("default" removes it, "type" sets the object type; "id", "command" and "filename" keys
    // do nothing), a missing uid made with type 0; "uid=delete" deletes the style; "uid=source"
    // makes uid a copy of the style source when there is one.
    void Macro(int code, const TStrings* list);

    Tstylesetrec* ssr = nullptr;
    std::unique_ptr<TKXini> ini; // the file a macro opened itself
    std::unique_ptr<TStringList> list; // file name per entry, the set as its object (not owned)
    Tstylesetrec* defaultSSR = nullptr; // not owned
    std::unique_ptr<Tstylesetrec> ownSet; // the set a macro made on `ini`
};

// ==== symbol library ====

// The basic symbols every style set can use, kept as definition texts in the section "symbols" of
// the application ini, and the symbols and pictures that live in a style set: its symbol records are
// its styles of object type 17 (found by their "name" line), whose lines are the symbol's
// definition lines.
class TsymbolMan : public TObject {
    KX_CLASS(TsymbolMan, r_style)
  public:
    // Builds the basic symbols into the application ini.
    TsymbolMan();
    ~TsymbolMan() override;
    void MakeBasicSymbols();
    // The section "symbols" of ini rewritten with the basic symbols (40, or 41 with "split circle"
    // where the user's country is the United Kingdom), their names and codes in basicSymbols.
    void doMakeBasicSymbols(TKXini* ini);
    // The library's own symbol filled with the basic symbol's definition (empty and code 0 for a
    // name that is none), overwritten by the next call.
    Tsymbol* getbasic(const std::string& name);
    bool GetBasicSymbolDef(const std::string& name, TStrings* list);
    // The set's symbol names with their records; a set without a file leaves list as it is.
    void SymbolList(const Tstylesetrec* ssr, TStrings* list);
    [[nodiscard]] bool symbolExists(const Tstylesetrec* ssr, const std::string& name) const;
    // A new symbol record named after the translated "New", unique among the set's symbols.
    std::string NewSymbol(Tstylesetrec* ssr);
    // A copy of the set's symbol under a unique name made from it; empty when there is none.
    std::string DuplicateSymbol(Tstylesetrec* ssr, const std::string& name);
    // A new record under a unique name from name, holding the basic symbol's lines (isPredefined) or
    // a copy of the set's symbol of that name.
    std::string DuplicateSymbol(Tstylesetrec* ssr, const std::string& name, bool isPredefined);
    // A copy of sr inserted after it, or (no sr) the basic symbol's lines at the start; unrenamed.
    Tstylerec* DuplicateSymbol(Tstylesetrec* ssr, const Tstylerec* sr, const std::string& predefinedName);
    void RenameSymbol(Tstylesetrec* ssr, const std::string& oldname, const std::string& newname);
    void DeleteSymbol(Tstylesetrec* ssr, const std::string& name);
    void DeleteAllSymbols(Tstylesetrec* ssr);
    // The values of the symbol's lines that hold "symbol=", joined by "~".
    [[nodiscard]] std::string SymbolRefs(const Tstylesetrec* ssr, const std::string& name) const;
    [[nodiscard]] std::string getdesc(const Tstylesetrec* ssr, const std::string& name) const;
    void setdesc(Tstylesetrec* ssr, const std::string& name, const std::string& value);
    // The set's picture of that name, else the picture file of that name decoded into the set; null
    // when neither.
    TBitmap* getBitmap(Tstylesetrec* ssr, const std::string& name);
    // bm (taken over) becomes the picture of that name: an existing picture object takes its
    // content, so references to it see the new picture; no bm removes the picture. Marks the set
    // changed.
    void UpdateBitmap(Tstylesetrec* ssr, const std::string& name, std::unique_ptr<TBitmap>& bm);
    // The names with their pictures (not owned by list); true when there are any.
    bool BitmapList(const Tstylesetrec* ssr, TStrings* list) const;
    void PurgeBitmaps(Tstylesetrec* ssr);

    std::unique_ptr<Tsymbol> symb;
    bool debug = false;
    std::unique_ptr<TStringList> basicSymbols; // names in table order, each with its code as id
};

// ---- colour ranges ----

// One band of a colour range: from its lower bound `min` it runs to the next band's (the range's
// top value for the last), graded by `mode` (0 solid, 1 to its own end colour, 2 to the next
// band's start colour). Intensities are percents, 100 the colour itself and 0 white.
class Tbandrec : public TObject {
    KX_CLASS(Tbandrec, r_style)
  public:
    Tbandrec() = default;
    // Comma-separated key=value items, each written only when it differs from a new band's.
    [[nodiscard]] std::string getdef() const;
    // Intensities 100, mode 0 and style "default" first; unknown keys are ignored.
    void setdef(const std::string& value);
    [[nodiscard]] std::string definition() const { return getdef(); }
    void setDefinition(const std::string& value) { setdef(value); }

    int minColour = 0;
    int minIntensity = 0;
    int maxColour = 0;
    int maxIntensity = 0;
    int mode = 0;
    double min = 0;
    double minsize = 5.0;
    double maxsize = 5.0;
    std::string strValue;
    std::string caption;
    std::string stylename;
    int y = 0;
};

// Maps a value (a number or, with `asStrings`, a text) to a colour, a size or a style through
// bands in ascending order of their lower bounds; the last band runs to `topvalue`. Kept as a
// definition text of key=value lines, each band one line. Spans of width 0 give a fraction of 0.
class TcolourRange : public TObject {
    KX_CLASS(TcolourRange, r_style)
  public:
    TcolourRange();
    ~TcolourRange() override;

    [[nodiscard]] const std::string& rangeType() const { return fType; }
    // Clears the range, which then has this type and one default band.
    void setType(const std::string& value);
    [[nodiscard]] std::string getdef() const;
    void setdef(const std::string& value);
    [[nodiscard]] std::string definition() const { return getdef(); }
    void setDefinition(const std::string& value) { setdef(value); }

    [[nodiscard]] int getCount() const { return static_cast<int>(bands.size()); }
    [[nodiscard]] int count() const { return getCount(); }
    // Nil outside 0 .. count - 1.
    [[nodiscard]] Tbandrec* getItem(int index) const;
    // The first and the last band's lower bound; 0 without bands.
    [[nodiscard]] double getmin() const;
    [[nodiscard]] double getmax() const;

    [[nodiscard]] int getColour(double value) const;
    [[nodiscard]] double getSize(double value) const;
    [[nodiscard]] std::string getStyle(double value) const;
    [[nodiscard]] std::string getStrStyle(const std::string& value) const;

    // Appends a band of mode 2 with both intensities 100; its index.
    int add();
    // Splits the band at index in two at its middle; the new band takes index.
    void insert(int index);
    void deleteBand(int index);
    void swap(int a, int b);
    // Frees the bands and resets every field but the name, the style set, the gray switch and the
    // two underline switches.
    void clear();

    // One band per colour, spaced evenly from min to max; one colour gives one band at min, none
    // no band.
    void initRange(const TiList& colours, double min, double max, int mode);
    void TerrainColours(double maxz);
    void UKterraincolours();
    void DataSurface(double minz, double maxz);

    // Paints band index (-1: the entry of all other texts) into box. A colour range paints its
    // start colour, or a gradient from it at the bottom to the end (mode 1) or the next band's start
    // (mode 2) at the top. A style range (with a style set) draws the band's style as a patch in its
    // colour and size; a point band whose start and end differ shows both, an arrow between them.
    void DrawBand(TCanvas* canvas, int index, const TRect& box, double ppmm);
    // The legend with its top-left corner at (leftx, topy), drawn within its box: the title, the bar
    // of bands (a hill with its sea level for terrain) and the value captions. Lengths are
    // millimetres at ppmm pixels each, a positive one at least a pixel.
    void DrawLegend(TCanvas* canvas, int leftx, int topy, double ppmm);

    std::string fType = "colour";
    std::vector<std::unique_ptr<Tbandrec>> bands;
    std::unique_ptr<Tgradient> grad;
    std::unique_ptr<Ttrans> trans;  // made by the first legend
    std::unique_ptr<Tstyledef> sd;  // scratch definition of the style patches, made on first need
    Tstylesetrec* ssr = nullptr; // not owned
    double topvalue = 100.0;
    double snap = 5.0;
    bool asStrings = false;
    bool grayscale = false;
    bool withcontours = true;
    bool withseacontour = false;
    std::string contourColour = "172,113,106";
    bool withedges = false;
    bool hidden = false;
    double contourspacing = 50.0;
    double singlecontour = -9999.0;
    int units = 0;
    int slopemin = 3;
    int slopemax = 25;
    int altPercent = 40;
    int slopePercent = 20;
    int bearPercent = 20;
    std::string name;
    std::string allOtherStr;
    int defaultcolour = 0;
    int defaultintensity = 30;
    std::string defaultstyle = "default";
    std::string legTitle;
    std::string legUserUnits;
    double legWidth = 80;
    double legHeight = 80;
    double legMargin = 6;
    double legColWidth = 30;
    std::string legTitleFont;
    std::string legTitleFontColour = "black";
    std::string Legbackcolour = "none";
    bool legTitleBold = false;
    bool legTitleItalic = false;
    bool legTitleUnderline = false;
    double legTitleFontSize = 4.0;
    std::string legFont;
    std::string legFontColour = "black";
    bool legBold = false;
    bool legItalic = false;
    bool legUnderline = false;
    double legFontSize = 3.0;
    bool LegTerrain = false;
    int LegUnits = 0;

  private:
    struct Preset {
        int colour;
        double from;
    };
    // The terrain bands, each solid in its colour but the second (graded to near white).
    void addTerrain(std::span<const Preset> preset);
    // The last band whose min is at or below value (0 when none is).
    [[nodiscard]] size_t bandAt(double value) const;
    // The fraction of value within the band at index (0 for a span of width 0).
    [[nodiscard]] double fraction(size_t index, double value) const;
    [[nodiscard]] int shade(int colour, int intensity) const;
    // The band style of that name in the range's set as a patch in box, with the colour (-1: its
    // own) and size (0: its own) of a point; nothing when the set has no such style.
    void stylePatch(TCanvas* canvas, const std::string& stylename, TRect box, double ppmm, int colour,
                    double size);
    void drawStyleBand(TCanvas* canvas, int index, TRect box, double ppmm);
};

// The process-wide style manager; nil until the first one is made.
extern TstyleMan* styleman;

// The start part empties `styleman` and the font manager's global and fills r_colour's style-manager
// hook; the stop part empties the hook and frees `styleman`, then the font manager.
void r_style_initialization();
void r_style_finalization();
