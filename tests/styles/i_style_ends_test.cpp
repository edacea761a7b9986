// Line ends and composite lines: the ends that draw nothing, white ends, arrows widened to the
// line, blobs and rings, side strokes wrapped round the ends, the road passes, rings without ends,
// side strokes at half the width, effect marks along the chain, random effects that repeat, and
// ends of sizes no canvas holds.
#include "linetest.h"

#include "random.h"

#include <functional>

namespace {

// A composite line drawn from a style definition of line properties.
struct Line {
    explicit Line(std::initializer_list<std::pair<const char*, const char*>> props) {
        lineStyle(sd, props);
        d.load(&sd);
    }
    Tstyledef sd;
    TlineDraw d;
};

const Tpoints across{{40, 50}, {160, 50}};

TEST_F(StyleTest, EndsWithoutAShapeLeaveTheCanvasAsItIs) {
    theManager();
    Line plain({{"width", "1"}, {"back line", "yes"}, {"back colour", "blue"}, {"back extra width", "0.5"}});
    Picture without;
    plain.d.Draw(without.canvas(), across, false);
    for (const char* end : {"none", "junction", "road junction", "roundabout"}) {
        SCOPED_TRACE(end);
        Line l({{"width", "1"},
                {"back line", "yes"},
                {"back colour", "blue"},
                {"back extra width", "0.5"},
                {"start.type", end},
                {"finish.type", end},
                {"start.size", "5"},
                {"finish.size", "5"}});
        Picture p;
        l.d.Draw(p.canvas(), across, false);
        EXPECT_TRUE(p.same(without));
    }
}

TEST_F(StyleTest, AWhiteEndDoesNotShow) {
    theManager();
    const TColor grey = 0x808080;
    Line l({{"width", "1"}, {"colour", "white"}, {"start.type", "blob"}, {"start.size", "5"}});
    Picture p(200, 100, grey);
    l.d.Draw(p.canvas(), across, false);
    // The white line shows; round its start, where the blob would be, the paper does.
    EXPECT_EQ(p.at(100, 50), white);
    EXPECT_EQ(p.inked(30, 40, 39, 60, grey), 0);
    EXPECT_EQ(p.at(40, 44), grey);
}

// One end drawn alone on an empty canvas, at (50, 50) with the line going on downwards.
struct End {
    End(const char* type, const char* size, const char* width) : line({}) {
        lineStyle(line.sd, {{"width", width}, {"start.type", type}, {"start.size", size}});
        line.d.load(&line.sd);
        line.d.start->PreDraw(p.canvas(), 50, 50, 50, 90);
        line.d.start->Draw(p.canvas(), 50, 50, 50, 90);
    }
    Line line;
    Picture p;
};

TEST_F(StyleTest, EndShapesAndSizes) {
    theManager();
    // A 3 mm blob: a disc 13 +-1 pixels across.
    End blob("blob", "3", "0.5");
    const TRect b = blob.p.inkBox();
    EXPECT_NEAR(b.Right - b.Left, 13, 1);
    EXPECT_NEAR(b.Bottom - b.Top, 13, 1);
    EXPECT_EQ(blob.p.at(50, 50), black);
    // A ring's hole has the radius round(size / 2) - round(size / 8): 6 - 2 pixels at 3 mm.
    End ring("ring", "3", "0.5");
    EXPECT_EQ(ring.p.row(50, 43, 57), ".kk........kk..");
    EXPECT_EQ(ring.p.column(50, 43, 57), ".kk........kk..");
    // An arrow 2 mm long on a 4 mm line is as wide as the line at its base; on a thin line it
    // is as wide as it is long.
    End wide("arrow", "2", "4");
    const TRect w = wide.p.inkBox();
    EXPECT_EQ(w.Top, 50);
    EXPECT_EQ(w.Bottom, 54) << "4 pixels long";
    EXPECT_NEAR(w.Right - w.Left, 14, 1) << "16 at the base, a line's width";
    EXPECT_NEAR((w.Left + w.Right) / 2.0, 50, 1);
    End narrow("arrow", "2", "0.2");
    const TRect n = narrow.p.inkBox();
    EXPECT_EQ(n.Bottom, 54);
    EXPECT_NEAR(n.Right - n.Left, 7, 1) << "8 at the base";
    // Without PreDraw an end has no place: nothing.
    Line l({{"start.type", "blob"}});
    Picture p;
    l.d.start->Draw(p.canvas(), 50, 50, 50, 90);
    EXPECT_EQ(p.inked(), 0);
}

TEST_F(StyleTest, TheRightStrokeWrapsTheRightHalfOfABlobAtEitherEnd) {
    theManager();
    Line l({{"width", "1"},
            {"right.type", "solid"},
            {"right.colour", "red"},
            {"left.type", "solid"},
            {"left.colour", "blue"},
            {"start.type", "blob"},
            {"start.size", "4"},
            {"finish.type", "blob"},
            {"finish.size", "4"}});
    Picture p;
    l.d.Draw(p.canvas(), across, false);
    // Travelling right, the right side is below: red below both blobs, blue above.
    for (const int x : {40, 160}) {
        SCOPED_TRACE(x);
        const int beyond = x == 40 ? 30 : 161; // the half of the blob beyond the line's end
        EXPECT_GT(p.count(red), 0);
        int below = 0, above = 0, blueAbove = 0;
        // (The arcs begin on the centre line, at the blob's far point.)
        for (int y = 40; y <= 60; ++y)
            for (int dx = 0; dx < 9; ++dx) {
                const TColor c = p.at(beyond + dx, y);
                below += y > 50 && c == red;
                above += y < 49 && c == red;
                blueAbove += y < 49 && c == blue;
            }
        EXPECT_GT(below, 5);
        EXPECT_EQ(above, 0);
        EXPECT_GT(blueAbove, 5);
    }
}

TEST_F(StyleTest, CompositeLines) {
    TstyleMan& m = theManager();
    // No base part: a solid black line 0.2 mm (1 pixel) wide.
    Line noBase({{"right.width", "1"}});
    EXPECT_EQ(noBase.d.base->linetype(), ltSolid);
    EXPECT_EQ(noBase.d.right->linetype(), ltNone);
    Picture p1;
    noBase.d.Draw(p1.canvas(), across, false);
    EXPECT_EQ(p1.column(100, 48, 52), "..k..");

    // The casing pass draws the casing and the ends' casings only; the second pass the rest.
    const std::initializer_list<std::pair<const char*, const char*>> road = {{"width", "1"},
                                                                             {"colour", "red"},
                                                                             {"back line", "yes"},
                                                                             {"back colour", "blue"},
                                                                             {"back extra width", "1"},
                                                                             {"centre.type", "solid"},
                                                                             {"centre.colour", "green"},
                                                                             {"start.type", "blob"},
                                                                             {"start.size", "5"}};
    Line l(road);
    Picture casing, noEnds;
    m.roadstatus = 1;
    l.d.Draw(casing.canvas(), across, false);
    l.d.start->clear();
    l.d.Draw(noEnds.canvas(), across, false);
    m.roadstatus = 0;
    EXPECT_EQ(casing.count(red) + casing.count(green), 0);
    EXPECT_GT(casing.count(blue), noEnds.count(blue)) << "the blob's casing";
    Line second(road);
    Picture inner;
    m.roadstatus = 2;
    second.d.Draw(inner.canvas(), across, false);
    m.roadstatus = 0;
    EXPECT_EQ(inner.count(blue), 0);
    EXPECT_GT(inner.count(red), 0);
    EXPECT_GT(inner.count(green), 0);

    // A closed ring has no ends.
    const Tpoints ring{{40, 20}, {160, 20}, {160, 80}, {40, 80}, {40, 20}};
    Line ends({{"start.type", "blob"}, {"finish.type", "arrow"}, {"start.size", "5"}, {"finish.size", "5"}});
    Line bare({});
    Picture closed, reference;
    ends.d.Draw(closed.canvas(), ring, true);
    bare.d.Draw(reference.canvas(), ring, true);
    EXPECT_TRUE(closed.same(reference));
}

TEST_F(StyleTest, SideStrokesLieAtHalfTheWidth) {
    theManager();
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> props;
        std::string column; // x = 100, y = 40 .. 60
    };
    const Case cases[] = {
        {"half the base's width",
         {{"width", "2"},
          {"right.type", "solid"},
          {"right.colour", "red"},
          {"left.type", "solid"},
          {"left.colour", "blue"}},
         "......bkkkkkkkr......"}, // the left one on the base's first row, the right one below it
        {"half the casing's width",
         {{"width", "2"},
          {"back line", "yes"},
          {"back colour", "green"},
          {"back extra width", "1"},
          {"right.type", "solid"},
          {"right.colour", "red"},
          {"left.type", "solid"},
          {"left.colour", "blue"}},
         "....bgkkkkkkkkggr...."},
        {"the right side alone",
         {{"width", "2"}, {"right.type", "dashed"}, {"right.colour", "red"}},
         "......kkkkkkkkr......"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line l(c.props);
        Picture p;
        l.d.Draw(p.canvas(), {{20, 50}, {98, 50}, {180, 50}}, false);
        EXPECT_EQ(p.column(100, 40, 60), c.column);
    }
}

TEST_F(StyleTest, EffectMarksAlongTheChain) {
    theManager();
    // "arrow head" marks every 10 mm: tips 40 pixels apart from the first point, each reaching
    // 150 of 200 units of its 6 mm width back along the line.
    Line arrows({{"centre.effect.type", "arrow head"},
                 {"centre.effect.colour", "red"},
                 {"centre.effect.spacing", "10"}});
    Picture p;
    arrows.d.Draw(p.canvas(), {{20, 50}, {180, 50}}, false);
    for (const int tip : {20, 60, 100, 140}) {
        SCOPED_TRACE(tip);
        EXPECT_GT(p.inked(tip - 17, 45, tip, 55) - 18, 20) << "the mark, less the line";
        EXPECT_EQ(p.inked(tip + 2, 40, tip + 20, 49), 0) << "nothing between marks";
    }
    // An embankment shorter than its spacing gets one tick, at the midpoint, pointing outward
    // (to the right of travel: down).
    Line bank({{"centre.effect.type", "embankment"},
               {"centre.effect.colour", "red"},
               {"centre.effect.spacing", "10"}});
    Picture e;
    bank.d.Draw(e.canvas(), {{50, 50}, {70, 50}}, false);
    int x1 = 200, x2 = 0, y1 = 100, y2 = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (e.at(x, y) == red) {
                x1 = std::min(x1, x);
                x2 = std::max(x2, x);
                y1 = std::min(y1, y);
                y2 = std::max(y2, y);
            }
    EXPECT_NEAR((x1 + x2) / 2.0, 60, 1);
    EXPECT_LE(x2 - x1, 10);
    EXPECT_GE(y1, 49);
    EXPECT_GE(y2, 50 + 16) << "6 mm long, thinner than a pixel at its tip";
    EXPECT_LE(y2, 50 + 24);

    // A zig-zag effect starts on the chain's first point and reaches its width to the right.
    Line zig(
        {{"right.effect.type", "zigzag"}, {"right.effect.colour", "red"}, {"right.effect.spacing", "4"}});
    Picture z;
    zig.d.Draw(z.canvas(), {{20, 50}, {180, 50}}, false);
    EXPECT_GT(z.count(red), 100);
    EXPECT_EQ(z.inked(0, 0, 199, 48), 0);
}

TEST_F(StyleTest, RandomEffectsRepeatOnRedraw) {
    theManager();
    const Tpoints chain{{20, 30}, {100, 70}, {180, 30}};
    for (const char* effect : {"crosses", "zigzag", "embankment", "footsteps", "beads"}) {
        SCOPED_TRACE(effect);
        Line l({{"right.effect.type", effect},
                {"right.effect.random spacing", "80"},
                {"right.effect.random width", "60"},
                {"left.effect.type", effect},
                {"left.effect.random width", "90"}});
        Picture first, second;
        l.d.Draw(first.canvas(), chain, false);
        RandSeed = 12345;
        (void)Random();
        l.d.Draw(second.canvas(), chain, false);
        EXPECT_GT(first.inked(), 100);
        EXPECT_TRUE(first.same(second));
    }
}

// What is out of sight is passed over or left out: a canvas clipped to a part of it shows there
// what the whole canvas shows, the random variations included.
TEST_F(StyleTest, LinesOutOfSightAreLeftOutAlike) {
    theManager();
    const char* effects[] = {"zigzag",     "diamonds", "beads", "crosses",      "diagonal crosses", "hedge",
                             "arrow head", "embankment", "lines", "sloped lines", "footsteps"};
    const Tpoints chain{{-300, 40}, {150, 60}, {180, 10}, {1500, 90}, {-2000, 30}};
    for (const char* effect : effects)
        for (const char* random : {"0", "70"}) {
            SCOPED_TRACE(std::string(effect) + " random " + random);
            Line l({{"type", "dot dash"},
                    {"width", "0.6"},
                    {"dot colour", "red"},
                    {"right.type", "zig-zag"},
                    {"left.type", "dashed"},
                    {"right.effect.type", effect},
                    {"right.effect.colour", "blue"},
                    {"right.effect.random spacing", random},
                    {"right.effect.random width", random},
                    {"right.effect.spacing", "2"},
                    {"left.effect.type", effect},
                    {"left.effect.colour", "green"},
                    {"left.effect.random width", random},
                    {"centre.effect.type", effect},
                    {"centre.effect.random spacing", random}});
            Picture whole(2400, 200), part(2400, 200);
            l.d.Draw(whole.canvas(), chain, false);
            l.d.load(&l.sd); // the zig-zag's first peak to the right again
            IntersectClipRect(part.canvas()->Handle(), 0, 0, 200, 100);
            l.d.Draw(part.canvas(), chain, false);
            SelectClipRgn(part.canvas()->Handle(), nullptr);
            int differ = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 200; ++x) differ += whole.at(x, y) != part.at(x, y);
            EXPECT_EQ(differ, 0);
            EXPECT_GT(part.inked(), 500);
            EXPECT_EQ(part.inked(0, 100, 2399, 199) + part.inked(200, 0, 2399, 99), 0);
        }
}

