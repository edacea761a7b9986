#pragma once
// The style drawers: each is loaded from a style part (turning its millimetres into pixels at the
// style manager's scale and its colours with tints into the colours painted) and then draws on a
// canvas in pixels. The style manager owns one of each; the drawers that repeat symbols own their
// own point-symbol drawers. Grouped by concern as the sources are: point symbols (i_style.cpp);
// strokes, line ends, composite lines, arrows and hierarchy lines (i_style_lines.cpp); area fills
// (i_style_fills.cpp); styled text (i_style_text.cpp); caption panels and captions
// (i_style_panels.cpp); the drawers' own setting of a canvas's pixels (i_style_pixels.cpp).
#include "r_base.h"
#include "r_style.h"

#include <memory>
#include <string>

class TCanvas;
class TbufferLite;
class TlineDraw;
namespace i_style_internal {
class TcanvasPixels;
}

// ---- TsymbolDraw ----

// Draws one point symbol of a symbol part at a pixel position. The drawing itself belongs to the
// host: the style manager's `onSymbolDraw` gets the drawer as its sender and reads its fields;
// without a handler the symbol is a silver disc of its size with a black (in ghost mode the ghost
// colour) rim.
class TsymbolDraw : public TObject {
    KX_CLASS(TsymbolDraw, i_style)
  public:
    // Cleared: a solid circle of the default size.
    TsymbolDraw();
    ~TsymbolDraw() override;
    // No symbol object, "solid circle", black, 4 mm in pixels at the manager's scale, unturned.
    void clear();
    // From the part (none: the manager's default symbol part): a type that is empty or "none" draws
    // a solid circle; the colour faded by its tint; size and spacing in pixels, at least 4 and 2
    // when above 0. The part's symbol object takes its font, character, picture and transparency.
    void load(TSymbolData* syd);
    // At (xi, yi), `extent` the box of the size about it. A drawer whose type is "none" or empty
    // draws nothing.
    void Draw(TCanvas* acanvas, int axi, int ayi);
    // Turned by the angle whose sine and cosine are given, about (xi, yi).
    void Draw(TCanvas* acanvas, int axi, int ayi, double sing, double cosg);

    std::unique_ptr<Ttrans> trans;
    Tstyledef* fsd = nullptr; // the part's definition, not owned
    std::string symbolType = "solid circle";
    std::string setname;
    Tsymbol* symb = nullptr; // the part's symbol, not owned
    int colour = 0;
    double size = 0;    // pixels
    double spacing = 0; // pixels, read by the drawers that repeat symbols
    double rotation = 0;
    TRect extent{};
    int xi = 0;
    int yi = 0;
    TCanvas* canvas = nullptr; // of the last drawing, not owned
};

// ==== lines ====

// Line type codes of the style vocabulary that the stroke drawer knows.
inline constexpr int ltNone = 19;
inline constexpr int ltSolid = 20;
inline constexpr int ltDashed = 21;
inline constexpr int ltDots = 22;
inline constexpr int ltDotDash = 23;
inline constexpr int ltDotDotDash = 24;
inline constexpr int ltSymbol = 25;
inline constexpr int ltZigZag = 26;

// ---- TSimplelineDraw ----

// Strokes one chain of pixel points in the manner of a line part: solid, dashed, dots, dot dash,
// dot dot dash, zig-zag or symbols spaced along it, each optionally over a wider casing. Every
// length here is in pixels of the target canvas. A pattern (`step`) is walked along the chain from
// its first point: pieces of even index are drawn ("on"), those of odd index left out.
//
// The "on" pieces of one pass share one path, stroked once, and pieces that lie wholly off the
// canvas are not stroked; spans of a long segment far off the canvas are passed over whole
// pattern repeats at a time. The pixels are those of stroking every piece on its own
// (`pieceByPiece`, which the tests compare).
class TSimplelineDraw : public TObject {
    KX_CLASS(TSimplelineDraw, i_style)
  public:
    TSimplelineDraw();
    ~TSimplelineDraw() override;
    // Solid black, 0.2 mm wide at the manager's scale, no casing, dots without their own colour,
    // no pattern; `spacing` keeps its value.
    void clear();
    // From a line part (none: cleared, type "none"). Gap, dot, dash and spacing below their
    // minimums (or not numbers) are written back into the part as their defaults.
    void load(TLineData* ld);
    [[nodiscard]] int linetype() const { return ftype; }
    // The type, with the pattern rebuilt from dot, gap, dash and spacing.
    void settype(int value);
    // Nothing for fewer than two points or type "none". The manager's `roadstatus` 1 draws only the
    // casing, 2 and above no casing.
    void Draw(TCanvas* canvas, const Tpoints& xy);
    // Each figure of the canvas's current path, flattened, as a chain of its own (figures are not
    // closed).
    void DrawPath(TCanvas* canvas);

