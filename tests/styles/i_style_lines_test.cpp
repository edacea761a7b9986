// The stroke drawer: widths, colours and casings, dashes, dots, zig-zags and symbols along a
// chain, the road passes, and strokes of paths; its shared paths and passing over against the
// plain walk. Pixels are read on a white 24-bit picture at 4 pixels a millimetre.
#include "linetest.h"

#include "r_Geom.h"

#include <chrono>
#include <random>

namespace {

// A stroke drawer loaded from a line part with the properties.
struct Stroke {
    explicit Stroke(std::initializer_list<std::pair<const char*, const char*>> props) : part(nullptr) {
        for (const auto& [key, value] : props) part.setProperty(key, value);
        d.load(&part);
    }
    TLineData part;
    TSimplelineDraw d;
};

TEST_F(StyleTest, StrokeWidthsColoursAndCasing) {
    theManager();
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> props;
        std::string column; // x = 50, y = 16 .. 23
        TColor ink;
    };
    const Case cases[] = {
        {"half a millimetre is 2 pixels", {{"width", "0.5"}}, "...kk...", black},
        {"a millimetre is 4 pixels", {{"width", "1"}}, "..kkkk..", black},
        {"red at tint 50", {{"width", "0.5"}, {"colour", "red:50"}}, "...??...", 0x8080FF},
        {"casing 0.5 mm wider: a 4-pixel band round the stroke",
         {{"width", "0.5"}, {"back line", "yes"}, {"back colour", "blue"}, {"back extra width", "0.5"}},
         "..bkkb..",
         black},
        {"a casing without extra width is the stroke's own width",
         {{"width", "0.5"}, {"back line", "yes"}, {"back colour", "blue"}},
         "...kk...",
         black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stroke s(c.props);
        Picture p;
        s.d.Draw(p.canvas(), {{10, 20}, {90, 20}});
        EXPECT_EQ(p.column(50, 16, 23), c.column);
        EXPECT_EQ(p.at(50, 20), c.ink);
        EXPECT_EQ(s.d.fcanvas, p.canvas());
    }
}

TEST_F(StyleTest, DashesRepeatFromTheFirstPoint) {
    theManager();
    Stroke s({{"type", "dashed"}, {"width", "0.5"}, {"dash", "2"}, {"gap", "1"}});
    EXPECT_EQ(s.d.step, (Tdlist{8, 4}));
    EXPECT_EQ(s.d.patternRepeat, 12);
    Picture p;
    s.d.Draw(p.canvas(), {{10, 20}, {70, 20}});
    // 8 pixels on, 4 off from x = 10; the last pixel of each dash is set on the line itself.
    EXPECT_EQ(p.row(19, 10, 45), "kkkkkkkk....kkkkkkkk....kkkkkkkk....");
    EXPECT_EQ(p.row(20, 10, 45), "kkkkkkkkk...kkkkkkkkk...kkkkkkkkk...");
    EXPECT_EQ(p.row(20, 0, 9), "..........");

    // A dash that reaches a vertex goes on round it: 4 pixels across, 4 down.
    Picture corner;
    s.d.Draw(corner.canvas(), {{10, 20}, {14, 20}, {14, 40}});
    EXPECT_EQ(corner.column(13, 21, 38), "kkk....kkkkkkkk...");

    // A boundary on a segment's end is taken at the next segment's start; one on the chain's last
    // point is not taken: the dash that ends there sets no last pixel.
    Picture ends;
    s.d.Draw(ends.canvas(), {{10, 50}, {18, 50}});
    s.d.Draw(ends.canvas(), {{10, 60}, {19, 60}});
    EXPECT_EQ(ends.row(50, 16, 19), "kk..");
    EXPECT_EQ(ends.row(60, 16, 19), "kkk.");
}

TEST_F(StyleTest, StrokesThatDrawNothingOrOnlyTheirCasing) {
    TstyleMan& m = theManager();
    struct Case {
        const char* name;
        const char* type;
        Tpoints xy;
        int roadstatus;
        bool black, blue;
    };
    const Tpoints line{{10, 20}, {90, 20}, {90, 60}};
    const Case cases[] = {
        {"no points", "solid", {}, 0, false, false},
        {"one point", "solid", {{10, 20}}, 0, false, false},
        {"two equal points: the casing's round end alone", "solid", {{10, 20}, {10, 20}}, 0, false, true},
        {"type none, casing and all", "none", line, 0, false, false},
        {"both", "dashed", line, 0, true, true},
        {"the casing pass", "dashed", line, 1, false, true},
        {"the second pass", "dashed", line, 2, true, false},
        {"no pattern of its own: the casing", "wavy", line, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stroke s(
            {{"type", c.type}, {"back line", "yes"}, {"back colour", "blue"}, {"back extra width", "1"}});
        m.roadstatus = c.roadstatus;
        Picture p;
        s.d.Draw(p.canvas(), c.xy);
        m.roadstatus = 0;
        EXPECT_EQ(p.count(black) > 0, c.black);
        EXPECT_EQ(p.count(blue) > 0, c.blue);
        EXPECT_EQ(p.inked(), p.count(black) + p.count(blue));
    }
}

TEST_F(StyleTest, SymbolsAlongAChain) {
    theManager();
    TSimplelineDraw d;
    d.spacing = 30;
    d.settype(ltSymbol);
    EXPECT_EQ(d.step, (Tdlist{15, 15}));
    struct Place {
        int x, y;
        bool second;
        double dx, dy;
    };
    std::vector<Place> seen;
    d.onSymbol = [&seen](TObject* sender) {
        auto* s = static_cast<TSimplelineDraw*>(sender);
        seen.push_back({s->symbolx, s->symboly, s->isSecondSymbol, s->symboldx, s->symboldy});
    };
    Picture p;
    auto xs = [&] {
        std::vector<int> v;
        for (const Place& s : seen) v.push_back(s.x);
        seen.clear();
        return v;
    };
    // Centred: the spare length is split between the ends.
    d.Draw(p.canvas(), {{0, 10}, {100, 10}});
    EXPECT_EQ(xs(), (std::vector<int>{5, 35, 65, 95}));
    // None on the last point.
    d.Draw(p.canvas(), {{0, 10}, {90, 10}});
    EXPECT_EQ(xs(), (std::vector<int>{0, 30, 60}));
    // Round a corner, with the direction of the segment each lies on.
    d.Draw(p.canvas(), {{0, 10}, {50, 10}, {50, 60}});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].x, 35);
    EXPECT_EQ(seen[1].dx, 1);
    EXPECT_EQ(seen[2].x, 50);
    EXPECT_EQ(seen[2].y, 25);
    EXPECT_EQ(seen[2].dy, 1);
    seen.clear();
    // Second symbols alternate, starting afresh at every chain.
    d.hasSecondSymbol = true;
    d.Draw(p.canvas(), {{0, 10}, {100, 10}});
    d.Draw(p.canvas(), {{0, 10}, {90, 10}});
    std::string order;
    for (const Place& s : seen) order += s.second ? '2' : '1';
    EXPECT_EQ(order, "1212121");
    EXPECT_EQ(p.inked(), 0) << "the handler draws, not the drawer";