TEST_F(StyleTest, EndsAndEffectsOfSizesNoCanvasHolds) {
    theManager();
    // A line end as large as a file can ask: its work bitmap covers only the canvas.
    Line huge({{"width", "1"},
               {"start.type", "blob"},
               {"start.size", "1e12"},
               {"finish.type", "hammerhead"},
               {"finish.size", "1e12"},
               {"back line", "yes"},
               {"back extra width", "1"}});
    Picture p;
    huge.d.Draw(p.canvas(), across, false);
    EXPECT_LE(huge.d.start->bm->Width(), 200);
    EXPECT_LE(huge.d.start->bm->Height(), 100);
    EXPECT_EQ(huge.d.start->box, (TRect{0, 0, 200, 100}));
    EXPECT_EQ(p.at(5, 5), black) << "the blob covers the canvas";
    // An end whose square misses the canvas draws nothing and holds no bitmap of its size.
    Line off({{"start.type", "ring"}, {"start.size", "2"}});
    Picture q;
    off.d.Draw(q.canvas(), {{-500, -500}, {100, 50}}, false);
    EXPECT_LE(off.d.start->bm->Width(), 200);

    // A random spacing of 300 per cent would walk backwards: the walk still ends.
    Line wild({{"right.effect.type", "crosses"}, {"right.effect.random spacing", "300"}});
    Picture w;
    wild.d.Draw(w.canvas(), across, false);
    EXPECT_GT(w.inked(), 100);
    // Marks along a chain far off the canvas are passed over.
    Line far({{"right.effect.type", "lines"},
              {"left.effect.type", "zigzag"},
              {"centre.effect.type", "embankment"}});
    Picture f;
    far.d.Draw(f.canvas(), {{-1000000000, 50}, {1000000000, 50}}, false);
    EXPECT_GT(f.inked(), 100);
}