    int ftype = ltSolid;
    TCanvas* fcanvas = nullptr; // of the stroke in progress, not owned
    TNotifyEvent onSymbol;      // once per symbol place of a "symbol" line in sight
    // How far from its place the symbol onSymbol draws can set a pixel; below 0 when that is not
    // known, and every place is handed on, in sight or not.
    double symbolReach = -1;
    bool hasSecondSymbol = false;
    bool isSecondSymbol = false;
    int symbolx = 0;
    int symboly = 0;
    int steps = 0;
    double symboldx = 0; // unit direction of the segment of the symbol
    double symboldy = 0;
    double offset = 0; // zig-zag amplitude or symbol side, negated at every peak and symbol
    double patternRepeat = 0;
    Tdlist step; // pixel lengths, "on" first
    int width = 1;
    double dot = 1;
    double gap = 2;
    double dash = 4;
    double spacing = 0;
    int colour = 0;
    int dotcolour = -1;
    int backcolour = -1; // -1: no casing
    int backwidth = 0;
    int autocolour = 0;
    // True: the whole chain walked and every piece stroked as it is walked (its last pixel set
    // then), as a plain walk would; kept to check the shared paths and the passing over against.
    bool pieceByPiece = false;

  private:
    struct Twalk;
    std::unique_ptr<Twalk> fwalk;
    // A geometric pen kept between strokes.
    HPEN fpen = nullptr;
    int fpenWidth = 0;
    int fpenColour = -2;
    uint32_t fpenCaps = 0;

    HPEN geometricPen(int penWidth, int penColour, uint32_t caps);
    void doline(Twalk& w, const Tpoints& xy);
    void doSegment(Twalk& w, const TPoint& p1, const TPoint& p2, double len);
    void doZigZag(Twalk& w, const TPoint& p1, const TPoint& p2, double len);
    void doSymbol(Twalk& w, const TPoint& p1, const TPoint& p2, double len);
};

// ---- TlineEnd ----

// End type codes.
inline constexpr int leNone = 0;
inline constexpr int leBlob = 1;
inline constexpr int leRing = 2;
inline constexpr int leArrow = 3;
inline constexpr int leSquatArrow = 4;
inline constexpr int leMediumArrow = 5;
inline constexpr int leFineArrow = 6;
inline constexpr int leJunction = 7;
inline constexpr int leRoadJunction = 8;
inline constexpr int leRoundabout = 9;
inline constexpr int leHammerhead = 10;
inline constexpr int leTail = 11;

// The shape at one end of a styled line, turned to the line's direction: `PreDraw` before the
// line's strokes (the end's casing), `Draw` after them (the shape in the base colour with the
// line's side strokes wrapped round it). Each draws in a work bitmap over the end (a square of
// 2r + 1, r = 0.75 size, cut to the canvas's visible area) that stays between ends and is put back
// on the canvas: opaque after the casing, with white transparent after the shape, so a white
// shape does not show. (x1, y1) is the end point, (x2, y2) the next point inward.
class TlineEnd : public TObject {
    KX_CLASS(TlineEnd, i_style)
  public:
    // line: the composite line drawer that owns the end (not owned; may be null).
    explicit TlineEnd(TlineDraw* aline);
    ~TlineEnd() override;
    // Type and size in pixels (at least 1); none: no end.
    void load(TlineEndData* led);
    void clear();
    void PreDraw(TCanvas* canvas, int x1, int y1, int x2, int y2);
    // After PreDraw of the same end on the same canvas.
    void Draw(TCanvas* canvas, int x1, int y1, int x2, int y2);