    // Without a handler: circles of a quarter of half the spacing.
    d.onSymbol = nullptr;
    Picture circles;
    d.Draw(circles.canvas(), {{0, 50}, {100, 50}});
    EXPECT_EQ(circles.inkBox().Left, 1);
    EXPECT_NE(circles.at(35 - 4, 50), white);
    EXPECT_EQ(circles.at(50, 50), white);
}

TEST_F(StyleTest, ZigZagPeaksAlternateSides) {
    theManager();
    Stroke s({{"type", "zig-zag"}, {"width", "0.2"}, {"dash", "2"}, {"gap", "1"}});
    EXPECT_EQ(s.d.offset, 4);
    Picture p;
    s.d.Draw(p.canvas(), {{10, 50}, {110, 50}});
    // Peaks every 16 pixels from x = 18, 4 pixels off the line, the first to the right of travel
    // (downwards); the line crosses between them.
    for (const auto& [x, y] : {std::pair{18, 54}, {34, 46}, {50, 54}, {66, 46}})
        EXPECT_EQ(p.at(x, y), black) << x;
    EXPECT_EQ(p.at(26, 50), black);
    EXPECT_EQ(p.at(18, 46), white);
    EXPECT_EQ(p.at(34, 54), white);
    EXPECT_EQ(p.inkBox(), (TRect{10, 46, 110, 55})) << "a one-pixel line leaves out its last pixel";
}