// Symbols and effect marks are left out by how far each reaches: a symbol line 200 million
// pixels long hands the host only the symbols in sight, the second ones where they fall; "lines"
// marks ten kilometres long along a chain two billion pixels long are drawn at once. Each shows
// what a short chain under the canvas, in step with it, shows.
TEST_F(StyleTest, MarksFarOffTheCanvasAreLeftOutByTheirReach) {
    TstyleMan& m = theManager();
    Tstylesetrec set("");
    int handed = 0;
    m.onSymbolDraw = [&handed](TObject* sender) {
        auto* s = static_cast<TsymbolDraw*>(sender);
        ++handed;
        s->canvas->Brush.Color = s->colour;
        s->canvas->Pen.Color = s->colour;
        s->canvas->Ellipse(s->extent.Left, s->extent.Top, s->extent.Right, s->extent.Bottom);
    };
    Tstyledef sd;
    sd.ssr = &set;
    lineStyle(sd, {{"type", "symbol"},
                   {"spacing", "3"},
                   {"has second symbol", "yes"},
                   {"symbol.size", "2"},
                   {"symbol.colour", "red"},
                   {"symbol2.size", "3"},
                   {"symbol2.colour", "blue"}});
    TlineDraw d;
    d.load(&sd);
    // Symbols 12 pixels apart, 6 from either end: both chains are whole steps long and place
    // their symbols at x = 6 modulo 12, the same of the two at x = 6.
    const int far = 12 * 8333334;
    Picture longOne, shortOne;
    d.Draw(longOne.canvas(), {{-far, 50}, {far, 50}}, false);
    const int longHanded = handed;
    handed = 0;
    d.Draw(shortOne.canvas(), {{-48, 50}, {252, 50}}, false);
    EXPECT_EQ(longHanded, handed) << "symbols handed to the host";
    EXPECT_GE(handed, 17);
    m.onSymbolDraw = nullptr;
    EXPECT_GT(longOne.count(blue), 100);
    EXPECT_GT(longOne.count(red), 100);
    EXPECT_TRUE(longOne.same(shortOne));

    // Marks 4e7 pixels long, centred on the chain, every 8 pixels; and marks of random widths
    // every 4 pixels, whose widths out of sight are passed over, not drawn and thrown away.
    Tstyledef randomWidths;
    lineStyle(sd, {{"centre.effect.type", "lines"},
                   {"centre.effect.colour", "red"},
                   {"centre.effect.width", "1e7"},
                   {"centre.effect.spacing", "2"}});
    lineStyle(randomWidths, {{"centre.effect.type", "lines"},
                             {"centre.effect.colour", "red"},
                             {"centre.effect.spacing", "1"},
                             {"centre.effect.random width", "50"}});
    TlineDraw random;
    d.load(&sd);
    random.load(&randomWidths);
    Picture longMarks, shortMarks, randomMarks;
    const Tpoints across{{-1000000000, 50}, {1000000000, 50}};
    d.Draw(longMarks.canvas(), across, false);
    const int64_t longPlaces = d.placesVisited;
    random.Draw(randomMarks.canvas(), across, false);
    d.Draw(shortMarks.canvas(), {{-400, 50}, {400, 50}}, false);
    EXPECT_GT(longMarks.count(red), 2000);
    EXPECT_TRUE(longMarks.same(shortMarks));
    EXPECT_GT(randomMarks.count(red), 400);
    // The walks come to the places across the canvas (25 and 50 of them) and a few repeats either
    // side, where the whole chain has 250 and 500 million; no more than a chain 800 pixels long.
    EXPECT_LE(longPlaces, 64) << "places of marks 8 pixels apart";
    EXPECT_LE(longPlaces, d.placesVisited);
    EXPECT_LE(random.placesVisited, 128) << "places of marks 4 pixels apart";

    // The random widths passed over are those the marks would have drawn: a segment 200,000
    // pixels long shows what the same chain in steps too short to pass a repeat over shows.
    for (const char* type : {"lines", "embankment"}) {
        SCOPED_TRACE(type);
        Tstyledef varied;
        lineStyle(varied, {{"centre.effect.type", type},
                           {"centre.effect.colour", "red"},
                           {"centre.effect.spacing", "1"},
                           {"centre.effect.random width", "80"}});
        TlineDraw v;
        v.load(&varied);
        Tpoints steps;
        for (int x = -100000; x <= 100000; x += 20) steps.push_back(TPoint{x, 50});
        Picture passed, walked;
        v.Draw(passed.canvas(), {{-100000, 50}, {100000, 50}}, false);
        v.Draw(walked.canvas(), steps, false);
        EXPECT_GT(walked.count(red), 200);
        EXPECT_TRUE(passed.same(walked));
    }
}

} // namespace