    int endType = leNone;
    double size = 0; // pixels
    std::unique_ptr<TBitmap> bm;
    TRect bmbox{}; // the whole of bm
    TRect box{};   // the canvas area bm covers
    TlineDraw* line = nullptr;
    bool isStart = false;
    std::unique_ptr<Ttrans> trans;

  private:
    // Sizes the bitmap over the end point and sets box; false when nothing of it is visible.
    bool place(TCanvas* canvas, int x1, int y1);
    void turn(int x1, int y1, int x2, int y2);
    bool fplaced = false;
};

// ---- TlineDraw ----

// Effect type codes.
inline constexpr int efNone = 0;
inline constexpr int efZigzag = 1;
inline constexpr int efDiamonds = 2;
inline constexpr int efBeads = 4;
inline constexpr int efCrosses = 5;
inline constexpr int efDiagonalCrosses = 6;
inline constexpr int efHedge = 7;
inline constexpr int efArrowHead = 8;
inline constexpr int efEmbankment = 22;
inline constexpr int efLines = 24;
inline constexpr int efSlopedLines = 26;
inline constexpr int efFootsteps = 28;

// Draws a chain in the composite line of a style: a base stroke (with symbols along it for a
// "symbol" base), a centre stroke, strokes offset to the right and left by half the base's width
// (half its casing when it has one), effects repeated along the centre or either side, and the
// two line ends. Drawing effects restarts the process-wide random generator at 0, so a redraw
// repeats its random spacings and widths.
class TlineDraw : public TObject {
    KX_CLASS(TlineDraw, i_style)
  public:
    TlineDraw();
    ~TlineDraw() override;
    // Base solid black 0.2 mm, no side or centre strokes, no effects, no ends; the symbol drawers
    // cleared.
    void clear();
    // From the definition's line part (none: cleared). A missing base part gives a solid base; the
    // symbol drawers load only the symbol parts that exist.
    void load(Tstyledef* sd);
    // closed: a ring, without ends and offset as a ring. Nothing for fewer than two points.
    void Draw(TCanvas* acanvas, const Tpoints& xy, bool closed);
    // The base's symbol handler: the first or second symbol at the base's symbol place.
    void doLineSymbol(TObject* sender);
    // One effect along a chain: marks of the effect's width every spacing, in the colour with the
    // pen width; reverse walks the chain backwards, centre centres the marks on it.
    void Lineeffect(TCanvas* acanvas, const Tpoints& xy, const TeffectData& effect, int penwidth,
                    int effectColour, bool reverse, bool centreEffect);

    TCanvas* canvas = nullptr; // of the current Draw, not owned
    std::unique_ptr<Ttrans> trans;
    std::unique_ptr<TSimplelineDraw> base;
    std::unique_ptr<TSimplelineDraw> left;
    std::unique_ptr<TSimplelineDraw> right;
    std::unique_ptr<TSimplelineDraw> centre;
    std::unique_ptr<TsymbolDraw> symbol1;
    std::unique_ptr<TsymbolDraw> symbol2;
    std::unique_ptr<TlineEnd> start;
    std::unique_ptr<TlineEnd> finish;
    std::unique_ptr<TbufferLite> buffer;
    std::unique_ptr<TeffectData> righteffect;
    std::unique_ptr<TeffectData> lefteffect;
    std::unique_ptr<TeffectData> centreeffect;
    int symbolorientation = 0; // 0 upright, 1 vertical axis along the line, 2 horizontal axis
    // The places of effect marks the walks came to since the last Draw began, in sight or not
    // (repeats passed over whole are not counted): the work the effects took.
    int64_t placesVisited = 0;