TEST_F(StyleTest, StrokeLoadingDotsAndPaths) {
    TstyleMan& m = theManager();
    // A gap too small to see is stored as 2 mm and gives at least 2 pixels.
    Stroke gap({{"type", "dashed"}, {"gap", "0.05"}});
    EXPECT_EQ(gap.part.gap, 2.0);
    EXPECT_GE(gap.d.gap, 2);
    m.ppmm = 0.5;
    gap.d.load(&gap.part);
    EXPECT_EQ(gap.d.gap, 2) << "1 pixel raised to 2";
    m.ppmm = 4;
    // A part of no number keeps its defaults rather than a pattern that never moves on.
    Stroke nan({{"type", "dashed"}});
    nan.part.dash = std::nan("");
    nan.d.load(&nan.part);
    EXPECT_EQ(nan.part.dash, 3.0);

    // A 1 mm dotted line: round dots 4 pixels across, 8 apart (the first stands on the chain's
    // first point, where the walk has not begun a piece).
    Stroke dots({{"type", "dots"}, {"width", "1"}});
    Picture p;
    dots.d.Draw(p.canvas(), {{10, 20}, {60, 20}});
    EXPECT_EQ(p.row(20, 14, 31), "..kkkk....kkkk....");
    EXPECT_EQ(p.column(18, 16, 23), "..kkkk..");
    EXPECT_EQ(p.row(18, 14, 21), "...kk...") << "round";

    // A thin dotted dash with dots of their own colour: the dots' pixels take the dot colour (a
    // dot of no length is its last pixel alone).
    Stroke dotted({{"type", "dot dot dash"}, {"width", "0.2"}, {"dot colour", "red"}, {"dash", "2"}, {"gap", "1"}});
    EXPECT_EQ(dotted.d.step, (Tdlist{8, 4.5, 0, 5, 0, 4.5}));
    Picture thin;
    dotted.d.Draw(thin.canvas(), {{10, 20}, {80, 20}});
    EXPECT_EQ(thin.row(20, 10, 44), "kkkkkkkkk...r.....r...kkkkkkkkk...r");

    // A path of two figures is two chains: nothing joins them.
    Stroke solid({{"width", "0.5"}});
    Picture path;
    HDC dc = path.canvas()->Handle();
    BeginPath(dc);
    MoveToEx(dc, 10, 70, nullptr);
    LineTo(dc, 60, 70);
    MoveToEx(dc, 80, 70, nullptr);
    LineTo(dc, 130, 70);
    LineTo(dc, 130, 90);
    EndPath(dc);
    solid.d.DrawPath(path.canvas());
    EXPECT_EQ(path.row(70, 55, 85), "kkkkk" + std::string(20, '.') + "kkkkkk");
    EXPECT_EQ(path.at(129, 85), black);
}

// Pictures of random chains in every line type, drawn with shared paths and piece by piece.
TEST_F(StyleTest, SharedPathsGiveThePixelsOfThePlainWalk) {
    theManager();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-20, 320), widthMm(1, 12);
    const char* types[] = {"solid", "dashed", "dots", "dot dash", "dot dot dash", "zig-zag"};
    for (const char* type : types)
        for (int cased = 0; cased < 2; ++cased) {
            SCOPED_TRACE(std::string(type) + (cased ? " cased" : ""));
            Picture shared(300, 200), plain(300, 200);
            for (int line = 0; line < 30; ++line) {
                const std::string w = std::to_string(widthMm(rng) / 10.0);
                Stroke s({{"type", type}, {"width", w.c_str()}, {"dot colour", line % 2 ? "red" : "-1"}});
                if (cased) {
                    s.part.setProperty("back line", "yes");
                    s.part.setProperty("back colour", "blue");
                    s.d.load(&s.part);
                }
                Tpoints xy;
                for (int i = 0; i < 6; ++i) xy.push_back({coord(rng), coord(rng) * 2 / 3});
                s.d.Draw(shared.canvas(), xy);
                s.d.pieceByPiece = true;
                s.d.settype(s.d.linetype()); // a zig-zag's first peak to the right again
                s.d.Draw(plain.canvas(), xy);
            }
            EXPECT_GT(shared.inked(), 3000);
            EXPECT_TRUE(shared.same(plain));
        }
}