  private:
    struct Tmarks;
    void sides(const Tpoints& xy, bool closed, bool isRight);
    void doLine(Tmarks& mk, const Tpoints& xy);
    void markReach(Tmarks& mk) const;
    void drawIt(Tmarks& mk, int x, int y, double dx, double dy, bool seen);
    void doEmbankment(Tmarks& mk);
};

// ---- TarrowDraw ----

// Arrow head codes of caption pointers.
inline constexpr int ahNone = 0;
inline constexpr int ahSimple = 1;
inline constexpr int ahBubble = 2;
inline constexpr int ahArrow = 3;
inline constexpr int ahSharpArrow = 4;
inline constexpr int ahBlob = 5;
inline constexpr int ahRing = 6;

// A pointer arrow: a shaft along pixel points (straight, or a smooth curve of 51 points) with a
// head at the first point, drawn in a frame of 200 units per head size turned along the shaft; the
// shaft is kept out of a circle round the tip. Millimetres become pixels at every drawing.
class TarrowDraw : public TObject {
    KX_CLASS(TarrowDraw, i_style)
  public:
    TarrowDraw();
    ~TarrowDraw() override;
    // From the arrow part (none: the manager's default arrow part).
    void load(TarrowData* ad);
    void clear();
    // The first point is the tip. Fewer than two points draw nothing; a shaft whose points all lie
    // on the tip gets no head (the head's direction is the first shaft point off the tip).
    void Draw(TCanvas* canvas, const Tpoints& a);
    void Draw(TCanvas* canvas, int tipx, int tipy, int endx, int endy);
    // The head alone, pointing from (px, py) to the tip; nothing when the two coincide.
    void arrowHead(TCanvas* canvas, int tipx, int tipy, int px, int py);

    std::unique_ptr<Ttrans> trans; // made on first use
    bool curved = false;
    int colour = 0;
    double linewidth = 0.3; // millimetres
    double size = 2.0;      // millimetres
    int tipType = ahSharpArrow;
};

// ---- ThierarchyLines ----

// Draws a line in the style of its level in a hierarchy: each level's style text (comma-separated
// key=value properties) or, past them, built-in widths and dashes, gray from level 5 on.
class ThierarchyLines : public TObject {
    KX_CLASS(ThierarchyLines, i_style)
  public:
    ThierarchyLines();
    ~ThierarchyLines() override;
    // The level texts, level 0 first, copied from the list's lines.
    void loadDefs(const TStrings* list);
    void clear();
    // The world chain on the view's canvas at the view's scale; a chain that ends where it begins
    // is drawn closed.
    void DrawHierarchicalLine(Tview* vw, int level, const Txyvalues& xy);

    Tstyledef* styledef = nullptr; // filled anew by every drawing, not owned
    TlineDraw* line = nullptr;     // not owned
    std::unique_ptr<TStringList> flist;
};

// ==== fills ====

// Fill type codes of the style vocabulary.
inline constexpr int ftEmpty = 0;
inline constexpr int ftSolid = 1;
inline constexpr int ftLeftHatch = 2;
inline constexpr int ftRightHatch = 3;
inline constexpr int ftDiamondHatch = 4;
inline constexpr int ftVerticalHatch = 5;
inline constexpr int ftHorizontalHatch = 6;
inline constexpr int ftCrossHatch = 7;
inline constexpr int ftOffsetHatch = 8;
inline constexpr int ftSymbols = 9;
inline constexpr int ftDots = 10;

// ---- TfillDraw ----

// Fills an area in the fill part of a style: a translucent tint, hatching with one or two strokes,
// a lattice of symbols or of dots, an edge band along the outline and a second fill on top. The
// caller clips the canvas to the area and hands the area's pixel box. Pattern grids start on
// multiples of their pitch (with a view, on world positions), so adjacent areas line up and a
// panned map keeps its patterns. Only what lies within the canvas's clip box is drawn; the random
// jitter of symbols and dots is still drawn for every place in order, so a part of a fill is the
// part of the whole. Symbol and dot fills restart the process-wide random generator at 1.
// Types "bitmap" and the landscape fills (11, 20 to 27) draw their tint only.
class TfillDraw : public TObject {
    KX_CLASS(TfillDraw, i_style)
  public:
    TfillDraw();
    ~TfillDraw() override;
    // Solid in the manager's default colour and opacity; no second fill.
    void clear();
    // From the definition's fill part (none: the manager's default fill part).
    void load(Tstyledef* sd);
    // Fills the box (the canvas clipped to the area by the caller). With `pa` set, the tint covers
    // those rings with an inner band of half the edge width; `pa` and `pp` are cleared.
    void Draw(TCanvas* canvas, TRect box);
    // The edge band along the rings (counts in polys), the one ring, or the box's rectangle;
    // inside the outline, or outside with `edgeOut`. Nothing for an edge width of 0 or less.
    void DrawPerimeter(TCanvas* canvas, const Tpoints& a, const TiList& polys, const TRect& xybox);
    void DrawPerimeter(TCanvas* canvas, const Tpoints& a, const TRect& xybox);
    void DrawPerimeter(TCanvas* canvas, const TRect& xybox);

    Tview* view = nullptr; // set by the caller, not owned
    std::unique_ptr<TBitmap> graybm; // 24-bit grey work bitmap of the edge band
    double randomness = 0;           // per cent of the pitch
    double dotsize = 0;              // pixels
    int dotcolour = 0;
    int dottint = 100;
    double dotsizerandomness = 0;
    double dotspacing = 0; // pixels
    Tstyledef* secondSD = nullptr; // not owned
    std::unique_ptr<TfillDraw> secondFd;
    std::unique_ptr<TSimplelineDraw> hatch1;
    std::unique_ptr<TSimplelineDraw> hatch2;
    std::unique_ptr<TsymbolDraw> symbol1;
    std::unique_ptr<TsymbolDraw> symbol2;
    std::unique_ptr<TBitmap> bm1a, bm2a, bm1, bm2; // symbol backgrounds and stamps
    Tpoints pa; // rings of an inner edge band of the tint, for one Draw
    TiList pp;
    bool hassecondhatch = false;
    bool hassecondsymbol = false;
    bool symbolsspillout = false;
    int edgecolour = 0;
    int edgewidth = 0; // pixels
    int edgeopacity = 0;
    bool edgegraded = false;
    bool edgeOut = false;
    int filltype = ftSolid;
    int opacity = 60;
    int colour = 0;

  private:
    struct Tpitch {
        double p1 = 0, p2 = 0, P = 0;
    };
    [[nodiscard]] Tpitch getPitch() const;
    void adjustbox(TRect& box, const Tpitch& pt, bool lattice) const;
    void tint(TCanvas* canvas, const TRect& box);
    void hatches(TCanvas* canvas, const TRect& box, const Tpitch& pt, double D);
    void hatchLine(TCanvas* canvas, i_style_internal::TcanvasPixels* px, int index, int x1, int y1, int x2,
                   int y2);
    void dosymbols(TCanvas* canvas, TRect box, const Tpitch& pt);
    // A stamp worked out for its size on the canvas: each pixel of the square is the averages of
    // the stamp's pixels behind it, the white ones standing for the canvas's pixels they were
    // stretched from. Per pixel: the stamp's share of each channel, then the canvas pixels of the
    // square with their shares (cells[first[i]] to cells[first[i + 1]]).
    struct Tcell {
        int at; // pixel index in the square
        float share;
    };
    struct Tplan {
        int side = 0;
        std::vector<float> base;
        std::vector<uint32_t> first;
        std::vector<Tcell> cells;
    };
    void stamp(TsymbolDraw& sd, TBitmap& bm, Tplan& plan, int side) const;
    void doSymbol(TCanvas* canvas, int x, int y, bool second);
    Tplan fplan1, fplan2;
    std::vector<uint8_t> fsquare; // the canvas's square of the symbol in hand
};

// ==== panels ====

// Panel shape codes.
inline constexpr int btNone = 0;
inline constexpr int btRectangle = 1;
inline constexpr int btRoundCornered = 2;