TEST_F(StyleTest, LongChainsOffTheCanvasArePassedOverQuickly) {
    theManager();
    // A chain from far off the canvas whose pattern is in step with one starting at x = 0 (both
    // repeats divide the distance), drawn in a flash, with the pixels of the short one.
    for (const char* type : {"dashed", "zig-zag", "dot dash"}) {
        SCOPED_TRACE(type);
        Stroke s({{"type", type}, {"width", "0.5"}, {"dash", "2"}, {"gap", "1"}, {"dot colour", "red"}});
        const double repeat = s.d.patternRepeat;
        const int far = -static_cast<int>(repeat * std::floor(1.2e9 / repeat / 2) * 2);
        Picture longOne, shortOne;
        const auto t0 = std::chrono::steady_clock::now();
        s.d.Draw(longOne.canvas(), {{far, 50}, {2000000000, 50}});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(seconds, 5) << "a walk of a hundred million pieces would take minutes";
        s.d.pieceByPiece = true;
        if (std::string(type) == "zig-zag") s.d.settype(ltZigZag); // the first peak downwards again
        s.d.Draw(shortOne.canvas(), {{0, 50}, {400, 50}});
        EXPECT_GT(longOne.inked(), 100);
        EXPECT_TRUE(longOne.same(shortOne));
    }
}

TEST_F(StyleTest, StrokesOfBadSizesEnd) {
    TstyleMan& m = theManager();
    // Sizes a style file can hold: each draws something or nothing, and returns.
    struct Case {
        const char* name;
        std::function<void(TSimplelineDraw&)> set;
    };
    const Case cases[] = {
        {"a pattern finer than a pixel is drawn whole",
         [](TSimplelineDraw& d) {
             d.dash = d.gap = 0.001;
             d.settype(ltDashed);
         }},
        {"a pattern of no length",
         [](TSimplelineDraw& d) {
             d.dash = d.gap = 0;
             d.settype(ltZigZag);
         }},
        {"symbols of no spacing",
         [](TSimplelineDraw& d) {
             d.spacing = 0;
             d.settype(ltSymbol);
         }},
        {"a pattern that is no number",
         [](TSimplelineDraw& d) {
             d.dash = std::nan("");
             d.settype(ltDashed);
         }},
        {"an enormous pattern",
         [](TSimplelineDraw& d) {
             d.dash = d.gap = 1e300;
             d.settype(ltDotDotDash);
         }},
        {"an enormous width",
         [](TSimplelineDraw& d) { d.width = static_cast<int>(TstyleMan::maxPixelWidth); }},
        {"an enormous casing",
         [](TSimplelineDraw& d) {
             d.backwidth = static_cast<int>(TstyleMan::maxPixelWidth);
             d.backcolour = blue;
         }},
        {"a negative width", [](TSimplelineDraw& d) { d.width = -5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSimplelineDraw d;
        c.set(d);
        Picture p;
        d.Draw(p.canvas(), {{10, 20}, {90, 20}, {90, 80}});
    }
    Stroke huge({{"type", "dashed"}, {"width", "1e300"}, {"dash", "1e300"}, {"back line", "yes"}});
    Picture p;
    huge.d.Draw(p.canvas(), {{10, 20}, {90, 20}});
    EXPECT_EQ(huge.d.width, m.maxPixelWidth);
}

} // namespace