// ---- TrectPanel ----

// The panel behind a caption: a rectangle, or one with round corners, round the caption's box,
// filled with the panel colour at an opacity, with a drop shadow and a border stroke, turned about
// the box's centre, and joined to the spot the caption points at (the tip) by a bubble or by a
// leader with a head. The work bitmaps cover only what the canvas shows.
class TrectPanel : public TObject {
    KX_CLASS(TrectPanel, i_style)
  public:
    TrectPanel();
    ~TrectPanel() override;
    // White at 60 %, rectangular, margins 1 and 2 mm, tip 3 mm, no shadow, no tip shape,
    // path type 5.
    void clear();
    // Colour, opacity, shape, margins, shadow and border from the part; the tip shape, path type
    // and tip size keep their values.
    void load(TpanelData* panel);
    void Draw(TCanvas* canvas, TRect box, double rotation);
    // tip: the point the caption points at (none: null).
    void Draw(TCanvas* canvas, TRect box, double rotation, const TPoint* tip);

    std::unique_ptr<TSimplelineDraw> line; // border and leader
    std::unique_ptr<TBitmap> bm;           // the background under the panel
    std::unique_ptr<TBitmap> sbm;          // the shadow, made on first use
    int colour = 0xFFFFFF;
    int opacity = 60;
    int arrowType = ahNone;
    int arrowPath = 5;
    int backType = btRectangle;
    int vmargin = 0; // pixels, as the sizes below
    int hmargin = 0;
    int tipsize = 0;
    int shadow = 0;
    Tpoints outline; // of the last drawing
};

// ==== text ====

// Text effect codes.
inline constexpr int txNone = 0;
inline constexpr int txHalo = 1;
inline constexpr int txGrayHalo = 2;
inline constexpr int txBlackHalo = 3;
inline constexpr int txHardHalo = 4;
inline constexpr int txGrayHardHalo = 5;
inline constexpr int txBlackHardHalo = 6;

// Justification code of text laid along its chain as curved text.
inline constexpr int hjCurved = 1000;

// ---- TtextDraw ----

// Draws a text in a font part at a point or along a chain of pixel points: straight text turned
// to the chain's first segment, or letters following a smooth curve through the chain; several
// lines; translucency, soft and hard halos and outlines. Text under 4 pixels high is a line of its
// length. `extent` is the box of the visible glyphs of the last text drawn or measured. Heights
// are the visible heights of capitals in pixels.
class TtextDraw : public TObject {
    KX_CLASS(TtextDraw, i_style)
  public:
    TtextDraw();
    ~TtextDraw() override;
    // The manager's default font and size, black, opaque, outline width 3 %.
    void clear();
    // From the font part (none: the manager's default font part); its justifications are the
    // caller's to pass.
    void load(TFontData* fd);
    // a: the anchor first, then the chain of turned or curved text. hjustify 0 centres the text on
    // the anchor, 1 starts and 2 ends it there, 1000 lays it along the chain (the world chain
    // `original` through the view). vjustify 0 centres the block of lines; 100 + p puts the last
    // baseline p % of the block's height below the anchor, 500 + p (100 + p) % below. pbox limits
    // what translucent and haloed text may change. True for text drawn as text; false for tiny
    // text (a line) and for no canvas.
    bool Draw(TCanvas* canvas, const Tpoints& a, int TextHeight, int hjustify, int vjustify, double rotation,
              const std::string& value, Tview* view, const TRect* pbox, double maxgap, const Txyvalues* original,
              bool justExtent);
    // At one point, centred, unturned.
    bool Draw(TCanvas* canvas, int x, int y, int TextHeight, const std::string& value, const TRect* pbox);
    [[nodiscard]] const TRect& extent() const { return fextent; }

    TRect fextent{};
    TRect t{}; // the background saved for translucency and halos
    std::unique_ptr<TBitmap> temp;
    std::unique_ptr<TBitmap> mask; // the glyphs of translucent haloed text
    std::unique_ptr<TBitmap> halo; // the box under a soft halo while it is drawn
    std::unique_ptr<Ttrans> trans;
    bool isTextObject = false;
    std::string font = "Arial";
    bool bold = false;
    bool italic = false;
    bool outline = false;
    bool underline = false;
    bool selected = false;
    int colour = 0;
    int opacity = 100;
    int outlinecolour = 0;
    double outlinewidth = 3;   // per cent of the text height
    int outlinePixelwidth = 0; // 1 or more overrides outlinewidth
    int effect = txNone;
    int percentsize = 100;
    int multiLineJustify = 0;
    double height = 3; // millimetres
    TStrings* list = nullptr; // lines of a several-line text, not owned

  private:
    struct Tstate;
    void showtext(Tstate& st, int x, int y, int o, const std::string& s, const int* shift);
    void doeffect(Tstate& st, int x, int y, const std::string& s);
    bool saveBackground(Tstate& st);
    void blendBack(TCanvas* canvas, int percent);
    void doCurveText(Tstate& st);
    void dotextOut(Tstate& st, int x, int y, double r, const std::string& letter, bool effectPass);
    void doMiniLine(Tstate& st);
    // The inked box of s written at (x, y) in the canvas's font, taken from the boxes already
    // measured when the same text in the same font, angle, spacing and alignment was measured
    // before (the box moves with the point).
    void inkBox(TCanvas* canvas, int x, int y, const std::string& s, uint32_t align, int extra, TRect& box);
    struct Tinked {
        std::string text, font;
        int height, style, orientation, extra;
        uint32_t align;
        TRect box; // about the point
    };
    std::vector<Tinked> finked;
};

// ==== captions ====

// Caption location codes.
inline constexpr int lcNone = 0;
inline constexpr int lcHorizontal = 1;
inline constexpr int lcOnLine = 2;
inline constexpr int lcAbove = 3;
inline constexpr int lcBelow = 4;
inline constexpr int lcLeft = 5;
inline constexpr int lcRight = 6;

// tipx of a caption without a leader.
inline constexpr int noTip = -1000;

// ---- TcaptionDraw ----

// The caption of an object: its lines of text, a symbol above them or the symbol alone, on a panel
// with a leader to the object, placed beside the anchor by location, offset and justification,
// and turned (never upside down). Drawing and measuring return the caption's box.
class TcaptionDraw : public TObject {
    KX_CLASS(TcaptionDraw, i_style)
  public:
    TcaptionDraw();
    ~TcaptionDraw() override;
    // From the caption part (none: the defaults, no symbol).
    void load(TcaptionData* cap);
    [[nodiscard]] std::string caption() const;
    // The lines of the text; an empty text or "just_symbol" asks for the symbol alone.
    void setcaption(const std::string& value);
    [[nodiscard]] const std::string& chart() const { return fchartname; }
    void setchart(const std::string& value) { fchartname = value; }
    TRect draw(TCanvas* canvas, int xi, int yi);
    TRect draw(TCanvas* canvas, int xi, int yi, int tipx, int tipy);
    TRect draw(TCanvas* canvas, int xi, int yi, int tipx, int tipy, double rotation, double offsety,
               double offsetpercent);
    TRect measure(TCanvas* canvas, int xi, int yi, int tipx, int tipy, double rotation, double offsety,
                  double offsetpercent);

    std::unique_ptr<TrectPanel> panel;
    std::unique_ptr<TtextDraw> text;
    std::unique_ptr<TsymbolDraw> symbol; // type "none": no symbol
    std::unique_ptr<TarrowDraw> arrow;
    int location = lcHorizontal;
    int hjustify = 0;
    int vjustify = 0;
    double lineJustify = 0;
    double rotation = 0;
    double labeloffsetX = 0;
    double labelOffsetY = 0;
    double arrowx = 0;
    double arrowy = 0;
    std::string fchartname;
    bool justSymbol = false;
    std::unique_ptr<TStringList> list;

  private:
    TRect dodraw(TCanvas* canvas, int xi, int yi, int tipx, int tipy, double r, double offsety,
                 double offsetpercent, bool measureOnly);
};
